#include "gdi32/drawing.h"

#include "common/fail.h"
#include "gdi32/bitmaps.h"
#include "gdi32/deviceContexts.h"
#include "gdi32/pixelRows.h"
#include "gdi32/systemColours.h"
#include "gdi32/windowSurfaces.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// The pixels of the bitmap selected into a DC; false when there is none
// to draw into (nothing selected, a compressed section, no memory).
bool Drawable(Qin_DrawingContext* dc, PixelSurface* surface)
{
    GdiBitmap* bitmap = DC_Bitmap(dc);
    if (!bitmap || (bitmap->dib && bitmap->dib->dsBmih.biCompression != BI_RGB))
        return false;
    return Bitmap_Surface(bitmap, surface);
}

// The part of a run of `length` pixels starting at `a` on one side and `b`
// on the other that lies inside [0, limitA) and [0, limitB): its offset
// into the run and its length (0: nothing).
struct Span {
    std::int64_t offset;
    std::int64_t length;
};

Span Clip(std::int64_t a, std::int64_t limitA, std::int64_t b, std::int64_t limitB, std::int64_t length)
{
    std::int64_t first = std::max({std::int64_t(0), -a, -b});
    std::int64_t end = std::min({length, limitA - a, limitB - b});
    return {first, std::max<std::int64_t>(0, end - first)};
}

// Copies `rows` rows of `columns` pixels from (sx, sy) to (dx, dy), whole
// rows at a time. Both sides may be the same bitmap: the rows then go in
// the order that reads each before it is overwritten.
void CopyRows(const PixelSurface& from, LONG sx, LONG sy, const PixelSurface& to, LONG dx, LONG dy, LONG columns,
              LONG rows)
{
    const size_t fromStep = from.depth / 8;
    const size_t toStep = to.depth / 8;
    auto copyRow = [&](LONG r) {
        const BYTE* source = from.Row(sy + r) + size_t(sx) * fromStep;
        BYTE* target = to.Row(dy + r) + size_t(dx) * toStep;
        if (fromStep == toStep) {
            if (from.bits == to.bits)
                std::memmove(target, source, size_t(columns) * toStep);
            else
                std::memcpy(target, source, size_t(columns) * toStep);
            return;
        }
        // 24 to 32 bits: the fourth byte of each pixel is set.
        for (LONG x = 0; x < columns; ++x, source += 3, target += 4) {
            target[0] = source[0];
            target[1] = source[1];
            target[2] = source[2];
            target[3] = 0xFF;
        }
    };
    bool backwards = from.bits == to.bits && to.Row(dy) > from.Row(sy);
    if (from.bottomUp)
        backwards = from.bits == to.bits && to.Row(dy) < from.Row(sy);
    if (!backwards) {
        for (LONG r = 0; r < rows; ++r)
            copyRow(r);
    } else {
        for (LONG r = rows; r-- > 0;)
            copyRow(r);
    }
}

} // namespace

BOOL WINAPI Qin_BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                       DWORD rop)
{
    host::View* view = nullptr;
    {
        GdiLock lock;
        Qin_DrawingContext* to = DC_Get(destination);
        Qin_DrawingContext* from = source ? DC_Get(source) : nullptr;
        if (!to || !from)
            return Qin_Fail(FALSE_, ERROR_INVALID_HANDLE, QIN_LOG_WARNING, "BitBlt(%p from %p): no such DC",
                            destination, source);
        if (rop != SRCCOPY)
            return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                            "BitBlt with raster operation 0x%x: only SRCCOPY copies", rop);
        PixelSurface target, pixels;
        if (!Drawable(to, &target) || !Drawable(from, &pixels))
            return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                            "BitBlt(%p from %p): a DC without a bitmap to copy", destination, source);
        bool sameDepth = pixels.depth == target.depth && (target.depth == 32 || target.depth == 24);
        if (!sameDepth && !(pixels.depth == 24 && target.depth == 32))
            return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                            "BitBlt from %u to %u bits is not written", pixels.depth, target.depth);
        Span columns = Clip(sourceX, pixels.width, x, target.width, width);
        Span rows = Clip(sourceY, pixels.height, y, target.height, height);
        if (columns.length > 0 && rows.length > 0)
            CopyRows(pixels, LONG(sourceX + columns.offset), LONG(sourceY + rows.offset), target,
                     LONG(x + columns.offset), LONG(y + rows.offset), LONG(columns.length), LONG(rows.length));
        view = to->view;
    }
    WindowSurface_Changed(view);
    return TRUE_;
}

int WINAPI Qin_StretchDIBits(HDC hdc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                             int srcWidth, int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage,
                             DWORD rop)
{
    if (destWidth != srcWidth || destHeight != srcHeight || usage != DIB_RGB_COLORS)
        return Qin_Fail(0, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                        "Qin_StretchDIBits() not supported parameters! Add code.");
    host::View* view = nullptr;
    {
        GdiLock lock;
        Qin_DrawingContext* dc = DC_Get(hdc);
        if (!dc)
            return Qin_Fail(0, ERROR_INVALID_HANDLE, QIN_LOG_WARNING, "StretchDIBits(%p): no such DC", hdc);
        PixelSurface target;
        if (!Drawable(dc, &target))
            return Qin_Fail(0, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "StretchDIBits(%p): no bitmap to draw into",
                            hdc);
        if (rop != SRCCOPY) {
            Qin_Log(QIN_LOG_WARNING, "Qin_StretchDIBits() not supported pixel format");
            return destHeight;
        }
        DibFormat format;
        if (!bits || !info || !Dib_ReadFormat(info, &format) || format.compression != BI_RGB)
            return Qin_Fail(0, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                            "StretchDIBits without pixels or a BITMAPINFO it can read");
        if (format.depth != 32 || target.depth != 32 || destHeight < 1 || destWidth < 1 || format.width <= 0)
            return destHeight;
        // The source: rows at the stride of its own width, as many as its
        // header says. (xSrc, ySrc) counts from the DIB's origin, its bottom
        // left when its rows are bottom-up; either way the image lands
        // upright.
        PixelSurface pixels{const_cast<BYTE*>(static_cast<const BYTE*>(bits)), format.width,
                            LONG(std::min<std::int64_t>(format.height < 0 ? -std::int64_t(format.height) : format.height,
                                                        0x7FFFFFFF)),
                            LONG(Bitmap_DibRowBytes(format.width, 32)), 32, format.BottomUp()};
        std::int64_t sourceTop = format.BottomUp() ? std::int64_t(pixels.height) - ySrc - destHeight : ySrc;
        Span columns = Clip(xSrc, pixels.width, xDest, target.width, destWidth);
        Span rows = Clip(sourceTop, pixels.height, yDest, target.height, destHeight);
        if (columns.length > 0 && rows.length > 0)
            CopyRows(pixels, LONG(xSrc + columns.offset), LONG(sourceTop + rows.offset), target,
                     LONG(xDest + columns.offset), LONG(yDest + rows.offset), LONG(columns.length),
                     LONG(rows.length));
        view = dc->view;
    }
    WindowSurface_Changed(view);
    return destHeight;
}

int WINAPI Qin_FillRect(HDC hdc, const RECT* rect, HBRUSH brush)
{
    host::View* view = nullptr;
    {
        GdiLock lock;
        Qin_DrawingContext* dc = DC_Get(hdc);
        if (!dc || dc->permanent)
            return Qin_Fail(0, ERROR_INVALID_HANDLE, QIN_LOG_WARNING, "FillRect(%p): no DC to draw into", hdc);
        if (!rect)
            return Qin_Fail(0, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "FillRect(%p) without a RECT", hdc);
        COLORREF colour = 0;
        auto value = reinterpret_cast<std::uintptr_t>(brush);
        if (value <= kSystemColourCount) {
            // COLOR_* + 1, as window classes name their background.
            if (value == 0)
                return Qin_Fail(0, ERROR_INVALID_HANDLE, QIN_LOG_WARNING, "FillRect(%p) without a brush", hdc);
            colour = Gdi_SystemColour(int(value) - 1);
        } else {
            GdiBrush* record = Gdi_Get<GdiBrush>(brush);
            if (!record)
                return Qin_Fail(0, ERROR_INVALID_HANDLE, QIN_LOG_WARNING, "FillRect(%p): %p is no brush", hdc, brush);
            if (record->style == BS_NULL)
                return 1;
            if (record->style != BS_SOLID)
                return Qin_Fail(0, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                                "FillRect(%p): brush style %u is not drawn", hdc, record->style);
            colour = record->colour;
        }
        PixelSurface target;
        if (!Drawable(dc, &target) || target.depth != 32)
            return Qin_Fail(0, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                            "FillRect(%p): no 32-bit bitmap to draw into", hdc);
        LONG left = std::max<LONG>(rect->left, 0);
        LONG top = std::max<LONG>(rect->top, 0);
        LONG right = std::min(rect->right, target.width);
        LONG bottom = std::min(rect->bottom, target.height);
        if (left < right && top < bottom) {
            DWORD pixel = Gdi_PixelFromColour(colour);
            for (LONG y = top; y < bottom; ++y) {
                auto* row = reinterpret_cast<DWORD*>(target.Row(y));
                std::fill(row + left, row + right, pixel);
            }
        }
        view = dc->view;
    }
    WindowSurface_Changed(view);
    return 1;
}

COLORREF WINAPI Qin_SetPixel(HDC hdc, int x, int y, COLORREF colour)
{
    GdiLock lock;
    Qin_DrawingContext* dc = DC_Get(hdc);
    if (!dc)
        return Qin_Fail(COLORREF(0), ERROR_INVALID_HANDLE, QIN_LOG_WARNING, "SetPixel(%p): no such DC", hdc);
    // Only memory DCs take single pixels.
    if (dc->type != OBJ_MEMDC)
        return colour;
    PixelSurface target;
    if (!Drawable(dc, &target) || (target.depth != 32 && target.depth != 24))
        return Qin_Fail(COLORREF(0), ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                        "SetPixel(%p): no 24- or 32-bit bitmap to draw into", hdc);
    if (x < 0 || y < 0 || x >= target.width || y >= target.height)
        return Qin_Fail(COLORREF(0), ERROR_INVALID_PARAMETER, QIN_LOG_DEBUG, "SetPixel(%p, %d, %d): outside the bitmap",
                        hdc, x, y);
    DWORD pixel = Gdi_PixelFromColour(colour & 0xFFFFFF);
    BYTE* at = target.Row(y) + size_t(x) * (target.depth / 8);
    std::memcpy(at, &pixel, target.depth / 8);
    return colour;
}

COLORREF WINAPI Qin_GetPixel(HDC hdc, int x, int y)
{
    GdiLock lock;
    Qin_DrawingContext* dc = DC_Get(hdc);
    if (!dc || dc->permanent || dc->view || dc->type != OBJ_MEMDC)
        return Qin_Fail(CLR_INVALID, ERROR_INVALID_HANDLE, QIN_LOG_WARNING, "GetPixel(%p): no memory DC", hdc);
    GdiBitmap* bitmap = DC_Bitmap(dc);
    if (!bitmap || (bitmap->dib && bitmap->dib->dsBmih.biCompression != BI_RGB) || bitmap->bitmap.bmBitsPixel != 32)
        return Qin_Fail(CLR_INVALID, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "GetPixel(%p): no 32-bit bitmap", hdc);
    const BITMAP& image = bitmap->bitmap;
    if (x < 0 || y < 0 || x >= image.bmWidth || y >= image.bmHeight)
        return Qin_Fail(CLR_INVALID, ERROR_INVALID_PARAMETER, QIN_LOG_DEBUG, "GetPixel(%p, %d, %d): outside the bitmap",
                        hdc, x, y);
    if (!image.bmBits)
        return 0;
    PixelSurface pixels;
    Bitmap_Surface(bitmap, &pixels);
    DWORD pixel;
    std::memcpy(&pixel, pixels.Row(y) + size_t(x) * 4, sizeof(pixel));
    return Gdi_ColourFromPixel(pixel) & 0xFFFFFF;
}

BOOL WINAPI Qin_GdiFlush()
{
    return TRUE_;
}
