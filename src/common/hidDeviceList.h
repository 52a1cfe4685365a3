// The HID device-list kit the input DLLs share, over the host's list of
// game controllers. A build takes a snapshot of the host's devices; the
// records are counted, so one held across a rebuild is answered as no
// longer valid (HIDIsValidDevice) and is never freed under its holder.
// Element values are read live from the host. Every call is safe from any
// thread.
#pragma once

#include "host/hid.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct recDevice {
    std::uint32_t hostId = 0;
    unsigned vendor = 0;
    unsigned product = 0;
    unsigned usagePage = 0;
    unsigned usage = 0;
    std::string name;
    std::string serial;
    int axes = 0;
    int buttons = 0;
    int hats = 0;
    std::vector<host::HidElement> elements;
    // The build this record came from, and its place there.
    std::uint64_t listGeneration = 0;
    size_t listIndex = 0;
};
using HidDeviceRef = std::shared_ptr<const recDevice>;
using recElement = host::HidElement;

// Element type masks of the walks.
namespace HidTypeMask {
constexpr unsigned Input = 2;
constexpr unsigned Output = 4;
constexpr unsigned Feature = 8;
constexpr unsigned Collection = 16;
constexpr unsigned IO = Input | Output | Feature;
constexpr unsigned All = IO | Collection;
} // namespace HidTypeMask

// Raised whenever a device joins the list (a build that finds one, or one
// plugged in later); read and cleared by XInput.
extern std::atomic<bool> gNewDeviceAddedThroughNotification;
// Where hot-plug notifications would be delivered: kept for callers that
// set them; the host delivers them on its main thread whatever they say.
extern void* gRunLoopToUse;
extern const void* gRunLoopModeToUse;

void HIDReportErrorNum(const char* message, long number);
void HIDReportError(const char* message);

// usagePage and usage 0 take every device; otherwise only devices with
// that primary usage page (and usage, when not 0).
bool HIDBuildDeviceList(unsigned usagePage, unsigned usage);
void HIDReleaseDeviceList();
bool HIDHaveDeviceList();
HidDeviceRef HIDGetFirstDevice();
HidDeviceRef HIDGetNextDevice(const HidDeviceRef& device);
// A record of the current list whose device is still attached.
bool HIDIsValidDevice(const HidDeviceRef& device);
// The device's elements whose type matches the mask, in order; null at the
// end. The element lives as long as the caller holds its device.
const recElement* HIDGetFirstDeviceElement(const recDevice& device, unsigned typeMask);
const recElement* HIDGetNextDeviceElement(const recDevice& device, const recElement* element, unsigned typeMask);
// The element's current value; 0 when the device is gone or the element
// is not in its tree.
long HIDGetElementValue(const recDevice& device, const recElement& element);
// Builds the list of every device again only when the host's devices
// changed since the last build (or there is none); whether it did.
bool HID_RefreshDeviceList();
// The one lock of the kit's users: XInput's slots and DirectInput's found
// controller change only under it.
std::recursive_mutex& HID_UsersLock();
// All of the device's element values by element index; false when gone.
bool HID_ReadAllValues(const recDevice& device, int* values, int capacity);
// The value sign rule on its own: an element with a negative logical
// minimum reads a value above its maximum as negative.
long HID_SignedValue(const recElement& element, long value);
