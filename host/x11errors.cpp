// SDL wakes a thread waiting for events by sending a message to one of
// its windows over a second X connection. When the main thread destroys
// that window just after such a wake-up was sent, the X server may take
// the destruction first and answer the message with BadWindow, and Xlib's
// default handler ends the process for it. That error is harmless: the
// wake-up it carried was no longer needed. Errors on a connection of the
// runtime's own are its requests' refusals, noted for the code that made
// them. Every other X error still goes to the handler that was there
// before.
#include "host/x11errors.h"

#include "host/sdl_internal.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <atomic>
#include <cstring>

namespace host {
namespace {

XErrorHandler sPreviousHandler = nullptr;
std::atomic<Display*> sNotedDisplay{nullptr};
std::atomic<bool> sNotedError{false};

int IgnoreMessagesToDestroyedWindows(Display* display, XErrorEvent* error)
{
    if (display == sNotedDisplay.load()) {
        sNotedError = true;
        return 0;
    }
    if (error->error_code == BadWindow && error->request_code == X_SendEvent)
        return 0;
    return sPreviousHandler ? sPreviousHandler(display, error) : 0;
}

} // namespace

void X11_NoteErrorsOf(Display* display)
{
    sNotedDisplay = display;
    sNotedError = false;
}

bool X11_TakeNotedError(Display* display)
{
    return display == sNotedDisplay.load() && sNotedError.exchange(false);
}

void X11_IgnoreWakeUpsOfDestroyedWindows()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0 || sPreviousHandler)
        return;
    sPreviousHandler = XSetErrorHandler(IgnoreMessagesToDestroyedWindows);
}

} // namespace host
