#include "common/guids.h"

#include <cstdio>

int Qin_GUID_To_Text(const GUID* guid, char* out)
{
    return std::snprintf(out, kGuidTextLength + 1,
                         "{%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}",
                         static_cast<unsigned long>(guid->Data1), guid->Data2, guid->Data3,
                         guid->Data4[0], guid->Data4[1], guid->Data4[2], guid->Data4[3],
                         guid->Data4[4], guid->Data4[5], guid->Data4[6], guid->Data4[7]);
}

int Qin_PropertyKey_To_Text(const PROPERTYKEY* key, char* out)
{
    char guid[kGuidTextLength + 1];
    Qin_GUID_To_Text(&key->fmtid, guid);
    return std::snprintf(out, 64, "{ %s, %lu }", guid, static_cast<unsigned long>(key->pid));
}

const GUID Qin_NULL_GUID = {0x00000000, 0x0000, 0x0000, {0, 0, 0, 0, 0, 0, 0, 0}};
const GUID GUID_QinDisplayAdapter = {0xdeadbeef, 0xdead, 0xbabe, {0xbf, 0xc7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_DP8SP_QIN_DUMMY_TCPIP = {0x98cd4bb0, 0x33af, 0x4933, {0x8f, 0x74, 0x66, 0x67, 0x57, 0xf6, 0x8f, 0xed}};
const GUID IID_DDRAW_PRIMARY_DEVICE = {0x00000001, 0x0001, 0x0001, {0x01, 0x01, 0x00, 0x01, 0x01, 0x01, 0x01, 0x01}};
// Product GUIDs in DirectInput's form: product and vendor id in the first
// field, "PIDVID" in the last six bytes.
const GUID GUID_QinGamepad = {0x0268054c, 0x0000, 0x0000, {0x00, 0x00, 0x50, 0x49, 0x44, 0x56, 0x49, 0x44}};
const GUID GUID_QinKeyboard = {0x0268054c, 0x0000, 0x0000, {0x00, 0x00, 0x50, 0x49, 0x44, 0x56, 0x49, 0x45}};
const GUID GUID_QinMouse = {0x0268054c, 0x0000, 0x0000, {0x00, 0x00, 0x50, 0x49, 0x44, 0x56, 0x49, 0x46}};
const GUID Qin_Sound_Driver_GUID = {0xc54cbcf0, 0x0a07, 0x4282, {0x91, 0xb4, 0xdd, 0x44, 0x1a, 0x81, 0x1f, 0x04}};
const GUID Qin_Sound_Capture_Driver_GUID = {0xc4c0c3e0, 0x83f0, 0x11dd, {0xad, 0x8b, 0x08, 0x00, 0x20, 0x0c, 0x9a, 0x66}};
