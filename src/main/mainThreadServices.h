// The host main thread's loop and the work other threads hand to it. The
// main thread owns the host's event loop, its windows, the cursor, the
// display mode and the movie player; other threads reach them through the
// MainThread_ functions below, which wait until the main thread has done
// the work (and run it at once when called on the main thread).
#pragma once

#include "common/wintypes.h"

#include <condition_variable>
#include <mutex>

namespace host {
class Window;
}
class Direct3DDevice9Display;

// Runs on the main thread until the main game thread has ended.
void MainThread_RunLoop();

// One piece of work the calling thread waits for.
class MainThreadCompletion {
public:
    void Complete();
    // The caller's wait. Host synchronisation for now; the wait engine
    // takes this one function over.
    void Wait();

private:
    std::mutex mLock;
    std::condition_variable mChanged;
    bool mDone = false;
};

// Runs method(block) on the main thread while the caller waits; at once
// when called there. `block` holds the arguments and the result slot.
void MainThreadService_Perform(void (*method)(void* block), void* block);

void MainThread_Qin_Window_CreateNSWindow(Qin_Window* window);
void MainThread_Qin_Window_DeleteNSWindow(Qin_Window* window);
void MainThread_ApplyCurrentCursor();
void MainThread_Real_SetDisplayMode(Direct3DDevice9Display* device, int width, int height, int fullscreen,
                                    int* x, int* y);
// Main thread only.
void MainThreadSide_Real_SetDisplayMode(Direct3DDevice9Display* device, int width, int height, int fullscreen,
                                        int* x, int* y);

// Asks the loop to run `hostWindow` modally for the dialog `window` and
// returns at once: while the session is the innermost, the loop hands
// input only to that host window. Sessions nest; requests made together
// are taken in the order they came, each on top of the last.
void MainThread_BeginModalSession(HWND window, host::Window* hostWindow);
// Ends the dialog's session, wherever it is among the running ones (the
// dialog ends it itself: nothing else does). Returns at once.
void MainThread_EndModalSession(HWND window);

// Hands the movie to the main loop and waits until it has been played or
// skipped; plays it at once on the main thread. Requests from several
// threads are played one after the other.
void MainThread_PlayMovieWithSize(const char* path, int width, int height);
