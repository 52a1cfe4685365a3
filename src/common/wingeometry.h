// Windows types and constants of window placement and measurement.
#pragma once

#include "common/winuser.h"

#include <cstddef>

// Three UINTs take 12 bytes and two POINTs another 16, so rcNormalPosition starts at 28 and its 16
// bytes end the record at 44.
struct WINDOWPLACEMENT {
    UINT length;
    UINT flags;
    UINT showCmd;
    POINT ptMinPosition;
    POINT ptMaxPosition;
    RECT rcNormalPosition;
};
static_assert(sizeof(WINDOWPLACEMENT) == 44 && offsetof(WINDOWPLACEMENT, rcNormalPosition) == 28);

// cbSize (4) and two 16-byte RECTs put dwStyle at 36. Five more 4-byte fields reach atomWindowType
// at 56, and the 60-byte total shows that ATOM and WORD are two bytes each.
struct WINDOWINFO {
    DWORD cbSize;
    RECT rcWindow;
    RECT rcClient;
    DWORD dwStyle;
    DWORD dwExStyle;
    DWORD dwWindowStatus;
    UINT cxWindowBorders;
    UINT cyWindowBorders;
    ATOM atomWindowType;
    WORD wCreatorVersion;
};
static_assert(sizeof(WINDOWINFO) == 60 && offsetof(WINDOWINFO, dwStyle) == 36 &&
              offsetof(WINDOWINFO, atomWindowType) == 56);

constexpr int SW_SHOWMINNOACTIVE = 7;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOWNA = 8;
constexpr int SW_FORCEMINIMIZE = 11;

// The SWP_ values are single bits that are OR-ed together into one UINT of position flags.
constexpr UINT SWP_FRAMECHANGED = 0x0020;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
constexpr UINT SWP_NOCOPYBITS = 0x0100;
constexpr UINT SWP_NOOWNERZORDER = 0x0200;
constexpr UINT SWP_NOSENDCHANGING = 0x0400;
constexpr UINT SWP_DEFERERASE = 0x2000;
constexpr UINT SWP_ASYNCWINDOWPOS = 0x4000;
