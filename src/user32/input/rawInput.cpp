// Raw input's registrations, its two emulated devices, the pending records
// and the mouse records.
#include "user32/input/rawInput.h"

#include "common/inputReceivers.h"
#include "common/logging.h"
#include "user32/applicationServices.h"
#include "user32/input/keyTables.h"
#include "user32/input/rawInputRecords.h"
#include "user32/messages/messageQueue.h"
#include "user32/windows/windowState.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <deque>
#include <iterator>
#include <mutex>
#include <vector>

namespace {

constexpr WORD kGenericDesktopPage = 1;
constexpr WORD kMouseUsage = 2;
constexpr WORD kKeyboardUsage = 6;
constexpr float kWheelNotch = 120.0f;
constexpr int kMaximumWheelNotches = 10;
constexpr int kHighestMouseButton = 4;
// Record handles count up from here; a handle is never given twice, so a
// record read (or dropped) once answers -1 ever after.
constexpr DWORD kFirstRecordHandle = 0x52490001;

struct RawInputDeviceData {
    DWORD handle;
    const char* name;
    WORD usage;
    // Read by the dispatcher on the main thread.
    std::atomic<bool> enabled{false};
    bool inputSink = false;
    std::atomic<HWND> target{nullptr};
};

struct PendingRecord {
    DWORD handle;
    RAWINPUT record;
};

RawInputDeviceData gRawInputKeyboard{kRawInputKeyboardHandle, "Qin_RawInputKeyboard", kKeyboardUsage};
RawInputDeviceData gRawInputMouse{kRawInputMouseHandle, "Qin_RawInputMouse", kMouseUsage};

// Registrations change on game threads, one call at a time.
std::mutex gRegistrationMutex;
std::vector<RAWINPUTDEVICE> gRawInputDeviceRegistrations;
// Written under the registration mutex, read by the main thread.
std::atomic<int> gRawInputMouseDeltaReg{-1};

// The pending records, oldest first, in handle order.
std::mutex gRawInputMutex;
std::deque<PendingRecord> gRawInputEvents;
DWORD gNextRecordHandle = kFirstRecordHandle;
bool gOverflowReported = false;

// Main thread only.
float gMouseWheelRemainder = 0;

// The host key codes of F1 to F13, and which of them raw input saw go down
// and not up: the host may keep the key-up of a function key pressed with
// the Function modifier.
constexpr unsigned gFunctionKeysKeycodes[] = {122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111, 105};
constexpr size_t kFunctionKeys = std::size(gFunctionKeysKeycodes);
std::atomic<bool> gFunctionKeysPressedState[kFunctionKeys];
bool gRawInputInitialized = false;
constexpr unsigned kExtendedScanCode = 0x100;
constexpr WORD kNoMakeCode = 0xFFFF;

RawInputDeviceData& DataOf(RawInputDevice device)
{
    return device == RawInputDevice::Keyboard ? gRawInputKeyboard : gRawInputMouse;
}

bool Concerns(const RAWINPUTDEVICE& entry, const RawInputDeviceData& device)
{
    return entry.usUsagePage == kGenericDesktopPage &&
           ((entry.dwFlags & RIDEV_PAGEONLY) || entry.usUsage == device.usage);
}

// Enabled, input sink and target from the registrations: the last
// including registration names the target, and any excluding one wins.
void Recompute(RawInputDeviceData& device)
{
    bool enabled = false;
    bool inputSink = false;
    HWND target = nullptr;
    for (const RAWINPUTDEVICE& entry : gRawInputDeviceRegistrations) {
        if ((entry.dwFlags & RIDEV_EXCLUDE) || !Concerns(entry, device))
            continue;
        enabled = true;
        inputSink = inputSink || (entry.dwFlags & RIDEV_INPUTSINK);
        target = entry.hwndTarget;
    }
    for (const RAWINPUTDEVICE& entry : gRawInputDeviceRegistrations) {
        if (!(entry.dwFlags & RIDEV_EXCLUDE) || !Concerns(entry, device))
            continue;
        enabled = false;
        inputSink = false;
        target = nullptr;
    }
    device.inputSink = inputSink;
    device.target.store(target);
    device.enabled.store(enabled);
}

void Remove(const RAWINPUTDEVICE& removal)
{
    auto matches = [&](const RAWINPUTDEVICE& entry) {
        return entry.usUsagePage == removal.usUsagePage &&
               ((removal.dwFlags & RIDEV_PAGEONLY) || entry.usUsage == removal.usUsage);
    };
    std::vector<RAWINPUTDEVICE>& list = gRawInputDeviceRegistrations;
    // The last registration fills the freed slot, which is examined again.
    for (size_t slot = 0; slot < list.size();) {
        if (!matches(list[slot])) {
            ++slot;
            continue;
        }
        list[slot] = list.back();
        list.pop_back();
    }
}

// A usage page and usage have one registration, as on Windows: a game that
// registers every frame keeps one entry. The new one goes last, so that it
// names the target as the latest registration does.
void Register(const RAWINPUTDEVICE& entry)
{
    std::erase_if(gRawInputDeviceRegistrations, [&](const RAWINPUTDEVICE& registered) {
        return registered.usUsagePage == entry.usUsagePage && registered.usUsage == entry.usUsage;
    });
    gRawInputDeviceRegistrations.push_back(entry);
}

// The motion of raw input's slot since its last read.
void ReadMotionSlot(int* dx, int* dy)
{
    std::lock_guard<host::LightMutex> guard(InputReceivers_Lock());
    WindowLayerApp().GetLastMouseDelta(gRawInputMouseDeltaReg, dx, dy);
}

// The motion since the last read; nothing without a registration.
void ReadMotion(RAWMOUSE* mouse)
{
    int dx = 0, dy = 0;
    ReadMotionSlot(&dx, &dy);
    mouse->lLastX = dx;
    mouse->lLastY = dy;
}

std::deque<PendingRecord>::iterator FindPending(DWORD handle)
{
    auto found = std::lower_bound(gRawInputEvents.begin(), gRawInputEvents.end(), handle,
                                  [](const PendingRecord& pending, DWORD value) { return pending.handle < value; });
    return found != gRawInputEvents.end() && found->handle == handle ? found : gRawInputEvents.end();
}

DWORD Enqueue(const RAWINPUT& record)
{
    std::lock_guard<std::mutex> guard(gRawInputMutex);
    if (gRawInputEvents.size() >= kMaximumPendingRawInput) {
        if (!gOverflowReported)
            Qin_Log(QIN_LOG_WARNING, "The game leaves %u raw input records unread: the oldest are dropped",
                    kMaximumPendingRawInput);
        gOverflowReported = true;
        gRawInputEvents.pop_front();
    } else if (gRawInputEvents.empty()) {
        gOverflowReported = false;
    }
    DWORD handle = gNextRecordHandle++;
    if (gNextRecordHandle == 0)
        gNextRecordHandle = kFirstRecordHandle;
    gRawInputEvents.push_back({handle, record});
    return handle;
}

void Discard(DWORD handle)
{
    std::lock_guard<std::mutex> guard(gRawInputMutex);
    auto found = FindPending(handle);
    if (found != gRawInputEvents.end())
        gRawInputEvents.erase(found);
}

// A button or wheel record, with the motion so far: it is not reported
// again by the next move.
void DeployMouse(WORD buttonFlags, WORD buttonData)
{
    RAWINPUT record = RawInput_NewRecord(RawInputDevice::Mouse);
    record.data.mouse.usFlags = MOUSE_MOVE_RELATIVE;
    record.data.mouse.usButtonFlags = buttonFlags;
    record.data.mouse.usButtonData = buttonData;
    ReadMotion(&record.data.mouse);
    RawInput_Deploy(record, RawInputDevice::Mouse);
}

} // namespace

RAWINPUT RawInput_NewRecord(RawInputDevice device)
{
    RAWINPUT record{};
    record.header.dwType = device == RawInputDevice::Keyboard ? RIM_TYPEKEYBOARD : RIM_TYPEMOUSE;
    record.header.dwSize = sizeof(RAWINPUT);
    record.header.hDevice = reinterpret_cast<HANDLE>(DataOf(device).handle);
    record.header.wParam = RIM_INPUT;
    return record;
}

void RawInput_Deploy(const RAWINPUT& record, RawInputDevice device)
{
    HWND target = DataOf(device).target.load();
    if (!target)
        target = Qin_GetFocus();
    // Posted with no window it would land in the main thread's queue,
    // which nothing reads.
    if (!target)
        return;
    DWORD handle = Enqueue(record);
    if (!Qin_PostMessageA(target, WM_INPUT, RIM_INPUT, LPARAM(handle)))
        Discard(handle);
}

BOOL WINAPI Qin_RegisterRawInputDevices(const RAWINPUTDEVICE* devices, UINT count, UINT)
{
    if (count == 0)
        return TRUE_;
    if (!devices) {
        Qin_Log(QIN_LOG_WARNING, "RegisterRawInputDevices(NULL, %u): no registrations to read", count);
        return FALSE_;
    }
    for (UINT i = 0; i < count; ++i) {
        const RAWINPUTDEVICE& entry = devices[i];
        if ((entry.dwFlags & RIDEV_REMOVE) && entry.hwndTarget) {
            Qin_Log(QIN_LOG_WARNING, "RegisterRawInputDevices(): entry %u removes page %u usage %u with a target "
                                     "window", i, entry.usUsagePage, entry.usUsage);
            return FALSE_;
        }
        if ((entry.dwFlags & RIDEV_PAGEONLY) && entry.usUsage) {
            Qin_Log(QIN_LOG_WARNING, "RegisterRawInputDevices(): entry %u asks for a whole page with usage %u", i,
                    entry.usUsage);
            return FALSE_;
        }
    }
    std::lock_guard<std::mutex> guard(gRegistrationMutex);
    if (!gRawInputInitialized) {
        for (std::atomic<bool>& pressed : gFunctionKeysPressedState)
            pressed.store(false);
        gRawInputInitialized = true;
    }
    for (UINT i = 0; i < count; ++i) {
        const RAWINPUTDEVICE& entry = devices[i];
        Qin_Log(QIN_LOG_DEBUG, "RegisterRawInputDevices(): page %u usage %u flags 0x%x target %p", entry.usUsagePage,
                entry.usUsage, entry.dwFlags, static_cast<void*>(entry.hwndTarget));
        if (entry.dwFlags & RIDEV_REMOVE)
            Remove(entry);
        else
            Register(entry);
    }
    Recompute(gRawInputKeyboard);
    Recompute(gRawInputMouse);
    bool mouseEnabled = gRawInputMouse.enabled.load();
    if (mouseEnabled && gRawInputMouseDeltaReg < 0) {
        gRawInputMouseDeltaReg = WindowLayerApp().RegisterForMouseDelta();
        if (gRawInputMouseDeltaReg < 0)
            Qin_Log(QIN_LOG_WARNING, "Raw input found no free mouse-motion slot: its mouse records carry no motion");
    } else if (!mouseEnabled && gRawInputMouseDeltaReg >= 0) {
        WindowLayerApp().UnregisterForMouseDelta(gRawInputMouseDeltaReg);
        gRawInputMouseDeltaReg = -1;
    }
    return TRUE_;
}

UINT WINAPI Qin_GetRawInputData(HRAWINPUT record, UINT command, void* data, UINT* size, UINT headerSize)
{
    constexpr UINT kFailed = UINT(-1);
    if (!size || !record || headerSize != sizeof(RAWINPUTHEADER)) {
        Qin_Log(QIN_LOG_WARNING, "GetRawInputData(%p, 0x%x, %p, %p, %u): no record, no size or a header size "
                                 "other than 16", record, command, data, static_cast<void*>(size), headerSize);
        return kFailed;
    }
    UINT wanted;
    if (command == RID_HEADER) {
        wanted = sizeof(RAWINPUTHEADER);
    } else if (command == RID_INPUT) {
        wanted = sizeof(RAWINPUT);
    } else {
        Qin_Log(QIN_LOG_WARNING, "GetRawInputData(%p): unknown command 0x%x", record, command);
        return kFailed;
    }
    DWORD handle = DWORD(reinterpret_cast<std::uintptr_t>(record));
    // The copy happens under the lock, so two readers of one handle
    // cannot both copy it: the second finds it gone.
    std::lock_guard<std::mutex> guard(gRawInputMutex);
    auto pending = FindPending(handle);
    if (pending == gRawInputEvents.end()) {
        Qin_Log(QIN_LOG_DEBUG, "GetRawInputData(%p): no such record, or it was read already", record);
        return kFailed;
    }
    if (!data) {
        *size = wanted;
        return 0;
    }
    if (*size < wanted) {
        Qin_Log(QIN_LOG_DEBUG, "GetRawInputData(%p): %u bytes given, %u needed", record, *size, wanted);
        return kFailed;
    }
    std::memcpy(data, &pending->record, wanted);
    gRawInputEvents.erase(pending);
    return wanted;
}

BOOL NeedRawInputFromMouse()
{
    return gRawInputMouse.enabled.load(std::memory_order_relaxed) ? TRUE_ : FALSE_;
}

BOOL NeedRawInputFromKeyboard()
{
    return gRawInputKeyboard.enabled.load(std::memory_order_relaxed) ? TRUE_ : FALSE_;
}

void RawInput_ProcessMouseMoved()
{
    int dx = 0, dy = 0;
    ReadMotionSlot(&dx, &dy);
    if (dx == 0 && dy == 0)
        return;
    RAWINPUT record = RawInput_NewRecord(RawInputDevice::Mouse);
    record.data.mouse.usFlags = MOUSE_MOVE_RELATIVE;
    record.data.mouse.lLastX = dx;
    record.data.mouse.lLastY = dy;
    RawInput_Deploy(record, RawInputDevice::Mouse);
}

void RawInput_ProcessMouseButton(int button, int down)
{
    if (button < 0 || button > kHighestMouseButton)
        return;
    DeployMouse(WORD(1u << (2 * button + (down ? 0 : 1))), 0);
}

void RawInput_ProcessMouseWheel(float amount)
{
    if (amount == 0)
        return;
    float total = amount + gMouseWheelRemainder;
    float sign = total >= 0 ? 1.0f : -1.0f;
    float magnitude = std::fabs(total);
    int notches = int(std::floor(magnitude / kWheelNotch));
    gMouseWheelRemainder = sign * (magnitude - float(notches) * kWheelNotch);
    if (notches == 0)
        return;
    // Notches beyond ten are dropped, not carried.
    notches = std::min(notches, kMaximumWheelNotches);
    DeployMouse(RI_MOUSE_WHEEL, WORD(std::int16_t(sign * float(notches) * kWheelNotch)));
}

void RawInput_ProcessKeyboard(unsigned hostKeyCode, int down)
{
    RAWINPUT record = RawInput_NewRecord(RawInputDevice::Keyboard);
    RAWKEYBOARD& key = record.data.keyboard;
    key.Flags = down ? RI_KEY_MAKE : RI_KEY_BREAK;
    int scanCode = Qin_KeyCodeToScanCode(hostKeyCode);
    if (scanCode < 0) {
        Qin_Log(QIN_LOG_ERROR, "Unknown key code %u in ProcessKeyboard!! Please add translation to the table in "
                               "Qin_KeyCodeToScanCode.", hostKeyCode);
        key.MakeCode = kNoMakeCode;
    } else {
        key.MakeCode = WORD(scanCode & 0xFF);
        if (scanCode & kExtendedScanCode)
            key.Flags |= RI_KEY_E0;
    }
    key.VKey = WORD(Qin_KeyCodeToVirtualKey(hostKeyCode));
    key.Message = down ? WM_KEYDOWN : WM_KEYUP;
    for (size_t i = 0; i < kFunctionKeys; ++i)
        if (gFunctionKeysKeycodes[i] == hostKeyCode)
            gFunctionKeysPressedState[i].store(down != 0);
    RawInput_Deploy(record, RawInputDevice::Keyboard);
}

void RawInput_ReleasePressedFunctionKeys()
{
    for (size_t i = 0; i < kFunctionKeys; ++i)
        if (gFunctionKeysPressedState[i].load())
            RawInput_ProcessKeyboard(gFunctionKeysKeycodes[i], 0);
}
