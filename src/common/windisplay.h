// Windows types and constants of displays, monitors, system metrics and
// system parameters (the fonts they name are GDI's LOGFONTs).
#pragma once

#include "common/wingdi.h"
#include "common/winuser.h"

#include <cstddef>

using HMONITOR = void*;
using MONITORENUMPROC = BOOL(WINAPI*)(HMONITOR, HDC, RECT*, LPARAM);

struct DEVMODEA {
    char dmDeviceName[32];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    // The caller states the structure's size here, 156 for the A form or 220 for W. dmDriverExtra
    // counts the driver's private bytes that follow it.
    WORD dmSize;
    WORD dmDriverExtra;
    // DM_ bits that name which of the fields below hold values; a field whose bit is clear is to
    // be ignored.
    DWORD dmFields;
    // The display form of the union: position, orientation, fixed output.
    POINT dmPosition;
    // Valid only when DM_DISPLAYORIENTATION is set in dmFields, like every other field under its
    // own DM_ bit.
    DWORD dmDisplayOrientation;
    DWORD dmDisplayFixedOutput;
    // Printer fields that hold no display setting, but they take room: with them, dmFormName
    // starts at 70 and dmLogPixels at 102.
    short dmColor;
    short dmDuplex;
    short dmYResolution;
    short dmTTOption;
    short dmCollate;
    char dmFormName[32];
    WORD dmLogPixels;
    // Colour depth. With dmPelsWidth, dmPelsHeight and dmDisplayFrequency it forms the display
    // mode.
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    DWORD dmDisplayFlags;
    DWORD dmDisplayFrequency;
    DWORD dmICMMethod;
    DWORD dmICMIntent;
    DWORD dmMediaType;
    DWORD dmDitherType;
    DWORD dmReserved1;
    DWORD dmReserved2;
    DWORD dmPanningWidth;
    DWORD dmPanningHeight;
};
// 32 + 4 × 2 + 4 + 8 + 4 + 4 + 5 × 2 + 32 = 102 bytes come before dmLogPixels. Since 102 + 2 = 104
// is 4-aligned, dmBitsPerPel needs no padding, and thirteen DWORDs from 104 end at 156.
static_assert(sizeof(DEVMODEA) == 156 && offsetof(DEVMODEA, dmFields) == 40 && offsetof(DEVMODEA, dmPosition) == 44 &&
              offsetof(DEVMODEA, dmLogPixels) == 102 && offsetof(DEVMODEA, dmBitsPerPel) == 104 &&
              offsetof(DEVMODEA, dmDisplayFrequency) == 120);

struct DEVMODEW {
    WCHAR dmDeviceName[32];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    WORD dmSize;
    WORD dmDriverExtra;
    DWORD dmFields;
    POINT dmPosition;
    DWORD dmDisplayOrientation;
    DWORD dmDisplayFixedOutput;
    short dmColor;
    short dmDuplex;
    short dmYResolution;
    short dmTTOption;
    short dmCollate;
    WCHAR dmFormName[32];
    WORD dmLogPixels;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    DWORD dmDisplayFlags;
    DWORD dmDisplayFrequency;
    DWORD dmICMMethod;
    DWORD dmICMIntent;
    DWORD dmMediaType;
    DWORD dmDitherType;
    DWORD dmReserved1;
    DWORD dmReserved2;
    DWORD dmPanningWidth;
    DWORD dmPanningHeight;
};
// Each 32-character name doubles to 64 bytes, so fields after the first move by 32 and fields
// after the second by 64: dmFields 40 → 72, dmLogPixels 102 → 166, size 156 → 220.
static_assert(sizeof(DEVMODEW) == 220 && offsetof(DEVMODEW, dmFields) == 72 &&
              offsetof(DEVMODEW, dmLogPixels) == 166 && offsetof(DEVMODEW, dmBitsPerPel) == 168);

constexpr DWORD DM_POSITION = 0x00000020;
constexpr DWORD DM_DISPLAYORIENTATION = 0x00000080;
constexpr DWORD DM_LOGPIXELS = 0x00020000;
constexpr DWORD DM_BITSPERPEL = 0x00040000;
constexpr DWORD DM_PELSWIDTH = 0x00080000;
constexpr DWORD DM_PELSHEIGHT = 0x00100000;
constexpr DWORD DM_DISPLAYFLAGS = 0x00200000;
constexpr DWORD DM_DISPLAYFREQUENCY = 0x00400000;
constexpr DWORD DM_DISPLAYFIXEDOUTPUT = 0x20000000;

// Passed to EnumDisplaySettings in place of a mode ordinal; as DWORDs they are the two largest
// values, -1 and -2.
constexpr DWORD ENUM_CURRENT_SETTINGS = DWORD(-1);
constexpr DWORD ENUM_REGISTRY_SETTINGS = DWORD(-2);

struct DISPLAY_DEVICEA {
    // Set by the caller before the call: 424 for the A form, 840 for W.
    DWORD cb;
    char DeviceName[32];
    char DeviceString[128];
    // Holds DISPLAY_DEVICE_ bits such as ATTACHED_TO_DESKTOP and PRIMARY_DEVICE. It sits at 4 + 32
    // + 128 = 164 here and at 4 + 64 + 256 = 324 in the W form.
    DWORD StateFlags;
    char DeviceID[128];
    char DeviceKey[128];
};
static_assert(sizeof(DISPLAY_DEVICEA) == 424 && offsetof(DISPLAY_DEVICEA, StateFlags) == 164);

struct DISPLAY_DEVICEW {
    DWORD cb;
    WCHAR DeviceName[32];
    WCHAR DeviceString[128];
    DWORD StateFlags;
    WCHAR DeviceID[128];
    WCHAR DeviceKey[128];
};
static_assert(sizeof(DISPLAY_DEVICEW) == 840 && offsetof(DISPLAY_DEVICEW, StateFlags) == 324);

struct MONITORINFO {
    // 40 for this structure, 72 or 104 for the Ex forms; the size is how a caller says which form
    // it passed.
    DWORD cbSize;
    RECT rcMonitor;
    // The monitor's rectangle minus the space taskbars and docked bars take; both rectangles are
    // in virtual-screen coordinates.
    RECT rcWork;
    DWORD dwFlags;
};
static_assert(sizeof(MONITORINFO) == 40);

struct MONITORINFOEXA {
    // MONITORINFO comes first, so a pointer to an Ex form can also be used as a MONITORINFO
    // pointer. The sizes are 40 + 32 = 72 and 40 + 64 = 104.
    MONITORINFO info;
    char szDevice[32];
};
static_assert(sizeof(MONITORINFOEXA) == 72);

struct MONITORINFOEXW {
    MONITORINFO info;
    WCHAR szDevice[32];
};
static_assert(sizeof(MONITORINFOEXW) == 104);

constexpr DWORD MONITORINFOF_PRIMARY = 1;

struct NONCLIENTMETRICSA {
    // Set by the caller to 340 for the A form or 500 for W.
    UINT cbSize;
    int iBorderWidth;
    int iScrollWidth;
    int iScrollHeight;
    int iCaptionWidth;
    int iCaptionHeight;
    LOGFONTA lfCaptionFont;
    int iSmCaptionWidth;
    int iSmCaptionHeight;
    LOGFONTA lfSmCaptionFont;
    int iMenuWidth;
    int iMenuHeight;
    LOGFONTA lfMenuFont;
    LOGFONTA lfStatusFont;
    LOGFONTA lfMessageFont;
};
// Ten ints and five 60-byte fonts give 40 + 5 × 60 = 340. lfSmCaptionFont follows 6 ints, a font
// and 2 ints: 24 + 60 + 8 = 92.
static_assert(sizeof(NONCLIENTMETRICSA) == 340 && offsetof(NONCLIENTMETRICSA, lfSmCaptionFont) == 92);

struct NONCLIENTMETRICSW {
    UINT cbSize;
    int iBorderWidth;
    int iScrollWidth;
    int iScrollHeight;
    int iCaptionWidth;
    int iCaptionHeight;
    LOGFONTW lfCaptionFont;
    int iSmCaptionWidth;
    int iSmCaptionHeight;
    LOGFONTW lfSmCaptionFont;
    int iMenuWidth;
    int iMenuHeight;
    LOGFONTW lfMenuFont;
    LOGFONTW lfStatusFont;
    LOGFONTW lfMessageFont;
};
// The same ten ints with five 92-byte LOGFONTWs: 40 + 5 × 92 = 500.
static_assert(sizeof(NONCLIENTMETRICSW) == 500);

struct STICKYKEYS {
    // Set by the caller to 8, the asserted size.
    UINT cbSize;
    DWORD dwFlags;
};
static_assert(sizeof(STICKYKEYS) == 8);

struct FILTERKEYS {
    UINT cbSize;
    DWORD dwFlags;
    // Durations in milliseconds; despite the i prefix, all four are DWORDs.
    DWORD iWaitMSec;
    DWORD iDelayMSec;
    DWORD iRepeatMSec;
    DWORD iBounceMSec;
};
static_assert(sizeof(FILTERKEYS) == 24);

struct USEROBJECTFLAGS {
    BOOL fInherit;
    BOOL fReserved;
    DWORD dwFlags;
};
static_assert(sizeof(USEROBJECTFLAGS) == 12);

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXVSCROLL = 2;
constexpr int SM_CYHSCROLL = 3;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXBORDER = 5;
constexpr int SM_CYBORDER = 6;
constexpr int SM_CXFIXEDFRAME = 7;
constexpr int SM_CYFIXEDFRAME = 8;
constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;
constexpr int SM_CXCURSOR = 13;
constexpr int SM_CYCURSOR = 14;
constexpr int SM_CXFULLSCREEN = 16;
constexpr int SM_CYFULLSCREEN = 17;
constexpr int SM_MOUSEPRESENT = 19;
constexpr int SM_CYVTHUMB = 20;
constexpr int SM_SWAPBUTTON = 23;
constexpr int SM_CXMIN = 28;
constexpr int SM_CYMIN = 29;
constexpr int SM_CXSIZEFRAME = 32;
constexpr int SM_CYSIZEFRAME = 33;
constexpr int SM_CXMINTRACK = 34;
constexpr int SM_CYMINTRACK = 35;
constexpr int SM_CXDOUBLECLK = 36;
constexpr int SM_CYDOUBLECLK = 37;
constexpr int SM_CXEDGE = 45;
constexpr int SM_CYEDGE = 46;
constexpr int SM_CXSMICON = 49;
constexpr int SM_CYSMICON = 50;
constexpr int SM_CXMAXTRACK = 59;
constexpr int SM_CYMAXTRACK = 60;
constexpr int SM_CXDRAG = 68;
constexpr int SM_CYDRAG = 69;
constexpr int SM_CYMENUCHECK = 72;
constexpr int SM_MOUSEWHEELPRESENT = 75;
constexpr int SM_XVIRTUALSCREEN = 76;
constexpr int SM_YVIRTUALSCREEN = 77;
constexpr int SM_CXVIRTUALSCREEN = 78;
constexpr int SM_CYVIRTUALSCREEN = 79;
constexpr int SM_REMOTESESSION = 0x1000;

// SystemParametersInfo actions. For every pair defined here, SET is GET plus one:
// SPI_GETSTICKYKEYS 58, SPI_SETSTICKYKEYS 59.
constexpr UINT SPI_GETKEYBOARDSPEED = 10;
constexpr UINT SPI_GETSCREENSAVETIMEOUT = 14;
constexpr UINT SPI_SETSCREENSAVETIMEOUT = 15;
constexpr UINT SPI_GETSCREENSAVEACTIVE = 16;
constexpr UINT SPI_SETSCREENSAVEACTIVE = 17;
constexpr UINT SPI_GETKEYBOARDDELAY = 22;
constexpr UINT SPI_GETICONTITLELOGFONT = 31;
constexpr UINT SPI_GETNONCLIENTMETRICS = 41;
constexpr UINT SPI_GETWORKAREA = 48;
constexpr UINT SPI_GETFILTERKEYS = 50;
constexpr UINT SPI_SETFILTERKEYS = 51;
constexpr UINT SPI_GETTOGGLEKEYS = 52;
constexpr UINT SPI_SETTOGGLEKEYS = 53;
constexpr UINT SPI_GETSTICKYKEYS = 58;
constexpr UINT SPI_SETSTICKYKEYS = 59;
constexpr UINT SPI_GETWHEELSCROLLLINES = 104;
constexpr UINT SPI_GETMENUANIMATION = 0x1002;
constexpr UINT SPI_GETKEYBOARDCUES = 0x100A;
constexpr UINT SPI_GETFOREGROUNDLOCKTIMEOUT = 0x2000;

constexpr int UOI_FLAGS = 1;
// ChangeDisplaySettings reports success with 0; every other result means the mode was not set.
constexpr LONG DISP_CHANGE_SUCCESSFUL = 0;
constexpr DWORD DISPLAY_DEVICE_ATTACHED_TO_DESKTOP = 0x1;
constexpr DWORD DISPLAY_DEVICE_PRIMARY_DEVICE = 0x4;
// A Win32 error code for SetLastError, not an HRESULT.
constexpr DWORD ERROR_INVALID_MONITOR_HANDLE = 1461;
