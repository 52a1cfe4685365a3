// version.dll: the version resources of image files, read from the file's
// bytes (never by loading the image), and the fixed answers for the system
// libraries the runtime stands in for.
#pragma once

#include "common/wintypes.h"

struct VS_FIXEDFILEINFO {
    DWORD dwSignature;
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);
static_assert(offsetof(VS_FIXEDFILEINFO, dwFileVersionMS) == 8);
static_assert(offsetof(VS_FIXEDFILEINFO, dwFileOS) == 32);

constexpr WORD RT_VERSION = 16;

DWORD WINAPI Qin_GetFileVersionInfoSizeA(LPCSTR path, DWORD* handle);
DWORD WINAPI Qin_GetFileVersionInfoSizeW(LPCWSTR path, DWORD* handle);
BOOL WINAPI Qin_GetFileVersionInfoA(LPCSTR path, DWORD handle, DWORD length, LPVOID data);
BOOL WINAPI Qin_GetFileVersionInfoW(LPCWSTR path, DWORD handle, DWORD length, LPVOID data);
BOOL WINAPI Qin_VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, UINT* length);
BOOL WINAPI Qin_VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, UINT* length);
DWORD WINAPI Qin_VerLanguageNameW(DWORD language, LPWSTR name, DWORD size);
