/* Text metrics and glyph queries of "Arial", "Times New Roman" (upright and
   italic) and "Courier New" at heights -16, 24 and 0, recorded in
   textmetrics.txt for the font oracle (font_oracle.py), which computes the
   same values from the font files with fontTools. The checks here are the
   ones that need no font tables: the A and W forms agree, the extents add
   up, a NATIVE outline's records add up to its size. */
#include "textout.h"

/* Each face name goes to CreateFontW and its file name labels the records; the two Times New Roman
   entries differ only in the italic flag passed to CreateFontW. */
static const struct {
    const WCHAR *face;
    const char *file;
    BYTE italic;
} fonts[] = {
    {L"Arial", "arial.ttf", 0},
    {L"Times New Roman", "times.ttf", 0},
    {L"Times New Roman", "timesi.ttf", 1},
    {L"Courier New", "cour.ttf", 0},
};
/* As CreateFontW heights: -16 asks for a character height of 16, 24 for a cell height of 24, and 0
   for the default size. Check names carry the index, not the value. */
static const LONG heights[] = {-16, 24, 0};

/* Keep in step with EXTENT_STRINGS in font_oracle.py. */
static const WCHAR *const extent_strings[] = {L"Hello, World", L"AVATAR Wave", L"iiiii", L"0123456789", L" "};
/* Past the ASCII text come an accented letter, the euro sign and a CJK ideograph, which
   GGI_MARK_NONEXISTING_GLYPHS turns into 0xFFFF in any font that lacks them. The length must stay
   within the 32 slots of record_glyphs. */
static const WCHAR glyph_string[] = L"Hello, World\x00e9\x20ac\x4e00";
static const WCHAR outline_chars[] = L"AgHo.";

/* The check compares only fields the A form holds the same way. tmDefaultChar is cut to a byte
   because the A form stores it as a single char. */
static void record_metrics(HDC dc, const char *name)
{
    TEXTMETRICW w;
    TEXTMETRICA a;
    BOOL gotW = GetTextMetricsW(dc, &w);
    BOOL gotA = GetTextMetricsA(dc, &a);
    CHECK(gotW && gotA, name);
    out_line("tmw");
    LONG longs[] = {w.tmHeight, w.tmAscent, w.tmDescent, w.tmInternalLeading, w.tmExternalLeading,
                    w.tmAveCharWidth, w.tmMaxCharWidth, w.tmWeight, w.tmOverhang, w.tmDigitizedAspectX,
                    w.tmDigitizedAspectY};
    for (int i = 0; i < 11; ++i)
        out_int(longs[i]);
    out_int(w.tmFirstChar), out_int(w.tmLastChar), out_int(w.tmDefaultChar), out_int(w.tmBreakChar);
    out_int(w.tmItalic), out_int(w.tmUnderlined), out_int(w.tmStruckOut), out_int(w.tmPitchAndFamily);
    out_int(w.tmCharSet);
    out_line("tma");
    out_int(a.tmHeight), out_int(a.tmAscent), out_int(a.tmDescent);
    out_int(a.tmFirstChar), out_int(a.tmLastChar), out_int(a.tmDefaultChar), out_int(a.tmBreakChar);
    out_int(a.tmPitchAndFamily), out_int(a.tmCharSet);
    qintest_check(a.tmHeight == w.tmHeight && a.tmAveCharWidth == w.tmAveCharWidth &&
                      a.tmDefaultChar == (BYTE)w.tmDefaultChar && a.tmPitchAndFamily == w.tmPitchAndFamily,
                  name, "GetTextMetricsA differs from GetTextMetricsW", (DWORD)a.tmHeight);
}

/* GetTextExtentExPointW limited to half the full width sets fit and the partial extents in dx, and
   writes the whole string's size into size again. Example: for a 100-unit string the limit is 50,
   and fit counts the leading characters whose extent is at most 50. */
static void record_extents(HDC dc, const char *name)
{
    for (unsigned s = 0; s < sizeof(extent_strings) / sizeof(extent_strings[0]); ++s) {
        const WCHAR *text = extent_strings[s];
        int length = lstrlenW(text);
        SIZE size = {0, 0};
        int dx[32];
        int fit = -1;
        BOOL got = GetTextExtentPoint32W(dc, text, length, &size);
        BOOL gotEx = GetTextExtentExPointW(dc, text, length, size.cx / 2, &fit, dx, &size);
        out_line("extent");
        out_int((long)s), out_int(size.cx), out_int(size.cy), out_int(fit);
        /* Every glyph that fits half the width ends within it, the next does not. */
        int ok = got && gotEx && fit >= 0 && fit <= length && (fit == 0 || dx[fit - 1] <= size.cx / 2);
        /* A next glyph exists only when the string is cut part way. A call with no limit fills
           every partial extent: the first glyph that did not fit must pass the limit, and the last
           extent must equal the full width. */
        if (fit < length && fit > 0) {
            int all[32];
            GetTextExtentExPointW(dc, text, length, 0, NULL, all, &size);
            ok = ok && all[fit] > size.cx / 2 && all[length - 1] == size.cx;
        }
        qintest_check(ok, name, "extents do not add up", (DWORD)size.cx);
    }
}

/* The range 0x20 to 0x7E is 95 characters, matching the array size 0x7F - 0x20. For every
   character, A + B + C must equal its GetCharWidth32W advance. */
static void record_widths(HDC dc, const char *name)
{
    ABC abc[0x7F - 0x20];
    INT widths[0x7F - 0x20];
    BOOL gotAbc = GetCharABCWidthsW(dc, 0x20, 0x7E, abc);
    BOOL gotWidths = GetCharWidth32W(dc, 0x20, 0x7E, widths);
    CHECK(gotAbc && gotWidths, name);
    int agree = 1;
    for (int c = 0x20; c <= 0x7E; ++c) {
        const ABC *one = &abc[c - 0x20];
        out_line("abc");
        out_int(c), out_int(one->abcA), out_int((long)one->abcB), out_int(one->abcC), out_int(widths[c - 0x20]);
        agree = agree && one->abcA + (int)one->abcB + one->abcC == widths[c - 0x20];
    }
    qintest_check(agree, name, "ABC widths do not add up to the advances", 0);
}

static void record_glyphs(HDC dc, const char *name)
{
    WORD indices[32];
    int length = lstrlenW(glyph_string);
    /* One index per UTF-16 unit is expected, and the indices are recorded even when the count
       check fails. */
    DWORD got = GetGlyphIndicesW(dc, glyph_string, length, indices, GGI_MARK_NONEXISTING_GLYPHS);
    qintest_check_eq(got, (DWORD)length, name, "GetGlyphIndicesW count");
    out_line("glyphs");
    for (int i = 0; i < length; ++i)
        out_int(indices[i]);
}

static void record_kerning(HDC dc, const char *name)
{
    static KERNINGPAIR pairs[4096];
    /* With no buffer, the call returns only the pair count. At most 4096 pairs are then copied, so
       the recorded count can exceed the pairs written. */
    DWORD count = GetKerningPairsW(dc, 0, NULL);
    DWORD copied = GetKerningPairsW(dc, count < 4096 ? count : 4096, pairs);
    qintest_check(count < 4096 ? copied == count : copied == 4096, name, "GetKerningPairsW copied", copied);
    out_line("kerning");
    out_int((long)count);
    for (DWORD i = 0; i < copied; ++i)
        out_int(pairs[i].wFirst), out_int(pairs[i].wSecond), out_int(pairs[i].iKernAmount);
}

static void record_outlines(HDC dc, const char *name)
{
    static BYTE buffer[65536];
    /* MAT2 entries are FIXED values, fract then value, so {0, 1} is 1.0 and the matrix leaves
       glyphs unscaled. */
    MAT2 identity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    for (const WCHAR *c = outline_chars; *c; ++c) {
        GLYPHMETRICS metrics;
        /* A size of 0 and no buffer returns only the size needed. NATIVE data is fetched only if
           it fits the 64 KB buffer; otherwise written is GDI_ERROR and records_ok starts false. */
        DWORD gray = GetGlyphOutlineW(dc, *c, GGO_GRAY8_BITMAP, &metrics, 0, NULL, &identity);
        DWORD native = GetGlyphOutlineW(dc, *c, GGO_NATIVE, &metrics, 0, NULL, &identity);
        DWORD written = native <= sizeof(buffer)
                            ? GetGlyphOutlineW(dc, *c, GGO_NATIVE, &metrics, sizeof(buffer), buffer, &identity)
                            : GDI_ERROR;
        /* The records: a header per contour, its curves after it. */
        DWORD at = 0, contours = 0, records_ok = written == native;
        /* A header's cb covers the header and its curves. Each curve takes 4 bytes of wType and
           cpfx plus 8 per POINTFX, so cpfx 3 takes 28 bytes. The walk stops at a header of the
           wrong type, one shorter than itself, or one running past written. */
        while (records_ok && at < written) {
            TTPOLYGONHEADER *header = (TTPOLYGONHEADER *)(buffer + at);
            if (header->dwType != TT_POLYGON_TYPE || header->cb < sizeof(*header) || at + header->cb > written) {
                records_ok = 0;
                break;
            }
            DWORD inner = sizeof(*header);
            while (inner < header->cb) {
                TTPOLYCURVE *curve = (TTPOLYCURVE *)(buffer + at + inner);
                if (curve->wType != TT_PRIM_LINE && curve->wType != TT_PRIM_QSPLINE)
                    records_ok = 0;
                inner += 4 + 8 * curve->cpfx;
            }
            records_ok = records_ok && inner == header->cb;
            at += header->cb;
            ++contours;
        }
        qintest_check(records_ok && at == written, name, "NATIVE records do not add up to the size", written);
        /* metrics holds what the last call returned. GRAY8 rows are padded to a multiple of 4
           bytes, so a box 13 wide and 20 high takes 16 * 20 = 320 bytes. */
        qintest_check(gray != GDI_ERROR && gray == ((metrics.gmBlackBoxX + 3) & ~3u) * metrics.gmBlackBoxY, name,
                      "GRAY8 size is not pitch times rows", gray);
        out_line("outline");
        out_int(*c), out_int((long)gray), out_int((long)native), out_int((long)metrics.gmBlackBoxX);
        out_int((long)metrics.gmBlackBoxY), out_int(metrics.gmptGlyphOrigin.x), out_int(metrics.gmptGlyphOrigin.y);
        out_int(metrics.gmCellIncX), out_int((long)contours);
    }
}

void entry(void)
{
    DWORD *pixels;
    HDC dc = dib_dc(8, 8, &pixels);
    CHECK(dc != NULL, "memory-dc");
    for (unsigned f = 0; f < sizeof(fonts) / sizeof(fonts[0]); ++f)
        for (unsigned h = 0; h < sizeof(heights) / sizeof(heights[0]); ++h) {
            HFONT font = CreateFontW(heights[h], 0, 0, 0, FW_NORMAL, fonts[f].italic, 0, 0, ANSI_CHARSET, 0, 0, 0,
                                     0, fonts[f].face);
            /* The name is the file name, cut at 40 characters, then '/' and the height index, as
               in arial.ttf/0. That is at most 43 bytes with the terminator. */
            char name[64];
            const char *file = fonts[f].file;
            int n = 0;
            while (file[n] && n < 40)
                name[n] = file[n], ++n;
            name[n++] = '/';
            name[n++] = (char)('0' + h);
            name[n] = 0;
            CHECK(font != NULL, name);
            if (!font)
                continue;
            HGDIOBJ old = SelectObject(dc, font);
            out_line("font ");
            out_text(file);
            out_int(heights[h]);
            record_metrics(dc, name);
            record_extents(dc, name);
            record_widths(dc, name);
            record_glyphs(dc, name);
            record_kerning(dc, name);
            record_outlines(dc, name);
            /* The old font is put back so the new one is no longer selected when DeleteObject
               runs. */
            SelectObject(dc, old);
            CHECK(DeleteObject(font), name);
        }
    out_save("textmetrics.txt");
    qintest_finish();
}
