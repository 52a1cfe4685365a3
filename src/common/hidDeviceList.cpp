/*
 * Keeps a locked, counted snapshot of the host's HID devices and walks it. HIDBuildDeviceList
 * copies each matching host device into a shared recDevice stamped with the list's generation and
 * its index in the list. HIDGetFirstDevice and HIDGetNextDevice walk the list by that index. Every
 * rebuild or release bumps the generation, so older records stop walking and fail
 * HIDIsValidDevice. Element walks and value reads use a record's own element vector and read
 * values from the host by cookie, and HID_RefreshDeviceList rebuilds only when the host's change
 * count has moved since the last build.
 */
#include "common/hidDeviceList.h"
#include "common/logging.h"

#include <mutex>

std::atomic<bool> gNewDeviceAddedThroughNotification{false};
void* gRunLoopToUse = nullptr;
const void* gRunLoopModeToUse = nullptr;

namespace {

// The run-loop mode a first build stores, as the platform's default mode.
constexpr char kDefaultRunLoopMode[] = "kCFRunLoopDefaultMode";

// All fields are guarded by the mutex: `have` says a build stands, and `generation` grows with
// each build or release, so it names which records belong to `devices`.
struct DeviceListState {
    std::mutex lock;
    bool have = false;
    std::uint64_t generation = 0;
    // The host's change count the list was copied at.
    std::uint64_t hostChanges = 0;
    std::vector<HidDeviceRef> devices;
};

DeviceListState& State()
{
    // Allocated once and never freed, so the state stays usable while other statics are torn down
    // at exit.
    static DeviceListState* state = new DeviceListState;
    return *state;
}

void NoteDeviceAdded()
{
    gNewDeviceAddedThroughNotification.store(true, std::memory_order_release);
}

// Input kinds map to the Input mask bit and collections to the Collection bit; any other type maps
// to 0, which no mask matches.
unsigned MaskOf(unsigned type)
{
    switch (type) {
    case host::HidElementType::InputMisc:
    case host::HidElementType::InputButton:
    case host::HidElementType::InputAxis: return HidTypeMask::Input;
    case host::HidElementType::Collection: return HidTypeMask::Collection;
    default: return 0;
    }
}

// A linear scan from index `from`; a `from` at or past the end gives null at once.
const recElement* NextMatching(const recDevice& device, size_t from, unsigned typeMask)
{
    for (size_t i = from; i < device.elements.size(); ++i)
        if (MaskOf(device.elements[i].type) & typeMask)
            return &device.elements[i];
    return nullptr;
}

} // namespace

void HIDReportErrorNum(const char* message, long number)
{
    // Logged at level 15 (error), with the number both in decimal and as the hex of its unsigned
    // bits.
    Qin_Log(15, "%s #%ld (0x%lx)", message, number, static_cast<unsigned long>(number));
}

void HIDReportError(const char* message)
{
    Qin_Log(15, "%s", message);
}

bool HIDBuildDeviceList(unsigned usagePage, unsigned usage)
{
    // A mode a caller set before the first build is kept; only an unset mode gets the default.
    if (!gRunLoopModeToUse)
        gRunLoopModeToUse = kDefaultRunLoopMode;
    host::HidDeviceList::SetAddedHandler(NoteDeviceAdded);
    host::HidDeviceList::Start();
    // Read before the copy: a change in between makes the next refresh
    // build again.
    std::uint64_t hostChanges = host::HidDeviceList::ChangeCount();
    std::vector<host::HidDevice> found = host::HidDeviceList::Devices();
    DeviceListState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    state.hostChanges = hostChanges;
    state.devices.clear();
    ++state.generation;
    for (host::HidDevice& device : found) {
        // A page of 0 takes every device, whatever `usage` says. With page 1 and usage 5, a device
        // of page 1 and usage 4 is skipped; with page 1 and usage 0, every page-1 device is kept.
        if (usagePage != 0 && (device.usagePage != usagePage || (usage != 0 && device.usage != usage)))
            continue;
        auto record = std::make_shared<recDevice>();
        record->hostId = device.id;
        record->vendor = device.vendor;
        record->product = device.product;
        record->usagePage = device.usagePage;
        record->usage = device.usage;
        record->name = std::move(device.name);
        record->serial = std::move(device.serial);
        record->axes = device.axes;
        record->buttons = device.buttons;
        record->hats = device.hats;
        record->elements = std::move(device.elements);
        // HIDGetNextDevice and HIDIsValidDevice later check this record against the generation and
        // index stored here.
        record->listGeneration = state.generation;
        record->listIndex = state.devices.size();
        state.devices.push_back(std::move(record));
        // Raised once per kept device, so a build that finds any device signals XInput just as a
        // hot-plug would.
        NoteDeviceAdded();
    }
    state.have = true;
    return true;
}

void HIDReleaseDeviceList()
{
    DeviceListState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    state.devices.clear();
    ++state.generation;
    state.have = false;
}

bool HID_RefreshDeviceList()
{
    {
        DeviceListState& state = State();
        std::lock_guard<std::mutex> guard(state.lock);
        // No rebuild happens when a list stands and the host has changed nothing since it was
        // copied.
        if (state.have && state.hostChanges == host::HidDeviceList::ChangeCount())
            return false;
    }
    // The lock is dropped before rebuilding because HIDBuildDeviceList takes the same
    // non-recursive mutex.
    HIDBuildDeviceList(0, 0);
    return true;
}

std::recursive_mutex& HID_UsersLock()
{
    static std::recursive_mutex* lock = new std::recursive_mutex;
    return *lock;
}

bool HIDHaveDeviceList()
{
    DeviceListState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.have;
}

HidDeviceRef HIDGetFirstDevice()
{
    DeviceListState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.devices.empty() ? nullptr : state.devices.front();
}

HidDeviceRef HIDGetNextDevice(const HidDeviceRef& device)
{
    if (!device)
        return nullptr;
    DeviceListState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    size_t next = device->listIndex + 1;
    // A record from an older build gets null even when its index is in range: index 2 of
    // generation 3 says nothing about position 3 of generation 4.
    if (device->listGeneration != state.generation || next >= state.devices.size())
        return nullptr;
    return state.devices[next];
}

bool HIDIsValidDevice(const HidDeviceRef& device)
{
    if (!device)
        return false;
    {
        DeviceListState& state = State();
        std::lock_guard<std::mutex> guard(state.lock);
        if (device->listGeneration != state.generation)
            return false;
    }
    // Attachment is asked of the host outside the list lock, so a record of the current list whose
    // device was unplugged is still invalid.
    return host::HidDeviceList::IsAttached(device->hostId);
}

const recElement* HIDGetFirstDeviceElement(const recDevice& device, unsigned typeMask)
{
    return NextMatching(device, 0, typeMask);
}

const recElement* HIDGetNextDeviceElement(const recDevice& device, const recElement* element, unsigned typeMask)
{
    // Only an element inside this device's own vector has a position to continue from; its index
    // plus one starts the scan.
    if (!element || element < device.elements.data() || element >= device.elements.data() + device.elements.size())
        return nullptr;
    return NextMatching(device, size_t(element - device.elements.data()) + 1, typeMask);
}

long HID_SignedValue(const recElement& element, long value)
{
    // Example: min -128, max 127 and raw value 200 give 200 - 128 - 127 - 1 = -56, the 8-bit
    // two's-complement reading. A min of 0, or a value within range, passes unchanged.
    if (element.min < 0 && value > element.max)
        return value + element.min - element.max - 1;
    return value;
}

long HIDGetElementValue(const recDevice& device, const recElement& element)
{
    // An element from another device's vector, or a copy of one, fails this test and reads 0
    // without asking the host.
    bool inTree = &element >= device.elements.data() && &element < device.elements.data() + device.elements.size();
    int value = 0;
    if (!inTree)
        return 0;
    // A failed host read also answers 0.
    if (!host::HidDeviceList::ReadValue(device.hostId, element.cookie, &value))
        return 0;
    return HID_SignedValue(element, value);
}

bool HID_ReadAllValues(const recDevice& device, int* values, int capacity)
{
    return host::HidDeviceList::ReadValues(device.hostId, values, capacity);
}
