/*
 * Draws glyph runs into 32-bit pixels. GlyphRun_Measure turns advances into running positions, and
 * GlyphRun_Draw places each glyph at x plus the position before it. Each covered pixel gets the
 * text colour scaled by coverage, looked up in three per-channel tables built once per call.
 * GlyphRun_Fill paints clipped rectangles.
 */
#include "gdi32/text/glyphRun.h"

#include <algorithm>

namespace {

// What a coverage value adds to each channel, for one colour component.
struct CoverageTable {
    // Indexed by coverage 0..255, each entry already shifted into its channel, so the three tables
    // can be ORed into one add word.
    DWORD add[256];

    void Build(unsigned component, unsigned shift)
    {
        // Truncates toward zero: component 200 at coverage 128 gives int(200 * 0.502) = 100, so
        // red adds 0x00640000.
        for (unsigned coverage = 0; coverage < 256; ++coverage)
            add[coverage] = DWORD(int(float(component) * (float(coverage) / 255.0f))) << shift;
    }
};

} // namespace

void GlyphRun_Fill(const TextSurface& surface, RECT box, DWORD pixel)
{
    LONG left = std::max<LONG>(box.left, 0);
    LONG top = std::max<LONG>(box.top, 0);
    LONG right = std::min(box.right, surface.width);
    LONG bottom = std::min(box.bottom, surface.height);
    // max(left, right) makes an inverted or fully clipped box fill nothing rather than a negative
    // range.
    for (LONG y = top; y < bottom; ++y)
        std::fill(surface.Row(y) + left, surface.Row(y) + std::max(left, right), pixel);
}

bool GlyphRun_Measure(FontFace& face, const UINT* glyphs, int count, std::vector<LONG>* positions)
{
    positions->resize(std::size_t(std::max(count, 0)));
    LONG extent = 0;
    for (int i = 0; i < count; ++i) {
        LONG advance = 0;
        if (!face.Advance(glyphs[i], &advance))
            return false;
        // Cumulative: advances 7 and 8 store 7 then 15, so the last entry is the run's width.
        extent += advance;
        (*positions)[std::size_t(i)] = extent;
    }
    return true;
}

bool GlyphRun_Draw(FontFace& face, const TextSurface& surface, const UINT* glyphs, const LONG* positions, int count,
                   LONG x, LONG baseline, const GlyphRunStyle& style)
{
    CoverageTable red, green, blue;
    // COLORREF keeps red in its low byte, but the pixel word keeps it at bit 16.
    red.Build(style.textColour & 0xFF, 16);
    green.Build(style.textColour >> 8 & 0xFF, 8);
    blue.Build(style.textColour >> 16 & 0xFF, 0);
    FontLock lock;
    for (int i = 0; i < count; ++i) {
        FontFace::Coverage glyph;
        if (!face.RenderGlyph(glyphs[i], &glyph))
            return false;
        LONG penX = x + glyph.left + (i > 0 ? positions[i - 1] : 0);
        LONG firstRow = baseline - glyph.top;
        // columnStart skips columns left of the surface and columnEnd those right of it, so
        // target[column] stays inside the row even when penX is negative; zero coverage leaves the
        // pixel unless background painting is on.
        LONG columnStart = std::max<LONG>(0, -penX);
        LONG columnEnd = std::min<LONG>(glyph.width, surface.width - penX);
        for (int row = 0; row < glyph.height; ++row) {
            LONG y = firstRow + row;
            if (y < 0 || y >= surface.height)
                continue;
            const BYTE* source = glyph.pitch >= 0 ? glyph.rows + std::size_t(row) * std::size_t(glyph.pitch)
                                                  : glyph.rows + std::size_t(glyph.height - 1 - row) *
                                                                     std::size_t(-glyph.pitch);
            DWORD* target = surface.Row(y) + penX;
            for (LONG column = columnStart; column < columnEnd; ++column) {
                BYTE coverage = source[column];
                if (coverage)
                    target[column] = GlyphRun_AddSaturating(target[column],
                                                   red.add[coverage] | green.add[coverage] | blue.add[coverage]);
                else if (style.paintBackground)
                    target[column] = style.backgroundPixel;
            }
        }
    }
    return true;
}
