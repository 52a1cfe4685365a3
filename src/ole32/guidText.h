// GUIDs as text, both ways, and new GUIDs from the host's random source.
#pragma once

#include "common/comtypes.h"

constexpr int kUuidTextLength = 36;   // xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx
constexpr int kBracedGuidLength = 38; // the same in braces

// The 36-character form, lower case (UUIDs) or upper case; `text` holds
// 37 characters.
void Guid_Format(const GUID& guid, bool upperCase, char* text);
// Reads exactly the 36-character form (every digit and dash checked).
bool Guid_Parse(const char* text, GUID* guid);
bool Guid_Parse(const char16_t* text, GUID* guid);
// A version-4 GUID; false when the host has no random bytes to give.
bool Guid_Generate(GUID* guid);

INT WINAPI Qin_StringFromGUID2(const GUID* guid, LPOLESTR buffer, INT cchMax);
HRESULT WINAPI Qin_StringFromCLSID(const CLSID* clsid, LPOLESTR* text);
HRESULT WINAPI Qin_CLSIDFromString(LPCOLESTR text, CLSID* clsid);
HRESULT WINAPI Qin_CoCreateGuid(GUID* guid);
BOOL WINAPI Qin_IsEqualGUID(const GUID* a, const GUID* b);
