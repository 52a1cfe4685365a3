#include "host/cursor.h"

#include "host/app.h"
#include "host/process.h"
#include "host/sdl_internal.h"
#include "host/window.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace host {

class CursorImage {
public:
    CursorObservation picture;
    // Made on the main thread when first set; null until then, or when the
    // driver has no cursors.
    SDL_Cursor* sdl = nullptr;
    bool tried = false;
};

namespace {

// Cursors are at most this large a side: SDL's drivers and the hosts'
// servers refuse larger ones.
constexpr int kMaxCursorSide = 256;

std::mutex gObservationLock;
CursorObservation gLastSet;
bool gNoCursorsSaid = false;

SDL_SystemCursor SdlShape(StandardCursor shape)
{
    switch (shape) {
    case StandardCursor::IBeam: return SDL_SYSTEM_CURSOR_IBEAM;
    case StandardCursor::Crosshair: return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case StandardCursor::PointingHand: return SDL_SYSTEM_CURSOR_HAND;
    case StandardCursor::ResizeUpDown: return SDL_SYSTEM_CURSOR_SIZENS;
    case StandardCursor::ResizeLeftRight: return SDL_SYSTEM_CURSOR_SIZEWE;
    case StandardCursor::Arrow: break;
    }
    return SDL_SYSTEM_CURSOR_ARROW;
}

SDL_Cursor* MakeSdlCursor(const CursorObservation& picture)
{
    if (picture.standard)
        return SDL_CreateSystemCursor(SdlShape(picture.shape));
    // SDL takes straight alpha, but SDL 2's X11 driver hands the pixels to
    // Xcursor as they are, and X servers take cursors premultiplied: a
    // half-transparent pixel would show at full brightness there.
    std::vector<std::uint8_t> premultiplied;
    const std::uint8_t* pixels = picture.rgba.data();
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && std::strcmp(driver, "x11") == 0) {
        premultiplied = picture.rgba;
        for (std::size_t at = 0; at + 3 < premultiplied.size(); at += 4)
            for (std::size_t channel = 0; channel < 3; ++channel)
                premultiplied[at + channel] =
                    std::uint8_t((premultiplied[at + channel] * premultiplied[at + 3] + 127) / 255);
        pixels = premultiplied.data();
    }
    // The surface is a view of the pixels.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(pixels), picture.width,
                                                              picture.height, 32, picture.width * 4,
                                                              SDL_PIXELFORMAT_RGBA32);
    if (!surface)
        return nullptr;
    SDL_Cursor* cursor = SDL_CreateColorCursor(surface, picture.hotX, picture.hotY);
    SDL_FreeSurface(surface);
    return cursor;
}

// What the runtime asked for; relative mode follows it while a window of
// ours has the keyboard.
bool gDetachWanted = false;

bool ApplyDetached()
{
    if (!App::VideoAvailable())
        return false;
    bool wanted = gDetachWanted && WindowList_Key() != nullptr;
    if (bool(SDL_GetRelativeMouseMode()) == wanted)
        return wanted;
    if (SDL_SetRelativeMouseMode(wanted ? SDL_TRUE : SDL_FALSE) != 0)
        return false;
    return wanted;
}

} // namespace

CursorImage* Cursor::CreateColor(const std::uint8_t* rgba, int width, int height, int hotX, int hotY)
{
    if (!rgba || width <= 0 || height <= 0 || width > kMaxCursorSide || height > kMaxCursorSide)
        return nullptr;
    auto* image = new CursorImage;
    image->picture.any = true;
    image->picture.width = width;
    image->picture.height = height;
    image->picture.hotX = hotX < 0 ? 0 : hotX >= width ? width - 1 : hotX;
    image->picture.hotY = hotY < 0 ? 0 : hotY >= height ? height - 1 : hotY;
    image->picture.rgba.assign(rgba, rgba + std::size_t(width) * height * 4);
    return image;
}

CursorImage* Cursor::CreateStandard(StandardCursor shape)
{
    auto* image = new CursorImage;
    image->picture.any = true;
    image->picture.standard = true;
    image->picture.shape = shape;
    return image;
}

void Cursor::Release(CursorImage* image)
{
    if (!image)
        return;
    // After every Set queued before it; SDL puts its default cursor back
    // when the one it shows goes.
    MainThread::Post([image] {
        if (image->sdl)
            SDL_FreeCursor(image->sdl);
        delete image;
    });
}

void Cursor::Set(CursorImage* image)
{
    if (!image)
        return;
    if (App::VideoAvailable() && !image->tried) {
        image->tried = true;
        image->sdl = MakeSdlCursor(image->picture);
        if (!image->sdl && !gNoCursorsSaid) {
            gNoCursorsSaid = true;
            Process::Console((std::string("The game's cursors cannot be shown: ") + SDL_GetError()).c_str());
        }
    }
    if (image->sdl)
        SDL_SetCursor(image->sdl);
    std::lock_guard<std::mutex> guard(gObservationLock);
    unsigned serial = gLastSet.serial + 1;
    // Setting the picture shown already changes nothing to observe.
    if (gLastSet.any && gLastSet.rgba == image->picture.rgba && gLastSet.standard == image->picture.standard &&
        gLastSet.shape == image->picture.shape)
        serial = gLastSet.serial;
    gLastSet = image->picture;
    gLastSet.made = image->sdl != nullptr;
    gLastSet.serial = serial;
}

CursorObservation Cursor::LastSet()
{
    std::lock_guard<std::mutex> guard(gObservationLock);
    return gLastSet;
}

void Cursor::SetHidden(bool hidden)
{
    if (App::VideoAvailable())
        SDL_ShowCursor(hidden ? SDL_DISABLE : SDL_ENABLE);
}

bool Cursor::IsHidden()
{
    return App::VideoAvailable() && SDL_ShowCursor(SDL_QUERY) == SDL_DISABLE;
}

bool Cursor::SetDetached(bool detached)
{
    gDetachWanted = detached;
    return ApplyDetached();
}

bool Cursor::IsDetached()
{
    return App::VideoAvailable() && SDL_GetRelativeMouseMode();
}

bool Cursor::WarpTo(Point global)
{
    if (!App::VideoAvailable())
        return false;
    double screenHeight = MainScreenFrame().Height();
    return SDL_WarpMouseGlobal(int(global.x), int(screenHeight - global.y)) == 0;
}

void Cursor_KeyWindowChanged()
{
    if (gDetachWanted)
        ApplyDetached();
}

void Cursor_Forget()
{
    gDetachWanted = false;
    std::lock_guard<std::mutex> guard(gObservationLock);
    gLastSet = CursorObservation();
}

} // namespace host
