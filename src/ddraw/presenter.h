// Shows a primary surface on the DirectDraw window through an OpenGL
// context of its own. Drawing into the primary only marks it changed; a
// presenting thread shows a changed primary once at the start of the next
// refresh of the shared 60 Hz clock, so a game drawing a hundred sprites
// straight into the primary never waits, and again when the window's view
// changes size. Flip shows the frame and waits for it, as Windows does.
// The picture (16-bit 5-6-5 expanded, 8-bit through the palette, black
// without one) is uploaded into a texture of the primary's size and copied
// into the window's view, scaled with its shape kept and black bars where
// it does not reach; the view's frame capture sees it like any other
// present.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class DirectDrawSurface7Imp;

namespace host {
class GLContext;
class View;
} // namespace host

// Where a picture of width × height lands in a view of viewWidth ×
// viewHeight, in view pixels from the top left: as large as fits with its
// shape kept, centred; the rest of the view is bars.
struct PictureRect {
    int x, y, width, height;
};
PictureRect DirectDraw_PictureRect(int viewWidth, int viewHeight, int width, int height);

class DirectDrawPresenter {
public:
    explicit DirectDrawPresenter(DirectDrawSurface7Imp* primary);
    ~DirectDrawPresenter();
    DirectDrawPresenter(const DirectDrawPresenter&) = delete;
    DirectDrawPresenter& operator=(const DirectDrawPresenter&) = delete;

    // The thread, its context or its texture could not be made: the
    // primary cannot be shown.
    bool Started() const { return mReady; }
    // Returns at once; the picture is shown at the next refresh.
    void MarkChanged();
    // Shows the picture as it is now at the next refresh and returns once
    // it is shown.
    void PresentAndWait();

private:
    struct Graphics;

    void Run();
    bool MakeGraphics();
    void ReleaseGraphics();
    // False when the window's view was held on another thread: the
    // picture is still to be shown.
    bool Show();
    bool Draw(host::View& view);
    // Whether the window's view changed size, or the window its view,
    // since the last picture was drawn: a game that drew its last picture
    // into the primary draws no other, and a resize (or one that landed
    // while the picture was drawn) would leave it drawn at the old shape.
    bool ViewResized();

    DirectDrawSurface7Imp* mPrimary;
    std::atomic<bool> mChanged{false};
    std::atomic<bool> mStop{false};
    bool mReady = false;
    std::mutex mLock;
    std::condition_variable mSignal;
    // Pictures taken from the primary, and shown; a waiting Flip needs the
    // first picture taken after its change.
    std::uint64_t mTaken = 0;
    std::uint64_t mShown = 0;
    // Pictures begun on the window's view, and whether one is being drawn:
    // a Flip's hang guard counts only time in which the thread drew nothing.
    std::uint64_t mDrawsBegun = 0;
    bool mDrawing = false;
    bool mStarted = false;
    std::unique_ptr<Graphics> mGraphics;
    std::vector<std::uint32_t> mPicture;
    std::thread mThread;
};

// Converts a surface's pixels to 32-bit 0x00RRGGBB rows (tightly packed).
void DirectDraw_ExpandPixels(const std::uint8_t* pixels, std::int32_t pitch, int width, int height,
                             int bytesPerPixel, const std::uint32_t palette[256], std::uint32_t* out);
