// Attributes and times of files and folders, by name and by handle.
#pragma once

#include "common/winfile.h"
#include "common/wintypes.h"

// Name-taking functions come in ANSI and wide pairs; the Ex pair adds a level and a record
// pointer.
DWORD WINAPI Qin_GetFileAttributesA(LPCSTR name);
DWORD WINAPI Qin_GetFileAttributesW(LPCWSTR name);
BOOL WINAPI Qin_GetFileAttributesExA(LPCSTR name, DWORD level, LPVOID data);
BOOL WINAPI Qin_GetFileAttributesExW(LPCWSTR name, DWORD level, LPVOID data);
BOOL WINAPI Qin_SetFileAttributesA(LPCSTR name, DWORD attributes);
BOOL WINAPI Qin_SetFileAttributesW(LPCWSTR name, DWORD attributes);
// These three work on a handle from the file-opening functions rather than on a name.
BOOL WINAPI Qin_GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION* info);
BOOL WINAPI Qin_GetFileTime(HANDLE file, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite);
BOOL WINAPI Qin_SetFileTime(HANDLE file, const FILETIME* creation, const FILETIME* lastAccess,
                            const FILETIME* lastWrite);
