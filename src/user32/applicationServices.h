// What the window layer asks of the application above it: the main-thread
// service that makes and closes host windows while the calling thread
// waits, the display state the registered presenter (Direct3D or
// DirectDraw) answers, and hiding the application (shell32 asks for that
// before it opens a link). The application installs its services at start-up;
// until then the neutral ones answer: host windows are made through the
// host's main thread directly, nothing is full screen (so nothing is
// hidden) and the mouse does not move.
#pragma once

#include "common/wintypes.h"
#include "host/geometry.h"

namespace host {
class View;
class Window;
}

class WindowLayerApplication {
public:
    virtual ~WindowLayerApplication() = default;

    // Run the window's MainThreadSide_CreateNSWindow/DeleteNSWindow on the
    // main thread and wait for it (at once on the main thread).
    virtual void CreateNSWindow(Qin_Window* window);
    virtual void DeleteNSWindow(Qin_Window* window);
    // Runs MainThreadSide_ApplyCurrentCursor on the main thread and waits.
    virtual void ApplyCurrentCursor();
    // A modal dialog's session with the host: while it is the innermost,
    // the main loop hands input only to the dialog's host window. Both
    // return at once; the neutral services run no session.
    virtual void BeginModalSession(HWND dialog, host::Window* hostWindow);
    virtual void EndModalSession(HWND dialog);

    virtual bool ViewIsMainD3DWindowView(host::View* view);
    virtual host::View* MainWindowView();
    virtual bool GameThinksIsFullscreen();
    virtual bool ReallyIsFullscreen();
    // Gets the full-screen game out of the person's way (before the
    // desktop shows a link or a document): the display leaves full screen
    // and the main window goes to the task bar, coming back to full screen
    // when the person restores it. Any thread; returns once it is done.
    virtual void HideApplication();
    virtual void MainBackbufferDimensions(int* width, int* height);
    // Maps a point of `view` (y up) to the game's resolution; 0 when the
    // presenter leaves it alone.
    virtual int AdjustReportedMousePosition(host::Point* point, host::View* view);
    // The display size a DirectDraw game sees.
    virtual void DirectDrawDisplaySize(int* width, int* height);

    // The relative-mouse accumulator that raw input and DirectInput read:
    // a slot (-1 when none is free), and the whole-pixel motion since the
    // slot's last read, y positive downwards. Reading expects the input
    // receivers' registration lock (common/inputReceivers.h) held, as it is
    // around every receiver call.
    virtual int RegisterForMouseDelta();
    virtual void UnregisterForMouseDelta(int slot);
    virtual void GetLastMouseDelta(int slot, int* dx, int* dy);
};

WindowLayerApplication& WindowLayerApp();
// Null restores the neutral services.
void WindowLayer_SetApplication(WindowLayerApplication* application);
