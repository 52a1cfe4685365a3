// Find-file searches: FindFirstFile, FindNextFile and FindClose over the
// archive layer's folder listings. A search is a kernel object of its own
// type in the handle table, so a stale or repeated FindClose meets
// ERROR_INVALID_HANDLE rather than freed memory.
#pragma once

#include "common/handles.h"
#include "common/winfile.h"
#include "common/wintypes.h"


BOOL WINAPI Qin_FindClose(HANDLE search);
HANDLE WINAPI Qin_FindFirstFileA(LPCSTR pattern, WIN32_FIND_DATAA* data);
HANDLE WINAPI Qin_FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* data);
HANDLE WINAPI Qin_FindFirstFileExA(LPCSTR pattern, DWORD infoLevel, LPVOID data, DWORD searchOp, LPVOID filter,
                                   DWORD flags);
HANDLE WINAPI Qin_FindFirstFileExW(LPCWSTR pattern, DWORD infoLevel, LPVOID data, DWORD searchOp, LPVOID filter,
                                   DWORD flags);
BOOL WINAPI Qin_FindNextFileA(HANDLE search, WIN32_FIND_DATAA* data);
BOOL WINAPI Qin_FindNextFileW(HANDLE search, WIN32_FIND_DATAW* data);

// Whether a name (UTF-8) is listed under a mask: '*' stands for any run of
// characters (dots included), '?' for exactly one character, anything else
// (']', '[' and '\' too) for itself; "*", "*.*" and "*." list every name.
// Without regard to case unless asked.
bool FileNameMatchesMask(const char* name, const char* mask, bool caseSensitive = false);
