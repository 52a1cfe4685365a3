#include "host/display.h"

#include "host/app.h"
#include "host/sdl_internal.h"
#include "host/window.h"
#include "host/x11gamma.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace host {
namespace {

std::atomic<bool> gScreenSaverEnabled{true};

int BitsOf(Uint32 format)
{
    if (SDL_PIXELTYPE(format) == SDL_PIXELTYPE_INDEX8)
        return 8;
    switch (SDL_PIXELLAYOUT(format)) {
    case SDL_PACKEDLAYOUT_8888: return SDL_BYTESPERPIXEL(format) == 4 ? 32 : 0;
    case SDL_PACKEDLAYOUT_1555:
    case SDL_PACKEDLAYOUT_5551:
    case SDL_PACKEDLAYOUT_565: return 16;
    case SDL_PACKEDLAYOUT_2101010: return 30;
    default: return 0;
    }
}

DisplayMode ModeFrom(const SDL_DisplayMode& sdl)
{
    return {sdl.w, sdl.h, BitsOf(sdl.format), sdl.refresh_rate};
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

// On an X server the ramp is the main display's own table (RandR), as a
// game's ramp means it; elsewhere SDL's gamma of the game's window.
bool OnAnXServerWithGamma()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "x11") == 0 && X11Gamma_Available();
}

// The ramp the window had before our first change, to put back at the end.
std::mutex gGammaLock;
bool gGammaSaved = false;
Uint32 gGammaWindow = 0;
GammaRamp gSavedGamma;

} // namespace

int Display::Count()
{
    if (!App::VideoAvailable())
        return 0;
    int count = SDL_GetNumVideoDisplays();
    return count > 0 ? count : 0;
}

Display Display::Main()
{
    return At(0);
}

Display Display::At(int index)
{
    return Display(index >= 0 && index < Count() ? index : -1);
}

Display Display::FromId(std::uint32_t id)
{
    return id == 0 ? Display(-1) : At(int(id - 1));
}

Rect Display::Bounds() const
{
    SDL_Rect bounds;
    if (!IsValid() || SDL_GetDisplayBounds(mIndex, &bounds) != 0)
        return {};
    return ScreenRectFromHost(bounds.x, bounds.y, bounds.w, bounds.h);
}

Rect Display::UsableBounds() const
{
    SDL_Rect bounds;
    if (!IsValid() || SDL_GetDisplayUsableBounds(mIndex, &bounds) != 0)
        return Bounds();
    return ScreenRectFromHost(bounds.x, bounds.y, bounds.w, bounds.h);
}

std::string Display::Name() const
{
    const char* name = IsValid() ? SDL_GetDisplayName(mIndex) : nullptr;
    return name ? name : "";
}

std::vector<DisplayMode> Display::Modes() const
{
    std::vector<DisplayMode> modes;
    int count = IsValid() ? SDL_GetNumDisplayModes(mIndex) : 0;
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode sdl;
        // Virtual drivers list an empty mode where they have none.
        if (SDL_GetDisplayMode(mIndex, i, &sdl) == 0 && sdl.w > 0 && sdl.h > 0)
            modes.push_back(ModeFrom(sdl));
    }
    return modes;
}

bool Display::CurrentMode(DisplayMode* mode) const
{
    SDL_DisplayMode sdl;
    if (!IsValid() || SDL_GetCurrentDisplayMode(mIndex, &sdl) != 0)
        return false;
    *mode = ModeFrom(sdl);
    return true;
}

bool Display::PixelDensity(float* horizontal, float* vertical) const
{
    float diagonal = 0, across = 0, down = 0;
    if (!IsValid() || SDL_GetDisplayDPI(mIndex, &diagonal, &across, &down) != 0 || across <= 0 || down <= 0)
        return false;
    *horizontal = across;
    *vertical = down;
    return true;
}

void Display::SetScreenSaverEnabled(bool enabled)
{
    gScreenSaverEnabled.store(enabled);
    MainThread::Post([enabled] {
        if (!App::VideoAvailable())
            return;
        if (enabled)
            SDL_EnableScreenSaver();
        else
            SDL_DisableScreenSaver();
    });
}

bool Display::IsScreenSaverEnabled()
{
    if (!App::VideoAvailable())
        return gScreenSaverEnabled.load();
    return SDL_IsScreenSaverEnabled() == SDL_TRUE;
}

bool Display::SetGammaRamp(const GammaRamp& ramp)
{
    if (!App::VideoAvailable())
        return false;
    if (OnAnXServerWithGamma())
        return X11Gamma_Set(ramp);
    bool set = false;
    MainThread::Run([&] {
        SDL_Window* window = GameWindow();
        if (!window)
            return;
        std::lock_guard<std::mutex> guard(gGammaLock);
        GammaRamp current;
        if (SDL_GetWindowGammaRamp(window, current[0], current[1], current[2]) != 0)
            return;
        if (SDL_SetWindowGammaRamp(window, ramp[0], ramp[1], ramp[2]) != 0) {
            // SDL keeps the refused ramp as the window's own and would hand
            // it back from GetWindowGammaRamp: its copy goes back too.
            SDL_SetWindowGammaRamp(window, current[0], current[1], current[2]);
            return;
        }
        if (!gGammaSaved)
            std::memcpy(gSavedGamma, current, sizeof current);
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
    if (OnAnXServerWithGamma())
        return X11Gamma_Get(ramp);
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
    X11Gamma_Restore();
    std::unique_lock<std::mutex> guard(gGammaLock, std::try_to_lock);
    if (!guard.owns_lock() || !gGammaSaved)
        return;
    if (SDL_Window* window = SDL_GetWindowFromID(gGammaWindow))
        SDL_SetWindowGammaRamp(window, gSavedGamma[0], gSavedGamma[1], gSavedGamma[2]);
    gGammaSaved = false;
}

} // namespace host
