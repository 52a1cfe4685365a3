/*
 * Draws into the bitmap selected into a DC, for block copies, DIB uploads, rectangle fills and
 * single pixels. Each entry point finds its DCs under the GDI lock and gets the selected bitmap's
 * pixel rows through Drawable. It then checks the depths it handles and writes the pixels
 * directly. BitBlt, StretchDIBits and FillRect copy the DC's view inside the locked block and call
 * WindowSurface_Changed after the lock is released, so the window layer is told outside GDI's
 * lock. SetPixel and GetPixel work on memory DCs only and tell no view.
 */
#include "gdi32/drawing.h"

#include "common/fail.h"
#include "gdi32/bitmaps.h"
#include "gdi32/deviceContexts.h"
#include "gdi32/pixelRows.h"
#include "gdi32/systemColours.h"
#include "gdi32/windowSurfaces.h"
#include "kernel32/memory/memoryVirtual.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// The pixels of the bitmap selected into a DC; false when there is none
// to draw into (nothing selected, a compressed section, no memory).
bool Drawable(Qin_DrawingContext* dc, PixelSurface* surface)
{
    // A bitmap that is not a DIB section skips the compression check. A DIB section is drawn into
    // only when its header says BI_RGB. Any false answer from Bitmap_Surface is passed on as it
    // is.
    GdiBitmap* bitmap = DC_Bitmap(dc);
    if (!bitmap || (bitmap->dib && bitmap->dib->dsBmih.biCompression != BI_RGB))
        return false;
    return Bitmap_Surface(bitmap, surface);
}

} // namespace

BOOL WINAPI Qin_BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                       DWORD rop)
{
    // Read inside the locked block and used after it, so WindowSurface_Changed always runs with
    // the GDI lock released.
    host::View* view = nullptr;
    {
        GdiLock lock;
        Qin_DrawingContext* to = DC_Get(destination);
        // A null source HDC fails the same way as an unknown one; both DCs must exist and both
        // must have a drawable bitmap.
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
        // Accepted pairs are 32 to 32, 24 to 24, and a 24-bit source into a 32-bit target. For
        // example, a 32-bit source into a 24-bit target, or any 8- or 16-bit bitmap, fails here.
        bool sameDepth = pixels.depth == target.depth && (target.depth == 32 || target.depth == 24);
        if (!sameDepth && !(pixels.depth == 24 && target.depth == 32))
            return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                            "BitBlt from %u to %u bits is not written", pixels.depth, target.depth);
        Pixels_CopyRect(pixels, sourceX, sourceY, target, x, y, width, height);
        // Only the destination's view is taken, because the source is only read and its window has
        // nothing new to show.
        view = to->view;
    }
    WindowSurface_Changed(view);
    return TRUE_;
}

int WINAPI Qin_StretchDIBits(HDC hdc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                             int srcWidth, int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage,
                             DWORD rop)
{
    // Only 1:1 copies with an RGB colour table are done. Any scaling or other usage value is
    // refused before the lock is taken and returns 0.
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
        // Any other raster operation is logged and destHeight is returned, though no pixel is
        // written.
        if (rop != SRCCOPY) {
            Qin_Log(QIN_LOG_WARNING, "Qin_StretchDIBits() not supported pixel format");
            return destHeight;
        }
        // This is checked only after the raster operation, so null bits with a rop other than
        // SRCCOPY still return destHeight.
        if (!bits || !info)
            return Qin_Fail(0, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                            "StretchDIBits without pixels or a BITMAPINFO");
        DibFormat format;
        DibPalette palette;
        // Bitmap_ReadSourceInfo reports its own failure, so this call returns 0 with no further
        // log.
        if (!Bitmap_ReadSourceInfo(info, "StretchDIBits", true, &format, &palette))
            return 0;
        // Only 32-bit sources into 32-bit targets are drawn. Other depths and an empty size return
        // destHeight with nothing written; for example, destHeight 0 returns 0 and destHeight -5
        // returns -5.
        if (format.depth != 32 || target.depth != 32 || destHeight < 1 || destWidth < 1)
            return destHeight;
        // Dib_Draw reads the source rows from bits in the game's virtual memory. When it will not
        // draw, its refused field holds a reason text, which is logged below.
        DibTransfer drawn = Dib_Draw(bits, format, target, xDest, yDest, destWidth, destHeight, xSrc, ySrc,
                                     VirtualMemory_GameMemory());
        if (drawn.refused)
            return Qin_Fail(0, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "StretchDIBits from %p: %s", bits,
                            drawn.refused);
        view = dc->view;
    }
    WindowSurface_Changed(view);
    // The result is the number of lines asked for, as given by the caller.
    return destHeight;
}

int WINAPI Qin_FillRect(HDC hdc, const RECT* rect, HBRUSH brush)
{
    host::View* view = nullptr;
    {
        GdiLock lock;
        Qin_DrawingContext* dc = DC_Get(hdc);
        // Permanent DCs are refused along with unknown handles.
        if (!dc || dc->permanent)
            return Qin_Fail(0, ERROR_INVALID_HANDLE, QIN_LOG_WARNING, "FillRect(%p): no DC to draw into", hdc);
        if (!rect)
            return Qin_Fail(0, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "FillRect(%p) without a RECT", hdc);
        COLORREF colour = 0;
        // The brush is first read as a plain number, because small values name system colours
        // rather than handles.
        auto value = reinterpret_cast<std::uintptr_t>(brush);
        if (value <= kSystemColourCount) {
            // COLOR_* + 1, as window classes name their background.
            if (value == 0)
                return Qin_Fail(0, ERROR_INVALID_HANDLE, QIN_LOG_WARNING, "FillRect(%p) without a brush", hdc);
            // For example, brush value 6 fills with Gdi_SystemColour(5).
            colour = Gdi_SystemColour(int(value) - 1);
        } else {
            GdiBrush* record = Gdi_Get<GdiBrush>(brush);
            if (!record)
                return Qin_Fail(0, ERROR_INVALID_HANDLE, QIN_LOG_WARNING, "FillRect(%p): %p is no brush", hdc, brush);
            // A null brush paints nothing but reports success.
            if (record->style == BS_NULL)
                return 1;
            // Only solid brushes are drawn; hatched and pattern styles fail.
            if (record->style != BS_SOLID)
                return Qin_Fail(0, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                                "FillRect(%p): brush style %u is not drawn", hdc, record->style);
            colour = record->colour;
        }
        PixelSurface target;
        if (!Drawable(dc, &target) || target.depth != 32)
            return Qin_Fail(0, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                            "FillRect(%p): no 32-bit bitmap to draw into", hdc);
        // Clipping to the bitmap: with {-5, 2, 700, 10} on a 640-wide bitmap, columns 0..639 of
        // rows 2..9 are filled (right and bottom are exclusive). An empty or inverted result fills
        // nothing and still returns 1.
        LONG left = std::max<LONG>(rect->left, 0);
        LONG top = std::max<LONG>(rect->top, 0);
        LONG right = std::min(rect->right, target.width);
        LONG bottom = std::min(rect->bottom, target.height);
        if (left < right && top < bottom) {
            // The colour is converted once, outside the row loop.
            DWORD pixel = Gdi_PixelFromColour(colour);
            for (LONG y = top; y < bottom; ++y) {
                // Each row's start is taken from Row(y) rather than by stepping from the first
                // row.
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
    // The lock is held for the whole call, and no view is told of the change.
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
    // The high byte is masked off, so on a little-endian host memcpy of depth/8 bytes writes blue,
    // green, red (and a zero byte at 32 bits). For example, 0x00112233 becomes pixel 0x00332211,
    // stored as bytes 11 22 33.
    DWORD pixel = Gdi_PixelFromColour(colour & 0xFFFFFF);
    // The offset is x times the bytes per pixel; x = 10 at 24 bits starts at byte 30 of the row.
    BYTE* at = target.Row(y) + size_t(x) * (target.depth / 8);
    std::memcpy(at, &pixel, target.depth / 8);
    // The caller's colour comes back unchanged, high byte included, rather than the colour read
    // back from the bitmap.
    return colour;
}

COLORREF WINAPI Qin_GetPixel(HDC hdc, int x, int y)
{
    GdiLock lock;
    Qin_DrawingContext* dc = DC_Get(hdc);
    // Only memory DCs without a window view are read.
    if (!dc || dc->permanent || dc->view || dc->type != OBJ_MEMDC)
        return Qin_Fail(CLR_INVALID, ERROR_INVALID_HANDLE, QIN_LOG_WARNING, "GetPixel(%p): no memory DC", hdc);
    GdiBitmap* bitmap = DC_Bitmap(dc);
    // The bitmap's own bmBitsPixel decides the depth here, and only 32 bits is read.
    if (!bitmap || (bitmap->dib && bitmap->dib->dsBmih.biCompression != BI_RGB) || bitmap->bitmap.bmBitsPixel != 32)
        return Qin_Fail(CLR_INVALID, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "GetPixel(%p): no 32-bit bitmap", hdc);
    const BITMAP& image = bitmap->bitmap;
    if (x < 0 || y < 0 || x >= image.bmWidth || y >= image.bmHeight)
        return Qin_Fail(CLR_INVALID, ERROR_INVALID_PARAMETER, QIN_LOG_DEBUG, "GetPixel(%p, %d, %d): outside the bitmap",
                        hdc, x, y);
    // A bitmap with no pixel memory reads as black rather than failing.
    if (!image.bmBits)
        return 0;
    PixelSurface pixels;
    Bitmap_Surface(bitmap, &pixels);
    DWORD pixel;
    std::memcpy(&pixel, pixels.Row(y) + size_t(x) * 4, sizeof(pixel));
    // The top byte is dropped; pixel 0xFF332211 gives COLORREF 0x00112233.
    return Gdi_ColourFromPixel(pixel) & 0xFFFFFF;
}

BOOL WINAPI Qin_GdiFlush()
{
    // Nothing is queued by this code, so success is reported at once.
    return TRUE_;
}
