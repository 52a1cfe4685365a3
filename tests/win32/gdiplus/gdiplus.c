/* GDI+ images through the runtime: images loaded from a stream of the
   program's own (qinstream.h), their sizes and pixels against
   ImageMagick's decode (the .rgba files beside them, which run_gdiplus.sh
   made), the failures and their statuses, the placeholders, and the
   addresses of what is handed out. */
#define COBJMACROS
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include "qincalls.h"
#include "qinstream.h"

/* Each image file and each RGBA reference must fit in 64 KB, the size that qintest_read_bytes is
   given. */
static BYTE sFile[65536];
static BYTE sReference[65536];
/* Buffers the runtime handed to the streams' Read at or above 2 GB. */
static DWORD sHighReads;


/* image starts out non-NULL, so a failed load that writes NULL shows in the checks. */
static GpImage *Load(const char *path, DWORD extraClaimed, GpStatus *status)
{
    MemoryStream stream;
    GpImage *image = (GpImage *)0x1234;
    DWORD size = qintest_read_bytes(path, sFile, sizeof sFile);
    stream_init(&stream, sFile, size);
    /* A claimedSize above the real size makes the stream's Stat report extraClaimed more bytes
       than Read can give. */
    stream.claimedSize = size + extraClaimed;
    *status = GdipLoadImageFromStream(&stream.stream, &image);
    /* The highBuffers of every loaded stream add up in sHighReads before the stream is freed. */
    sHighReads += stream.highBuffers;
    stream_free(&stream);
    return image;
}

/* NULL counts as failing; any other address must lie below 0x80000000. */
static int Below2GB(const void *p)
{
    return p && (DWORD)(ULONG_PTR)p < 0x80000000u;
}

/* Every pixel of a 32-bit lock against the RGBA reference, within
   `tolerance`. */
static void ComparePixels(GpImage *image, const char *reference, int tolerance, const char *name)
{
    BitmapData data;
    Rect all = {0, 0, 0, 0};
    /* Width and height start at 0, so a failed query gives an empty rectangle and a reference size
       of 0. */
    UINT width = 0, height = 0;
    GdipGetImageWidth(image, &width);
    GdipGetImageHeight(image, &height);
    all.Width = (INT)width;
    all.Height = (INT)height;
    DWORD size = qintest_read_bytes(reference, sReference, sizeof sReference);
    /* The reference holds 4 bytes per pixel, so 64 × 32 pixels need 8192. */
    CHECK_EQ(size, width * height * 4, name);
    /* If the lock fails, the check is failed and no unlock follows. */
    if (GdipBitmapLockBits((GpBitmap *)image, &all, ImageLockModeRead, PixelFormat32bppARGB, &data) != Ok) {
        CHECK(0, name);
        return;
    }
    /* worst keeps the largest absolute channel difference over the whole image, so a single
       channel above the tolerance fails the check. */
    DWORD worst = 0;
    for (UINT y = 0; y < height; ++y) {
        /* Rows advance by the lock's Stride, which can exceed width × 4. */
        const BYTE *row = (const BYTE *)data.Scan0 + y * (UINT)data.Stride;
        for (UINT x = 0; x < width; ++x) {
            const BYTE *got = row + 4 * x, *want = sReference + 4 * (y * width + x);
            /* A 32bppARGB lock stores B, G, R, A in memory while the reference is R, G, B, A, so
               reference channel c is lock byte order[c]: R at 2, G at 1, B at 0, A at 3. */
            const int order[4] = {2, 1, 0, 3};
            for (int c = 0; c < 4; ++c) {
                int difference = got[order[c]] - want[c];
                if (difference < 0)
                    difference = -difference;
                if ((DWORD)difference > worst)
                    worst = (DWORD)difference;
            }
        }
    }
    qintest_check(worst <= (DWORD)tolerance, name, "a pixel differs from ImageMagick's", worst);
    GdipBitmapUnlockBits((GpBitmap *)image, &data);
}

void entry(void)
{
    GpStatus status;
    BitmapData data;
    ULONG_PTR token = 0;
    /* Version 1, no debug callback, with neither the background thread nor external codecs
       suppressed. */
    GdiplusStartupInput input = {1, NULL, FALSE, FALSE};
    CHECK_EQ(GdiplusStartup(&token, &input, NULL), Ok, "startup");

    GpImage *png = Load("images\\png64.png", 0, &status);
    CHECK_EQ(status, Ok, "png-loads");
    UINT width = 0, height = 0;
    CHECK_EQ(GdipGetImageWidth(png, &width), Ok, "png-width-ok");
    CHECK_EQ(width, 64, "png-width");
    CHECK_EQ(GdipGetImageHeight(png, &height), Ok, "png-height-ok");
    CHECK_EQ(height, 32, "png-height");
    CHECK_EQ(GdipBitmapLockBits((GpBitmap *)png, NULL, ImageLockModeRead, PixelFormat32bppARGB, &data), Ok,
             "png-lock");
    /* 64 pixels × 4 bytes = 256. */
    CHECK_EQ(data.Stride, 256, "png-stride");
    /* 0x0026200A is the numeric value of PixelFormat32bppARGB. */
    CHECK_EQ(data.PixelFormat, 0x0026200A, "png-format");
    CHECK(Below2GB(data.Scan0), "png-lock-below-2gb");
    CHECK(Below2GB(png), "png-record-below-2gb");
    GdipBitmapUnlockBits((GpBitmap *)png, &data);
    ComparePixels(png, "images\\png64.png.rgba", 0, "png-pixels");

    /* A rectangle inside the image, and one past it. */
    Rect inside = {60, 30, 4, 2}, outside = {60, 30, 5, 2};
    /* The inside rectangle covers x 60 to 63 and y 30 to 31 of the 64 × 32 image; a width of 5
       reaches x = 64, one past the last column. */
    CHECK_EQ(GdipBitmapLockBits((GpBitmap *)png, &inside, ImageLockModeRead, PixelFormat32bppARGB, &data), Ok,
             "lock-rect-inside");
    CHECK_EQ(data.Width, 4, "lock-rect-width");
    GdipBitmapUnlockBits((GpBitmap *)png, &data);
    CHECK_EQ(GdipBitmapLockBits((GpBitmap *)png, &outside, ImageLockModeRead, PixelFormat32bppARGB, &data),
             InvalidParameter, "lock-rect-outside");
    /* 24 bits: a converted copy, blue, green, red. */
    CHECK_EQ(GdipBitmapLockBits((GpBitmap *)png, NULL, ImageLockModeRead, PixelFormat24bppRGB, &data), Ok,
             "lock-24");
    /* 64 × 3 = 192, which is already a multiple of 4. */
    CHECK_EQ(data.PixelFormat, PixelFormat24bppRGB, "lock-24-format");
    CHECK_EQ(data.Stride, 192, "lock-24-stride");
    /* The reference is read again so that sReference holds the PNG's RGBA bytes for the pixel
       check below. */
    qintest_read_bytes("images\\png64.png.rgba", sReference, sizeof sReference);
    /* Pixel 5 starts at byte 15 of the 24-bit row and at byte 20 of the reference, so lock byte 15
       (blue) meets reference byte 22 and lock byte 17 (red) meets reference byte 20. */
    CHECK(((BYTE *)data.Scan0)[3 * 5] == sReference[4 * 5 + 2] && ((BYTE *)data.Scan0)[3 * 5 + 2] == sReference[4 * 5],
          "lock-24-pixels");
    CHECK(Below2GB(data.Scan0), "lock-24-below-2gb");
    CHECK_EQ(GdipBitmapUnlockBits((GpBitmap *)png, &data), Ok, "unlock-24");

    GpImage *jpeg = Load("images\\photo.jpg", 0, &status);
    CHECK_EQ(status, Ok, "jpeg-loads");
    /* The JPEG may differ from its reference by 1 per channel, while the BMP must match exactly. */
    ComparePixels(jpeg, "images\\photo.jpg.rgba", 1, "jpeg-pixels-32-bit");
    GpImage *bmp = Load("images\\bmp24.bmp", 0, &status);
    CHECK_EQ(status, Ok, "bmp24-loads");
    ComparePixels(bmp, "images\\bmp24.bmp.rgba", 0, "bmp24-pixels-32-bit");

    /* A DDS is a texture, not a GDI+ image. */
    GpImage *dds = Load("images\\texture.dds", 0, &status);
    /* The load fails with UnknownImageFormat, and Load hands back the NULL written over its
       preset. */
    CHECK_EQ(status, UnknownImageFormat, "dds-status");
    CHECK(dds == NULL, "dds-image-null");
    /* Stat claims more than Read gives: what arrived is decoded. */
    GpImage *claimed = Load("images\\png64.png", 4096, &status);
    /* Stat claims 4096 bytes more than the file holds, yet the image still decodes at its real
       width. */
    CHECK_EQ(status, Ok, "stat-claims-more");
    width = 0;
    GdipGetImageWidth(claimed, &width);
    CHECK_EQ(width, 64, "stat-claims-more-width");
    /* Nothing to read. */
    MemoryStream empty;
    /* The out pointer starts non-NULL, so the empty stream's failure visibly writes NULL. */
    GpImage *none = (GpImage *)0x1234;
    stream_init(&empty, NULL, 0);
    CHECK_EQ(GdipLoadImageFromStream(&empty.stream, &none), UnknownImageFormat, "empty-stream");
    CHECK(none == NULL, "empty-stream-null");
    /* A null stream and a null out pointer each fail with InvalidParameter. */
    CHECK_EQ(GdipLoadImageFromStream(NULL, &none), InvalidParameter, "null-stream");
    CHECK_EQ(GdipLoadImageFromStream(&empty.stream, NULL), InvalidParameter, "null-out");
    CHECK_EQ(GdipGetImageWidth(png, NULL), InvalidParameter, "width-null-out");

    /* The palette of a 32-bit image is empty. */
    INT paletteSize = 0;
    /* 12 bytes is the ColorPalette header alone: Flags, Count and the single Entries slot. */
    CHECK_EQ(GdipGetImagePaletteSize(png, &paletteSize), Ok, "palette-size-ok");
    CHECK_EQ(paletteSize, 12, "palette-size");
    struct {
        ColorPalette palette;
        BYTE guard[1024];
    } palette;
    /* Filling with 0x77 lets guard[0], the first byte after the 12-byte palette, show whether more
       than paletteSize bytes were written. */
    memset(&palette, 0x77, sizeof palette);
    CHECK_EQ(GdipGetImagePalette(png, &palette.palette, paletteSize), Ok, "palette-ok");
    CHECK_EQ(palette.palette.Count, 0, "palette-count");
    CHECK_EQ(palette.guard[0], 0x77, "palette-within-size");

    /* The placeholders. */
    GpBitmap *scan0 = NULL;
    /* An 8 × 8 request with no pixel buffer; the checks then pin a fixed handle, width and lock
       description that do not follow the request. */
    CHECK_EQ(GdipCreateBitmapFromScan0(8, 8, 32, PixelFormat32bppARGB, NULL, &scan0), Ok, "scan0-ok");
    CHECK_EQ((DWORD)(ULONG_PTR)scan0, 0xDEAD0006, "scan0-placeholder");
    GdipGetImageWidth((GpImage *)scan0, &width);
    CHECK_EQ(width, 100, "scan0-width");
    CHECK_EQ(GdipBitmapLockBits(scan0, NULL, ImageLockModeWrite, PixelFormat32bppARGB, &data), Ok, "scan0-lock");
    CHECK(data.Width == 32 && data.Height == 32 && data.Stride == 4 && data.PixelFormat == PixelFormat1bppIndexed,
          "scan0-lock-description");
    CHECK(Below2GB(data.Scan0), "scan0-lock-below-2gb");
    CHECK_EQ(GdipBitmapUnlockBits(scan0, &data), Ok, "scan0-unlock");
    GpFont *font = NULL;
    /* A NULL family still answers Ok with a fixed handle. */
    CHECK_EQ(GdipCreateFont(NULL, 12.0f, 0, UnitPixel, &font), Ok, "font-ok");
    CHECK_EQ((DWORD)(ULONG_PTR)font, 0xDEAD0001, "font-placeholder");
    REAL dpi = 0;
    /* No graphics object is passed, yet the DPI comes back as 72. */
    GdipGetDpiX(NULL, &dpi);
    CHECK(dpi == 72.0f, "dpi");

    void *block = GdipAlloc(1000);
    CHECK(Below2GB(block), "gdipalloc-below-2gb");
    GdipFree(block);
    /* sHighReads covers every Load so far (PNG, JPEG, BMP, DDS and the over-claimed PNG); the
       empty stream did not go through Load. */
    CHECK_EQ(sHighReads, 0, "stream-reads-below-2gb");

    /* Disposed and made-up images. */
    CHECK_EQ(GdipDisposeImage(claimed), Ok, "dispose");
    /* A second dispose of the same image fails with InvalidParameter, as does any later query of
       it. */
    CHECK_EQ(GdipDisposeImage(claimed), InvalidParameter, "dispose-twice");
    CHECK_EQ(GdipGetImageWidth(claimed, &width), InvalidParameter, "width-of-disposed");
    /* A handle that no call made is refused as well. */
    CHECK_EQ(GdipDisposeImage((GpImage *)0x0BADF00D), InvalidParameter, "dispose-random");
    /* A lock of a handle that is no bitmap hands out nothing to leak, with
       or without the read flag (its unlock could free nothing). */
    data.Scan0 = NULL;
    /* Scan0 is cleared first, so a block handed out by either failing lock would show. */
    CHECK_EQ(GdipBitmapLockBits((GpBitmap *)0x0BADF00D, NULL, ImageLockModeWrite, PixelFormat32bppARGB, &data),
             InvalidParameter, "lock-random-for-writing");
    CHECK_EQ(GdipBitmapLockBits((GpBitmap *)0x0BADF00D, NULL, ImageLockModeRead, PixelFormat32bppARGB, &data),
             InvalidParameter, "lock-random-for-reading");
    CHECK(data.Scan0 == NULL, "lock-random-hands-out-no-block");
    /* The remaining images are disposed before GdiplusShutdown. */
    GdipDisposeImage(png);
    GdipDisposeImage(jpeg);
    GdipDisposeImage(bmp);
    GdiplusShutdown(token);
    qintest_finish();
}
