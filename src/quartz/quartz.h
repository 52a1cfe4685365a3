// quartz.dll's one export.
#pragma once

#include "common/wintypes.h"

// The runtime keeps no error texts: the buffer gets an empty string.
DWORD WINAPI Qin_AMGetErrorTextA(HRESULT result, char* buffer, DWORD maxLength);
