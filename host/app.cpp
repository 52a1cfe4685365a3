#include "host/app.h"

#include <SDL.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <pthread.h>

namespace host {
namespace {

pthread_t gMainThread;
bool gMainThreadKnown = false;
bool gVideo = false;

std::mutex gQueueLock;
std::deque<std::function<void()>> gQueue;
Uint32 gWakeEvent = static_cast<Uint32>(-1);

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

bool App::Start()
{
    gMainThread = pthread_self();
    gMainThreadKnown = true;
    if (SDL_Init(SDL_INIT_EVENTS) != 0)
        return false;
    gWakeEvent = SDL_RegisterEvents(1);
    gVideo = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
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

void App::PumpEvents(int timeoutMs)
{
    MainThread::RunPending();
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, timeoutMs) == 0)
        return;
    do {
        // Event dispatch to the window layer arrives with the event
        // dispatcher; the wake event only interrupts the wait.
    } while (SDL_PollEvent(&event));
    MainThread::RunPending();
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
    }
    WakeMainThread();
}

void MainThread::RunPending()
{
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard<std::mutex> guard(gQueueLock);
            if (gQueue.empty())
                return;
            work = std::move(gQueue.front());
            gQueue.pop_front();
        }
        work();
    }
}

void Alert(const char* title, const char* text)
{
    MainThread::Run([&] { ShowAlert(title, text); });
}

} // namespace host
