// avrt.dll: multimedia thread characteristics, answered with fixed values;
// the thread's scheduling is not changed.
#pragma once

#include "common/wintypes.h"

HANDLE WINAPI Qin_AvSetMmThreadCharacteristicsW(LPCWSTR taskName, DWORD* taskIndex);
HANDLE WINAPI Qin_AvSetMmThreadCharacteristicsA(LPCSTR taskName, DWORD* taskIndex);
