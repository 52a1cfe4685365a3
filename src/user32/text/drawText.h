// DrawText: a string laid out in a rectangle (lines at newlines, word
// breaks, tabs, margins, alignment) and drawn line by line with
// ExtTextOutW, measured with the DC's font.
#pragma once

#include "common/wintext.h"

int WINAPI Qin_DrawTextExW(HDC hdc, LPWSTR text, int length, RECT* rect, UINT format, DRAWTEXTPARAMS* params);
int WINAPI Qin_DrawTextW(HDC hdc, LPCWSTR text, int length, RECT* rect, UINT format);
int WINAPI Qin_DrawTextExA(HDC hdc, LPSTR text, int length, RECT* rect, UINT format, DRAWTEXTPARAMS* params);
int WINAPI Qin_DrawTextA(HDC hdc, LPCSTR text, int length, RECT* rect, UINT format);
