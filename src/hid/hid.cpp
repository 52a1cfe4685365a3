/*
 * Answers hid.dll's calls without reaching any device. The GUID query copies out a constant, each
 * HidD_ query returns 0 (FALSE), and the HidP_ calls return failure NTSTATUS codes, so no report,
 * string or attribute buffer is ever filled in.
 */
#include "hid/hid.h"

namespace {
// The interface class of HID devices.
constexpr GUID kHidGuid = {0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
} // namespace

void WINAPI Qin_HidD_GetHidGuid(GUID* guid)
{
    // A null pointer is skipped rather than written, since a void function has no result to report
    // the error with.
    if (guid)
        *guid = kHidGuid;
}

BOOLEAN WINAPI Qin_HidD_GetAttributes(HANDLE, void*)
{
    return 0;
}

BOOLEAN WINAPI Qin_HidD_GetFeature(HANDLE, void*, ULONG)
{
    return 0;
}

BOOLEAN WINAPI Qin_HidD_SetFeature(HANDLE, void*, ULONG)
{
    return 0;
}

BOOLEAN WINAPI Qin_HidD_GetInputReport(HANDLE, void*, ULONG)
{
    return 0;
}

BOOLEAN WINAPI Qin_HidD_GetPreparsedData(HANDLE, void**)
{
    // *preparsedData is left as the caller set it, so only the FALSE result says that nothing was
    // obtained.
    return 0;
}

BOOLEAN WINAPI Qin_HidD_FreePreparsedData(void*)
{
    return 0;
}

BOOLEAN WINAPI Qin_HidD_GetProductString(HANDLE, void*, ULONG)
{
    return 0;
}

BOOLEAN WINAPI Qin_HidD_GetIndexedString(HANDLE, ULONG, void*, ULONG)
{
    return 0;
}

NTSTATUS WINAPI Qin_HidP_GetCaps(void*, void*)
{
    // Because GetPreparsedData never succeeds, no pointer passed here can be real preparsed data,
    // so it is reported as invalid.
    return HIDP_STATUS_INVALID_PREPARSED_DATA;
}

NTSTATUS WINAPI Qin_HidP_SetUsages(int, USAGE, WORD, USAGE*, ULONG*, void*, CHAR*, ULONG)
{
    return HIDP_STATUS_USAGE_NOT_FOUND;
}

NTSTATUS WINAPI Qin_HidP_SetUsageValue(int, USAGE, WORD, USAGE, ULONG, void*, CHAR*, ULONG)
{
    return HIDP_STATUS_USAGE_NOT_FOUND;
}
