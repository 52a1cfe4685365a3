// hid.dll: the few HID functions games call, as fixed answers. Games reach
// controllers through XInput and DirectInput; here every device query
// fails (FALSE), so a game falls back to those.
#pragma once

#include "common/wintypes.h"

using BOOLEAN = BYTE;
using NTSTATUS = LONG;
using USAGE = WORD;

constexpr NTSTATUS HIDP_STATUS_INVALID_PREPARSED_DATA = NTSTATUS(0xC0110001);
constexpr NTSTATUS HIDP_STATUS_USAGE_NOT_FOUND = NTSTATUS(0xC0110004);

void WINAPI Qin_HidD_GetHidGuid(GUID* guid);
BOOLEAN WINAPI Qin_HidD_GetAttributes(HANDLE device, void* attributes);
BOOLEAN WINAPI Qin_HidD_GetFeature(HANDLE device, void* buffer, ULONG length);
BOOLEAN WINAPI Qin_HidD_SetFeature(HANDLE device, void* buffer, ULONG length);
BOOLEAN WINAPI Qin_HidD_GetInputReport(HANDLE device, void* buffer, ULONG length);
BOOLEAN WINAPI Qin_HidD_GetPreparsedData(HANDLE device, void** preparsedData);
BOOLEAN WINAPI Qin_HidD_FreePreparsedData(void* preparsedData);
BOOLEAN WINAPI Qin_HidD_GetProductString(HANDLE device, void* buffer, ULONG length);
BOOLEAN WINAPI Qin_HidD_GetIndexedString(HANDLE device, ULONG index, void* buffer, ULONG length);
NTSTATUS WINAPI Qin_HidP_GetCaps(void* preparsedData, void* capabilities);
NTSTATUS WINAPI Qin_HidP_SetUsages(int reportType, USAGE usagePage, WORD linkCollection, USAGE* usages,
                                   ULONG* usageCount, void* preparsedData, CHAR* report, ULONG reportLength);
NTSTATUS WINAPI Qin_HidP_SetUsageValue(int reportType, USAGE usagePage, WORD linkCollection, USAGE usage,
                                       ULONG value, void* preparsedData, CHAR* report, ULONG reportLength);
