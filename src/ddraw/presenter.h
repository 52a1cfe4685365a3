// Shows a primary surface on the DirectDraw window. Drawing into the
// primary only marks it changed; a presenting thread shows a changed
// primary once at the start of the next refresh of the shared 60 Hz clock,
// so a game drawing a hundred sprites straight into the primary never
// waits. Flip shows the frame and waits for it, as Windows does. The
// picture goes to the window's view as 32-bit pixels (16-bit 5-6-5
// expanded, 8-bit through the palette, black without one), where the view's
// frame capture sees it like any other present.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class DirectDrawSurface7Imp;

class DirectDrawPresenter {
public:
    explicit DirectDrawPresenter(DirectDrawSurface7Imp* primary);
    ~DirectDrawPresenter();
    DirectDrawPresenter(const DirectDrawPresenter&) = delete;
    DirectDrawPresenter& operator=(const DirectDrawPresenter&) = delete;

    // The thread could not start: the primary cannot be shown.
    bool Started() const { return mThread.joinable(); }
    // Returns at once; the picture is shown at the next refresh.
    void MarkChanged();
    // Shows the picture at the next refresh and returns once it is shown.
    void PresentAndWait();
    // How many pictures were shown.
    std::uint64_t Presented() const { return mPresented.load(); }

private:
    void Run();
    void Show();

    DirectDrawSurface7Imp* mPrimary;
    std::atomic<bool> mChanged{false};
    std::atomic<bool> mStop{false};
    std::atomic<std::uint64_t> mPresented{0};
    std::mutex mLock;
    std::condition_variable mShown;
    std::vector<std::uint32_t> mPicture;
    std::thread mThread;
};

// Converts a surface's pixels to 32-bit 0x00RRGGBB rows (tightly packed).
void DirectDraw_ExpandPixels(const std::uint8_t* pixels, std::int32_t pitch, int width, int height,
                             int bytesPerPixel, const std::uint32_t palette[256], std::uint32_t* out);
