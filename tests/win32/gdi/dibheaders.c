/* Hostile BITMAPINFO headers and colour tables against every gdi32
   function that takes one: each answers its failure, or copies within the
   lines asked, the caller's header and the bitmap. Headers, colour tables
   and pixel buffers end where an inaccessible page begins, so that a read
   or write past them ends the program; the pages are checked intact after.
   BMP files through LoadImage follow the colour-table rule too. */
#include "gditest.h"

#ifndef BI_JPEG
#define BI_JPEG 4
#endif
#ifndef BI_PNG
#define BI_PNG 5
#endif

struct Header {
    DWORD size;
    LONG width;
    LONG height;
    WORD depth;
    DWORD compression;
    DWORD used;
};

/* The header (a core header when size is 12) followed by `colours`
   entries of 0x10 + i in each byte, in a block of `bytes` bytes that ends
   at an inaccessible page; a block shorter than the header holds its
   first bytes. */
static BITMAPINFO *header_block(const struct Header *h, DWORD colours, DWORD bytes)
{
    static BYTE whole[40 + 256 * 4];
    memset(whole, 0, sizeof whole);
    DWORD entry = 4;
    DWORD headerBytes = h->size < 40 ? 12 : 40;
    if (h->size == sizeof(BITMAPCOREHEADER)) {
        BITMAPCOREHEADER *core = (BITMAPCOREHEADER *)whole;
        core->bcSize = sizeof *core;
        core->bcWidth = (WORD)h->width;
        core->bcHeight = (WORD)h->height;
        core->bcPlanes = 1;
        core->bcBitCount = h->depth;
        entry = 3;
    } else {
        BITMAPINFOHEADER *info = (BITMAPINFOHEADER *)whole;
        info->biSize = h->size;
        info->biWidth = h->width;
        info->biHeight = h->height;
        info->biPlanes = 1;
        info->biBitCount = h->depth;
        info->biCompression = h->compression;
        info->biClrUsed = h->used;
    }
    for (DWORD i = 0; i < colours * entry; ++i)
        whole[headerBytes + i] = (BYTE)(0x10 + i / entry);
    BYTE *block = guarded(bytes, 0);
    for (DWORD i = 0; i < bytes && i < sizeof whole; ++i)
        block[i] = whole[i];
    return (BITMAPINFO *)block;
}

static int all_bytes(const BYTE *bytes, DWORD size, BYTE value)
{
    for (DWORD i = 0; i < size; ++i)
        if (bytes[i] != value)
            return 0;
    return 1;
}

/* --- Headers no function may take ------------------------------------------------------------ */

static void hostile_headers(void)
{
    static const struct {
        const char *name;
        struct Header header;
        DWORD bytes; /* of the block holding it */
    } rows[] = {
        {"zero-width", {40, 0, 4, 32, BI_RGB, 0}, 40},
        {"zero-height", {40, 4, 0, 32, BI_RGB, 0}, 40},
        {"negative-width", {40, -4, 4, 32, BI_RGB, 0}, 40},
        {"core-zero-width", {12, 0, 4, 24, BI_RGB, 0}, 12},
        {"product-past-2g", {40, 0x10000, 0x10000, 32, BI_RGB, 0}, 40},
        {"product-past-64-bits", {40, 0x7FFFFFFF, (LONG)0x80000000, 32, BI_RGB, 0}, 40},
        {"row-past-4g", {40, 0x40000001, 1, 32, BI_RGB, 0}, 40},
        {"bit-count-0", {40, 4, 4, 0, BI_RGB, 0}, 40},
        {"bit-count-7", {40, 4, 4, 7, BI_RGB, 0}, 40},
        {"bit-count-15", {40, 4, 4, 15, BI_RGB, 0}, 40},
        {"bit-count-64", {40, 4, 4, 64, BI_RGB, 0}, 40},
        {"compression-rle8", {40, 4, 4, 8, BI_RLE8, 0}, 40 + 256 * 4},
        {"compression-rle4", {40, 4, 4, 4, BI_RLE4, 0}, 40 + 16 * 4},
        {"compression-jpeg", {40, 4, 4, 32, BI_JPEG, 0}, 40},
        {"compression-png", {40, 4, 4, 32, BI_PNG, 0}, 40},
        {"compression-bitfields-24", {40, 4, 4, 24, BI_BITFIELDS, 0}, 52},
        {"compression-unknown", {40, 4, 4, 32, 0x12345678, 0}, 40},
        {"header-size-0", {0, 4, 4, 32, BI_RGB, 0}, 40},
        {"header-size-39", {39, 4, 4, 32, BI_RGB, 0}, 40},
        {"header-size-200", {200, 4, 4, 32, BI_RGB, 0}, 40},
        {"header-past-memory", {124, 4, 4, 32, BI_RGB, 0}, 40},
    };
    void *section_bits;
    HBITMAP section = make_section(4, 4, 32, &section_bits);
    HDC dc = dc_with(section);
    HBITMAP plain = CreateBitmap(4, 4, 1, 32, NULL);
    BYTE *pixels = guarded(64, 0);
    BYTE *out = guarded(64, 0);
    for (unsigned i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        BITMAPINFO *info = header_block(&rows[i].header, 256, rows[i].bytes);
        memset(section_bits, 0x5A, 64);
        memset(out, 0xA5, 64);
        char name[96];
        static const char *const functions[] = {"getdibits", "setdibits", "stretchdibits", "createdibitmap",
                                                "createdibsection"};
        DWORD answers[5];
        DWORD errors[5];
        SetLastError(0);
        answers[0] = GetDIBits(dc, section, 0, 4, out, info, DIB_RGB_COLORS);
        errors[0] = GetLastError();
        SetLastError(0);
        answers[1] = SetDIBits(NULL, plain, 0, 4, pixels, info, DIB_RGB_COLORS);
        errors[1] = GetLastError();
        SetLastError(0);
        answers[2] = StretchDIBits(dc, 0, 0, 4, 4, 0, 0, 4, 4, pixels, info, DIB_RGB_COLORS, SRCCOPY);
        errors[2] = GetLastError();
        HBITMAP made = CreateDIBitmap(dc, &info->bmiHeader, CBM_INIT, pixels, info, DIB_RGB_COLORS);
        void *bits = (void *)1;
        HBITMAP sectioned = CreateDIBSection(NULL, info, DIB_RGB_COLORS, &bits, NULL, 0);
        answers[3] = (DWORD)made;
        answers[4] = (DWORD)sectioned | (bits != NULL);
        /* Sections too large to be made fail for want of memory instead. */
        errors[3] = errors[4] = ERROR_INVALID_PARAMETER;
        if (made)
            DeleteObject(made);
        if (sectioned)
            DeleteObject(sectioned);
        for (int f = 0; f < 5; ++f) {
            join_names(name, functions[f], rows[i].name);
            qintest_check(answers[f] == 0 && errors[f] == ERROR_INVALID_PARAMETER, name, "answered, or last error",
                          answers[f] ? answers[f] : errors[f]);
        }
        join_names(name, "untouched", rows[i].name);
        CHECK(all_bytes(section_bits, 64, 0x5A) && all_bytes(out, 64, 0xA5), name);
        join_names(name, "guards", rows[i].name);
        CHECK(guards_intact((BYTE *)info) && guards_intact(out), name);
        release((BYTE *)info);
    }
    release(pixels);
    release(out);
    DeleteDC(dc);
    DeleteObject(section);
    DeleteObject(plain);
}

/* --- GetDIBits within the caller's header -------------------------------------------------- */

static void getdibits_bounds(void)
{
    /* A 64 x 64 bottom-up section whose words count up from its first row
       in memory (its bottom row). */
    DWORD *bits;
    HBITMAP section = make_section(64, 64, 32, (void **)&bits);
    for (int i = 0; i < 64 * 64; ++i)
        bits[i] = 0x01000000 + i;
    HDC dc = CreateCompatibleDC(NULL);
    static const struct {
        const char *name;
        LONG width, height;
        WORD depth;
        UINT start, lines;
        DWORD room; /* bytes of the buffer */
        int copied;
        DWORD first; /* the first word written */
    } rows[] = {
        {"1x1-of-64x64", 1, 1, 32, 0, 64, 4, 1, 0x01000000},
        {"1x1-top-down", 1, -1, 32, 0, 64, 4, 1, 0x01000000 + 63 * 64},
        {"2x3-of-64-lines", 2, 3, 32, 0, 64, 3 * 8, 3, 0x01000000},
        {"from-line-1-of-3", 64, 3, 32, 1, 64, 2 * 256, 2, 0x01000000 + 64},
        {"start-past-header", 1, 1, 32, 1, 64, 4, 0, 0xA5A5A5A5},
        {"header-taller-than-bitmap", 64, 100, 32, 0, 100, 64 * 256, 64, 0x01000000},
        {"24-bits-1x1", 1, 1, 24, 0, 64, 4, 1, 0xA5000000},
        {"rows-past-buffer", 64, 64, 32, 0, 64, 63 * 256, 0, 0xA5A5A5A5},
        {"24-bit-rows-past-buffer", 3, 64, 24, 0, 64, 10 * 12, 0, 0xA5A5A5A5},
        {"one-row-past-buffer", 1, 2, 32, 0, 2, 4, 0, 0xA5A5A5A5},
    };
    for (unsigned i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        BYTE *out = guarded(rows[i].room, 0);
        memset(out, 0xA5, rows[i].room);
        BITMAPINFO *info = (BITMAPINFO *)guarded(sizeof(BITMAPINFO), 0);
        info_for(info, rows[i].width, rows[i].height, rows[i].depth);
        SetLastError(0);
        int copied = GetDIBits(dc, section, rows[i].start, rows[i].lines, out, info, DIB_RGB_COLORS);
        DWORD error = GetLastError();
        DWORD first = *(DWORD *)out;
        if (rows[i].depth == 24)
            first = (first & 0xFFFFFF) | 0xA5000000;
        int refused = rows[i].copied == 0 && rows[i].start == 0;
        qintest_check(copied == rows[i].copied && first == rows[i].first &&
                          (!refused || (error == ERROR_INVALID_PARAMETER && all_bytes(out, rows[i].room, 0xA5))) &&
                          guards_intact(out) && guards_intact((BYTE *)info),
                      rows[i].name, "lines copied, or the first word",
                      copied == rows[i].copied ? first : (DWORD)copied);
        release(out);
        release((BYTE *)info);
    }
    /* The masks of a BI_BITFIELDS request go after the header: a header
       without room for them is refused before anything is written. */
    struct Header masked = {40, 1, 1, 32, BI_BITFIELDS, 0};
    BITMAPINFO *info = header_block(&masked, 0, 40);
    DWORD pixel = 0xA5A5A5A5;
    SetLastError(0);
    CHECK(GetDIBits(dc, section, 0, 1, &pixel, info, DIB_RGB_COLORS) == 0 &&
              GetLastError() == ERROR_INVALID_PARAMETER && pixel == 0xA5A5A5A5 && guards_intact((BYTE *)info),
          "getdibits-masks-past-header");
    release((BYTE *)info);
    info = header_block(&masked, 0, 52);
    DWORD *masks = (DWORD *)((BYTE *)info + 40);
    CHECK(GetDIBits(dc, section, 0, 1, &pixel, info, DIB_RGB_COLORS) == 1 && pixel == 0x01000000 &&
              masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF,
          "getdibits-masks-with-room");
    release((BYTE *)info);
    DeleteDC(dc);
    DeleteObject(section);
}

/* --- Colour tables ----------------------------------------------------------------------------- */

/* A 2 x 1 image at `depth` bits whose pixels are the colour indexes `a`
   and `b`, through SetDIBits into a 32-bit bitmap; the two words read
   back, or ~0 when SetDIBits refused. */
static int set_two_pixels(BITMAPINFO *info, WORD depth, BYTE a, BYTE b, DWORD *left, DWORD *right)
{
    BYTE row[4] = {0, 0, 0, 0};
    if (depth == 4)
        row[0] = (BYTE)(a << 4 | b);
    else {
        row[0] = a;
        row[1] = b;
    }
    HBITMAP bitmap = CreateBitmap(2, 1, 1, 32, NULL);
    int lines = SetDIBits(NULL, bitmap, 0, 1, row, info, DIB_RGB_COLORS);
    DWORD words[2] = {~0u, ~0u};
    GetBitmapBits(bitmap, sizeof words, words);
    DeleteObject(bitmap);
    *left = words[0];
    *right = words[1];
    return lines;
}

static void colour_tables(void)
{
    static const struct {
        const char *name;
        struct Header header;
        DWORD colours; /* entries that lie in memory */
        BYTE a, b;     /* the two indexes drawn */
        int lines;     /* 0: refused */
        DWORD left, right;
    } rows[] = {
        /* biClrUsed beyond 2^bits: the table holds 2^bits entries. */
        {"4-bit-used-255", {40, 2, 1, 4, BI_RGB, 255}, 16, 1, 15, 1, 0x11111111, 0x1F1F1F1F},
        {"8-bit-used-300", {40, 2, 1, 8, BI_RGB, 300}, 256, 0, 255, 1, 0x10101010, 0x0F0F0F0F},
        {"1-bit-used-255", {40, 2, 1, 1, BI_RGB, 255}, 2, 0, 0, 1, 0x10101010, 0x10101010},
        /* biClrUsed below 2^bits: indexes past the table are black. */
        {"4-bit-used-2", {40, 2, 1, 4, BI_RGB, 2}, 2, 1, 15, 1, 0x11111111, 0},
        {"core-4-bit", {12, 2, 1, 4, BI_RGB, 0}, 16, 1, 15, 1, 0x00111111, 0x001F1F1F},
        /* Tables the caller's memory does not hold. */
        {"4-bit-table-cut", {40, 2, 1, 4, BI_RGB, 0}, 8, 1, 2, 0, 0, 0},
        {"8-bit-used-200-cut", {40, 2, 1, 8, BI_RGB, 200}, 199, 1, 2, 0, 0, 0},
        {"core-4-bit-cut", {12, 2, 1, 4, BI_RGB, 0}, 15, 1, 2, 0, 0, 0},
    };
    void *target_bits;
    HBITMAP target = make_section(2, 1, 32, &target_bits);
    HDC dc = dc_with(target);
    for (unsigned i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        int core = rows[i].header.size == 12;
        DWORD bytes = (core ? 12 : 40) + rows[i].colours * (core ? 3 : 4);
        BITMAPINFO *info = header_block(&rows[i].header, rows[i].colours, bytes);
        char name[96];
        DWORD left, right;
        SetLastError(0);
        int lines = set_two_pixels(info, rows[i].header.depth, rows[i].a, rows[i].b, &left, &right);
        join_names(name, "setdibits", rows[i].name);
        if (rows[i].lines)
            qintest_check(lines == 1 && left == rows[i].left && right == rows[i].right, name, "lines, or a pixel",
                          lines != 1 ? (DWORD)lines : (left != rows[i].left ? left : right));
        else
            qintest_check(lines == 0 && GetLastError() == ERROR_INVALID_PARAMETER, name, "lines", lines);

        /* CreateDIBitmap fills through the same table; a DC holding a
           32-bit section makes a 32-bit bitmap. */
        BYTE row[4] = {0, 0, 0, 0};
        row[0] = rows[i].header.depth == 4 ? (BYTE)(rows[i].a << 4 | rows[i].b) : rows[i].a;
        if (rows[i].header.depth == 8)
            row[1] = rows[i].b;
        HBITMAP made = CreateDIBitmap(dc, &info->bmiHeader, CBM_INIT, row, info, DIB_RGB_COLORS);
        join_names(name, "createdibitmap", rows[i].name);
        CHECK(rows[i].lines ? made != NULL : made == NULL, name);
        if (made)
            DeleteObject(made);

        /* StretchDIBits draws only 32-bit pixels, but reads the table all
           the same: one the caller's memory does not hold refuses it. */
        memset(target_bits, 0x5A, 8);
        int drawn = StretchDIBits(dc, 0, 0, 2, 1, 0, 0, 2, 1, row, info, DIB_RGB_COLORS, SRCCOPY);
        join_names(name, "stretchdibits", rows[i].name);
        CHECK(drawn == (rows[i].lines ? 1 : 0) && all_bytes(target_bits, 8, 0x5A), name);
        join_names(name, "guards", rows[i].name);
        CHECK(guards_intact((BYTE *)info), name);
        release((BYTE *)info);
    }
    DeleteDC(dc);
    DeleteObject(target);

    /* The table a 4-bit bitmap keeps has 16 entries whatever biClrUsed
       said, and GetDIBColorTable writes only what the buffer holds. */
    struct Header used = {40, 2, 1, 4, BI_RGB, 255};
    BITMAPINFO *info = header_block(&used, 16, 40 + 16 * 4);
    HBITMAP four = CreateBitmap(2, 1, 1, 4, NULL);
    BYTE row[4] = {0x1F, 0, 0, 0};
    CHECK_EQ(SetDIBits(NULL, four, 0, 1, row, info, DIB_RGB_COLORS), 1, "colourtable-filled");
    release((BYTE *)info);
    HDC holder = dc_with(four);
    static const struct {
        const char *name;
        UINT start, count;
        DWORD room; /* entries */
        UINT copied;
        DWORD first;
    } reads[] = {
        {"colourtable-asked-256", 0, 256, 256, 16, 0x10101010},
        {"colourtable-whole", 0, 16, 16, 16, 0x10101010},
        {"colourtable-tail", 10, 256, 6, 6, 0x1A1A1A1A},
        {"colourtable-past-buffer", 0, 16, 8, 0, 0xA5A5A5A5},
        {"colourtable-past-table", 16, 4, 4, 0, 0xA5A5A5A5},
    };
    for (unsigned i = 0; i < sizeof reads / sizeof reads[0]; ++i) {
        RGBQUAD *colours = (RGBQUAD *)guarded(reads[i].room * 4, 0);
        memset(colours, 0xA5, reads[i].room * 4);
        UINT copied = GetDIBColorTable(holder, reads[i].start, reads[i].count, colours);
        qintest_check(copied == reads[i].copied && *(DWORD *)colours == reads[i].first &&
                          guards_intact((BYTE *)colours),
                      reads[i].name, "entries, or the first", copied == reads[i].copied ? *(DWORD *)colours : copied);
        release((BYTE *)colours);
    }
    DeleteDC(holder);
    DeleteObject(four);
}

/* --- Pixel rows the caller's memory does not hold --------------------------------------------- */

static void short_pixels(void)
{
    /* A 4 x 4 32-bit image of which only three rows lie in memory. */
    BYTE *rows = guarded(3 * 16, 0);
    memset(rows, 0x33, 3 * 16);
    BITMAPINFO info;
    info_for(&info, 4, 4, 32);
    HBITMAP plain = CreateBitmap(4, 4, 1, 32, NULL);
    SetLastError(0);
    CHECK(SetDIBits(NULL, plain, 0, 4, rows, &info, DIB_RGB_COLORS) == 0 &&
              GetLastError() == ERROR_INVALID_PARAMETER,
          "setdibits-rows-past-memory");
    CHECK_EQ(SetDIBits(NULL, plain, 0, 3, rows, &info, DIB_RGB_COLORS), 3, "setdibits-rows-within-memory");
    void *target_bits;
    HBITMAP target = make_section(4, 4, 32, &target_bits);
    HDC dc = dc_with(target);
    memset(target_bits, 0x5A, 64);
    CHECK(StretchDIBits(dc, 0, 0, 4, 1, 0, 0, 4, 1, rows, &info, DIB_RGB_COLORS, SRCCOPY) == 0 &&
              all_bytes(target_bits, 64, 0x5A),
          "stretchdibits-image-past-memory");
    CHECK(CreateDIBitmap(dc, &info.bmiHeader, CBM_INIT, rows, &info, DIB_RGB_COLORS) == NULL,
          "createdibitmap-image-past-memory");
    CHECK(guards_intact(rows), "short-pixels-guards");
    release(rows);
    DeleteDC(dc);
    DeleteObject(target);
    DeleteObject(plain);
}

/* --- BMP files ------------------------------------------------------------------------------ */

/* LoadImage of a BMP file reads its colour table by the same rule: never
   more entries than the pixels can name. */
static void bmp_files(void)
{
    static const struct {
        const char *name;
        const char *file;
        DWORD used;
        DWORD colours; /* entries in the file */
        UINT kept;     /* entries the bitmap keeps; 0: not loaded */
    } rows[] = {
        {"loadimage-4-bit-used-255", "used-255.bmp", 255, 16, 16},
        {"loadimage-4-bit-used-0", "used-0.bmp", 0, 16, 16},
        {"loadimage-4-bit-used-2", "used-2.bmp", 2, 2, 2},
        {"loadimage-4-bit-table-cut", "cut.bmp", 0, 8, 0},
    };
    for (unsigned i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        static BYTE file[14 + 40 + 16 * 4 + 4];
        DWORD offset = 14 + 40 + rows[i].colours * 4;
        memset(file, 0, sizeof file);
        file[0] = 'B';
        file[1] = 'M';
        *(DWORD *)(file + 2) = offset + 4;
        *(DWORD *)(file + 10) = offset;
        struct Header header = {40, 2, 1, 4, BI_RGB, rows[i].used};
        BITMAPINFO *info = header_block(&header, rows[i].colours, 40 + rows[i].colours * 4);
        memcpy(file + 14, info, 40 + rows[i].colours * 4);
        release((BYTE *)info);
        file[offset] = 0x1F;
        qintest_write_file(rows[i].file, file, offset + 4);
        HBITMAP bitmap = LoadImageA(NULL, rows[i].file, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
        UINT kept = 0;
        DWORD second = 0;
        if (bitmap) {
            HDC dc = dc_with(bitmap);
            RGBQUAD table[256];
            kept = GetDIBColorTable(dc, 0, 256, table);
            second = *(DWORD *)&table[1];
            DeleteDC(dc);
            DeleteObject(bitmap);
        }
        /* The reserved byte of each entry is not carried over. */
        qintest_check(kept == rows[i].kept && (!kept || second == 0x00111111), rows[i].name, "entries kept", kept);
    }
}

void entry(void)
{
    hostile_headers();
    getdibits_bounds();
    colour_tables();
    short_pixels();
    bmp_files();
    qintest_finish();
}
