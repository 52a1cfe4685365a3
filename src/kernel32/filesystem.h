// The Windows file interface over the archive layer.
#pragma once

#include "common/wintypes.h"

// The name made absolute against the current directory; `filePart` (when
// given) points at the last component. Returns the length, or the size
// needed (terminator included) when `size` is too small, or 0.
DWORD WINAPI Qin_GetFullPathNameA(LPCSTR name, DWORD size, LPSTR buffer, LPSTR* filePart);

constexpr DWORD STD_INPUT_HANDLE = static_cast<DWORD>(-10);
constexpr DWORD STD_OUTPUT_HANDLE = static_cast<DWORD>(-11);
constexpr DWORD STD_ERROR_HANDLE = static_cast<DWORD>(-12);

HANDLE WINAPI Qin_GetStdHandle(DWORD which);
