// XInput against SDL's own game-controller reads, in one run: an emulated
// thread calls XInputGetState for users 0 to 3 (as games poll every user
// every frame) with one virtual game controller attached through SDL, for
// 100,000 rounds, against the same thread reading the same pad's 15
// buttons and 6 axes with SDL_GameControllerGetButton and
// SDL_GameControllerGetAxis. Also measures the DirectInput game
// controller's GetDeviceState in the joystick format (DIJOYSTATE) against
// the same SDL reads. Prints, last, xinput_state_vs_sdl=<our time /
// SDL's per round> (below 1: faster).
#include "benchTiming.h"
#include "common/guids.h"
#include "dinput8/gamepad8.h"
#include "host/app.h"
#include "host/hid.h"
#include "kernel32/memory/heapImplementation.h"
#include "kernel32/memory/memoryVirtual.h"
#include "kernel32/process/kernel32.h"
#include "kernel32/threads/synchronisationPrimitives.h"
#include "kernel32/threads/threads.h"
#include "xinput1_3/xinput.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

// One round is four XInputGetState calls, one GetDeviceState, or 15 + 6 SDL reads.
constexpr int kRounds = 100000;
constexpr int kRuns = 5;
// These counts size the virtual joystick, match the mapping's b0-b14 and a0-a5, and bound the enum
// values the SDL loop walks.
constexpr int kButtons = 15;
constexpr int kAxes = 6;

// The joystick format as games pass it: eight axes, four hats, 32 buttons.
struct JoystickFormat {
    // 44 objects: 8 axes, 4 hats and 32 buttons.
    DIOBJECTDATAFORMAT objects[44];
    // An 80-byte state: axes at offsets 0-31, hats at 32-47, one byte per button at 48-79.
    // Measure's state[80] and its reads of state[0] and state[48] rely on this layout.
    DIDATAFORMAT format{sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), DIDF_ABSAXIS, 80, 44, objects};

    JoystickFormat()
    {
        // GUID_Slider appears twice, at offsets 24 and 28, for the two sliders.
        static const GUID* const kAxes[8] = {&GUID_XAxis,  &GUID_YAxis,  &GUID_ZAxis,  &GUID_RxAxis,
                                             &GUID_RyAxis, &GUID_RzAxis, &GUID_Slider, &GUID_Slider};
        // Any instance of the type may fill a slot, and DIDFT_OPTIONAL keeps SetDataFormat from
        // failing when the pad lacks that object.
        constexpr DWORD kAny = DIDFT_ANYINSTANCE | DIDFT_OPTIONAL;
        int n = 0;
        for (DWORD i = 0; i < 8; ++i)
            objects[n++] = {kAxes[i], 4 * i, DIDFT_AXIS | kAny, 0};
        for (DWORD i = 0; i < 4; ++i)
            objects[n++] = {&GUID_POV, 32 + 4 * i, DIDFT_POV | kAny, 0};
        for (DWORD i = 0; i < 32; ++i)
            objects[n++] = {nullptr, 48 + i, DIDFT_BUTTON | kAny, 0};
    }
};

// main fills pad and gamepad before starting the thread and reads the rest after joining it. Times
// start at 1e30, so the first std::min takes the measured value. The sums are reset every run, but
// connected grows across all runs.
struct Results {
    SDL_GameController* pad = nullptr;
    IDirectInputDevice8AQIN* gamepad = nullptr;
    double gamepadTime = 1e30;
    long long gamepadSum = 0;
    double ours = 1e30;
    double sdl = 1e30;
    long long ourSum = 0;
    long long sdlSum = 0;
    DWORD connected = 0;
};

DWORD WINAPI Measure(LPVOID argument)
{
    auto* results = static_cast<Results*>(argument);
    // Each run times XInput, DirectInput and SDL in turn, so load on the machine falls on all
    // three; the best time of each is kept.
    for (int run = 0; run < kRuns; ++run) {
        results->ourSum = 0;
        results->ours = std::min(results->ours, BestSeconds(1, [&] {
            for (int round = 0; round < kRounds; ++round) {
                for (DWORD user = 0; user < 4; ++user) {
                    XINPUT_STATE state;
                    // Only successful calls are counted; with one pad attached, most users answer
                    // with an error.
                    if (Qin_XInputGetState(user, &state) == ERROR_SUCCESS) {
                        results->ourSum += state.Gamepad.wButtons + state.Gamepad.sThumbLX;
                        ++results->connected;
                    }
                }
            }
        }));
        results->gamepadSum = 0;
        results->gamepadTime = std::min(results->gamepadTime, BestSeconds(1, [&] {
            for (int round = 0; round < kRounds; ++round) {
                BYTE state[80];
                // The state follows the format set in main: state[0] is the low byte of the X axis
                // and state[48] the first button.
                if (results->gamepad->GetDeviceState(sizeof state, state) == DI_OK)
                    results->gamepadSum += state[48] + state[0];
            }
        }));
        results->sdlSum = 0;
        results->sdl = std::min(results->sdl, BestSeconds(1, [&] {
            for (int round = 0; round < kRounds; ++round) {
                for (int button = 0; button < kButtons; ++button)
                    results->sdlSum +=
                        SDL_GameControllerGetButton(results->pad, SDL_GameControllerButton(button));
                for (int axis = 0; axis < kAxes; ++axis)
                    results->sdlSum += SDL_GameControllerGetAxis(results->pad, SDL_GameControllerAxis(axis));
            }
        }));
    }
    return 0;
}

// Attaches a virtual SDL joystick of game-controller type, then adds a mapping keyed by its GUID
// so SDL_GameControllerOpen sees named buttons and axes. The triggers map to the positive halves
// of a4 and a5. Returns false if either step fails.
bool AttachPad()
{
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = kAxes;
    desc.nbuttons = kButtons;
    desc.vendor_id = 0x045E;
    desc.product_id = 0x028E;
    desc.name = "Bench Pad";
    int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index < 0)
        return false;
    // The GUID string is 32 hex characters plus the terminator.
    char guid[33] = {};
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(index), guid, sizeof guid);
    std::string mapping = std::string(guid) +
                          ",Bench Pad,a:b0,b:b1,x:b2,y:b3,back:b4,guide:b5,start:b6,leftstick:b7,rightstick:b8,"
                          "leftshoulder:b9,rightshoulder:b10,dpup:b11,dpdown:b12,dpleft:b13,dpright:b14,"
                          "leftx:a0,lefty:a1,rightx:a2,righty:a3,lefttrigger:+a4,righttrigger:+a5,";
    // SDL_GameControllerAddMapping returns 1 for a new mapping, 0 for an updated one and -1 on
    // error.
    return SDL_GameControllerAddMapping(mapping.c_str()) >= 0;
}

} // namespace

int main()
{
    if (!host::App::Start()) {
        std::fprintf(stderr, "pad_bench: SDL did not start\n");
        return 1;
    }
    VirtualMemoryManager_Initialize();
    PrepareImageRegion(0x400000, 0x10000);
    Heap_Create(HEAP_GROWABLE, 0, 0);
    Synchronisation_Initialize();
    InitKernel32();

    host::HidDeviceList::Start();
    if (!AttachPad()) {
        std::fprintf(stderr, "pad_bench: no virtual pad: %s\n", SDL_GetError());
        return 1;
    }
    // The pad reaches the runtime through SDL's events, as a real one does.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Pumps host events, up to 10 at a time, until the runtime's device list is no longer empty or
    // 30 seconds have passed.
    while (host::HidDeviceList::Devices().empty() && std::chrono::steady_clock::now() < deadline) {
        host::Event event;
        host::App::NextEvent(10, &event);
    }
    Results results;
    results.pad = SDL_GameControllerOpen(0);
    if (host::HidDeviceList::Devices().empty() || !results.pad) {
        std::fprintf(stderr, "pad_bench: the pad did not arrive\n");
        return 1;
    }
    JoystickFormat joystick;
    // joystick stays alive on main's stack for the rest of main, past the thread's whole run.
    if (DirectInput_CreateGamepad(reinterpret_cast<void**>(&results.gamepad)) != DI_OK ||
        results.gamepad->SetDataFormat(&joystick.format) != DI_OK) {
        std::fprintf(stderr, "pad_bench: no DirectInput game controller\n");
        return 1;
    }
    // The reads are made from an emulated thread; main blocks until it finishes.
    HANDLE thread = Qin_CreateThread(nullptr, 0, Measure, &results, 0, nullptr);
    Qin_WaitForSingleObject(thread, INFINITE);
    Synchronisation_CloseHandle(thread);
    SDL_GameControllerClose(results.pad);
    results.gamepad->Release();

    // connected summed over kRuns runs, divided back to one run's answers out of kRounds * 4
    // calls.
    std::printf("connected answers: %lu of %d per run\n", static_cast<unsigned long>(results.connected / kRuns),
                kRounds * 4);
    std::printf("XInputGetState, users 0 to 3: %.3f us per round\n", results.ours / kRounds * 1e6);
    std::printf("SDL_GameControllerGetButton x15 + GetAxis x6: %.3f us per round\n", results.sdl / kRounds * 1e6);
    std::printf("DirectInput GetDeviceState, DIJOYSTATE: %.3f us per round\n",
                results.gamepadTime / kRounds * 1e6);
    std::printf("dinput_state_vs_sdl=%.2f\n", results.gamepadTime / results.sdl);
    // Printed last; a value below 1 means XInput took less time per round than SDL.
    std::printf("xinput_state_vs_sdl=%.2f\n", results.ours / results.sdl);
    host::App::Stop();
    return 0;
}
