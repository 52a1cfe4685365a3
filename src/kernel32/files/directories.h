// Full path names, the current directory, folders, the temporary folder,
// short and long names, SearchPath, and drive C:.
#pragma once

#include "common/winsync.h"
#include "common/wintypes.h"

// The size comes before the buffer here and in the current-directory and temporary-folder getters,
// but after the buffer in the short and long name functions below, so each call must follow its
// own declaration's order.
DWORD WINAPI Qin_GetFullPathNameA(LPCSTR name, DWORD size, LPSTR buffer, LPSTR* filePart);
DWORD WINAPI Qin_GetFullPathNameW(LPCWSTR name, DWORD size, LPWSTR buffer, LPWSTR* filePart);
DWORD WINAPI Qin_GetCurrentDirectoryA(DWORD size, LPSTR buffer);
DWORD WINAPI Qin_GetCurrentDirectoryW(DWORD size, LPWSTR buffer);
BOOL WINAPI Qin_SetCurrentDirectoryA(LPCSTR name);
BOOL WINAPI Qin_SetCurrentDirectoryW(LPCWSTR name);
// Folder creation takes a security-attributes pointer next to the name, in the same position as
// the Win32 call it is named after.
BOOL WINAPI Qin_CreateDirectoryA(LPCSTR name, LPSECURITY_ATTRIBUTES security);
BOOL WINAPI Qin_CreateDirectoryW(LPCWSTR name, LPSECURITY_ATTRIBUTES security);
BOOL WINAPI Qin_RemoveDirectoryA(LPCSTR name);
BOOL WINAPI Qin_RemoveDirectoryW(LPCWSTR name);
DWORD WINAPI Qin_GetTempPathA(DWORD size, LPSTR buffer);
DWORD WINAPI Qin_GetTempPathW(DWORD size, LPWSTR buffer);
DWORD WINAPI Qin_GetShortPathNameA(LPCSTR longName, LPSTR buffer, DWORD size);
DWORD WINAPI Qin_GetShortPathNameW(LPCWSTR longName, LPWSTR buffer, DWORD size);
DWORD WINAPI Qin_GetLongPathNameA(LPCSTR shortName, LPSTR buffer, DWORD size);
DWORD WINAPI Qin_GetLongPathNameW(LPCWSTR shortName, LPWSTR buffer, DWORD size);
// SearchPath takes the folder list, the file name and an extension first, then the size and the
// buffer; filePart is an out pointer, as in the full-path functions above.
DWORD WINAPI Qin_SearchPathA(LPCSTR path, LPCSTR fileName, LPCSTR extension, DWORD size, LPSTR buffer,
                             LPSTR* filePart);
DWORD WINAPI Qin_SearchPathW(LPCWSTR path, LPCWSTR fileName, LPCWSTR extension, DWORD size, LPWSTR buffer,
                             LPWSTR* filePart);
// Drive type and free-space queries take a root name, in both ANSI and wide forms.
UINT WINAPI Qin_GetDriveTypeA(LPCSTR root);
UINT WINAPI Qin_GetDriveTypeW(LPCWSTR root);
// This form reports its four results as 32-bit DWORD counts; the Ex form below reports in 64-bit
// ULARGE_INTEGER values, so only the Ex form can carry totals of 4 GB or more.
BOOL WINAPI Qin_GetDiskFreeSpaceA(LPCSTR root, DWORD* sectorsPerCluster, DWORD* bytesPerSector,
                                  DWORD* freeClusters, DWORD* totalClusters);
BOOL WINAPI Qin_GetDiskFreeSpaceW(LPCWSTR root, DWORD* sectorsPerCluster, DWORD* bytesPerSector,
                                  DWORD* freeClusters, DWORD* totalClusters);
BOOL WINAPI Qin_GetDiskFreeSpaceExA(LPCSTR root, ULARGE_INTEGER* freeToCaller, ULARGE_INTEGER* total,
                                    ULARGE_INTEGER* totalFree);
BOOL WINAPI Qin_GetDiskFreeSpaceExW(LPCWSTR root, ULARGE_INTEGER* freeToCaller, ULARGE_INTEGER* total,
                                    ULARGE_INTEGER* totalFree);
