// The device contexts of windows: GetDC binds a DC to the window's view
// and selects the window's bitmap into it; BeginPaint and EndPaint frame
// a WM_PAINT answer, and what the game drew is shown once it ends.
#pragma once

#include "common/wingdi.h"

// Makes the window layer show what the game draws into window DCs.
void WindowPainting_Install();

HDC WINAPI Qin_GetDC(HWND hwnd);
HDC WINAPI Qin_GetWindowDC(HWND hwnd);
int WINAPI Qin_ReleaseDC(HWND hwnd, HDC hdc);
// The window whose view a DC from GetDC is bound to; NULL for the screen,
// memory DCs and values that are no DC.
HWND WINAPI Qin_WindowFromDC(HDC hdc);
HDC WINAPI Qin_BeginPaint(HWND hwnd, PAINTSTRUCT* paint);
BOOL WINAPI Qin_EndPaint(HWND hwnd, const PAINTSTRUCT* paint);
