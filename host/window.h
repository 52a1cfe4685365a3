// Host windows and their content views. Windows are made, changed and
// closed on the main thread; reading a view's size or its observation
// point is safe from any thread.
#pragma once

#include "host/event.h"
#include "host/geometry.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace host {

class GLContext;
class Window;

// What the owner of a view (the window layer) does with the events the
// application passes on to the view.
class ViewResponder {
public:
    virtual void HandleEvent(const Event& event) = 0;
    // Turns the owner's own drawing of the view off while someone else
    // draws into it (a movie), and on again.
    virtual void EnableOurDrawRect(bool enable) { (void)enable; }

protected:
    ~ViewResponder() = default;
};

// Pixels as the view showed them: rows from the top, RGBA bytes.
struct PixelImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;

    // The pixel at (x, y) counted from the top left, as 0xRRGGBBAA.
    std::uint32_t At(int x, int y) const;
};

class View {
public:
    Window& GetWindow() const { return mWindow; }
    // In whole pixels.
    Size GetSize() const;

    void SetResponder(ViewResponder* responder) { mResponder = responder; }
    ViewResponder* Responder() const { return mResponder; }
    // The owner's data for this view: the game window behind it.
    void SetOwnerData(void* data) { mOwnerData = data; }
    void* OwnerData() const { return mOwnerData; }

    // Observation point: with `keep`, every frame presented into the view
    // is read back and kept until the next one.
    void KeepPresentedFrames(bool keep);
    PixelImage LastPresentedFrame() const;

private:
    friend class Window;
    friend class GLContext;
    explicit View(Window& window) : mWindow(window) {}
    void StorePresentedFrame(PixelImage frame);

    Window& mWindow;
    ViewResponder* mResponder = nullptr;
    void* mOwnerData = nullptr;
    bool mKeepFrames = false;
    mutable std::mutex mFrameLock;
    PixelImage mLastFrame;
};

class Window {
public:
    struct Style {
        bool titled = true;
        bool resizable = false;
    };

    // Main thread only. `contentFrame` is on the main screen; the window
    // starts hidden. Null when the host cannot make a window.
    static std::unique_ptr<Window> Create(const char* title, const Rect& contentFrame, const Style& style);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    View& ContentView() { return mView; }
    Rect ContentFrame() const;
    // Main thread only.
    void SetContentFrame(const Rect& frame);
    // The frame of the screen the window is on (the main screen when the
    // host cannot tell).
    Rect ScreenFrame() const;

    // Main thread only.
    void Show();
    void Hide();
    bool IsVisible() const;
    // Shows the window in front of the others and gives it the keyboard.
    void MakeKeyAndOrderFront();

    // Moves the pointer to the centre of the content view. The host's own
    // report of that move is not passed on as an event.
    void WarpPointerToCentre();
    // Where the pointer is in the content view, as the host last knew it.
    Point PointerLocation() const;

    std::uint32_t HostId() const { return mHostId; }
    // The window the host knows by `id`, or null.
    static Window* FromHostId(std::uint32_t id);

private:
    friend class View;
    friend class GLContext;
    Window() : mView(*this) {}

    View mView;
    void* mHostWindow = nullptr;
    std::uint32_t mHostId = 0;
};

// The main screen's frame; its bottom-left corner is the origin.
Rect MainScreenFrame();

} // namespace host
