// Windows types, structures and constants of GDI (device contexts, objects,
// bitmaps, pixel formats), as 32-bit Windows code sees them.
#pragma once

#include "common/winuser.h"

using HGDIOBJ = void*;
using HBITMAP = void*;
using HPEN = void*;
using HFONT = void*;
using HPALETTE = void*;
using HGLRC = void*;

// Object kinds (GetCurrentObject, the objects' own type bytes).
constexpr UINT OBJ_PEN = 1;
// GetObjectType results. OBJ_MEMDC tells a memory DC apart from a window or screen DC, which is
// OBJ_DC.
constexpr UINT OBJ_BRUSH = 2;
constexpr UINT OBJ_DC = 3;
constexpr UINT OBJ_PAL = 5;
constexpr UINT OBJ_FONT = 6;
constexpr UINT OBJ_BITMAP = 7;
constexpr UINT OBJ_REGION = 8;
constexpr UINT OBJ_MEMDC = 10;

// Stock objects.
constexpr int WHITE_BRUSH = 0;
// GetStockObject indices: brushes 0–5, pens 6–8, fonts and the palette 10–17. DC_BRUSH and DC_PEN
// take their colour from the DC.
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int OEM_FIXED_FONT = 10;
constexpr int ANSI_FIXED_FONT = 11;
constexpr int ANSI_VAR_FONT = 12;
constexpr int SYSTEM_FONT = 13;
constexpr int DEVICE_DEFAULT_FONT = 14;
constexpr int DEFAULT_PALETTE = 15;
constexpr int SYSTEM_FIXED_FONT = 16;
constexpr int DEFAULT_GUI_FONT = 17;
constexpr int DC_BRUSH = 18;
constexpr int DC_PEN = 19;

// All-ones failure values, for colour results and for numeric results respectively.
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;
constexpr DWORD GDI_ERROR = 0xFFFFFFFF;
// The same all-ones failure value as a handle, for calls that return a handle, such as
// SelectObject. It is inline const, not constexpr, because a reinterpret_cast cannot appear in a
// constant expression.
inline HGDIOBJ const HGDI_ERROR = reinterpret_cast<HGDIOBJ>(0xFFFFFFFF);

constexpr UINT PS_SOLID = 0;
constexpr UINT PS_NULL = 5;
constexpr UINT BS_SOLID = 0;
constexpr UINT BS_NULL = 1;

// The SetBkMode values.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;
constexpr int MM_TEXT = 1;
constexpr int R2_COPYPEN = 13;

constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr DWORD SRCPAINT = 0x00EE0086;

// With DIB_RGB_COLORS the colour table holds RGBQUADs; with DIB_PAL_COLORS it holds 16-bit indices
// into the selected palette.
constexpr UINT DIB_RGB_COLORS = 0;
constexpr UINT DIB_PAL_COLORS = 1;
constexpr DWORD CBM_INIT = 4;
constexpr DWORD BI_RGB = 0;
// With BI_BITFIELDS, three DWORD masks follow the header instead of a colour table. They are the
// same masks DIBSECTION keeps in dsBitfields.
constexpr DWORD BI_BITFIELDS = 3;

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};
static_assert(sizeof(BITMAP) == 24 && offsetof(BITMAP, bmPlanes) == 16 && offsetof(BITMAP, bmBits) == 20);

struct BITMAPCOREHEADER {
    DWORD bcSize;
    WORD bcWidth;
    WORD bcHeight;
    WORD bcPlanes;
    WORD bcBitCount;
};
static_assert(sizeof(BITMAPCOREHEADER) == 12);

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    // Positive for bottom-up rows, where the first row stored is the bottom one; negative for
    // top-down rows.
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    // May be 0 for BI_RGB, because each row's size follows from width × bits rounded up to 4
    // bytes. Width 3 at 24 bits needs 9 bytes, padded to 12.
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40 && offsetof(BITMAPINFOHEADER, biCompression) == 16 &&
              offsetof(BITMAPINFOHEADER, biClrUsed) == 32);

struct RGBQUAD {
    // Blue comes first, so bytes run B, G, R, reserved. COLORREF and PALETTEENTRY run red first.
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};
static_assert(sizeof(RGBQUAD) == 4);

struct RGBTRIPLE {
    BYTE rgbtBlue;
    BYTE rgbtGreen;
    BYTE rgbtRed;
};
static_assert(sizeof(RGBTRIPLE) == 3);

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    // The colour table runs past this single declared entry, so a block is sized as 40 + 4 ×
    // entries rather than by sizeof(BITMAPINFO).
    RGBQUAD bmiColors[1];
};
static_assert(sizeof(BITMAPINFO) == 44);

struct DIBSECTION {
    BITMAP dsBm;
    BITMAPINFOHEADER dsBmih;
    DWORD dsBitfields[3];
    HANDLE dshSection;
    DWORD dsOffset;
};
// BITMAP's 24 bytes plus BITMAPINFOHEADER's 40 put dsBitfields at 64; three masks more put
// dshSection at 76.
static_assert(sizeof(DIBSECTION) == 84 && offsetof(DIBSECTION, dsBmih) == 24 &&
              offsetof(DIBSECTION, dsBitfields) == 64 && offsetof(DIBSECTION, dshSection) == 76);

struct LOGPEN {
    UINT lopnStyle;
    POINT lopnWidth;
    COLORREF lopnColor;
};
static_assert(sizeof(LOGPEN) == 16);

struct LOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    ULONG_PTR lbHatch;
};
static_assert(sizeof(LOGBRUSH) == 12);

struct PALETTEENTRY {
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
};
static_assert(sizeof(PALETTEENTRY) == 4);

struct LOGPALETTE {
    WORD palVersion;
    WORD palNumEntries;
    // The same variable-length tail: palNumEntries entries follow, so a palette of n entries needs
    // 4 + 4n bytes.
    PALETTEENTRY palPalEntry[1];
};
static_assert(sizeof(LOGPALETTE) == 8);

// Counts characters. The name is 32 CHARs in LOGFONTA and 32 WCHARs in LOGFONTW, which gives sizes
// of 28 + 32 = 60 and 28 + 64 = 92.
constexpr int LF_FACESIZE = 32;

struct LOGFONTA {
    // A negative value asks for a character height, a positive one for a cell height, and 0 for a
    // default size.
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    CHAR lfFaceName[LF_FACESIZE];
};
static_assert(sizeof(LOGFONTA) == 60 && offsetof(LOGFONTA, lfCharSet) == 23 && offsetof(LOGFONTA, lfFaceName) == 28);

struct LOGFONTW {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    WCHAR lfFaceName[LF_FACESIZE];
};
static_assert(sizeof(LOGFONTW) == 92 && offsetof(LOGFONTW, lfFaceName) == 28);

struct PIXELFORMATDESCRIPTOR {
    // Set to 40, the asserted size.
    WORD nSize;
    WORD nVersion;
    DWORD dwFlags;
    BYTE iPixelType;
    BYTE cColorBits;
    BYTE cRedBits;
    BYTE cRedShift;
    BYTE cGreenBits;
    BYTE cGreenShift;
    BYTE cBlueBits;
    BYTE cBlueShift;
    BYTE cAlphaBits;
    BYTE cAlphaShift;
    BYTE cAccumBits;
    BYTE cAccumRedBits;
    BYTE cAccumGreenBits;
    BYTE cAccumBlueBits;
    BYTE cAccumAlphaBits;
    BYTE cDepthBits;
    BYTE cStencilBits;
    BYTE cAuxBuffers;
    BYTE iLayerType;
    BYTE bReserved;
    DWORD dwLayerMask;
    DWORD dwVisibleMask;
    DWORD dwDamageMask;
};
// Twenty BYTE fields from offset 8 end at 28, exactly where dwLayerMask needs 4-byte alignment.
static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40 && offsetof(PIXELFORMATDESCRIPTOR, cDepthBits) == 23 &&
              offsetof(PIXELFORMATDESCRIPTOR, dwLayerMask) == 28);

constexpr DWORD PFD_DOUBLEBUFFER = 0x00000001;
constexpr DWORD PFD_STEREO = 0x00000002;
constexpr DWORD PFD_DRAW_TO_WINDOW = 0x00000004;
constexpr DWORD PFD_SUPPORT_OPENGL = 0x00000020;
constexpr DWORD PFD_NEED_PALETTE = 0x00000080;
constexpr DWORD PFD_NEED_SYSTEM_PALETTE = 0x00000100;
constexpr DWORD PFD_SWAP_EXCHANGE = 0x00000200;
constexpr DWORD PFD_GENERIC_ACCELERATED = 0x00001000;
// Meaningful only in a request to ChoosePixelFormat, where they let matching ignore depth, double
// buffering or stereo.
constexpr DWORD PFD_DEPTH_DONTCARE = 0x20000000;
constexpr DWORD PFD_DOUBLEBUFFER_DONTCARE = 0x40000000;
constexpr DWORD PFD_STEREO_DONTCARE = 0x80000000;
constexpr BYTE PFD_TYPE_RGBA = 0;

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    // Reserved for the system. 8 + 16 + 4 + 4 + 32 = 64, the asserted size.
    BYTE rgbReserved[32];
};
static_assert(sizeof(PAINTSTRUCT) == 64 && offsetof(PAINTSTRUCT, rcPaint) == 8);

// GetDeviceCaps indices.
constexpr int HORZSIZE = 4;
constexpr int VERTSIZE = 6;
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int NUMCOLORS = 24;
constexpr int RASTERCAPS = 38;
// Dots per logical inch. HORZSIZE and VERTSIZE give millimetres, and HORZRES and VERTRES give
// pixels.
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int SIZEPALETTE = 104;
// Refresh rate in hertz; 0 or 1 stands for the hardware's default rate.
constexpr int VREFRESH = 116;
