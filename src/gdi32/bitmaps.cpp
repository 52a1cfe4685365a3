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

// Works in 64 bits so that the most negative LONG, -2147483648, still has a magnitude that fits:
// 2147483648.
std::int64_t Magnitude(std::int64_t value)
{
    return value < 0 ? -value : value;
}

// The depth a plain bitmap gets for the one asked: the next supported one.
int PlainDepth(unsigned asked)
{
    // Rounds up to the next supported depth: asked 2 gives 4, 15 gives 16, and 24 stays 24.
    // Anything above 32 gives -1, which CreateBitmapIndirect refuses.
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
    // Empty or negative sizes are invalid parameters rather than a lack of memory. So is a row
    // size of 0, which Bitmap_PlainRowBytes gives for an unsupported depth.
    if (width <= 0 || height <= 0 || rowBytes <= 0)
        return ERROR_INVALID_PARAMETER;
    // Each side is bounded on its own before the total is. For example, 50 rows of 400 bytes give
    // a size of 20000 bytes when that is within kMaxBitmapBytes.
    if (width > kMaxBitmapBytes || height > kMaxBitmapBytes || rowBytes * height > kMaxBitmapBytes)
        return ERROR_NOT_ENOUGH_MEMORY;
    *size = rowBytes * height;
    return 0;
}

// Makes the object with a one-plane BITMAP description and no pixels. The pixels come later, from
// the caller or from Bitmap_Surface on first use. It returns null when Gdi_New does.
GdiBitmap* NewBitmap(LONG width, LONG height, LONG rowBytes, WORD depth)
{
    GdiBitmap* bitmap = Gdi_New<GdiBitmap>();
    if (bitmap)
        bitmap->bitmap = {0, width, height, rowBytes, 1, depth, nullptr};
    return bitmap;
}

// A DIB section of a format read and checked (`check`), which GetObject
// reports with `header`: CreateDIBSection's refusals, then the section.
HBITMAP NewSection(const DibFormat& format, DibCheck check, const BITMAPINFOHEADER& header, UINT usage,
                   HANDLE section, DWORD offset, void** bits)
{
    // TooLarge is treated as a lack of memory, as BlockSize reports it further on; every other
    // failed check is a bad parameter.
    if (check == DibCheck::TooLarge)
        return Qin_Fail<HBITMAP>(nullptr, ERROR_NOT_ENOUGH_MEMORY, QIN_LOG_WARNING,
                                 "CreateDIBSection: no %dx%d section of %u bits", format.width, format.height,
                                 format.depth);
    if (check != DibCheck::Good)
        return Qin_Fail<HBITMAP>(nullptr, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "CreateDIBSection: %s",
                                 Dib_CheckText(check));
    // Only DIB_RGB_COLORS sections in fresh memory are made. That means no section handle or
    // offset, one plane, BI_RGB, no colour count, and depths above 8.
    if (usage != DIB_RGB_COLORS || section || offset || format.planes != 1 || format.compression != BI_RGB ||
        format.depth < 9 || format.coloursUsed != 0)
        return Qin_Fail<HBITMAP>(nullptr, ERROR_INVALID_PARAMETER, QIN_LOG_DEBUG,
                                 "CreateDIBSection: only uncompressed sections of 16 bits or more in memory "
                                 "(usage %u, depth %u, compression %u)",
                                 usage, format.depth, format.compression);
    // The stored height comes from Rows(); the orientation is kept apart, in bottomUp, further
    // down.
    std::int64_t rowBytes = format.RowBytes();
    std::int64_t width = format.width;
    std::int64_t height = format.Rows();
    std::int64_t size = 0;
    if (DWORD error = BlockSize(width, height, rowBytes, &size))
        return Qin_Fail<HBITMAP>(nullptr, error, QIN_LOG_WARNING, "CreateDIBSection: no %lldx%d section of %u bits",
                                 static_cast<long long>(width), format.height, format.depth);

    auto dib = std::make_unique<DIBSECTION>();
    // GetObject reports this copy of the description. Its pixel pointer is set once the pixels
    // exist.
    dib->dsBm = {0, LONG(width), LONG(height), LONG(rowBytes), 1, format.depth, nullptr};
    dib->dsBmih = header;
    // The header passed in may come from a core header or be built from a model. The stored copy
    // always claims the plain info header's size and carries the computed image size.
    dib->dsBmih.biSize = sizeof(BITMAPINFOHEADER);
    dib->dsBmih.biSizeImage = DWORD(size);
    // These are the masks reported for the section: 8 bits per channel at 24 and 32 bits, and 5
    // bits per channel below that, with red in bits 10 to 14.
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
    // The pixels are released if the object cannot be made, so this failure leaves no memory
    // behind.
    GdiBitmap* bitmap = NewBitmap(LONG(width), LONG(height), LONG(rowBytes), format.depth);
    if (!bitmap) {
        Qin_VirtualFree(pixels, 0, MEM_RELEASE);
        return Qin_Fail<HBITMAP>(nullptr, ERROR_NOT_ENOUGH_MEMORY, QIN_LOG_ERROR, "CreateDIBSection: out of memory");
    }
    dib->dsBm.bmBits = pixels;
    bitmap->bitmap.bmBits = pixels;
    // GameMemory makes the destructor release these pixels with Qin_VirtualFree, matching how they
    // were allocated.
    bitmap->storage = GdiBitmap::Storage::GameMemory;
    bitmap->bottomUp = format.BottomUp();
    bitmap->dib = std::move(dib);
    // The caller writes into the section through this pointer, which is also held in both bmBits
    // and dsBm.bmBits.
    if (bits)
        *bits = pixels;
    return bitmap->Handle();
}

} // namespace

// Releases the pixels the way they were obtained. Owned pixels came from malloc or calloc and are
// freed with free. Section memory goes back through Qin_VirtualFree. External pixels belong to
// whoever supplied them and are left alone, as is a bitmap with none.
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

// Rows of plain bitmaps are padded to an even number of bytes. Width 3 at 24 bits gives 9 + 1 =
// 10, width 5 at 8 bits gives 6, width 5 at 4 bits gives (5 + 3) / 4 × 2 = 4, and width 17 at 1
// bit gives 4. Other depths give 0, which BlockSize refuses.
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

// Hands out a view of the bitmap's pixels. A bitmap made without pixels gets zero-filled ones
// here, on first use, and becomes Owned. Every caller in this file holds GdiLock.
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

// Points the bitmap at pixels it does not own, freeing first only pixels it allocated itself.
// Passing null returns it to having none, so the next Bitmap_Surface allocates fresh zeroed ones.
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
    // Row bytes are left at 0 because CreateBitmapIndirect computes its own. The WORD casts only
    // reach it after the check below rules out values they would cut.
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
    // The depth asked is rounded up, so asking for 2 bits makes a 4-bit bitmap whose rows follow
    // the 4-bit layout.
    int depth = PlainDepth(description->bmBitsPixel);
    if (depth < 0)
        return Qin_Fail<HBITMAP>(nullptr, ERROR_INVALID_PARAMETER, QIN_LOG_DEBUG,
                                 "Bad bmBitsPixel in CreateBitmapIndirect: %u", description->bmBitsPixel);
    // Negative sides are accepted and taken as their size, so -10 × 20 makes a 10 × 20 bitmap. The
    // description's own bmWidthBytes is ignored in favour of the padded rows.
    std::int64_t width = Magnitude(description->bmWidth);
    std::int64_t height = Magnitude(description->bmHeight);
    std::int64_t rowBytes = Bitmap_PlainRowBytes(width, unsigned(depth));
    std::int64_t size = 0;
    if (DWORD error = BlockSize(width, height, rowBytes, &size))
        return Qin_Fail<HBITMAP>(nullptr, error, QIN_LOG_WARNING, "CreateBitmapIndirect: no %lldx%lld bitmap of %d bits",
                                 static_cast<long long>(width), static_cast<long long>(height), depth);
    void* pixels = nullptr;
    // Given pixels are copied in full, size bytes, so they must already use the padded row layout.
    // Without them the bitmap has no pixels until Bitmap_Surface allocates zeros.
    if (description->bmBits) {
        pixels = std::malloc(size_t(size));
        if (!pixels)
            return Qin_Fail<HBITMAP>(nullptr, ERROR_NOT_ENOUGH_MEMORY, QIN_LOG_ERROR,
                                     "CreateBitmapIndirect: no memory for %lld bytes", static_cast<long long>(size));
        std::memcpy(pixels, description->bmBits, size_t(size));
    }
    GdiBitmap* bitmap = NewBitmap(LONG(width), LONG(height), LONG(rowBytes), WORD(depth));
    // The copy is freed if the object cannot be made; with no copy, pixels is null and free does
    // nothing.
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
    // A memory DC must have a bitmap selected, because the new bitmap copies its kind.
    GdiBitmap* selected = DC_Bitmap(dc);
    if (dc->type == OBJ_MEMDC && !selected)
        return Qin_Fail<HBITMAP>(nullptr, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                                 "CreateCompatibleBitmap(%p): the memory DC has no bitmap", hdc);
    // With a DIB section selected, the new bitmap is a section of the same bit count and
    // compression. NewSection then applies the same refusals as CreateDIBSection, such as depths
    // of 8 bits or less.
    if (dc->type == OBJ_MEMDC && selected->dib) {
        // A section like the one selected, at the size asked.
        const BITMAPINFOHEADER& model = selected->dib->dsBmih;
        BITMAPINFOHEADER header{sizeof(BITMAPINFOHEADER), width, height, model.biPlanes, model.biBitCount,
                                model.biCompression, 0, model.biXPelsPerMeter, model.biYPelsPerMeter,
                                model.biClrUsed, model.biClrImportant};
        DibFormat format{header.biSize,     header.biWidth,       header.biHeight, header.biPlanes,
                         header.biBitCount, header.biCompression, header.biClrUsed};
        void* bits = nullptr;
        return NewSection(format, Dib_CheckFormat(format), header, DIB_RGB_COLORS, nullptr, 0, &bits);
    }
    // Any other DC, or a memory DC holding a plain bitmap, gets a plain 32-bit bitmap; a zero
    // width or height fails there.
    BITMAP plain{0, width, height, 0, 1, 32, nullptr};
    return Qin_CreateBitmapIndirect(&plain);
}

HBITMAP WINAPI Qin_CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                                    DWORD offset)
{
    // Cleared first, so the caller sees null after any failure below.
    if (bits)
        *bits = nullptr;
    if (!info)
        return Qin_Fail<HBITMAP>(nullptr, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "CreateDIBSection without a BITMAPINFO");
    GdiLock lock;
    // The DC is optional and only checked when given; it has no other effect on the section.
    if (hdc && !DC_Get(hdc))
        return Qin_Fail<HBITMAP>(nullptr, ERROR_INVALID_HANDLE, QIN_LOG_WARNING, "CreateDIBSection(%p): no such DC", hdc);
    DibFormat format;
    DibCheck check = Dib_ReadFormat(info, VirtualMemory_GameMemory(), &format);
    // Only these two results leave no header to copy. Other failed checks are left to NewSection,
    // which turns TooLarge into a lack of memory.
    if (check == DibCheck::Unreadable || check == DibCheck::UnknownHeader)
        return Qin_Fail<HBITMAP>(nullptr, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "CreateDIBSection: %s",
                                 Dib_CheckText(check));
    BITMAPINFOHEADER header{};
    // A core header has no info header fields, so one is built from its sizes and depth. Otherwise
    // the first sizeof(BITMAPINFOHEADER) bytes of the given header are kept.
    if (format.Core())
        header = {sizeof(BITMAPINFOHEADER), format.width, format.height, 1, format.depth, BI_RGB, 0, 0, 0, 0, 0};
    else
        std::memcpy(&header, info, sizeof(BITMAPINFOHEADER));
    return NewSection(format, check, header, usage, section, offset, bits);
}

HBITMAP WINAPI Qin_CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                                  const BITMAPINFO* info, UINT usage)
{
    if (!header)
        return Qin_Fail<HBITMAP>(nullptr, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "CreateDIBitmap without a header");
    const MemoryProbe& memory = VirtualMemory_GameMemory();
    DibFormat format;
    DibCheck check = Dib_ReadFormat(header, memory, &format);
    if (check == DibCheck::Unreadable || check == DibCheck::UnknownHeader)
        return Qin_Fail<HBITMAP>(nullptr, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "CreateDIBitmap: %s",
                                 Dib_CheckText(check));
    // A negative width is refused before the other failed checks, so it gets its own log message.
    if (format.width < 0)
        return Qin_Fail<HBITMAP>(nullptr, ERROR_INVALID_PARAMETER, QIN_LOG_DEBUG, "Width < 0 in bitmap!");
    if (check != DibCheck::Good)
        return Qin_Fail<HBITMAP>(nullptr, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "CreateDIBitmap: %s",
                                 Dib_CheckText(check));
    // Filling needs CBM_INIT together with both a BITMAPINFO and pixels; without them the bitmap
    // is made but left unfilled.
    bool fill = init == CBM_INIT && info && bits;
    // Palette-index usage skips this check. SetDIBits returns 0 for that usage, so such a bitmap
    // comes back unfilled.
    if (fill && usage == DIB_RGB_COLORS) {
        // The pixels to fill it with must be there before it is made.
        DibFormat source;
        DibPalette palette;
        if (!Bitmap_ReadSourceInfo(info, "CreateDIBitmap", false, &source, &palette))
            return nullptr;
        // The whole source image, Rows × RowBytes bytes, must be readable before anything is made,
        // so a bad source leaves no bitmap behind. For example, 200 rows of 800 bytes need 160000
        // readable bytes.
        if (!memory.Readable(bits, std::uint64_t(source.Rows() * source.RowBytes())))
            return Qin_Fail<HBITMAP>(nullptr, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                                     "CreateDIBitmap: the %lldx%lld image of %u bits is not in readable memory",
                                     static_cast<long long>(source.width), static_cast<long long>(source.Rows()),
                                     source.depth);
    }
    auto height = LONG(format.Rows());
    HBITMAP bitmap;
    // With a DC, the bitmap follows CreateCompatibleBitmap and is a section or a 32-bit plain
    // bitmap. Without one, it is a 1-bit monochrome bitmap.
    if (hdc) {
        bitmap = Qin_CreateCompatibleBitmap(hdc, format.width, height);
    } else {
        BITMAP mono{0, format.width, height, 0, 1, 1, nullptr};
        bitmap = Qin_CreateBitmapIndirect(&mono);
    }
    // The count SetDIBits returns is not checked, so the bitmap is returned even when the fill
    // copies nothing.
    if (bitmap && fill)
        Qin_SetDIBits(hdc, bitmap, 0, UINT(height), bits, info, usage);
    return bitmap;
}

// --- Copies between bitmaps and the game's memory ---------------------------------------

bool Bitmap_ReadSourceInfo(const BITMAPINFO* info, const char* function, bool rgbOnly, DibFormat* format,
                           DibPalette* palette)
{
    const MemoryProbe& memory = VirtualMemory_GameMemory();
    DibCheck check = Dib_ReadFormat(info, memory, format);
    // Any result but Good fails here, TooLarge included. Each failure sets the error and logs
    // under the caller's name, so callers just return their own failure value.
    if (check != DibCheck::Good)
        return Qin_Fail(false, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "%s: %s", function, Dib_CheckText(check));
    // rgbOnly turns away compressed sources; SetDIBits asks for it and CreateDIBitmap does not.
    if (rgbOnly && format->compression != BI_RGB)
        return Qin_Fail(false, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "%s: compression %u is not read", function,
                        format->compression);
    // The colour table is read through the game's memory probe, like the header before it.
    if (!Dib_ReadPalette(info, *format, memory, palette))
        return Qin_Fail(false, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                        "%s: the colour table of %u entries is not in readable memory", function,
                        Dib_PaletteEntries(*format));
    return true;
}

int WINAPI Qin_SetDIBits(HDC hdc, HBITMAP handle, UINT start, UINT lines, const void* bits, const BITMAPINFO* info,
                         UINT usage)
{
    // Palette-index colours are not copied: the call logs and returns 0, whatever the DC.
    if (usage == DIB_PAL_COLORS) {
        Qin_Log(QIN_LOG_DEBUG, "SetDIBits() doesn't support palette colors in bitmaps yet. Add it.");
        if (hdc != HDC_GetScreenDC())
            Qin_Log(QIN_LOG_DEBUG, "SetDIBits() doesn't support non-screen DC yet. Add it.");
        return 0;
    }
    if (!handle || !bits || !info)
        return Qin_Fail(0, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "SetDIBits without a bitmap, bits or BITMAPINFO");
    GdiLock lock;
    // The DC is optional here and only checked when given; GetDIBits requires one.
    if (hdc && !DC_Get(hdc))
        return Qin_Fail(0, ERROR_INVALID_HANDLE, QIN_LOG_WARNING, "SetDIBits(%p): no such DC", hdc);
    GdiBitmap* bitmap = Gdi_Get<GdiBitmap>(handle);
    if (!bitmap)
        return Qin_Fail(0, ERROR_INVALID_HANDLE, QIN_LOG_WARNING, "SetDIBits(%p): no such bitmap", handle);
    DibFormat format;
    DibPalette palette;
    if (!Bitmap_ReadSourceInfo(info, "SetDIBits", true, &format, &palette))
        return 0;
    // The source and the bitmap must have the same width and row count, so only whole-bitmap
    // copies are made.
    if (format.width != bitmap->bitmap.bmWidth || format.Rows() != bitmap->bitmap.bmHeight)
        return Qin_Fail(0, ERROR_INVALID_PARAMETER, QIN_LOG_DEBUG,
                        "SetDIBits() supports only copying between same-sized bitmaps at the moment. Add whatever you "
                        "need.");
    // Summed in 64 bits so that a huge start cannot wrap around. With 100 rows, start 90 and 20
    // lines give 110 and are refused. Start 4294967295 with 2 lines gives 4294967297 rather than
    // 1.
    if (std::int64_t(start) + lines > format.Rows())
        return Qin_Fail(0, ERROR_INVALID_PARAMETER, QIN_LOG_DEBUG,
                        "SetDIBits() error - trying to copy from the memory after the bitmap.");
    PixelSurface surface;
    // This may allocate the bitmap's pixels before the conversion check runs, so a refused
    // conversion still leaves zeroed pixels in place.
    if (!Bitmap_Surface(bitmap, &surface))
        return 0;
    if (!Pixels_CanConvert(format.depth, surface.depth))
        return Qin_Fail(0, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                        "Unsupported bitmap bytes conversion - add it when you need it. The game will now probably "
                        "crash.");
    // A non-null refused is the reason text for the log, and lines counts the rows written.
    DibTransfer moved = Dib_CopyToBitmap(bits, format, palette, start, lines, surface, VirtualMemory_GameMemory());
    if (moved.refused)
        return Qin_Fail(0, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "SetDIBits: %u lines from %p: %s", lines, bits,
                        moved.refused);
    // Only indexed-to-indexed copies keep the colours, which GetDIBits and GetDIBColorTable then
    // read back.
    if (format.depth <= 8 && surface.depth <= 8)
        bitmap->colourTable = palette;
    return int(moved.lines);
}

int WINAPI Qin_GetDIBits(HDC hdc, HBITMAP handle, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage)
{
    if (!info)
        return Qin_Fail(0, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "GetDIBits without a BITMAPINFO");
    GdiLock lock;
    // Unlike SetDIBits, a DC is required, so a null one fails here.
    if (!DC_Get(hdc))
        return Qin_Fail(0, ERROR_INVALID_HANDLE, QIN_LOG_WARNING, "GetDIBits(%p): no such DC", hdc);
    GdiBitmap* bitmap = Gdi_Get<GdiBitmap>(handle);
    if (!bitmap)
        return Qin_Fail(0, ERROR_INVALID_HANDLE, QIN_LOG_WARNING, "GetDIBits(%p): no such bitmap", handle);
    const MemoryProbe& memory = VirtualMemory_GameMemory();
    DibFormat format;
    DibCheck check = Dib_ReadFormat(info, memory, &format);
    if (check == DibCheck::Unreadable)
        return Qin_Fail(0, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "GetDIBits: %s", Dib_CheckText(check));
    if (check == DibCheck::UnknownHeader) {
        Qin_Log(QIN_LOG_ERROR, "Unrecognized bitmap header!");
        return Qin_Fail(0, ERROR_INVALID_PARAMETER, QIN_LOG_ERROR, "Unrecognized bitmap format!");
    }
    // Only 24-bit and 32-bit output with DIB_RGB_COLORS is made, and this is tested before the
    // remaining format checks.
    if (usage != DIB_RGB_COLORS || (format.depth != 24 && format.depth != 32))
        return Qin_Fail(0, ERROR_INVALID_PARAMETER, QIN_LOG_ERROR, "Unhandled bpp (%u) in Qin_GetDIBits()!",
                        format.depth);
    if (check != DibCheck::Good)
        return Qin_Fail(0, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "GetDIBits: %s", Dib_CheckText(check));
    // The header is written back (its image size, and the masks after it);
    // nothing is written unless all of that, and the rows, can be.
    bool masks = format.compression == BI_BITFIELDS && format.headerSize == sizeof(BITMAPINFOHEADER);
    // Masks follow the header only for BI_BITFIELDS with a plain 40-byte info header. Smaller
    // headers have no biSizeImage to set.
    bool sizeField = format.headerSize >= sizeof(BITMAPINFOHEADER);
    // For a 40-byte BI_BITFIELDS header, this covers 40 + 12 = 52 bytes.
    if (!memory.Writable(info, format.headerSize + (masks ? 3 * sizeof(DWORD) : 0)))
        return Qin_Fail(0, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "GetDIBits: the BITMAPINFO is not writable");
    int answer;
    // With no lines or no buffer, nothing is copied and the answer is the image's row count,
    // capped to fit an int. The header is still filled in below.
    if (!lines || !bits) {
        answer = int(std::min<std::int64_t>(format.Rows(), 0x7FFFFFFF));
    } else {
        PixelSurface surface;
        if (!Bitmap_Surface(bitmap, &surface))
            return 0;
        // The conversion runs from the bitmap's depth to the depth asked, the reverse of
        // SetDIBits.
        if (!Pixels_CanConvert(surface.depth, format.depth))
            return Qin_Fail(0, ERROR_INVALID_PARAMETER, QIN_LOG_ERROR, "GetDIBits: cannot convert %u bits to %u",
                            surface.depth, format.depth);
        // Indexed bitmaps convert through the colour table that SetDIBits kept.
        DibTransfer moved = Dib_CopyFromBitmap(surface, bitmap->colourTable, format, start, lines, bits, memory);
        if (moved.refused)
            return Qin_Fail(0, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "GetDIBits: %u lines into %p: %s", lines,
                            bits, moved.refused);
        answer = int(moved.lines);
    }
    if (masks) {
        // These are the same 8-bit-per-channel masks that NewSection reports for 24-bit and 32-bit
        // sections.
        DWORD values[3] = {0xFF0000, 0xFF00, 0xFF};
        std::memcpy(info->bmiColors, values, sizeof(values));
    }
    if (sizeField)
        info->bmiHeader.biSizeImage = DWORD(format.Rows() * format.RowBytes());
    return answer;
}

LONG WINAPI Qin_SetBitmapBits(HBITMAP handle, DWORD count, const void* bits)
{
    // A count of 0 is refused along with the missing arguments.
    if (!handle || !bits || !count)
        return Qin_Fail(0, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "SetBitmapBits without a bitmap, bits or count");
    GdiLock lock;
    GdiBitmap* bitmap = Gdi_Get<GdiBitmap>(handle);
    if (!bitmap)
        return Qin_Fail(0, ERROR_INVALID_HANDLE, QIN_LOG_WARNING, "SetBitmapBits(%p): no such bitmap", handle);
    // Sections are not written here: the call logs and returns 0.
    if (bitmap->dib) {
        Qin_Log(QIN_LOG_DEBUG, "Add DIB capability to SetBitmapBits");
        return 0;
    }
    PixelSurface surface;
    // Missing pixels are allocated first, so the copy has somewhere to go.
    if (!Bitmap_Surface(bitmap, &surface))
        return 0;
    // Only whole rows are copied, at most the bitmap's height. With 40-byte rows, 10 rows and a
    // count of 130, 3 rows (120 bytes) are copied and 120 is returned. A count below one row
    // copies nothing and returns 0.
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
    // Sections are refused here the same way as in SetBitmapBits.
    if (bitmap->dib) {
        Qin_Log(QIN_LOG_DEBUG, "Add DIB capability to Qin_GetBitmapBits");
        return 0;
    }
    const BITMAP& image = bitmap->bitmap;
    // With no buffer, the answer is the number of bytes the whole bitmap needs; 8-byte rows × 4
    // rows give 32.
    if (!bits)
        return image.bmWidthBytes * image.bmHeight;
    // Whole rows again: with 8-byte rows, 4 rows and a count of 20, 2 rows (16 bytes) are copied.
    LONG rows = std::min(image.bmHeight, count / image.bmWidthBytes);
    LONG size = rows * image.bmWidthBytes;
    if (size == 0)
        return 0;
    // Pixels are not allocated here, so a bitmap that has none reads as zeros.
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
    // The DC must exist, and the table comes from the bitmap selected into it.
    if (!dc || !colours || !count)
        return Qin_Fail(0u, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                        "GetDIBColorTable(%p) without a DC in use, a buffer or a count", hdc);
    GdiBitmap* bitmap = DC_Bitmap(dc);
    // No selected bitmap counts as an empty table, so any start then returns 0.
    UINT entries = bitmap ? UINT(bitmap->colourTable.size()) : 0;
    if (start >= entries)
        return 0;
    // Copies what is left from start, up to count: 16 entries, start 10 and count 8 copy 6.
    UINT copied = std::min(entries - start, count);
    // Only the entries actually copied must fit in writable game memory, not the whole count asked
    // for.
    if (!VirtualMemory_GameMemory().Writable(colours, std::uint64_t(copied) * sizeof(RGBQUAD)))
        return Qin_Fail(0u, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                        "GetDIBColorTable(%p): %u entries do not fit in writable memory at %p", hdc, copied, colours);
    // The entries are copied byte for byte as RGBQUADs, which relies on the two types having the
    // same size.
    static_assert(sizeof(DibColour) == sizeof(RGBQUAD));
    std::memcpy(colours, bitmap->colourTable.data() + start, copied * sizeof(RGBQUAD));
    return copied;
}
