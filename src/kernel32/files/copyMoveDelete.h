// Deleting and moving files by name.
#pragma once

#include "common/wintypes.h"

BOOL WINAPI Qin_DeleteFileA(LPCSTR name);
BOOL WINAPI Qin_DeleteFileW(LPCWSTR name);
BOOL WINAPI Qin_MoveFileA(LPCSTR existing, LPCSTR newName);
BOOL WINAPI Qin_MoveFileW(LPCWSTR existing, LPCWSTR newName);
