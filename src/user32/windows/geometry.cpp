// Showing, hiding, placing and measuring windows.
#include "user32/windows/geometry.h"

#include "common/fail.h"
#include "common/logging.h"
#include "host/app.h"
#include "kernel32/threads/threads.h"
#include "user32/applicationServices.h"
#include "user32/controls/control.h"
#include "user32/display/metrics.h"
#include "user32/windows/paint.h"
#include "user32/windows/window.h"
#include "user32/windows/windowMessaging.h"
#include "user32/windows/windowState.h"

namespace {

LONG Width(const RECT& rect)
{
    return rect.right - rect.left;
}

LONG Height(const RECT& rect)
{
    return rect.bottom - rect.top;
}

// The main Direct3D window is recognised by its view, as the window layer application reports it.
bool IsMainD3DWindow(Qin_Window* window)
{
    return WindowLayerApp().ViewIsMainD3DWindowView(window->View());
}

LONG CaptionOf(Qin_Window* window)
{
    // A window without a caption counts 0. The caption height comes from the display metrics.
    return window->HasCaption() ? Metrics_CaptionHeight() : 0;
}

// The client area's top left on the screen, Windows coordinates.
bool ClientOrigin(Qin_Window* window, POINT* origin)
{
    // The Direct3D window's client area starts one caption below the top of its own rectangle.
    if (IsMainD3DWindow(window)) {
        RECT rect = window->Rect();
        *origin = {rect.left, rect.top + CaptionOf(window)};
        return true;
    }
    // A DirectDraw window's client area is the whole display, starting at the origin.
    if (window->mIsDirectDrawWindow) {
        *origin = {0, 0};
        return true;
    }
    host::View* view = window->View();
    host::Window* host = view ? view->HostWindow() : nullptr;
    if (!window->IsChild()) {
        // As GetWindowRect: the window's own rectangle, which the host
        // window follows on the main thread (a conversion made meanwhile
        // still round-trips).
        RECT rect = window->Rect();
        *origin = {rect.left, rect.top + CaptionOf(window)};
        return true;
    }
    // A child whose view is in no host window has no screen position, so the conversion fails.
    if (!host)
        return false;
    host::Size size = view->GetSize();
    // Host y is flipped against the screen height to give Windows' downward y. That is why the
    // view's top edge, at its own height, is converted rather than its origin.
    host::Point topLeft = view->ConvertToContent({0, size.height});
    host::Rect content = host->ContentFrame();
    double screenHeight = host->ScreenFrame().Height();
    *origin = {LONG(content.Left() + topLeft.x), LONG(screenHeight - (content.Bottom() + topLeft.y))};
    return true;
}

// The show command's effect: whether it shows, and the show state kept.
struct ShowEffect {
    bool show;
    int state;
};

ShowEffect EffectOf(int command)
{
    switch (command) {
    case SW_HIDE: return {false, SW_HIDE};
    case SW_SHOWNORMAL:
    case SW_SHOW:
    case SW_SHOWDEFAULT:
    case SW_SHOWMAXIMIZED:
    case SW_SHOWNOACTIVATE:
    case SW_SHOWNA:
        // Shown without taking the keyboard; maximising is left to the host.
        return {true, command};
    case SW_RESTORE:
        Qin_Log(QIN_LOG_DEBUG, "ShowWindow called with SW_RESTORE. Ignoring specifics of this flag, just showing window.");
        return {true, SW_SHOW};
    // Any other command, SW_MINIMIZE included, hides the window and keeps SW_HIDE as its show
    // state.
    default:
        if (command == SW_MINIMIZE)
            Qin_Log(QIN_LOG_WARNING, "Game tried to minimize window, and it's not handled well in Qin. Perhaps hack "
                                     "it by not sending it WM_ACTIVATE ( FALSE ) messages?");
        Qin_Log(QIN_LOG_ERROR, "Unhandled argument ( %d ) in Qin_ShowWindow()!! Handle it.", command);
        return {false, SW_HIDE};
    }
}

} // namespace

// The work runs later on the main thread. It captures the handle rather than the window and looks
// the handle up again there, so work for a window destroyed in the meantime, or for one without a
// host window, is dropped.
void Window_PostHostWork(Qin_Window* window, std::function<void(host::Window&)> work)
{
    HWND hwnd = window;
    host::MainThread::Post([hwnd, work = std::move(work)] {
        WindowRef held = Window_Get(hwnd);
        if (host::Window* host = held ? held->HostWindow() : nullptr)
            work(*host);
    });
}

// --- Showing -------------------------------------------------------------------------

bool Qin_Window::IsVisible() const
{
    // A child counts as visible when its view exists and is not hidden.
    if (IsChild())
        return mCocoaView && !mCocoaView->IsHidden();
    // The host shows what the game asked for once the main thread gets to
    // it; the game sees its answer at once.
    return (mStyle & WS_VISIBLE) && HostWindow();
}

BOOL Qin_Window::Show(int command)
{
    ShowEffect effect = EffectOf(command);
    // Visibility is read before anything changes, so the return value reports the old state.
    BOOL previous = IsVisible() ? TRUE_ : FALSE_;
    // WM_SHOWWINDOW goes out before the style changes, so the procedure still sees the old
    // WS_VISIBLE bit.
    Qin_SendMessageA(this, WM_SHOWWINDOW, effect.show ? TRUE_ : FALSE_, 0);
    if (effect.show)
        mStyle |= WS_VISIBLE;
    else
        mStyle &= ~WS_VISIBLE;
    // The show state is set before WM_WINDOWPOSCHANGED, so the WM_SIZE that the default procedure
    // sends uses the size type of the new state.
    mShowState = effect.state;
    RECT rect = Rect();
    // This sends the current rectangle with only SWP_NOZORDER set, so the default procedure
    // answers with both WM_MOVE and WM_SIZE.
    WINDOWPOS pos{this, HwndFromValue(-1), rect.left, rect.top, Width(rect), Height(rect), SWP_NOZORDER};
    Qin_SendMessageA(this, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
    bool show = effect.show;
    if (IsChild()) {
        if (mCocoaView)
            mCocoaView->SetHidden(!show);
        // The window shows its views again, with or without the control.
        if (mControl)
            mControl->Changed();
    } else if (HostWindow()) {
        Window_PostHostWork(this, [show](host::Window& host) {
            if (show)
                host.OrderFront();
            else
                host.OrderOut();
        });
    }
    // Only a change from hidden to shown invalidates the window. Showing a window that is already
    // visible does not repaint it.
    if (show && !previous)
        Window_Invalidate(this, nullptr);
    return previous;
}

void Qin_Window::SelfAdjustSize(LONG* width, LONG* height)
{
    WindowLayerApplication& app = WindowLayerApp();
    // A main Direct3D window in fullscreen keeps whatever size it is given.
    if (app.ViewIsMainD3DWindowView(View()) && app.ReallyIsFullscreen())
        return;
    MINMAXINFO info{};
    host::Rect screen = host::MainScreenFrame();
    if (screen.Width() > 0) {
        // The visible frame is the whole screen: there is no menu bar or dock.
        info.ptMaxSize = {LONG(screen.Width()), LONG(screen.Height())};
        info.ptMaxPosition = {LONG(screen.Left()), LONG(screen.Height() - screen.Bottom() - screen.Height())};
    }
    host::Window* window = HostWindow();
    // Host sizes are doubles, and a host maximum can exceed LONG. Any larger value becomes
    // 0x7FFFFFFF.
    auto clampLong = [](double value) { return value > 2147483647.0 ? LONG(0x7FFFFFFF) : LONG(value); };
    if (window) {
        host::Size min = window->MinSize();
        host::Size max = window->MaxSize();
        info.ptMinTrackSize = {clampLong(min.width), clampLong(min.height)};
        info.ptMaxTrackSize = {clampLong(max.width), clampLong(max.height)};
    } else if (screen.Width() > 0) {
        info.ptMinTrackSize = {Metrics_MinTrackWidth(), Metrics_MinTrackHeight()};
        info.ptMaxTrackSize = {Metrics_MaxTrackWidth(), Metrics_MaxTrackHeight()};
    } else {
        // Without a screen nothing limits the size, as for a host window
        // without a maximum: a maximum of 0 would shrink every window to
        // nothing.
        info.ptMaxTrackSize = {LONG(0x7FFFFFFF), LONG(0x7FFFFFFF)};
    }
    // The procedure is called directly rather than through a send, and it may change any of the
    // limits in info.
    if (mWindowProc)
        mWindowProc(this, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    if (window) {
        host::Size min = window->MinSize();
        host::Size max = window->MaxSize();
        // Only limits that now differ from the host window's are sent back to it, on the main
        // thread.
        bool minChanged = LONG(min.width) != info.ptMinTrackSize.x || LONG(min.height) != info.ptMinTrackSize.y;
        bool maxChanged = clampLong(max.width) != info.ptMaxTrackSize.x || clampLong(max.height) != info.ptMaxTrackSize.y;
        host::Size wantedMin{double(info.ptMinTrackSize.x), double(info.ptMinTrackSize.y)};
        host::Size wantedMax{double(info.ptMaxTrackSize.x), double(info.ptMaxTrackSize.y)};
        if (minChanged || maxChanged)
            Window_PostHostWork(this, [=](host::Window& host) {
                if (minChanged)
                    host.SetMinSize(wantedMin);
                if (maxChanged)
                    host.SetMaxSize(wantedMax);
            });
    }
    auto clamp = [](LONG* value, LONG low, LONG high) {
        if (DWORD(*value) < DWORD(low))
            *value = low;
        if (DWORD(*value) > DWORD(high))
            *value = high;
    };
    // The limits are applied last. With a minimum of 100 and a maximum of 800, a width of 50
    // becomes 100 and a width of 900 becomes 800.
    clamp(width, info.ptMinTrackSize.x, info.ptMaxTrackSize.x);
    clamp(height, info.ptMinTrackSize.y, info.ptMaxTrackSize.y);
}

BOOL WINAPI Qin_ShowWindow(HWND hwnd, int command)
{
    // A null handle fails without setting an error. An unknown handle sets
    // ERROR_INVALID_WINDOW_HANDLE.
    if (!hwnd)
        return FALSE_;
    WindowRef window = Window_Get(hwnd);
    if (!window)
        return Qin_Fail(FALSE_, ERROR_INVALID_WINDOW_HANDLE, QIN_LOG_DEBUG, "ShowWindow(%p): no such window",
                        static_cast<void*>(hwnd));
    return window->Show(command);
}

BOOL WINAPI Qin_IsWindowVisible(HWND hwnd)
{
    if (!hwnd)
        return FALSE_;
    WindowRef window = Window_Get(hwnd);
    if (!window)
        return Qin_Fail(FALSE_, ERROR_INVALID_WINDOW_HANDLE, QIN_LOG_DEBUG, "IsWindowVisible(%p): no such window",
                        static_cast<void*>(hwnd));
    return window->IsVisible() ? TRUE_ : FALSE_;
}

// --- Placing ---------------------------------------------------------------------------

namespace {

// The child's view takes its new frame in its superview; a child in no
// superview keeps the place in its rectangle.
void PlaceChild(Qin_Window* window, const WINDOWPOS& pos)
{
    host::View* view = window->View();
    host::View* superview = view ? view->Superview() : nullptr;
    bool move = !(pos.flags & SWP_NOMOVE);
    bool size = !(pos.flags & SWP_NOSIZE);
    // Without a superview, only the window's own rectangle takes the new place.
    if (!superview) {
        window->Place(pos);
        return;
    }
    host::Rect frame = view->Frame();
    host::Size newSize = size ? host::Size{double(pos.cx), double(pos.cy)} : frame.size;
    host::Point origin = frame.origin;
    if (move)
        origin = {double(pos.x), superview->GetSize().height - pos.y - newSize.height};
    if (move || size)
        view->SetFrame({origin, newSize});
}

void PlaceTopLevel(Qin_Window* window, const WINDOWPOS& pos)
{
    WindowLayerApplication& app = WindowLayerApp();
    bool fullscreen = app.ReallyIsFullscreen();
    // Z-order is applied only outside fullscreen, when SWP_NOZORDER is clear and the window is
    // visible with a host window. HWND_NOTOPMOST is ignored.
    if (!fullscreen && !(pos.flags & SWP_NOZORDER) && (window->mStyle & WS_VISIBLE) && window->HostWindow()) {
        HWND after = pos.hwndInsertAfter;
        if (after == HWND_TOP || after == HWND_TOPMOST) {
            Window_PostHostWork(window, [](host::Window& host) { host.OrderFront(); });
        } else if (after == HWND_BOTTOM) {
            Window_PostHostWork(window, [](host::Window& host) { host.OrderBack(); });
        } else if (after != HWND_NOTOPMOST) {
            WindowRef other = Window_Get(after);
            host::View* otherView = other ? other->View() : nullptr;
            // The other window is checked now and looked up again on the main thread, because it
            // may be gone by the time the work runs.
            if (!otherView || !otherView->HostWindow()) {
                Qin_Log(QIN_LOG_WARNING, "Invalid window to set up Z-order relative to in SetWindowPos()!");
            } else {
                Window_PostHostWork(window, [after](host::Window& host) {
                    WindowRef held = Window_Get(after);
                    host::View* view = held ? held->View() : nullptr;
                    if (host::Window* below = view ? view->HostWindow() : nullptr)
                        host.OrderBelow(below);
                });
            }
        }
    }
    bool move = !(pos.flags & SWP_NOMOVE);
    bool size = !(pos.flags & SWP_NOSIZE);
    if (!move && !size)
        return;
    // Place updates the window's own rectangle at once, and the host window follows later on the
    // main thread.
    RECT placed = window->Place(pos);
    // A main Direct3D window in fullscreen keeps its host frame, although its rectangle has
    // already changed.
    if (IsMainD3DWindow(window) && fullscreen)
        return;
    // The frame is the whole host window, title bar included, as the
    // rectangle counts the caption.
    Window_PostHostWork(window, [placed](host::Window& host) {
        host::Rect screen = host::MainScreenFrame();
        double height = Height(placed);
        // The top is flipped against the screen. On a screen 900 high with bottom 0, a top of 100
        // and a height of 200 give a host frame bottom of 600.
        host::Rect frame{{screen.Left() + placed.left, screen.Bottom() + screen.Height() - placed.top - height},
                         {double(Width(placed)), height}};
        host.SetFrame(frame);
    });
}

} // namespace

BOOL WINAPI Qin_SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    WindowRef window = Window_Get(hwnd);
    if (!window)
        return Qin_Fail(FALSE_, ERROR_INVALID_WINDOW_HANDLE, QIN_LOG_DEBUG, "SetWindowPos(%p): no such window",
                        static_cast<void*>(hwnd));
    WINDOWPOS pos{hwnd, insertAfter, x, y, cx, cy, flags};
    // The procedure may rewrite the record, and the default procedure clamps cx and cy through
    // SelfAdjustSize.
    if (!(flags & SWP_NOSENDCHANGING))
        Qin_SendMessageA(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
    // From here on, the record as the procedure left it.
    if (pos.flags & SWP_FRAMECHANGED)
        Qin_Log(QIN_LOG_WARNING, "SetWindowPos wants us to draw frame around window. Ignoring that for now.");
    if (pos.flags & (SWP_NOOWNERZORDER | SWP_DEFERERASE | SWP_ASYNCWINDOWPOS))
        Qin_Log(QIN_LOG_WARNING, "One or more unhandled flags in SetWindowPos ( 0x%x )", pos.flags);
    // The rectangle is taken before placing so that a real change of size can be told afterwards.
    RECT before = window->Rect();
    if (window->IsChild())
        PlaceChild(window.get(), pos);
    else
        PlaceTopLevel(window.get(), pos);
    bool moveOrSize = (pos.flags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE);
    RECT after = window->Rect();
    // A child counts as resized whenever SWP_NOSIZE is clear, even when its size stays the same.
    bool resized = !(pos.flags & SWP_NOSIZE) &&
                   (Width(before) != Width(after) || Height(before) != Height(after) || window->IsChild());
    if ((moveOrSize && (pos.flags & SWP_NOCOPYBITS)) || (resized && window->IsVisible()))
        Window_Invalidate(window.get(), nullptr);
    // WM_WINDOWPOSCHANGED is skipped only when the call moves, sizes and reorders nothing.
    if ((pos.flags & (SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER)) != (SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER))
        Qin_SendMessageA(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
    // The window is shown or hidden after it is placed, so Show's own WM_WINDOWPOSCHANGED reports
    // the new rectangle.
    if (pos.flags & SWP_SHOWWINDOW)
        window->Show(SW_SHOW);
    else if (pos.flags & SWP_HIDEWINDOW)
        window->Show(SW_HIDE);
    // Without SWP_NOACTIVATE, the window also takes the focus.
    if (!(pos.flags & SWP_NOACTIVATE))
        Qin_SetFocus(hwnd);
    // Once the window has been found, the call always succeeds.
    return TRUE_;
}

BOOL WINAPI Qin_MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint)
{
    // When repaint is set, the whole window is invalidated after a successful move.
    BOOL result = Qin_SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    if (result && repaint)
        if (WindowRef window = Window_Get(hwnd))
            Window_Invalidate(window.get(), nullptr);
    return result;
}

BOOL WINAPI Qin_BringWindowToTop(HWND hwnd)
{
    // SWP_NOACTIVATE is not set, so bringing a window to the top also gives it the focus.
    return Qin_SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// --- Measuring ----------------------------------------------------------------------------

bool Window_ScreenRect(Qin_Window* window, RECT* rect)
{
    if (IsMainD3DWindow(window)) {
        *rect = window->Rect();
        return true;
    }
    // A DirectDraw window covers the display size, starting at the origin.
    if (window->mIsDirectDrawWindow) {
        int width = 0, height = 0;
        WindowLayerApp().DirectDrawDisplaySize(&width, &height);
        *rect = {0, 0, width, height};
        return true;
    }
    host::View* view = window->View();
    host::Window* host = view ? view->HostWindow() : nullptr;
    // A top-level window answers with its own rectangle. A child with no view or no host window
    // fails.
    if (!host || !window->IsChild()) {
        if (window->IsChild())
            return false;
        // A top-level window keeps its own rectangle: the host follows it
        // on the main thread, and one the host could not make has only that.
        *rect = window->Rect();
        return true;
    }
    host::Rect own = view->Frame();
    host::Point origin = view->ConvertToContent({0, 0});
    host::Rect content = host->ContentFrame();
    // The view's origin is taken as its bottom-left corner in host content coordinates. The screen
    // rectangle is then flipped, so the Windows bottom is the screen height minus that edge.
    host::Rect frame{{content.Left() + origin.x, content.Bottom() + origin.y}, own.size};
    host::Rect screen = host->ScreenFrame();
    LONG left = LONG(frame.Left());
    LONG bottom = LONG(screen.Height() - frame.Bottom());
    *rect = {left, bottom - LONG(frame.Height()), left + LONG(frame.Width()), bottom};
    return true;
}

bool Window_ClientRect(Qin_Window* window, RECT* rect)
{
    if (window->mIsDirectDrawWindow) {
        int width = 0, height = 0;
        WindowLayerApp().DirectDrawDisplaySize(&width, &height);
        *rect = {0, 0, width, height};
        return true;
    }
    host::View* view = window->View();
    // A child in a superview answers with its view's size. A child with no superview falls through
    // to its own rectangle, with no caption taken off.
    if (window->IsChild() && view && view->Superview()) {
        host::Size size = view->GetSize();
        *rect = {0, 0, LONG(size.width), LONG(size.height)};
        return true;
    }
    // A top-level window's host window takes the game's size on the main
    // thread: the rectangle, less the title bar it counts, is what it gets.
    RECT own = window->Rect();
    SIZE client = Window_ClientSize(window, Width(own), Height(own));
    *rect = {0, 0, client.cx, client.cy};
    return true;
}

SIZE Window_ClientSize(Qin_Window* window, LONG width, LONG height)
{
    LONG caption = window->IsChild() ? 0 : CaptionOf(window);
    // The caption comes off the height only, and the result never goes below 0. With a caption of
    // 22, a height of 502 gives 480 and a height of 10 gives 0.
    return {width, height > caption ? height - caption : 0};
}

bool Window_ClientToScreen(Qin_Window* window, POINT* point)
{
    POINT origin;
    // When ClientOrigin cannot find a position, both conversions fail and leave the point as it
    // was.
    if (!ClientOrigin(window, &origin))
        return false;
    point->x += origin.x;
    point->y += origin.y;
    return true;
}

bool Window_ScreenToClient(Qin_Window* window, POINT* point)
{
    POINT origin;
    if (!ClientOrigin(window, &origin))
        return false;
    point->x -= origin.x;
    point->y -= origin.y;
    return true;
}

namespace {

// GetWindowRect and GetClientRect: the screen for NULL, else the window's
// own measure; nothing is written on failure.
BOOL MeasureWindow(const char* function, HWND hwnd, RECT* rect, bool (*measure)(Qin_Window*, RECT*))
{
    if (!rect)
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_DEBUG, "%s(%p) without a rectangle", function,
                        static_cast<void*>(hwnd));
    // A null window measures the main screen, starting at (0, 0).
    if (!hwnd) {
        host::Rect screen = host::MainScreenFrame();
        *rect = {0, 0, LONG(screen.Width()), LONG(screen.Height())};
        return TRUE_;
    }
    WindowRef window = Window_Get(hwnd);
    if (!window)
        return Qin_Fail(FALSE_, ERROR_INVALID_WINDOW_HANDLE, QIN_LOG_DEBUG, "%s(%p): no such window", function,
                        static_cast<void*>(hwnd));
    RECT result;
    // The measure goes into a local, so a failure leaves the caller's rectangle untouched. A
    // failed measure sets no error.
    if (!measure(window.get(), &result))
        return FALSE_;
    *rect = result;
    return TRUE_;
}

} // namespace

BOOL WINAPI Qin_GetWindowRect(HWND hwnd, RECT* rect)
{
    return MeasureWindow("GetWindowRect", hwnd, rect, Window_ScreenRect);
}

BOOL WINAPI Qin_GetClientRect(HWND hwnd, RECT* rect)
{
    return MeasureWindow("GetClientRect", hwnd, rect, Window_ClientRect);
}

BOOL WINAPI Qin_AdjustWindowRectEx(RECT* rect, DWORD style, BOOL, DWORD)
{
    if (!rect)
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_DEBUG, "AdjustWindowRectEx without a rectangle");
    // The content is placed at an arbitrary (50, 50), and only the differences between content and
    // frame are applied. If the host adds a title bar of 22 and no border, left and bottom stay
    // the same and top moves up by 22.
    host::Rect content{{50, 50}, {double(Width(*rect)), double(Height(*rect))}};
    host::Rect frame = host::FrameRectForContentRect(content, Qin_Window::CocoaWindowStyle(style));
    rect->left += LONG(frame.Left() - 50);
    rect->bottom -= LONG(frame.Bottom() - 50);
    rect->top = rect->bottom - LONG(frame.Height());
    rect->right = rect->left + LONG(frame.Width());
    return TRUE_;
}

BOOL WINAPI Qin_AdjustWindowRect(RECT* rect, DWORD style, BOOL menu)
{
    return Qin_AdjustWindowRectEx(rect, style, menu, 0);
}

namespace {

// The point conversions: NULL is the screen, which leaves points alone.
BOOL ConvertPoint(const char* function, HWND hwnd, POINT* point, bool toScreen)
{
    if (!point)
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_DEBUG, "%s(%p) without a point", function,
                        static_cast<void*>(hwnd));
    // A null window stands for the screen: the point is left unchanged and TRUE is returned.
    if (!hwnd)
        return TRUE_;
    WindowRef window = Window_Get(hwnd);
    if (!window)
        return Qin_Fail(FALSE_, ERROR_INVALID_WINDOW_HANDLE, QIN_LOG_DEBUG, "%s(%p): no such window", function,
                        static_cast<void*>(hwnd));
    // The conversion works on a copy, so a failure leaves the caller's point as it was.
    POINT converted = *point;
    bool done = toScreen ? Window_ClientToScreen(window.get(), &converted)
                         : Window_ScreenToClient(window.get(), &converted);
    if (!done)
        return FALSE_;
    *point = converted;
    return TRUE_;
}

} // namespace

BOOL WINAPI Qin_ClientToScreen(HWND hwnd, POINT* point)
{
    return ConvertPoint("ClientToScreen", hwnd, point, true);
}

BOOL WINAPI Qin_ScreenToClient(HWND hwnd, POINT* point)
{
    return ConvertPoint("ScreenToClient", hwnd, point, false);
}

int WINAPI Qin_MapWindowPoints(HWND from, HWND to, POINT* points, UINT count)
{
    // The error is cleared first, so a zero offset, which returns 0 with error 0, can be told
    // apart from a failure, which sets 0xFFFFFFFF.
    Qin_SetLastError(0);
    if (count == 0)
        return 0;
    if (!points)
        return Qin_Fail(0, ERROR_INVALID_PARAMETER, QIN_LOG_DEBUG, "MapWindowPoints without points");
    // One side is the screen: mapping between two windows is not served.
    POINT origin{0, 0};
    // The offset comes from converting (0, 0) from `from` to the screen and then into `to`'s
    // client area. A null side leaves the point unchanged.
    if ((from && to) || !Qin_ClientToScreen(from, &origin) || !Qin_ScreenToClient(to, &origin)) {
        Qin_SetLastError(0xFFFFFFFF);
        return 0;
    }
    for (UINT i = 0; i < count; ++i) {
        points[i].x += origin.x;
        points[i].y += origin.y;
    }
    // The offset is packed as two 16-bit words: (10, -20) returns 0xFFEC000A.
    return int((DWORD(WORD(origin.y)) << 16) | WORD(origin.x));
}

BOOL WINAPI Qin_GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement)
{
    WindowRef window = Window_Get(hwnd);
    if (!window)
        return Qin_Fail(FALSE_, ERROR_INVALID_WINDOW_HANDLE, QIN_LOG_DEBUG, "GetWindowPlacement(%p): no such window",
                        static_cast<void*>(hwnd));
    // The record's length field must equal the structure's size.
    if (!placement || placement->length != sizeof(WINDOWPLACEMENT))
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_DEBUG,
                        "GetWindowPlacement(%p) without a placement of 44 bytes", static_cast<void*>(hwnd));
    RECT rect;
    // When the window has no screen position, its own rectangle stands in.
    if (!Window_ScreenRect(window.get(), &rect))
        rect = window->Rect();
    int state = window->mShowState;
    placement->flags = 0;
    // Show states 2, 6 and 11 (SW_SHOWMINIMIZED, SW_MINIMIZE, SW_FORCEMINIMIZE) report minimised,
    // state 3 reports maximised, and anything else reports normal.
    placement->showCmd = (state == 2 || state == 6 || state == 11) ? 2 : state == 3 ? 3 : 1;
    // No minimised or maximised positions are kept, so both are reported as -1.
    placement->ptMinPosition = {-1, -1};
    placement->ptMaxPosition = {-1, -1};
    placement->rcNormalPosition = rect;
    return TRUE_;
}

BOOL WINAPI Qin_GetWindowInfo(HWND hwnd, WINDOWINFO* info)
{
    if (!hwnd || !info || info->cbSize != sizeof(WINDOWINFO))
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_DEBUG,
                        "GetWindowInfo(%p) without a window or a record of 60 bytes", static_cast<void*>(hwnd));
    WindowRef window = Window_Get(hwnd);
    if (!window)
        return Qin_Fail(FALSE_, ERROR_INVALID_WINDOW_HANDLE, QIN_LOG_DEBUG, "GetWindowInfo(%p): no such window",
                        static_cast<void*>(hwnd));
    RECT windowRect, clientRect;
    // If either measure fails, the call fails without setting an error.
    if (!Window_ScreenRect(window.get(), &windowRect) || !Window_ClientRect(window.get(), &clientRect))
        return FALSE_;
    host::Window* key = host::App::KeyWindow();
    info->rcWindow = windowRect;
    info->rcClient = clientRect;
    info->dwStyle = window->mStyle;
    info->dwExStyle = window->mExStyle;
    // The status is 1 only when the host's key window has this window's view as its content view.
    info->dwWindowStatus = key && &key->ContentView() == window->View() ? 1 : 0;
    info->cxWindowBorders = 0;
    info->cyWindowBorders = 0;
    info->atomWindowType = window->mClassAtom;
    info->wCreatorVersion = 0x0100;
    return TRUE_;
}

BOOL WINAPI Qin_IsIconic(HWND hwnd)
{
    WindowRef window = Window_Get(hwnd);
    if (!window)
        return FALSE_;
    host::View* view = window->View();
    host::Window* host = view ? view->HostWindow() : nullptr;
    // A window with no host window counts as iconic, as does one whose host window is miniaturised
    // or whose style has WS_MINIMIZE. An unknown handle does not.
    return !host || host->IsMiniaturized() || (window->mStyle & WS_MINIMIZE) ? TRUE_ : FALSE_;
}

// --- The main Direct3D window -------------------------------------------------------------

namespace {

WindowRef MainD3DWindow()
{
    // Looked up through the view that the window layer application reports as its main window
    // view.
    return Window_FromView(WindowLayerApp().MainWindowView());
}

} // namespace

void Qin_OverrideShowingD3DWindowTitleBarForFullscreen(int hideTitleBar)
{
    WindowRef window = MainD3DWindow();
    if (!window)
        return;
    window->mNoTitleBar = hideTitleBar != 0;
    // A title bar is wanted only when the window has a caption and the override does not hide it.
    bool wants = window->HasCaption() && !window->mNoTitleBar;
    host::Window* host = window->HostWindow();
    bool has = host && host->StyleMask() != host::WindowStyle::Borderless;
    // The host window is rebuilt only when the wanted title bar and the present one differ.
    if (wants == has)
        return;
    // mChangingFrame is true only while CreateNSWindow rebuilds the host window.
    window->mChangingFrame = true;
    WindowLayerApp().CreateNSWindow(window.get());
    window->mChangingFrame = false;
}

void Qin_D3DWindowGetViewOrigin(int* x, int* y)
{
    WindowRef window = MainD3DWindow();
    if (!window || !x || !y)
        return;
    // Gives the same origin that ClientOrigin gives the main Direct3D window: its rectangle's top
    // left, one caption lower.
    RECT rect = window->Rect();
    *x = rect.left;
    *y = rect.top + CaptionOf(window.get());
}

void Qin_D3DWindowMoveAndResize(int x, int y, int width, int height)
{
    WindowRef window = MainD3DWindow();
    if (!window)
        return;
    // The window is moved before it is resized.
    window->WindowMoved(x, y);
    window->WindowResized(width, height);
}

void Qin_D3DWindowSetNotificationsBlock(int block)
{
    // Any nonzero block value sets the flag.
    if (WindowRef window = MainD3DWindow())
        window->mNotificationsBlocked = block != 0;
}

void UpdateMainWindowShowStyle(int visible)
{
    WindowRef window = MainD3DWindow();
    if (!window)
        return;
    // Only the style bit changes, and no WM_SHOWWINDOW or other message is sent, unlike Show.
    // IsVisible for a top-level window follows this bit.
    if (visible)
        window->mStyle |= WS_VISIBLE;
    else
        window->mStyle &= ~WS_VISIBLE;
}
