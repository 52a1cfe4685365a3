// Names for temporary files, made unique by creating the file.
#pragma once

#include "common/wintypes.h"

UINT WINAPI Qin_GetTempFileNameA(LPCSTR path, LPCSTR prefix, UINT unique, LPSTR buffer);
UINT WINAPI Qin_GetTempFileNameW(LPCWSTR path, LPCWSTR prefix, UINT unique, LPWSTR buffer);
