// gdiplus.dll: images loaded from the game's streams through the runtime's
// decoder, their sizes and pixels; every other function answers Ok with a
// fixed value or nothing, so that games that make fonts, graphics and
// brushes through GDI+ run on without drawing.
#pragma once

#include "common/wintypes.h"

using GpStatus = int;
// The GDI+ Status values this module returns.
constexpr GpStatus Ok = 0;
constexpr GpStatus GenericError = 1;
constexpr GpStatus InvalidParameter = 2;
constexpr GpStatus OutOfMemory = 3;
constexpr GpStatus UnknownImageFormat = 13;

using PixelFormat = INT;
// The second byte of each value is the bits per pixel: 0x01, 0x18 (24) and 0x20 (32).
constexpr PixelFormat PixelFormat1bppIndexed = 0x00030101;
constexpr PixelFormat PixelFormat24bppRGB = 0x00021808;
constexpr PixelFormat PixelFormat32bppARGB = 0x0026200A;
// The lock-mode flags argument is accepted but never examined.
constexpr UINT ImageLockModeRead = 1;

// Pixel coordinates, with the origin at the top-left of the image.
struct GpRect {
    INT X;
    INT Y;
    INT Width;
    INT Height;
};

// Stride is in bytes from one row to the next. Scan0 is the first pixel of the locked area.
struct BitmapData {
    UINT Width;
    UINT Height;
    INT Stride;
    INT PixelFormat;
    void* Scan0;
    UINT_PTR Reserved;
};
// Six four-byte fields, which holds only while pointers are four bytes.
static_assert(sizeof(BitmapData) == 24);

// Count entries follow Flags and Count, and Entries[1] gives room for one.
struct ColorPalette {
    UINT Flags;
    UINT Count;
    DWORD Entries[1];
};
// 8 bytes of header and one entry; this is the size GdipGetImagePaletteSize reports.
static_assert(sizeof(ColorPalette) == 12);

// The placeholders that stand for objects this GDI+ does not make.
constexpr DWORD kGdipPlaceholderBitmap = 0xDEAD0006;

// An image the game got from GdipLoadImageFromStream: 32-bit BGRA, rows of
// width * 4 bytes, top row first; the record and its pixels below 2 GB.
struct GdipImage {
    // Pixels, not bytes.
    UINT width;
    UINT height;
    // Allocated by Com_Allocate, width * height * 4 bytes.
    BYTE* pixels;
};

// *image is null on every failure.
GpStatus WINAPI Qin_GdipLoadImageFromStream(void* stream, GdipImage** image);
GpStatus WINAPI Qin_GdipDisposeImage(void* image);
GpStatus WINAPI Qin_GdipGetImageWidth(void* image, UINT* width);
GpStatus WINAPI Qin_GdipGetImageHeight(void* image, UINT* height);
// A null rect means the whole image.
GpStatus WINAPI Qin_GdipBitmapLockBits(void* bitmap, const GpRect* rect, UINT flags, PixelFormat format,
                                       BitmapData* data);
GpStatus WINAPI Qin_GdipBitmapUnlockBits(void* bitmap, BitmapData* data);
void* WINAPI Qin_GdipAlloc(SIZE_T size);
void WINAPI Qin_GdipFree(void* block);
GpStatus WINAPI Qin_GdipGetDC(void* graphics, void** hdc);
GpStatus WINAPI Qin_GdipGetImagePaletteSize(void* image, INT* size);
GpStatus WINAPI Qin_GdipGetImagePalette(void* image, ColorPalette* palette, INT size);
GpStatus WINAPI Qin_GdiplusStartup(ULONG_PTR* token, const void* input, void* output);
void WINAPI Qin_GdiplusShutdown(ULONG_PTR token);
GpStatus WINAPI Qin_GdipGetImageType(void* image, INT* type);
GpStatus WINAPI Qin_GdipGetImagePixelFormat(void* image, PixelFormat* format);
GpStatus WINAPI Qin_GdipImageGetFrameDimensionsCount(void* image, UINT* count);
GpStatus WINAPI Qin_GdipGetDpiX(void* graphics, float* dpi);
GpStatus WINAPI Qin_GdipGetDpiY(void* graphics, float* dpi);
GpStatus WINAPI Qin_GdipGetFontHeightGivenDPI(void* font, float dpi, float* height);
GpStatus WINAPI Qin_GdipGetFamilyNameW(void* family, WCHAR* name, WORD language);
GpStatus WINAPI Qin_GdipGetStringFormatFlags(void* format, INT* flags);
GpStatus WINAPI Qin_GdipCreateFont(void* family, float size, INT style, INT unit, void** font);
GpStatus WINAPI Qin_GdipCreateFontFamilyFromNameW(const WCHAR* name, void* collection, void** family);
GpStatus WINAPI Qin_GdipGetGenericFontFamilySansSerif(void** family);
GpStatus WINAPI Qin_GdipGetGenericFontFamilySerif(void** family);
GpStatus WINAPI Qin_GdipGetGenericFontFamilyMonospace(void** family);
GpStatus WINAPI Qin_GdipCreateStringFormat(INT flags, WORD language, void** format);
GpStatus WINAPI Qin_GdipCreateFromHWND(void* window, void** graphics);
GpStatus WINAPI Qin_GdipCreateBitmapFromScan0(INT width, INT height, INT stride, PixelFormat format, BYTE* scan0,
                                              void** bitmap);
GpStatus WINAPI Qin_GdipGetImageGraphicsContext(void* image, void** graphics);
GpStatus WINAPI Qin_GdipCreateFromHDC(void* hdc, void** graphics);
GpStatus WINAPI Qin_GdipCreateHBITMAPFromBitmap(void* bitmap, void** hbitmap, DWORD background);

// The functions that do nothing and answer Ok: X(name, argument count).
#define QIN_GDIPLUS_DO_NOTHING(X)                                                                         \
    X(GdipDeleteCustomLineCap, 1) X(GdipDeleteCachedBitmap, 1) X(GdipDeletePrivateFontCollection, 1)       \
    X(GdipCloneImage, 2) X(GdipSetStringFormatLineAlign, 2) X(GdipSetStringFormatAlign, 2)                 \
    X(GdipSetStringFormatHotkeyPrefix, 2) X(GdipSetStringFormatTabStops, 4) X(GdipSetStringFormatFlags, 2) \
    X(GdipMeasureString, 9) X(GdipGetLogFontA, 3) X(GdipGetLogFontW, 3) X(GdipDeleteGraphics, 1)          \
    X(GdipReleaseDC, 2) X(GdipSetImagePalette, 2) X(GdipDrawImageRectI, 6) X(GdipBitmapGetPixel, 4)       \
    X(GdipBitmapSetPixel, 4) X(GdipImageGetFrameDimensionsList, 3) X(GdipDeleteStringFormat, 1)           \
    X(GdipStringFormatGetGenericTypographic, 1) X(GdipDeleteBrush, 1) X(GdipCreateFontFamilyFromName, 3)   \
    X(GdipDeleteFontFamily, 1) X(GdipDeleteFont, 1) X(GdipCreateSolidFill, 2) X(GdipSetCompositingMode, 2) \
    X(GdipSetTextRenderingHint, 2) X(GdipGraphicsClear, 2) X(GdipDrawString, 7) X(GdipCloneBrush, 2)

// Each argument is one 32-bit stack slot that the callee removes. Only the counts used in the list
// exist, so an entry with another count needs a macro added here first.
#define QIN_GDIPLUS_ARGUMENTS_1 DWORD
#define QIN_GDIPLUS_ARGUMENTS_2 DWORD, DWORD
#define QIN_GDIPLUS_ARGUMENTS_3 DWORD, DWORD, DWORD
#define QIN_GDIPLUS_ARGUMENTS_4 DWORD, DWORD, DWORD, DWORD
#define QIN_GDIPLUS_ARGUMENTS_6 DWORD, DWORD, DWORD, DWORD, DWORD, DWORD
#define QIN_GDIPLUS_ARGUMENTS_7 DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD
#define QIN_GDIPLUS_ARGUMENTS_9 DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD
// Declares each do-nothing function so that other files can see the Qin_ names. It expands the
// same list as the definitions in gdiplus.cpp.
#define QIN_GDIPLUS_DECLARE_DO_NOTHING(name, arguments) GpStatus WINAPI Qin_##name(QIN_GDIPLUS_ARGUMENTS_##arguments);
QIN_GDIPLUS_DO_NOTHING(QIN_GDIPLUS_DECLARE_DO_NOTHING)
