// The .NET runtime's entry points, as far as a native game calls them: the
// process exit through CorExitProcess, and entry points that do nothing.
#pragma once

#include "common/wintypes.h"

[[noreturn]] void WINAPI Qin_CorExitProcess(int exitCode);
INT WINAPI Qin__CorExeMain();
BOOL WINAPI Qin__CorDllMain(HINSTANCE instance, DWORD reason, void* reserved);
