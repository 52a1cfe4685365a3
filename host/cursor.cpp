#include "host/cursor.h"

#include "host/app.h"
#include "host/sdl_internal.h"
#include "host/window.h"

namespace host {
namespace {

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
}

} // namespace host
