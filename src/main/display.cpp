#include "main/display.h"

#include "common/inputReceivers.h"
#include "d3d9/displayServices.h"
#include "ddraw/ddrawDisplay.h"
#include "host/glcontext.h"
#include "host/window.h"
#include "user32/windows/windowLayerServices.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace {

Direct3DDevice9Display* sDirect3DDevice9 = nullptr;
// The registered device's host window, restored after a minimise and not
// exposed since (its host id; 0 for none). Set and read by the main
// thread; cleared when another device registers.
std::atomic<std::uint32_t> sRestoredDeviceWindow{0};
HWND sDirectDrawWindow = nullptr;
bool sDirectDrawIsFullscreen = false;

// Pointer positions in 1/256 pixel: exact for the host's deltas (whole
// pixels, or fractions of them in 256ths), whole pixels are a shift away,
// and a motion costs no floating-point work beyond converting its delta
// (slow where the runtime runs emulated). 64 bits never need recentring.
using SubPixels = std::int64_t;
constexpr int kSubPixelShift = 8;
constexpr float kSubPixelsPerPixel = 1 << kSubPixelShift;

struct SubPixelPoint {
    SubPixels x = 0;
    SubPixels y = 0;
};

struct MouseDeltaRegistration {
    bool used = false;
    SubPixelPoint lastRead;
};

// The pointer position accumulated from event deltas, y growing upwards,
// and the slots' last reads: guarded by the input receivers' registration
// lock, which the dispatcher holds anyway while it feeds a motion and hands
// it to the DirectInput mouse, which reads its slot.
SubPixelPoint sCurrentPos;
SubPixels sLastDeltaX = 0;
SubPixels sLastDeltaY = 0;
MouseDeltaRegistration sRegistrations[kMouseDeltaSlots];
bool sRegistrationsStarted = false;

bool ValidSlot(int slot)
{
    return slot >= 0 && slot < kMouseDeltaSlots;
}

SubPixels ToSubPixels(float pixels)
{
    // Far beyond any real motion, and NaN: no motion. Within it the count
    // fits 32 bits, whose conversion is the cheap one here.
    constexpr float kLimit = 1 << 20;
    if (!(pixels > -kLimit && pixels < kLimit))
        return 0;
    return std::int32_t(pixels * kSubPixelsPerPixel);
}

// Floor, as the shift of a negative value rounds down.
SubPixels WholePixels(SubPixels value)
{
    return value >> kSubPixelShift;
}

host::Point ToPoint(const SubPixelPoint& point)
{
    return {point.x / double(kSubPixelsPerPixel), point.y / double(kSubPixelsPerPixel)};
}

bool Reverses(SubPixels last, SubPixels now)
{
    return (last > 0 && now < 0) || (last < 0 && now > 0);
}

} // namespace

void Display_SetDirect3D(Direct3DDevice9Display* device)
{
    sDirect3DDevice9 = device;
    sRestoredDeviceWindow = 0;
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

namespace {

bool HoldsDeviceView(host::Window* window)
{
    host::View* view = sDirect3DDevice9 ? sDirect3DDevice9->Display_GetView() : nullptr;
    return view && window && view->HostWindow() == window;
}

} // namespace

void Display_WindowRestored(host::Window* window)
{
    if (HoldsDeviceView(window))
        sRestoredDeviceWindow = window->HostId();
}

void Display_WindowExposed(host::Window* window)
{
    if (!window || window->HostId() != sRestoredDeviceWindow)
        return;
    sRestoredDeviceWindow = 0;
    if (HoldsDeviceView(window))
        sDirect3DDevice9->Display_ShowPictureAgain();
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
    std::lock_guard<host::LightMutex> guard(InputReceivers_Lock());
    sRegistrations[slot].used = false;
}

void Display_FeedMouseDeltaFromEvent(float dx, float dy)
{
    SubPixels x = ToSubPixels(dx);
    SubPixels y = ToSubPixels(dy);
    // The host reports the first event after a change of direction with
    // the old direction's motion; it is dropped.
    if (Reverses(sLastDeltaX, x) || Reverses(sLastDeltaY, y)) {
        sLastDeltaX = sLastDeltaY = 0;
        return;
    }
    sLastDeltaX = x;
    sLastDeltaY = y;
    sCurrentPos.x += x;
    sCurrentPos.y -= y;
}

void Display_GetLastMouseDelta(int slot, int* dx, int* dy)
{
    *dx = 0;
    *dy = 0;
    if (!ValidSlot(slot))
        return;
    MouseDeltaRegistration& registration = sRegistrations[slot];
    int motionX, motionY;
    if (sDirect3DDevice9) {
        sDirect3DDevice9->RescaleMouseDelta(ToPoint(registration.lastRead), ToPoint(sCurrentPos), &motionX, &motionY);
    } else {
        motionX = int(WholePixels(sCurrentPos.x) - WholePixels(registration.lastRead.x));
        motionY = int(WholePixels(sCurrentPos.y) - WholePixels(registration.lastRead.y));
    }
    registration.lastRead = sCurrentPos;
    *dx = motionX;
    *dy = -motionY;
}
