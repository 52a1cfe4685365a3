#include "host/display.h"

#include "host/app.h"
#include "host/sdl_internal.h"

#include <atomic>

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

} // namespace host
