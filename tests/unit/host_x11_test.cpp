// SDL's X11 driver: a wake-up that reaches a window already destroyed. The
// X server answers it with BadWindow, which Xlib's default handler turns
// into the end of the process. Runs only on the X11 driver (the
// host_x11_on_xvfb test gives it a server); skipped elsewhere.
#include "host_test_support.h"

#include <cstring>
#include <gtest/gtest.h>

#include <SDL.h>
// Last: Xlib defines macros (None, Bool, Status) that other headers use as names.
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace {

TEST(HostX11, AMessageToADestroyedWindowDoesNotEndTheProcess)
{
    HostAppFixture app;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0)
        GTEST_SKIP() << "needs SDL's X11 driver";
    SDL_Window* window = SDL_CreateWindow("doomed", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(window, &info));
    Window destroyed = info.info.x11.window;
    SDL_DestroyWindow(window);

    // As SDL's wake-up does it: a client message over a connection of its
    // own, to a window the server no longer has.
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = destroyed;
    message.xclient.format = 32;
    XSendEvent(other, destroyed, False, NoEventMask, &message);
    XSync(other, False);
    XCloseDisplay(other);
    SUCCEED() << "still running";
}

} // namespace
