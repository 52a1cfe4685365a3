// gdiplus.dll's exports.
#include "gdiplus/gdiplus.h"
#include "kernel32/loader/libtable.h"

// Turns each entry of the do-nothing list into an export entry with a trailing comma and drops its
// argument list, so those functions join the table without separate lines.
#define QIN_GDIPLUS_EXPORT_DO_NOTHING(name, arguments) QIN_EXPORT(name),

// Each entry exposes one function under its name. The do-nothing entries follow the named ones,
// and QIN_END_OF_EXPORTS closes the table.
const Qin_ExportedSyms gdiplus_syms[] = {
    QIN_EXPORT(GdiplusStartup),
    QIN_EXPORT(GdiplusShutdown),
    QIN_EXPORT(GdipLoadImageFromStream),
    QIN_EXPORT(GdipDisposeImage),
    QIN_EXPORT(GdipGetImageWidth),
    QIN_EXPORT(GdipGetImageHeight),
    QIN_EXPORT(GdipBitmapLockBits),
    QIN_EXPORT(GdipBitmapUnlockBits),
    QIN_EXPORT(GdipAlloc),
    QIN_EXPORT(GdipFree),
    QIN_EXPORT(GdipGetDC),
    QIN_EXPORT(GdipGetImageType),
    QIN_EXPORT(GdipGetImagePixelFormat),
    QIN_EXPORT(GdipGetImagePaletteSize),
    QIN_EXPORT(GdipGetImagePalette),
    QIN_EXPORT(GdipImageGetFrameDimensionsCount),
    QIN_EXPORT(GdipGetDpiX),
    QIN_EXPORT(GdipGetDpiY),
    QIN_EXPORT(GdipGetFontHeightGivenDPI),
    QIN_EXPORT(GdipGetFamilyNameW),
    QIN_EXPORT(GdipGetStringFormatFlags),
    QIN_EXPORT(GdipCreateFont),
    QIN_EXPORT(GdipCreateFontFamilyFromNameW),
    QIN_EXPORT(GdipGetGenericFontFamilySansSerif),
    QIN_EXPORT(GdipGetGenericFontFamilySerif),
    QIN_EXPORT(GdipGetGenericFontFamilyMonospace),
    QIN_EXPORT(GdipCreateStringFormat),
    QIN_EXPORT(GdipCreateFromHWND),
    QIN_EXPORT(GdipCreateBitmapFromScan0),
    QIN_EXPORT(GdipGetImageGraphicsContext),
    QIN_EXPORT(GdipCreateFromHDC),
    QIN_EXPORT(GdipCreateHBITMAPFromBitmap),
    QIN_GDIPLUS_DO_NOTHING(QIN_GDIPLUS_EXPORT_DO_NOTHING)
    QIN_END_OF_EXPORTS,
};
