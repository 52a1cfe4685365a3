/*
 * Implements DirectInput8Create and the DirectInput 8 object. Qin_DirectInput8Create checks its
 * arguments and hands out a DirectInput 8 or DirectInput 7 object by version. The object creates
 * the keyboard, mouse or game controller device, and enumerates the attached controller, the
 * keyboard and the mouse in that order. Each record starts from DirectInput_StartDeviceRecord,
 * which DirectInput 7 shares, and is then filled from a SystemDevice or through
 * DirectInput_FillGamepadInfo.
 */
#include "dinput8/directInput8.h"

#include "common/guids.h"
#include "common/logging.h"
#include "dinput8/deviceBase.h"
#include "dinput8/directInput7.h"
#include "dinput8/gamepad8.h"
#include "dinput8/keyboard8.h"
#include "dinput8/mouse8.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr DWORD kKeyboardDevType = 0x413;
constexpr WORD kGenericDesktopPage = 1;
constexpr WORD kMouseUsage = 2;
constexpr WORD kKeyboardUsage = 6;

// One system device's part of an enumeration record; the two statics in EnumDevices are its only
// instances.
struct SystemDevice {
    const GUID* instance;
    const GUID* product;
    DWORD devType;
    const char* name;
    WORD usage;
    const char* logLine;
};

// In the order EnumDevices reports them: a device class or type reports
// the devices it names.
bool Reports(DWORD devType, DWORD deviceClass, DWORD deviceType)
{
    // For example, DI8DEVCLASS_KEYBOARD or DI8DEVTYPE_KEYBOARD selects the keyboard and not the
    // mouse, while DI8DEVCLASS_ALL selects both.
    return devType == DI8DEVCLASS_ALL || devType == deviceClass || devType == deviceType;
}

bool Report(LPDIENUMDEVICESCALLBACKA callback, void* ref, const SystemDevice& device)
{
    Qin_Log(QIN_LOG_DEBUG, "%s", device.logLine);
    DIDEVICEINSTANCEA record;
    DirectInput_StartDeviceRecord(&record, *device.instance, device.devType);
    record.guidProduct = *device.product;
    // The same name fills both name fields, cut to the field size by snprintf if it were longer.
    std::snprintf(record.tszInstanceName, sizeof record.tszInstanceName, "%s", device.name);
    std::snprintf(record.tszProductName, sizeof record.tszProductName, "%s", device.name);
    // No force-feedback driver: the record names GUID_Unknown.
    record.guidFFDriver = GUID_Unknown;
    record.wUsagePage = kGenericDesktopPage;
    record.wUsage = device.usage;
    return callback(&record, ref) != DIENUM_STOP;
}

bool ReportController(LPDIENUMDEVICESCALLBACKA callback, void* ref)
{
    HidDeviceRef controller = GetAttachedGameController();
    // With no attached controller nothing is reported, and true lets the enumeration go on to the
    // keyboard.
    if (!controller)
        return true;
    Qin_Log(QIN_LOG_DEBUG, "    reporting Gamepad (%s)", controller->name.c_str());
    DIDEVICEINSTANCEA record;
    DirectInput_FillGamepadInfo(&record, *controller);
    return callback(&record, ref) != DIENUM_STOP;
}

} // namespace

void DirectInput_StartDeviceRecord(DIDEVICEINSTANCEA* record, const GUID& instance, DWORD devType)
{
    // Zeroing first leaves at zero every field the callers do not set, including the names in
    // DirectInput 7's records.
    std::memset(record, 0, sizeof *record);
    record->dwSize = sizeof *record;
    record->guidInstance = instance;
    record->dwDevType = devType;
}

HRESULT DirectInput8Imp::QueryInterface(const IID* riid, void** object)
{
    // Every request makes a joystick configuration of its own.
    if (object && riid && *riid == IID_IDirectInputJoyConfig8)
        return DirectInput_Hand(new DirectInputJoyConfig8(), object);
    // Any other interface is answered by DirectInput_QueryInterface against IID_IDirectInput8A.
    return DirectInput_QueryInterface(*this, IID_IDirectInput8A, riid, object);
}

HRESULT DirectInput8Imp::CreateDevice(const GUID* guid, void** device, void*)
{
    if (!device)
        return E_POINTER;
    *device = nullptr;
    // Unlike DirectInput 7, a null GUID answers E_POINTER, with *device already nulled.
    if (!guid)
        return E_POINTER;
    if (*guid == GUID_SysKeyboard)
        return DirectInput_Hand(new DirectInputKeyboardDevice8(), device);
    if (*guid == GUID_SysMouse)
        return DirectInput_Hand(new DirectInputMouseDevice8(), device);
    // Any other GUID means the game controller, whatever instance it names.
    HRESULT result = DirectInput_CreateGamepad(device);
    // Only the no-controller result is logged; any other result from DirectInput_CreateGamepad is
    // returned as it is.
    if (result == REGDB_E_CLASSNOTREG) {
        char name[kGuidDescriptionSize];
        Qin_Log(QIN_LOG_WARNING, "DirectInput8Imp::CreateDevice(%s): no game controller is attached",
                Qin_GUID_Describe(guid, name));
    }
    return result;
}

HRESULT DirectInput8Imp::EnumDevices(DWORD devType, LPDIENUMDEVICESCALLBACKA callback, void* ref, DWORD)
{
    if (!callback) {
        Qin_Log(QIN_LOG_WARNING, "DirectInput8Imp::EnumDevices() without a callback");
        return E_INVALIDARG;
    }
    // Function-local statics, built once and shared by every call.
    static const SystemDevice kKeyboard = {&GUID_SysKeyboard, &GUID_QinKeyboard, kKeyboardDevType, "Keyboard",
                                           kKeyboardUsage, "    reporting Keyboard"};
    static const SystemDevice kMouse = {&GUID_SysMouse, &GUID_QinMouse, DI8DEVTYPE_MOUSE, "Mouse", kMouseUsage,
                                        "    reporting Mouse"};
    // A callback that stops the enumeration is not called again. Without
    // a controller there is nothing to describe one with, so none is
    // reported whatever the flags say.
    if ((devType == DI8DEVCLASS_ALL || devType == DI8DEVCLASS_GAMECTRL) && !ReportController(callback, ref))
        return DI_OK;
    if (Reports(devType, DI8DEVCLASS_KEYBOARD, DI8DEVTYPE_KEYBOARD) && !Report(callback, ref, kKeyboard))
        return DI_OK;
    if (Reports(devType, DI8DEVCLASS_POINTER, DI8DEVTYPE_MOUSE))
        Report(callback, ref, kMouse);
    return DI_OK;
}

HRESULT DirectInput8Imp::GetDeviceStatus(const GUID* guid)
{
    // A null GUID is logged as "0".
    char text[kGuidTextLength + 2] = "0";
    if (guid)
        Qin_GUID_To_Text(guid, text);
    Qin_Log(QIN_LOG_ERROR, "DirectInput8Imp::GetDeviceStatus called with guid = %s", text);
    return DI_OK;
}

HRESULT WINAPI Qin_DirectInput8Create(HINSTANCE, DWORD version, const IID*, void** out, void* outer)
{
    if (!out) {
        Qin_Log(QIN_LOG_WARNING, "DirectInput8Create(0x%x) without an out-pointer", version);
        return E_POINTER;
    }
    *out = nullptr;
    // *out is nulled before this check, so every failure leaves it null.
    if (outer) {
        Qin_Log(QIN_LOG_ERROR, "DirectInput8CreateA - unhandled parameter value!");
        return CLASS_E_NOAGGREGATION;
    }
    // Only the two known version values create an object; the riid argument is not consulted.
    if (version == kDirectInputVersion8)
        return DirectInput_Hand(new DirectInput8(), out);
    if (version == kDirectInputVersion7)
        return DirectInput_Hand(DirectInput7_Create(), out);
    Qin_Log(QIN_LOG_WARNING, "DirectInput8CreateA - requested DirectInput version 0x%x, which is not supported",
            version);
    // A newer version than this one is asked for as one that needs a newer
    // DirectInput; anything else was never released as DirectInput 8.
    return version > kDirectInputVersion8 ? DIERR_OLDDIRECTINPUTVERSION : DIERR_BETADIRECTINPUTVERSION;
}
