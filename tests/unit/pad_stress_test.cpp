// Game threads read pads through XInput and DirectInput while the main thread plugs them in and out
// thousands of times under the real SDL backend: no crash, no value of a
// pad that was already gone when the read began, and only the documented
// answers.
#include "host/app.h"
#include "host/hid.h"
#include "common/guids.h"
#include "common/winerror.h"
#include "dinput8/gamepad8.h"
#include "host_test_support.h"
#include "memory_test_support.h"
#include "xinput1_3/xinput.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kCycles = 2000;
constexpr DWORD kNotConnected = 0x48F;

// A virtual game controller of Microsoft's layout whose left stick reads
// `mark`: the pad it came from.
SDL_Joystick* AttachMarkedPad(int mark)
{
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = 6;
    desc.nbuttons = 11;
    desc.nhats = 1;
    desc.vendor_id = 0x045E;
    desc.product_id = 0x028E;
    desc.name = "Stress Pad";
    int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index < 0)
        return nullptr;
    char guid[33] = {};
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(index), guid, sizeof guid);
    std::string mapping = std::string(guid) + ",Stress Pad,a:b0,leftx:a0,lefty:a1,";
    SDL_GameControllerAddMapping(mapping.c_str());
    SDL_Joystick* joystick = SDL_JoystickOpen(index);
    if (joystick)
        SDL_JoystickSetVirtualAxis(joystick, 0, Sint16(mark));
    return joystick;
}

void Detach(SDL_Joystick* joystick)
{
    SDL_JoystickID instance = SDL_JoystickInstanceID(joystick);
    for (int index = 0, count = SDL_NumJoysticks(); index < count; ++index)
        if (SDL_JoystickGetDeviceInstanceID(index) == instance)
            SDL_JoystickDetachVirtual(index);
    SDL_JoystickClose(joystick);
}

// The game controller reading X at offset 0 in a range where the value
// is the stick's own: -32768..32768 scales by exactly 1.
struct MarkReader {
    GUID x = GUID_XAxis;
    DIOBJECTDATAFORMAT object{&x, 0, DIDFT_AXIS | DIDFT_ANYINSTANCE, 0};
    DIDATAFORMAT format{sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), DIDF_ABSAXIS, 4, 1, &object};
    DIPROPRANGE range{{sizeof(DIPROPRANGE), sizeof(DIPROPHEADER), 0, DIPH_BYOFFSET}, -32768, 32768};
    IDirectInputDevice8AQIN* device = nullptr;

    ~MarkReader()
    {
        if (device)
            device->Release();
    }
    // False until a pad is there to make the device and set its format.
    bool Ready()
    {
        if (!device && DirectInput_CreateGamepad(reinterpret_cast<void**>(&device)) != DI_OK)
            return false;
        return device->SetDataFormat(&format) == DI_OK && device->SetProperty(kRange, &range.diph) == DI_OK;
    }
    static inline const GUID* const kRange = reinterpret_cast<const GUID*>(std::uintptr_t(DIPROP_RANGE));
};

bool Attached(const char* name)
{
    for (const host::HidDevice& device : host::HidDeviceList::Devices())
        if (device.name == name)
            return true;
    return false;
}

TEST(PadStress, ReadersSeeOnlyPadsThatAreThereWhilePadsComeAndGo)
{
    HostAppFixture app;
    host::App::SetApplication(nullptr);
    host::HidDeviceList::Start();
    // The mark of the last pad the host has seen leave.
    std::atomic<int> retired{0};
    std::atomic<bool> stop{false};
    std::atomic<int> staleReads{0}, unexpectedAnswers{0}, connectedReads{0};

    std::atomic<int> gamepadReads{0};
    // A pad plugged in after the format was set read through it again.
    std::atomic<int> laterPadMarks{0};
    // 0 is a pad whose mark has not arrived yet.
    auto check = [&](int mark, int retiredBefore) {
        if (mark != 0 && mark <= retiredBefore)
            ++staleReads;
    };
    // Each thread reads user 0 and its own game-controller device, which
    // lives across the pads: each one plugged in is read through the
    // format and range set once.
    auto reader = [&] {
        MarkReader gamepad;
        bool ready = false;
        while (!stop.load()) {
            int retiredBefore = retired.load();
            XINPUT_STATE state;
            DWORD result = Qin_XInputGetState(0, &state);
            if (result == ERROR_SUCCESS) {
                ++connectedReads;
                check(state.Gamepad.sThumbLX, retiredBefore);
            } else if (result != kNotConnected) {
                ++unexpectedAnswers;
            }
            if (!ready && !(ready = gamepad.Ready()))
                continue;
            retiredBefore = retired.load();
            LONG packet[2] = {0, 0x5A5A5A5A};
            HRESULT answer = gamepad.device->GetDeviceState(4, packet);
            if (packet[1] != 0x5A5A5A5A)
                ++unexpectedAnswers;
            if (answer == DI_OK) {
                ++gamepadReads;
                check(packet[0], retiredBefore);
                if (packet[0] > 1)
                    ++laterPadMarks;
            } else if (answer != DIERR_INPUTLOST) {
                ++unexpectedAnswers;
            }
        }
    };
    PrepareMemoryManagers();
    std::vector<std::thread> readers;
    for (int i = 0; i < 2; ++i)
        readers.emplace_back(reader);

    for (int mark = 1; mark <= kCycles; ++mark) {
        SDL_Joystick* pad = AttachMarkedPad(mark);
        ASSERT_NE(pad, nullptr) << SDL_GetError();
        ASSERT_TRUE(PumpUntil([] { return Attached("Stress Pad"); }));
        Detach(pad);
        ASSERT_TRUE(PumpUntil([] { return !Attached("Stress Pad"); }));
        retired = mark;
    }
    stop = true;
    for (std::thread& thread : readers)
        thread.join();
    EXPECT_EQ(staleReads.load(), 0);
    EXPECT_EQ(unexpectedAnswers.load(), 0);
    EXPECT_GT(connectedReads.load(), 0);
    EXPECT_GT(gamepadReads.load(), 0);
    EXPECT_GT(laterPadMarks.load(), 0);
}

} // namespace
