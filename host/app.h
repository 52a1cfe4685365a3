// The host application object: the SDL event loop on the process's main
// thread, the work other threads hand to it, and alert panels.
#pragma once

#include <functional>

namespace host {

class App {
public:
    // Starts SDL's event and video subsystems on the calling thread, which
    // becomes the main thread. Without a usable video driver the runtime
    // still runs headless. Returns false only when events cannot start.
    static bool Start();
    static void Stop();

    // True when alerts and windows can be shown to a person: SDL video runs
    // on a driver that reaches a display (not the offscreen or dummy ones).
    static bool HasDisplay();
    static bool VideoAvailable();

    // One turn of the event loop: runs the work posted to the main thread
    // and dispatches pending host events. Waits at most timeoutMs for either.
    static void PumpEvents(int timeoutMs);
};

class MainThread {
public:
    static bool IsCurrent();

    // Runs work on the main thread and waits for it; inline when called there.
    static void Run(const std::function<void()>& work);
    // Queues work for the main thread's next loop turn; inline on the main thread.
    static void Post(std::function<void()> work);

    // Runs what other threads queued. Called by the loop.
    static void RunPending();
};

// A critical alert panel with one button. Shown by the main thread whatever
// thread asks; without a display the title and text go to standard error.
void Alert(const char* title, const char* text);

} // namespace host
