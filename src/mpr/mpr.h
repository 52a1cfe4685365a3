// mpr.dll: there is no network of shared resources.
#pragma once

#include "common/wintypes.h"

// The Windows error value for no network present, returned by the `WNet` entry points.
constexpr DWORD ERROR_NO_NETWORK = 1222;

// Signatures follow the Win32 `WNet` functions with the WINAPI convention; each comes in an A form
// taking narrow strings and a W form taking wide strings.
DWORD WINAPI Qin_WNetOpenEnumA(DWORD scope, DWORD type, DWORD usage, LPVOID resource, HANDLE* enumeration);
DWORD WINAPI Qin_WNetOpenEnumW(DWORD scope, DWORD type, DWORD usage, LPVOID resource, HANDLE* enumeration);
DWORD WINAPI Qin_WNetGetUniversalNameA(LPCSTR localPath, DWORD level, LPVOID buffer, DWORD* size);
DWORD WINAPI Qin_WNetGetUniversalNameW(LPCWSTR localPath, DWORD level, LPVOID buffer, DWORD* size);
DWORD WINAPI Qin_WNetEnumResourceA(HANDLE enumeration, DWORD* count, LPVOID buffer, DWORD* size);
DWORD WINAPI Qin_WNetEnumResourceW(HANDLE enumeration, DWORD* count, LPVOID buffer, DWORD* size);
DWORD WINAPI Qin_WNetCloseEnum(HANDLE enumeration);
