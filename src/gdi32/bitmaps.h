// Bitmaps and DIB sections, and the functions that make them and move
// pixels between them and the game's memory.
//
// Every pixel operation addresses a bitmap through one description, its
// PixelSurface: a DIB section of positive height keeps its rows bottom-up,
// every other bitmap (top-down sections, plain bitmaps, window bitmaps)
// top-down; (x, y) always counts from the top left of the image.
#pragma once

#include "common/wingdi.h"
#include "gdi32/gdiObjects.h"
#include "gdi32/pixelRows.h"

#include <cstdint>
#include <memory>
#include <vector>

struct GdiBitmap final : GdiObject {
    static constexpr BYTE kType = OBJ_BITMAP;
    GdiBitmap() : GdiObject(kType) {}
    ~GdiBitmap() override;

    // The image every pixel operation works on; bmBits is null until the
    // pixels are first needed (plain bitmaps made without bits).
    BITMAP bitmap{};
    bool bottomUp = false;
    // DIB sections only: what GetObject reports; dsBm.bmBits is the game's
    // view of the pixels.
    std::unique_ptr<DIBSECTION> dib;
    DibPalette colourTable;

    enum class Storage { None, Owned, GameMemory, External };
    Storage storage = Storage::None;
};

// The bitmap's pixels, allocated (zero-filled) when missing; false, with
// the last error set, when they cannot be.
bool Bitmap_Surface(GdiBitmap* bitmap, PixelSurface* surface);
// The game's BITMAPINFO for a copy from it: its header, checked, and its
// colour table when indexed. False (logged for `function`, last error set)
// when either is not in readable memory, the header describes no image, or
// (`rgbOnly`) its rows are not BI_RGB, the only rows the copies read.
bool Bitmap_ReadSourceInfo(const BITMAPINFO* info, const char* function, bool rgbOnly, DibFormat* format,
                           DibPalette* palette);
// Points a bitmap at pixel memory the caller keeps (a DirectDraw surface).
void Bitmap_UseExternalPixels(GdiBitmap* bitmap, void* pixels);

// Bytes per row of a plain bitmap (WORD-aligned; DIB rows are
// Dib_RowBytes); 0 for a depth without a rule. In 64 bits: widths come
// from the game.
std::int64_t Bitmap_PlainRowBytes(std::int64_t width, unsigned depth);
// The largest pixel block a bitmap may have.
constexpr std::int64_t kMaxBitmapBytes = 0x40000000;

HBITMAP WINAPI Qin_CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
HBITMAP WINAPI Qin_CreateBitmapIndirect(const BITMAP* description);
HBITMAP WINAPI Qin_CreateCompatibleBitmap(HDC hdc, int width, int height);
HBITMAP WINAPI Qin_CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                                    DWORD offset);
HBITMAP WINAPI Qin_CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                                  const BITMAPINFO* info, UINT usage);
int WINAPI Qin_SetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info,
                         UINT usage);
int WINAPI Qin_GetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage);
LONG WINAPI Qin_SetBitmapBits(HBITMAP bitmap, DWORD count, const void* bits);
LONG WINAPI Qin_GetBitmapBits(HBITMAP bitmap, LONG count, void* bits);
UINT WINAPI Qin_GetDIBColorTable(HDC hdc, UINT start, UINT count, RGBQUAD* colours);
