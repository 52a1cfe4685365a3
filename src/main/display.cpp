#include "main/display.h"

#include "common/inputReceivers.h"
#include "d3d9/displayServices.h"
#include "ddraw/ddrawDisplay.h"
#include "host/glcontext.h"
#include "user32/windows/windowLayerServices.h"

#include <cmath>
#include <mutex>

namespace {

Direct3DDevice9Display* sDirect3DDevice9 = nullptr;
HWND sDirectDrawWindow = nullptr;
bool sDirectDrawIsFullscreen = false;

struct MouseDeltaRegistration {
    bool used = false;
    host::Point lastRead;
};

// The pointer position accumulated from event deltas, y growing upwards,
// and the slots' last reads: guarded by the input receivers' registration
// lock, which the dispatcher holds anyway while it feeds a motion and hands
// it to the DirectInput mouse, which reads its slot.
host::Point sCurrentPos;
float sLastDeltaX = 0;
float sLastDeltaY = 0;
MouseDeltaRegistration sRegistrations[kMouseDeltaSlots];
bool sRegistrationsStarted = false;

// Keeps the accumulated values small: every slot's pending motion survives.
constexpr double kMouseRecentreLimit = 10000;

bool ValidSlot(int slot)
{
    return slot >= 0 && slot < kMouseDeltaSlots;
}

// std::floor, exact, without the library call: on this target it switches
// the x87 control word twice, which costs more than the rest of a mouse
// event's way through the display state.
double Floor(double value)
{
    constexpr double kIntLimit = 2147483647.0;
    if (!(std::fabs(value) < kIntLimit))
        return std::floor(value);
    int truncated = int(value);
    return double(truncated) > value ? truncated - 1 : truncated;
}

bool Reverses(float last, float now)
{
    return (last > 0 && now < 0) || (last < 0 && now > 0);
}

} // namespace

void Display_SetDirect3D(Direct3DDevice9Display* device)
{
    sDirect3DDevice9 = device;
}

void Display_SetDirectDraw(HWND window)
{
    sDirectDrawWindow = window;
}

HWND Display_GetDirectDraw()
{
    return sDirectDrawWindow;
}

void Display_DirectDrawSetFullscreen(bool fullscreen)
{
    sDirectDrawIsFullscreen = fullscreen;
}

bool Display_DirectDrawIsFullscreen()
{
    return sDirectDrawIsFullscreen;
}

bool Display_GameThinksIsFullscreen()
{
    if (sDirect3DDevice9)
        return sDirect3DDevice9->Display_GameThinksIsFullscreen();
    return sDirectDrawWindow != nullptr;
}

bool Display_ReallyIsFullscreen()
{
    if (sDirect3DDevice9)
        return sDirect3DDevice9->Display_ReallyIsFullscreen();
    return sDirectDrawWindow && sDirectDrawIsFullscreen;
}

bool Display_ViewIsMainD3DWindowView(host::View* view)
{
    return sDirect3DDevice9 && sDirect3DDevice9->Display_GetView() == view;
}

bool Display_IsUsingOpenGL32()
{
    return sDirect3DDevice9 && sDirect3DDevice9->Display_IsUsingOpenGL32();
}

host::View* Display_GetMainWindowView()
{
    if (sDirect3DDevice9)
        return sDirect3DDevice9->Display_GetView();
    return sDirectDrawWindow ? WindowLayer().GetNSViewFromHWND(sDirectDrawWindow) : nullptr;
}

void Display_GetMainBackbufferDimensions(int* width, int* height)
{
    if (sDirect3DDevice9) {
        sDirect3DDevice9->Display_GetMainBackbufferDimensions(width, height);
        return;
    }
    *width = 0;
    *height = 0;
}

int Display_AdjustReportedMousePosition(host::Point* point, host::View* view)
{
    return sDirect3DDevice9 ? sDirect3DDevice9->Display_AdjustReportedMousePosition(point, view) : 0;
}

int Qin_SetDisplayMode(int width, int height, int fullscreen)
{
    return sDirect3DDevice9 ? sDirect3DDevice9->Display_SetMode(width, height, fullscreen != 0) : 0;
}

int Qin_ToggleFullscreen()
{
    if (sDirect3DDevice9)
        return sDirect3DDevice9->Display_ToggleFullscreen();
    return sDirectDrawWindow ? Qin_DirectDraw_ToggleFullscreen() : 0;
}

bool D3DDevice_IndexBufferIs32bit(int bufferName)
{
    return sDirect3DDevice9 && sDirect3DDevice9->IndexBufferIs32bit(bufferName);
}

host::GLContext* Qin_NSOpenGLCurrentContext()
{
    return host::GLContext::Current();
}

int Display_RegisterForMouseDelta()
{
    std::lock_guard<std::mutex> guard(InputReceivers_Lock());
    if (!sRegistrationsStarted) {
        sRegistrationsStarted = true;
        for (MouseDeltaRegistration& registration : sRegistrations)
            registration = {};
        sCurrentPos = {};
        sLastDeltaX = sLastDeltaY = 0;
    }
    for (int slot = 0; slot < kMouseDeltaSlots; ++slot) {
        if (!sRegistrations[slot].used) {
            sRegistrations[slot] = {true, sCurrentPos};
            return slot;
        }
    }
    return -1;
}

void Display_UnregisterForMouseDelta(int slot)
{
    if (!ValidSlot(slot))
        return;
    std::lock_guard<std::mutex> guard(InputReceivers_Lock());
    sRegistrations[slot].used = false;
}

void Display_FeedMouseDeltaFromEvent(float dx, float dy)
{
    // The host reports the first event after a change of direction with
    // the old direction's motion; it is dropped.
    if (Reverses(sLastDeltaX, dx) || Reverses(sLastDeltaY, dy)) {
        sLastDeltaX = sLastDeltaY = 0;
        return;
    }
    sLastDeltaX = dx;
    sLastDeltaY = dy;
    sCurrentPos.x += dx;
    sCurrentPos.y -= dy;
}

void Display_GetLastMouseDelta(int slot, int* dx, int* dy)
{
    *dx = 0;
    *dy = 0;
    if (!ValidSlot(slot))
        return;
    if (std::fabs(sCurrentPos.x) > kMouseRecentreLimit || std::fabs(sCurrentPos.y) > kMouseRecentreLimit) {
        for (MouseDeltaRegistration& registration : sRegistrations) {
            if (registration.used) {
                registration.lastRead.x -= sCurrentPos.x;
                registration.lastRead.y -= sCurrentPos.y;
            }
        }
        sCurrentPos = {};
    }
    MouseDeltaRegistration& registration = sRegistrations[slot];
    int motionX, motionY;
    if (sDirect3DDevice9) {
        sDirect3DDevice9->RescaleMouseDelta(registration.lastRead, sCurrentPos, &motionX, &motionY);
    } else {
        motionX = int(Floor(sCurrentPos.x) - Floor(registration.lastRead.x));
        motionY = int(Floor(sCurrentPos.y) - Floor(registration.lastRead.y));
    }
    registration.lastRead = sCurrentPos;
    *dx = motionX;
    *dy = -motionY;
}
