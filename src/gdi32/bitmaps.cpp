// Bitmaps and DIB sections: creation, descriptions, and the copies between
// bitmaps and the game's memory (Set/GetDIBits, Set/GetBitmapBits).
#include "gdi32/bitmaps.h"

#include "common/fail.h"
#include "common/logging.h"
#include "gdi32/deviceContexts.h"
#include "gdi32/pixelRows.h"
#include "kernel32/memory/memoryVirtual.h"
#include "kernel32/memory/winmemory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

std::int64_t Magnitude(std::int64_t value)
{
    return value < 0 ? -value : value;
}

// The depth a plain bitmap gets for the one asked: the next supported one.
int PlainDepth(unsigned asked)
{
    if (asked == 1)
        return 1;
    if (asked <= 4)
        return 4;
    if (asked <= 8)
        return 8;
    if (asked <= 16)
        return 16;
    if (asked <= 24)
        return 24;
    if (asked <= 32)
        return 32;
    return -1;
}

// Why a block of width × height pixels cannot be had (0 when it can), and
// its size in bytes.
DWORD BlockSize(std::int64_t width, std::int64_t height, std::int64_t rowBytes, std::int64_t* size)
{
    if (width <= 0 || height <= 0 || rowBytes <= 0)
        return ERROR_INVALID_PARAMETER;
    if (width > kMaxBitmapBytes || height > kMaxBitmapBytes || rowBytes * height > kMaxBitmapBytes)
        return ERROR_NOT_ENOUGH_MEMORY;
    *size = rowBytes * height;
    return 0;
}

GdiBitmap* NewBitmap(LONG width, LONG height, LONG rowBytes, WORD depth)
{
    GdiBitmap* bitmap = Gdi_New<GdiBitmap>();
    if (bitmap)
        bitmap->bitmap = {0, width, height, rowBytes, 1, depth, nullptr};
    return bitmap;
}

} // namespace

GdiBitmap::~GdiBitmap()
{
    switch (storage) {
    case Storage::Owned:
        std::free(bitmap.bmBits);
        break;
    case Storage::GameMemory:
        Qin_VirtualFree(bitmap.bmBits, 0, MEM_RELEASE);
        break;
    case Storage::None:
    case Storage::External:
        break;
    }
}

std::int64_t Bitmap_PlainRowBytes(std::int64_t width, unsigned depth)
{
    switch (depth) {
    case 32: return 4 * width;
    case 24: return 3 * width + (width & 1);
    case 16: return 2 * width;
    case 8: return width + (width & 1);
    case 4: return (width + 3) / 4 * 2;
    case 1: return (width + 15) / 16 * 2;
    default: return 0;
    }
}

std::int64_t Bitmap_DibRowBytes(std::int64_t width, unsigned depth)
{
    switch (depth) {
    case 32: return 4 * width;
    case 24: return (3 * width + 3) / 4 * 4;
    case 15:
    case 16: return (width + 1) / 2 * 4;
    case 8: return (width + 3) / 4 * 4;
    case 4: return (width + 7) / 8 * 4;
    case 1: return (width + 31) / 32 * 4;
    default: return 0;
    }
}

bool Bitmap_Surface(GdiBitmap* bitmap, PixelSurface* surface)
{
    BITMAP& image = bitmap->bitmap;
    if (!image.bmBits) {
        // Sizes were checked when the bitmap was made.
        void* pixels = std::calloc(size_t(image.bmWidthBytes), size_t(image.bmHeight));
        if (!pixels)
            return Qin_Fail(false, ERROR_NOT_ENOUGH_MEMORY, QIN_LOG_ERROR, "No memory for the pixels of a %dx%d bitmap",
                            image.bmWidth, image.bmHeight);
        image.bmBits = pixels;
        bitmap->storage = GdiBitmap::Storage::Owned;
    }
    *surface = {static_cast<BYTE*>(image.bmBits), image.bmWidth, image.bmHeight, image.bmWidthBytes,
                image.bmBitsPixel, bitmap->bottomUp};
    return true;
}

void Bitmap_UseExternalPixels(GdiBitmap* bitmap, void* pixels)
{
    GdiLock lock;
    if (bitmap->storage == GdiBitmap::Storage::Owned)
        std::free(bitmap->bitmap.bmBits);
    bitmap->bitmap.bmBits = pixels;
    bitmap->storage = pixels ? GdiBitmap::Storage::External : GdiBitmap::Storage::None;
}

// --- Creation ------------------------------------------------------------------------

HBITMAP WINAPI Qin_CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits)
{
    BITMAP description{0, width, height, 0, WORD(planes), WORD(bitsPerPixel), const_cast<void*>(bits)};
    if (planes > 0xFFFF || bitsPerPixel > 0xFFFF)
        return Qin_Fail<HBITMAP>(nullptr, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                                 "CreateBitmap: %u planes of %u bits", planes, bitsPerPixel);
    return Qin_CreateBitmapIndirect(&description);
}

HBITMAP WINAPI Qin_CreateBitmapIndirect(const BITMAP* description)
{
    if (!description || description->bmType != 0 || description->bmPlanes != 1)
        return Qin_Fail<HBITMAP>(nullptr, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                                 "CreateBitmapIndirect: no description, or a type or plane count of none");
    if (description->bmWidth == 0 || description->bmHeight == 0)
        return Qin_Fail<HBITMAP>(nullptr, ERROR_INVALID_PARAMETER, QIN_LOG_DEBUG,
                                 "Trying to create 0-width or 0-height bitmap!! Failed.");
    int depth = PlainDepth(description->bmBitsPixel);
    if (depth < 0)
        return Qin_Fail<HBITMAP>(nullptr, ERROR_INVALID_PARAMETER, QIN_LOG_DEBUG,
                                 "Bad bmBitsPixel in CreateBitmapIndirect: %u", description->bmBitsPixel);
    std::int64_t width = Magnitude(description->bmWidth);
    std::int64_t height = Magnitude(description->bmHeight);
    std::int64_t rowBytes = Bitmap_PlainRowBytes(width, unsigned(depth));
    std::int64_t size = 0;
    if (DWORD error = BlockSize(width, height, rowBytes, &size))
        return Qin_Fail<HBITMAP>(nullptr, error, QIN_LOG_WARNING, "CreateBitmapIndirect: no %lldx%lld bitmap of %d bits",
                                 static_cast<long long>(width), static_cast<long long>(height), depth);
    void* pixels = nullptr;
    if (description->bmBits) {
        pixels = std::malloc(size_t(size));
        if (!pixels)
            return Qin_Fail<HBITMAP>(nullptr, ERROR_NOT_ENOUGH_MEMORY, QIN_LOG_ERROR,
                                     "CreateBitmapIndirect: no memory for %lld bytes", static_cast<long long>(size));
        std::memcpy(pixels, description->bmBits, size_t(size));
    }
    GdiBitmap* bitmap = NewBitmap(LONG(width), LONG(height), LONG(rowBytes), WORD(depth));
    if (!bitmap) {
        std::free(pixels);
        return Qin_Fail<HBITMAP>(nullptr, ERROR_NOT_ENOUGH_MEMORY, QIN_LOG_ERROR, "CreateBitmapIndirect: out of memory");
    }
    if (pixels) {
        bitmap->bitmap.bmBits = pixels;
        bitmap->storage = GdiBitmap::Storage::Owned;
    }
    return bitmap->Handle();
}

HBITMAP WINAPI Qin_CreateCompatibleBitmap(HDC hdc, int width, int height)
{
    GdiLock lock;
    Qin_DrawingContext* dc = DC_Get(hdc);
    if (!dc)
        return Qin_Fail<HBITMAP>(nullptr, ERROR_INVALID_HANDLE, QIN_LOG_WARNING,
                                 "CreateCompatibleBitmap(%p): no such DC", hdc);
    GdiBitmap* selected = DC_Bitmap(dc);
    if (dc->type == OBJ_MEMDC && !selected)
        return Qin_Fail<HBITMAP>(nullptr, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                                 "CreateCompatibleBitmap(%p): the memory DC has no bitmap", hdc);
    if (dc->type == OBJ_MEMDC && selected->dib) {
        // A section like the one selected, at the size asked.
        struct {
            BITMAPINFOHEADER header;
            DWORD masks[3];
        } info{};
        const BITMAPINFOHEADER& model = selected->dib->dsBmih;
        info.header = {sizeof(BITMAPINFOHEADER), width, height, model.biPlanes, model.biBitCount,
                       model.biCompression, 0, model.biXPelsPerMeter, model.biYPelsPerMeter, model.biClrUsed,
                       model.biClrImportant};
        std::memcpy(info.masks, selected->dib->dsBitfields, sizeof(info.masks));
        void* bits = nullptr;
        return Qin_CreateDIBSection(hdc, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr,
                                    0);
    }
    BITMAP plain{0, width, height, 0, 1, 32, nullptr};
    return Qin_CreateBitmapIndirect(&plain);
}

HBITMAP WINAPI Qin_CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                                    DWORD offset)
{
    if (bits)
        *bits = nullptr;
    if (!info)
        return Qin_Fail<HBITMAP>(nullptr, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "CreateDIBSection without a BITMAPINFO");
    GdiLock lock;
    if (hdc && !DC_Get(hdc))
        return Qin_Fail<HBITMAP>(nullptr, ERROR_INVALID_HANDLE, QIN_LOG_WARNING, "CreateDIBSection(%p): no such DC", hdc);
    DibFormat format;
    if (!Dib_ReadFormat(info, &format))
        return Qin_Fail<HBITMAP>(nullptr, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                                 "CreateDIBSection: a header of %u bytes", info->bmiHeader.biSize);
    if (usage != DIB_RGB_COLORS || section || offset || format.planes != 1 || format.compression != BI_RGB ||
        format.depth < 9 || format.coloursUsed != 0)
        return Qin_Fail<HBITMAP>(nullptr, ERROR_INVALID_PARAMETER, QIN_LOG_DEBUG,
                                 "CreateDIBSection: only uncompressed sections of 15 bits or more in memory "
                                 "(usage %u, depth %u, compression %u)",
                                 usage, format.depth, format.compression);
    std::int64_t rowBytes = Bitmap_DibRowBytes(format.width, format.depth);
    if (!rowBytes)
        return Qin_Fail<HBITMAP>(nullptr, ERROR_INVALID_PARAMETER, QIN_LOG_DEBUG, "Unsupported bitmap bits per pixel: %u",
                                 format.depth);
    std::int64_t width = format.width;
    std::int64_t height = Magnitude(format.height);
    std::int64_t size = 0;
    if (DWORD error = BlockSize(width, height, rowBytes, &size))
        return Qin_Fail<HBITMAP>(nullptr, error, QIN_LOG_WARNING, "CreateDIBSection: no %lldx%d section of %u bits",
                                 static_cast<long long>(width), format.height, format.depth);

    auto dib = std::make_unique<DIBSECTION>();
    dib->dsBm = {0, LONG(width), LONG(height), LONG(rowBytes), 1, format.depth, nullptr};
    if (format.Core()) {
        dib->dsBmih = {sizeof(BITMAPINFOHEADER), format.width, format.height, 1, format.depth, BI_RGB, 0, 0, 0, 0, 0};
    } else {
        std::memcpy(&dib->dsBmih, info, sizeof(BITMAPINFOHEADER));
        dib->dsBmih.biSize = sizeof(BITMAPINFOHEADER);
    }
    dib->dsBmih.biSizeImage = DWORD(size);
    if (format.depth >= 24) {
        dib->dsBitfields[0] = 0xFF0000;
        dib->dsBitfields[1] = 0xFF00;
        dib->dsBitfields[2] = 0xFF;
    } else {
        dib->dsBitfields[0] = 0x7C00;
        dib->dsBitfields[1] = 0x3E0;
        dib->dsBitfields[2] = 0x1F;
    }
    // In the game's address space, zero-filled as Windows gives it.
    void* pixels = Qin_VirtualAlloc(nullptr, SIZE_T(size), MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!pixels)
        return Qin_Fail<HBITMAP>(nullptr, ERROR_NOT_ENOUGH_MEMORY, QIN_LOG_ERROR,
                                 "CreateDIBSection: no memory for %lld bytes of pixels", static_cast<long long>(size));
    GdiBitmap* bitmap = NewBitmap(LONG(width), LONG(height), LONG(rowBytes), format.depth);
    if (!bitmap) {
        Qin_VirtualFree(pixels, 0, MEM_RELEASE);
        return Qin_Fail<HBITMAP>(nullptr, ERROR_NOT_ENOUGH_MEMORY, QIN_LOG_ERROR, "CreateDIBSection: out of memory");
    }
    dib->dsBm.bmBits = pixels;
    bitmap->bitmap.bmBits = pixels;
    bitmap->storage = GdiBitmap::Storage::GameMemory;
    bitmap->bottomUp = format.BottomUp();
    bitmap->dib = std::move(dib);
    if (bits)
        *bits = pixels;
    return bitmap->Handle();
}

HBITMAP WINAPI Qin_CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                                  const BITMAPINFO* info, UINT usage)
{
    if (!header)
        return Qin_Fail<HBITMAP>(nullptr, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "CreateDIBitmap without a header");
    DibFormat format;
    if (!Dib_ReadFormat(header, &format))
        return Qin_Fail<HBITMAP>(nullptr, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                                 "CreateDIBitmap: a header of %u bytes", header->biSize);
    if (format.width < 0)
        return Qin_Fail<HBITMAP>(nullptr, ERROR_INVALID_PARAMETER, QIN_LOG_DEBUG, "Width < 0 in bitmap!");
    LONG height = LONG(std::min<std::int64_t>(Magnitude(format.height), 0x7FFFFFFF));
    HBITMAP bitmap;
    if (hdc) {
        bitmap = Qin_CreateCompatibleBitmap(hdc, format.width, height);
    } else {
        BITMAP mono{0, format.width, height, 0, 1, 1, nullptr};
        bitmap = Qin_CreateBitmapIndirect(&mono);
    }
    if (bitmap && init == CBM_INIT && info && bits)
        Qin_SetDIBits(hdc, bitmap, 0, UINT(height), bits, info, usage);
    return bitmap;
}

// --- Copies between bitmaps and the game's memory ---------------------------------------

int WINAPI Qin_SetDIBits(HDC hdc, HBITMAP handle, UINT start, UINT lines, const void* bits, const BITMAPINFO* info,
                         UINT usage)
{
    if (usage == DIB_PAL_COLORS) {
        Qin_Log(QIN_LOG_DEBUG, "SetDIBits() doesn't support palette colors in bitmaps yet. Add it.");
        if (hdc != HDC_GetScreenDC())
            Qin_Log(QIN_LOG_DEBUG, "SetDIBits() doesn't support non-screen DC yet. Add it.");
        return 0;
    }
    if (!handle || !bits || !info)
        return Qin_Fail(0, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "SetDIBits without a bitmap, bits or BITMAPINFO");
    GdiLock lock;
    if (hdc && !DC_Get(hdc))
        return Qin_Fail(0, ERROR_INVALID_HANDLE, QIN_LOG_WARNING, "SetDIBits(%p): no such DC", hdc);
    GdiBitmap* bitmap = Gdi_Get<GdiBitmap>(handle);
    if (!bitmap)
        return Qin_Fail(0, ERROR_INVALID_HANDLE, QIN_LOG_WARNING, "SetDIBits(%p): no such bitmap", handle);
    DibFormat format;
    if (!Dib_ReadFormat(info, &format) || format.compression != BI_RGB)
        return Qin_Fail(0, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "SetDIBits: a header it cannot read");
    std::int64_t height = Magnitude(format.height);
    if (format.width != bitmap->bitmap.bmWidth || height != bitmap->bitmap.bmHeight)
        return Qin_Fail(0, ERROR_INVALID_PARAMETER, QIN_LOG_DEBUG,
                        "SetDIBits() supports only copying between same-sized bitmaps at the moment. Add whatever you "
                        "need.");
    if (std::int64_t(start) + lines > height)
        return Qin_Fail(0, ERROR_INVALID_PARAMETER, QIN_LOG_DEBUG,
                        "SetDIBits() error - trying to copy from the memory after the bitmap.");
    std::int64_t sourceRow = Bitmap_DibRowBytes(format.width, format.depth);
    if (!sourceRow)
        return Qin_Fail(0, ERROR_INVALID_PARAMETER, QIN_LOG_DEBUG, "Unsupported bitmap bits per pixel: %u", format.depth);
    PixelSurface surface;
    if (!Bitmap_Surface(bitmap, &surface))
        return 0;
    if (!Pixels_CanConvert(format.depth, surface.depth))
        return Qin_Fail(0, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                        "Unsupported bitmap bytes conversion - add it when you need it. The game will now probably "
                        "crash.");
    std::vector<RGBQUAD> palette = Dib_ReadPalette(info, format);
    // `bits` holds `lines` scan lines, the first being scan line `start`,
    // counted from the DIB's first row in memory.
    const BYTE* source = static_cast<const BYTE*>(bits);
    for (UINT i = 0; i < lines; ++i) {
        LONG scan = LONG(start + i);
        LONG y = format.BottomUp() ? LONG(height) - 1 - scan : scan;
        Pixels_ConvertRow(source + std::int64_t(i) * sourceRow, format.depth, surface.Row(y), surface.depth,
                          surface.width, palette);
    }
    if (format.depth <= 8 && surface.depth <= 8)
        bitmap->colourTable = palette;
    return int(lines);
}

int WINAPI Qin_GetDIBits(HDC hdc, HBITMAP handle, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage)
{
    if (!info)
        return Qin_Fail(0, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "GetDIBits without a BITMAPINFO");
    GdiLock lock;
    if (!DC_Get(hdc))
        return Qin_Fail(0, ERROR_INVALID_HANDLE, QIN_LOG_WARNING, "GetDIBits(%p): no such DC", hdc);
    GdiBitmap* bitmap = Gdi_Get<GdiBitmap>(handle);
    if (!bitmap)
        return Qin_Fail(0, ERROR_INVALID_HANDLE, QIN_LOG_WARNING, "GetDIBits(%p): no such bitmap", handle);
    DibFormat format;
    if (!Dib_ReadFormat(info, &format)) {
        Qin_Log(QIN_LOG_ERROR, "Unrecognized bitmap header!");
        return Qin_Fail(0, ERROR_INVALID_PARAMETER, QIN_LOG_ERROR, "Unrecognized bitmap format!");
    }
    BITMAPINFOHEADER& header = info->bmiHeader;
    if (usage != DIB_RGB_COLORS || (format.depth != 24 && format.depth != 32))
        return Qin_Fail(0, ERROR_INVALID_PARAMETER, QIN_LOG_ERROR, "Unhandled bpp (%u) in Qin_GetDIBits()!", format.depth);
    if (format.compression == BI_BITFIELDS && format.headerSize == sizeof(BITMAPINFOHEADER)) {
        DWORD masks[3] = {0xFF0000, 0xFF00, 0xFF};
        std::memcpy(info->bmiColors, masks, sizeof(masks));
    }
    std::int64_t rowBytes = Bitmap_DibRowBytes(format.width, format.depth);
    if (format.headerSize >= sizeof(BITMAPINFOHEADER))
        header.biSizeImage = DWORD(Magnitude(format.height) * rowBytes);
    if (!lines || !bits)
        return int(std::min<std::int64_t>(Magnitude(format.height), 0x7FFFFFFF));
    if (format.width <= 0)
        return Qin_Fail(0, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "GetDIBits: rows of width %d", format.width);
    PixelSurface surface;
    if (!Bitmap_Surface(bitmap, &surface))
        return 0;
    if (!Pixels_CanConvert(surface.depth, format.depth))
        return Qin_Fail(0, ERROR_INVALID_PARAMETER, QIN_LOG_ERROR, "GetDIBits: cannot convert %u bits to %u",
                        surface.depth, format.depth);
    LONG width = std::min(format.width, surface.width);
    BYTE* target = static_cast<BYTE*>(bits);
    int copied = 0;
    // Scan lines count from the DIB's first row in memory: the bottom row of
    // a bottom-up DIB. The copy stops at the bitmap's last row.
    for (std::int64_t scan = start; scan < std::int64_t(start) + lines && scan < surface.height; ++scan) {
        LONG y = format.BottomUp() ? surface.height - 1 - LONG(scan) : LONG(scan);
        Pixels_ConvertRow(surface.Row(y), surface.depth, target + copied * rowBytes, format.depth, width,
                          bitmap->colourTable);
        ++copied;
    }
    return copied;
}

LONG WINAPI Qin_SetBitmapBits(HBITMAP handle, DWORD count, const void* bits)
{
    if (!handle || !bits || !count)
        return Qin_Fail(0, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "SetBitmapBits without a bitmap, bits or count");
    GdiLock lock;
    GdiBitmap* bitmap = Gdi_Get<GdiBitmap>(handle);
    if (!bitmap)
        return Qin_Fail(0, ERROR_INVALID_HANDLE, QIN_LOG_WARNING, "SetBitmapBits(%p): no such bitmap", handle);
    if (bitmap->dib) {
        Qin_Log(QIN_LOG_DEBUG, "Add DIB capability to SetBitmapBits");
        return 0;
    }
    PixelSurface surface;
    if (!Bitmap_Surface(bitmap, &surface))
        return 0;
    LONG rows = LONG(std::min<DWORD>(DWORD(surface.height), count / DWORD(surface.stride)));
    LONG size = rows * surface.stride;
    std::memcpy(surface.bits, bits, size_t(size));
    return size;
}

LONG WINAPI Qin_GetBitmapBits(HBITMAP handle, LONG count, void* bits)
{
    if (!handle || count < 1)
        return Qin_Fail(0, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "GetBitmapBits without a bitmap or count");
    GdiLock lock;
    GdiBitmap* bitmap = Gdi_Get<GdiBitmap>(handle);
    if (!bitmap)
        return Qin_Fail(0, ERROR_INVALID_HANDLE, QIN_LOG_WARNING, "GetBitmapBits(%p): no such bitmap", handle);
    if (bitmap->dib) {
        Qin_Log(QIN_LOG_DEBUG, "Add DIB capability to Qin_GetBitmapBits");
        return 0;
    }
    const BITMAP& image = bitmap->bitmap;
    if (!bits)
        return image.bmWidthBytes * image.bmHeight;
    LONG rows = std::min(image.bmHeight, count / image.bmWidthBytes);
    LONG size = rows * image.bmWidthBytes;
    if (size == 0)
        return 0;
    if (image.bmBits) {
        std::memcpy(bits, image.bmBits, size_t(size));
    } else {
        Qin_Log(QIN_LOG_DEBUG, "Requested bits from empty bitmap - giving zeros");
        std::memset(bits, 0, size_t(size));
    }
    return size;
}

UINT WINAPI Qin_GetDIBColorTable(HDC hdc, UINT start, UINT count, RGBQUAD* colours)
{
    GdiLock lock;
    Qin_DrawingContext* dc = DC_Get(hdc);
    if (!dc || !colours || !count)
        return Qin_Fail(0u, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                        "GetDIBColorTable(%p) without a DC in use, a buffer or a count", hdc);
    GdiBitmap* bitmap = DC_Bitmap(dc);
    UINT entries = bitmap ? UINT(bitmap->colourTable.size()) : 0;
    if (start >= entries)
        return 0;
    UINT copied = std::min(entries - start, count);
    std::memcpy(colours, bitmap->colourTable.data() + start, copied * sizeof(RGBQUAD));
    return copied;
}
