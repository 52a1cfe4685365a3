/*
 * Keeps the host's windows in a front-to-back list, with a key window and a main window, over SDL
 * windows, and a tree of views inside each window. Runtime rectangles have their origin at the
 * bottom left and grow upward, whereas SDL measures from the top left, so host positions are
 * flipped against the main screen's height. Three locks share the state: gWindowsLock for the
 * list, the recursive gViewLock for the view tree, and gUsesLock for counts of threads using a
 * window; gWindowsLock and gUsesLock are only ever taken inside gViewLock. Views marked for
 * drawing wait in a queue that a single posted main-thread pass drains. A window being destroyed
 * first unlinks its views, then waits for every HostWindowUse to end before the SDL window goes.
 */
#include "host/window.h"

#include "host/app.h"
#include "host/egl_internal.h"
#include "host/sdl_internal.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <vector>

namespace host {
namespace {

// The height a titled window's title bar takes when the driver cannot say.
constexpr int kTitleBarHeight = 22;

// Front to back. Read from any thread, changed on the main thread. Never
// taken before gViewLock by a holder of this one.
std::mutex gWindowsLock;
// Index 0 is the front window. The pointers are not owned: ~Window takes its own entry out through
// WindowList_Remove.
std::vector<Window*> gWindows;
// WindowList_SetKey sets both this and gMainWindow, but WindowList_ResignKey clears only this one,
// so a hidden window can stay main after losing the key.
Window* gKeyWindow = nullptr;
Window* gMainWindow = nullptr;

// The view tree: superviews, subviews, frames, hidden flags, responders,
// the windows' content views and first responders, and the drawing passes
// waiting for the main thread.
std::recursive_mutex gViewLock;
// Each view appears at most once: it is appended only when its mNeedsDisplay turns true, and it is
// removed by DisplayIfNeeded or by its destructor.
std::vector<View*> gViewsToDisplay;

// Window::mUses, and its end. Taken inside gViewLock, never around it.
std::mutex gUsesLock;
// Notified when a window's mUses reaches zero; ~Window waits on it.
std::condition_variable gUsesEnded;
// True from the posting of a display pass until that pass starts, so that marks arriving in
// between do not post further passes.
std::atomic<bool> gDisplayScheduled{false};

// Half-open: the left and bottom edges are inside, the right and top edges are not. With rect
// {0,0,10,10}, (0,0) is inside and (10,5) is outside.
bool Contains(const Rect& rect, Point point)
{
    return point.x >= rect.Left() && point.x < rect.Left() + rect.Width() && point.y >= rect.Bottom() &&
           point.y < rect.Bottom() + rect.Height();
}

// A rectangle with zero or negative width or height adds nothing. For example, {0,0,10,10} joined
// with {5,5,10,10} gives left 0, bottom 0, right 15 and top 15, which is {0,0,15,15}.
Rect Union(const Rect& a, const Rect& b)
{
    if (a.Width() <= 0 || a.Height() <= 0)
        return b;
    if (b.Width() <= 0 || b.Height() <= 0)
        return a;
    double left = std::min(a.Left(), b.Left());
    double bottom = std::min(a.Bottom(), b.Bottom());
    double right = std::max(a.Left() + a.Width(), b.Left() + b.Width());
    double top = std::max(a.Bottom() + a.Height(), b.Bottom() + b.Height());
    return {{left, bottom}, {right - left, top - bottom}};
}

SDL_Window* SdlWindow(void* host)
{
    return static_cast<SDL_Window*>(host);
}

} // namespace

void WindowList_Add(Window* window)
{
    std::lock_guard<std::mutex> guard(gWindowsLock);
    // A window that has just been created starts at the front.
    gWindows.insert(gWindows.begin(), window);
}

void WindowList_Remove(Window* window)
{
    std::lock_guard<std::mutex> guard(gWindowsLock);
    std::erase(gWindows, window);
    if (gKeyWindow == window)
        gKeyWindow = nullptr;
    if (gMainWindow == window)
        gMainWindow = nullptr;
}

void WindowList_BringToFront(Window* window)
{
    std::lock_guard<std::mutex> guard(gWindowsLock);
    std::erase(gWindows, window);
    gWindows.insert(gWindows.begin(), window);
}

void WindowList_SendToBack(Window* window)
{
    std::lock_guard<std::mutex> guard(gWindowsLock);
    std::erase(gWindows, window);
    gWindows.push_back(window);
}

// Placing a window below another puts it right after that one in front-to-back order. If the other
// window is not in the list, the list is left as it was.
void WindowList_PlaceBelow(Window* window, Window* other)
{
    std::lock_guard<std::mutex> guard(gWindowsLock);
    if (window == other)
        return;
    auto found = std::find(gWindows.begin(), gWindows.end(), other);
    if (found == gWindows.end())
        return;
    std::erase(gWindows, window);
    // Found again because erasing `window` may have moved `other` down by one, which invalidates
    // the first iterator.
    found = std::find(gWindows.begin(), gWindows.end(), other);
    gWindows.insert(found + 1, window);
}

bool Window_IsOwnFrameChange(Window* window, bool move, int a, int b)
{
    // A report of a frame the runtime set spends that expectation and the
    // older ones, which the host has passed over.
    std::deque<std::pair<int, int>>& expected = move ? window->mSetPositions : window->mSetSizes;
    // For example, with expected sizes (800,600) then (640,480), a report of (640,480) drops both
    // entries and answers true. A report of (1024,768) drops nothing and answers false, so it
    // counts as a change the user made.
    auto found = std::find(expected.begin(), expected.end(), std::make_pair(a, b));
    if (found == expected.end())
        return false;
    expected.erase(expected.begin(), found + 1);
    return true;
}

void WindowList_SetKey(Window* window)
{
    std::lock_guard<std::mutex> guard(gWindowsLock);
    gKeyWindow = window;
    gMainWindow = window;
}

void WindowList_ResignKey(Window* window)
{
    std::lock_guard<std::mutex> guard(gWindowsLock);
    if (gKeyWindow == window)
        gKeyWindow = nullptr;
}

Window* WindowList_Key()
{
    std::lock_guard<std::mutex> guard(gWindowsLock);
    return gKeyWindow;
}

Window* WindowList_Main()
{
    std::lock_guard<std::mutex> guard(gWindowsLock);
    return gMainWindow;
}

Window* WindowList_Front()
{
    std::lock_guard<std::mutex> guard(gWindowsLock);
    return gWindows.empty() ? nullptr : gWindows.front();
}

// The host's y is the distance of the top edge from the screen's top. With a screen 1080 high, a
// window at y 100 and 600 high gets bottom 1080 − 700 = 380.
Rect ScreenRectFromHost(int x, int y, int width, int height)
{
    double screenHeight = MainScreenFrame().Height();
    return {{double(x), screenHeight - (y + height)}, {double(width), double(height)}};
}

// Uses display 0 only. This is an empty rectangle when there is no video or SDL fails, and then
// every flip against its height gives a y of zero or below.
Rect MainScreenFrame()
{
    SDL_Rect bounds;
    if (!App::VideoAvailable() || SDL_GetDisplayBounds(0, &bounds) != 0)
        return {};
    return {{0, 0}, {double(bounds.w), double(bounds.h)}};
}

Point GlobalPointerLocation()
{
    if (!App::VideoAvailable())
        return {};
    int x = 0, y = 0;
    // Drivers without a global pointer answer in the window the pointer is in.
    SDL_Window* focus = SDL_GetMouseFocus();
    if (!focus)
        focus = SDL_GetWindowFromID(PointerWindowId());
    if (focus) {
        int left = 0, top = 0;
        SDL_GetWindowPosition(focus, &left, &top);
        SDL_GetMouseState(&x, &y);
        x += left;
        y += top;
    } else {
        SDL_GetGlobalMouseState(&x, &y);
    }
    // The y is flipped from top-down to bottom-up against the main screen's height.
    return {double(x), MainScreenFrame().Height() - y};
}

int TitleBarHeight()
{
    return kTitleBarHeight;
}

// This function and FrameRectForContentRect undo each other. For a titled window, a frame 622 high
// gives content 600 high, and 600 gives 622 back; the origin stays the same.
Rect ContentRectForFrameRect(const Rect& frame, unsigned styleMask)
{
    if (!(styleMask & WindowStyle::Titled))
        return frame;
    return {frame.origin, {frame.Width(), frame.Height() - TitleBarHeight()}};
}

Rect FrameRectForContentRect(const Rect& content, unsigned styleMask)
{
    if (!(styleMask & WindowStyle::Titled))
        return content;
    return {content.origin, {content.Width(), content.Height() + TitleBarHeight()}};
}

// The bytes are kept four per pixel, in row-major order, and packed as 0xRRGGBBAA. Any coordinate
// outside the image reads as 0.
std::uint32_t PixelImage::At(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        return 0;
    const std::uint8_t* pixel = &rgba[(size_t(y) * width + x) * 4];
    return std::uint32_t(pixel[0]) << 24 | pixel[1] << 16 | pixel[2] << 8 | pixel[3];
}

// --- Views -------------------------------------------------------------------

std::unique_ptr<View> View::Create(const Rect& frame)
{
    return std::unique_ptr<View>(new View(frame));
}

// Subviews are only orphaned here, never deleted. If this view was a window's content view (and
// not that window's own view), the window falls back to its own view. The GL context is told after
// both locks are released.
View::~View()
{
    {
        std::lock_guard<std::recursive_mutex> guard(gViewLock);
        if (mSuperview)
            std::erase(mSuperview->mSubviews, this);
        for (View* subview : mSubviews)
            subview->mSuperview = nullptr;
        if (mContentOf && mContentOf->mContentView == this && this != &mContentOf->mOwnView) {
            mContentOf->mContentView = &mContentOf->mOwnView;
            mContentOf->mOwnView.mContentOf = mContentOf;
        }
        std::erase(gViewsToDisplay, this);
        // gWindowsLock is taken inside gViewLock, in the order the other functions use.
        std::lock_guard<std::mutex> windows(gWindowsLock);
        for (Window* window : gWindows) {
            if (window->mFirstResponder == this)
                window->mFirstResponder = nullptr;
            if (window->mTrackingView == this)
                window->mTrackingView = nullptr;
        }
    }
    GLContext_ForgetView(this);
}

const View* View::Root() const
{
    // Takes no lock: every caller here holds gViewLock.
    const View* view = this;
    while (view->mSuperview)
        view = view->mSuperview;
    return view;
}

Window* View::HostWindow() const
{
    std::lock_guard<std::recursive_mutex> guard(gViewLock);
    // This is the window whose content view is the root of this tree, or null when the tree hangs
    // in no window.
    return Root()->mContentOf;
}

std::uint64_t View::HostWindowSizeChanges() const
{
    std::lock_guard<std::recursive_mutex> guard(gViewLock);
    const Window* window = Root()->mContentOf;
    return window ? window->SizeChanges() : 0;
}

HostWindowUse::HostWindowUse(const View& view)
{
    // The count is raised while gViewLock is still held. ~Window unlinks its views under that same
    // lock, so either this use finds no window or the destructor sees the count and waits for it.
    std::lock_guard<std::recursive_mutex> guard(gViewLock);
    mWindow = view.Root()->mContentOf;
    if (mWindow) {
        std::lock_guard<std::mutex> uses(gUsesLock);
        ++mWindow->mUses;
    }
}

HostWindowUse::~HostWindowUse()
{
    if (!mWindow)
        return;
    std::lock_guard<std::mutex> uses(gUsesLock);
    if (--mWindow->mUses == 0)
        gUsesEnded.notify_all();
}

Size View::GetSize() const
{
    std::lock_guard<std::recursive_mutex> guard(gViewLock);
    // A window's content view takes its size from the SDL window, never from mFrame.
    if (mContentOf) {
        int width = 0, height = 0;
        SDL_GetWindowSize(SdlWindow(mContentOf->mHostWindow), &width, &height);
        return {double(width), double(height)};
    }
    return mFrame.size;
}

Rect View::Frame() const
{
    std::lock_guard<std::recursive_mutex> guard(gViewLock);
    // A content view sits at the origin with the host window's size, whatever SetFrame stored.
    if (mContentOf)
        return {{0, 0}, GetSize()};
    return mFrame;
}

void View::SetFrame(const Rect& frame)
{
    std::lock_guard<std::recursive_mutex> guard(gViewLock);
    mFrame = frame;
}

View* View::Superview() const
{
    std::lock_guard<std::recursive_mutex> guard(gViewLock);
    return mSuperview;
}

std::vector<View*> View::Subviews() const
{
    std::lock_guard<std::recursive_mutex> guard(gViewLock);
    return mSubviews;
}

void View::AddSubview(View* view)
{
    InsertSubview(view, false);
}

void View::AddSubviewBehindOthers(View* view)
{
    InsertSubview(view, true);
}

// In subview order, later entries are in front: HitTest tries them from last to first, so `behind`
// puts the view at index 0.
void View::InsertSubview(View* view, bool behind)
{
    if (!view || view == this)
        return;
    std::lock_guard<std::recursive_mutex> guard(gViewLock);
    // A view never holds one of its own superviews.
    for (const View* above = this; above; above = above->mSuperview)
        if (above == view)
            return;
    // Detaching a window's content view leaves that window on its own view.
    view->RemoveFromSuperview();
    if (view->mContentOf) {
        view->mContentOf->SetContentView(nullptr);
    }
    view->mSuperview = this;
    if (behind)
        mSubviews.insert(mSubviews.begin(), view);
    else
        mSubviews.push_back(view);
}

void View::RemoveFromSuperview()
{
    std::lock_guard<std::recursive_mutex> guard(gViewLock);
    if (!mSuperview)
        return;
    std::erase(mSuperview->mSubviews, this);
    mSuperview = nullptr;
}

void View::SetHidden(bool hidden)
{
    std::lock_guard<std::recursive_mutex> guard(gViewLock);
    mHidden = hidden;
}

bool View::IsHidden() const
{
    std::lock_guard<std::recursive_mutex> guard(gViewLock);
    return mHidden;
}

bool View::IsHiddenOrHasHiddenAncestor() const
{
    std::lock_guard<std::recursive_mutex> guard(gViewLock);
    for (const View* view = this; view; view = view->mSuperview)
        if (view->mHidden)
            return true;
    return false;
}

// The point is in this view's coordinates. A hidden view, or one whose responder refuses to become
// first responder, hides its whole subtree from hits.
View* View::HitTest(Point point)
{
    std::lock_guard<std::recursive_mutex> guard(gViewLock);
    if (mHidden || (mResponder && !mResponder->AcceptsFirstResponder()))
        return nullptr;
    Size size = GetSize();
    if (!Contains({{0, 0}, size}, point))
        return nullptr;
    if (mResponder && mResponder->TakesAllHits())
        return this;
    for (auto subview = mSubviews.rbegin(); subview != mSubviews.rend(); ++subview) {
        Rect frame = (*subview)->mFrame;
        // Each subview gets the point less its frame's origin. For example, with the frame at
        // (10,20), the point (15,25) becomes (5,5).
        if (View* hit = (*subview)->HitTest({point.x - frame.Left(), point.y - frame.Bottom()}))
            return hit;
    }
    return this;
}

Point View::ConvertFromContent(Point point) const
{
    std::lock_guard<std::recursive_mutex> guard(gViewLock);
    // Every level below the root takes off its frame origin; the root's own frame is never used.
    // For example, a view at (10,20) inside a subview at (5,5) of the root turns content point
    // (30,40) into (15,15).
    for (const View* view = this; view->mSuperview; view = view->mSuperview) {
        point.x -= view->mFrame.Left();
        point.y -= view->mFrame.Bottom();
    }
    return point;
}

Point View::ConvertToContent(Point point) const
{
    std::lock_guard<std::recursive_mutex> guard(gViewLock);
    for (const View* view = this; view->mSuperview; view = view->mSuperview) {
        point.x += view->mFrame.Left();
        point.y += view->mFrame.Bottom();
    }
    return point;
}

void View::SetNeedsDisplay()
{
    SetNeedsDisplay({{0, 0}, GetSize()});
}

void View::SetNeedsDisplay(const Rect& rect)
{
    {
        std::lock_guard<std::recursive_mutex> guard(gViewLock);
        // Rectangles marked before a drawing pass pile up into their union, and the view joins the
        // queue only once.
        mDirty = mNeedsDisplay ? Union(mDirty, rect) : rect;
        if (!mNeedsDisplay)
            gViewsToDisplay.push_back(this);
        mNeedsDisplay = true;
    }
    if (!gDisplayScheduled.exchange(true))
        MainThread::Post([] {
            // The flag is cleared before the queue is read, so a view marked after this pass finds
            // the queue empty still gets a pass of its own.
            gDisplayScheduled.store(false);
            for (;;) {
                View* view;
                {
                    std::lock_guard<std::recursive_mutex> guard(gViewLock);
                    if (gViewsToDisplay.empty())
                        return;
                    // The view is drawn outside the lock. DisplayIfNeeded takes it out of the
                    // queue, so the loop moves on, and a view that marks itself again while
                    // drawing is drawn again in this same pass.
                    view = gViewsToDisplay.front();
                }
                view->DisplayIfNeeded();
            }
        });
}

bool View::NeedsDisplay() const
{
    std::lock_guard<std::recursive_mutex> guard(gViewLock);
    return mNeedsDisplay;
}

void View::DisplayIfNeeded()
{
    ViewResponder* responder;
    Rect dirty;
    {
        std::lock_guard<std::recursive_mutex> guard(gViewLock);
        // A view drawn earlier through a direct call has already left the queue, and here it does
        // nothing.
        if (!mNeedsDisplay)
            return;
        mNeedsDisplay = false;
        std::erase(gViewsToDisplay, this);
        dirty = mDirty;
        mDirty = {};
        responder = mResponder;
    }
    // Called without gViewLock held, so DrawRect may use other view methods, and other threads can
    // change the tree while it draws.
    if (responder)
        responder->DrawRect(dirty);
}

bool View::AnyViewNeedsDisplay()
{
    std::lock_guard<std::recursive_mutex> guard(gViewLock);
    return !gViewsToDisplay.empty();
}

void View::SetResponder(ViewResponder* responder)
{
    std::lock_guard<std::recursive_mutex> guard(gViewLock);
    mResponder = responder;
}

ViewResponder* View::Responder() const
{
    std::lock_guard<std::recursive_mutex> guard(gViewLock);
    return mResponder;
}

void View::SetOwnerData(void* data)
{
    std::lock_guard<std::recursive_mutex> guard(gViewLock);
    mOwnerData = data;
}

void* View::OwnerData() const
{
    std::lock_guard<std::recursive_mutex> guard(gViewLock);
    return mOwnerData;
}

void View::KeepPresentedFrames(bool keep)
{
    // This lock is the view's own, apart from gViewLock, so storing a presented frame never waits
    // on the view tree.
    std::lock_guard<std::mutex> guard(mFrameLock);
    mKeepFrames = keep;
}

PixelImage View::LastPresentedFrame() const
{
    std::lock_guard<std::mutex> guard(mFrameLock);
    return mLastFrame;
}

void View::StorePresentedFrame(PixelImage frame)
{
    std::lock_guard<std::mutex> guard(mFrameLock);
    mLastFrame = std::move(frame);
}

// --- Windows -----------------------------------------------------------------

Window::Window() : mOwnView(Rect{}), mContentView(&mOwnView)
{
    // The own view is the content view until SetContentView replaces it, and it is the fallback
    // whenever the content view goes.
    mOwnView.mContentOf = this;
}

std::unique_ptr<Window> Window::Create(const char* title, const Rect& contentFrame, const Style& style)
{
    // A titled window also gets close and minimize; being resizable is independent of that.
    unsigned mask = WindowStyle::Borderless;
    if (style.titled)
        mask |= WindowStyle::Titled | WindowStyle::Closable | WindowStyle::Miniaturizable;
    if (style.resizable)
        mask |= WindowStyle::Resizable;
    return CreateWithStyleMask(title, contentFrame, mask);
}

std::unique_ptr<Window> Window::CreateWithStyleMask(const char* title, const Rect& contentFrame, unsigned styleMask)
{
    if (!App::VideoAvailable())
        return nullptr;
    // Every window can take an OpenGL context: the pixel format is chosen
    // with the window, with the depth and stencil buffers an OpenGL game's
    // pixel format may ask for.
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    Egl_KeepOffscreenDisplay();
    // The window is created hidden and appears only through Show or MakeKeyAndOrderFront.
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if (styleMask & WindowStyle::Resizable)
        flags |= SDL_WINDOW_RESIZABLE;
    // Only an exact Borderless mask drops the border, so Resizable on its own keeps it.
    if (styleMask == WindowStyle::Borderless)
        flags |= SDL_WINDOW_BORDERLESS;
    // The bottom-left origin is turned into SDL's top. With a screen 1080 high, content with
    // bottom 100 and height 600 gets top 380.
    int top = int(MainScreenFrame().Height() - (contentFrame.Bottom() + contentFrame.Height()));
    SDL_Window* host = SDL_CreateWindow(title ? title : "", int(contentFrame.Left()), top,
                                        int(contentFrame.Width()), int(contentFrame.Height()), flags);
    if (!host)
        return nullptr;
    std::unique_ptr<Window> window(new Window);
    window->mHostWindow = host;
    window->mHostId = SDL_GetWindowID(host);
    window->mStyleMask = styleMask;
    KeepFramesIfObserved(window->mOwnView);
    WindowList_Add(window.get());
    return window;
}

Window::~Window()
{
    TestDriver_WindowClosing();
    // The window leaves the list first, so lookups by id and the front-to-back order stop finding
    // it before anything else is torn down.
    WindowList_Remove(this);
    {
        std::lock_guard<std::recursive_mutex> guard(gViewLock);
        // The content view leads nowhere from now on, the own view too: it
        // lives through the wait below, and a use taken through it then
        // would reach a window being destroyed.
        mContentView->mContentOf = nullptr;
        mContentView = &mOwnView;
        std::lock_guard<std::mutex> windows(gWindowsLock);
        // Child windows lose their parent rather than keep a pointer to this one.
        for (Window* window : gWindows)
            if (window->mParentWindow == this)
                window->mParentWindow = nullptr;
    }
    // No view leads here now, so no new use begins: a thread still drawing
    // into the window's drawable finishes first.
    {
        std::unique_lock<std::mutex> uses(gUsesLock);
        gUsesEnded.wait(uses, [this] { return mUses == 0; });
    }
    // The GL and presentation state is dropped only after every use has ended, and before the SDL
    // window it refers to is destroyed.
    GLContext_ForgetView(&mOwnView);
    Presentation_ForgetWindow(this);
    GLContext_ForgetWindow(SdlWindow(mHostWindow));
    SDL_DestroyWindow(SdlWindow(mHostWindow));
}

View* Window::ContentViewLocked() const
{
    // The caller must hold gViewLock.
    return mContentView;
}

View& Window::ContentView()
{
    std::lock_guard<std::recursive_mutex> guard(gViewLock);
    return *mContentView;
}

void Window::SetContentView(View* view)
{
    std::lock_guard<std::recursive_mutex> guard(gViewLock);
    // Null stands for the own view. A view taken from another window leaves that window on its own
    // view, and the first responder is reset because the old one belongs to the previous tree.
    if (!view)
        view = &mOwnView;
    if (view == mContentView)
        return;
    if (view->mContentOf && view->mContentOf != this)
        view->mContentOf->SetContentView(nullptr);
    view->RemoveFromSuperview();
    mContentView->mContentOf = nullptr;
    mContentView = view;
    view->mContentOf = this;
    mFirstResponder = nullptr;
    KeepFramesIfObserved(*view);
}

View* Window::TrackingView() const
{
    std::lock_guard<std::recursive_mutex> guard(gViewLock);
    // A tracking view that has since left the content view's tree reads as null.
    return mTrackingView && mTrackingView->Root() == mContentView ? mTrackingView : nullptr;
}

void Window::SetTrackingView(View* view)
{
    std::lock_guard<std::recursive_mutex> guard(gViewLock);
    mTrackingView = view;
}

Rect Window::ContentFrame() const
{
    SDL_Window* host = SdlWindow(mHostWindow);
    int x, y, width, height;
    SDL_GetWindowPosition(host, &x, &y);
    SDL_GetWindowSize(host, &width, &height);
    return ScreenRectFromHost(x, y, width, height);
}

void Window::SetContentFrame(const Rect& frame)
{
    SDL_Window* host = SdlWindow(mHostWindow);
    int top = int(MainScreenFrame().Height() - (frame.Bottom() + frame.Height()));
    int x, y, width, height;
    SDL_GetWindowPosition(host, &x, &y);
    SDL_GetWindowSize(host, &width, &height);
    // At most 16 requests are remembered in each queue; the oldest is dropped, and then it is
    // taken for a user's change if the host reports it late.
    constexpr size_t kMostRemembered = 16;
    // Only the parts that differ are sent to SDL and remembered, and only a change of size counts
    // through NoteSizeChanged.
    if (width != int(frame.Width()) || height != int(frame.Height())) {
        if (mSetSizes.size() == kMostRemembered)
            mSetSizes.pop_front();
        mSetSizes.emplace_back(int(frame.Width()), int(frame.Height()));
        SDL_SetWindowSize(host, int(frame.Width()), int(frame.Height()));
        NoteSizeChanged();
    }
    if (x != int(frame.Left()) || y != top) {
        if (mSetPositions.size() == kMostRemembered)
            mSetPositions.pop_front();
        mSetPositions.emplace_back(int(frame.Left()), top);
        SDL_SetWindowPosition(host, int(frame.Left()), top);
    }
}

// The title bar counts as the height SetFrame takes off, whatever a window
// manager draws: a frame read and set again keeps the content's size.
Rect Window::Frame() const
{
    return FrameRectForContentRect(ContentFrame(), mStyleMask);
}

void Window::SetFrame(const Rect& frame)
{
    Rect content = ContentRectForFrameRect(frame, mStyleMask);
    SetContentFrame(content);
}

Rect Window::ScreenFrame() const
{
    SDL_Rect bounds;
    int display = SDL_GetWindowDisplayIndex(SdlWindow(mHostWindow));
    if (display < 0 || SDL_GetDisplayBounds(display, &bounds) != 0)
        return MainScreenFrame();
    return ScreenRectFromHost(bounds.x, bounds.y, bounds.w, bounds.h);
}

std::string Window::Title() const
{
    const char* title = SDL_GetWindowTitle(SdlWindow(mHostWindow));
    return title ? title : "";
}

void Window::SetTitle(const char* title)
{
    SDL_SetWindowTitle(SdlWindow(mHostWindow), title ? title : "");
}

Size Window::MinSize() const
{
    int width = 0, height = 0;
    SDL_GetWindowMinimumSize(SdlWindow(mHostWindow), &width, &height);
    return {double(width), double(height)};
}

Size Window::MaxSize() const
{
    int width = 0, height = 0;
    SDL_GetWindowMaximumSize(SdlWindow(mHostWindow), &width, &height);
    // SDL says 0 for no limit.
    constexpr double kUnlimited = std::numeric_limits<double>::max();
    return {width > 0 ? double(width) : kUnlimited, height > 0 ? double(height) : kUnlimited};
}

void Window::SetMinSize(Size size)
{
    // Each side is at least 1.
    SDL_SetWindowMinimumSize(SdlWindow(mHostWindow), std::max(1, int(size.width)), std::max(1, int(size.height)));
}

void Window::SetMaxSize(Size size)
{
    // A value of 2^30 or more counts as unlimited and is sent as SDL's 0, which MaxSize reads back
    // as the largest double.
    auto limit = [](double value) { return value >= double(1 << 30) ? 0 : std::max(1, int(value)); };
    SDL_SetWindowMaximumSize(SdlWindow(mHostWindow), limit(size.width), limit(size.height));
}

void Window::Show()
{
    SDL_ShowWindow(SdlWindow(mHostWindow));
    WindowList_BringToFront(this);
}

void Window::Hide()
{
    SDL_HideWindow(SdlWindow(mHostWindow));
    // Only the key is resigned: gMainWindow still names this window.
    WindowList_ResignKey(this);
}

bool Window::IsVisible() const
{
    return SDL_GetWindowFlags(SdlWindow(mHostWindow)) & SDL_WINDOW_SHOWN;
}

void Window::SetFullscreen(bool fullscreen)
{
    SDL_Window* host = SdlWindow(mHostWindow);
    if (SDL_SetWindowFullscreen(host, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0)
        X11_FollowFullscreen(host, fullscreen);
}

bool Window::IsFullscreen() const
{
    return SDL_GetWindowFlags(SdlWindow(mHostWindow)) & SDL_WINDOW_FULLSCREEN_DESKTOP;
}

bool Window::IsMiniaturized() const
{
    // mMiniaturized is set before SDL's flag shows the change, and Window_NoteMiniaturized may
    // also set it.
    return mMiniaturized.load() || (SDL_GetWindowFlags(SdlWindow(mHostWindow)) & SDL_WINDOW_MINIMIZED);
}

void Window::Miniaturize()
{
    mMiniaturized = true;
    SDL_MinimizeWindow(SdlWindow(mHostWindow));
}

void Window::Deminiaturize()
{
    // Restoring a window that is not minimized would take it out of a
    // maximized state.
    bool ours = mMiniaturized.exchange(false);
    SDL_Window* window = SdlWindow(mHostWindow);
    if (ours || (SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED))
        SDL_RestoreWindow(window);
}

void Window_NoteMiniaturized(Window* window, bool miniaturized)
{
    window->mMiniaturized = miniaturized;
}

void Window::OrderBack()
{
    WindowList_SendToBack(this);
}

void Window::OrderBelow(Window* other)
{
    if (other)
        WindowList_PlaceBelow(this, other);
}

void Window::MakeKeyAndOrderFront()
{
    SDL_Window* host = SdlWindow(mHostWindow);
    SDL_ShowWindow(host);
    SDL_RaiseWindow(host);
    WindowList_BringToFront(this);
    WindowList_SetKey(this);
}

void Window::MakeKey()
{
    // Drivers without input focus (offscreen) refuse; the list still
    // knows which window has the keyboard.
    SDL_SetWindowInputFocus(SdlWindow(mHostWindow));
    WindowList_SetKey(this);
}

bool Window::IsKey() const
{
    return WindowList_Key() == this;
}

void Window::SetParentWindow(Window* parent)
{
    std::lock_guard<std::recursive_mutex> guard(gViewLock);
    // A parent that already has this window above it would make a loop; the call is then ignored.
    for (Window* above = parent; above; above = above->mParentWindow)
        if (above == this)
            return;
    mParentWindow = parent;
}

Window* Window::ParentWindow() const
{
    std::lock_guard<std::recursive_mutex> guard(gViewLock);
    return mParentWindow;
}

View* Window::FirstResponder() const
{
    std::lock_guard<std::recursive_mutex> guard(gViewLock);
    // A first responder that has left the content tree falls back to the content view.
    if (mFirstResponder && mFirstResponder->Root() == mContentView)
        return mFirstResponder;
    return mContentView;
}

bool Window::MakeFirstResponder(View* view)
{
    View* previous;
    View* next;
    ViewResponder* resigning = nullptr;
    ViewResponder* becoming = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(gViewLock);
        // Null is accepted and leaves the keyboard with the window itself.
        if (view && view->Root() != mContentView)
            return false;
        if (view && view->mResponder && !view->mResponder->AcceptsFirstResponder())
            return false;
        // Until a view takes it, the keyboard is the window's own (keys
        // still reach the content view).
        previous = mFirstResponder && mFirstResponder->Root() == mContentView ? mFirstResponder : nullptr;
        mFirstResponder = view;
        next = view;
        if (previous != next) {
            resigning = previous ? previous->mResponder : nullptr;
            becoming = next ? next->mResponder : nullptr;
        }
    }
    // The responders answer with the window layer's own work (messages to
    // game windows), which may take this lock on other threads.
    if (resigning)
        resigning->ResignFirstResponder(next);
    if (becoming)
        becoming->BecomeFirstResponder(previous);
    return true;
}

void Window::WarpPointerToCentre()
{
    Size size = ContentView().GetSize();
    // The centre rounds down from the top and is given bottom-up. For a 801 × 601 view, this gives
    // (400, 301), which WarpPointer turns into SDL's (400, 300).
    WarpPointer({double(int(size.width) / 2), size.height - int(size.height) / 2});
}

void Window::WarpPointer(Point inContent)
{
    SDL_Window* host = SdlWindow(mHostWindow);
    int width, height;
    SDL_GetWindowSize(host, &width, &height);
    int x = int(inContent.x);
    // The content's y is flipped into SDL's top-down window coordinates.
    int y = int(height - inContent.y);
    // A detached pointer's warp reports no motion.
    if (!SDL_GetRelativeMouseMode())
        ExpectWarpEcho(this, x, y);
    SDL_WarpMouseInWindow(host, x, y);
}

Point Window::PointerLocation() const
{
    Point global = GlobalPointerLocation();
    Rect content = ContentFrame();
    // The location is relative to the content's bottom-left corner.
    return {global.x - content.Left(), global.y - content.Bottom()};
}

Window* Window::FromHostId(std::uint32_t id)
{
    // SDL numbers its windows from 1; events of no window say 0.
    if (id == 0)
        return nullptr;
    std::lock_guard<std::mutex> guard(gWindowsLock);
    for (Window* window : gWindows)
        if (window->mHostId == id)
            return window;
    return nullptr;
}

std::vector<Window*> Window::FrontToBack()
{
    std::lock_guard<std::mutex> guard(gWindowsLock);
    // A copy is returned, so callers walk it without holding the lock, and windows may be
    // destroyed meanwhile.
    return gWindows;
}

} // namespace host
