// The host's game controllers as a HID device list: each attached joystick
// or game pad with the vendor, product, usage, serial and the element tree
// a HID pad would report, and the current value of every element. The main
// thread keeps the list from the host's events; every call here is safe
// from any thread and copies what it answers, so nothing a caller holds is
// freed under it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

// Element kinds, numbered as HID element trees number them.
namespace HidElementType {
constexpr unsigned InputMisc = 1;
constexpr unsigned InputButton = 2;
constexpr unsigned InputAxis = 3;
constexpr unsigned Collection = 513;
} // namespace HidElementType

namespace HidUsage {
constexpr unsigned PageGenericDesktop = 1;
constexpr unsigned PageButton = 9;
constexpr unsigned Joystick = 4;
constexpr unsigned GamePad = 5;
constexpr unsigned X = 0x30;
constexpr unsigned Slider = 0x36;
constexpr unsigned HatSwitch = 0x39;
} // namespace HidUsage

struct HidElement {
    // Unique within its device; elements are listed in cookie order, from 1.
    unsigned cookie = 0;
    unsigned type = 0;
    unsigned usagePage = 0;
    unsigned usage = 0;
    int min = 0;
    int max = 0;
    int scaledMin = 0;
    int scaledMax = 0;
    bool relative = false;
};

struct HidDevice {
    // Never reused: a device unplugged and plugged in again gets a new id.
    std::uint32_t id = 0;
    unsigned vendor = 0;
    unsigned product = 0;
    unsigned usagePage = HidUsage::PageGenericDesktop;
    unsigned usage = 0; // HidUsage::GamePad or HidUsage::Joystick
    std::string name;
    // The host's serial, else one made from the model, so the same model
    // plugged in again counts as the same pad.
    std::string serial;
    std::vector<HidElement> elements;
    int axes = 0;
    int buttons = 0;
    int hats = 0;
};

class HidDeviceList {
public:
    // Starts watching the host's pads, once per application run: the list
    // is empty until then, and a run that never asks pays nothing for them.
    // Any thread; the devices attached now are in the list on return.
    static void Start();
    // The attached devices in the order they were found.
    static std::vector<HidDevice> Devices();
    // Whether the device is still attached.
    static bool IsAttached(std::uint32_t id);
    // The current value of every element of the device, by element index
    // (cookie − 1), into `values` (at most `capacity`); false once the
    // device is gone.
    static bool ReadValues(std::uint32_t id, int* values, int capacity);
    // One element's current value; false when the device is gone or has
    // no such element.
    static bool ReadValue(std::uint32_t id, unsigned cookie, int* value);

    // Counts every device added or removed: a list copied when it read
    // some count is still the host's while the count stays.
    static std::uint64_t ChangeCount();

    // Called on the main thread for every device added (hot-plug), after it
    // joined the list. Set by the layer above, from any thread.
    using AddedHandler = void (*)();
    static void SetAddedHandler(AddedHandler handler);
};

} // namespace host
