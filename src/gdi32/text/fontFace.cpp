/*
 * Opens FreeType faces over cached font bytes at a GDI height and answers GDI's text queries from
 * them. Open checks the face step by step: charmap, size, a rendered glyph 0, and the OS/2 and
 * horizontal header tables. It then records kerning and code-page bits. Metrics, the default glyph
 * and kerning pairs are computed on first request and kept in members. Every public method holds
 * FontLock around FreeType, and the face's single glyph slot is shared, so each load overwrites
 * what the previous call left there.
 */
#include "gdi32/text/fontFace.h"

#include "common/logging.h"
#include "kernel32/strings/strings.h"

#include FT_BITMAP_H
#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// FreeType's error for a face without the charmap asked for.
constexpr FT_Error kInvalidCharmapHandle = 0x26;
// Larger heights are no text a game draws; FreeType's sizes stop near there.
constexpr LONG kMaxHeight = 16384;
// The largest bitmap one glyph is made into: the em square at the largest
// height. Only a font whose outlines run far past its em asks for more, up
// to sizes no DWORD counts, and no game's buffer would hold it.
constexpr std::uint64_t kMaxGlyphBitmapBytes = std::uint64_t(kMaxHeight) * kMaxHeight;

// The LOGFONT height rule, as 26.6 points at 96 dpi.
FT_F26Dot6 CharacterSize(LONG height)
{
    // Adding 48, half of 96, rounds to nearest. Height -16 gives (16·64·72 + 48) / 96 = 768, which
    // is 12 points; height 20 gives 667; height 0 gives 14 points, 896.
    if (height > 0)
        return FT_F26Dot6((std::int64_t(height) * 64 * 50 + 48) / 96);
    if (height < 0)
        return FT_F26Dot6((-std::int64_t(height) * 64 * 72 + 48) / 96);
    return 14 * 64;
}

WORD BigEndian16(const BYTE* at)
{
    // TrueType tables store 16-bit values high byte first.
    return WORD(at[0] << 8 | at[1]);
}

FIXED FixedFrom26Dot6(FT_Pos value)
{
    // The low 6 bits are a 64th fraction widened to 16 bits by repeating its bits, so 63 becomes
    // 0xFFFF. The shift floors, so -32 (-0.5) becomes value -1 with a fract of about one half.
    unsigned fraction = unsigned(value) & 63;
    FIXED fixed;
    fixed.value = std::int16_t(value >> 6);
    fixed.fract = WORD(fraction << 10 | fraction << 4 | fraction >> 2);
    return fixed;
}

POINTFX PointFrom(const FT_Vector& point)
{
    return POINTFX{FixedFrom26Dot6(point.x), FixedFrom26Dot6(point.y)};
}

bool OnCurve(char tag)
{
    // Any tag other than on-curve counts as an off-curve control point.
    return FT_CURVE_TAG(tag) == FT_CURVE_TAG_ON;
}

// The outline as TrueType polygon records: each contour a TTPOLYGONHEADER
// starting at its first point, then lines for runs of on-curve points and
// quadratic splines for runs of off-curve points with the on-curve point
// that ends them (the contour's first point closes a run at its end).
std::vector<BYTE> NativeOutline(const FT_Outline& outline)
{
    std::vector<BYTE> records;
    auto append = [&records](const void* data, std::size_t size) {
        const BYTE* bytes = static_cast<const BYTE*>(data);
        records.insert(records.end(), bytes, bytes + size);
    };
    int start = 0;
    for (int contour = 0; contour < outline.n_contours; ++contour) {
        int end = outline.contours[contour];
        // A contour end that runs backwards or past the points ends the walk, keeping the contours
        // already written.
        if (end < start || end >= outline.n_points)
            break;
        // The header's offset is kept rather than a pointer, because appending may move the
        // vector's storage before cb is written back.
        std::size_t headerAt = records.size();
        TTPOLYGONHEADER header{0, TT_POLYGON_TYPE, PointFrom(outline.points[start])};
        append(&header, sizeof(header));
        int point = start + 1;
        // With p1 on, p2 and p3 off and p4 on, p1 becomes a one-point line and p2, p3, p4 a
        // three-point spline.
        while (point <= end) {
            bool on = OnCurve(outline.tags[point]);
            std::vector<POINTFX> run;
            while (point <= end && OnCurve(outline.tags[point]) == on)
                run.push_back(PointFrom(outline.points[point++]));
            WORD type = TT_PRIM_LINE;
            if (!on) {
                type = TT_PRIM_QSPLINE;
                // An off-curve run that reaches the contour's end closes on the start point, which
                // is then written again after its header.
                run.push_back(PointFrom(outline.points[point <= end ? point++ : start]));
            }
            // Each curve record is its type and point count as two WORDs, followed by its points.
            WORD head[2] = {type, WORD(run.size())};
            append(head, sizeof(head));
            append(run.data(), run.size() * sizeof(POINTFX));
        }
        // cb covers the header and every curve of this contour.
        DWORD cb = DWORD(records.size() - headerAt);
        std::memcpy(records.data() + headerAt, &cb, sizeof(cb));
        start = end + 1;
    }
    return records;
}

} // namespace

FontFace::FontFace(std::shared_ptr<const FontResource> font, FT_Face face, BYTE charSet)
    : mFont(std::move(font)), mFace(face), mCharSet(charSet)
{
}

FontFace::~FontFace()
{
    // Freeing the face is a FreeType call like any other, so it runs under FontLock too.
    FontLock lock;
    FT_Done_Face(mFace);
}

std::unique_ptr<FontFace> FontFace::Open(std::shared_ptr<const FontResource> font, LONG height, BYTE charSet)
{
    FontLock lock;
    if (!font)
        return nullptr;
    // Heights from -16384 to 16384 inclusive pass.
    if (height < -kMaxHeight || height > kMaxHeight) {
        Qin_Log(QIN_LOG_WARNING, "Font height %d refused: no text is drawn that large", height);
        return nullptr;
    }
    FT_Library library = FontCache::Instance().Library();
    if (!library)
        return nullptr;
    FT_Face face = nullptr;
    // FreeType reads the face from font->bytes in place, so the FontFace keeps the resource in
    // mFont for as long as the face lives.
    if (FT_Error error = FT_New_Memory_Face(library, font->bytes->data(), FT_Long(font->bytes->size()), 0, &face)) {
        Qin_Log(QIN_LOG_ERROR, "FreeType FT_New_Memory_Face() error: %d", error);
        return nullptr;
    }
    // Owned from here on, so each failure below frees the face through the destructor.
    std::unique_ptr<FontFace> opened(new FontFace(std::move(font), face, charSet));
    // Only a missing Unicode charmap falls back to the symbol charmap. Any other error, or no
    // symbol charmap either, refuses the font.
    FT_Error error = FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    if (error == kInvalidCharmapHandle)
        error = FT_Select_Charmap(face, FT_ENCODING_MS_SYMBOL);
    if (error) {
        Qin_Log(QIN_LOG_ERROR, "FreeType FT_Select_Charmap() error: %d", error);
        return nullptr;
    }
    // Width 0 takes the height, and horizontal resolution 0 takes the vertical 96.
    if ((error = FT_Set_Char_Size(face, 0, CharacterSize(height), 0, 96))) {
        Qin_Log(QIN_LOG_ERROR, "FreeType FT_Set_Char_Size() error: %d", error);
        return nullptr;
    }
    // Glyph 0 must render: a face that cannot draw its missing-glyph box
    // draws nothing else either.
    if ((error = FT_Load_Glyph(face, 0, FT_LOAD_DEFAULT))) {
        Qin_Log(QIN_LOG_ERROR, "FreeType FT_Load_Glyph() error: %d", error);
        return nullptr;
    }
    FT_Glyph glyph = nullptr;
    if ((error = FT_Get_Glyph(face->glyph, &glyph))) {
        Qin_Log(QIN_LOG_ERROR, "FreeType FT_Get_Glyph() error: %d", error);
        return nullptr;
    }
    // The rendered copy replaces glyph, since the last argument destroys the original. Either way
    // the one glyph left is freed before the error is checked.
    if (glyph->format != FT_GLYPH_FORMAT_BITMAP)
        error = FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1);
    FT_Done_Glyph(glyph);
    if (error) {
        Qin_Log(QIN_LOG_ERROR, "FreeType FT_Glyph_To_Bitmap() error: %d", error);
        return nullptr;
    }
    auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (!FT_IS_SFNT(face) || !os2 || !FT_Get_Sfnt_Table(face, FT_SFNT_HHEA)) {
        Qin_Log(QIN_LOG_ERROR, "Font '%s' refused: no TrueType face with OS/2 and horizontal header tables",
                opened->mFont->family.c_str());
        return nullptr;
    }
    opened->mHasKerning = FT_HAS_KERNING(face);
    opened->mCodePageBits = os2->ulCodePageRange1;
    // A version-0 OS/2 table carries no code-page range, so one bit is chosen from the lowest
    // mapped character. Below 256 gives the bit fonts.cpp pairs with charset 0; otherwise it gives
    // the bit paired with charset 2.
    if (os2->version == 0) {
        FT_UInt index = 0;
        opened->mCodePageBits |= FT_Get_First_Char(face, &index) < 256 ? 1u : 0x80000000u;
    }
    return opened;
}

LONG FontFace::ScaleY(FT_Long units) const
{
    // FT_MulFix gives 26.6 pixels, and adding 32 before the shift rounds to nearest: 95 gives 1,
    // and 96 gives 2.
    return LONG((FT_MulFix(units, mFace->size->metrics.y_scale) + 32) >> 6);
}

LONG FontFace::ScaleX(FT_Long units) const
{
    return LONG((FT_MulFix(units, mFace->size->metrics.x_scale) + 32) >> 6);
}

bool FontFace::Metrics(TEXTMETRICW* metrics)
{
    FontLock lock;
    // A failed computation leaves mMetrics empty, so the next call tries again.
    if (!mMetrics && !ComputeMetrics())
        return false;
    *metrics = *mMetrics;
    return true;
}

bool FontFace::ComputeMetrics()
{
    auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(mFace, FT_SFNT_OS2));
    auto* header = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(mFace, FT_SFNT_HHEA));
    if (!FT_IS_SCALABLE(mFace) || !os2 || !header)
        return false;
    TEXTMETRICW tm{};
    FT_Long ascent = os2->usWinAscent;
    FT_Long descent = os2->usWinDescent;
    // The Windows ascent and descent are preferred; the horizontal header's values stand in only
    // when both are 0.
    if (ascent == 0 && descent == 0) {
        ascent = header->Ascender;
        // The header keeps the descender below the baseline as a negative number.
        descent = -header->Descender;
    }
    tm.tmAscent = ScaleY(ascent);
    tm.tmDescent = ScaleY(descent);
    // Height sums separately rounded parts, so it can differ by a pixel from the scaled total.
    tm.tmHeight = tm.tmAscent + tm.tmDescent;
    // The cell beyond the em: ascent 1800 and descent 400 on a 2048-unit em leave 152 units of
    // internal leading.
    tm.tmInternalLeading = ScaleY(ascent + descent - mFace->units_per_EM);
    // The line gap, less whatever the Windows cell adds over the header's cell. A gap of 67 with
    // equal cells stays 67; with a Windows cell 100 units taller it becomes -33.
    FT_Long gap = header->Line_Gap - ((ascent + descent) - (header->Ascender - header->Descender));
    // A gap that rounds below zero pixels reports 0.
    tm.tmExternalLeading = FT_MulFix(gap, mFace->size->metrics.y_scale) + 32 < 0 ? 0 : ScaleY(gap);
    tm.tmAveCharWidth = ScaleX(os2->xAvgCharWidth);
    if (tm.tmAveCharWidth == 0)
        tm.tmAveCharWidth = 1;
    // The width of the whole face's bounding box, scaled from font units.
    tm.tmMaxCharWidth = ScaleX(mFace->bbox.xMax - mFace->bbox.xMin);
    bool bold = (mFace->style_flags & FT_STYLE_FLAG_BOLD) != 0;
    // A face without the bold flag reports 400 when its class is above 500. For example, 600
    // becomes 400, while a bold-flagged 600 stays 600.
    tm.tmWeight = bold || os2->usWeightClass <= 500 ? os2->usWeightClass : 400;
    tm.tmOverhang = 0;

    // A face counts as symbol when its first character lies in the 0xF000 page or any of its
    // charmaps is a symbol charmap.
    bool symbol = (os2->usFirstCharIndex & 0xFF00) == 0xF000;
    for (int i = 0; i < mFace->num_charmaps; ++i)
        symbol = symbol || mFace->charmaps[i]->encoding == FT_ENCODING_MS_SYMBOL;
    if (symbol) {
        tm.tmFirstChar = 0;
        tm.tmLastChar = 0xF0FF;
        tm.tmDefaultChar = 0x1F;
        tm.tmBreakChar = 0x20;
    } else {
        WORD first = os2->usFirstCharIndex;
        tm.tmFirstChar = first;
        tm.tmLastChar = os2->usLastCharIndex;
        // Break and default follow the first character. First 0 gives break 2 and default 1; first
        // 32 gives break 32 and default 31; 256 or more falls back to 32 and 31.
        if (first < 2) {
            tm.tmBreakChar = WCHAR(first + 2);
            tm.tmDefaultChar = WCHAR(first + 1);
        } else if (first < 256) {
            tm.tmBreakChar = first;
            tm.tmDefaultChar = WCHAR(first - 1);
        } else {
            tm.tmBreakChar = 32;
            tm.tmDefaultChar = 31;
        }
    }
    tm.tmItalic = (mFace->style_flags & FT_STYLE_FLAG_ITALIC) ? 0xFF : 0;

    const BYTE* panose = os2->panose;
    bool fixed = FT_IS_FIXED_WIDTH(mFace);
    // The pitch bit is set for proportional faces and clear for fixed-width ones. The panose value
    // that makes the family FF_MODERN also counts as fixed, while an OS/2 version of 0xFFFF always
    // counts as proportional.
    BYTE pitch = fixed ? 0 : os2->version == 0xFFFF ? 1 : panose[3] != 9 ? 1 : 0;
    BYTE family = 0;
    // The family comes from the panose family kind, then from serif-style ranges. The first match
    // wins, and a face matching none reports family 0.
    if (panose[0] == 4)
        family = FF_DECORATIVE;
    else if (panose[0] == 3)
        family = FF_SCRIPT;
    else if (fixed || panose[3] == 9)
        family = FF_MODERN;
    else if (panose[1] >= 11 && panose[1] <= 15)
        family = FF_SWISS;
    else if (panose[1] >= 2 && panose[1] <= 10)
        family = FF_ROMAN;
    tm.tmPitchAndFamily = BYTE(family | pitch | (FT_IS_SCALABLE(mFace) ? TMPF_VECTOR : 0) |
                               (FT_IS_SFNT(mFace) ? TMPF_TRUETYPE : 0));
    // The charset asked for at Open is reported only when the face has code-page bits.
    tm.tmCharSet = mCodePageBits ? mCharSet : DEFAULT_CHARSET;
    tm.tmDigitizedAspectX = 96;
    tm.tmDigitizedAspectY = 96;
    mMetrics = tm;
    return true;
}

UINT FontFace::GlyphOfUnit(WCHAR unit)
{
    FontLock lock;
    // The unit is looked up as-is in the selected charmap, with no symbol-page shift.
    return FT_Get_Char_Index(mFace, unit);
}

UINT FontFace::GlyphOfCharacter(UINT character)
{
    FontLock lock;
    FT_Encoding encoding = mFace->charmap ? mFace->charmap->encoding : FT_ENCODING_NONE;
    // On a symbol charmap, characters below 256 move into the 0xF000 page, so 0x41 is looked up as
    // 0xF041.
    if (encoding == FT_ENCODING_MS_SYMBOL && character < 256)
        character += 0xF000;
    else if (encoding == FT_ENCODING_NONE) {
        // Without an encoding, the character must become exactly one ANSI byte. One that cannot,
        // or needs two bytes, gets glyph 0.
        bool usedDefault = false;
        std::u16string unit(1, char16_t(character));
        std::string bytes = CodePage_ToBytes(CodePage_Ansi(), unit, '?', &usedDefault);
        if (usedDefault || bytes.size() != 1)
            return 0;
        character = BYTE(bytes[0]);
    }
    return FT_Get_Char_Index(mFace, character);
}

UINT FontFace::DefaultGlyph()
{
    FontLock lock;
    // The result is cached even when it is 0, so a face without a default character is not
    // searched again.
    if (mDefaultGlyph)
        return *mDefaultGlyph;
    UINT glyph = 0;
    if (FT_IS_SFNT(mFace)) {
        auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(mFace, FT_SFNT_OS2));
        if (os2 && os2->usDefaultChar)
            glyph = GlyphOfCharacter(os2->usDefaultChar);
    } else {
        TEXTMETRICW metrics;
        if (Metrics(&metrics))
            glyph = metrics.tmDefaultChar;
    }
    mDefaultGlyph = glyph;
    return glyph;
}

bool FontFace::Advance(UINT glyph, LONG* advance)
{
    FontLock lock;
    if (FT_Load_Glyph(mFace, glyph, kMeasureLoadFlags))
        return false;
    *advance = FontFace_Ceiling(mFace->glyph->metrics.horiAdvance);
    return true;
}

bool FontFace::AbcWidths(UINT glyph, ABC* abc)
{
    FontLock lock;
    if (FT_Load_Glyph(mFace, glyph, kMeasureLoadFlags))
        return false;
    const FT_Glyph_Metrics& metrics = mFace->glyph->metrics;
    abc->abcA = FontFace_Ceiling(metrics.horiBearingX);
    abc->abcB = UINT(FontFace_Ceiling(metrics.width));
    // C is what remains of the rounded advance, so A + B + C equals it. Bearing 70, width 300 and
    // advance 640 give A 2, B 5 and C 3.
    abc->abcC = FontFace_Ceiling(metrics.horiAdvance) - abc->abcA - int(abc->abcB);
    return true;
}

DWORD FontFace::GlyphOutline(UINT glyph, UINT format, GLYPHMETRICS* metrics, DWORD size, void* buffer)
{
    FontLock lock;
    if (FT_Load_Glyph(mFace, glyph, FT_LOAD_DEFAULT)) {
        Qin_Log(QIN_LOG_WARNING, "FT_Load_Glyph failed to load font.");
        return GDI_ERROR;
    }
    FT_GlyphSlot slot = mFace->glyph;
    const FT_Glyph_Metrics& m = slot->metrics;
    // The font's numbers: the box's edges and the bitmap's size are summed
    // and multiplied in 64 bits, where they cannot wrap.
    std::int64_t left = std::int64_t(m.horiBearingX) & -64;
    // Masking with -64 floors to whole pixels, and adding 63 first rounds up, so the box grows
    // outward. Bearing X 70 and width 300 give left 64 and right 384, five pixels. Bearing Y 600
    // and height 640 give bottom -64 and top 640, eleven rows.
    std::int64_t bottom = (std::int64_t(m.horiBearingY) - m.height) & -64;
    std::int64_t right = (std::int64_t(m.horiBearingX) + m.width + 63) & -64;
    std::int64_t top = (std::int64_t(m.horiBearingY) + 63) & -64;
    GLYPHMETRICS gm{};
    gm.gmBlackBoxX = UINT((right - left) / 64);
    gm.gmBlackBoxY = UINT((top - bottom) / 64);
    gm.gmptGlyphOrigin.x = LONG(m.horiBearingX >> 6);
    gm.gmptGlyphOrigin.y = LONG((m.horiBearingY + 63) >> 6);
    gm.gmCellIncX = std::int16_t(FontFace_Ceiling(m.horiAdvance));
    gm.gmCellIncY = 0;
    // Rows are padded to 4 bytes: a 5-pixel box has pitch 8, and its 11 rows need 88 bytes.
    std::uint64_t pitch = (std::uint64_t(gm.gmBlackBoxX) + 3) & ~std::uint64_t(3);
    std::uint64_t wholeSize = pitch * gm.gmBlackBoxY;
    // Native outlines are sized by their records, so the box limit does not apply to them.
    bool sizedFromBox = format == GGO_METRICS || format == GGO_GRAY2_BITMAP || format == GGO_GRAY4_BITMAP ||
                        format == GGO_GRAY8_BITMAP;
    // The refusal comes before *metrics is written, so a failed call leaves the caller's
    // GLYPHMETRICS untouched.
    if (sizedFromBox && wholeSize > kMaxGlyphBitmapBytes) {
        Qin_Log(QIN_LOG_WARNING, "GetGlyphOutlineW: glyph %u's bitmap of %u x %u pixels is larger than any glyph's",
                glyph, gm.gmBlackBoxX, gm.gmBlackBoxY);
        return GDI_ERROR;
    }
    if (metrics)
        *metrics = gm;
    // The bound above, 16384² or 2^28 bytes, keeps this narrowing exact for every format that uses
    // it.
    auto graySize = DWORD(wholeSize);

    switch (format) {
    case GGO_METRICS:
        return graySize;
    case GGO_GRAY2_BITMAP:
    case GGO_GRAY4_BITMAP:
    case GGO_GRAY8_BITMAP: {
        // A zero size or null buffer asks only for the size. A slot that holds no outline is also
        // answered with the size, and nothing is drawn.
        if (size == 0 || !buffer || slot->format != FT_GLYPH_FORMAT_OUTLINE)
            return graySize;
        if (size < graySize) {
            Qin_Log(QIN_LOG_WARNING, "GetGlyphOutlineW: %u bytes given for a bitmap of %u", size, graySize);
            return GDI_ERROR;
        }
        // Rendered straight into the caller's buffer and brought to the
        // format's levels there: the glyph of a large font is larger than
        // the runtime should copy.
        BYTE* out = static_cast<BYTE*>(buffer);
        // The buffer is zeroed first so that pixels the rasterizer leaves alone read as 0.
        std::memset(out, 0, graySize);
        // Moving the box's bottom-left corner to the origin lines the bitmap up with the box. This
        // changes the slot's outline, which the next load replaces.
        FT_Outline_Translate(&slot->outline, -left, -bottom);
        FT_Bitmap bitmap;
        FT_Bitmap_Init(&bitmap);
        bitmap.rows = gm.gmBlackBoxY;
        bitmap.width = gm.gmBlackBoxX;
        bitmap.pitch = int(pitch);
        bitmap.buffer = out;
        bitmap.num_grays = 256;
        bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
        // An empty box, with graySize 0, skips rendering and answers 0.
        if (graySize && FT_Outline_Get_Bitmap(FontCache::Instance().Library(), &slot->outline, &bitmap)) {
            Qin_Log(QIN_LOG_WARNING, "GetGlyphOutlineW: FreeType could not render glyph %u", glyph);
            return GDI_ERROR;
        }
        // Coverage 0..255 becomes 0..levels with rounding. At GRAY8, 255 becomes (64·255 + 128) >>
        // 8 = 64, and 128 becomes 32.
        unsigned levels = format == GGO_GRAY2_BITMAP ? 4 : format == GGO_GRAY4_BITMAP ? 16 : 64;
        for (DWORD i = 0; i < graySize; ++i)
            out[i] = BYTE((levels * out[i] + 128) >> 8);
        return graySize;
    }
    case GGO_NATIVE: {
        std::vector<BYTE> records;
        // A slot without an outline gives no records, so its size is 0.
        if (slot->format == FT_GLYPH_FORMAT_OUTLINE)
            records = NativeOutline(slot->outline);
        if (size == 0 || !buffer)
            return DWORD(records.size());
        if (size < records.size()) {
            Qin_Log(QIN_LOG_WARNING, "GetGlyphOutlineW: %u bytes given for an outline of %zu", size, records.size());
            return GDI_ERROR;
        }
        std::memcpy(buffer, records.data(), records.size());
        return DWORD(records.size());
    }
    default:
        Qin_Log(QIN_LOG_WARNING, "GetGlyphOutlineW: format %u is not served", format);
        return GDI_ERROR;
    }
}

const std::vector<KERNINGPAIR>& FontFace::KerningPairs()
{
    FontLock lock;
    if (!mKerningBuilt) {
        // The face is marked built before building, so a table that yields nothing is not read
        // again. The vector is filled only here.
        mKerningBuilt = true;
        BuildKerningPairs();
    }
    return mKerningPairs;
}

// The pairs of the raw 'kern' table's horizontal subtables, in table order,
// each amount as FreeType kerns the pair at this size. The walk stays
// within the table and within each subtable, whatever their counts say.
void FontFace::BuildKerningPairs()
{
    if (!FT_IS_SFNT(mFace) || !FT_HAS_KERNING(mFace))
        return;
    FT_ULong length = 0;
    // A null buffer first asks for the length. Tables shorter than the 4-byte header of version
    // and subtable count are skipped.
    if (FT_Load_Sfnt_Table(mFace, TTAG_kern, 0, nullptr, &length) || length < 4)
        return;
    std::vector<BYTE> table(length);
    if (FT_Load_Sfnt_Table(mFace, TTAG_kern, 0, table.data(), &length))
        return;

    // Each glyph's lowest character.
    std::vector<std::int32_t> characterOf(65536, -1);
    if (mFace->charmap && mFace->charmap->encoding == FT_ENCODING_UNICODE) {
        FT_UInt glyph = 0;
        // Characters come in ascending order, so the first one seen for a glyph is its lowest. The
        // walk stops at glyph 0 or past 0xFFFF.
        for (FT_ULong character = FT_Get_First_Char(mFace, &glyph); glyph != 0 && character <= 0xFFFF;
             character = FT_Get_Next_Char(mFace, character, &glyph))
            if (glyph < characterOf.size() && characterOf[glyph] < 0)
                characterOf[glyph] = std::int32_t(character);
    } else {
        Qin_Log(QIN_LOG_WARNING,
                "Trying to get a kerning pair table for a font with encoding != UNICODE. Implement it.");
        // Other encodings take each glyph number as its own character.
        for (std::size_t glyph = 0; glyph < characterOf.size(); ++glyph)
            characterOf[glyph] = std::int32_t(glyph);
    }

    std::size_t subtables = BigEndian16(&table[2]);
    std::size_t at = 4;
    // Each subtable starts with version, length and coverage, six bytes in all. The walk stops
    // once that header would not fit.
    for (std::size_t i = 0; i < subtables && at + 6 <= length; ++i) {
        std::size_t subtableLength = BigEndian16(&table[at + 2]);
        WORD coverage = BigEndian16(&table[at + 4]);
        // A length shorter than that header ends the walk.
        if (subtableLength < 6)
            break;
        std::size_t end = std::min<std::size_t>(length, at + subtableLength);
        // Only subtables clear of the 0x1FE0 coverage bits are read, and only if they are long
        // enough for the further 8-byte header. Pairs start 14 bytes in, 6 bytes each.
        if ((coverage & 0x1FE0) == 0 && at + 14 <= end) {
            // The count is capped by what fits: 20 bytes of pairs allow 3, whatever the table
            // claims.
            std::size_t pairs = std::min<std::size_t>(BigEndian16(&table[at + 6]), (end - (at + 14)) / 6);
            for (std::size_t pair = 0; pair < pairs; ++pair) {
                const BYTE* entry = &table[at + 14 + pair * 6];
                FT_UInt first = BigEndian16(entry);
                FT_UInt second = BigEndian16(entry + 2);
                FT_Vector kerning;
                // Pairs whose glyphs have no character, or that FreeType cannot kern, are skipped.
                // The amount is FreeType's at this size, floored to pixels.
                if (characterOf[first] < 0 || characterOf[second] < 0 ||
                    FT_Get_Kerning(mFace, first, second, FT_KERNING_DEFAULT, &kerning))
                    continue;
                mKerningPairs.push_back(
                    KERNINGPAIR{WORD(characterOf[first]), WORD(characterOf[second]), int(kerning.x >> 6)});
            }
        }
        // The declared length moves the walk on; a subtable running past the table ends it through
        // the loop test.
        at += subtableLength;
    }
}

bool FontFace::RenderGlyph(UINT glyph, Coverage* coverage)
{
    FontLock lock;
    FT_GlyphSlot slot = mFace->glyph;
    // The first load may take an embedded bitmap; the second loads the outline only.
    for (FT_Int32 flags : {FT_Int32(FT_LOAD_DEFAULT), FT_Int32(FT_LOAD_NO_BITMAP)}) {
        if (FT_Load_Glyph(mFace, glyph, flags))
            return false;
        if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL))
            return false;
        // An embedded bitmap of another depth: render the outline instead.
        if (slot->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY || slot->bitmap.rows == 0 || slot->bitmap.width == 0)
            break;
        // If the outline-only pass still gives no 8-bit coverage, the glyph is refused.
        if (flags == FT_LOAD_NO_BITMAP)
            return false;
    }
    const FT_Bitmap& bitmap = slot->bitmap;
    coverage->width = int(bitmap.width);
    coverage->height = int(bitmap.rows);
    coverage->pitch = bitmap.pitch;
    // rows points into the glyph slot, which the next load on this face overwrites.
    coverage->rows = bitmap.buffer;
    coverage->left = slot->bitmap_left;
    coverage->top = slot->bitmap_top;
    return true;
}
