// Polling the whole keyboard, as games do every frame: GetAsyncKeyState for
// all 256 virtual keys from an emulated thread, against 256 reads of
// SDL_GetKeyboardState(NULL)[scancode], each through its own call, in one
// run. Prints, last, async_key_state_vs_sdl=<our time / SDL's per key>.
#include "benchTiming.h"
#include "host/app.h"
#include "kernel32/memory/memoryVirtual.h"
#include "kernel32/process/kernel32.h"
#include "kernel32/threads/synchronisationPrimitives.h"
#include "kernel32/threads/threads.h"
#include "user32/input/keyboard.h"
#include "user32/windows/windowLayer.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kSweeps = 20000;
constexpr int kRuns = 5;

// Volatile so the counts of pressed keys are stored and the sweeps cannot be dropped as unused.
volatile unsigned gSink;

// Shared between main and the poller thread. go starts a round and done reports its end; setting
// stop before go ends the thread.
struct Rounds {
    HANDLE go;
    HANDLE done;
    bool stop = false;
    double seconds = 0;
};

DWORD WINAPI Poller(LPVOID argument)
{
    auto* rounds = static_cast<Rounds*>(argument);
    using Query = SHORT(WINAPI*)(int);
    // Calling through a volatile pointer keeps each key a separate call that the compiler cannot
    // inline or hoist.
    volatile Query query = Qin_GetAsyncKeyState;
    for (;;) {
        Qin_WaitForSingleObject(rounds->go, INFINITE);
        if (rounds->stop)
            break;
        // Times one pass of kSweeps sweeps over all 256 virtual keys. Main reads the result after
        // done is set.
        rounds->seconds = BestSeconds(1, [&] {
            unsigned down = 0;
            for (int sweep = 0; sweep < kSweeps; ++sweep)
                for (int vk = 0; vk < 256; ++vk)
                    down += query(vk) != 0;
            gSink = down;
        });
        Qin_SetEvent(rounds->done);
    }
    return 0;
}

} // namespace

int main()
{
    // SDL and its video must be running before SDL_GetKeyboardState is read.
    if (!host::App::Start() || !host::App::VideoAvailable()) {
        std::fprintf(stderr, "input_bench: SDL video did not start (SDL_VIDEODRIVER=offscreen?)\n");
        return 1;
    }
    VirtualMemoryManager_Initialize();
    Synchronisation_Initialize();
    InitKernel32();
    User32_Install();

    Rounds rounds;
    rounds.go = Synchronisation_CreateEvent(false, false, nullptr);
    rounds.done = Synchronisation_CreateEvent(false, false, nullptr);
    HANDLE thread = Qin_CreateThread(nullptr, 0, Poller, &rounds, 0, nullptr);

    using Read = const Uint8* (*)(int*);
    volatile Read read = SDL_GetKeyboardState;
    auto sdlSweeps = [&] {
        unsigned down = 0;
        for (int sweep = 0; sweep < kSweeps; ++sweep)
            for (int scancode = 0; scancode < 256; ++scancode)
                down += read(nullptr)[scancode] != 0;
        gSink = down;
    };
    double ours = 1e30, sdl = 1e30;
    // In each run the emulated thread takes its turn first, then SDL is timed on the main thread;
    // each side keeps its lowest time.
    for (int run = 0; run < kRuns; ++run) {
        Qin_SetEvent(rounds.go);
        Qin_WaitForSingleObject(rounds.done, INFINITE);
        ours = std::min(ours, rounds.seconds);
        sdl = std::min(sdl, BestSeconds(1, sdlSweeps));
    }
    // stop is written before go is set, so the woken poller sees it and returns.
    rounds.stop = true;
    Qin_SetEvent(rounds.go);
    Qin_WaitForSingleObject(thread, INFINITE);
    Synchronisation_CloseHandle(thread);

    // 20,000 sweeps of 256 keys make 5,120,000 reads, so 0.05 s in total gives about 9.8 ns per
    // key.
    double keys = double(kSweeps) * 256;
    std::printf("GetAsyncKeyState: %.2f ns per key\n", ours / keys * 1e9);
    std::printf("SDL_GetKeyboardState(NULL)[scancode]: %.2f ns per key\n", sdl / keys * 1e9);
    // A value above 1 means GetAsyncKeyState costs more per key than the SDL read.
    std::printf("async_key_state_vs_sdl=%.2f\n", ours / sdl);
    host::App::Stop();
    return 0;
}
