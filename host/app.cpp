#include "host/app.h"

#include "host/clock.h"
#include "host/framecapture.h"
#include "host/sdl_internal.h"
#include "host/window.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <vector>

namespace host {
namespace {

pthread_t gMainThread;
bool gMainThreadKnown = false;
bool gVideo = false;

std::mutex gQueueLock;
std::deque<std::function<void()>> gQueue;
// How many are queued, read without the lock by the loop's frequent
// checks of an empty queue.
std::atomic<unsigned> gQueued{0};
// Under gQueueLock: the loop has ended, and work handed to the main thread
// from now on would never run.
bool gLoopEnded = false;
Uint32 gWakeEvent = static_cast<Uint32>(-1);
Application* gApplication = nullptr;
// Innermost last; main thread only.
std::vector<ModalSession*> gModalSessions;
// The clock reading the current batch of taken events shares; main thread
// only.
std::uint64_t gTakenNanoseconds = 0;
bool gTakenKnown = false;

void WakeMainThread()
{
    if (gWakeEvent == static_cast<Uint32>(-1))
        return;
    SDL_Event event{};
    event.type = gWakeEvent;
    SDL_PushEvent(&event);
}

void AlertOnConsole(const char* title, const char* text)
{
    std::fprintf(stderr, "%s\n%s\n", title, text);
    std::fflush(stderr);
}

// Queues work for the main thread unless its loop has ended.
bool Enqueue(std::function<void()> work)
{
    {
        std::lock_guard<std::mutex> guard(gQueueLock);
        if (gLoopEnded)
            return false;
        gQueue.push_back(std::move(work));
        gQueued.fetch_add(1, std::memory_order_release);
    }
    WakeMainThread();
    return true;
}

// A panel waits for an answer: a person at a display gives it, or the
// test driver playing its script.
bool PanelsCanBeAnswered()
{
    return App::HasDisplay() || (gVideo && TestDriver_Active());
}

} // namespace

struct ModalSession {
    Window* window;
    int response = kModalResponseContinue;
};

bool App::Start()
{
    gMainThread = pthread_self();
    gMainThreadKnown = true;
    // Read before the game changes folders: a relative capture folder is
    // the one the runtime started in.
    FrameCapture_Active();
    ForgetTrackedInput();
    ForgetTakenEvents();
    Panel_Forget();
    {
        std::lock_guard<std::mutex> guard(gQueueLock);
        gLoopEnded = false;
    }
    if (SDL_Init(SDL_INIT_EVENTS) != 0)
        return false;
    gWakeEvent = SDL_RegisterEvents(1);
    // Closing the last window asks the game to quit through that window;
    // it is no second quit request of its own.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // Our OpenGL contexts are EGL contexts, current in views SDL made:
    // SDL's X11 windows must draw through EGL as well (not GLX).
    SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    // Only the panels draw through SDL's window surface: straight into the
    // host's framebuffer, never through a renderer of SDL's own that would
    // take an OpenGL context.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    gVideo = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (gVideo)
        X11_IgnoreWakeUpsOfDestroyedWindows();
    TestDriver_Start();
    return true;
}

void App::Stop()
{
    SDL_Quit();
    gVideo = false;
    // No thread is the main one any more: without a loop to take work,
    // work runs on the thread that hands it over, as before Start.
    gMainThreadKnown = false;
    gWakeEvent = static_cast<Uint32>(-1);
}

bool App::VideoAvailable()
{
    return gVideo;
}

bool App::HasDisplay()
{
    if (!gVideo)
        return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
}

void App::SetApplication(Application* application)
{
    gApplication = application;
}

bool App::NextEvent(int timeoutMs, Event* event)
{
    // The clock is asked only when nothing is queued: a loop that drains a
    // burst of events does not read it per event.
    Uint32 deadline = 0;
    bool deadlineKnown = false;
    for (;;) {
        // Posted work and waits take time: what is taken after them starts
        // a new batch.
        if (gQueued.load(std::memory_order_acquire) != 0 && MainThread::RunPending())
            gTakenKnown = false;
        // What came while a panel was up goes first: it came first.
        SDL_Event heldOrWaited;
        const SDL_Event* sdl = Panel_TakeHeldBackEvent(&heldOrWaited) ? &heldOrWaited : TakeQueuedSdlEvent();
        if (!sdl) {
            gTakenKnown = false;
            int wait = 0;
            if (timeoutMs > 0) {
                Uint32 now = SDL_GetTicks();
                if (!deadlineKnown) {
                    deadline = now + Uint32(timeoutMs);
                    deadlineKnown = true;
                }
                wait = SDL_TICKS_PASSED(now, deadline) ? 0 : int(deadline - now);
            }
            if (wait > 0 && SDL_WaitEventTimeout(&heldOrWaited, wait))
                sdl = &heldOrWaited;
        }
        if (!sdl) {
            TestDriver_IdleTurn();
            return false;
        }
        if (Panel_KeepsKeyEvent(*sdl))
            continue;
        if (sdl->type != gWakeEvent && TranslateEvent(*sdl, event)) {
            if (event->type == EventType::KeyDown)
                AttachTypedText(event);
            return true;
        }
    }
}

std::uint64_t App::TakenNanoseconds()
{
    if (!gTakenKnown) {
        gTakenNanoseconds = Clock::MonotonicNanoseconds();
        gTakenKnown = true;
    }
    return gTakenNanoseconds;
}

void App::SendEvent(const Event& event)
{
    if (gApplication)
        gApplication->SendEvent(event);
    else
        DispatchToWindows(event);
}

void App::DispatchToWindows(const Event& event)
{
    Window* window = event.window;
    bool isKey = event.type == EventType::KeyDown || event.type == EventType::KeyUp ||
                 event.type == EventType::FlagsChanged;
    if (!window && isKey)
        window = KeyWindow();
    if (!window)
        return;
    // Keys go to the window's first responder, pointer events to the view
    // under the pointer, the window's own events to its content view.
    View* target = &window->ContentView();
    Event routed = event;
    if (isKey) {
        target = window->FirstResponder();
    } else if (IsInputEvent(event.type)) {
        View* hit = target->HitTest(event.location);
        if (hit) {
            target = hit;
            routed.location = hit->ConvertFromContent(event.location);
        }
        // A click gives the keyboard to the view clicked, when it takes it.
        if (event.type == EventType::LeftMouseDown)
            window->MakeFirstResponder(target);
    }
    if (ViewResponder* responder = target->Responder())
        responder->HandleEvent(routed);
}

Window* App::KeyWindow()
{
    return WindowList_Key();
}

Window* App::MainWindow()
{
    return WindowList_Main();
}

Window* App::FrontWindow()
{
    return WindowList_Front();
}

unsigned App::PressedMouseButtons()
{
    return TrackedMouseButtons();
}

unsigned App::CurrentModifierFlags()
{
    return TrackedModifierFlags();
}

ModalSession* App::BeginModalSession(Window& window)
{
    ModalSession* session = new ModalSession{&window};
    gModalSessions.push_back(session);
    window.MakeKeyAndOrderFront();
    return session;
}

int App::RunModalSession(ModalSession* session, int waitMs)
{
    Event event;
    while (session->response == kModalResponseContinue && NextEvent(waitMs, &event)) {
        waitMs = 0;
        if (IsInputEvent(event.type) && event.window != session->window)
            continue;
        SendEvent(event);
    }
    return session->response;
}

void App::StopModal(int code)
{
    for (auto session = gModalSessions.rbegin(); session != gModalSessions.rend(); ++session) {
        if ((*session)->response == kModalResponseContinue) {
            (*session)->response = code;
            return;
        }
    }
}

void App::EndModalSession(ModalSession* session)
{
    std::erase(gModalSessions, session);
    delete session;
    // The session below takes the keyboard back.
    if (!gModalSessions.empty())
        gModalSessions.back()->window->MakeKeyAndOrderFront();
}

bool MainThread::IsCurrent()
{
    return !gMainThreadKnown || pthread_equal(pthread_self(), gMainThread);
}

bool MainThread::Run(const std::function<void()>& work)
{
    if (IsCurrent()) {
        work();
        return true;
    }
    std::mutex doneLock;
    std::condition_variable doneChanged;
    bool done = false;
    bool queued = Enqueue([&] {
        work();
        std::lock_guard<std::mutex> guard(doneLock);
        done = true;
        doneChanged.notify_one();
    });
    if (!queued)
        return false;
    std::unique_lock<std::mutex> guard(doneLock);
    doneChanged.wait(guard, [&] { return done; });
    return true;
}

void MainThread::Post(std::function<void()> work)
{
    if (IsCurrent()) {
        work();
        return;
    }
    Enqueue(std::move(work));
}

void MainThread::Defer(std::function<void()> work)
{
    {
        std::lock_guard<std::mutex> guard(gQueueLock);
        gQueue.push_back(std::move(work));
        gQueued.fetch_add(1, std::memory_order_release);
    }
    WakeMainThread();
}

bool MainThread::RunPending()
{
    bool ran = false;
    while (gQueued.load(std::memory_order_acquire) != 0) {
        std::function<void()> work;
        {
            std::lock_guard<std::mutex> guard(gQueueLock);
            if (gQueue.empty())
                return ran;
            work = std::move(gQueue.front());
            gQueue.pop_front();
            gQueued.fetch_sub(1, std::memory_order_relaxed);
        }
        work();
        ran = true;
    }
    return ran;
}

void MainThread::EndLoop()
{
    std::deque<std::function<void()>> accepted;
    {
        std::lock_guard<std::mutex> guard(gQueueLock);
        gLoopEnded = true;
        accepted.swap(gQueue);
        gQueued.store(0, std::memory_order_release);
    }
    // Their threads wait for them.
    for (std::function<void()>& work : accepted)
        work();
}

namespace {

// Puts the panel to whoever can answer it; false, with *chosen 0 (the
// default), when the main thread's loop has ended and nobody will.
bool Ask(const char* title, const char* text, const char* const* buttons, int count, int* chosen)
{
    *chosen = -1;
    bool asked = MainThread::Run([&] {
        if (PanelsCanBeAnswered())
            *chosen = Panel_Run(title, text, buttons, count);
    });
    if (!asked) {
        *chosen = 0;
        std::fprintf(stderr, "%s: answered %s at once, the main loop having ended\n", title, buttons[0]);
        std::fflush(stderr);
    }
    return asked;
}

} // namespace

bool Alert(const char* title, const char* text)
{
    AlertOnConsole(title, text);
    static const char* const kButtons[] = {"OK"};
    int chosen = 0;
    return Ask(title, text, kButtons, 1, &chosen);
}

int Choose(const char* title, const char* text, const char* const* buttons, int count)
{
    int chosen = -1;
    Ask(title, text, buttons, count, &chosen);
    return chosen;
}

} // namespace host
