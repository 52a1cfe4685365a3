// SDL puts an X11 window into full screen by asking the window manager,
// and reports the screen's size for the window at once. On an X server
// without a window manager (Xvfb, a bare kiosk server) nobody answers: the
// X window keeps its old size, and every frame the runtime draws at the
// reported size fills only that old corner of it. There the window takes
// the size SDL reports itself, as a window manager would have given it.
#include "host/sdl_internal.h"

#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstring>

namespace host {
namespace {

// Whether a window manager that follows the desktop conventions runs: it
// names its own window on the root window.
bool WindowManagerRuns(Display* display)
{
    Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None)
        return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* value = nullptr;
    int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                    &format, &count, &after, &value);
    bool named = status == Success && type == XA_WINDOW && count == 1;
    if (value)
        XFree(value);
    return named;
}

} // namespace

void X11_FollowFullscreen(SDL_Window* window, bool fullscreen)
{
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0)
        return;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return;
    Display* display = info.info.x11.display;
    if (WindowManagerRuns(display))
        return;
    // Full screen: the window's display; back: the place and size SDL keeps
    // for the window.
    SDL_Rect place;
    if (fullscreen) {
        if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window), &place) != 0)
            return;
    } else {
        SDL_GetWindowPosition(window, &place.x, &place.y);
        SDL_GetWindowSize(window, &place.w, &place.h);
    }
    // The request goes out on SDL's own connection, the one Mesa asks for
    // the window's size: a frame drawn after it finds the new size.
    XMoveResizeWindow(display, info.info.x11.window, place.x, place.y, unsigned(place.w), unsigned(place.h));
    XFlush(display);
}

} // namespace host
