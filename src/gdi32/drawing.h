// Drawing into the bitmap selected into a DC: copies between DCs and from
// the game's DIB memory, rectangle fills and single pixels. Every
// operation is clipped to the bitmaps it touches; drawing into a window's
// DC tells the window layer the window needs showing.
#pragma once

#include "common/wingdi.h"

BOOL WINAPI Qin_BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                       DWORD rop);
int WINAPI Qin_StretchDIBits(HDC hdc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                             int srcWidth, int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage,
                             DWORD rop);
int WINAPI Qin_FillRect(HDC hdc, const RECT* rect, HBRUSH brush);
COLORREF WINAPI Qin_SetPixel(HDC hdc, int x, int y, COLORREF colour);
COLORREF WINAPI Qin_GetPixel(HDC hdc, int x, int y);
BOOL WINAPI Qin_GdiFlush();
