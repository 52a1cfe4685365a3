#include "ddraw/presenter.h"

#include "common/logging.h"
#include "common/rasterClock.h"
#include "ddraw/ddrawDisplay.h"
#include "ddraw/surface.h"
#include "host/window.h"
#include "user32/windows/window.h"

#include <cstring>

void DirectDraw_ExpandPixels(const std::uint8_t* pixels, std::int32_t pitch, int width, int height,
                             int bytesPerPixel, const std::uint32_t palette[256], std::uint32_t* out)
{
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = pixels + std::int64_t(y) * pitch;
        std::uint32_t* to = out + std::size_t(y) * width;
        switch (bytesPerPixel) {
        case 1:
            for (int x = 0; x < width; ++x)
                to[x] = palette[row[x]];
            break;
        case 2:
            for (int x = 0; x < width; ++x) {
                std::uint16_t p;
                std::memcpy(&p, row + 2 * x, 2);
                std::uint32_t r = (p >> 11) & 0x1F, g = (p >> 5) & 0x3F, b = p & 0x1F;
                to[x] = ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
            }
            break;
        case 3:
            for (int x = 0; x < width; ++x)
                to[x] = row[3 * x] | (row[3 * x + 1] << 8) | (std::uint32_t(row[3 * x + 2]) << 16);
            break;
        default:
            for (int x = 0; x < width; ++x) {
                std::uint32_t p;
                std::memcpy(&p, row + 4 * x, 4);
                to[x] = p & 0xFFFFFF;
            }
            break;
        }
    }
}

DirectDrawPresenter::DirectDrawPresenter(DirectDrawSurface7Imp* primary) : mPrimary(primary)
{
    try {
        mThread = std::thread([this] { Run(); });
    } catch (...) {
        Qin_Log(QIN_LOG_ERROR, "DirectDraw: the primary surface's presenting thread could not start");
    }
}

DirectDrawPresenter::~DirectDrawPresenter()
{
    mStop = true;
    if (mThread.joinable())
        mThread.join();
    // A Flip still waiting is not possible: the game's last Release of the
    // primary comes from the thread that would be waiting.
}

void DirectDrawPresenter::MarkChanged()
{
    mChanged.store(true, std::memory_order_release);
}

void DirectDrawPresenter::PresentAndWait()
{
    std::unique_lock<std::mutex> lock(mLock);
    std::uint64_t before = mPresented.load();
    mChanged.store(true, std::memory_order_release);
    Qin_Log(QIN_LOG_DEBUG, "DirectDraw: waiting for the vertical blank (Flip)");
    // The thread shows the picture at the next refresh; a hang guard only.
    mShown.wait_for(lock, std::chrono::seconds(5), [&] { return mPresented.load() != before || mStop.load(); });
}

void DirectDrawPresenter::Run()
{
    while (!mStop.load()) {
        std::uint64_t refresh = RasterClock_WaitForNextRefresh();
        if (mChanged.exchange(false, std::memory_order_acq_rel)) {
            Show();
            Qin_Log(QIN_LOG_DEBUG, "DirectDraw: presented the primary at refresh %llu",
                    static_cast<unsigned long long>(refresh));
        }
    }
}

void DirectDrawPresenter::Show()
{
    DirectDrawApplication& application = DDraw_Application();
    if (!application.MovieIsPlaying()) {
        HWND window = application.DirectDrawWindow();
        WindowRef held = window ? Window_Get(window) : WindowRef();
        host::View* view = held ? held->View() : nullptr;
        if (view) {
            BlitSurface surface = mPrimary->Pixels();
            std::uint32_t palette[256];
            mPrimary->PaletteColours(palette);
            mPicture.resize(std::size_t(surface.width) * surface.height);
            DirectDraw_ExpandPixels(surface.pixels, surface.pitch, surface.width, surface.height,
                                    surface.bytesPerPixel, palette, mPicture.data());
            view->PresentPixels(mPicture.data(), surface.width, surface.height, surface.width, false);
        }
    }
    {
        std::lock_guard<std::mutex> lock(mLock);
        ++mPresented;
    }
    mShown.notify_all();
}
