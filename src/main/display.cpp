#include "main/display.h"

#include "common/inputReceivers.h"
#include "d3d9/displayServices.h"
#include "ddraw/ddrawDisplay.h"
#include "host/glcontext.h"
#include "user32/windows/windowLayerServices.h"

#include <cmath>
#include <emmintrin.h>
#include <limits>
#include <mutex>

namespace {

Direct3DDevice9Display* sDirect3DDevice9 = nullptr;
HWND sDirectDrawWindow = nullptr;
bool sDirectDrawIsFullscreen = false;

struct MouseDeltaRegistration {
    bool used = false;
    host::Point lastRead;
    // Floor of each coordinate of lastRead, kept with it: a read floors
    // only the current position, once for all readers of one motion.
    host::Point lastReadFloor;
};

// The pointer position accumulated from event deltas, y growing upwards,
// and the slots' last reads: guarded by the input receivers' registration
// lock, which the dispatcher holds anyway while it feeds a motion and hands
// it to the DirectInput mouse, which reads its slot.
host::Point sCurrentPos;
host::Point sCurrentFloor;
bool sCurrentFloorKnown = true;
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
// event's way through the display state. The truncating conversion answers
// INT_MIN for what does not fit (and NaN); the library takes those.
double Floor(double value)
{
    int truncated = _mm_cvttsd_si32(_mm_set_sd(value));
    if (truncated == std::numeric_limits<int>::min())
        return std::floor(value);
    return double(truncated) > value ? truncated - 1 : truncated;
}

host::Point FloorOf(const host::Point& point)
{
    return {Floor(point.x), Floor(point.y)};
}

const host::Point& CurrentFloor()
{
    if (!sCurrentFloorKnown) {
        sCurrentFloor = FloorOf(sCurrentPos);
        sCurrentFloorKnown = true;
    }
    return sCurrentFloor;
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
    std::lock_guard<host::LightMutex> guard(InputReceivers_Lock());
    if (!sRegistrationsStarted) {
        sRegistrationsStarted = true;
        for (MouseDeltaRegistration& registration : sRegistrations)
            registration = {};
        sCurrentPos = {};
        sCurrentFloorKnown = false;
        sLastDeltaX = sLastDeltaY = 0;
    }
    for (int slot = 0; slot < kMouseDeltaSlots; ++slot) {
        if (!sRegistrations[slot].used) {
            sRegistrations[slot] = {true, sCurrentPos, CurrentFloor()};
            return slot;
        }
    }
    return -1;
}

void Display_UnregisterForMouseDelta(int slot)
{
    if (!ValidSlot(slot))
        return;
    std::lock_guard<host::LightMutex> guard(InputReceivers_Lock());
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
    sCurrentFloorKnown = false;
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
                registration.lastReadFloor = FloorOf(registration.lastRead);
            }
        }
        sCurrentPos = {};
        sCurrentFloorKnown = false;
    }
    MouseDeltaRegistration& registration = sRegistrations[slot];
    const host::Point& currentFloor = CurrentFloor();
    int motionX, motionY;
    if (sDirect3DDevice9) {
        sDirect3DDevice9->RescaleMouseDelta(registration.lastRead, sCurrentPos, &motionX, &motionY);
    } else {
        motionX = int(currentFloor.x - registration.lastReadFloor.x);
        motionY = int(currentFloor.y - registration.lastReadFloor.y);
    }
    registration.lastRead = sCurrentPos;
    registration.lastReadFloor = currentFloor;
    *dx = motionX;
    *dy = -motionY;
}
