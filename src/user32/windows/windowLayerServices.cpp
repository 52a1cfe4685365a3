/*
 * The neutral window layer services, and the switch that picks which implementation answers. All
 * callers reach the services through WindowLayer(), which returns whatever WindowLayer_Install
 * last set; a null install falls back to the neutral object. Every neutral method posts nothing,
 * returns FALSE, null or an empty progress, or does nothing.
 */
#include "user32/windows/windowLayerServices.h"

namespace {

// Static, so the fallback pointer stays valid for the whole run.
WindowLayerServices gNeutralServices;
// Starts at the neutral object, so calls made before any install are still answered.
WindowLayerServices* gServices = &gNeutralServices;

} // namespace

BOOL WindowLayerServices::Qin_PostMessageA(HWND, UINT, WPARAM, LPARAM)
{
    return FALSE_;
}

BOOL WindowLayerServices::Qin_Internal_PostMessageToWindow(HWND, UINT, WPARAM, LPARAM)
{
    return FALSE_;
}

BOOL WindowLayerServices::PostCloseRequest(HWND window)
{
    // Goes through the virtual post, so a layer that overrides only
    // Qin_Internal_PostMessageToWindow also delivers close requests.
    return Qin_Internal_PostMessageToWindow(window, WM_CLOSE, 0, 0);
}

CloseRequestProgress WindowLayerServices::CloseRequestProgressSoFar()
{
    // Both flags false: nothing has been taken since any request.
    return {};
}

host::View* WindowLayerServices::GetNSViewFromHWND(HWND)
{
    return nullptr;
}

void WindowLayerServices::MainThreadSide_CreateNSWindow(Qin_Window*) {}
void WindowLayerServices::MainThreadSide_DeleteNSWindow(Qin_Window*) {}
void WindowLayerServices::MainThreadSide_ApplyCurrentCursor() {}
void WindowLayerServices::Qin_Animated_Cursor_Tick() {}
void WindowLayerServices::CheckForNewClipboardText(int) {}

BOOL WindowLayerServices::NeedRawInputFromMouse()
{
    return FALSE_;
}

BOOL WindowLayerServices::NeedRawInputFromKeyboard()
{
    return FALSE_;
}

void WindowLayerServices::RawInput_ProcessMouseMoved() {}
void WindowLayerServices::RawInput_ProcessMouseButton(int, int) {}
void WindowLayerServices::RawInput_ProcessMouseWheel(float) {}
void WindowLayerServices::RawInput_ProcessKeyboard(int, int) {}
void WindowLayerServices::RawInput_ReleasePressedFunctionKeys() {}

WindowLayerServices& WindowLayer()
{
    return *gServices;
}

void WindowLayer_Install(WindowLayerServices* services)
{
    gServices = services ? services : &gNeutralServices;
}
