/*
 * Implements the DirectInput 7 object. It creates the version 7 keyboard and mouse devices for
 * their system GUIDs, and enumerates those two, keyboard first, with bare device records.
 */
#include "dinput8/directInput7.h"

#include "common/guids.h"
#include "common/logging.h"
#include "dinput8/deviceBase.h"
#include "dinput8/devices7.h"
#include "dinput8/directInput8.h"

namespace {

constexpr DWORD kKeyboardDevType7 = 0x13;
constexpr DWORD kMouseDevType7 = 0x12;

// Logs the line, gives the callback a zeroed record holding only the instance GUID and device
// type, and answers false when the callback asks to stop.
bool Report(LPDIENUMDEVICESCALLBACKA callback, void* ref, const GUID& instance, DWORD devType, const char* logLine)
{
    Qin_Log(QIN_LOG_DEBUG, "%s", logLine);
    DIDEVICEINSTANCEA record;
    DirectInput_StartDeviceRecord(&record, instance, devType);
    return callback(&record, ref) != DIENUM_STOP;
}

} // namespace

DirectInput7* DirectInput7_Create()
{
    return new DirectInput7();
}

HRESULT DirectInput7Imp::QueryInterface(const IID* riid, void** object)
{
    return DirectInput_QueryInterface(*this, IID_IDirectInput7A, riid, object);
}

HRESULT DirectInput7Imp::CreateDevice(const GUID* guid, void** device, void*)
{
    if (!device)
        return E_POINTER;
    *device = nullptr;
    // Unlike DirectInput 8, a null GUID answers E_INVALIDARG after *device is nulled; the outer
    // argument is ignored.
    if (guid && *guid == GUID_SysMouse)
        return DirectInput_Hand(new DirectInputMouseDevice7(), device);
    if (guid && *guid == GUID_SysKeyboard)
        return DirectInput_Hand(new DirectInputKeyboardDevice7(), device);
    char name[kGuidDescriptionSize];
    Qin_Log(QIN_LOG_WARNING, "DirectInput7Imp::CreateDevice(%s): DirectInput 7 offers the keyboard and the mouse",
            guid ? Qin_GUID_Describe(guid, name) : "NULL");
    return E_INVALIDARG;
}

HRESULT DirectInput7Imp::EnumDevices(DWORD devType, LPDIENUMDEVICESCALLBACKA callback, void* ref, DWORD)
{
    if (!callback) {
        Qin_Log(QIN_LOG_WARNING, "DirectInput7Imp::EnumDevices() without a callback");
        return E_INVALIDARG;
    }
    // Only DI8DEVCLASS_ALL reports both devices; DIDEVTYPE_KEYBOARD or DIDEVTYPE_MOUSE reports
    // one, and any other type reports none yet still answers DI_OK.
    bool all = devType == DI8DEVCLASS_ALL;
    // A callback that stops the enumeration is not called again.
    if ((all || devType == DIDEVTYPE_KEYBOARD) &&
        !Report(callback, ref, GUID_SysKeyboard, kKeyboardDevType7, "    reporting Keyboard"))
        return DI_OK;
    if (all || devType == DIDEVTYPE_MOUSE)
        Report(callback, ref, GUID_SysMouse, kMouseDevType7, "    reporting Mouse");
    return DI_OK;
}
