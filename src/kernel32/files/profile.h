// Profile (.ini) files the game names by path, and the system profile.
#pragma once

#include "common/wintypes.h"

#include <cstddef>
#include <string_view>

// One line of a profile's text: the line with its terminator (a CR LF pair
// counts as one), and its text with the comment and the surrounding white
// space removed. Only the first kProfileLineLimit characters of a line are
// read.
constexpr size_t kProfileLineLimit = 1023;
struct ProfileLine {
    size_t start = 0;
    size_t end = 0;
    size_t textStart = 0;
    std::string_view text;
};
// The line at `*position`, which moves past it; false at the end.
bool Qin_Profile_ReadNextLine(std::string_view file, size_t* position, ProfileLine* line);

DWORD WINAPI Qin_GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                                          DWORD size, LPCSTR file);
DWORD WINAPI Qin_GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer,
                                          DWORD size, LPCWSTR file);
UINT WINAPI Qin_GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR file);
UINT WINAPI Qin_GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR file);
BOOL WINAPI Qin_WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file);
BOOL WINAPI Qin_WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR file);
DWORD WINAPI Qin_GetPrivateProfileSectionA(LPCSTR section, LPSTR buffer, DWORD size, LPCSTR file);
DWORD WINAPI Qin_GetPrivateProfileSectionW(LPCWSTR section, LPWSTR buffer, DWORD size, LPCWSTR file);

DWORD WINAPI Qin_GetProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size);
DWORD WINAPI Qin_GetProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer,
                                   DWORD size);
UINT WINAPI Qin_GetProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue);
UINT WINAPI Qin_GetProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue);
BOOL WINAPI Qin_WriteProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value);
BOOL WINAPI Qin_WriteProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value);
