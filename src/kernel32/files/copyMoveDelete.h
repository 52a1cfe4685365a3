// Deleting and moving files by name.
#pragma once

#include "common/winsync.h"
#include "common/wintypes.h"

// Each entry point takes the game's A or W names, converts them to the layer's UTF-8 form, and
// returns TRUE_ on success or FALSE_ with a reason.
BOOL WINAPI Qin_DeleteFileA(LPCSTR name);
BOOL WINAPI Qin_DeleteFileW(LPCWSTR name);
BOOL WINAPI Qin_MoveFileA(LPCSTR existing, LPCSTR newName);
BOOL WINAPI Qin_MoveFileW(LPCWSTR existing, LPCWSTR newName);
// Only MOVEFILE_REPLACE_EXISTING changes behaviour. Delay-until-reboot, hard-link and trackable
// flags are refused.
BOOL WINAPI Qin_MoveFileExA(LPCSTR existing, LPCSTR newName, DWORD flags);
BOOL WINAPI Qin_MoveFileExW(LPCWSTR existing, LPCWSTR newName, DWORD flags);
// failIfExists refuses any existing target with ERROR_FILE_EXISTS.
BOOL WINAPI Qin_CopyFileA(LPCSTR existing, LPCSTR newName, BOOL failIfExists);
BOOL WINAPI Qin_CopyFileW(LPCWSTR existing, LPCWSTR newName, BOOL failIfExists);
// flags are logged, not applied; exclude and reserved are ignored. A null or empty backup means no
// backup is kept.
BOOL WINAPI Qin_ReplaceFileA(LPCSTR replaced, LPCSTR replacement, LPCSTR backup, DWORD flags, LPVOID exclude,
                             LPVOID reserved);
BOOL WINAPI Qin_ReplaceFileW(LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup, DWORD flags, LPVOID exclude,
                             LPVOID reserved);
// Change notification is not offered: logged, and FALSE.
BOOL WINAPI Qin_ReadDirectoryChangesW(HANDLE folder, LPVOID buffer, DWORD length, BOOL subtree, DWORD filter,
                                      DWORD* bytesReturned, OVERLAPPED* overlapped,
                                      LPOVERLAPPED_COMPLETION_ROUTINE routine);
