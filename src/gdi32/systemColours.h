// The 32 system colours (COLOR_*; user32's GetSysColor answers with this
// table) and their brushes.
// FillRect takes COLOR_* + 1 in place of a brush, as window classes name
// their background; GetSysColorBrush hands out one solid brush per colour,
// which DeleteObject refuses like a stock object.
#pragma once

#include "common/wingdi.h"

constexpr int kSystemColourCount = 32;

// The colour of a COLOR_* index; 0 outside 0..31.
COLORREF Gdi_SystemColour(int index);

HBRUSH WINAPI Qin_GetSysColorBrush(int index);
