#include "host/app.h"

#include "host/clock.h"
#include "host/egl_internal.h"
#include "host/framecapture.h"
#include "host/sdl_internal.h"
#include "host/window.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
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
// Under gQueueLock: the main loop has ended, and what waits for work
// RunWhileServed asked for.
bool gServiceEnded = false;
std::condition_variable gServedChanged;
// How many are queued, read without the lock by the loop's frequent
// checks of an empty queue.
std::atomic<unsigned> gQueued{0};
Uint32 gWakeEvent = static_cast<Uint32>(-1);
Application* gApplication = nullptr;
// Innermost last; main thread only.
std::vector<ModalSession*> gModalSessions;
// Threads waiting for the main thread now, since when, and how long such
// stretches took before; under gWaitLock.
std::mutex gWaitLock;
unsigned gWaiters = 0;
std::uint64_t gWaitingSince = 0;
std::uint64_t gWaitedBefore = 0;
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
    {
        std::lock_guard<std::mutex> guard(gQueueLock);
        gServiceEnded = false;
    }
    // Read before the game changes folders: a relative capture folder is
    // the one the runtime started in.
    FrameCapture_Active();
    ForgetTrackedInput();
    ForgetTakenEvents();
    Panel_Forget();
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
    gVideo = Wayland_LeaveOutSeatlessCompositor() && SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (gVideo)
        X11_IgnoreWakeUpsOfDestroyedWindows();
    TestDriver_Start();
    return true;
}

void App::Stop()
{
    Hid_Stop();
    Presentation_Stop();
    Egl_ForgetWindowDisplay();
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
        if (!IsWakeEvent(*sdl) && TranslateEvent(*sdl, event)) {
            if (event->type == EventType::KeyDown)
                AttachTypedText(event);
            return true;
        }
    }
}

bool IsWakeEvent(const SDL_Event& sdl)
{
    return gWakeEvent != static_cast<Uint32>(-1) && sdl.type == gWakeEvent;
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
        bool tracked = event.type == EventType::LeftMouseDragged || event.type == EventType::LeftMouseUp;
        View* hit = tracked ? window->TrackingView() : nullptr;
        if (!hit)
            hit = target->HitTest(event.location);
        if (hit) {
            target = hit;
            routed.location = hit->ConvertFromContent(event.location);
        }
        // A click gives the keyboard to the view clicked, when it takes it.
        if (event.type == EventType::LeftMouseDown) {
            bool tracks = hit && hit->Responder() && hit->Responder()->TracksMouse();
            window->SetTrackingView(tracks ? hit : nullptr);
            window->MakeFirstResponder(target);
        } else if (event.type == EventType::LeftMouseUp) {
            window->SetTrackingView(nullptr);
        }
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

void MainThread::Run(const std::function<void()>& work)
{
    if (IsCurrent()) {
        work();
        return;
    }
    Waiting waiting;
    std::mutex doneLock;
    std::condition_variable doneChanged;
    bool done = false;
    Post([&] {
        work();
        std::lock_guard<std::mutex> guard(doneLock);
        done = true;
        doneChanged.notify_one();
    });
    std::unique_lock<std::mutex> guard(doneLock);
    doneChanged.wait(guard, [&] { return done; });
}

void MainThread::Post(std::function<void()> work)
{
    if (IsCurrent()) {
        work();
        return;
    }
    {
        std::lock_guard<std::mutex> guard(gQueueLock);
        gQueue.push_back(std::move(work));
        gQueued.fetch_add(1, std::memory_order_release);
    }
    WakeMainThread();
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

void MainThread::EndService()
{
    std::lock_guard<std::mutex> guard(gQueueLock);
    gServiceEnded = true;
    gServedChanged.notify_all();
}

bool MainThread::ServiceEnded()
{
    std::lock_guard<std::mutex> guard(gQueueLock);
    return gServiceEnded;
}

bool MainThread::RunWhileServed(const std::function<void()>& work)
{
    if (IsCurrent()) {
        if (ServiceEnded())
            return false;
        work();
        return true;
    }
    // Shared with the queued call, which may outlive a caller let go.
    struct Request {
        bool started = false;
        bool done = false;
        bool abandoned = false;
    };
    auto request = std::make_shared<Request>();
    Waiting waiting;
    {
        std::lock_guard<std::mutex> guard(gQueueLock);
        if (gServiceEnded)
            return false;
        gQueue.push_back([request, &work] {
            {
                std::lock_guard<std::mutex> guard(gQueueLock);
                if (request->abandoned)
                    return;
                request->started = true;
            }
            // The caller waits while the work runs: the loop can only end
            // after it returns, on this same thread. However the work ends,
            // the caller is let go.
            struct Done {
                Request& request;
                ~Done()
                {
                    std::lock_guard<std::mutex> guard(gQueueLock);
                    request.done = true;
                    gServedChanged.notify_all();
                }
            } done{*request};
            work();
        });
        gQueued.fetch_add(1, std::memory_order_release);
    }
    WakeMainThread();
    std::unique_lock<std::mutex> guard(gQueueLock);
    gServedChanged.wait(guard, [&] { return request->done || (gServiceEnded && !request->started); });
    if (request->done)
        return true;
    request->abandoned = true;
    return false;
}

MainThread::Waiting::Waiting() : mCounted(!IsCurrent())
{
    if (!mCounted)
        return;
    std::lock_guard<std::mutex> guard(gWaitLock);
    if (gWaiters++ == 0)
        gWaitingSince = Clock::MonotonicNanoseconds();
}

MainThread::Waiting::~Waiting()
{
    if (!mCounted)
        return;
    std::lock_guard<std::mutex> guard(gWaitLock);
    if (--gWaiters == 0)
        gWaitedBefore += Clock::MonotonicNanoseconds() - gWaitingSince;
}

UnwaitedClock::time_point UnwaitedClock::now()
{
    std::lock_guard<std::mutex> guard(gWaitLock);
    std::uint64_t now = Clock::MonotonicNanoseconds();
    std::uint64_t waited = gWaitedBefore + (gWaiters ? now - gWaitingSince : 0);
    return time_point(duration(now - waited));
}

bool Alert(const char* title, const char* text)
{
    AlertOnConsole(title, text);
    static const char* const kButtons[] = {"OK"};
    return MainThread::RunWhileServed([&] {
        if (PanelsCanBeAnswered())
            Panel_Run(title, text, kButtons, 1);
    });
}

int Choose(const char* title, const char* text, const char* const* buttons, int count)
{
    int chosen = -1;
    MainThread::RunWhileServed([&] {
        if (PanelsCanBeAnswered())
            chosen = Panel_Run(title, text, buttons, count);
    });
    return chosen;
}

} // namespace host
