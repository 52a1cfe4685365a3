// Windows' built-in controls and dialogs as 32-bit Windows code sees them:
// styles, messages, notifications and the structures they carry.
#pragma once

#include "common/winuser.h"

// Messages of dialogs and of controls' parents.
constexpr UINT WM_NOTIFY = 0x004E;
// Dialog and scroll messages received by a window procedure.
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_HSCROLL = 0x0114;
constexpr UINT WM_VSCROLL = 0x0115;

// Dialog styles.
constexpr DWORD DS_SETFONT = 0x40;
constexpr DWORD DS_MODALFRAME = 0x80;
constexpr DWORD DS_CONTROL = 0x400;
// Plain window styles used in dialog templates.
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_EX_TRANSPARENT = 0x00000020;
constexpr DWORD WS_EX_CONTROLPARENT = 0x00010000;

// Buttons.
constexpr DWORD BS_PUSHBUTTON = 0;
// Button types are a 4-bit code, not flags. Compare style & BS_TYPEMASK against them.
constexpr DWORD BS_DEFPUSHBUTTON = 1;
constexpr DWORD BS_CHECKBOX = 2;
constexpr DWORD BS_AUTOCHECKBOX = 3;
constexpr DWORD BS_RADIOBUTTON = 4;
constexpr DWORD BS_3STATE = 5;
constexpr DWORD BS_AUTO3STATE = 6;
constexpr DWORD BS_GROUPBOX = 7;
constexpr DWORD BS_USERBUTTON = 8;
constexpr DWORD BS_AUTORADIOBUTTON = 9;
constexpr DWORD BS_OWNERDRAW = 11;
constexpr DWORD BS_TYPEMASK = 0xF;
constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr UINT BM_SETIMAGE = 0x00F7;
// Check states for BM_SETCHECK and BM_GETCHECK.
constexpr WPARAM BST_UNCHECKED = 0;
constexpr WPARAM BST_CHECKED = 1;
constexpr WPARAM BST_INDETERMINATE = 2;
// Notification codes travel in the high word of WM_COMMAND's wParam.
constexpr WORD BN_CLICKED = 0;

// Statics and edit fields.
constexpr DWORD SS_CENTER = 1;
constexpr DWORD SS_RIGHT = 2;
constexpr UINT STM_SETIMAGE = 0x0172;
constexpr DWORD ES_CENTER = 1;
constexpr DWORD ES_RIGHT = 2;
constexpr WPARAM IMAGE_BITMAP = 0;
constexpr WPARAM IMAGE_ICON = 1;

// Combo boxes.
constexpr DWORD CBS_SORT = 0x100;
constexpr UINT CB_GETCOUNT = 0x0146;
constexpr UINT CB_FINDSTRING = 0x014C;
constexpr UINT CB_SELECTSTRING = 0x014D;
constexpr UINT CB_GETITEMDATA = 0x0150;
// Returned by combo box messages on failure.
constexpr LRESULT CB_ERR = -1;
constexpr WORD CBN_SELCHANGE = 1;
constexpr WORD CBN_SELENDOK = 9;

// Trackbars (sliders).
constexpr UINT TBM_GETPOS = WM_USER;
// Control messages reuse WM_USER offsets: TBM_SETPOS and PBM_STEPIT are both WM_USER+5, and
// TBM_SETRANGE and PBM_SETRANGE32 are both WM_USER+6. The meaning depends on the window's class.
constexpr UINT TBM_SETPOS = WM_USER + 5;
constexpr UINT TBM_SETRANGE = WM_USER + 6;
// Scroll codes carried in the low word of WM_HSCROLL or WM_VSCROLL's wParam.
constexpr WORD TB_THUMBPOSITION = 4;
constexpr WORD TB_THUMBTRACK = 5;
constexpr WORD TB_ENDTRACK = 8;
// The negative code is held as UINT, so it compares as 0xFFFFFFF0.
constexpr UINT NM_RELEASEDCAPTURE = static_cast<UINT>(-16);

// Progress bars.
constexpr DWORD PBS_SMOOTH = 1;
// Style bits, which may be combined.
constexpr DWORD PBS_VERTICAL = 4;
constexpr DWORD PBS_MARQUEE = 8;
constexpr UINT PBM_SETRANGE = WM_USER + 1;
constexpr UINT PBM_SETPOS = WM_USER + 2;
constexpr UINT PBM_DELTAPOS = WM_USER + 3;
constexpr UINT PBM_SETSTEP = WM_USER + 4;
constexpr UINT PBM_STEPIT = WM_USER + 5;
// Takes full 32-bit bounds, whereas PBM_SETRANGE packs 16-bit bounds into lParam.
constexpr UINT PBM_SETRANGE32 = WM_USER + 6;
// Can fill a PBRANGE.
constexpr UINT PBM_GETRANGE = WM_USER + 7;
constexpr UINT PBM_GETPOS = WM_USER + 8;
constexpr UINT PBM_GETSTEP = WM_USER + 13;

// The 12-byte layout seen by 32-bit code.
struct NMHDR {
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
};
static_assert(sizeof(NMHDR) == 12 && offsetof(NMHDR, code) == 8);

struct PBRANGE {
    int iLow;
    int iHigh;
};
static_assert(sizeof(PBRANGE) == 8);

// The low word goes in bits 0 to 15 and the high word in bits 16 to 31.
// MakeWParam(TB_THUMBPOSITION, 40) gives 0x00280004.
inline WPARAM MakeWParam(WORD low, WORD high)
{
    return WPARAM(low) | WPARAM(high) << 16;
}
