/*
 * Presents the first suitable HID controller to games as a DirectInput 8 game-controller device,
 * with force-feedback effects and a joystick-configuration object that only answer.
 * GetAttachedGameController scans a refreshed device list and remembers the pad in gFoundGamepad,
 * which DirectInput_CreateGamepad reuses while it stays valid. SetDataFormat keeps a copy of the
 * game's format, and BuildMapping pairs each format object with one unused element. The result is
 * a list of ElementsOffset records that GetDeviceState walks to fill the game's packet, passing
 * each value through the hat or axis converter with the range and dead zone that SetProperty
 * stored in that record. Every method that touches the controller first takes HID_UsersLock() and
 * calls CheckController. That call finds the pad again when its record went stale and rebuilds the
 * mapping when the host device changed.
 */
#include "dinput8/gamepad8.h"

#include "common/guids.h"
#include "common/logging.h"
#include "dinput8/directInput8.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

// Set by GetAttachedGameController whenever a pad is found; DirectInput_CreateGamepad reuses it as
// long as HIDIsValidDevice accepts it.
HidDeviceRef gFoundGamepad;

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// GetCapabilities reports these flags for every controller, whatever its elements.
constexpr DWORD kGamepadCapsFlags = 5; // attached, polled
// A HID device of the first subtype (DI8DEVTYPEJOYSTICK_STANDARD and the
// gamepad's own).
constexpr DWORD kHidStandardSubtype = 0x10100;
// DIJOYSTATE: the button array starts at 48; only its first 21 bytes are
// read as buttons.
constexpr DWORD kButtonArray = 48;
// 48 + 20, the last of the 21 button bytes. GetDeviceState writes any one-byte object at or below
// this offset as a button byte; the lower bound of 48 is not checked.
constexpr DWORD kLastButtonByte = 68;
// In DIJOYSTATE the POV DWORDs follow the six axes and two sliders, so Objects places hat i at 32
// + 4 * i: 32, 36 and so on.
constexpr DWORD kPovArray = 32;
// Objects reports at most this many buttons; button elements beyond it are left out of
// enumeration.
constexpr int kMaxEnumeratedButtons = 32;
// The largest dead zone SetProperty accepts. Here it gives a threshold of 10000 / 8000 = 1.25,
// above the distance of 1 that a value at either end of the scaled range reaches, so such an axis
// reads its centre.
constexpr DWORD kMaxDeadZone = 10000;
// The dead zone is a share of the half range, in eight-thousandths.
constexpr float kDeadZoneScale = 8000.0f;

// One DirectInput axis: the HID usage that matches it, the format GUID that asks for it, its
// DIJOYSTATE offset, the flags and name that Objects reports, and the log line BuildMapping prints
// when it maps one.
struct AxisObject {
    unsigned usage;
    const GUID* guid;
    DWORD offset;
    DWORD flags;
    const char* name;
    const char* addedLine;
};

// Scanned linearly by UsageOfGuid, AddedLine and Objects. An element is enumerated as an axis only
// if its usage appears here, and always at this row's fixed offset, whatever the game's format
// says.
constexpr AxisObject kAxes[] = {
    {0x30, &GUID_XAxis, 0, 0x100, "X Axis", "added axis x, offset %d, size %d"},
    {0x31, &GUID_YAxis, 4, 0x100, "Y Axis", "added axis y, offset %d, size %d"},
    {0x32, &GUID_ZAxis, 8, 0x400, "Z Axis", "added axis z, offset %d, size %d"},
    {0x33, &GUID_RxAxis, 12, 0x100, "X Rotation", "added rotation x, offset %d, size %d"},
    {0x34, &GUID_RyAxis, 16, 0x100, "Y Rotation", "added rotation y, offset %d, size %d"},
    {0x35, &GUID_RzAxis, 20, 0x400, "Z Rotation", "added rotation z, offset %d, size %d"},
    {0x36, &GUID_Slider, 24, 0x100, "Slider", "added slider, offset %d, size %d"},
};

// A device needs at least one button, at least one axis and a joystick or game-pad usage; for
// example, a pad with axes but no buttons is passed over.
bool SuitableController(const recDevice& device)
{
    return device.buttons > 0 && device.axes > 0 &&
           (device.usage == host::HidUsage::Joystick || device.usage == host::HidUsage::GamePad);
}

// Used by both Objects and BuildMapping, so enumeration and mapping agree on what counts as a
// button: an input button on the button page.
bool IsButton(const recElement& element)
{
    return element.type == host::HidElementType::InputButton && element.usagePage == host::HidUsage::PageButton;
}

// The element usage a format object's GUID asks for; 0 for none.
unsigned UsageOfGuid(const GUID* guid)
{
    // With a null GUID the usage is 0, and BuildMapping then never maps the object.
    if (!guid)
        return 0;
    for (const AxisObject& axis : kAxes)
        if (*guid == *axis.guid)
            return axis.usage;
    // Any GUID outside the table other than GUID_POV, for example GUID_Unknown, yields 0 and stays
    // unmapped.
    return *guid == GUID_POV ? host::HidUsage::HatSwitch : 0;
}

const char* AddedLine(unsigned usage)
{
    for (const AxisObject& axis : kAxes)
        if (axis.usage == usage)
            return axis.addedLine;
    // BuildMapping passes only usages that UsageOfGuid returned, so any usage missing from the
    // table is the hat switch.
    return "added hatswitch, offset %d, size %d";
}

DWORD AxisId(const recElement& element)
{
    // Elements that are not generic-desktop X through Slider get id 0. BuildMapping stores the
    // same 0 for button records.
    if (element.usagePage != host::HidUsage::PageGenericDesktop || element.usage < host::HidUsage::X ||
        element.usage > host::HidUsage::Slider)
        return 0;
    // The instance is the usage's distance from X, shifted into place, plus the absolute or
    // relative axis bit. For example, Y sits one usage above X, so it gets instance 1 with
    // DIDFT_ABSAXIS when it is not relative.
    return ((element.usage - host::HidUsage::X) << DIDFT_INSTANCE_SHIFT) |
           (element.relative ? DIDFT_RELAXIS : DIDFT_ABSAXIS);
}

// The size is always logged as 4, and the null state reads Y only for a hat switch.
void LogElement(size_t index, const recElement& element)
{
    Qin_Log(QIN_LOG_INFO, "elem 0x%x: type = %u, usagePage = %d, usage = %d, min = %d, max = %d, scaledMin = %d, "
                          "scaledMax = %d, size = %d, relative: %c, wrapping: N, non-linear: N, preferred state: N, "
                          "null state: %c, units: 0, unitsExp: 0, name: ''",
            unsigned(index), element.type, int(element.usagePage), int(element.usage), element.min, element.max,
            element.scaledMin, element.scaledMax, 4, element.relative ? 'Y' : 'N',
            element.usage == host::HidUsage::HatSwitch ? 'Y' : 'N');
}

// The record is zeroed first, so any field the caller leaves alone, such as the force-feedback
// values of a button, reads 0. dwSize is always the full record size.
void StartObject(DIDEVICEOBJECTINSTANCEA* record, const GUID& type, DWORD offset, DWORD dwType)
{
    std::memset(record, 0, sizeof *record);
    record->dwSize = sizeof *record;
    record->guidType = type;
    record->dwOfs = offset;
    record->dwType = dwType;
}

// Records games pass come in DirectInput 3's shorter size or the whole
// one; anything else is refused, logged with the method's name.
template <class Record>
bool KnownRecordSize(const Record* record, DWORD dx3Size, const char* method)
{
    // A null record is refused and logged as 0 bytes. For example, a DIDEVCAPS sized up to
    // dwFFSamplePeriod is accepted, but one a byte longer is refused.
    if (record && (record->dwSize == dx3Size || record->dwSize == sizeof(Record)))
        return true;
    Qin_Log(QIN_LOG_WARNING, "DirectInputGamepadDevice8Imp::%s(): a record of %u bytes refused", method,
            record ? record->dwSize : 0);
    return false;
}

// As much of the values as the game's record holds; its size stays as the
// game set it.
template <class Record>
void WriteRecord(Record* record, const Record& values)
{
    // Copies everything after the leading dwSize, up to the size the game declared, so a
    // DirectInput 3 record gets only its prefix. This relies on KnownRecordSize having accepted
    // the record first.
    std::memcpy(reinterpret_cast<BYTE*>(record) + sizeof(DWORD), reinterpret_cast<const BYTE*>(&values) + sizeof(DWORD),
                record->dwSize - sizeof(DWORD));
}

} // namespace

HidDeviceRef GetAttachedGameController()
{
    // The lock is recursive, so CheckController can call in here while its caller already holds
    // it. Holding it across the refresh and the scan keeps the list from changing mid-walk.
    Guard guard(HID_UsersLock());
    HID_RefreshDeviceList();
    // The first device in list order that qualifies wins, even when several pads are attached.
    for (HidDeviceRef device = HIDGetFirstDevice(); device; device = HIDGetNextDevice(device)) {
        if (SuitableController(*device)) {
            gFoundGamepad = device;
            return device;
        }
    }
    // gFoundGamepad is left as it was, so an earlier, now invalid pad is still remembered.
    return nullptr;
}

DWORD DirectInput_GamepadDevType(const recDevice& controller)
{
    // SuitableController admits only these two usages, so everything that is not a game pad here
    // is a joystick.
    DWORD type = controller.usage == host::HidUsage::GamePad ? DI8DEVTYPE_GAMEPAD : DI8DEVTYPE_JOYSTICK;
    return type | kHidStandardSubtype;
}

LONG DirectInput_HatValue(const recElement& element, long value)
{
    // A hat without a range (max <= min), or with a reading outside it such as a null state of 8
    // on a 0..7 hat, returns -1, which is 0xFFFFFFFF, centred.
    long lo = element.min, hi = element.max;
    if (hi <= lo || value < lo || value > hi)
        return -1;
    // The reading is scaled onto steps 0..7, truncated, and multiplied by 4500. For a 0..7 hat,
    // value 2 gives 2 * 4500 = 9000.
    return LONG(long((value - lo) * (7.0 / double(hi - lo))) * 4500);
}

LONG DirectInput_AxisValue(const recElement& element, long value, LONG rangeMin, LONG rangeMax, DWORD deadZone)
{
    // The element's value is taken to lie in [-m, m], where m is the larger magnitude of the
    // scaled bounds. For example, scaledMin -128 and scaledMax 127 give m = 128.
    long m = std::max(std::labs(long(element.scaledMin)), std::labs(long(element.scaledMax)));
    // The difference is taken in 64 bits before the float conversion, so a range as wide as the
    // whole LONG span does not overflow.
    float r = float(std::int64_t(rangeMax) - std::int64_t(rangeMin));
    std::int64_t c = std::int64_t(r / 2);
    // With no scaled range the axis reads its centre, which also avoids dividing by zero below.
    if (m == 0)
        return LONG(rangeMin + c);
    volatile float scale = r / float(2 * m);
    // s maps [-m, m] onto [0, r]. With m = 128 and a range of 0..65535: value 0 gives 128 *
    // 255.996 = 32767.5, so 32767, the centre c; value 127 gives 65278.
    std::int64_t s = std::int64_t(float(value + m) * scale);
    // d is the distance from the centre as a share of the half range: 0 at the centre, 1 at either
    // end. For value 127 it is (65278 - 32767) / 32767.5, about 0.992.
    float d = float(std::llabs(s - c)) / (r * 0.5f);
    // With a dead zone of 1000 the threshold is 0.125, so 0.992 passes and the result is 0 +
    // 65278. Any distance at or under the threshold snaps to the centre.
    return LONG(rangeMin + (d > float(deadZone) / kDeadZoneScale ? s : c));
}

void DirectInput_FillGamepadInfo(DIDEVICEINSTANCEA* record, const recDevice& controller)
{
    // Whatever the device, the record is typed as a joystick with a fixed product GUID; only the
    // names and usages come from the controller.
    DirectInput_StartDeviceRecord(record, GUID_Joystick, DirectInput_GamepadDevType(controller));
    record->guidProduct = GUID_QinGamepad;
    // snprintf cuts long controller names to the array size and always terminates them.
    std::snprintf(record->tszInstanceName, sizeof record->tszInstanceName, "%s", controller.name.c_str());
    std::snprintf(record->tszProductName, sizeof record->tszProductName, "%s", controller.name.c_str());
    record->wUsagePage = WORD(controller.usagePage);
    record->wUsage = WORD(controller.usage);
}

HRESULT DirectInput_CreateGamepad(void** device)
{
    HidDeviceRef controller;
    {
        Guard guard(HID_UsersLock());
        // The remembered pad is reused while still valid; otherwise the list is refreshed and
        // scanned again under the same lock.
        controller = HIDIsValidDevice(gFoundGamepad) ? gFoundGamepad : GetAttachedGameController();
    }
    // When no pad is attached, nothing is created and the call fails.
    if (!controller)
        return REGDB_E_CLASSNOTREG;
    return DirectInput_Hand(new DirectInputGamepadDevice8(std::move(controller)), device);
}

// Until SetDataFormat is called, the format is unset and the mapping is empty, so GetDeviceState
// writes only zeros.
DirectInputGamepadDevice8Imp::DirectInputGamepadDevice8Imp(void* wrapper, HidDeviceRef controller)
    : DirectInputDevice8Imp("DirectInputGamepadDevice8Imp", wrapper, IID_IDirectInputDevice8A),
      mController(std::move(controller))
{
}

DirectInputGamepadDevice8Imp::~DirectInputGamepadDevice8Imp()
{
    // Taken because CheckController may refresh the device list; an acquired device is logged as
    // unacquired when it is destroyed.
    Guard guard(HID_UsersLock());
    if (mAcquired && CheckController()) {
        Qin_Log(QIN_LOG_DEBUG, "DirectInput 8 gamepad unacquired.");
        mAcquired = false;
    }
}

bool DirectInputGamepadDevice8Imp::CheckController()
{
    // A stale record is replaced by a fresh scan, which may return a different pad or null.
    if (!HIDIsValidDevice(mController))
        mController = GetAttachedGameController();
    if (!mController)
        return false;
    // A rebuild happens only when a format is set and the host device differs. Records are matched
    // to old ones by offset: an axis at offset 4 keeps its old range and dead zone, while an
    // offset that is new keeps the defaults 0..0xFFFF with no dead zone.
    if (mFormat.IsSet() && mController->hostId != mMappedHostId) {
        // Moved out first because BuildMapping clears mMapping.
        std::vector<ElementsOffset> previous = std::move(mMapping);
        BuildMapping();
        for (ElementsOffset& record : mMapping) {
            for (const ElementsOffset& old : previous) {
                if (old.offset == record.offset) {
                    record.rangeMin = old.rangeMin;
                    record.rangeMax = old.rangeMax;
                    record.deadZone = old.deadZone;
                    // When two old records share an offset, the first one supplies the values.
                    break;
                }
            }
        }
    }
    return true;
}

void DirectInputGamepadDevice8Imp::BuildMapping()
{
    mMapping.clear();
    // Remembered so that CheckController can tell when the mapping belongs to another device.
    mMappedHostId = mController->hostId;
    const recDevice& device = *mController;
    const std::vector<DIOBJECTDATAFORMAT>& objects = mFormat.objects;
    // Each element serves at most one object, and the first object to claim it wins. Two button
    // objects therefore take the first two free button elements in element order.
    std::vector<bool> used(device.elements.size(), false);
    for (size_t i = 0; i < objects.size(); ++i) {
        const DIOBJECTDATAFORMAT& object = objects[i];
        // An object's size is the gap to the next object's offset, capped at 4. For example,
        // button bytes at 48 and 49 give 1 and an axis at 0 followed by 4 gives 4; the last
        // object, or one whose successor does not lie beyond it, gets 4.
        DWORD size = 4;
        if (i + 1 < objects.size() && objects[i + 1].dwOfs > object.dwOfs)
            size = std::min<DWORD>(objects[i + 1].dwOfs - object.dwOfs, 4);
        Qin_Log(QIN_LOG_INFO, "obj %u: GUID %p, type %u (%x), flags %u (%x), offset %u, size %d", unsigned(i),
                static_cast<const void*>(object.pguid), object.dwType, object.dwType, object.dwFlags, object.dwFlags,
                object.dwOfs, int(size));
        bool button = object.dwType & DIDFT_BUTTON;
        // Only axis and POV objects look up a usage from their GUID. An object with neither flag
        // nor the button flag keeps usage 0 and is never mapped.
        unsigned usage = (object.dwType & (DIDFT_AXIS | DIDFT_POV)) ? UsageOfGuid(object.pguid) : 0;
        // The elements are logged once, while the last object is being matched.
        bool last = i + 1 == objects.size();
        bool done = false;
        for (const recElement* element = HIDGetFirstDeviceElement(device, HidTypeMask::IO); element;
             element = HIDGetNextDeviceElement(device, element, HidTypeMask::IO)) {
            size_t index = size_t(element - device.elements.data());
            if (last)
                LogElement(index, *element);
            // After an object is mapped, the loop keeps running only to log the elements for the
            // last object.
            if (done || used[index])
                continue;
            // Buttons are not matched by instance: each button object takes the next free button
            // element.
            if (button && IsButton(*element)) {
                mMapping.push_back({index, object.dwOfs, size, 0, false});
                Qin_Log(QIN_LOG_INFO, "added button, elem 0x%x, offset %d, size %d", unsigned(index),
                        int(object.dwOfs), int(size));
            } else if (!button && usage && element->usage == usage) {
                // Hats are stored with axis true as well, which is what lets GetDeviceState
                // convert them.
                mMapping.push_back({index, object.dwOfs, size, AxisId(*element), true});
                Qin_Log(QIN_LOG_INFO, AddedLine(usage), int(object.dwOfs), int(size));
            } else {
                continue;
            }
            used[index] = true;
            done = true;
        }
    }
}

HRESULT DirectInputGamepadDevice8Imp::Acquire()
{
    Guard guard(HID_UsersLock());
    // The pad is checked before the acquired flag, so a lost pad reports DIERR_INPUTLOST even when
    // the device is already acquired. A repeated Acquire returns S_FALSE.
    if (!CheckController())
        return DIERR_INPUTLOST;
    if (mAcquired)
        return S_FALSE;
    Qin_Log(QIN_LOG_DEBUG, "DirectInput 8 gamepad acquired.");
    mAcquired = true;
    return DI_OK;
}

HRESULT DirectInputGamepadDevice8Imp::Unacquire()
{
    Guard guard(HID_UsersLock());
    if (!CheckController())
        return DIERR_INPUTLOST;
    if (!mAcquired)
        return S_FALSE;
    Qin_Log(QIN_LOG_DEBUG, "DirectInput 8 gamepad unacquired.");
    mAcquired = false;
    return DI_OK;
}

// The window and flags are ignored; only the presence of a pad decides the result.
HRESULT DirectInputGamepadDevice8Imp::SetCooperativeLevel(HWND, DWORD)
{
    Guard guard(HID_UsersLock());
    return CheckController() ? DI_OK : DIERR_INPUTLOST;
}

// Nothing is read here. Values are read afresh in each GetDeviceState call.
HRESULT DirectInputGamepadDevice8Imp::Poll()
{
    Guard guard(HID_UsersLock());
    return CheckController() ? DI_OK : DIERR_INPUTLOST;
}

HRESULT DirectInputGamepadDevice8Imp::GetCapabilities(DIDEVCAPS* caps)
{
    // DirectInput 3's record ends after the hat switches.
    if (!KnownRecordSize(caps, offsetof(DIDEVCAPS, dwFFSamplePeriod), "GetCapabilities"))
        return DIERR_INVALIDPARAM;
    // Bad record sizes are refused before any lock is taken or any pad is looked for.
    Guard guard(HID_UsersLock());
    if (!CheckController())
        return DIERR_INPUTLOST;
    DIDEVCAPS values{};
    values.dwFlags = kGamepadCapsFlags;
    values.dwDevType = DirectInput_GamepadDevType(*mController);
    values.dwAxes = DWORD(mController->axes);
    values.dwButtons = DWORD(mController->buttons);
    values.dwPOVs = DWORD(mController->hats);
    values.dwFirmwareRevision = 1;
    values.dwHardwareRevision = 1;
    WriteRecord(caps, values);
    return DI_OK;
}

HRESULT DirectInputGamepadDevice8Imp::GetDeviceInfo(DIDEVICEINSTANCEA* info)
{
    // DirectInput 3's record ends after the names.
    if (!KnownRecordSize(info, offsetof(DIDEVICEINSTANCEA, guidFFDriver), "GetDeviceInfo"))
        return DIERR_INVALIDPARAM;
    Guard guard(HID_UsersLock());
    if (!CheckController())
        return DIERR_INPUTLOST;
    DIDEVICEINSTANCEA values;
    DirectInput_FillGamepadInfo(&values, *mController);
    WriteRecord(info, values);
    return DI_OK;
}

std::vector<DIDEVICEOBJECTINSTANCEA> DirectInputGamepadDevice8Imp::Objects(DWORD flags) const
{
    std::vector<DIDEVICEOBJECTINSTANCEA> objects;
    const recDevice& device = *mController;
    // Flags of 0 mean every kind. Otherwise a kind is reported only when its bit is set; axes are
    // tested per element against DIDFT_ABSAXIS and DIDFT_RELAXIS.
    bool skipButtons = flags != 0 && !(flags & DIDFT_BUTTON);
    bool skipCollections = flags != 0 && !(flags & DIDFT_COLLECTION);
    int buttons = 0, collections = 0;
    // The walk starts from the first input/output element but steps through every element after
    // it, which is how collection elements are reached.
    for (const recElement* element = HIDGetFirstDeviceElement(device, HidTypeMask::IO); element;
         element = HIDGetNextDeviceElement(device, element, HidTypeMask::All)) {
        // The axis test applies to every element, so with flags of 0 each button and collection
        // also produces a "Skipping" log line.
        bool axisPasses = flags == 0 || ((flags & DIDFT_ABSAXIS) && !element->relative) ||
                          ((flags & DIDFT_RELAXIS) && element->relative);
        if (axisPasses) {
            const AxisObject* axis = nullptr;
            if (element->usagePage == host::HidUsage::PageGenericDesktop)
                for (const AxisObject& candidate : kAxes)
                    if (candidate.usage == element->usage)
                        axis = &candidate;
            if (axis) {
                DIDEVICEOBJECTINSTANCEA& record = objects.emplace_back();
                // The offset comes from the table's DIJOYSTATE place, not from the game's format.
                StartObject(&record, *axis->guid, axis->offset, AxisId(*element));
                record.dwFlags = axis->flags;
                std::snprintf(record.tszName, sizeof record.tszName, "%s", axis->name);
                record.dwFFMaxForce = 10;
                record.dwFFForceResolution = 256;
                record.wCollectionNumber = 1;
                record.wUsagePage = WORD(element->usagePage);
                record.wUsage = WORD(element->usage);
            } else {
                Qin_Log(QIN_LOG_INFO, "Skipping HID element, usage page %d, usage %d, type %d",
                        int(element->usagePage), int(element->usage), int(element->type));
            }
        }
        if (!skipButtons && IsButton(*element) && buttons < kMaxEnumeratedButtons) {
            DIDEVICEOBJECTINSTANCEA& record = objects.emplace_back();
            // Buttons are numbered in enumeration order. For example, the third button gets offset
            // 48 + 2 = 50 and instance 2.
            StartObject(&record, GUID_Button, kButtonArray + DWORD(buttons),
                        (DWORD(buttons) << DIDFT_INSTANCE_SHIFT) | DIDFT_BUTTON);
            std::snprintf(record.tszName, sizeof record.tszName, "Button %d", buttons);
            record.wCollectionNumber = 1;
            record.wUsagePage = WORD(element->usagePage);
            record.wUsage = WORD(element->usage);
            ++buttons;
        }
        if (!skipCollections && element->type == host::HidElementType::Collection) {
            DIDEVICEOBJECTINSTANCEA& record = objects.emplace_back();
            // Collections all sit at offset 0 with no instance and no usage.
            StartObject(&record, GUID_Unknown, 0, DIDFT_COLLECTION);
            std::snprintf(record.tszName, sizeof record.tszName, "Collection %d", collections++);
            record.wUsagePage = host::HidUsage::PageGenericDesktop;
        }
    }
    // Hats come after all elements, and their count comes from device.hats rather than from the
    // elements. The first is named "POV Switch", the second "POV Switch 2".
    if (flags == 0 || (flags & DIDFT_POV)) {
        for (int i = 0; i < device.hats; ++i) {
            DIDEVICEOBJECTINSTANCEA& record = objects.emplace_back();
            StartObject(&record, GUID_POV, kPovArray + 4 * DWORD(i), DIDFT_POV);
            if (i == 0)
                std::snprintf(record.tszName, sizeof record.tszName, "POV Switch");
            else
                std::snprintf(record.tszName, sizeof record.tszName, "POV Switch %d", i + 1);
            record.wUsagePage = host::HidUsage::PageGenericDesktop;
            record.wUsage = 1;
        }
    }
    return objects;
}

HRESULT DirectInputGamepadDevice8Imp::GetObjectInfo(DIDEVICEOBJECTINSTANCEA* object, DWORD objectId, DWORD how)
{
    // DirectInput 3's record ends after the name.
    if (!KnownRecordSize(object, offsetof(DIDEVICEOBJECTINSTANCEA, dwFFMaxForce), "GetObjectInfo"))
        return DIERR_INVALIDPARAM;
    Guard guard(HID_UsersLock());
    if (!CheckController())
        return DIERR_INPUTLOST;
    // The full object list is rebuilt on every call, and the first object that matches wins.
    for (const DIDEVICEOBJECTINSTANCEA& found : Objects(0)) {
        // DIPH_BYOFFSET compares dwOfs, so at offset 0 whichever of the X axis or a collection is
        // enumerated first is returned. DIPH_BYID needs a shared type bit in the low byte and an
        // equal instance. Any other way, such as DIPH_BYUSAGE, finds nothing.
        bool named = (how == DIPH_BYOFFSET && found.dwOfs == objectId) ||
                     (how == DIPH_BYID && (found.dwType & objectId & 0xFF) != 0 &&
                      ((found.dwType ^ objectId) & DIDFT_ANYINSTANCE) == 0);
        if (!named)
            continue;
        WriteRecord(object, found);
        return DI_OK;
    }
    return DIERR_OBJECTNOTFOUND;
}

HRESULT DirectInputGamepadDevice8Imp::EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKA callback, void* ref, DWORD flags)
{
    if (!callback) {
        Qin_Log(QIN_LOG_WARNING, "DirectInputGamepadDevice8Imp::EnumObjects() without a callback");
        return DIERR_INVALIDPARAM;
    }
    // Gathered under the lock, reported after it: the game's callback may
    // call anything.
    std::vector<DIDEVICEOBJECTINSTANCEA> objects;
    {
        Guard guard(HID_UsersLock());
        if (!CheckController())
            return DIERR_INPUTLOST;
        // Objects runs under the lock and the callbacks run after it is released.
        objects = Objects(flags);
    }
    for (const DIDEVICEOBJECTINSTANCEA& record : objects) {
        Qin_Log(QIN_LOG_INFO, "reporting %s", record.tszName);
        // The callback's return value is ignored, so every object is always reported.
        callback(&record, ref);
    }
    return DI_OK;
}

HRESULT DirectInputGamepadDevice8Imp::SetDataFormat(const DIDATAFORMAT* format)
{
    // Any nonzero result of the format check is passed back unchanged, before the lock is taken.
    if (HRESULT refused = DirectInput_CheckDataFormat(format, ClassName()))
        return refused;
    Guard guard(HID_UsersLock());
    if (!CheckController())
        return DIERR_INPUTLOST;
    // The copy is kept so that CheckController can rebuild the mapping for a different pad later.
    mFormat.CopyFrom(*format);
    Qin_Log(QIN_LOG_INFO, "data format: num objs %u", format->dwNumObjs);
    // The rebuilt mapping starts from default ranges and dead zones, so properties set earlier are
    // lost. Properties set before any format find no targets.
    BuildMapping();
    return DI_OK;
}

HRESULT DirectInputGamepadDevice8Imp::GetDeviceState(DWORD size, void* data)
{
    if (!data) {
        Qin_Log(QIN_LOG_WARNING, "DirectInputGamepadDevice8Imp::GetDeviceState() without a buffer");
        return DIERR_INVALIDPARAM;
    }
    Guard guard(HID_UsersLock());
    if (!CheckController())
        return DIERR_INPUTLOST;
    const recDevice& device = *mController;
    // Resized on every call so that each record's element index is valid for the current element
    // list.
    mValues.resize(device.elements.size());
    // On a failed read the game's buffer is left untouched.
    if (!HID_ReadAllValues(device, mValues.data(), int(mValues.size())))
        return DIERR_INPUTLOST;
    BYTE* packet = static_cast<BYTE*>(data);
    // Zeroed first, so unmapped fields and released buttons read 0. With a size of 0 nothing is
    // written and every record is skipped.
    std::memset(packet, 0, size);
    for (const ElementsOffset& record : mMapping) {
        // Summed in 64 bits so that an offset near the DWORD limit cannot wrap past the check.
        if (std::uint64_t(record.offset) + record.size > size) {
            Qin_Log(QIN_LOG_WARNING, "Device element positioned beyond data buffer supplied! Ignoring.");
            continue;
        }
        const recElement& element = device.elements[record.element];
        long value = HID_SignedValue(element, mValues[record.element]);
        if (record.size == 1 && record.offset <= kLastButtonByte) {
            // For example, a pressed button reading 1 becomes 128; a released one reading 0 stays
            // 0.
            packet[record.offset] = BYTE(value * 128);
            continue;
        }
        // A value needs its four bytes, in the buffer and before the next
        // object.
        if (!record.axis || record.size < sizeof(LONG))
            continue;
        // Hats are told apart from axes by their usage; everything else uses the record's range
        // and dead zone.
        LONG out = element.usage == host::HidUsage::HatSwitch
                       ? DirectInput_HatValue(element, value)
                       : DirectInput_AxisValue(element, value, record.rangeMin, record.rangeMax, record.deadZone);
        // Copied bytewise because the offset need not be aligned for a LONG.
        std::memcpy(packet + record.offset, &out, sizeof out);
    }
    return DI_OK;
}

std::vector<DirectInputGamepadDevice8Imp::ElementsOffset*>
DirectInputGamepadDevice8Imp::PropertyTargets(const DIPROPHEADER& header, const char* propertyName)
{
    std::vector<ElementsOffset*> targets;
    // At most one record is returned, the first that matches. For DIPH_BYUSAGE a warning is logged
    // once per record and nothing is returned; DIPH_DEVICE also returns nothing.
    for (ElementsOffset& record : mMapping) {
        if (header.dwHow == DIPH_BYUSAGE)
            Qin_Log(QIN_LOG_WARNING, "%s - DIPH_BYUSAGE not supported", propertyName);
        else if ((header.dwHow == DIPH_BYOFFSET && record.offset == header.dwObj) ||
                 (header.dwHow == DIPH_BYID && record.id == header.dwObj)) {
            targets.push_back(&record);
            break;
        }
    }
    return targets;
}

HRESULT DirectInputGamepadDevice8Imp::GetProperty(const GUID* property, DIPROPHEADER* header)
{
    DWORD number = DirectInput_PropertyNumber(property);
    // What SetProperty keeps per object is read back; the rest as every
    // device answers it.
    if (number != DIPROP_RANGE && number != DIPROP_DEADZONE)
        return DirectInputDevice8Imp::GetProperty(property, header);
    // A range is read back as a DIPROPRANGE; a dead zone as a DIPROPDWORD.
    DWORD recordSize = number == DIPROP_RANGE ? sizeof(DIPROPRANGE) : sizeof(DIPROPDWORD);
    if (!header || !DirectInput_PropertyRecordFits(header, recordSize, ClassName(), property))
        return DIERR_INVALIDPARAM;
    Guard guard(HID_UsersLock());
    if (!CheckController())
        return DIERR_INPUTLOST;
    std::vector<ElementsOffset*> targets = PropertyTargets(*header, Qin_Int_PropertyName(property));
    // Device-wide requests and unmatched objects end here with DIERR_OBJECTNOTFOUND.
    if (targets.empty())
        return DIERR_OBJECTNOTFOUND;
    if (number == DIPROP_RANGE) {
        auto* range = reinterpret_cast<DIPROPRANGE*>(header);
        range->lMin = targets.front()->rangeMin;
        range->lMax = targets.front()->rangeMax;
    } else {
        reinterpret_cast<DIPROPDWORD*>(header)->dwData = targets.front()->deadZone;
    }
    return DI_OK;
}

HRESULT DirectInputGamepadDevice8Imp::SetProperty(const GUID* property, const DIPROPHEADER* header)
{
    // A null record is refused before the lock is taken or the pad is checked.
    if (!header) {
        Qin_Log(QIN_LOG_WARNING, "DirectInputGamepadDevice8Imp::SetProperty( %s ) without a property record",
                Qin_Int_PropertyName(property));
        return DIERR_INVALIDPARAM;
    }
    Guard guard(HID_UsersLock());
    if (!CheckController())
        return DIERR_INPUTLOST;
    DWORD number = DirectInput_PropertyNumber(property);
    // The properties of one DWORD, read no further than it.
    DWORD value = 0;
    // The size is checked before dwData is read, so a short record is never read past its end.
    if (number == DIPROP_DEADZONE || number == DIPROP_BUFFERSIZE || number == DIPROP_APPDATA) {
        if (!DirectInput_PropertyRecordFits(header, sizeof(DIPROPDWORD), ClassName(), property))
            return DIERR_INVALIDPARAM;
        value = reinterpret_cast<const DIPROPDWORD*>(header)->dwData;
    }
    switch (number) {
    case DIPROP_RANGE: {
        if (!DirectInput_PropertyRecordFits(header, sizeof(DIPROPRANGE), ClassName(), property))
            return DIERR_INVALIDPARAM;
        const auto* range = reinterpret_cast<const DIPROPRANGE*>(header);
        // The range must be strictly increasing: lMin equal to lMax is refused.
        if (range->lMin >= range->lMax) {
            Qin_Log(QIN_LOG_WARNING, "DIPROP_RANGE ( %d, %d ) refused", int(range->lMin), int(range->lMax));
            return DIERR_INVALIDPARAM;
        }
        // When no record matches, for example a device-wide range, DI_OK is still returned and
        // nothing changes.
        for (ElementsOffset* record : PropertyTargets(*header, "DIPROP_RANGE")) {
            record->rangeMin = range->lMin;
            record->rangeMax = range->lMax;
            Qin_Log(QIN_LOG_DEBUG, "Setting ranges ( %d, %d ) to element %u", int(range->lMin), int(range->lMax),
                    unsigned(record - mMapping.data()));
        }
        return DI_OK;
    }
    case DIPROP_DEADZONE:
        // Accepted values run from 0 to 10000 inclusive.
        if (value > kMaxDeadZone) {
            Qin_Log(QIN_LOG_WARNING, "DIPROP_DEADZONE %u refused", value);
            return DIERR_INVALIDPARAM;
        }
        for (ElementsOffset* record : PropertyTargets(*header, "DIPROP_DEADZONE")) {
            record->deadZone = value;
            Qin_Log(QIN_LOG_DEBUG, "Setting dead zone %d to element %u", int(value),
                    unsigned(record - mMapping.data()));
        }
        return DI_OK;
    case DIPROP_BUFFERSIZE:
        // Only nonzero sizes are logged; the value is not kept either way.
        if (value)
            Qin_Log(QIN_LOG_WARNING, "DIPROP_BUFFERSIZE %d %d %d", int(header->dwHow), int(header->dwObj),
                    int(value));
        return DI_OK;
    case DIPROP_APPDATA:
        // A device-wide application value is refused. Otherwise the single mAppData takes the
        // value, whichever object is named.
        if (header->dwObj == 0 && header->dwHow == DIPH_DEVICE)
            return E_INVALIDARG;
        mAppData = value;
        return DI_OK;
    case DIPROP_AXISMODE:
    case DIPROP_SATURATION:
    case DIPROP_FFGAIN:
    case DIPROP_AUTOCENTER:
    case DIPROP_CALIBRATIONMODE:
    case DIPROP_CALIBRATION:
    case DIPROP_INSTANCENAME:
    case DIPROP_PRODUCTNAME:
    case DIPROP_CPOINTS:
        // These properties are logged and accepted, and they change nothing.
        Qin_Log(QIN_LOG_WARNING, "%s %d %d", Qin_Int_PropertyName(property), int(header->dwHow),
                int(header->dwObj));
        return DI_OK;
    default:
        // Unknown properties are also accepted, after a warning.
        Qin_Log(QIN_LOG_WARNING, "unknown property %p", static_cast<const void*>(property));
        return DI_OK;
    }
}

HRESULT DirectInputGamepadDevice8Imp::CreateEffect(const GUID* effect, const void*, void** out, void*)
{
    if (!out) {
        Qin_Log(QIN_LOG_WARNING, "DirectInputGamepadDevice8Imp::CreateEffect() without an out-pointer");
        return DIERR_INVALIDPARAM;
    }
    // A null effect GUID gives an effect whose GUID is all zeros.
    return DirectInput_Hand(new DirectInputEffect(effect ? *effect : GUID{}), out);
}

HRESULT DirectInputEffectImp::QueryInterface(const IID* riid, void** object)
{
    return DirectInput_QueryInterface(*this, IID_IUnknown, riid, object);
}

HRESULT DirectInputEffectImp::GetEffectGuid(GUID* guid)
{
    if (!guid)
        return DIERR_INVALIDPARAM;
    *guid = mGuid;
    return DI_OK;
}

HRESULT DirectInputEffectImp::GetEffectStatus(DWORD* status)
{
    if (!status)
        return DIERR_INVALIDPARAM;
    *status = 0;
    return DI_OK;
}

HRESULT DirectInputJoyConfig8Imp::QueryInterface(const IID* riid, void** object)
{
    return DirectInput_QueryInterface(*this, IID_IDirectInputJoyConfig8, riid, object);
}
