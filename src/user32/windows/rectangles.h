// Rectangle arithmetic, and the decorative drawing functions that draw
// nothing here.
#pragma once

#include "common/winuser.h"
#include "user32/fixedResults.h"

BOOL WINAPI Qin_SetRect(RECT* rect, int left, int top, int right, int bottom);
BOOL WINAPI Qin_SetRectEmpty(RECT* rect);
BOOL WINAPI Qin_CopyRect(RECT* destination, const RECT* source);
BOOL WINAPI Qin_OffsetRect(RECT* rect, int dx, int dy);
BOOL WINAPI Qin_InflateRect(RECT* rect, int dx, int dy);
BOOL WINAPI Qin_IntersectRect(RECT* destination, const RECT* a, const RECT* b);
BOOL WINAPI Qin_UnionRect(RECT* destination, const RECT* a, const RECT* b);
BOOL WINAPI Qin_EqualRect(const RECT* a, const RECT* b);
BOOL WINAPI Qin_SubtractRect(RECT* destination, const RECT* a, const RECT* b);
// POINT arrives by value: two stack slots.
BOOL WINAPI Qin_PtInRect(const RECT* rect, POINT point);
BOOL WINAPI Qin_IsRectEmpty(const RECT* rect);
BOOL WINAPI Qin_InvertRect(HDC hdc, const RECT* rect);

// Drawing user32 offers that draws and measures nothing:
// X(name, result, argument count).
#define QIN_USER32_DRAWING_FIXED_RESULTS(X)                                                              \
    X(FrameRect, 0, 3) X(DrawFocusRect, 0, 2) X(DrawEdge, 0, 4) X(DrawFrameControl, 0, 4)                \
    X(DrawStateA, 0, 10) X(DrawStateW, 0, 10) X(GrayStringA, 0, 9) X(GrayStringW, 0, 9)                  \
    X(TabbedTextOutA, 0, 8) X(TabbedTextOutW, 0, 8) X(GetTabbedTextExtentA, 0, 5)                         \
    X(GetTabbedTextExtentW, 0, 5)

QIN_USER32_DRAWING_FIXED_RESULTS(QIN_USER32_DECLARE_FIXED_RESULT)
