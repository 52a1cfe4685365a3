/* Fonts by name and from memory, enumeration, character sets, the stock
   font, the Uniscribe items and breaks (what Uniscribe hands out lying
   below 2 GB), and damaged input: fonts that must be refused cleanly or
   read within their bounds, buffers that must not be written past, text
   that is not there, glyphs whose bitmaps no buffer holds. */
#include "textout.h"

#include <usp10.h>

/* The 64 × 32 memory DC that entry makes; every case draws or measures through it, and it has no
   font selected until after enumeration. */
static HDC dc;

static HFONT font_named(const WCHAR *face, LONG height, LONG weight, BYTE italic)
{
    /* Only face, height, weight and italic vary; width 0 leaves the width to the mapper. The tests
       expect NULL for a face that cannot be served. */
    return CreateFontW(height, 0, 0, 0, weight, italic, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, face);
}

/* Games treat pointers as signed or keep flags in their top bit. */
static int low(const void *p)
{
    /* NULL counts as not low, so a failed call cannot pass a below-2-GB check. */
    return p && (DWORD)p < 0x80000000u;
}

/* Selects the font only for the measurement and restores the previous object, so the shared DC
   keeps its font; -1 on failure matches no expected weight. */
static LONG weight_of(HFONT font)
{
    TEXTMETRICW metrics;
    HGDIOBJ old = SelectObject(dc, font);
    LONG weight = GetTextMetricsW(dc, &metrics) ? metrics.tmWeight : -1;
    SelectObject(dc, old);
    return weight;
}

static void resources(void)
{
    /* Two fonts of one face read arial.ttf twice and hold it once: the same
       bytes from memory answer the number it got, the first. */
    HFONT first = font_named(L"Arial", -16, FW_NORMAL, 0);
    HFONT second = font_named(L"Arial", -16, FW_NORMAL, 0);
    CHECK(first && second && first != second, "two-fonts-of-one-face");
    DWORD size = 0, count = 0;
    void *arial = read_whole_file("arial.ttf", &size);
    CHECK(arial != NULL, "read-arial");
    HANDLE number = AddFontMemResourceEx(arial, size, NULL, &count);
    CHECK_EQ((DWORD)(DWORD_PTR)number, 1, "arial-read-once");
    CHECK_EQ(count, 1, "arial-memory-count");
    /* With no count pointer, or with a size of 0, no resource is added and the handle is 0. */
    CHECK_EQ((DWORD)(DWORD_PTR)AddFontMemResourceEx(arial, size, NULL, NULL), 0, "memory-count-required");
    CHECK_EQ((DWORD)(DWORD_PTR)AddFontMemResourceEx(arial, 0, NULL, &count), 0, "memory-size-required");

    /* Faces the table cannot serve. */
    CHECK(font_named(L"Garamond Bold", -16, FW_BOLD, 0) == NULL, "garamond-bold-without-file");
    CHECK(font_named(L"Tahoma", -16, FW_NORMAL, 1) == NULL, "italic-tahoma");

    /* Once the bold face is loaded, the regular name still draws regular. */
    HFONT bold = font_named(L"Arial Bold", -16, FW_NORMAL, 0);
    CHECK_EQ(weight_of(bold), 700, "arial-bold-is-bold");
    HFONT regular = font_named(L"Arial", -16, FW_NORMAL, 0);
    CHECK_EQ(weight_of(regular), 400, "arial-after-arial-bold-is-regular");
    /* The regular face's name at bold weight maps to the bold face loaded just before. */
    HFONT heavy = font_named(L"Arial", -16, FW_BOLD, 0);
    CHECK_EQ(weight_of(heavy), 700, "arial-at-weight-700-takes-the-loaded-bold-face");

    /* A regular font of the game's own, added from memory, by its family. */
    void *own = read_whole_file("memfont.ttf", &size);
    /* count is reused; it must come back as 1 for the one face in the file. */
    number = AddFontMemResourceEx(own, size, NULL, &count);
    CHECK(number != NULL && count == 1, "memory-font-added");
    HFONT mine = font_named(L"Grylhold Test Sans", -16, FW_NORMAL, 0);
    CHECK(mine != NULL, "memory-font-by-family");
    CHECK_EQ(weight_of(mine), 400, "memory-font-weight");
    HFONT mineBold = font_named(L"Grylhold Test Sans", -16, FW_BOLD, 0);
    CHECK(mineBold != NULL, "memory-font-other-weight");

    /* The compound-literal list ends in NULL, and the loop stops at the first null handle. */
    for (HFONT *f = (HFONT[]){first, second, bold, regular, heavy, mine, mineBold, NULL}; *f; ++f)
        DeleteObject(*f);
}

/* enumerated counts callback calls; the callback answers 0 when the count reaches stop_after, and
   -1 is never reached because counting starts at 1. */
static int enumerated;
static int stop_after;

/* Only the first call checks its face, height 36 and TrueType type; a nonzero answer lets
   enumeration go on. */
static int CALLBACK count_fonts(const LOGFONTW *font, const TEXTMETRICW *metrics, DWORD type, LPARAM lparam)
{
    (void)lparam;
    ++enumerated;
    if (enumerated == 1) {
        CHECK(qintest_same_wide(font->lfFaceName, L"Arial"), "enumerated-face");
        CHECK_EQ(metrics->tmHeight, 36, "enumerated-height");
        CHECK_EQ(type, TRUETYPE_FONTTYPE, "enumerated-type");
    }
    return enumerated != stop_after;
}

static void enumeration(void)
{
    LOGFONTW query = {0};
    lstrcpyW(query.lfFaceName, L"Arial");
    query.lfCharSet = DEFAULT_CHARSET;
    enumerated = 0, stop_after = -1;
    /* EnumFontFamiliesExW answers the last value the callback returned: 1 after a full run of 34
       calls, 0 when the callback stops it at 5. */
    int result = EnumFontFamiliesExW(dc, &query, count_fonts, 0, 0);
    CHECK_EQ(enumerated, 34, "enumerate-arial");
    CHECK_EQ(result, 1, "enumerate-arial-result");
    enumerated = 0, stop_after = 5;
    CHECK_EQ(EnumFontFamiliesExW(dc, &query, count_fonts, 0, 0), 0, "enumerate-stops-at-zero");
    CHECK_EQ(enumerated, 5, "enumerate-stopped-after-five");
    query.lfCharSet = ANSI_CHARSET;
    enumerated = 0, stop_after = -1;
    /* Asked for the ANSI character set, the face is not enumerated at all: no callback and a
       result of 0. */
    CHECK_EQ(EnumFontFamiliesExW(dc, &query, count_fonts, 0, 0), 0, "enumerate-ansi-charset");
    CHECK_EQ(enumerated, 0, "enumerate-ansi-calls-nothing");

    CHARSETINFO info = {0};
    /* With TCI_SRCCHARSET the character set is passed as the pointer's value itself; 238 must map
       to code page 1250 and a first signature word of 2, while 1 is refused. */
    CHECK(TranslateCharsetInfo((DWORD *)(DWORD_PTR)238, &info, TCI_SRCCHARSET), "translate-238");
    CHECK_EQ(info.ciACP, 1250, "translate-238-code-page");
    CHECK_EQ(info.fs.fsCsb[0], 2, "translate-238-signature");
    CHECK(!TranslateCharsetInfo((DWORD *)(DWORD_PTR)1, &info, TCI_SRCCHARSET), "translate-default-charset");
}

static void stock_font(void)
{
    DWORD *pixels;
    /* A fresh DC has only the stock font selected, and the tests expect every text call on it to
       fail and language info to answer GCP_ERROR. */
    HDC plain = dib_dc(16, 16, &pixels);
    TEXTMETRICW metrics;
    SIZE size;
    CHECK(!GetTextMetricsW(plain, &metrics), "stock-font-metrics");
    CHECK(!GetTextExtentPoint32W(plain, L"a", 1, &size), "stock-font-extent");
    CHECK(!ExtTextOutW(plain, 0, 0, 0, NULL, L"a", 1, NULL), "stock-font-draws-nothing");
    CHECK_EQ(GetFontLanguageInfo(plain), GCP_ERROR, "stock-font-language-info");
    DeleteDC(plain);
}

static void face_names(void)
{
    /* Prefilled with 'x' so the terminator written at index 2 shows. */
    char narrow[8] = "xxxxxxx";
    WCHAR wide[8];
    /* The count includes the terminator: 3 characters give "Ar" plus NUL, and 3 is answered; with
       no buffer the answer is 6, five letters and the NUL. */
    CHECK_EQ(GetTextFaceA(dc, 3, narrow), 3, "text-face-a-short");
    CHECK(qintest_same(narrow, "Ar"), "text-face-a-short-terminated");
    CHECK_EQ(GetTextFaceA(dc, 0, NULL), 6, "text-face-a-length");
    CHECK_EQ(GetTextFaceW(dc, 8, wide), 6, "text-face-w");
    CHECK(qintest_same_wide(wide, L"Arial"), "text-face-w-name");
}

/* positions holds count + 1 entries, each item's first character and then the text's end; scripts
   and levels hold one entry per item. For "ab12 c" the items start at 0, 2 and 5 and the text ends
   at 6. */
struct item_case {
    const char *name;
    const WCHAR *text;
    int count;
    int positions[6];
    int scripts[5];
    int levels[5];
};

static void uniscribe(void)
{
    static const struct item_case cases[] = {
        {"items-latin-digits-latin", L"ab12 c", 3, {0, 2, 5, 6}, {1, 5, 1}, {0, 0, 0}},
        {"items-digit-space", L"1 ", 1, {0, 2}, {5}, {0}},
        {"items-one-character", L"a", 1, {0, 1}, {1}, {0}},
        {"items-arabic", L"a\x0627\x0644 b", 3, {0, 1, 4, 5}, {1, 6, 1}, {0, 1, 0}},
        {"items-cr-lf", L"\r\n", 2, {0, 1, 2}, {22, 23}, {0, 0}},
    };
    for (unsigned i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        const struct item_case *c = &cases[i];
        SCRIPT_ITEM items[8];
        /* Starts at -1 so a call that never sets count fails the comparison. */
        int count = -1;
        HRESULT hr = ScriptItemize(c->text, lstrlenW(c->text), 8, NULL, NULL, items, &count);
        int ok = hr == S_OK && count == c->count;
        /* n runs up to count inclusive, so the terminating item ScriptItemize writes after the
           last must start at the text's end. */
        for (int n = 0; ok && n <= count; ++n)
            ok = items[n].iCharPos == c->positions[n];
        for (int n = 0; ok && n < count; ++n)
            ok = items[n].a.eScript == c->scripts[n] && items[n].a.s.uBidiLevel == c->levels[n] && !items[n].a.fRTL;
        qintest_check(ok, c->name, "items differ", (DWORD)count);
    }
    SCRIPT_ITEM items[4];
    int count;
    /* A limit of one item is refused outright; "a1a" needs three items and a limit of two answers
       E_OUTOFMEMORY. */
    CHECK_EQ(ScriptItemize(L"a", 1, 1, NULL, NULL, items, &count), E_INVALIDARG, "items-max-one");
    CHECK_EQ(ScriptItemize(L"a1a", 3, 2, NULL, NULL, items, &count), E_OUTOFMEMORY, "items-too-many");

    SCRIPT_LOGATTR attributes[3];
    CHECK_EQ(ScriptBreak(L"a b", 3, NULL, attributes), S_OK, "break");
    /* Each SCRIPT_LOGATTR's first byte is compared as a raw value, so this depends on the order of
       its bit fields. */
    CHECK(*(BYTE *)&attributes[0] == 0x04 && *(BYTE *)&attributes[1] == 0x06 && *(BYTE *)&attributes[2] == 0x0D,
          "break-attributes");

    const SCRIPT_PROPERTIES **properties = NULL;
    int scripts = 0;
    /* 74 script entries are expected, and entry 5, the script the digit item above uses, must be
       numeric. */
    CHECK(ScriptGetProperties(&properties, &scripts) == S_OK && scripts == 74 && properties[5]->fNumeric,
          "script-properties");
    int propertiesLow = low(properties);
    /* The array itself and every entry it points to must lie below 2 GB. */
    for (int i = 0; propertiesLow && i < scripts; ++i)
        propertiesLow = low(properties[i]);
    CHECK(propertiesLow, "script-properties-below-2gb");

    HFONT font = font_named(L"Arial", -16, FW_NORMAL, 0);
    HGDIOBJ old = SelectObject(dc, font);
    SCRIPT_CACHE cache = NULL;
    WORD glyphs[8];
    WORD clusters[8];
    SCRIPT_VISATTR visual[8];
    int glyphCount = 0;
    SCRIPT_ANALYSIS analysis = {0};
    /* Three characters with room for two glyphs answer E_OUTOFMEMORY; the zeroed analysis is
       reused for the successful shape that follows. */
    CHECK_EQ(ScriptShape(dc, &cache, L"abc", 3, 2, &analysis, glyphs, clusters, visual, &glyphCount), E_OUTOFMEMORY,
             "shape-too-few-glyphs");
    CHECK_EQ(ScriptShape(dc, &cache, L"a c", 3, 8, &analysis, glyphs, clusters, visual, &glyphCount), S_OK, "shape");
    /* One glyph per character: the third character's cluster starts at glyph 2, the space is
       justified as a blank and the first glyph starts a cluster. */
    CHECK(glyphCount == 3 && clusters[2] == 2 && visual[1].uJustification == SCRIPT_JUSTIFY_BLANK &&
              visual[0].uJustification == SCRIPT_JUSTIFY_CHARACTER && visual[0].fClusterStart,
          "shape-clusters-and-attributes");
    int advances[8];
    GOFFSET offsets[8];
    ABC abc;
    CHECK_EQ(ScriptPlace(dc, &cache, glyphs, 3, visual, &analysis, advances, offsets, &abc), S_OK, "place");
    CHECK(low(cache), "script-cache-below-2gb");
    SIZE size;
    GetTextExtentPoint32W(dc, L"a c", 3, &size);
    /* The three placed advances must add up to the width GetTextExtentPoint32W gives for the same
       text. */
    CHECK_EQ(advances[0] + advances[1] + advances[2], size.cx, "place-advances-are-the-extent");
    CHECK_EQ(ScriptFreeCache(&cache), S_OK, "free-cache");
    /* ScriptFreeCache must set the caller's cache back to NULL. */
    CHECK(cache == NULL, "free-cache-clears");

    SCRIPT_STRING_ANALYSIS string = NULL;
    CHECK_EQ(ScriptStringAnalyse(dc, L"Hello", 5, 0, -1, SSA_GLYPHS, 0, NULL, NULL, NULL, NULL, NULL, &string), S_OK,
             "string-analyse");
    int leading = -1, trailing = -1, advance[8];
    /* advance receives cumulative widths, so advance[0] is the right edge of 'H', and size
       receives the whole string's extent. */
    GetTextExtentExPointW(dc, L"Hello", 5, 0, NULL, advance, &size);
    /* The leading edge of character 0 is 0, its trailing edge is advance[0], and the trailing edge
       of character 4 is the full width. */
    CHECK(ScriptStringCPtoX(string, 0, FALSE, &leading) == S_OK && leading == 0, "cp-to-x-leading");
    CHECK(ScriptStringCPtoX(string, 0, TRUE, &trailing) == S_OK && trailing == advance[0], "cp-to-x-trailing");
    CHECK(ScriptStringCPtoX(string, 4, TRUE, &trailing) == S_OK && trailing == size.cx, "cp-to-x-last");
    const SIZE *whole = ScriptString_pSize(string);
    CHECK(whole && whole->cx == size.cx && whole->cy == size.cy, "string-size");
    CHECK(low(string) && low(whole), "string-analysis-and-size-below-2gb");
    /* Character 9 is past the five characters; after that call, freeing the analysis is also
       expected to answer E_INVALIDARG. */
    CHECK_EQ(ScriptStringCPtoX(string, 9, FALSE, &leading), E_INVALIDARG, "cp-to-x-out-of-range");
    CHECK_EQ(ScriptStringFree(&string), E_INVALIDARG, "string-free-after-bad-index");
    /* An empty string cannot be analysed. */
    CHECK_EQ(ScriptStringAnalyse(dc, L"", 0, 0, -1, SSA_GLYPHS, 0, NULL, NULL, NULL, NULL, NULL, &string),
             E_INVALIDARG, "string-analyse-empty");
    SelectObject(dc, old);
    DeleteObject(font);
}

static void damaged_fonts(void)
{
    static const char *const refused[] = {"truncated.ttf", "longname.ttf", "noos2.ttf", "baddir.ttf"};
    /* Each damaged file must add no font; the file name is passed to the report as the case's
       detail. */
    for (unsigned i = 0; i < sizeof(refused) / sizeof(refused[0]); ++i)
        qintest_check(AddFontResourceA(refused[i]) == 0, "refused-font", refused[i], 0);
    CHECK(font_named(L"Grylhold Family Name Of Forty Characters", -16, FW_NORMAL, 0) == NULL, "long-family-name");

    /* A pair count past its subtable's end: the pairs the subtable holds. */
    CHECK_EQ(AddFontResourceA("badkern.ttf"), 1, "bad-kern-added");
    HFONT damaged = font_named(L"Bad Kern", -16, FW_NORMAL, 0);
    HFONT whole = font_named(L"Arial", -16, FW_NORMAL, 0);
    CHECK(damaged && whole, "bad-kern-font");
    SelectObject(dc, damaged);
    /* With no buffer, GetKerningPairsW answers the number of pairs; the damaged font's count must
       equal the whole face's. */
    DWORD damagedPairs = GetKerningPairsW(dc, 0, NULL);
    /* From here the whole face stays selected, so the glyph and text calls below use it. */
    SelectObject(dc, whole);
    DWORD wholePairs = GetKerningPairsW(dc, 0, NULL);
    CHECK(wholePairs > 0 && damagedPairs == wholePairs, "bad-kern-pairs-within-bounds");

    /* A buffer one byte short, at the end of its page: nothing written, and
       the exact size fills it without touching the page after. */
    GLYPHMETRICS metrics;
    /* FIXED values are {fract, value}, so {0, 1} is 1.0 and the matrix leaves the glyph unchanged. */
    MAT2 identity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    DWORD needed = GetGlyphOutlineW(dc, L'g', GGO_GRAY8_BITMAP, &metrics, 0, NULL, &identity);
    /* Two pages, the second made no-access, so a write past the first page's end faults. */
    BYTE *pages = VirtualAlloc(NULL, 8192, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    DWORD oldProtection;
    CHECK(pages && VirtualProtect(pages + 4096, 4096, PAGE_NOACCESS, &oldProtection), "guard-page");
    /* Placed so the buffer's last byte is the last byte of the first page. */
    BYTE *buffer = pages + 4096 - needed;
    for (DWORD i = 0; i < needed; ++i)
        buffer[i] = 0xAB;
    /* One byte short and shifted by one, so it still ends at the page's end; the call must fail
       and leave all needed bytes at 0xAB. */
    CHECK_EQ(GetGlyphOutlineW(dc, L'g', GGO_GRAY8_BITMAP, &metrics, needed - 1, buffer + 1, &identity), GDI_ERROR,
             "outline-buffer-short");
    int untouched = 1;
    for (DWORD i = 0; i < needed; ++i)
        untouched = untouched && buffer[i] == 0xAB;
    CHECK(untouched, "outline-buffer-short-untouched");
    CHECK_EQ(GetGlyphOutlineW(dc, L'g', GGO_GRAY8_BITMAP, &metrics, needed, buffer, &identity), needed,
             "outline-buffer-exact");
    /* The metrics pointer may be NULL when a buffer is given. */
    CHECK(GetGlyphOutlineW(dc, L'g', GGO_GRAY8_BITMAP, NULL, needed, buffer, &identity) == needed,
          "outline-without-metrics");
    DWORD native = GetGlyphOutlineW(dc, L'g', GGO_NATIVE, &metrics, 0, NULL, &identity);
    /* At most one page, so a short buffer for the native outline also fits before the guard page. */
    CHECK(native != GDI_ERROR && native <= 4096, "outline-native-size");
    CHECK_EQ(GetGlyphOutlineW(dc, L'g', GGO_NATIVE, &metrics, native - 1, pages + 4096 - (native - 1), &identity),
             GDI_ERROR, "outline-native-short");

    /* Text that is not there, and formats that are not served. */
    SIZE size;
    RECT rect = {0, 0, 100, 40};
    CHECK(!ExtTextOutW(dc, 0, 0, 0, NULL, NULL, 5, NULL), "null-text-draw");
    CHECK(!GetTextExtentPoint32W(dc, NULL, 5, &size), "null-text-extent");
    CHECK(!GetTextExtentPoint32W(dc, L"abc", 3, NULL), "null-size-extent");
    CHECK_EQ(DrawTextW(dc, NULL, 5, &rect, DT_NOPREFIX), 0, "null-text-drawtext");
    CHECK_EQ(DrawTextW(dc, L"abc", 3, &rect, DT_END_ELLIPSIS | DT_NOPREFIX), 0, "drawtext-end-ellipsis");
    /* The SIZE's 8 bytes would hold the three WORDs, but the NULL text must be refused first. */
    CHECK_EQ(GetGlyphIndicesW(dc, NULL, 3, (WORD *)&size, 0), GDI_ERROR, "null-text-glyph-indices");
    /* With no buffer, the count asked for is ignored and the total number of pairs is answered. */
    CHECK_EQ(GetKerningPairsW(dc, 5, NULL), wholePairs, "kerning-count-without-buffer");
    CHECK_EQ(GetFontLanguageInfo(dc), GCP_USEKERNING, "language-info-kerning");
    DeleteObject(damaged);
    DeleteObject(whole);
}

/* The bytes a gray bitmap of the box takes, in 64 bits. */
static ULONGLONG gray_bytes(const GLYPHMETRICS *metrics)
{
    /* Gray rows are padded to four bytes: a box 5 wide and 10 high takes ((5 + 3) & ~3) × 10 = 80
       bytes. The product is taken in 64 bits so a box past 4 GB does not wrap. */
    return (ULONGLONG)((metrics->gmBlackBoxX + 3) & ~3u) * metrics->gmBlackBoxY;
}

static int all_bytes(const BYTE *bytes, DWORD size, BYTE value)
{
    /* An empty range answers 1. */
    for (DWORD i = 0; i < size; ++i)
        if (bytes[i] != value)
            return 0;
    return 1;
}

/* Committed memory for `size` bytes that end where a no-access page
   starts: a write past the end faults. */
static BYTE *guarded(DWORD size, BYTE **base)
{
    /* Rounds up to whole pages and reserves one more as the guard: size 5000 takes two pages, the
       third is made no-access, and the buffer starts at base + 8192 - 5000 = base + 3192. */
    DWORD pages = (size + 4095) / 4096;
    *base = VirtualAlloc(NULL, (pages + 1) * 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    DWORD oldProtection;
    if (!*base || !VirtualProtect(*base + pages * 4096, 4096, PAGE_NOACCESS, &oldProtection))
        return NULL;
    return *base + pages * 4096 - size;
}

struct huge_glyph_case {
    const char *name;
    LONG height;
    int pastDword; /* the whole bitmap is more than a DWORD counts */
    /* Whether GetGlyphOutlineW is expected to answer sizes and fill the bitmap at this height. */
    int served;
};

/* A face whose outlines run 128 times past its em: the bitmap of its 'A'
   passes 4 GB at a height of 759. A bitmap larger than the em square of the
   largest font height (256 MB) answers GDI_ERROR at once in every format
   sized from the box, writing nothing; one within it answers its whole
   size and fills exactly that. */
static void huge_glyphs(void)
{
    static const struct huge_glyph_case cases[] = {
        {"glyph-past-4gb", -759, 1, 0},
        {"glyph-just-below-4gb", -758, 0, 0},
        {"glyph-past-256mb", -190, 0, 0},
        {"glyph-within-256mb", -189, 0, 1},
    };
    static const UINT formats[] = {GGO_METRICS, GGO_GRAY2_BITMAP, GGO_GRAY4_BITMAP, GGO_GRAY8_BITMAP};
    static const char *const formatNames[] = {"metrics", "gray2", "gray4", "gray8"};
    MAT2 identity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    CHECK_EQ(AddFontResourceA("hugeglyph.ttf"), 1, "huge-glyph-font-added");
    for (unsigned i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        const struct huge_glyph_case *c = &cases[i];
        HFONT font = font_named(L"Huge Glyphs", c->height, FW_NORMAL, 0);
        qintest_check(font != NULL, c->name, "no font at this height", (DWORD)c->height);
        if (!font)
            continue;
        HGDIOBJ old = SelectObject(dc, font);
        /* The outline's box, whatever its bitmap would take. */
        GLYPHMETRICS box;
        memset(&box, 0, sizeof(box));
        /* GGO_NATIVE gives the outline's box even when its bitmap could not be served; whole is
           the gray byte count computed from that box. */
        DWORD native = GetGlyphOutlineW(dc, L'A', GGO_NATIVE, &box, 0, NULL, &identity);
        ULONGLONG whole = gray_bytes(&box);
        qintest_check(native != GDI_ERROR && native > 0 && (whole > 0xFFFFFFFFull) == c->pastDword, c->name,
                      "the fixture's box is not as the case says", box.gmBlackBoxX);
        for (unsigned f = 0; f < sizeof(formats) / sizeof(formats[0]); ++f) {
            GLYPHMETRICS metrics;
            /* Filled with 0xCD so a refused call can be seen to have written nothing. */
            memset(&metrics, 0xCD, sizeof(metrics));
            DWORD size = GetGlyphOutlineW(dc, L'A', formats[f], &metrics, 0, NULL, &identity);
            /* A served case must answer whole in every format and report the same box as the
               native outline. */
            if (c->served)
                qintest_check(size == whole && metrics.gmBlackBoxX == box.gmBlackBoxX &&
                                  metrics.gmBlackBoxY == box.gmBlackBoxY,
                              c->name, formatNames[f], size);
            else
                qintest_check(size == GDI_ERROR && all_bytes((BYTE *)&metrics, sizeof(metrics), 0xCD), c->name,
                              formatNames[f], size);
        }
        /* The fill: a served glyph fills the buffer to its end and not past
           it; a refused one writes nothing into the buffer a game sizes
           from the box in 32 bits. */
        DWORD given = (DWORD)whole;
        if (!c->served && given > (64u << 20))
            given = 4096;
        BYTE *base = NULL;
        BYTE *buffer = guarded(given, &base);
        qintest_check(buffer != NULL, c->name, "no guarded buffer", given);
        if (buffer) {
            memset(buffer, 0xAB, given);
            DWORD filled = GetGlyphOutlineW(dc, L'A', GGO_GRAY8_BITMAP, NULL, given, buffer, &identity);
            if (c->served) {
                BYTE top = 0;
                /* GGO_GRAY8_BITMAP levels run from 0 to 64, so a full fill reaches 64 somewhere. */
                for (DWORD b = 0; b < given; ++b)
                    top = buffer[b] > top ? buffer[b] : top;
                qintest_check(filled == given && top == 64, c->name, "fill", filled);
            } else {
                qintest_check(filled == GDI_ERROR && all_bytes(buffer, given, 0xAB), c->name, "refused fill",
                              filled);
            }
            /* Releases the whole reservation, guard page included. */
            VirtualFree(base, 0, MEM_RELEASE);
        }
        SelectObject(dc, old);
        DeleteObject(font);
    }
}

void entry(void)
{
    DWORD *pixels;
    /* 64 × 32 is enough for measuring and for the small draws the cases make. */
    dc = dib_dc(64, 32, &pixels);
    CHECK(dc != NULL, "memory-dc");
    resources();
    enumeration();
    stock_font();
    /* Selected before face_names, uniscribe and damaged_fonts, which all expect this face on the
       shared DC. */
    HFONT font = font_named(L"Arial", -16, FW_NORMAL, 0);
    SelectObject(dc, font);
    face_names();
    uniscribe();
    damaged_fonts();
    huge_glyphs();
    qintest_finish();
}
