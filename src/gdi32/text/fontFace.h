// A FreeType face opened on a cached font at the size a GDI font asks for,
// and everything GDI measures with it: text metrics, advances, ABC widths,
// glyph indices, glyph outlines and bitmaps, kerning pairs.
//
// Every method takes the FontLock itself. FreeType values in 26.6 fixed
// point become pixels by the ceiling rule (advances, widths, bearings);
// font units become pixels by FreeType's 16.16 scale, rounded.
#pragma once

#include "common/wingdi.h"
#include "common/wintext.h"
#include "gdi32/text/fontCache.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>
#include <optional>
#include <vector>

// Loads for measuring: outlines only, each glyph's own advance.
constexpr FT_Int32 kMeasureLoadFlags = FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_GLOBAL_ADVANCE_WIDTH;

// More text than any line a game measures or draws: longer counts are
// refused before anything is allocated for them.
constexpr int kMaxTextLength = 1 << 20;

inline LONG FontFace_Ceiling(FT_Pos value)
{
    return LONG((value + 63) >> 6);
}

class FontFace {
public:
    // Opens the face at the size of a LOGFONT height (negative: the em in
    // pixels; positive: the cell height; 0: 14 points at 96 dpi) and checks
    // it can render. Null, with a log line, on any failure.
    static std::unique_ptr<FontFace> Open(std::shared_ptr<const FontResource> font, LONG height, BYTE charSet);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    // The face's TEXTMETRICW, computed once; false when the face has no
    // scalable outlines or lacks the tables the metrics come from.
    bool Metrics(TEXTMETRICW* metrics);
    bool HasKerning() const { return mHasKerning; }
    DWORD CodePageBits() const { return mCodePageBits; }
    const FontResource& Resource() const { return *mFont; }

    // A UTF-16 unit's glyph as the extent functions and ExtTextOut look it
    // up, and as the glyph queries do (symbol and byte-encoded charmaps
    // taken into account).
    UINT GlyphOfUnit(WCHAR unit);
    UINT GlyphOfCharacter(UINT character);
    // The glyph a character without its own glyph gets.
    UINT DefaultGlyph();

    // A glyph's advance by the ceiling rule; false when it cannot be loaded.
    bool Advance(UINT glyph, LONG* advance);
    bool AbcWidths(UINT glyph, ABC* abc);

    // GetGlyphOutline on a glyph: the bytes the format needs (or wrote), or
    // GDI_ERROR. `buffer` of `size` bytes is never written past; a buffer
    // too small for the result answers GDI_ERROR with nothing written, and
    // so does a glyph whose bitmap would be larger than any glyph's, in
    // every format sized from its box (the metrics too).
    DWORD GlyphOutline(UINT glyph, UINT format, GLYPHMETRICS* metrics, DWORD size, void* buffer);

    // The kerning pairs of the 'kern' table in characters, built once.
    const std::vector<KERNINGPAIR>& KerningPairs();

    // Renders one glyph as 8-bit coverage into the face's glyph slot; false
    // on any FreeType error. The bitmap stays valid until the next call on
    // the face.
    struct Coverage {
        const BYTE* rows;
        int width;
        int height;
        int pitch;
        int left;
        int top;
    };
    bool RenderGlyph(UINT glyph, Coverage* coverage);

private:
    FontFace(std::shared_ptr<const FontResource> font, FT_Face face, BYTE charSet);
    bool ComputeMetrics();
    void BuildKerningPairs();
    LONG ScaleY(FT_Long units) const;
    LONG ScaleX(FT_Long units) const;

    std::shared_ptr<const FontResource> mFont;
    FT_Face mFace;
    BYTE mCharSet;
    bool mHasKerning = false;
    DWORD mCodePageBits = 0;
    std::optional<TEXTMETRICW> mMetrics;
    std::optional<UINT> mDefaultGlyph;
    bool mKerningBuilt = false;
    std::vector<KERNINGPAIR> mKerningPairs;
};
