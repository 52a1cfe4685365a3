// A Windows message loop against SDL's event queue, in one run under the
// same emulator and video driver: a million messages posted to a window of
// an emulated thread and taken with PeekMessage(PM_REMOVE) and
// DispatchMessage into a trivial procedure, against a million SDL user
// events pushed with SDL_PushEvent and taken with SDL_PollEvent and a call
// of the same procedure. Also an empty poll of each, as games poll once a
// frame. Prints, last, message_loop_vs_sdl=<our time / SDL's per message>
// (below 1: faster).
#include "benchTiming.h"
#include "host/app.h"
#include "kernel32/memory/memoryVirtual.h"
#include "kernel32/process/kernel32.h"
#include "kernel32/threads/synchronisationPrimitives.h"
#include "kernel32/threads/threads.h"
#include "user32/messages/messageQueue.h"
#include "user32/windows/windowClasses.h"
#include "user32/windows/windowLayer.h"
#include "user32/windows/windowMessaging.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kMessages = 1000000;
// Posted, then taken: a queue holds at most 10,000 posted messages.
constexpr int kBatch = 1000;
constexpr int kEmptyPolls = 200000;
constexpr int kRuns = 5;

volatile unsigned gHandled;

LRESULT WINAPI TrivialProc(HWND, UINT, WPARAM wParam, LPARAM)
{
    gHandled = gHandled + 1;
    return LRESULT(wParam);
}

// The message loop runs on an emulated thread, one round at a time, in
// turns with SDL's on the main thread, so both meet the same load.
struct Rounds {
    HANDLE go;
    HANDLE done;
    bool empty = false;
    bool stop = false;
    double seconds = 0;
};

DWORD WINAPI MessageLoop(LPVOID argument)
{
    auto* rounds = static_cast<Rounds*>(argument);
    WNDCLASSA wc{};
    wc.lpfnWndProc = TrivialProc;
    wc.lpszClassName = "BenchClass";
    Qin_RegisterClassA(&wc);
    HWND window = Qin_CreateWindowExA(0, "BenchClass", "bench", WS_CHILD, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                                      nullptr);
    for (;;) {
        Qin_WaitForSingleObject(rounds->go, INFINITE);
        if (rounds->stop)
            break;
        MSG msg;
        if (rounds->empty) {
            rounds->seconds = BestSeconds(1, [&] {
                for (int i = 0; i < kEmptyPolls; ++i)
                    Qin_PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
            });
        } else {
            rounds->seconds = BestSeconds(1, [&] {
                for (int sent = 0; sent < kMessages; sent += kBatch) {
                    for (int i = 0; i < kBatch; ++i)
                        Qin_PostMessageA(window, WM_USER, WPARAM(i), 0);
                    while (Qin_PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
                        Qin_DispatchMessageA(&msg);
                }
            });
        }
        Qin_SetEvent(rounds->done);
    }
    Qin_DestroyWindow(window);
    return 0;
}

double OurRound(Rounds& rounds, bool empty)
{
    rounds.empty = empty;
    Qin_SetEvent(rounds.go);
    Qin_WaitForSingleObject(rounds.done, INFINITE);
    return rounds.seconds;
}

} // namespace

int main()
{
    if (!host::App::Start() || !host::App::VideoAvailable()) {
        std::fprintf(stderr, "message_bench: SDL video did not start (SDL_VIDEODRIVER=offscreen?)\n");
        return 1;
    }
    VirtualMemoryManager_Initialize();
    Synchronisation_Initialize();
    InitKernel32();
    User32_Install();

    Rounds rounds;
    rounds.go = Synchronisation_CreateEvent(false, false, nullptr);
    rounds.done = Synchronisation_CreateEvent(false, false, nullptr);
    HANDLE thread = Qin_CreateThread(nullptr, 0, MessageLoop, &rounds, 0, nullptr);

    Uint32 userEvent = SDL_RegisterEvents(1);
    using Procedure = LRESULT(WINAPI*)(HWND, UINT, WPARAM, LPARAM);
    volatile Procedure procedure = TrivialProc;
    auto sdlLoop = [&] {
        SDL_Event event;
        for (int sent = 0; sent < kMessages; sent += kBatch) {
            for (int i = 0; i < kBatch; ++i) {
                SDL_Event user{};
                user.type = userEvent;
                user.user.code = i;
                SDL_PushEvent(&user);
            }
            while (SDL_PollEvent(&event))
                procedure(nullptr, event.type, WPARAM(event.user.code), 0);
        }
    };
    auto sdlEmptyPolls = [] {
        SDL_Event event;
        for (int i = 0; i < kEmptyPolls; ++i)
            SDL_PollEvent(&event);
    };
    double loop = 1e30, sdl = 1e30, emptyPeek = 1e30, emptyPoll = 1e30;
    for (int run = 0; run < kRuns; ++run) {
        loop = std::min(loop, OurRound(rounds, false));
        sdl = std::min(sdl, BestSeconds(1, sdlLoop));
        emptyPeek = std::min(emptyPeek, OurRound(rounds, true));
        emptyPoll = std::min(emptyPoll, BestSeconds(1, sdlEmptyPolls));
    }
    rounds.stop = true;
    Qin_SetEvent(rounds.go);
    Qin_WaitForSingleObject(thread, INFINITE);
    Synchronisation_CloseHandle(thread);

    double ours = loop / kMessages, theirs = sdl / kMessages;
    std::printf("PostMessage + PeekMessage(PM_REMOVE) + DispatchMessage: %.3f us per message\n", ours * 1e6);
    std::printf("SDL_PushEvent + SDL_PollEvent + call: %.3f us per message\n", theirs * 1e6);
    std::printf("PeekMessage on an empty queue: %.3f us\n", emptyPeek / kEmptyPolls * 1e6);
    std::printf("SDL_PollEvent on an empty queue: %.3f us\n", emptyPoll / kEmptyPolls * 1e6);
    std::printf("empty_poll_vs_sdl=%.2f\n", emptyPeek / emptyPoll);
    std::printf("message_loop_vs_sdl=%.2f\n", ours / theirs);
    host::App::Stop();
    return 0;
}
