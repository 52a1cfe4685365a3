// What the runtime core asks of the window layer: posting messages, the
// host windows and views behind game windows, the cursor and clipboard
// mirror on the main thread, and raw input fed by the host event
// dispatcher. The window layer installs its implementation at start-up;
// until it does, the neutral one answers: no windows, nothing posted, no
// raw input wanted.
#pragma once

#include "common/winuser.h"
#include "host/app.h"

namespace host {
class View;
}

// What the thread of a window asked to close has taken from its queue
// since the request, and when, on the clock that leaves out the game's
// waits for the main thread.
struct CloseRequestProgress {
    // Any posted message, and the last one.
    bool tookAMessage = false;
    host::UnwaitedClock::time_point lastTakenAt;
    // The request itself (or the window went without it).
    bool tookClose = false;
    host::UnwaitedClock::time_point closeTakenAt;
};

class WindowLayerServices {
public:
    virtual ~WindowLayerServices() = default;

    // Appends the message to the queue of the thread that owns the window
    // (a null window: the calling thread's); FALSE for an unknown window or
    // a queue that is full.
    virtual BOOL Qin_PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // The same, dropping keyboard and mouse messages while DirectInput
    // holds the device exclusively.
    virtual BOOL Qin_Internal_PostMessageToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // The user's request to close the window: WM_CLOSE, whose taking the
    // layer then watches (in place of an earlier request's).
    virtual BOOL PostCloseRequest(HWND window);
    virtual CloseRequestProgress CloseRequestProgressSoFar();

    // The host view of a live game window, or null.
    virtual host::View* GetNSViewFromHWND(HWND window);
    // Main thread only: make and close a game window's host window, set the
    // host cursor from the game's.
    virtual void MainThreadSide_CreateNSWindow(Qin_Window* window);
    virtual void MainThreadSide_DeleteNSWindow(Qin_Window* window);
    virtual void MainThreadSide_ApplyCurrentCursor();
    // Every idle turn of the main loop.
    virtual void Qin_Animated_Cursor_Tick();
    virtual void CheckForNewClipboardText(int unused);

    // Raw input: nonzero while the game has a registration for the device.
    virtual BOOL NeedRawInputFromMouse();
    virtual BOOL NeedRawInputFromKeyboard();
    virtual void RawInput_ProcessMouseMoved();
    // Button 0 left, 1 right, others by host number; down 1 or 0.
    virtual void RawInput_ProcessMouseButton(int button, int down);
    // In Windows wheel units, 120 a notch.
    virtual void RawInput_ProcessMouseWheel(float delta);
    virtual void RawInput_ProcessKeyboard(int hostKeyCode, int down);
    virtual void RawInput_ReleasePressedFunctionKeys();
};

WindowLayerServices& WindowLayer();
// Installs the window layer's services; null restores the neutral ones.
void WindowLayer_Install(WindowLayerServices* services);
