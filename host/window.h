// Host windows and the views inside them. A window shows one content
// view; a view holds subviews, back to front, each framed in its
// superview with the origin at the bottom left and y up. SDL knows only
// the windows: the view tree, its hit testing and the routing of keys to a
// window's first responder live here.
//
// Windows are made, shown, ordered and closed on the main thread; their
// geometry and title may be read from any thread. The view tree may be
// read and changed from any thread. A view that can receive events must
// be destroyed on the main thread (events are handed to its responder
// there without a lock).
#pragma once

#include "host/event.h"
#include "host/geometry.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace host {

class GLContext;
class View;
class Window;

// What the owner of a view (the window layer) does with the events the
// application passes on to the view, and with its drawing passes.
class ViewResponder {
public:
    virtual void HandleEvent(const Event& event) = 0;
    // Turns the owner's own drawing of the view off while someone else
    // draws into it (a movie), and on again.
    virtual void EnableOurDrawRect(bool enable) { (void)enable; }
    // A drawing pass over `dirty` (view coordinates, y up).
    virtual void DrawRect(const Rect& dirty) { (void)dirty; }
    // A view that refuses is passed over by the pointer (the view beneath
    // gets the event) and cannot take the keyboard.
    virtual bool AcceptsFirstResponder() const { return true; }
    // The view takes every pointer event inside it, its subviews none.
    virtual bool TakesAllHits() const { return false; }
    // Once the left button went down in the view, the drags and the
    // release that follow come to it wherever the pointer is (a control
    // tracking its press); otherwise they go to the view under the pointer.
    virtual bool TracksMouse() const { return false; }
    // The window's keyboard moved from one view to another: the old view
    // is told first, then the new one, each with the other (null when
    // there is none). Called on the thread that moved it, with no host
    // lock held.
    virtual void ResignFirstResponder(View* next) { (void)next; }
    virtual void BecomeFirstResponder(View* previous) { (void)previous; }

protected:
    ~ViewResponder() = default;
};

// `over` laid on `under` with `alpha` (0 to 255) of its coverage, both
// 0xAARRGGBB; the result is opaque. For text drawn into pictures.
inline std::uint32_t BlendPixel(std::uint32_t under, std::uint32_t over, unsigned alpha)
{
    std::uint32_t blended = 0xFF000000;
    for (int shift = 0; shift < 24; shift += 8) {
        unsigned a = (under >> shift) & 0xFF;
        unsigned b = (over >> shift) & 0xFF;
        blended |= ((a * (255 - alpha) + b * alpha + 127) / 255) << shift;
    }
    return blended;
}

// Pixels as the view showed them: rows from the top, RGBA bytes.
struct PixelImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;

    // The pixel at (x, y) counted from the top left, as 0xRRGGBBAA.
    std::uint32_t At(int x, int y) const;
};

// The largest picture a view takes: sides the OpenGL copy that shows it
// can make, and a count of pixels the runtime's half of the address space
// holds in its three copies (the drawer's, the view's, the one on its way
// to the window) beside everything else. A game's resources can ask for
// windows far larger; nothing beyond this would fit on a display anyway.
constexpr int kLargestPictureSide = 16384;
constexpr std::int64_t kLargestPicturePixels = std::int64_t(1) << 24;

// Cuts a picture's size (negative sides taken as 0) to the largest a view
// takes, keeping its width where it can; false when it had to cut.
bool FitPicture(int* width, int* height);

enum class PictureTaken { Whole, Cut, Refused };

class View {
public:
    // A view in no window and no superview.
    static std::unique_ptr<View> Create(const Rect& frame);
    ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // The window the view shows in (through its topmost superview), or null.
    // Only the main thread may use it: it closes windows.
    Window* HostWindow() const;
    // That window's SizeChanges, 0 in none. Any thread.
    std::uint64_t HostWindowSizeChanges() const;
    // In whole pixels.
    Size GetSize() const;
    // In the superview; a window's content view fills the window.
    Rect Frame() const;
    void SetFrame(const Rect& frame);

    View* Superview() const;
    // Back to front.
    std::vector<View*> Subviews() const;
    // Puts `view` in front of the other subviews, out of its old superview.
    void AddSubview(View* view);
    // The same, behind the other subviews.
    void AddSubviewBehindOthers(View* view);
    void RemoveFromSuperview();
    void SetHidden(bool hidden);
    bool IsHidden() const;
    // Hidden itself or inside a hidden view.
    bool IsHiddenOrHasHiddenAncestor() const;
    // The frontmost visible view at `point` (in this view) among this view
    // and its subviews, or null when the point is outside.
    View* HitTest(Point point);
    // Points between this view and its window's content view.
    Point ConvertFromContent(Point point) const;
    Point ConvertToContent(Point point) const;

    // Drawing passes: the main thread draws views marked as needing it on
    // its next turn; DisplayIfNeeded draws at once, on the calling thread.
    void SetNeedsDisplay();
    void SetNeedsDisplay(const Rect& rect);
    bool NeedsDisplay() const;
    void DisplayIfNeeded();
    static bool AnyViewNeedsDisplay();

    void SetResponder(ViewResponder* responder);
    ViewResponder* Responder() const;
    // The owner's data for this view: the game window behind it.
    void SetOwnerData(void* data);
    void* OwnerData() const;

    // Observation point: with `keep`, every frame presented into the view
    // is read back and kept until the next one.
    void KeepPresentedFrames(bool keep);
    PixelImage LastPresentedFrame() const;

    // Shows a picture of 32-bit pixels (bytes blue, green, red, unused) at
    // the view's top left, cut to the view: the pixels are copied before
    // this returns, and the main thread draws them with the window's own
    // OpenGL copy (SDL's window surface cannot serve a window that also
    // takes OpenGL contexts). `rowPixels` is the distance from one row to
    // the next; with `bottomUp` the first row is the picture's bottom one.
    // Any thread. The window shows every view's last picture, back to front.
    // A picture larger than a view takes (FitPicture) keeps its top left
    // part only; one whose copy cannot be made is not taken and the view
    // keeps its last one.
    PictureTaken PresentPixels(const std::uint32_t* pixels, int width, int height, int rowPixels, bool bottomUp);
    // Forgets the picture: the view shows the clear colour again.
    void ClearPresentedPixels();
    bool HasPresentedPixels() const;

private:
    friend class Window;
    friend class GLContext;
    friend class HostWindowUse;
    explicit View(const Rect& frame) : mFrame(frame) {}
    void InsertSubview(View* view, bool behind);
    void StorePresentedFrame(PixelImage frame);
    const View* Root() const;
    friend void Presentation_Compose(Window* window);

    Rect mFrame;
    View* mSuperview = nullptr;
    std::vector<View*> mSubviews;
    // Set on the view a window shows as its content.
    Window* mContentOf = nullptr;
    bool mHidden = false;
    bool mNeedsDisplay = false;
    Rect mDirty;
    ViewResponder* mResponder = nullptr;
    void* mOwnerData = nullptr;
    bool mKeepFrames = false;
    mutable std::mutex mFrameLock;
    PixelImage mLastFrame;
    // The picture PresentPixels was last given, top row first.
    mutable std::mutex mPixelsLock;
    std::vector<std::uint32_t> mPixels;
    int mPixelsWidth = 0;
    int mPixelsHeight = 0;
};

// The host's style bits of a window.
namespace WindowStyle {
constexpr unsigned Borderless = 0;
constexpr unsigned Titled = 1;
constexpr unsigned Closable = 2;
constexpr unsigned Miniaturizable = 4;
constexpr unsigned Resizable = 8;
} // namespace WindowStyle

// Height of the title bar a titled window has above its content. SDL does
// not report it before a window is shown, and not at all under some
// drivers, so one measure serves.
int TitleBarHeight();
// Window frame (title bar included) and content rectangle of one another.
Rect ContentRectForFrameRect(const Rect& frame, unsigned styleMask);
Rect FrameRectForContentRect(const Rect& content, unsigned styleMask);

// The window a view shows in, kept while this lives: a thread drawing
// into a view uses the window's drawable while the main thread may close
// the window, and the closing waits for it. Empty for a view in no window.
// Held across drawing calls only, never while waiting for the main thread.
class HostWindowUse {
public:
    explicit HostWindowUse(const View& view);
    ~HostWindowUse();
    HostWindowUse(const HostWindowUse&) = delete;
    HostWindowUse& operator=(const HostWindowUse&) = delete;
    Window* get() const { return mWindow; }

private:
    Window* mWindow;
};

class Window {
public:
    struct Style {
        bool titled = true;
        bool resizable = false;
    };

    // Main thread only. `contentFrame` is on the main screen; the window
    // starts hidden, showing a content view of its own. Null when the host
    // cannot make a window.
    static std::unique_ptr<Window> Create(const char* title, const Rect& contentFrame, const Style& style);
    // The same with the host's style bits (WindowStyle).
    static std::unique_ptr<Window> CreateWithStyleMask(const char* title, const Rect& contentFrame,
                                                       unsigned styleMask);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    View& ContentView();
    // Shows `view` (out of any superview) in place of the content; null
    // shows the window's own view again. The view outlives the window.
    void SetContentView(View* view);
    unsigned StyleMask() const { return mStyleMask; }

    Rect ContentFrame() const;
    // Main thread only.
    void SetContentFrame(const Rect& frame);
    // Counts the content's size changes the display has made: each one the
    // runtime set, once the host has it, and each the host reported. A
    // picture begun before the last of them may have been drawn into a
    // drawable of the old size, though the window's size read new already
    // (the host's window records a new size before the display has it).
    // Any thread.
    std::uint64_t SizeChanges() const { return mSizeChanges.load(std::memory_order_acquire); }
    // Main thread only.
    void NoteSizeChanged() { mSizeChanges.fetch_add(1, std::memory_order_acq_rel); }
    // The whole window, title bar included.
    Rect Frame() const;
    // Main thread only.
    void SetFrame(const Rect& frame);
    // The frame of the screen the window is on (the main screen when the
    // host cannot tell).
    Rect ScreenFrame() const;
    // UTF-8.
    std::string Title() const;
    // Main thread only.
    void SetTitle(const char* title);
    Size MinSize() const;
    Size MaxSize() const;
    // Main thread only.
    void SetMinSize(Size size);
    void SetMaxSize(Size size);

    // Main thread only.
    void Show();
    void Hide();
    bool IsVisible() const;
    // Main thread only. Covers the screen the window is on, above the
    // others, at the display's own mode (the mode never changes); the
    // window manager's keys still reach the desktop.
    void SetFullscreen(bool fullscreen);
    bool IsFullscreen() const;
    // Minimized by the runtime or, as far as the host reported it, by the
    // user. Drivers that cannot minimize (offscreen, an X server without
    // a window manager) still keep the state the runtime asked for.
    bool IsMiniaturized() const;
    // Main thread only: to the task bar, and back.
    void Miniaturize();
    void Deminiaturize();
    // Main thread only. SDL cannot lower a window: these reorder the
    // host's own front-to-back list (FrontToBack), which the window layer
    // reads for the order of game windows.
    void OrderBack();
    void OrderBelow(Window* other);
    // Shows the window in front of the others and gives it the keyboard.
    void MakeKeyAndOrderFront();
    // In front of the others, keyboard unchanged.
    void OrderFront() { Show(); }
    void OrderOut() { Hide(); }
    void MakeKey();
    bool IsKey() const;

    // The window this one belongs to (the host keeps the link; SDL has none).
    void SetParentWindow(Window* parent);
    Window* ParentWindow() const;
    // The view keys go to; the content view when none is set.
    View* FirstResponder() const;
    // False when `view` is not in this window or refuses the keyboard.
    // Null gives the keyboard back to the window itself (keys reach the
    // content view). When the view holding the keyboard changes, the
    // responders of both are told.
    bool MakeFirstResponder(View* view);

    // The view tracking the left button (ViewResponder::TracksMouse): the
    // drags and the release go to it, as long as it stays in the window.
    // Null when there is none.
    View* TrackingView() const;
    void SetTrackingView(View* view);

    // Moves the pointer to the centre of the content view, or to a point
    // of it (y up). The host's own report of that move is not passed on.
    void WarpPointerToCentre();
    void WarpPointer(Point inContent);
    // Where the pointer is in the content view, as the host last knew it.
    Point PointerLocation() const;

    std::uint32_t HostId() const { return mHostId; }
    // The window the host knows by `id`, or null.
    static Window* FromHostId(std::uint32_t id);
    // Every window, front to back.
    static std::vector<Window*> FrontToBack();

private:
    friend class View;
    friend class GLContext;
    friend class HostWindowUse;
    Window();
    View* ContentViewLocked() const;
    friend bool Window_IsOwnFrameChange(Window* window, bool move, int a, int b);
    friend void Window_NoteMiniaturized(Window* window, bool miniaturized);

    View mOwnView;
    View* mContentView;
    View* mFirstResponder = nullptr;
    View* mTrackingView = nullptr;
    Window* mParentWindow = nullptr;
    unsigned mStyleMask = WindowStyle::Titled;
    void* mHostWindow = nullptr;
    std::uint32_t mHostId = 0;
    std::atomic<bool> mMiniaturized{false};
    std::atomic<std::uint64_t> mSizeChanges{0};
    // HostWindowUses alive; under gUsesLock.
    int mUses = 0;
    // The content position and size the runtime set last (SDL's
    // coordinates): the host's report of them is no move or resize of the
    // user's. Main thread only.
    // Several may wait when frames are set back to back before the host
    // reports the first.
    std::deque<std::pair<int, int>> mSetPositions;
    std::deque<std::pair<int, int>> mSetSizes;
};

// The main screen's frame; its bottom-left corner is the origin.
Rect MainScreenFrame();
// The pointer on the main screen (y up), as the host last knew it.
Point GlobalPointerLocation();

} // namespace host
