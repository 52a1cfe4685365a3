/* Bad input to gdi32: handles that name nothing, DIB sections whose size
   cannot be, and copies whose rectangles and line counts reach far outside
   both sides, with the program's own buffers placed against inaccessible
   pages so that any read or write past them faults. */
#include "gditest.h"

/* --- Handles that name nothing ------------------------------------------------------------ */

static HGDIOBJ sBad;
/* Valid partners for sBad, so each call below has only one bad argument and its failure can come
   only from that argument. */
static HDC sGoodDC;
static HPEN sGoodPen;

/* Every wrapper has the same DWORD(void) shape, so the calls table can drive each function with
   whatever sBad holds. Handle results are cast to DWORD for the comparison. */
static DWORD Call_SelectObjectBadObject(void) { return (DWORD)SelectObject(sGoodDC, sBad); }
static DWORD Call_SelectObjectBadDC(void) { return (DWORD)SelectObject((HDC)sBad, sGoodPen); }
static DWORD Call_DeleteObject(void) { return DeleteObject(sBad); }
static DWORD Call_GetObjectA(void)
{
    BYTE buffer[100];
    return GetObjectA(sBad, sizeof buffer, buffer);
}
static DWORD Call_GetObjectW(void)
{
    BYTE buffer[100];
    return GetObjectW(sBad, sizeof buffer, buffer);
}
static DWORD Call_BitBltBadTarget(void) { return BitBlt((HDC)sBad, 0, 0, 1, 1, sGoodDC, 0, 0, SRCCOPY); }
static DWORD Call_BitBltBadSource(void) { return BitBlt(sGoodDC, 0, 0, 1, 1, (HDC)sBad, 0, 0, SRCCOPY); }
static DWORD Call_FillRect(void)
{
    RECT rect = {0, 0, 1, 1};
    return FillRect(sGoodDC, &rect, sBad);
}
static DWORD Call_GetCurrentObject(void) { return (DWORD)GetCurrentObject((HDC)sBad, OBJ_PEN); }
static DWORD Call_SaveDC(void) { return SaveDC((HDC)sBad); }
static DWORD Call_SetBkColor(void) { return SetBkColor((HDC)sBad, 0); }
static DWORD Call_GetDeviceCaps(void) { return GetDeviceCaps((HDC)sBad, LOGPIXELSX); }
static DWORD Call_GetPixel(void) { return GetPixel((HDC)sBad, 0, 0); }
static DWORD Call_UnrealizeObject(void) { return UnrealizeObject(sBad); }
static DWORD Call_SetDIBits(void)
{
    /* Everything but the bitmap is well formed, a 1x1 32-bit header and a static pixel, so only
       the handle can fail the call. */
    static DWORD pixel;
    BITMAPINFO info;
    memset(&info, 0, sizeof info);
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = 1;
    info.bmiHeader.biHeight = 1;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    return SetDIBits(NULL, (HBITMAP)sBad, 0, 1, &pixel, &info, DIB_RGB_COLORS);
}

static void handles(void)
{
    void *bits;
    /* sGoodDC is made over a 2x2 32-bit section, so BitBlt and FillRect have a real partner. */
    HBITMAP section = make_section(2, 2, 32, &bits);
    sGoodDC = dc_with(section);
    sGoodPen = CreatePen(PS_SOLID, 1, 0);
    HBRUSH freed = CreateSolidBrush(0);
    /* Deleted at once, so its handle goes stale. */
    DeleteObject(freed);
    /* Whatever takes the freed brush's memory is not the freed brush. */
    HBRUSH successor = CreateSolidBrush(0x123456);
    /* A freed DC gives a stale DC handle in the same way. */
    HDC freed_dc = CreateCompatibleDC(NULL);
    DeleteDC(freed_dc);

    /* The freed handles exist only at run time, so the loop fills in rows 1 and 3 by index.
       Reordering the rows would break that pairing. */
    static const struct {
        const char *name;
        HGDIOBJ value;
    } values[] = {
        {"garbage", (HGDIOBJ)0x12345678},
        {"freed-brush", NULL},
        {"dc-past-the-table", (HGDIOBJ)(0x97979797 + 200)},
        {"freed-dc", NULL},
    };
    /* Most calls must answer 0. SetBkColor and GetPixel signal failure with CLR_INVALID instead. */
    static const struct {
        const char *name;
        DWORD (*call)(void);
        DWORD failure;
    } calls[] = {
        {"SelectObject-object", Call_SelectObjectBadObject, 0},
        {"SelectObject-dc", Call_SelectObjectBadDC, 0},
        {"DeleteObject", Call_DeleteObject, 0},
        {"GetObjectA", Call_GetObjectA, 0},
        {"GetObjectW", Call_GetObjectW, 0},
        {"BitBlt-target", Call_BitBltBadTarget, 0},
        {"BitBlt-source", Call_BitBltBadSource, 0},
        {"FillRect-brush", Call_FillRect, 0},
        {"GetCurrentObject", Call_GetCurrentObject, 0},
        {"SaveDC", Call_SaveDC, 0},
        {"SetBkColor", Call_SetBkColor, CLR_INVALID},
        {"GetDeviceCaps", Call_GetDeviceCaps, 0},
        {"GetPixel", Call_GetPixel, CLR_INVALID},
        {"UnrealizeObject", Call_UnrealizeObject, 0},
        {"SetDIBits", Call_SetDIBits, 0},
    };
    /* 4 values times 15 calls make 60 checks. join_names builds each check's name from the call
       and the value, such as "DeleteObject" with "garbage". */
    for (unsigned v = 0; v < sizeof values / sizeof values[0]; ++v) {
        sBad = values[v].value;
        if (v == 1)
            sBad = freed;
        if (v == 3)
            sBad = freed_dc;
        for (unsigned c = 0; c < sizeof calls / sizeof calls[0]; ++c) {
            char name[96];
            join_names(name, calls[c].name, values[v].name);
            DWORD answer = calls[c].call();
            qintest_check(answer == calls[c].failure, name, "answered", answer);
        }
    }
    /* Runs after all 60 calls, so none of them may have touched the successor. Its colour must
       read back, and it must delete exactly once, with the second DeleteObject returning 0. */
    LOGBRUSH record;
    CHECK(GetObjectA(successor, sizeof record, &record) == sizeof record && record.lbColor == 0x123456,
          "successor-brush-untouched");
    CHECK_EQ(DeleteObject(successor), 1, "successor-brush-deleted-once");
    CHECK_EQ(DeleteObject(successor), 0, "successor-brush-second-delete");
    /* The DC is deleted before the section it was made with. */
    DeleteDC(sGoodDC);
    DeleteObject(section);
    DeleteObject(sGoodPen);
}

/* --- Sizes that cannot be ------------------------------------------------------------------ */

static void sizes(void)
{
    /* Every row must fail with no handle, a cleared bits pointer and the listed last error.
       0x10000 by 0x10000 is 2^32 pixels. A row of 0x40000001 32-bit pixels is 0x100000004 bytes.
       0x20000000 24-bit pixels make 0x60000000 bytes a row, 0x180000000 over four rows. All of
       these pass 32 bits. Negative width and zero height are refused as parameters instead. */
    static const struct {
        const char *name;
        LONG width;
        LONG height;
        WORD depth;
        DWORD error;
    } rows[] = {
        {"dibsection-width-max", 0x7FFFFFFF, 1, 32, ERROR_NOT_ENOUGH_MEMORY},
        {"dibsection-height-min", 1, (LONG)0x80000000, 32, ERROR_NOT_ENOUGH_MEMORY},
        {"dibsection-both-extreme", 0x7FFFFFFF, (LONG)0x80000000, 32, ERROR_NOT_ENOUGH_MEMORY},
        {"dibsection-product-overflows", 0x10000, 0x10000, 32, ERROR_NOT_ENOUGH_MEMORY},
        {"dibsection-row-overflows", 0x40000001, 1, 32, ERROR_NOT_ENOUGH_MEMORY},
        {"dibsection-24-bits-overflows", 0x20000000, 4, 24, ERROR_NOT_ENOUGH_MEMORY},
        {"dibsection-negative-width", -4, 4, 32, ERROR_INVALID_PARAMETER},
        {"dibsection-zero-height", 4, 0, 32, ERROR_INVALID_PARAMETER},
    };
    for (unsigned i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        /* Starts non-null, so the check proves that a failed call writes NULL back. */
        void *bits = (void *)1;
        /* Cleared so that only this call's error can be seen. */
        SetLastError(0);
        HBITMAP section = make_section(rows[i].width, rows[i].height, rows[i].depth, &bits);
        DWORD error = GetLastError();
        qintest_check(!section && !bits && error == rows[i].error, rows[i].name, "made, or last error", error);
    }
    SetLastError(0);
    CHECK(CreateBitmap(0x7FFFFFFF, 0x7FFFFFFF, 1, 32, NULL) == NULL && GetLastError() == ERROR_NOT_ENOUGH_MEMORY,
          "createbitmap-extreme");
}

/* --- Copies reaching outside ------------------------------------------------------------------ */

static void copies(void)
{
    void *target_bits;
    /* An 8x8 target and a 4x4 source, top-down because of its negative height, each with its own
       DC. */
    HBITMAP target = make_section(8, 8, 32, &target_bits);
    HDC to = dc_with(target);
    void *source_bits;
    HBITMAP source = make_section(4, -4, 32, &source_bits);
    HDC from = dc_with(source);
    /* Values start at 0x01000000, so even pixel 0 is nonzero and every copied pixel counts as
       changed. */
    for (int i = 0; i < 16; ++i)
        ((DWORD *)source_bits)[i] = 0x01000000 + i;

    /* BitBlt: rectangles far outside either bitmap copy what overlaps. */
    static const struct {
        const char *name;
        int x, y, width, height, source_x, source_y;
        int copied; /* pixels of the target that changed */
    } blits[] = {
        {"bitblt-inside", 0, 0, 4, 4, 0, 0, 16},
        {"bitblt-negative-target", -2, -3, 4, 4, 0, 0, 2},
        {"bitblt-negative-source", 0, 0, 4, 4, -1, -1, 9},
        {"bitblt-reaching-out", 6, 6, 100000, 100000, 0, 0, 4},
        {"bitblt-far-outside", 100000, -100000, 4, 4, 0, 0, 0},
        {"bitblt-huge", -0x7FFFFFFF, -0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0, 0, 0},
        {"bitblt-huge-source", 0, 0, 0x7FFFFFFF, 0x7FFFFFFF, -0x7FFFFFFF, 0x7FFFFFFF, 0},
        {"bitblt-negative-size", 0, 0, -4, -4, 0, 0, 0},
    };
    /* Expected counts are the overlap with the 8x8 target. At (-2,-3) a 4x4 copy keeps columns 0-1
       of row 0, which is 2 pixels. A source at (-1,-1) supplies a 3x3 corner, 9 pixels. At (6,6)
       only 2x2 fits, 4 pixels. Every call must still report success. */
    for (unsigned i = 0; i < sizeof blits / sizeof blits[0]; ++i) {
        /* Cleared before each case so that only this copy's pixels count. 8*8*4 is the target's
           256 bytes. */
        memset(target_bits, 0, 8 * 8 * 4);
        BOOL answer = BitBlt(to, blits[i].x, blits[i].y, blits[i].width, blits[i].height, from, blits[i].source_x,
                             blits[i].source_y, SRCCOPY);
        int changed = 0;
        for (int p = 0; p < 64; ++p)
            changed += ((DWORD *)target_bits)[p] != 0;
        qintest_check(answer && changed == blits[i].copied, blits[i].name, "pixels changed", changed);
    }
    /* One bitmap onto itself, overlapping: each pixel read before it is
       overwritten. */
    BitBlt(from, 1, 1, 3, 3, from, 0, 0, SRCCOPY);
    /* (1,1) must hold the old (0,0), 0x01000000, and (3,3) the old (2,2), index 10. A copy that
       read rows it had already written would carry 0x01000000 down the diagonal to (3,3). */
    CHECK(section_pixel(source_bits, 4, -4, 1, 1) == 0x01000000 && section_pixel(source_bits, 4, -4, 3, 3) == 0x0100000A,
          "bitblt-overlapping-self");

    /* StretchDIBits reads the game's rows at their own stride, never past
       the header's height, whatever the rectangle asks. */
    static const struct {
        /* Each stretch asks for the same size of source and target, so any scaling comes only from
           how far the rectangles reach. */
        const char *name;
        int x, y, width, height, source_x, source_y;
    } stretches[] = {
        {"stretchdibits-larger-than-source", 0, 0, 8, 8, 0, 0},
        {"stretchdibits-source-offset", 0, 0, 8, 8, 2, 1},
        {"stretchdibits-negative-source", 0, 0, 8, 8, -5, -5},
        {"stretchdibits-huge", -1000, -1000, 0x7FFFFFFF, 0x7FFFFFFF, -0x7FFFFFFF, -0x7FFFFFFF},
        {"stretchdibits-far-source", 0, 0, 8, 8, 0x7FFFFFF0, 0x7FFFFFF0},
    };
    /* Both orientations (height -2 top-down, 2 bottom-up) and both guard placements run every
       stretch case. Each call must return the height it was asked for, however far its rectangles
       reach. */
    for (int height = -2; height <= 2; height += 4) {
        for (int at_start = 0; at_start < 2; ++at_start) {
            /* Three pixels wide, two rows: 24 bytes. */
            BYTE *pixels = guarded(24, at_start);
            /* Fills all six pixels, the full 24 bytes, so nothing the call may read is left
               undefined. */
            for (int i = 0; i < 6; ++i)
                ((DWORD *)pixels)[i] = 0x02000000 + i;
            BITMAPINFO info;
            info_for(&info, 3, height, 32);
            for (unsigned i = 0; i < sizeof stretches / sizeof stretches[0]; ++i) {
                int answer = StretchDIBits(to, stretches[i].x, stretches[i].y, stretches[i].width,
                                           stretches[i].height, stretches[i].source_x, stretches[i].source_y,
                                           stretches[i].width, stretches[i].height, pixels, &info, DIB_RGB_COLORS,
                                           SRCCOPY);
                qintest_check(answer == stretches[i].height, stretches[i].name, "answered", answer);
            }
            /* Released inside the loop, so each placement gets a fresh guarded buffer. */
            release(pixels);
        }
    }
    /* Upright either way: the top row of the image lands at the top. */
    for (int height = -2; height <= 2; height += 4) {
        DWORD pixels[6] = {1, 2, 3, 4, 5, 6};
        BITMAPINFO info;
        info_for(&info, 3, height, 32);
        memset(target_bits, 0, 8 * 8 * 4);
        StretchDIBits(to, 1, 1, 3, 2, 0, 0, 3, 2, pixels, &info, DIB_RGB_COLORS, SRCCOPY);
        DWORD top_left = section_pixel(target_bits, 8, 8, 1, 1);
        DWORD bottom_right = section_pixel(target_bits, 8, 8, 3, 2);
        /* With pixels 1 to 6, a top-down image has 1,2,3 as its top row, so (1,1) gets 1 and (3,2)
           gets 6. A bottom-up image stores its bottom row first, so its top row is 4,5,6 and the
           corners read 4 and 3. */
        CHECK(top_left == (height < 0 ? 1u : 4u) && bottom_right == (height < 0 ? 6u : 3u),
              height < 0 ? "stretchdibits-top-down-upright" : "stretchdibits-bottom-up-upright");
    }

    /* SetDIBits and GetDIBits: line counts past the bitmap, rows of odd
       4-bit widths. */
    HBITMAP odd = CreateBitmap(7, 3, 1, 32, NULL);
    /* Both guard placements run the same 4-bit writes and 32-bit and 24-bit reads against the 7x3
       bitmap. */
    for (int at_start = 0; at_start < 2; ++at_start) {
        struct {
            BITMAPINFOHEADER header;
            RGBQUAD colours[16];
        } four;
        /* A 4-bit header needs its 16-entry palette right after it, hence the local struct. Entry
           i is pure blue at i*16. */
        info_for((BITMAPINFO *)&four, 7, 3, 4);
        for (int i = 0; i < 16; ++i) {
            four.colours[i].rgbBlue = (BYTE)(i * 16);
            four.colours[i].rgbGreen = 0;
            four.colours[i].rgbRed = 0;
            four.colours[i].rgbReserved = 0;
        }
        /* Rows of 7 four-bit pixels take 4 bytes each. */
        BYTE *rows = guarded(12, at_start);
        /* Each 0x12 byte holds pixel indices 1 and 2, high nibble first, so every row starts with
           blue 16 and then blue 32. */
        for (int i = 0; i < 12; ++i)
            rows[i] = 0x12;
        CHECK_EQ(SetDIBits(NULL, odd, 0, 3, rows, (BITMAPINFO *)&four, DIB_RGB_COLORS), 3, "setdibits-4-bit-odd-width");
        CHECK_EQ(SetDIBits(NULL, odd, 0, 1000, rows, (BITMAPINFO *)&four, DIB_RGB_COLORS), 0,
                 "setdibits-lines-past-bitmap");
        CHECK_EQ(SetDIBits(NULL, odd, 2, 0xFFFFFFFF, rows, (BITMAPINFO *)&four, DIB_RGB_COLORS), 0,
                 "setdibits-lines-wrapping");
        release(rows);

        BITMAPINFO info;
        info_for(&info, 7, 3, 32);
        /* 32-bit rows of 7 pixels are 28 bytes with no padding, so 84 bytes hold exactly three
           rows and the guard sits right at the edge. */
        BYTE *out = guarded(7 * 4 * 3, at_start);
        HDC screen = GetDC(NULL);
        /* The count is held to the bitmap's 3 rows, and from row 2 only 1 row remains. */
        CHECK_EQ(GetDIBits(screen, odd, 0, 1000, out, &info, DIB_RGB_COLORS), 3, "getdibits-stops-at-height");
        /* Reads back what the 4-bit SetDIBits stored, with indices 1 and 2 becoming blue 0x10 and
           0x20. Every row holds the same bytes, so row order cannot change the result. */
        CHECK(((DWORD *)out)[0] == 0x00000010 && ((DWORD *)out)[1] == 0x00000020, "getdibits-4-bit-palette");
        CHECK_EQ(GetDIBits(screen, odd, 2, 1000, out, &info, DIB_RGB_COLORS), 1, "getdibits-from-last-row");
        CHECK_EQ(GetDIBits(screen, odd, 0x7FFFFFFF, 0x7FFFFFFF, out, &info, DIB_RGB_COLORS), 0,
                 "getdibits-start-past-height");
        info_for(&info, 7, 3, 24);
        /* 24-bit rows of 7 pixels are 21 bytes padded to 24, which makes 72 bytes in all and still
           fits the 84-byte buffer. */
        CHECK_EQ(GetDIBits(screen, odd, 0, 1000, out, &info, DIB_RGB_COLORS), 3, "getdibits-24-bits");
        ReleaseDC(NULL, screen);
        release(out);
    }
    DeleteObject(odd);

    DeleteDC(to);
    DeleteDC(from);
    DeleteObject(target);
    DeleteObject(source);
}

void entry(void)
{
    /* Each part makes and frees its own objects before the next one starts. */
    handles();
    sizes();
    copies();
    qintest_finish();
}
