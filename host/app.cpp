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

void ShowAlert(const char* title, const char* text)
{
    if (App::HasDisplay() &&
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, nullptr) == 0)
        return;
    AlertOnConsole(title, text);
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
    if (SDL_Init(SDL_INIT_EVENTS) != 0)
        return false;
    gWakeEvent = SDL_RegisterEvents(1);
    // Closing the last window asks the game to quit through that window;
    // it is no second quit request of its own.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // Our OpenGL contexts are EGL contexts, current in views SDL made:
    // SDL's X11 windows must draw through EGL as well (not GLX).
    SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    gVideo = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    TestDriver_Start();
    return true;
}

void App::Stop()
{
    SDL_Quit();
    gVideo = false;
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
        const SDL_Event* sdl = TakeQueuedSdlEvent();
        SDL_Event waitedFor;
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
            if (wait > 0 && SDL_WaitEventTimeout(&waitedFor, wait))
                sdl = &waitedFor;
        }
        if (!sdl) {
            TestDriver_IdleTurn();
            return false;
        }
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

void MainThread::Run(const std::function<void()>& work)
{
    if (IsCurrent()) {
        work();
        return;
    }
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

void Alert(const char* title, const char* text)
{
    MainThread::Run([&] { ShowAlert(title, text); });
}

int Choose(const char* title, const char* text, const char* const* buttons, int count)
{
    if (!App::HasDisplay() || count <= 0)
        return -1;
    std::vector<SDL_MessageBoxButtonData> data(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        data[size_t(i)].buttonid = i;
        data[size_t(i)].text = buttons[i];
        data[size_t(i)].flags = 0;
    }
    data.front().flags = SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    SDL_MessageBoxData box{};
    box.flags = SDL_MESSAGEBOX_INFORMATION;
    box.title = title;
    box.message = text;
    box.numbuttons = count;
    box.buttons = data.data();
    int chosen = -1;
    if (SDL_ShowMessageBox(&box, &chosen) != 0)
        return -1;
    return chosen;
}

} // namespace host
