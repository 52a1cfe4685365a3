// netapi32.dll: the one statistics query games make.
#pragma once

#include "common/wintypes.h"

DWORD WINAPI Qin_NetStatisticsGet(const WCHAR* server, const WCHAR* service, DWORD level, DWORD options,
                                  BYTE** buffer);
DWORD WINAPI Qin_NetApiBufferFree(void* buffer);
