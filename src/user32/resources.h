// String resources of user32, and the names Windows functions take either
// as text or as a number (a resource id or an atom, below 0x10000).
#pragma once

#include "common/wintypes.h"

#include <cstdint>
#include <string>

inline bool ResourceName_IsInteger(const void* name)
{
    return reinterpret_cast<std::uintptr_t>(name) < 0x10000;
}

// For log lines: the text, "#N" for a number, "(null)" for none.
std::string ResourceName_ForLog(LPCSTR name);

// The string `id` of the module's string tables into `buffer` (at most
// size - 1 units and a terminator); with size 0, a read-only pointer to the
// string in the image is stored in `buffer`. Returns the units copied.
int WINAPI Qin_LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int size);
int WINAPI Qin_LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int size);
