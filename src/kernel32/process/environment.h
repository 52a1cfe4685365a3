// The game's environment block: a Windows environment of the runtime's own,
// never the host process's.
#pragma once

#include "common/wintypes.h"

// (Re)builds the block with its default entries: OS, PROCESSOR_ARCHITECTURE,
// SystemDrive, SystemRoot, windir, Path, PATHEXT, ProgramFiles,
// CommonProgramFiles, ProgramData and ALLUSERSPROFILE, and the user's
// APPDATA, TEMP, TMP, USERPROFILE, HOMEDRIVE, HOMEPATH (folders in the game
// data folder) and USERNAME. The functions below build it on first use.
void Environment_Initialize();

LPSTR WINAPI Qin_GetEnvironmentStrings();
LPSTR WINAPI Qin_GetEnvironmentStringsA();
LPWSTR WINAPI Qin_GetEnvironmentStringsW();
BOOL WINAPI Qin_FreeEnvironmentStringsA(LPSTR block);
BOOL WINAPI Qin_FreeEnvironmentStringsW(LPWSTR block);
DWORD WINAPI Qin_GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size);
DWORD WINAPI Qin_GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size);
BOOL WINAPI Qin_SetEnvironmentVariableA(LPCSTR name, LPCSTR value);
BOOL WINAPI Qin_SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value);
DWORD WINAPI Qin_ExpandEnvironmentStringsA(LPCSTR source, LPSTR destination, DWORD size);
DWORD WINAPI Qin_ExpandEnvironmentStringsW(LPCWSTR source, LPWSTR destination, DWORD size);
