// The HID device list over SDL's joysticks and game controllers. SDL has no
// HID element trees, so each device gets one made once when it arrives:
// plain joysticks list their axes, buttons and hats in SDL's order; game
// controllers list SDL's named controls in the order HID pads of their kind
// report them (Microsoft's pads one way, every other maker's another), so
// that readers written for those pads find each control where they expect
// it. The main thread reads the values from SDL on every joystick event
// and publishes them under one lock.
#include "host/hid.h"
#include "host/app.h"
#include "host/sdl_internal.h"
#include "host/thread.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace host {
namespace {

constexpr unsigned kMicrosoftVendor = 0x045E;
// Axes beyond the ninth would take the hat switch's usage and the ones
// after it; no reader of the list looks for them.
constexpr int kMaxJoystickAxes = int(HidUsage::HatSwitch - HidUsage::X);
// The hat's null value: centred.
constexpr int kHatCentred = 8;
// A trigger read as a button is pressed past a quarter of its travel, so a
// trigger resting a little off zero does not press it.
constexpr int kTriggerPressed = 8192;

// Where an element's value comes from.
enum class SourceKind { None, JoyAxis, JoyButton, JoyHat, PadButton, PadAxis, PadTrigger, PadDpad };

struct Source {
    SourceKind kind = SourceKind::None;
    int index = 0;
};

struct Tracked {
    HidDevice device;
    std::vector<Source> sources; // one per element
    std::vector<int> values;     // published, under gLock
    SDL_JoystickID instance = -1;
    SDL_Joystick* joystick = nullptr;
    SDL_GameController* controller = nullptr;
};

LightMutex gLock;
// Written by the main thread only, under gLock; read under gLock.
std::vector<Tracked> gDevices;
std::uint32_t gNextId = 1;
std::uint64_t gChanges = 0;
std::atomic<bool> gStarted{false};
std::atomic<HidDeviceList::AddedHandler> gAddedHandler{nullptr};

int HatDirection(Uint8 hat)
{
    switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 1;
    case SDL_HAT_RIGHT: return 2;
    case SDL_HAT_RIGHTDOWN: return 3;
    case SDL_HAT_DOWN: return 4;
    case SDL_HAT_LEFTDOWN: return 5;
    case SDL_HAT_LEFT: return 6;
    case SDL_HAT_LEFTUP: return 7;
    default: return kHatCentred;
    }
}

void Add(Tracked& tracked, HidElement element, Source source)
{
    element.cookie = unsigned(tracked.device.elements.size() + 1);
    if (element.scaledMin == 0 && element.scaledMax == 0) {
        element.scaledMin = element.min;
        element.scaledMax = element.max;
    }
    tracked.device.elements.push_back(element);
    tracked.sources.push_back(source);
}

void AddButton(Tracked& tracked, Source source)
{
    unsigned usage = unsigned(++tracked.device.buttons);
    Add(tracked, {0, HidElementType::InputButton, HidUsage::PageButton, usage, 0, 1}, source);
}

void AddAxis(Tracked& tracked, unsigned usage, int min, int max, Source source)
{
    ++tracked.device.axes;
    Add(tracked, {0, HidElementType::InputAxis, HidUsage::PageGenericDesktop, usage, min, max}, source);
}

void AddHat(Tracked& tracked, Source source)
{
    ++tracked.device.hats;
    Add(tracked, {0, HidElementType::InputMisc, HidUsage::PageGenericDesktop, HidUsage::HatSwitch, 0, 7, 0, 315},
        source);
}

void AddCollection(Tracked& tracked, unsigned usage)
{
    Add(tracked, {0, HidElementType::Collection, HidUsage::PageGenericDesktop, usage}, {});
}

void BuildJoystickElements(Tracked& tracked)
{
    AddCollection(tracked, HidUsage::Joystick);
    int axes = std::min(SDL_JoystickNumAxes(tracked.joystick), kMaxJoystickAxes);
    for (int i = 0; i < axes; ++i)
        AddAxis(tracked, HidUsage::X + unsigned(i), -32768, 32767, {SourceKind::JoyAxis, i});
    for (int i = 0, count = SDL_JoystickNumButtons(tracked.joystick); i < count; ++i)
        AddButton(tracked, {SourceKind::JoyButton, i});
    for (int i = 0, count = SDL_JoystickNumHats(tracked.joystick); i < count; ++i)
        AddHat(tracked, {SourceKind::JoyHat, i});
}

Source PadButton(SDL_GameControllerButton button)
{
    return {SourceKind::PadButton, int(button)};
}

Source PadAxis(SDL_GameControllerAxis axis)
{
    return {SourceKind::PadAxis, int(axis)};
}

// Microsoft's pads: A B X Y, the shoulders, the stick clicks, Start, Back,
// the guide button and the four directions; both triggers are axes.
void BuildMicrosoftPadElements(Tracked& tracked)
{
    static constexpr SDL_GameControllerButton kButtons[] = {
        SDL_CONTROLLER_BUTTON_A,          SDL_CONTROLLER_BUTTON_B,           SDL_CONTROLLER_BUTTON_X,
        SDL_CONTROLLER_BUTTON_Y,          SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
        SDL_CONTROLLER_BUTTON_LEFTSTICK,  SDL_CONTROLLER_BUTTON_RIGHTSTICK,  SDL_CONTROLLER_BUTTON_START,
        SDL_CONTROLLER_BUTTON_BACK,       SDL_CONTROLLER_BUTTON_GUIDE,       SDL_CONTROLLER_BUTTON_DPAD_UP,
        SDL_CONTROLLER_BUTTON_DPAD_DOWN,  SDL_CONTROLLER_BUTTON_DPAD_LEFT,   SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
    };
    for (SDL_GameControllerButton button : kButtons)
        AddButton(tracked, PadButton(button));
    AddAxis(tracked, 0x30, -32768, 32767, PadAxis(SDL_CONTROLLER_AXIS_LEFTX));
    AddAxis(tracked, 0x31, -32768, 32767, PadAxis(SDL_CONTROLLER_AXIS_LEFTY));
    AddAxis(tracked, 0x32, 0, 32767, PadAxis(SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    AddAxis(tracked, 0x33, -32768, 32767, PadAxis(SDL_CONTROLLER_AXIS_RIGHTX));
    AddAxis(tracked, 0x34, -32768, 32767, PadAxis(SDL_CONTROLLER_AXIS_RIGHTY));
    AddAxis(tracked, 0x35, 0, 32767, PadAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    AddHat(tracked, {SourceKind::PadDpad, 0});
}

// Other makers' pads: X A B Y, the shoulders, the triggers as buttons,
// Start, Back, the stick clicks and the guide button; the right stick on Z
// and Z rotation, the triggers' travel on slider and dial, the directions
// on the hat.
void BuildGenericPadElements(Tracked& tracked)
{
    static constexpr SDL_GameControllerButton kFirstButtons[] = {
        SDL_CONTROLLER_BUTTON_X, SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_B,
        SDL_CONTROLLER_BUTTON_Y, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
    };
    static constexpr SDL_GameControllerButton kLastButtons[] = {
        SDL_CONTROLLER_BUTTON_START,     SDL_CONTROLLER_BUTTON_BACK,  SDL_CONTROLLER_BUTTON_LEFTSTICK,
        SDL_CONTROLLER_BUTTON_RIGHTSTICK, SDL_CONTROLLER_BUTTON_GUIDE,
    };
    for (SDL_GameControllerButton button : kFirstButtons)
        AddButton(tracked, PadButton(button));
    AddButton(tracked, {SourceKind::PadTrigger, SDL_CONTROLLER_AXIS_TRIGGERLEFT});
    AddButton(tracked, {SourceKind::PadTrigger, SDL_CONTROLLER_AXIS_TRIGGERRIGHT});
    for (SDL_GameControllerButton button : kLastButtons)
        AddButton(tracked, PadButton(button));
    AddAxis(tracked, 0x30, -32768, 32767, PadAxis(SDL_CONTROLLER_AXIS_LEFTX));
    AddAxis(tracked, 0x31, -32768, 32767, PadAxis(SDL_CONTROLLER_AXIS_LEFTY));
    AddAxis(tracked, 0x32, -32768, 32767, PadAxis(SDL_CONTROLLER_AXIS_RIGHTX));
    AddAxis(tracked, 0x35, -32768, 32767, PadAxis(SDL_CONTROLLER_AXIS_RIGHTY));
    AddAxis(tracked, 0x36, 0, 32767, PadAxis(SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    AddAxis(tracked, 0x37, 0, 32767, PadAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    AddHat(tracked, {SourceKind::PadDpad, 0});
}

int ReadSource(const Tracked& tracked, Source source)
{
    SDL_GameController* pad = tracked.controller;
    switch (source.kind) {
    case SourceKind::JoyAxis: return SDL_JoystickGetAxis(tracked.joystick, source.index);
    case SourceKind::JoyButton: return SDL_JoystickGetButton(tracked.joystick, source.index) ? 1 : 0;
    case SourceKind::JoyHat: return HatDirection(SDL_JoystickGetHat(tracked.joystick, source.index));
    case SourceKind::PadButton:
        return SDL_GameControllerGetButton(pad, SDL_GameControllerButton(source.index)) ? 1 : 0;
    case SourceKind::PadAxis: return SDL_GameControllerGetAxis(pad, SDL_GameControllerAxis(source.index));
    case SourceKind::PadTrigger:
        return SDL_GameControllerGetAxis(pad, SDL_GameControllerAxis(source.index)) >= kTriggerPressed ? 1 : 0;
    case SourceKind::PadDpad: {
        Uint8 hat = 0;
        if (SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_UP))
            hat |= SDL_HAT_UP;
        if (SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT))
            hat |= SDL_HAT_RIGHT;
        if (SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN))
            hat |= SDL_HAT_DOWN;
        if (SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT))
            hat |= SDL_HAT_LEFT;
        return HatDirection(hat);
    }
    case SourceKind::None: break;
    }
    return 0;
}

std::vector<int> ReadAll(const Tracked& tracked)
{
    std::vector<int> values(tracked.sources.size());
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = ReadSource(tracked, tracked.sources[i]);
    return values;
}

std::string SerialOf(SDL_Joystick* joystick)
{
    if (const char* serial = SDL_JoystickGetSerial(joystick); serial && *serial)
        return serial;
    char guid[33] = {};
    SDL_JoystickGetGUIDString(SDL_JoystickGetGUID(joystick), guid, sizeof guid);
    return guid;
}

bool Known(SDL_JoystickID instance)
{
    std::lock_guard<LightMutex> guard(gLock);
    return std::any_of(gDevices.begin(), gDevices.end(),
                       [&](const Tracked& tracked) { return tracked.instance == instance; });
}

// Opens the device at SDL's index and makes its record; false when SDL
// cannot open it.
bool Open(int index, Tracked* tracked)
{
    if (SDL_IsGameController(index)) {
        tracked->controller = SDL_GameControllerOpen(index);
        if (tracked->controller)
            tracked->joystick = SDL_GameControllerGetJoystick(tracked->controller);
    } else {
        tracked->joystick = SDL_JoystickOpen(index);
    }
    if (!tracked->joystick)
        return false;
    HidDevice& device = tracked->device;
    tracked->instance = SDL_JoystickInstanceID(tracked->joystick);
    device.vendor = SDL_JoystickGetVendor(tracked->joystick);
    device.product = SDL_JoystickGetProduct(tracked->joystick);
    const char* name = SDL_JoystickName(tracked->joystick);
    device.name = name ? name : "";
    device.serial = SerialOf(tracked->joystick);
    if (tracked->controller) {
        device.usage = HidUsage::GamePad;
        AddCollection(*tracked, HidUsage::GamePad);
        if (device.vendor == kMicrosoftVendor)
            BuildMicrosoftPadElements(*tracked);
        else
            BuildGenericPadElements(*tracked);
    } else {
        device.usage = HidUsage::Joystick;
        BuildJoystickElements(*tracked);
    }
    tracked->values = ReadAll(*tracked);
    return true;
}

void Close(Tracked& tracked)
{
    if (tracked.controller)
        SDL_GameControllerClose(tracked.controller);
    else if (tracked.joystick)
        SDL_JoystickClose(tracked.joystick);
    tracked.controller = nullptr;
    tracked.joystick = nullptr;
}

// Every device SDL lists that the list lacks joins it: the index an added
// event names may have moved by the time it is handled.
void AddNewDevices()
{
    int added = 0;
    for (int index = 0, count = SDL_NumJoysticks(); index < count; ++index) {
        SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(index);
        if (instance < 0 || Known(instance))
            continue;
        Tracked tracked;
        if (!Open(index, &tracked))
            continue;
        std::lock_guard<LightMutex> guard(gLock);
        tracked.device.id = gNextId++;
        gDevices.push_back(std::move(tracked));
        ++gChanges;
        ++added;
    }
    HidDeviceList::AddedHandler handler = gAddedHandler.load();
    for (; added > 0 && handler; --added)
        handler();
}

void Remove(SDL_JoystickID instance)
{
    Tracked gone;
    {
        std::lock_guard<LightMutex> guard(gLock);
        auto found = std::find_if(gDevices.begin(), gDevices.end(),
                                  [&](const Tracked& tracked) { return tracked.instance == instance; });
        if (found == gDevices.end())
            return;
        gone = std::move(*found);
        gDevices.erase(found);
        ++gChanges;
    }
    Close(gone);
}

void Refresh(SDL_JoystickID instance)
{
    // Only the main thread changes the list, so reading SDL outside the
    // lock sees the same record the values are published to.
    Tracked* tracked = nullptr;
    for (Tracked& candidate : gDevices)
        if (candidate.instance == instance)
            tracked = &candidate;
    if (!tracked)
        return;
    std::vector<int> values = ReadAll(*tracked);
    std::lock_guard<LightMutex> guard(gLock);
    tracked->values.swap(values);
}

const Tracked* FindLocked(std::uint32_t id)
{
    for (const Tracked& tracked : gDevices)
        if (tracked.device.id == id)
            return &tracked;
    return nullptr;
}

} // namespace

void HidDeviceList::Start()
{
    if (!gStarted.load())
        MainThread::RunWhileServed(Hid_Start);
}

std::vector<HidDevice> HidDeviceList::Devices()
{
    std::lock_guard<LightMutex> guard(gLock);
    std::vector<HidDevice> devices;
    devices.reserve(gDevices.size());
    for (const Tracked& tracked : gDevices)
        devices.push_back(tracked.device);
    return devices;
}

bool HidDeviceList::IsAttached(std::uint32_t id)
{
    std::lock_guard<LightMutex> guard(gLock);
    return FindLocked(id) != nullptr;
}

bool HidDeviceList::ReadValues(std::uint32_t id, int* values, int capacity)
{
    std::lock_guard<LightMutex> guard(gLock);
    const Tracked* tracked = FindLocked(id);
    if (!tracked)
        return false;
    int count = std::min(capacity, int(tracked->values.size()));
    if (count > 0)
        std::memcpy(values, tracked->values.data(), size_t(count) * sizeof(int));
    return true;
}

bool HidDeviceList::ReadValue(std::uint32_t id, unsigned cookie, int* value)
{
    std::lock_guard<LightMutex> guard(gLock);
    const Tracked* tracked = FindLocked(id);
    if (!tracked || cookie == 0 || cookie > tracked->values.size())
        return false;
    *value = tracked->values[cookie - 1];
    return true;
}

std::uint64_t HidDeviceList::ChangeCount()
{
    std::lock_guard<LightMutex> guard(gLock);
    return gChanges;
}

void HidDeviceList::SetAddedHandler(AddedHandler handler)
{
    gAddedHandler = handler;
}

void Hid_HandleEvent(const SDL_Event& sdl)
{
    switch (sdl.type) {
    case SDL_JOYDEVICEADDED: AddNewDevices(); break;
    case SDL_JOYDEVICEREMOVED: Remove(sdl.jdevice.which); break;
    case SDL_JOYAXISMOTION: Refresh(sdl.jaxis.which); break;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP: Refresh(sdl.jbutton.which); break;
    case SDL_JOYHATMOTION: Refresh(sdl.jhat.which); break;
    default: break;
    }
}

void Hid_Start()
{
    if (gStarted.load())
        return;
    // Pads keep reporting while another program has the focus, and under
    // the offscreen driver, which never gives a window the focus. Without
    // the subsystem the game simply finds no controller.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
    gStarted = true;
    AddNewDevices();
}

void Hid_Stop()
{
    gStarted = false;
    std::vector<Tracked> devices;
    {
        std::lock_guard<LightMutex> guard(gLock);
        devices.swap(gDevices);
        ++gChanges;
    }
    for (Tracked& tracked : devices)
        Close(tracked);
}

} // namespace host
