// Update rectangles, WM_PAINT and the showing of window bitmaps.
#include "user32/windows/paint.h"

#include "common/fail.h"
#include "common/logging.h"
#include "user32/applicationServices.h"
#include "user32/messages/messageQueue.h"
#include "user32/windows/geometry.h"
#include "user32/windows/window.h"

#include <algorithm>

namespace {

bool IsEmpty(const RECT& rect)
{
    // Zero or negative width or height counts as empty, so RECT{} is empty.
    return rect.right <= rect.left || rect.bottom <= rect.top;
}

RECT Union(const RECT& a, const RECT& b)
{
    // Empty sides are ignored, so {0,0,0,0} joined with {10,10,20,20} gives {10,10,20,20}, not a
    // box stretched to the origin.
    if (IsEmpty(a))
        return b;
    if (IsEmpty(b))
        return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

RECT Intersection(const RECT& a, const RECT& b)
{
    RECT result{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
    // Rectangles that do not overlap give RECT{}.
    return IsEmpty(result) ? RECT{} : result;
}

RECT ClientArea(Qin_Window* window)
{
    // If the client rect cannot be found, it stays empty, and invalidation then adds nothing.
    RECT client{};
    Window_ClientRect(window, &client);
    return client;
}

} // namespace

void Window_Invalidate(Qin_Window* window, const RECT* rect)
{
    if (!window->CustomView().IsOurDrawRectEnabled())
        return;
    RECT client = ClientArea(window);
    // A null rect invalidates the whole client area; any other rect is clipped to it.
    RECT added = rect ? Intersection(*rect, client) : client;
    bool post;
    {
        std::lock_guard<std::mutex> guard(window->mPaintLock);
        // With nothing to add and nothing pending, no WM_PAINT is posted.
        if (IsEmpty(added) && IsEmpty(window->mUpdateRect))
            return;
        window->mUpdateRect = Union(window->mUpdateRect, added);
        // Only one WM_PAINT waits per window. Window_PaintMessageTaken clears the flag once the
        // message is taken from the queue.
        post = !window->mPaintWaiting;
        window->mPaintWaiting = true;
    }
    // The post happens outside the lock. If it fails, the flag is cleared so a later invalidation
    // can post again; the update rect is kept.
    if (post && !Qin_Internal_PostMessageToWindow(window, WM_PAINT, 0, 0)) {
        std::lock_guard<std::mutex> guard(window->mPaintLock);
        window->mPaintWaiting = false;
    }
}

bool Window_GetUpdateRect(Qin_Window* window, RECT* rect)
{
    std::lock_guard<std::mutex> guard(window->mPaintLock);
    *rect = window->mUpdateRect;
    // The rect is copied out even when it is empty; the result is true only if something is dirty.
    return !IsEmpty(window->mUpdateRect);
}

bool Window_BeginPaint(Qin_Window* window, RECT* paint)
{
    std::lock_guard<std::mutex> guard(window->mPaintLock);
    *paint = window->mUpdateRect;
    // The update rect is taken and cleared, so invalidations made during painting start a new
    // rect.
    window->mUpdateRect = {};
    return !IsEmpty(*paint);
}

void Window_Validate(Qin_Window* window, const RECT* rect)
{
    std::lock_guard<std::mutex> guard(window->mPaintLock);
    RECT& update = window->mUpdateRect;
    if (!rect || (rect->left <= update.left && rect->top <= update.top && rect->right >= update.right &&
                  rect->bottom >= update.bottom)) {
        update = {};
        return;
    }
    // A band across the whole width or height shrinks the rectangle; any
    // other piece leaves it as it is (a rectangle cannot hold the rest).
    if (rect->left <= update.left && rect->right >= update.right) {
        // For example, with update {0,0,100,100}, validating {0,0,100,30} gives {0,30,100,100}. A
        // middle band such as {20,0,50,100} changes nothing.
        if (rect->top <= update.top && rect->bottom > update.top)
            update.top = rect->bottom;
        else if (rect->bottom >= update.bottom && rect->top < update.bottom)
            update.bottom = rect->top;
    } else if (rect->top <= update.top && rect->bottom >= update.bottom) {
        if (rect->left <= update.left && rect->right > update.left)
            update.left = rect->right;
        else if (rect->right >= update.right && rect->left < update.right)
            update.right = rect->left;
    }
    if (IsEmpty(update))
        update = {};
}

void Window_PaintMessageTaken(HWND hwnd)
{
    WindowRef window = Window_Get(hwnd);
    if (!window)
        return;
    std::lock_guard<std::mutex> guard(window->mPaintLock);
    // Once the WM_PAINT has been read, the next invalidation may post another.
    window->mPaintWaiting = false;
}

void Window_PresentBitmap(Qin_Window* window, const void* bits, int width, int height, int rowBytes, bool bottomUp)
{
    host::View* view = window->View();
    // Rows must hold at least 4 bytes per pixel and be a multiple of 4. For example, width 640
    // needs rowBytes of at least 2560. The product is computed in 64 bits.
    if (!view || !bits || width <= 0 || height <= 0 || rowBytes < std::int64_t(width) * 4 || rowBytes % 4)
        return;
    // The main Direct3D view is never shown through this path.
    if (!window->CustomView().IsOurDrawRectEnabled() || WindowLayerApp().ViewIsMainD3DWindowView(view))
        return;
    // rowBytes / 4 passes the row stride in pixels rather than bytes.
    switch (view->PresentPixels(static_cast<const std::uint32_t*>(bits), width, height, rowBytes / 4, bottomUp)) {
    case host::PictureTaken::Whole: return;
    case host::PictureTaken::Cut:
        Qin_Log(QIN_LOG_WARNING, "Window %p of %dx%d pixels shows only its top left part, the largest a view takes",
                static_cast<void*>(window->Handle()), width, height);
        return;
    case host::PictureTaken::Refused:
        Qin_Log(QIN_LOG_WARNING, "No memory to show window %p of %dx%d pixels: it keeps its last picture",
                static_cast<void*>(window->Handle()), width, height);
        return;
    }
}

// --- Exports -------------------------------------------------------------------------

BOOL WINAPI Qin_InvalidateRect(HWND hwnd, const RECT* rect, BOOL)
{
    // A null handle invalidates the main window's whole client area, if there is one, and always
    // succeeds.
    if (!hwnd) {
        WindowRef main = Window_FromView(WindowLayerApp().MainWindowView());
        if (main)
            Window_Invalidate(main.get(), nullptr);
        return TRUE_;
    }
    WindowRef window = Window_Get(hwnd);
    if (!window)
        return Qin_Fail(FALSE_, ERROR_INVALID_WINDOW_HANDLE, QIN_LOG_DEBUG, "InvalidateRect(%p): no such window",
                        static_cast<void*>(hwnd));
    Window_Invalidate(window.get(), rect);
    return TRUE_;
}

BOOL WINAPI Qin_ValidateRect(HWND hwnd, const RECT* rect)
{
    WindowRef window = Window_Get(hwnd);
    if (!window)
        return Qin_Fail(FALSE_, ERROR_INVALID_WINDOW_HANDLE, QIN_LOG_DEBUG, "ValidateRect(%p): no such window",
                        static_cast<void*>(hwnd));
    Window_Validate(window.get(), rect);
    return TRUE_;
}

BOOL WINAPI Qin_RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags)
{
    // Only RDW_INVALIDATE without a region has an effect; other flags and regions are ignored, and
    // the call still returns TRUE_.
    if ((flags & RDW_INVALIDATE) && !region)
        Qin_InvalidateRect(hwnd, rect, (flags & RDW_ERASE) ? TRUE_ : FALSE_);
    return TRUE_;
}

BOOL WINAPI Qin_UpdateWindow(HWND hwnd)
{
    // The WM_PAINT an invalidation posted waits in the queue: the game
    // paints when it reads it.
    if (!Qin_Window::HWNDIsValid(hwnd))
        return Qin_Fail(FALSE_, ERROR_INVALID_WINDOW_HANDLE, QIN_LOG_DEBUG, "UpdateWindow(%p): no such window",
                        static_cast<void*>(hwnd));
    return TRUE_;
}

BOOL WINAPI Qin_GetUpdateRect(HWND hwnd, RECT* rect, BOOL)
{
    WindowRef window = Window_Get(hwnd);
    if (!window)
        return Qin_Fail(FALSE_, ERROR_INVALID_WINDOW_HANDLE, QIN_LOG_DEBUG, "GetUpdateRect(%p): no such window",
                        static_cast<void*>(hwnd));
    RECT update;
    bool dirty = Window_GetUpdateRect(window.get(), &update);
    // rect may be null. When nothing is dirty, an empty rect is still written and FALSE_ is
    // returned.
    if (rect)
        *rect = update;
    return dirty ? TRUE_ : FALSE_;
}
