/*
 * Answers exactly one device-information query. SetupDiGetClassDevs gives a fixed handle only for
 * the HID interface class with DIGCF_PRESENT | DIGCF_DEVICEINTERFACE, and with no enumerator,
 * parent or Ex-only arguments; any other query gives INVALID_HANDLE_VALUE. The enumeration and
 * narrow detail calls accept only that handle and describe a single interface at index 0, whose
 * path is kDevicePath. No state is kept, since the handle is a constant, so the calls need no
 * particular order.
 */
#include "setupapi/setupapi.h"

#include "common/logging.h"
#include "common/winerror.h"
#include "common/winsync.h"
#include "kernel32/threads/threads.h"

#include <cstddef>
#include <cstring>

namespace {

// The HID device-interface class GUID, which is the only class the query matches.
constexpr GUID HID_GUID = {0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
// A marker handle that is compared by value and never dereferenced.
HDEVINFO const kHidInterfaceSet = reinterpret_cast<HDEVINFO>(0xBABEBEEEu);
// The one interface's path: "\\?\hi", the byte 1 and the terminator.
constexpr CHAR kDevicePath[] = {'\\', '\\', '?', '\\', 'h', 'i', 0x01, 0x00};
// With the packed struct, DevicePath starts at offset 4; adding the 8 path bytes gives 12.
constexpr DWORD kDetailSize = offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) + sizeof kDevicePath;
static_assert(kDetailSize == 12);

// Shared by the A, W and Ex forms. The enumerator is reduced to whether it was given, and `extras`
// is true when any Ex-only argument is non-null.
HDEVINFO ClassDevices(const GUID* classGuid, bool enumerator, HWND parent, DWORD flags, bool extras)
{
    // Every condition must hold; for example, adding DIGCF_ALLCLASSES to the flags already makes
    // the call fail.
    if (classGuid && *classGuid == HID_GUID && !enumerator && !parent && !extras &&
        flags == (DIGCF_PRESENT | DIGCF_DEVICEINTERFACE)) {
        Qin_Log(QIN_LOG_DEBUG, "SetupDiGetClassDevsEx() - passing fake HDEVINFO to game.");
        return kHidInterfaceSet;
    }
    return INVALID_HANDLE_VALUE;
}

} // namespace

HDEVINFO WINAPI Qin_SetupDiGetClassDevsA(const GUID* classGuid, LPCSTR enumerator, HWND parent, DWORD flags)
{
    // Goes through the ExA form with null extras, so both forms take the same path.
    return Qin_SetupDiGetClassDevsExA(classGuid, enumerator, parent, flags, nullptr, nullptr, nullptr);
}

HDEVINFO WINAPI Qin_SetupDiGetClassDevsW(const GUID* classGuid, LPCWSTR enumerator, HWND parent, DWORD flags)
{
    // There are no Ex-only arguments here, so extras is false.
    return ClassDevices(classGuid, enumerator != nullptr, parent, flags, false);
}

HDEVINFO WINAPI Qin_SetupDiGetClassDevsExA(const GUID* classGuid, LPCSTR enumerator, HWND parent, DWORD flags,
                                           HDEVINFO set, LPCSTR machine, LPVOID reserved)
{
    return ClassDevices(classGuid, enumerator != nullptr, parent, flags, set || machine || reserved);
}

HDEVINFO WINAPI Qin_SetupDiGetClassDevsExW(const GUID* classGuid, LPCWSTR enumerator, HWND parent, DWORD flags,
                                           HDEVINFO set, LPCWSTR machine, LPVOID reserved)
{
    return ClassDevices(classGuid, enumerator != nullptr, parent, flags, set || machine || reserved);
}

BOOL WINAPI Qin_SetupDiEnumDeviceInterfaces(HDEVINFO set, LPVOID, const GUID*, DWORD memberIndex, LPVOID)
{
    // Only the marker handle is accepted, including INVALID_HANDLE_VALUE from a refused query.
    if (set != kHidInterfaceSet) {
        Qin_SetLastError(ERROR_INVALID_HANDLE);
        return FALSE_;
    }
    // Only index 0 exists. The caller's loop gets ERROR_NO_MORE_ITEMS at index 1, and the
    // interface data is never filled in.
    if (memberIndex != 0) {
        Qin_SetLastError(ERROR_NO_MORE_ITEMS);
        return FALSE_;
    }
    return TRUE_;
}

BOOL WINAPI Qin_SetupDiGetDeviceInterfaceDetailA(HDEVINFO set, LPVOID, SP_DEVICE_INTERFACE_DETAIL_DATA_A* detail,
                                                 DWORD detailSize, DWORD* requiredSize, LPVOID)
{
    if (set != kHidInterfaceSet) {
        Qin_SetLastError(ERROR_INVALID_HANDLE);
        return FALSE_;
    }
    // The size is written before detail is checked, so a sizing call with a null detail returns
    // TRUE and 12.
    if (requiredSize)
        *requiredSize = kDetailSize;
    if (!detail)
        return TRUE_;
    // For example, a 5-byte buffer gives ERROR_INSUFFICIENT_BUFFER, with requiredSize already set
    // to 12.
    if (detailSize < kDetailSize) {
        Qin_Log(QIN_LOG_DEBUG, "SetupDiGetDeviceInterfaceDetailA() %u bytes given, %u needed", detailSize,
                kDetailSize);
        Qin_SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE_;
    }
    // cbSize must be the struct's fixed size of 5, not the size of the buffer.
    if (detail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) {
        Qin_SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE_;
    }
    // Writes 8 bytes starting at offset 4, filling exactly the 12 bytes checked above.
    std::memcpy(detail->DevicePath, kDevicePath, sizeof kDevicePath);
    return TRUE_;
}

// Answers FALSE without setting a last error.
BOOL WINAPI Qin_SetupDiGetDeviceInterfaceDetailW(HDEVINFO, LPVOID, LPVOID, DWORD, DWORD*, LPVOID)
{
    return FALSE_;
}

// Answers FALSE without setting a last error; nothing was allocated for the set.
BOOL WINAPI Qin_SetupDiDestroyDeviceInfoList(HDEVINFO)
{
    return FALSE_;
}
