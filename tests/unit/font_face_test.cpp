// The font cache and FreeType faces over the Liberation fonts that
// tools/setup.sh installs (metric-compatible with the fonts games ship).
#include "allocation_failure.h"
#include "gdi32/text/fontCache.h"
#include "gdi32/text/fontFace.h"
#include "gdi32/text/glyphRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

const char* const kFontFolder = "/usr/share/fonts/truetype/liberation/";

std::vector<BYTE> FontBytes(const char* name)
{
    std::ifstream file(std::string(kFontFolder) + name, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(file), {});
}

std::unique_ptr<FontFace> SansFace(LONG height, const char* file = "LiberationSans-Regular.ttf")
{
    std::vector<BYTE> bytes = FontBytes(file);
    FontCache_AddFontResource(bytes.data(), bytes.size());
    bool bold = std::strstr(file, "Bold") != nullptr;
    std::string family = std::strstr(file, "Mono") ? "Liberation Mono" : "Liberation Sans";
    auto font = FontCache::Instance().GetFontInMemory(family + (bold ? " Bold" : ""), false, 400);
    EXPECT_TRUE(font);
    return FontFace::Open(font, height, ANSI_CHARSET);
}

TEST(FontCache, SameBytesAreOneResource)
{
    std::vector<BYTE> bytes = FontBytes("LiberationSans-Regular.ttf");
    ASSERT_FALSE(bytes.empty()) << "run tools/setup.sh";
    DWORD first = FontCache_AddFontResource(bytes.data(), bytes.size());
    std::size_t count = FontCache::Instance().Count();
    EXPECT_NE(first, 0u);
    EXPECT_EQ(FontCache_AddFontResource(bytes.data(), bytes.size()), first);
    EXPECT_EQ(FontCache::Instance().Count(), count);
}

TEST(FontCache, DamagedBytesAreRefused)
{
    std::vector<BYTE> bytes = FontBytes("LiberationSerif-Regular.ttf");
    ASSERT_FALSE(bytes.empty());
    std::vector<BYTE> truncated(bytes.begin(), bytes.begin() + bytes.size() / 2);
    std::vector<BYTE> header(bytes.begin(), bytes.begin() + 11);
    std::vector<BYTE> text = {'n', 'o', ' ', 'f', 'o', 'n', 't', ' ', 'h', 'e', 'r', 'e', '!', '!', '!', '!'};
    std::vector<BYTE> manyTables = bytes;
    manyTables[4] = 0xFF; // a table directory running past the file
    for (const std::vector<BYTE>* damaged : {&truncated, &header, &text, &manyTables})
        EXPECT_EQ(FontCache_AddFontResource(damaged->data(), damaged->size()), 0u);
}

// A face name finds its own weight first, then the file the table names,
// then another weight of the family: a game's own fonts are found by
// family whatever their weight.
TEST(FontCache, LookupByFamilyPrefersTheAskedWeight)
{
    FontCache& cache = FontCache::Instance();
    std::vector<BYTE> bold = FontBytes("LiberationMono-Bold.ttf");
    ASSERT_NE(FontCache_AddFontResource(bold.data(), bold.size()), 0u);
    // Only the bold face is loaded: the regular request takes it.
    auto font = cache.GetFontInMemory("Liberation Mono", false, 400);
    ASSERT_TRUE(font);
    EXPECT_TRUE(font->bold);

    std::vector<BYTE> regular = FontBytes("LiberationMono-Regular.ttf");
    ASSERT_NE(FontCache_AddFontResource(regular.data(), regular.size()), 0u);
    struct Case {
        const char* face;
        LONG weight;
        bool bold;
    };
    const Case cases[] = {
        {"Liberation Mono", 400, false},         {"Liberation Mono", 700, true},
        {"Liberation Mono Bold", 400, true},     {"Liberation Mono Regular", 700, false},
        {"Liberation Mono Bold Regular", 0, true},
    };
    for (const Case& c : cases) {
        font = cache.GetFontInMemory(c.face, false, c.weight);
        ASSERT_TRUE(font) << c.face;
        EXPECT_EQ(font->bold, c.bold) << c.face << " at " << c.weight;
        EXPECT_EQ(font->family, "Liberation Mono");
    }
    // No italic face of the family and no file for it.
    EXPECT_FALSE(cache.GetFontInMemory("Liberation Mono", true, 400));
    EXPECT_FALSE(cache.GetFontInMemory("Tahoma", true, 400));
}

TEST(FontCache, FaceToFileTable)
{
    struct Case {
        const char* face;
        bool italic;
        const char* file;
    };
    const Case cases[] = {
        {"Arial", false, "arial.ttf"},           {"ARIAL", false, "arial.ttf"},
        {"Arial Bold", false, "arialbd.ttf"},    {"Times New Roman", true, "timesi.ttf"},
        {"Times New Roman", false, "times.ttf"}, {"Segoe UI", false, "arial.ttf"},
        {"Arial", true, nullptr},                {"Tahoma", true, nullptr},
        {"Arial Narrow", false, nullptr},
    };
    for (const Case& c : cases) {
        const char* file = FontCache_FileForFace(c.face, c.italic);
        if (c.file)
            EXPECT_STREQ(file, c.file) << c.face;
        else
            EXPECT_EQ(file, nullptr) << c.face;
    }
}

// The height rule: negative is the em in pixels, positive the cell height
// (an em of height·50/72), 0 is 14 points at 96 dpi.
TEST(FontFace, HeightRule)
{
    struct Case {
        LONG height;
        int em;
    };
    for (Case c : {Case{-16, 16}, Case{16, 11}, Case{0, 19}, Case{-40, 40}}) {
        std::unique_ptr<FontFace> face = SansFace(c.height);
        ASSERT_TRUE(face);
        TEXTMETRICW metrics;
        ASSERT_TRUE(face->Metrics(&metrics));
        // Liberation Sans: an em of 2048 units, win ascent 1854 and descent 434.
        EXPECT_NEAR(metrics.tmAscent, c.em * 1854.0 / 2048, 1.0) << c.height;
        EXPECT_EQ(metrics.tmHeight, metrics.tmAscent + metrics.tmDescent);
        EXPECT_EQ(metrics.tmPitchAndFamily, FF_SWISS | TMPF_FIXED_PITCH | TMPF_VECTOR | TMPF_TRUETYPE);
        EXPECT_EQ(metrics.tmWeight, 400);
    }
    EXPECT_FALSE(SansFace(-100000));
}

TEST(FontFace, MonospacedFaceIsModernWithoutPitchBit)
{
    std::unique_ptr<FontFace> face = SansFace(-16, "LiberationMono-Regular.ttf");
    ASSERT_TRUE(face);
    TEXTMETRICW metrics;
    ASSERT_TRUE(face->Metrics(&metrics));
    EXPECT_EQ(metrics.tmPitchAndFamily, FF_MODERN | TMPF_VECTOR | TMPF_TRUETYPE);
    LONG a = 0, w = 0;
    ASSERT_TRUE(face->Advance(face->GlyphOfUnit(u'i'), &a));
    ASSERT_TRUE(face->Advance(face->GlyphOfUnit(u'W'), &w));
    EXPECT_EQ(a, w);
}

// GetGlyphOutline never writes past the buffer it is given: a buffer too
// small answers GDI_ERROR and stays as it was.
TEST(FontFace, GlyphOutlineStaysWithinTheBuffer)
{
    std::unique_ptr<FontFace> face = SansFace(-24);
    ASSERT_TRUE(face);
    UINT glyph = face->GlyphOfCharacter(u'g');
    for (UINT format : {GGO_GRAY2_BITMAP, GGO_GRAY4_BITMAP, GGO_GRAY8_BITMAP, GGO_NATIVE}) {
        GLYPHMETRICS metrics{};
        DWORD needed = face->GlyphOutline(glyph, format, &metrics, 0, nullptr);
        ASSERT_NE(needed, GDI_ERROR);
        ASSERT_GT(needed, 0u);
        std::vector<BYTE> buffer(needed + 16, 0xAB);
        EXPECT_EQ(face->GlyphOutline(glyph, format, nullptr, needed - 1, buffer.data()), GDI_ERROR);
        for (BYTE b : buffer)
            ASSERT_EQ(b, 0xAB);
        EXPECT_EQ(face->GlyphOutline(glyph, format, nullptr, needed, buffer.data()), needed);
        for (std::size_t i = needed; i < buffer.size(); ++i)
            ASSERT_EQ(buffer[i], 0xAB);
        if (format == GGO_NATIVE) {
            // The records walk back to the glyph's two contours.
            std::size_t at = 0;
            int contours = 0;
            while (at < needed) {
                TTPOLYGONHEADER header;
                std::memcpy(&header, &buffer[at], sizeof(header));
                ASSERT_EQ(header.dwType, TT_POLYGON_TYPE);
                ASSERT_GE(header.cb, sizeof(header));
                at += header.cb;
                ++contours;
            }
            EXPECT_EQ(at, needed);
            EXPECT_EQ(contours, 2);
        } else {
            unsigned top = format == GGO_GRAY2_BITMAP ? 4 : format == GGO_GRAY4_BITMAP ? 16 : 64;
            EXPECT_EQ(needed, ((metrics.gmBlackBoxX + 3) & ~3u) * metrics.gmBlackBoxY);
            EXPECT_EQ(*std::max_element(buffer.begin(), buffer.begin() + needed), top);
        }
    }
}

// The bitmap of a large font's glyph is made in the caller's buffer: the
// runtime's heap need not hold another of its size.
TEST(FontFace, LargeGlyphBitmapNeedsNoCopy)
{
    std::unique_ptr<FontFace> face = SansFace(-2000);
    ASSERT_TRUE(face);
    UINT glyph = face->GlyphOfCharacter(u'W');
    DWORD needed = face->GlyphOutline(glyph, GGO_GRAY8_BITMAP, nullptr, 0, nullptr);
    ASSERT_NE(needed, GDI_ERROR);
    ASSERT_GT(needed, 1024u * 1024u);
    std::vector<BYTE> limited(needed, 0xAB), unlimited(needed, 0xCD);
    DWORD made;
    unsigned refused;
    {
        AllocationLimit limit(64 * 1024);
        made = face->GlyphOutline(glyph, GGO_GRAY8_BITMAP, nullptr, needed, limited.data());
        refused = limit.Refused();
    }
    EXPECT_EQ(made, needed);
    EXPECT_EQ(refused, 0u);
    ASSERT_EQ(face->GlyphOutline(glyph, GGO_GRAY8_BITMAP, nullptr, needed, unlimited.data()), needed);
    EXPECT_TRUE(limited == unlimited);
    EXPECT_NE(std::count(limited.begin(), limited.end(), BYTE(64)), 0) << "no ink";
}

TEST(FontFace, KerningPairsComeFromTheTable)
{
    std::unique_ptr<FontFace> face = SansFace(-32);
    ASSERT_TRUE(face);
    ASSERT_TRUE(face->HasKerning());
    const std::vector<KERNINGPAIR>& pairs = face->KerningPairs();
    ASSERT_FALSE(pairs.empty());
    bool foundAV = false;
    for (const KERNINGPAIR& pair : pairs)
        if (pair.wFirst == u'A' && pair.wSecond == u'V') {
            foundAV = true;
            EXPECT_LT(pair.iKernAmount, 0);
        }
    EXPECT_TRUE(foundAV);
}

// White drawn twice stays white: each channel saturates on its own rather
// than carrying into the next.
TEST(GlyphRun, CoverageAddsAndSaturatesPerChannel)
{
    std::unique_ptr<FontFace> face = SansFace(-16);
    ASSERT_TRUE(face);
    const LONG width = 64, height = 24;
    std::vector<DWORD> pixels(width * height, 0);
    TextSurface surface{reinterpret_cast<BYTE*>(pixels.data()), width, height, width * 4, false};
    std::vector<UINT> glyphs = {face->GlyphOfUnit(u'H'), face->GlyphOfUnit(u'i')};
    std::vector<LONG> positions;
    ASSERT_TRUE(GlyphRun_Measure(*face, glyphs.data(), 2, &positions));
    GlyphRunStyle white;
    white.textColour = 0xFFFFFF;
    for (int pass = 0; pass < 2; ++pass)
        ASSERT_TRUE(GlyphRun_Draw(*face, surface, glyphs.data(), positions.data(), 2, 2, 16, white));
    int full = 0;
    for (DWORD pixel : pixels) {
        BYTE b = pixel & 0xFF, g = pixel >> 8 & 0xFF, r = pixel >> 16 & 0xFF;
        EXPECT_TRUE(r == g && g == b) << std::hex << pixel;
        EXPECT_EQ(pixel >> 24, 0u);
        full += pixel == 0xFFFFFF;
    }
    EXPECT_GT(full, 20);

    // Red text lands in the red byte of the pixel word, and a glyph partly
    // off the surface draws only what lies on it.
    std::fill(pixels.begin(), pixels.end(), 0);
    GlyphRunStyle red;
    red.textColour = 0x0000FF;
    ASSERT_TRUE(GlyphRun_Draw(*face, surface, glyphs.data(), positions.data(), 2, -4, 6, red));
    bool anyRed = false;
    for (DWORD pixel : pixels) {
        EXPECT_EQ(pixel & 0xFF00FFFF, 0u);
        anyRed = anyRed || pixel;
    }
    EXPECT_TRUE(anyRed);
}

} // namespace
