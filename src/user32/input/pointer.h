// The pointer position as the game sees it: screen coordinates from the
// top left, or the back buffer's pixel grid while the game draws full
// screen through Direct3D (or a DirectDraw window).
#pragma once

#include "common/winuser.h"

BOOL WINAPI Qin_GetCursorPos(POINT* point);
BOOL WINAPI Qin_SetCursorPos(int x, int y);
BOOL WINAPI Qin_ClipCursor(const RECT* rect);
