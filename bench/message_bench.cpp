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
#include "user32/messageQueue.h"
#include "user32/windowClasses.h"
#include "user32/windowLayer.h"
#include "user32/windowMessaging.h"

#include <SDL.h>

#include <cstdio>

namespace {

constexpr int kMessages = 1000000;
// Posted, then taken: a queue holds at most 10,000 posted messages.
constexpr int kBatch = 1000;
constexpr int kEmptyPolls = 200000;
constexpr int kRuns = 3;

volatile unsigned gHandled;

LRESULT WINAPI TrivialProc(HWND, UINT, WPARAM wParam, LPARAM)
{
    gHandled = gHandled + 1;
    return LRESULT(wParam);
}

struct Results {
    double ours = 0;
    double oursEmpty = 0;
};

DWORD WINAPI MessageLoop(LPVOID argument)
{
    auto* results = static_cast<Results*>(argument);
    WNDCLASSA wc{};
    wc.lpfnWndProc = TrivialProc;
    wc.lpszClassName = "BenchClass";
    Qin_RegisterClassA(&wc);
    HWND window = Qin_CreateWindowExA(0, "BenchClass", "bench", WS_CHILD, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                                      nullptr);
    results->ours = BestSeconds(kRuns, [window] {
        MSG msg;
        for (int sent = 0; sent < kMessages; sent += kBatch) {
            for (int i = 0; i < kBatch; ++i)
                Qin_PostMessageA(window, WM_USER, WPARAM(i), 0);
            while (Qin_PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
                Qin_DispatchMessageA(&msg);
        }
    });
    results->oursEmpty = BestSeconds(kRuns, [] {
        MSG msg;
        for (int i = 0; i < kEmptyPolls; ++i)
            Qin_PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
    });
    Qin_DestroyWindow(window);
    return 0;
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

    Results results;
    HANDLE thread = Qin_CreateThread(nullptr, 0, MessageLoop, &results, 0, nullptr);
    Qin_WaitForSingleObject(thread, INFINITE);
    Synchronisation_CloseHandle(thread);

    Uint32 userEvent = SDL_RegisterEvents(1);
    using Procedure = LRESULT(WINAPI*)(HWND, UINT, WPARAM, LPARAM);
    volatile Procedure procedure = TrivialProc;
    double sdl = BestSeconds(kRuns, [&] {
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
    });
    double sdlEmpty = BestSeconds(kRuns, [] {
        SDL_Event event;
        for (int i = 0; i < kEmptyPolls; ++i)
            SDL_PollEvent(&event);
    });

    double ours = results.ours / kMessages, theirs = sdl / kMessages;
    std::printf("PostMessage + PeekMessage(PM_REMOVE) + DispatchMessage: %.3f us per message\n", ours * 1e6);
    std::printf("SDL_PushEvent + SDL_PollEvent + call: %.3f us per message\n", theirs * 1e6);
    std::printf("PeekMessage on an empty queue: %.3f us\n", results.oursEmpty / kEmptyPolls * 1e6);
    std::printf("SDL_PollEvent on an empty queue: %.3f us\n", sdlEmpty / kEmptyPolls * 1e6);
    std::printf("empty_poll_vs_sdl=%.2f\n", results.oursEmpty / sdlEmpty);
    std::printf("message_loop_vs_sdl=%.2f\n", ours / theirs);
    host::App::Stop();
    return 0;
}
