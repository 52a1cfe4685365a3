/*
 * Gives the four XInput user indices HID game controllers and answers the XInput calls from them.
 * Every entry point takes HID_UsersLock. It then calls Prepare, which builds the HID list once,
 * and RefreshSlot, which reassigns controllers when a slot's device has gone invalid or a hot-plug
 * notification flag is set. GetState reads all element values into a gamepad through the
 * conversion functions and raises the packet number only when the reading changes.
 */
#include "xinput1_3/xinput.h"
#include "common/hidDeviceList.h"
#include "common/logging.h"
#include "common/winerror.h"
#include "xinput1_3/xinputConversions.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr DWORD ERROR_DEVICE_NOT_CONNECTED = 0x48F;
constexpr DWORD kUsers = 4;
constexpr DWORD kFlagGamepad = 1;
constexpr BYTE kDevTypeGamepad = 1;
constexpr BYTE kDevSubTypeGamepad = 1;
// Controllers with this HID vendor id are read with the Xbox 360 layout (x360); every other vendor
// gets the generic one.
constexpr unsigned kMicrosoftVendor = 0x045E;
// Elements read per report; pads have a few dozen.
constexpr int kMaxElements = 256;

// One per user index: device is null while nothing is assigned, and serial outlives it so the same
// controller reclaims its index.
struct Slot {
    HidDeviceRef device;
    // The last controller put here, kept across unplugging.
    std::optional<std::string> serial;
    bool x360 = false;
    // Zero means nothing reported yet, so the first successful read always yields packet 1.
    DWORD packetNumber = 0;
    // Compared bytewise with each new reading to decide whether the packet number advances.
    XINPUT_GAMEPAD lastReported{};
};

// Under HID_UsersLock().
std::array<Slot, kUsers> gSlots;
// Set once by Prepare; nothing shown clears it, so Prepare's reset runs only on the first call.
bool gPrepared = false;
// While true, reads skip the device and give an all-zero gamepad.
bool gDisabled = false;

// Only joystick and gamepad usages get a slot; every other HID device is skipped.
bool UsableController(const recDevice& device)
{
    return device.usage == host::HidUsage::Joystick || device.usage == host::HidUsage::GamePad;
}

// Two passes let a returning controller reclaim its own slot even when a new one comes first in
// the list. Example: slot 0 remembers serial A but is empty, slot 1 is unused, and the list is B
// then A. Pass one puts A in slot 0 and defers B; pass two puts B in slot 1. Devices left over
// once all four slots are full get none.
void RebuildDeviceList()
{
    // All references are dropped first, since a rebuilt list may have replaced the devices they
    // point to.
    for (Slot& slot : gSlots)
        slot.device = nullptr;
    std::vector<HidDeviceRef> newDevices;
    for (HidDeviceRef device = HIDGetFirstDevice(); device; device = HIDGetNextDevice(device)) {
        if (!UsableController(*device))
            continue;
        bool placed = false;
        for (Slot& slot : gSlots) {
            // The !slot.device test keeps two controllers with one serial from sharing a slot; the
            // second is deferred as new.
            if (slot.serial && !slot.device && *slot.serial == device->serial) {
                slot.device = device;
                slot.x360 = device->vendor == kMicrosoftVendor;
                placed = true;
                break;
            }
        }
        if (!placed)
            newDevices.push_back(device);
    }
    for (const HidDeviceRef& device : newDevices) {
        for (Slot& slot : gSlots) {
            if (slot.device)
                continue;
            slot.device = device;
            // The slot now remembers the new controller's serial, forgetting the one it held
            // before.
            slot.serial = device->serial;
            slot.x360 = device->vendor == kMicrosoftVendor;
            break;
        }
    }
}

// Safe to call on every entry: after the first call it returns at once.
void Prepare()
{
    if (gPrepared)
        return;
    for (Slot& slot : gSlots)
        slot = Slot();
    gDisabled = false;
    gPrepared = true;
    HIDBuildDeviceList(0, 0);
    RebuildDeviceList();
}

// A slot whose controller left the list (or whose list was rebuilt) is
// looked for again; a controller plugged in is placed.
void RefreshSlot(DWORD user)
{
    // Only the asked user's slot is checked for a vanished device, but a rebuild reassigns all
    // slots.
    if (gSlots[user].device && !HIDIsValidDevice(gSlots[user].device)) {
        HID_RefreshDeviceList();
        RebuildDeviceList();
    }
    // exchange clears the flag, so one notification causes one rebuild, whether here or in
    // Tick_RebuildDeviceList.
    if (gNewDeviceAddedThroughNotification.exchange(false)) {
        HID_RefreshDeviceList();
        RebuildDeviceList();
    }
}

// The slot's controller as a gamepad; false when it is gone, which empties
// the slot.
bool ReadGamepad(Slot& slot, XINPUT_GAMEPAD* gamepad)
{
    *gamepad = {};
    // Disabled reads count as connected with a neutral gamepad, so GetState still succeeds.
    if (gDisabled)
        return true;
    const recDevice& device = *slot.device;
    int values[kMaxElements];
    // values[i] belongs to device.elements[i]; elements beyond kMaxElements are never read.
    if (!HID_ReadAllValues(device, values, kMaxElements)) {
        // Only the device is dropped; the serial stays so the controller regains this slot when it
        // returns.
        slot.device = nullptr;
        return false;
    }
    int count = std::min(int(device.elements.size()), kMaxElements);
    for (int i = 0; i < count; ++i) {
        const recElement& element = device.elements[size_t(i)];
        // Collection entries carry no value but keep their index, so the indices of values and
        // elements stay aligned.
        if (element.type == host::HidElementType::Collection)
            continue;
        XInput_ApplyElement(element, HID_SignedValue(element, values[i]), slot.x360, gamepad);
    }
    return true;
}

} // namespace

DWORD WINAPI Qin_XInputGetState(DWORD user, XINPUT_STATE* state)
{
    // Arguments are checked before the lock is taken, so a bad call never triggers Prepare.
    if (!state || user >= kUsers)
        return ERROR_BAD_ARGUMENTS;
    std::lock_guard<std::recursive_mutex> guard(HID_UsersLock());
    Prepare();
    RefreshSlot(user);
    Slot& slot = gSlots[user];
    if (!slot.device)
        return ERROR_DEVICE_NOT_CONNECTED;
    XINPUT_GAMEPAD gamepad;
    if (!ReadGamepad(slot, &gamepad))
        return ERROR_DEVICE_NOT_CONNECTED;
    // Example: the first read moves the packet number from 0 to 1 even if everything is zero,
    // unchanged reads keep 1, and the next change gives 2.
    if (slot.packetNumber == 0 || std::memcmp(&gamepad, &slot.lastReported, sizeof gamepad) != 0) {
        slot.lastReported = gamepad;
        ++slot.packetNumber;
    }
    state->dwPacketNumber = slot.packetNumber;
    state->Gamepad = gamepad;
    return ERROR_SUCCESS;
}

// Vibration is ignored; every user index, even an out-of-range one, gets success.
DWORD WINAPI Qin_XInputSetState(DWORD, XINPUT_VIBRATION*)
{
    return ERROR_SUCCESS;
}

DWORD WINAPI Qin_XInputGetCapabilities(DWORD user, DWORD flags, XINPUT_CAPABILITIES* capabilities)
{
    // Only flags 0 and kFlagGamepad are accepted.
    if (!capabilities || flags > kFlagGamepad || user >= kUsers)
        return ERROR_BAD_ARGUMENTS;
    std::lock_guard<std::recursive_mutex> guard(HID_UsersLock());
    Prepare();
    RefreshSlot(user);
    const HidDeviceRef device = gSlots[user].device;
    if (!device)
        return ERROR_DEVICE_NOT_CONNECTED;
    // Flags and Vibration stay zero; Gamepad collects what the elements offer.
    XINPUT_CAPABILITIES answer{};
    answer.Type = kDevTypeGamepad;
    answer.SubType = kDevSubTypeGamepad;
    // Only input elements are walked, and each one marks the control it provides.
    for (const recElement* element = HIDGetFirstDeviceElement(*device, HidTypeMask::Input); element;
         element = HIDGetNextDeviceElement(*device, element, HidTypeMask::Input))
        XInput_ApplyCapability(*element, &answer.Gamepad);
    *capabilities = answer;
    return ERROR_SUCCESS;
}

void WINAPI Qin_XInputEnable(BOOL enable)
{
    std::lock_guard<std::recursive_mutex> guard(HID_UsersLock());
    Prepare();
    // Any nonzero BOOL enables reads; the first call also prepares the slots.
    gDisabled = enable == 0;
}

void PrepareHIDStructures()
{
    std::lock_guard<std::recursive_mutex> guard(HID_UsersLock());
    Prepare();
}

void Tick_RebuildDeviceList()
{
    std::lock_guard<std::recursive_mutex> guard(HID_UsersLock());
    // Does nothing before Prepare has run, and leaves the flag set for the first entry point to
    // handle.
    if (gPrepared && gNewDeviceAddedThroughNotification.exchange(false)) {
        HID_RefreshDeviceList();
        RebuildDeviceList();
    }
}

void ReassignHIDDeviceListBuildingToNewRunLoop(void* runLoop, const void* mode)
{
    std::lock_guard<std::recursive_mutex> guard(HID_UsersLock());
    // The run loop and mode are stored even when no list exists yet.
    gRunLoopToUse = runLoop;
    gRunLoopModeToUse = mode;
    if (!HIDHaveDeviceList())
        return;
    // Cleared before the old list is released, so a notification pending from it causes no second
    // rebuild.
    gNewDeviceAddedThroughNotification = false;
    HIDReleaseDeviceList();
    HIDBuildDeviceList(0, 0);
    RebuildDeviceList();
}
