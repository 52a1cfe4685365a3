#include "host/display.h"

#include "host/app.h"
#include "host/sdl_internal.h"
#include "host/window.h"

#include <cstring>
#include <mutex>

namespace host {
namespace {

int BitsPerPixel(Uint32 format)
{
    if (SDL_ISPIXELFORMAT_INDEXED(format))
        return 8;
    switch (format) {
    case SDL_PIXELFORMAT_RGB555:
    case SDL_PIXELFORMAT_BGR555:
    case SDL_PIXELFORMAT_RGB565:
    case SDL_PIXELFORMAT_BGR565:
        return 16;
    case SDL_PIXELFORMAT_ARGB2101010:
        return 30;
    default:
        return 32;
    }
}

// The window whose ramp the game sets, by the host id of its SDL window.
SDL_Window* GameWindow()
{
    Window* window = App::KeyWindow();
    if (!window)
        window = App::MainWindow();
    if (!window)
        window = App::FrontWindow();
    return window ? SDL_GetWindowFromID(window->HostId()) : nullptr;
}

// The ramp the window had before our first change, to put back at the end.
std::mutex gGammaLock;
bool gGammaSaved = false;
Uint32 gGammaWindow = 0;
GammaRamp gSavedGamma;

} // namespace

bool Display::CurrentMode(DisplayMode* mode)
{
    SDL_DisplayMode current;
    if (!App::VideoAvailable() || SDL_GetCurrentDisplayMode(0, &current) != 0)
        return false;
    *mode = {current.w, current.h, current.refresh_rate, BitsPerPixel(current.format)};
    return true;
}

bool Display::PixelDensity(float* horizontal, float* vertical)
{
    float diagonal = 0, across = 0, down = 0;
    if (!App::VideoAvailable() || SDL_GetDisplayDPI(0, &diagonal, &across, &down) != 0 || across <= 0 ||
        down <= 0)
        return false;
    *horizontal = across;
    *vertical = down;
    return true;
}

bool Display::SetGammaRamp(const GammaRamp& ramp)
{
    if (!App::VideoAvailable())
        return false;
    bool set = false;
    MainThread::Run([&] {
        SDL_Window* window = GameWindow();
        if (!window)
            return;
        std::lock_guard<std::mutex> guard(gGammaLock);
        if (!gGammaSaved) {
            if (SDL_GetWindowGammaRamp(window, gSavedGamma[0], gSavedGamma[1], gSavedGamma[2]) != 0)
                return;
        }
        if (SDL_SetWindowGammaRamp(window, ramp[0], ramp[1], ramp[2]) != 0)
            return;
        if (!gGammaSaved) {
            gGammaSaved = true;
            gGammaWindow = SDL_GetWindowID(window);
        }
        set = true;
    });
    return set;
}

bool Display::GetGammaRamp(GammaRamp* ramp)
{
    if (!App::VideoAvailable())
        return false;
    bool read = false;
    MainThread::Run([&] {
        SDL_Window* window = GameWindow();
        read = window && SDL_GetWindowGammaRamp(window, (*ramp)[0], (*ramp)[1], (*ramp)[2]) == 0;
    });
    return read;
}

void Display::RestoreGamma()
{
    // The process is ending, perhaps with the main thread waiting on the
    // caller: the ramp goes back from here.
    std::unique_lock<std::mutex> guard(gGammaLock, std::try_to_lock);
    if (!guard.owns_lock() || !gGammaSaved)
        return;
    if (SDL_Window* window = SDL_GetWindowFromID(gGammaWindow))
        SDL_SetWindowGammaRamp(window, gSavedGamma[0], gSavedGamma[1], gSavedGamma[2]);
    gGammaSaved = false;
}

} // namespace host
