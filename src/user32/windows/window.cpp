// The window object: the list of live windows, names and properties, the
// host window and view, showing, the size exchange, host moves and
// resizes, and the steps of destruction.
#include "user32/windows/window.h"

#include "common/logging.h"
#include "gdi32/windowSurfaces.h"
#include "host/app.h"
#include "kernel32/strings/strings.h"
#include "kernel32/threads/threads.h"
#include "user32/applicationServices.h"
#include "user32/controls/control.h"
#include "user32/display/metrics.h"
#include "user32/messages/messageQueue.h"
#include "user32/messages/timers.h"
#include "user32/windows/paint.h"
#include "user32/windows/windowMessaging.h"
#include "user32/windows/windowPositions.h"
#include "user32/windows/windowState.h"

#include <cassert>
#include <unordered_set>

namespace {

// The live windows. Held only to look up, add or remove: never while a
// window procedure, the host or another lock's holder is called.
std::mutex sWindowsLock;
// Being in this set is what makes a handle valid. Retire takes a window out of it before the
// window's memory is freed.
std::unordered_set<Qin_Window*> sWindows;

// Checks lead-byte ranges and continuation bytes. Leads 0x80 to 0xC1 and 0xF5 and above fail at
// once. For example, 0xC3 0xA9 passes: the lead gives one extra byte, and 0xA9 & 0xC0 is 0x80.
bool IsValidUtf8(const std::string& text)
{
    size_t i = 0;
    while (i < text.size()) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        size_t extra;
        if (lead < 0x80)
            extra = 0;
        else if (lead >= 0xC2 && lead < 0xE0)
            extra = 1;
        else if (lead >= 0xE0 && lead < 0xF0)
            extra = 2;
        else if (lead >= 0xF0 && lead < 0xF5)
            extra = 3;
        else
            return false;
        // The last continuation byte must still lie inside the text. A two-byte lead at i = size-1
        // gives (size-1)+1 >= size, so a sequence cut off by the end fails.
        if (i + extra >= text.size())
            return false;
        for (size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}

// Without a host window, the main screen's frame is used.
host::Rect ScreenOf(host::Window* window)
{
    return window ? window->ScreenFrame() : host::MainScreenFrame();
}

} // namespace

// --- The list ----------------------------------------------------------------

Qin_Window::Qin_Window(const RECT& rect, HINSTANCE instance)
    : mThreadID(Qin_GetCurrentThreadId()), mInstance(instance), mRect(rect), mViewResponder(this)
{
    // The window is listed as soon as it is built, so its handle is valid from then on.
    std::lock_guard<std::mutex> guard(sWindowsLock);
    sWindows.insert(this);
}

Qin_Window::~Qin_Window()
{
    // Only the host pieces remain: the rest went when the window retired.
    if (host::Window* window = mCocoaWindow.exchange(nullptr))
        delete window;
    // The view's DC and bitmap go with it.
    WindowSurface_Forget(mCocoaView.get());
    // WindowSurface_Forget needs the view's address, so the view is reset only after it.
    mCocoaView.reset();
    mControl.reset();
}

bool Qin_Window::HWNDIsValid(HWND window)
{
    if (!window)
        return false;
    std::lock_guard<std::mutex> guard(sWindowsLock);
    // The answer can be stale once the lock drops. Callers that go on to use the window need
    // Window_Get, which holds a reference.
    return sWindows.count(window) != 0;
}

std::vector<HWND> Qin_Window::ListedWindows()
{
    std::lock_guard<std::mutex> guard(sWindowsLock);
    // A snapshot copied under the lock. Any of these handles may be retired afterwards, so each
    // still has to be looked up before use.
    return std::vector<HWND>(sWindows.begin(), sWindows.end());
}

WindowRef Window_Get(HWND window)
{
    if (!window)
        return {};
    std::lock_guard<std::mutex> guard(sWindowsLock);
    if (!sWindows.count(window))
        return {};
    // The reference is taken while sWindowsLock is held. Retire unlists the window under the same
    // lock and only then releases, so a window found here cannot be freed before the caller's
    // reference exists.
    window->AddReference();
    // This constructor adds no reference of its own. It adopts the one taken just above.
    return WindowRef(window);
}

void Qin_Window::AddReference()
{
    // The caller already holds a reference or sWindowsLock, so the count cannot be at zero here
    // and the increment needs no ordering.
    mReferences.fetch_add(1, std::memory_order_relaxed);
}

void Qin_Window::Release()
{
    // fetch_sub answers the previous count, so 1 means this was the last reference. acq_rel makes
    // the other holders' writes visible before the deletion.
    if (mReferences.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Host events for the view may be on their way on the main thread:
    // the object goes there, after them.
    host::MainThread::Defer([this] { delete this; });
}

host::View* GetNSViewFromHWND(HWND window)
{
    WindowRef ref = Window_Get(window);
    return ref ? ref->View() : nullptr;
}

WindowRef Window_FromView(host::View* view)
{
    if (!view)
        return {};
    // The owner data is set to the window when the view is made. Passing it through Window_Get
    // turns the view of a retired window into an empty reference.
    return Window_Get(static_cast<HWND>(view->OwnerData()));
}

void Window_OnMainThread(const std::function<void()>& work)
{
    host::MainThread::Run(work);
}

LONG Window_CaptionHeight()
{
    return Metrics_CaptionHeight();
}

// --- Names and properties -------------------------------------------------------

void Qin_Window::SetName(const char* name)
{
    std::lock_guard<std::mutex> guard(mLock);
    // mHasName tells a null name from an empty one; both store "" in mName.
    mHasName = name != nullptr;
    mName = name ? name : "";
}

void Qin_Window::SetNameW(const WCHAR* name)
{
    if (!name) {
        SetName(nullptr);
        return;
    }
    // With length -1 the first call measures the whole string, terminator included. The second
    // call converts into a buffer of that size.
    int size = Qin_WideCharToMultiByte(0, 0, name, -1, nullptr, 0, nullptr, nullptr);
    // At least one byte is kept so that back() is valid. A failed conversion (size 0) then gives
    // an empty name, not a missing one.
    std::string narrow(size > 0 ? size_t(size) : 1, '\0');
    if (size > 0)
        Qin_WideCharToMultiByte(0, 0, name, -1, narrow.data(), size, nullptr, nullptr);
    // The string's size counts the terminator, so c_str() stops there and SetName gets the text
    // alone.
    narrow.back() = '\0';
    SetName(narrow.c_str());
}

bool Qin_Window::GetName(std::string* name) const
{
    std::lock_guard<std::mutex> guard(mLock);
    *name = mName;
    return mHasName;
}

void Qin_Window::SetProperty(const std::string& name, DWORD value)
{
    std::lock_guard<std::mutex> guard(mLock);
    // A name already present has its value overwritten.
    mProperties[name] = value;
}

DWORD Qin_Window::GetProperty(const std::string& name) const
{
    std::lock_guard<std::mutex> guard(mLock);
    auto found = mProperties.find(name);
    // An absent property and a stored 0 give the same answer.
    return found == mProperties.end() ? 0 : found->second;
}

DWORD Qin_Window::RemoveProperty(const std::string& name)
{
    std::lock_guard<std::mutex> guard(mLock);
    auto found = mProperties.find(name);
    if (found == mProperties.end())
        return 0;
    DWORD value = found->second;
    mProperties.erase(found);
    return value;
}

// --- Host window and view ---------------------------------------------------------

unsigned Qin_Window::CocoaWindowStyle(DWORD style)
{
    // WS_CAPTION is two bits: WS_BORDER or WS_DLGFRAME alone gives a borderless host window.
    if ((style & WS_CAPTION) != WS_CAPTION)
        return host::WindowStyle::Borderless;
    unsigned mask = host::WindowStyle::Titled | host::WindowStyle::Closable;
    if (style & WS_THICKFRAME)
        mask |= host::WindowStyle::Resizable;
    // Either box alone makes the host window miniaturizable.
    if (style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX))
        mask |= host::WindowStyle::Miniaturizable;
    return mask;
}

host::Rect Qin_Window::CalculateViewSize(unsigned mask) const
{
    RECT rect = Rect();
    double width = rect.right - rect.left;
    double height = rect.bottom - rect.top;
    // A child's view sits at the origin of its parent's view; only the size is carried over.
    if (IsChild())
        return {{0, 0}, {width, height}};
    host::Rect screen = ScreenOf(HostWindow());
    // Turns Windows' top-left, y-down coordinates into the host's bottom-up ones. With a screen at
    // bottom 0 and height 900, and a rectangle from top 100 to bottom 400, the frame's y is 0 +
    // 900 - 400 = 500.
    host::Rect frame{{screen.Left() + rect.left, screen.Bottom() + screen.Height() - rect.bottom}, {width, height}};
    return host::ContentRectForFrameRect(frame, mask);
}

void Qin_Window::InitializeAsCustomView()
{
    RECT rect = Rect();
    host::Rect frame{{0, 0}, {double(rect.right - rect.left), double(rect.bottom - rect.top)}};
    // For a top-level window the view gets the content size under its host style, so the title bar
    // that the rectangle counts is left out.
    if (!IsChild())
        frame = CalculateViewSize(CocoaWindowStyle(mStyle));
    // Only the size is kept: the view is placed by its host window or superview.
    frame.origin = {};
    mCocoaView = host::View::Create(frame);
    mCocoaView->SetOwnerData(this);
    mCocoaView->SetResponder(&mViewResponder);
}

void Qin_Window::InitializeAsControl(std::unique_ptr<Qin_Control> control)
{
    RECT rect = Rect();
    mControl = std::move(control);
    mCocoaView = host::View::Create({{0, 0}, {double(rect.right - rect.left), double(rect.bottom - rect.top)}});
    mCocoaView->SetOwnerData(this);
    // The control, not mViewResponder, takes the view's events. Changed runs once the view exists.
    mCocoaView->SetResponder(mControl.get());
    mControl->Changed();
}

void Qin_Window::CreateNSWindow()
{
    assert(mCocoaView && "mCocoaView");
    host::Window* old = HostWindow();
    // Visibility is read before DeleteNSWindow clears the old window, so the rebuilt window
    // reappears when the old one showed.
    bool wasVisible = old && old->IsVisible();
    DeleteNSWindow();

    DWORD style = mStyle;
    // mNoTitleBar changes only the host style; mStyle keeps its caption bits.
    if (mNoTitleBar)
        style &= ~WS_CAPTION;
    unsigned mask = CocoaWindowStyle(style);
    host::Rect content = CalculateViewSize(mask);
    std::string title;
    // A title that is not valid UTF-8 is logged and replaced by an empty one.
    if (GetName(&title) && !IsValidUtf8(title)) {
        Qin_Log(QIN_LOG_WARNING, "Window name isn't a proper UTF8 string");
        Qin_Log(QIN_LOG_WARNING, "\tname: '%s'", title.c_str());
        title.clear();
    }
    std::unique_ptr<host::Window> window = host::Window::CreateWithStyleMask(title.c_str(), content, mask);
    // On failure the old window is already gone: mCocoaWindow stays null and the view has no host
    // window.
    if (!window) {
        Qin_Log(QIN_LOG_ERROR, "The host could not make a window for window %p", static_cast<void*>(this));
        return;
    }
    Qin_Log(QIN_LOG_INFO, "NSWindow for window %p is %p", static_cast<void*>(this), static_cast<void*>(window.get()));
    window->SetContentView(mCocoaView.get());
    assert(!window->IsVisible() && "[window isVisible] == false");
    // From here the atomic pointer owns the host window. DeleteNSWindow or the destructor deletes
    // it.
    host::Window* made = window.release();
    mCocoaWindow.store(made);
    if (wasVisible) {
        // The main Direct3D window is also made key; any other window is only ordered front.
        if (WindowLayerApp().ViewIsMainD3DWindowView(mCocoaView.get()))
            made->MakeKeyAndOrderFront();
        else
            made->OrderFront();
    }
}

void Qin_Window::DeleteNSWindow()
{
    host::Window* window = HostWindow();
    if (!window)
        return;
    // The parent and content view are detached first, so deleting the host window leaves the view,
    // which mCocoaView owns, alive.
    window->SetParentWindow(nullptr);
    window->SetContentView(nullptr);
    Qin_Log(QIN_LOG_INFO, "Closing NSWindow %p for window %p", static_cast<void*>(window), static_cast<void*>(this));
    // mCocoaWindow is cleared before the delete, so HostWindow on other threads stops answering
    // the pointer being freed. mClosing stays set for the duration of the delete.
    mClosing = true;
    mCocoaWindow.store(nullptr);
    delete window;
    mClosing = false;
}

// --- Host moves and resizes ---------------------------------------------------------

void Qin_Window::WindowMovedNotification()
{
    // Nothing is reported while mChangingFrame or mNotificationsBlocked is set.
    if (mChangingFrame || mNotificationsBlocked)
        return;
    WindowLayerApplication& app = WindowLayerApp();
    // While the game thinks its main Direct3D window is full screen, host moves of it are not
    // reported.
    if (app.ViewIsMainD3DWindowView(View()) && app.GameThinksIsFullscreen())
        return;
    // Where the view's top left now is, Windows coordinates.
    int x, y;
    if (IsChild()) {
        host::View* superview = mCocoaView ? mCocoaView->Superview() : nullptr;
        if (!superview)
            return;
        host::Rect frame = mCocoaView->Frame();
        x = int(frame.Left());
        // Flips to y-down within the superview. With superview height 600, frame bottom 100 and
        // height 200, y = 600 - 100 - 200 = 300.
        y = int(superview->GetSize().height - frame.Bottom() - frame.Height());
    } else {
        host::Window* window = HostWindow();
        if (!window)
            return;
        host::Rect content = window->ContentFrame();
        host::Rect screen = host::MainScreenFrame();
        x = int(content.Left());
        // Measured against the main screen, whereas CalculateViewSize uses the window's own
        // screen.
        y = int(screen.Bottom() + screen.Height() - content.Bottom() - content.Height());
    }
    // This is the content's top; WindowMoved adds the caption back.
    WindowMoved(x, y);
}

RECT Qin_Window::Rect() const
{
    std::lock_guard<std::mutex> guard(mRectLock);
    return mRect;
}

void Qin_Window::SetRect(const RECT& rect)
{
    std::lock_guard<std::mutex> guard(mRectLock);
    mRect = rect;
}

RECT Qin_Window::Place(const WINDOWPOS& pos)
{
    std::lock_guard<std::mutex> guard(mRectLock);
    if (!(pos.flags & SWP_NOMOVE))
        mRect = {pos.x, pos.y, pos.x + (mRect.right - mRect.left), pos.y + (mRect.bottom - mRect.top)};
    if (!(pos.flags & SWP_NOSIZE)) {
        mRect.right = mRect.left + pos.cx;
        mRect.bottom = mRect.top + pos.cy;
    }
    return mRect;
}

void Qin_Window::WindowMoved(int x, int y)
{
    // The rectangle counts the title bar, so its top lies one caption height above the content's
    // top.
    if (HasCaption())
        y -= Window_CaptionHeight();
    LONG width, height;
    {
        std::lock_guard<std::mutex> guard(mRectLock);
        // An unchanged position posts nothing.
        if (mRect.left == x && mRect.top == y)
            return;
        width = mRect.right - mRect.left;
        height = mRect.bottom - mRect.top;
        mRect = {x, y, x + width, y + height};
    }
    // The width and height go along unchanged, with SWP_NOSIZE; the queue's owner thread handles
    // the posted placement.
    WindowPositions_Post(this, WINDOWPOS{this, nullptr, x, y, width, height,
                                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE});
}

void Qin_Window::WindowResizedNotification()
{
    if (mChangingFrame || mNotificationsBlocked || !mCocoaView)
        return;
    host::Size size = mCocoaView->GetSize();
    // The view's size is the content size; WindowResized adds the caption.
    WindowResized(int(size.width), int(size.height));
}

void Qin_Window::WindowResized(int width, int height)
{
    // With a caption height of 20, a 640x480 view gives a 640x500 rectangle.
    if (HasCaption())
        height += Window_CaptionHeight();
    RECT resized;
    {
        std::lock_guard<std::mutex> guard(mRectLock);
        if (mRect.right - mRect.left == width && mRect.bottom - mRect.top == height)
            return;
        mRect.right = mRect.left + width;
        mRect.bottom = mRect.top + height;
        resized = mRect;
    }
    WindowPositions_Post(this, WINDOWPOS{this, nullptr, resized.left, resized.top, width, height,
                                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE});
    // The whole client area needs painting after a resize. This posts WM_PAINT unless one is
    // already waiting.
    Window_Invalidate(this, nullptr);
}

// --- Destruction -----------------------------------------------------------------------

void Qin_Window::Retire()
{
    // A second call returns here, so the list's reference is released only once.
    if (mRetired)
        return;
    mRetired = true;
    HWND hwnd = this;
    // The parent is told and the window detached while the window is still listed, since these
    // calls go through its handle.
    if (HWND parent = Qin_GetAncestor(hwnd, GA_PARENT)) {
        if (!(mExStyle & WS_EX_NOPARENTNOTIFY))
            Qin_SendMessageA(parent, WM_PARENTNOTIFY, WM_DESTROY, reinterpret_cast<LPARAM>(hwnd));
        Qin_SetParent(hwnd, nullptr);
    }
    if (HostWindow())
        WindowLayerApp().DeleteNSWindow(this);
    if (mCocoaView) {
        mCocoaView->RemoveFromSuperview();
        // The responder is cleared so that host events stop reaching this window's view responder.
        mCocoaView->SetResponder(nullptr);
    }
    WindowPositions_Forget(this);
    Timers_ForgetWindow(this);
    {
        std::lock_guard<std::mutex> guard(sWindowsLock);
        // From here Window_Get answers nothing for this handle.
        sWindows.erase(this);
    }
    {
        std::lock_guard<std::mutex> guard(mLock);
        mProperties.clear();
    }
    // Drops the reference the count started with. The memory goes when the last WindowRef is
    // released, on the main thread.
    Release();
}

