// The game's environment block: a Windows environment of the runtime's own,
// never the host process's.
#pragma once

#include "common/wintypes.h"

// (Re)builds the block with its default entries: OS, PROCESSOR_ARCHITECTURE,
// SystemDrive, SystemRoot, windir, Path, PATHEXT, ProgramFiles,
// CommonProgramFiles, ProgramData and ALLUSERSPROFILE. The loader calls it
// before the game's entry point; the functions below build it on first use
// otherwise.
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
