/*
 * Device contexts for windows. GetDC with a null window returns the screen DC. Otherwise it binds
 * a DC slot to the window's host view and, for views the runtime draws itself, selects the
 * window's surface bitmap into it; every success adds a reference. ReleaseDC drops one reference
 * and unbinds the bitmap at zero. BeginPaint takes a DC and the update rectangle; EndPaint marks
 * the surface changed and releases the DC. The installed presenter then copies the pixels into the
 * view through Window_PresentBitmap.
 */
#include "user32/windows/windowPainting.h"

#include "common/fail.h"
#include "gdi32/deviceContexts.h"
#include "gdi32/windowSurfaces.h"
#include "user32/windows/paint.h"
#include "user32/windows/window.h"

#include <cstring>

namespace {

// Shows what the game drew into a window's bitmap in the window's view.
class WindowBitmapPresenter final : public WindowSurfacePresenter {
public:
    // Called by the surface layer for a view whose bitmap changed; a view of no listed window
    // shows nothing.
    void BitmapChanged(host::View* view) override
    {
        WindowRef window = Window_FromView(view);
        if (!window)
            return;
        // The WindowRef lives until this call returns, so the window stays valid while the lambda
        // presents the pixels.
        WindowSurface_Show(view, [&](const void* pixels, int width, int height, int rowBytes) {
            Window_PresentBitmap(window.get(), pixels, width, height, rowBytes, false);
        });
    }
};

// A static object, so the pointer handed to WindowSurfaces_Install never dangles.
WindowBitmapPresenter sPresenter;

} // namespace

void WindowPainting_Install()
{
    WindowSurfaces_Install(&sPresenter);
}

HDC WINAPI Qin_GetDC(HWND hwnd)
{
    if (!hwnd) {
        HDC screen = HDC_GetScreenDC();
        // The screen DC also gets a reference, so each GetDC still pairs with one ReleaseDC.
        HDC_AddRef(screen);
        return screen;
    }
    WindowRef window = Window_Get(hwnd);
    if (!window || !window->View())
        return Qin_Fail<HDC>(nullptr, ERROR_INVALID_WINDOW_HANDLE, QIN_LOG_WARNING, "GetDC(%p): no such window",
                             static_cast<void*>(hwnd));
    host::View* view = window->View();
    // The table logs when every slot is taken.
    HDC hdc = HDC_GetHDCFromNSView(view);
    if (!hdc)
        return Qin_Fail<HDC>(nullptr, ERROR_NOT_ENOUGH_MEMORY, QIN_LOG_DEBUG, "GetDC(%p): no DC left",
                             static_cast<void*>(hwnd));
    // Only the runtime's own views show a bitmap the game draws into.
    if (view->Responder() == &window->CustomView())
        HDC_SetBitmap(hdc, WindowSurface_Bitmap(view));
    // One reference per successful GetDC; Qin_ReleaseDC undoes exactly one.
    HDC_AddRef(hdc);
    return hdc;
}

HDC WINAPI Qin_GetWindowDC(HWND hwnd)
{
    // No separate non-client DC: the window DC is the client DC.
    return Qin_GetDC(hwnd);
}

int WINAPI Qin_ReleaseDC(HWND, HDC hdc)
{
    if (!HDC_InUse(hdc))
        return Qin_Fail(0, ERROR_INVALID_HANDLE, QIN_LOG_WARNING, "ReleaseDC(%p): no such DC", hdc);
    // The slot stays bound to the view; once nobody holds it, it lets go of
    // the bitmap.
    if (HDC_Release(hdc) == 0)
        HDC_SetBitmap(hdc, nullptr);
    return 1;
}

HWND WINAPI Qin_WindowFromDC(HDC hdc)
{
    host::View* view = HDC_GetNSViewFromHDC(hdc);
    WindowRef window = view ? Window_FromView(view) : WindowRef();
    return window ? window->Handle() : nullptr;
}

HDC WINAPI Qin_BeginPaint(HWND hwnd, PAINTSTRUCT* paint)
{
    WindowRef window = Window_Get(hwnd);
    if (!window || !paint)
        return Qin_Fail<HDC>(nullptr, ERROR_INVALID_WINDOW_HANDLE, QIN_LOG_WARNING,
                             "BeginPaint(%p): no such window or no PAINTSTRUCT", static_cast<void*>(hwnd));
    // May be null if no DC is left; BeginPaint still returns it, and EndPaint then shows nothing.
    HDC hdc = Qin_GetDC(hwnd);
    std::memset(paint, 0, sizeof(*paint));
    paint->hdc = hdc;
    // Every paint is reported as needing an erase.
    paint->fErase = TRUE_;
    // The update rectangle is the painter's now.
    Window_BeginPaint(window.get(), &paint->rcPaint);
    return hdc;
}

BOOL WINAPI Qin_EndPaint(HWND hwnd, const PAINTSTRUCT* paint)
{
    WindowRef window = Window_Get(hwnd);
    if (!window || !paint)
        return Qin_Fail(FALSE_, ERROR_INVALID_WINDOW_HANDLE, QIN_LOG_WARNING,
                        "EndPaint(%p): no such window or no PAINTSTRUCT", static_cast<void*>(hwnd));
    // A paint that got no DC ends at once, with nothing shown and nothing released.
    if (!paint->hdc)
        return TRUE_;
    // The change is reported before the DC is released, while the bitmap is still selected into
    // it.
    WindowSurface_Changed(window->View());
    Qin_ReleaseDC(hwnd, paint->hdc);
    return TRUE_;
}
