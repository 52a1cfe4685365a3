// Drawing text with the font selected into a DC. Text is drawn into memory
// DCs with a 32-bit bitmap only, and reaches a window through BitBlt.
#pragma once

#include "common/wintext.h"

BOOL WINAPI Qin_ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                            const INT* dx);
BOOL WINAPI Qin_ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count,
                            const INT* dx);
