// String resources of user32.
#pragma once

#include "common/wintypes.h"

// The string `id` of the module's string tables into `buffer` (at most
// size - 1 units and a terminator); with size 0, a read-only pointer to the
// string in the image is stored in `buffer`. Returns the units copied.
int WINAPI Qin_LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int size);
int WINAPI Qin_LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int size);
