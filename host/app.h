// The host application object: the event loop on the process's main
// thread, the work other threads hand to it, modal sessions, and alerts.
#pragma once

#include "host/event.h"

#include <chrono>
#include <cstdint>
#include <functional>

namespace host {

class Window;

// The runtime's application object: every event the loop takes goes to it.
class Application {
public:
    virtual void SendEvent(const Event& event) = 0;

protected:
    ~Application() = default;
};

// A modal session answers this while it goes on.
constexpr int kModalResponseContinue = -1002;
struct ModalSession;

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

    // Null: events go straight to the windows.
    static void SetApplication(Application* application);

    // Main thread only. Waits at most timeoutMs for the next host event,
    // running work posted to the main thread meanwhile; false when none came.
    // Without a wait, a loop that drains the queue ends: events queued
    // while the queued ones are handled come after one false.
    static bool NextEvent(int timeoutMs, Event* event);
    // Main thread only. When the event NextEvent returned last was taken,
    // on Clock::MonotonicNanoseconds' clock. The events taken one after
    // another without a wait or posted work in between are one batch and
    // share one reading, made at the first ask: a mouse that sends a burst
    // costs one clock read, not one per event.
    static std::uint64_t TakenNanoseconds();
    // Hands an event to the application object.
    static void SendEvent(const Event& event);
    // The normal dispatch: to the responder of the event's window's view
    // (keys without a window go to the key window).
    static void DispatchToWindows(const Event& event);

    // The window with the keyboard; the last window that had it and is
    // still open; the window shown or raised last.
    static Window* KeyWindow();
    static Window* MainWindow();
    static Window* FrontWindow();

    // From the events taken so far: bit n is set while button n is down.
    static unsigned PressedMouseButtons();
    static unsigned CurrentModifierFlags();

    // Modal sessions, main thread only. A session takes the events of its
    // window; input for other windows is dropped while it is the innermost.
    static ModalSession* BeginModalSession(Window& window);
    // Handles the pending events, waiting at most waitMs for the first one;
    // answers kModalResponseContinue or the code the session was stopped with.
    static int RunModalSession(ModalSession* session, int waitMs);
    // Stops the innermost running session with `code`.
    static void StopModal(int code);
    // The session below, if any, takes the keyboard back.
    static void EndModalSession(ModalSession* session);
};

class MainThread {
public:
    static bool IsCurrent();

    // Runs work on the main thread and waits for it; inline when called there.
    static void Run(const std::function<void()>& work);
    // Queues work for the main thread's next loop turn; inline on the main thread.
    static void Post(std::function<void()> work);
    // Queues work for the main thread's next loop turn, also when called
    // there: for work that must not run inside what the caller is doing.
    static void Defer(std::function<void()> work);

    // Runs what other threads queued; true when there was any. Called by
    // the loop.
    static bool RunPending();

    // The runtime's main loop has ended: work asked for with RunWhileServed
    // from then on is not run, and callers waiting for it are let go.
    static void EndService();
    static bool ServiceEnded();
    // Runs work on the main thread and waits for it, as Run; false, the
    // work not run, when the main loop ended before it could be.
    static bool RunWhileServed(const std::function<void()>& work);

    // While one lives, the thread that made it waits for the main thread
    // to do what it asked. Run and RunWhileServed count their own waits;
    // other hand-overs (a movie the main thread plays for the caller) make
    // one. Made on the main thread, it counts nothing.
    class Waiting {
    public:
        Waiting();
        ~Waiting();
        Waiting(const Waiting&) = delete;
        Waiting& operator=(const Waiting&) = delete;

    private:
        bool mCounted;
    };
};

// Clock::MonotonicNanoseconds' clock less every stretch in which some
// thread waited for the main thread: the time the other threads had for
// their own work, which a slow main thread does not use up. Never goes
// back; any thread.
struct UnwaitedClock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<UnwaitedClock>;
    static constexpr bool is_steady = true;
    static time_point now();
};

// An alert panel with one button, OK. Shown by the main thread whatever
// thread asks; the title and text also go to standard error, so a run
// without a display, or without a person at it, keeps them. False when it
// was answered OK at once because the main loop had ended.
bool Alert(const char* title, const char* text);

// A modal panel of the runtime's own with a message and buttons, the
// first of them the default: Escape and closing the panel press it, Return
// and Space the button with the focus, the default until Tab or an arrow
// moves it. Shown by the main thread
// whatever thread asks; returns the index of the button pressed, or -1 at
// once when there is no display to show it on (the test driver, playing
// a script, stands for one) or the main loop has ended.
int Choose(const char* title, const char* text, const char* const* buttons, int count);

} // namespace host
