// Mouse motion through DirectInput against SDL's own event queue, in one
// run under the same emulator and video driver: 100,000 motion events
// pushed with SDL_PushEvent, taken by the runtime's event dispatcher into
// an acquired DirectInput 8 mouse (c_dfDIMouse, a buffer of 256 items) and
// drained with GetDeviceData every 100 events by an emulated thread that
// sums the motion, against the same events pushed and taken with
// SDL_PollEvent, summing xrel and yrel. High-rate mice send 1,000 events a
// second and every one crosses this path. Prints, last,
// mouse_events_vs_sdl=<our time / SDL's per event> (below 1: faster).
//
// The two threads hand each batch over by spinning on counters, not by
// sleeping on events: a sleeping thread's wake-up is the host scheduler's
// cost (tens of microseconds per batch here), not the input path's. The
// drain itself is still counted in our time, since the main thread waits
// for it; the share of that wait is printed before the last line.
#include "benchTiming.h"
#include "dinput8/mouse8.h"
#include "host/app.h"
#include "kernel32/memory/heapImplementation.h"
#include "kernel32/memory/memoryVirtual.h"
#include "kernel32/process/kernel32.h"
#include "kernel32/threads/synchronisationPrimitives.h"
#include "kernel32/threads/threads.h"
#include "main/QinApplication.h"
#include "main/windowLayerApplication.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>

namespace {

constexpr int kEvents = 100000;
constexpr int kBatch = 100;
constexpr int kRuns = 10;
constexpr DWORD kBufferItems = 256;

// The game's side: drains the mouse after each batch, on an emulated
// thread, while the main thread waits.
struct Drainer {
    HANDLE ready;
    std::atomic<int> handedOver{0};
    std::atomic<int> drained{0};
    std::atomic<bool> stop{false};
    long long sum = 0;
};

void SpinPause()
{
    __builtin_ia32_pause();
}

DWORD WINAPI DrainLoop(LPVOID argument)
{
    auto* drainer = static_cast<Drainer*>(argument);
    DirectInputMouseDevice8* mouse = new DirectInputMouseDevice8();
    mouse->SetDataFormat(&c_dfDIMouse);
    DIPROPDWORD size{{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, kBufferItems};
    mouse->SetProperty(reinterpret_cast<const GUID*>(std::uintptr_t(DIPROP_BUFFERSIZE)), &size.diph);
    mouse->Acquire();
    Qin_SetEvent(drainer->ready);
    DIDEVICEOBJECTDATA items[kBufferItems];
    for (int batch = 1;; ++batch) {
        while (drainer->handedOver.load() < batch && !drainer->stop.load())
            SpinPause();
        if (drainer->stop.load())
            break;
        DWORD count = kBufferItems;
        mouse->GetDeviceData(sizeof items[0], items, &count, 0);
        for (DWORD i = 0; i < count; ++i)
            drainer->sum += LONG(items[i].dwData);
        drainer->drained.store(batch);
    }
    mouse->Release();
    return 0;
}

void PushMotion(int i)
{
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.x = 10 + i % 2;
    event.motion.y = 10;
    event.motion.xrel = 1;
    event.motion.yrel = 1;
    SDL_PushEvent(&event);
}

struct OurTime {
    double seconds;
    // Of which the main thread waited for the game thread's drain.
    double waitingSeconds;
};

OurTime OurRun(Drainer& drainer)
{
    using Clock = std::chrono::steady_clock;
    Clock::duration waiting{};
    double seconds = BestSeconds(1, [&] {
        for (int sent = 0; sent < kEvents; sent += kBatch) {
            for (int i = 0; i < kBatch; ++i)
                PushMotion(i);
            host::Event event;
            while (host::App::NextEvent(0, &event))
                host::App::SendEvent(event);
            Clock::time_point handedOver = Clock::now();
            int batch = drainer.handedOver.load() + 1;
            drainer.handedOver.store(batch);
            while (drainer.drained.load() < batch)
                SpinPause();
            waiting += Clock::now() - handedOver;
        }
    });
    return {seconds, std::chrono::duration<double>(waiting).count()};
}

double SdlRun(long long* sum)
{
    return BestSeconds(1, [&] {
        for (int sent = 0; sent < kEvents; sent += kBatch) {
            for (int i = 0; i < kBatch; ++i)
                PushMotion(i);
            SDL_Event event;
            while (SDL_PollEvent(&event))
                if (event.type == SDL_MOUSEMOTION)
                    *sum += event.motion.xrel + event.motion.yrel;
        }
    });
}

} // namespace

int main()
{
    if (!host::App::Start() || !host::App::VideoAvailable()) {
        std::fprintf(stderr, "dinput_bench: SDL video did not start (SDL_VIDEODRIVER=offscreen?)\n");
        return 1;
    }
    VirtualMemoryManager_Initialize();
    PrepareImageRegion(0x400000, 0x10000);
    Heap_Create(HEAP_GROWABLE, 0, 0);
    Synchronisation_Initialize();
    InitKernel32();
    WindowLayerApplication_Install();
    host::App::SetApplication(&QinApplication::Shared());

    Drainer drainer;
    drainer.ready = Synchronisation_CreateEvent(false, false, nullptr);
    HANDLE thread = Qin_CreateThread(nullptr, 0, DrainLoop, &drainer, 0, nullptr);
    Qin_WaitForSingleObject(drainer.ready, INFINITE);

    OurTime ours{1e30, 0};
    double sdl = 1e30;
    long long sdlSum = 0;
    for (int run = 0; run < kRuns; ++run) {
        drainer.sum = 0;
        OurTime time = OurRun(drainer);
        if (time.seconds < ours.seconds)
            ours = time;
        sdlSum = 0;
        sdl = std::min(sdl, SdlRun(&sdlSum));
    }
    drainer.stop.store(true);
    Qin_WaitForSingleObject(thread, INFINITE);
    Synchronisation_CloseHandle(thread);

    std::printf("motion summed through DirectInput: %lld, through SDL: %lld\n", drainer.sum, sdlSum);
    if (drainer.sum != sdlSum)
        std::printf("the sums differ: motion was lost or invented on the way\n");
    std::printf("dispatcher + DirectInput mouse + GetDeviceData: %.3f us per event\n", ours.seconds / kEvents * 1e6);
    std::printf("  of which the main thread waited for the game thread's drain: %.3f us per event\n",
                ours.waitingSeconds / kEvents * 1e6);
    std::printf("SDL_PushEvent + SDL_PollEvent: %.3f us per event\n", sdl / kEvents * 1e6);
    std::printf("mouse_events_vs_sdl=%.2f\n", ours.seconds / sdl);
    host::App::Stop();
    return 0;
}
