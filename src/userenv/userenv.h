// userenv.dll: the user's profile folder, which the runtime keeps inside
// the game data folder so a game can save under it.
#pragma once

#include "common/wintypes.h"

BOOL WINAPI Qin_GetUserProfileDirectoryA(HANDLE token, LPSTR profileDir, DWORD* size);
BOOL WINAPI Qin_GetUserProfileDirectoryW(HANDLE token, LPWSTR profileDir, DWORD* size);
