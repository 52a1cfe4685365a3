// setupapi.dll: a device-information set that answers only the query for
// present HID device interfaces, with one interface.
#pragma once

#include "common/wintypes.h"

using HDEVINFO = void*;

// The class-devices query is accepted only with exactly these two flags combined.
constexpr DWORD DIGCF_PRESENT = 0x2;
constexpr DWORD DIGCF_DEVICEINTERFACE = 0x10;
// Set by the narrow detail call when cbSize is not 5.
constexpr DWORD ERROR_INVALID_USER_BUFFER = 1784;

// The narrow interface detail: cbSize 5 (its size with one path byte), then
// the path.
struct SP_DEVICE_INTERFACE_DETAIL_DATA_A {
    DWORD cbSize;
    // Declared as one byte; the path runs on past the struct into the caller's larger buffer.
    CHAR DevicePath[1];
} __attribute__((packed));
// Packing keeps the size at 5 instead of a padded 8, and the detail call checks cbSize against
// this size.
static_assert(sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A) == 5);

// Goes through the ExA form with no Ex-only arguments.
HDEVINFO WINAPI Qin_SetupDiGetClassDevsA(const GUID* classGuid, LPCSTR enumerator, HWND parent, DWORD flags);
HDEVINFO WINAPI Qin_SetupDiGetClassDevsW(const GUID* classGuid, LPCWSTR enumerator, HWND parent, DWORD flags);
HDEVINFO WINAPI Qin_SetupDiGetClassDevsExA(const GUID* classGuid, LPCSTR enumerator, HWND parent, DWORD flags,
                                           HDEVINFO set, LPCSTR machine, LPVOID reserved);
HDEVINFO WINAPI Qin_SetupDiGetClassDevsExW(const GUID* classGuid, LPCWSTR enumerator, HWND parent, DWORD flags,
                                           HDEVINFO set, LPCWSTR machine, LPVOID reserved);
// Succeeds only for the fixed handle and member index 0.
BOOL WINAPI Qin_SetupDiEnumDeviceInterfaces(HDEVINFO set, LPVOID deviceInfo, const GUID* interfaceGuid,
                                            DWORD memberIndex, LPVOID interfaceData);
// Reports a required size of 12 bytes and fills DevicePath once the buffer is large enough and
// cbSize is 5.
BOOL WINAPI Qin_SetupDiGetDeviceInterfaceDetailA(HDEVINFO set, LPVOID interfaceData,
                                                 SP_DEVICE_INTERFACE_DETAIL_DATA_A* detail, DWORD detailSize,
                                                 DWORD* requiredSize, LPVOID deviceInfo);
BOOL WINAPI Qin_SetupDiGetDeviceInterfaceDetailW(HDEVINFO set, LPVOID interfaceData, LPVOID detail,
                                                 DWORD detailSize, DWORD* requiredSize, LPVOID deviceInfo);
BOOL WINAPI Qin_SetupDiDestroyDeviceInfoList(HDEVINFO set);
