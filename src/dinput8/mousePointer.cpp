/*
 * Both calls queue their work on the main thread and return at once. The window's host window is
 * looked up when the queued work runs, not when the call is made.
 */
#include "dinput8/mousePointer.h"

#include "host/app.h"
#include "host/cursor.h"
#include "host/window.h"
#include "user32/windows/window.h"

void DirectInputPointer_ParkAtCentreOf(HWND window)
{
    host::MainThread::Post([window] {
        WindowRef game = Window_Get(window);
        host::Window* host = game ? game->HostWindow() : nullptr;
        if (host) {
            host->WarpPointerToCentre();
            return;
        }
        // With no host window, the pointer goes to x 0 and to y at the main screen's height.
        host::Cursor::WarpTo({0, host::MainScreenFrame().Height()});
    });
}

void DirectInputPointer_Detach(bool detach)
{
    host::MainThread::Post([detach] { host::Cursor::SetDetached(detach); });
}
