// Keyboard services: key and button states read live from the host's key
// map, scan-code and virtual-key conversion, key names, characters typed
// with the user's layout (dead keys included) and the fixed layout answers.
#pragma once

#include "common/wininput.h"
#include "common/winuser.h"

// Both key-state queries answer live state, with the high bit set while the key is down.
SHORT WINAPI Qin_GetAsyncKeyState(int virtualKey);
SHORT WINAPI Qin_GetKeyState(int virtualKey);
BOOL WINAPI Qin_GetKeyboardState(BYTE* state);
// mapType 0 and 2 map virtual keys to scan codes and any other type maps the reverse way. The
// layout argument is never consulted.
UINT WINAPI Qin_MapVirtualKeyA(UINT code, UINT mapType);
UINT WINAPI Qin_MapVirtualKeyW(UINT code, UINT mapType);
UINT WINAPI Qin_MapVirtualKeyExA(UINT code, UINT mapType, HKL layout);
UINT WINAPI Qin_MapVirtualKeyExW(UINT code, UINT mapType, HKL layout);
// lParam carries the scan code in bits 16 to 23 and the extended flag in bit 24.
int WINAPI Qin_GetKeyNameTextW(LONG lParam, LPWSTR buffer, int size);
int WINAPI Qin_GetKeyNameTextA(LONG lParam, LPSTR buffer, int size);
// scanCode is read like a key message lParam, with bit 30 meaning repeat and bit 31 release. The
// result is the number of characters, or 0 on any failure.
int WINAPI Qin_ToUnicodeEx(UINT virtualKey, UINT scanCode, const BYTE* keyState, LPWSTR buffer, int size, UINT flags,
                           HKL layout);
int WINAPI Qin_ToUnicode(UINT virtualKey, UINT scanCode, const BYTE* keyState, LPWSTR buffer, int size, UINT flags);
// characters receives at most two bytes.
int WINAPI Qin_ToAsciiEx(UINT virtualKey, UINT scanCode, const BYTE* keyState, WORD* characters, UINT flags,
                         HKL layout);
int WINAPI Qin_ToAscii(UINT virtualKey, UINT scanCode, const BYTE* keyState, WORD* characters, UINT flags);
HKL WINAPI Qin_GetKeyboardLayout(DWORD threadId);
int WINAPI Qin_GetKeyboardLayoutList(int count, HKL* list);
// name needs room for nine bytes.
BOOL WINAPI Qin_GetKeyboardLayoutNameA(LPSTR name);
BOOL WINAPI Qin_GetKeyboardLayoutNameW(LPWSTR name);
HKL WINAPI Qin_LoadKeyboardLayoutA(LPCSTR id, UINT flags);
HKL WINAPI Qin_LoadKeyboardLayoutW(LPCWSTR id, UINT flags);
HKL WINAPI Qin_ActivateKeyboardLayout(HKL layout, UINT flags);
SHORT WINAPI Qin_VkKeyScanA(CHAR character);
SHORT WINAPI Qin_VkKeyScanW(WCHAR character);
int WINAPI Qin_GetKeyboardType(int which);
void WINAPI Qin_keybd_event(BYTE virtualKey, BYTE scanCode, DWORD flags, ULONG_PTR extraInfo);
void WINAPI Qin_mouse_event(DWORD flags, DWORD dx, DWORD dy, DWORD data, ULONG_PTR extraInfo);
