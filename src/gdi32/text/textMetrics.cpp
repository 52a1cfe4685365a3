#include "gdi32/text/textMetrics.h"

#include "common/fail.h"
#include "gdi32/text/fonts.h"
#include "kernel32/strings/strings.h"

#include <algorithm>
#include <vector>

namespace {

// The face of the DC's font, or null with the failure logged. The GDI lock
// must be held.
FontFace* UsableFace(HDC hdc, const char* function)
{
    // Only a log entry is written here; each caller returns its own failure value.
    FontFace* face = TextFont_Face(hdc);
    if (!face)
        Qin_Log(QIN_LOG_WARNING, "%s: DC %p has no TrueType font selected", function, hdc);
    return face;
}

// The glyphs of UTF-16 text as the extent functions look them up.
std::vector<WORD> GlyphsOf(FontFace& face, LPCWSTR text, int count)
{
    std::vector<WORD> glyphs(std::size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        glyphs[std::size_t(i)] = WORD(face.GlyphOfUnit(text[i]));
    return glyphs;
}

BOOL ExtentOfGlyphs(HDC hdc, FontFace& face, const WORD* glyphs, int count, int maxExtent, int* fit, int* dx,
                    SIZE* size)
{
    TEXTMETRICW metrics;
    if (!face.Metrics(&metrics))
        return Qin_Fail(FALSE_, ERROR_INVALID_HANDLE, QIN_LOG_WARNING, "GetTextExtentExPointI: DC %p's font has no metrics", hdc);
    LONG extent = 0;
    int fitting = 0;
    // With fit, only characters whose running extent stays within maxExtent are counted and
    // written to dx: advances 5, 6 and 7 against 12 give extents 5, 11 and 18, so fit is 2 and dx
    // holds 5, 11. Without fit, dx gets every running extent.
    for (int i = 0; i < count; ++i) {
        LONG advance = 0;
        if (!face.Advance(glyphs[i], &advance))
            return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                            "GetTextExtentExPointI: glyph %u cannot be loaded", glyphs[i]);
        extent += advance;
        if (fit) {
            if (extent <= maxExtent) {
                ++fitting;
                if (dx)
                    dx[i] = extent;
            }
        } else if (dx) {
            dx[i] = extent;
        }
    }
    // The size is the whole run's extent by tmHeight, even when fewer characters fit.
    if (fit)
        *fit = fitting;
    *size = SIZE{extent, metrics.tmHeight};
    return TRUE_;
}

// The checks every extent function makes before it measures.
bool ExtentArgumentsOk(const void* text, int count, SIZE* size, const char* function)
{
    if (!size || count < 0 || count > kMaxTextLength || (!text && count > 0)) {
        // The failure value is dropped; the call is made for its error code and log entry.
        Qin_Fail(0, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "%s: %d characters at %p into %p refused", function,
                 count, text, static_cast<void*>(size));
        return false;
    }
    return true;
}

} // namespace

BOOL WINAPI Qin_GetTextMetricsW(HDC hdc, TEXTMETRICW* metrics)
{
    if (!metrics)
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "GetTextMetricsW without a TEXTMETRIC");
    GdiLock lock;
    FontFace* face = UsableFace(hdc, "GetTextMetricsW");
    if (!face)
        return FALSE_;
    if (!face->Metrics(metrics))
        return Qin_Fail(FALSE_, ERROR_INVALID_HANDLE, QIN_LOG_WARNING,
                        "GetTextMetricsW: the font has no scalable outlines or lacks its OS/2 or hhea table");
    return TRUE_;
}

BOOL WINAPI Qin_GetTextMetricsA(HDC hdc, TEXTMETRICA* metrics)
{
    if (!metrics)
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "GetTextMetricsA without a TEXTMETRIC");
    TEXTMETRICW wide;
    // The wide query does the locking and the font checks; the fields are then copied one by one,
    // narrowing the character fields to bytes.
    if (!Qin_GetTextMetricsW(hdc, &wide))
        return FALSE_;
    TEXTMETRICA& narrow = *metrics;
    narrow.tmHeight = wide.tmHeight;
    narrow.tmAscent = wide.tmAscent;
    narrow.tmDescent = wide.tmDescent;
    narrow.tmInternalLeading = wide.tmInternalLeading;
    narrow.tmExternalLeading = wide.tmExternalLeading;
    narrow.tmAveCharWidth = wide.tmAveCharWidth;
    narrow.tmMaxCharWidth = wide.tmMaxCharWidth;
    narrow.tmWeight = wide.tmWeight;
    narrow.tmOverhang = wide.tmOverhang;
    narrow.tmDigitizedAspectX = wide.tmDigitizedAspectX;
    narrow.tmDigitizedAspectY = wide.tmDigitizedAspectY;
    narrow.tmDefaultChar = BYTE(wide.tmDefaultChar);
    narrow.tmBreakChar = BYTE(wide.tmBreakChar);
    // Symbol fonts report the fixed range 0x1E to 0xFF. Others start one below the narrowed
    // default character, so default 0x20 gives first 0x1F, and end at the last character capped at
    // 255, so 0xFFFC gives 0xFF.
    if (wide.tmCharSet == SYMBOL_CHARSET) {
        narrow.tmFirstChar = 0x1E;
        narrow.tmLastChar = 0xFF;
    } else {
        narrow.tmFirstChar = BYTE(narrow.tmDefaultChar - 1);
        narrow.tmLastChar = BYTE(std::min<UINT>(wide.tmLastChar, 255));
    }
    narrow.tmItalic = wide.tmItalic;
    narrow.tmUnderlined = wide.tmUnderlined;
    narrow.tmStruckOut = wide.tmStruckOut;
    narrow.tmPitchAndFamily = wide.tmPitchAndFamily;
    narrow.tmCharSet = wide.tmCharSet;
    return TRUE_;
}

BOOL WINAPI Qin_GetTextExtentExPointI(HDC hdc, const WORD* glyphs, int count, int maxExtent, int* fit, int* dx,
                                      SIZE* size)
{
    if (!ExtentArgumentsOk(glyphs, count, size, "GetTextExtentExPointI"))
        return FALSE_;
    GdiLock lock;
    FontFace* face = UsableFace(hdc, "GetTextExtentExPointI");
    return face ? ExtentOfGlyphs(hdc, *face, glyphs, count, maxExtent, fit, dx, size) : FALSE_;
}

BOOL WINAPI Qin_GetTextExtentExPointW(HDC hdc, LPCWSTR text, int count, int maxExtent, int* fit, int* dx,
                                      SIZE* size)
{
    if (!ExtentArgumentsOk(text, count, size, "GetTextExtentExPointW"))
        return FALSE_;
    GdiLock lock;
    FontFace* face = UsableFace(hdc, "GetTextExtentExPointW");
    if (!face)
        return FALSE_;
    std::vector<WORD> glyphs = GlyphsOf(*face, text, count);
    return ExtentOfGlyphs(hdc, *face, glyphs.data(), count, maxExtent, fit, dx, size);
}

BOOL WINAPI Qin_GetTextExtentExPointA(HDC hdc, LPCSTR text, int count, int maxExtent, int* fit, int* dx,
                                      SIZE* size)
{
    if (!ExtentArgumentsOk(text, count, size, "GetTextExtentExPointA"))
        return FALSE_;
    // Null text is allowed only with count 0, as ExtentArgumentsOk checks, and becomes an empty
    // view. The converted UTF-16 length is passed on, so fit and dx count units of the converted
    // text.
    std::u16string wide = CodePage_ToWide(CodePage_Ansi(), std::string_view(text ? text : "", std::size_t(count)));
    return Qin_GetTextExtentExPointW(hdc, wide.c_str(), int(wide.size()), maxExtent, fit, dx, size);
}

BOOL WINAPI Qin_GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, SIZE* size)
{
    // Without fit or dx, maxExtent is unread and only size is filled.
    return Qin_GetTextExtentExPointW(hdc, text, count, 0, nullptr, nullptr, size);
}

BOOL WINAPI Qin_GetTextExtentPointW(HDC hdc, LPCWSTR text, int count, SIZE* size)
{
    return Qin_GetTextExtentExPointW(hdc, text, count, 0, nullptr, nullptr, size);
}

BOOL WINAPI Qin_GetTextExtentPoint32A(HDC hdc, LPCSTR text, int count, SIZE* size)
{
    return Qin_GetTextExtentExPointA(hdc, text, count, 0, nullptr, nullptr, size);
}

BOOL WINAPI Qin_GetTextExtentPointA(HDC hdc, LPCSTR text, int count, SIZE* size)
{
    return Qin_GetTextExtentExPointA(hdc, text, count, 0, nullptr, nullptr, size);
}

BOOL WINAPI Qin_GetTextExtentPointI(HDC hdc, const WORD* glyphs, int count, SIZE* size)
{
    return Qin_GetTextExtentExPointI(hdc, glyphs, count, 0, nullptr, nullptr, size);
}

BOOL WINAPI Qin_GetCharABCWidthsW(HDC hdc, UINT first, UINT last, ABC* widths)
{
    GdiLock lock;
    FontFace* face = UsableFace(hdc, "GetCharABCWidthsW");
    if (!face)
        return FALSE_;
    // An empty range succeeds without touching widths, before the buffer is checked.
    if (last < first)
        return TRUE_;
    if (!widths)
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "GetCharABCWidthsW without a buffer");
    for (UINT c = first; c <= last; ++c) {
        // The character is cut to one UTF-16 unit, and widths[c - first] keeps the range's order.
        if (!face->AbcWidths(face->GlyphOfUnit(WCHAR(c)), &widths[c - first]))
            return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                            "GetCharABCWidthsW: the glyph of U+%04X cannot be loaded", c);
        // Breaking at last before incrementing keeps a range ending at UINT_MAX from wrapping c
        // back to 0 and looping forever.
        if (c == last)
            break;
    }
    return TRUE_;
}

BOOL WINAPI Qin_GetCharABCWidthsI(HDC hdc, UINT firstGlyph, UINT count, const WORD* glyphs, ABC* widths)
{
    // GDI_ERROR cast to BOOL is the failure value here, not FALSE.
    constexpr BOOL kFailed = BOOL(GDI_ERROR);
    GdiLock lock;
    FontFace* face = UsableFace(hdc, "GetCharABCWidthsI");
    if (!face)
        return kFailed;
    if (!widths && count)
        return Qin_Fail(kFailed, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "GetCharABCWidthsI without a buffer");
    for (UINT i = 0; i < count; ++i) {
        // Without a glyph array, count consecutive glyphs from firstGlyph are measured: firstGlyph
        // 10 and count 3 give glyphs 10, 11 and 12.
        UINT glyph = glyphs ? glyphs[i] : firstGlyph + i;
        if (!face->AbcWidths(glyph, &widths[i]))
            return Qin_Fail(kFailed, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                            "GetCharABCWidthsI: glyph %u cannot be loaded", glyph);
    }
    return TRUE_;
}

BOOL WINAPI Qin_GetCharWidth32W(HDC hdc, UINT first, UINT last, int* widths)
{
    constexpr BOOL kFailed = BOOL(GDI_ERROR);
    GdiLock lock;
    FontFace* face = UsableFace(hdc, "GetCharWidth32W");
    if (!face)
        return kFailed;
    if (last < first)
        return TRUE_;
    if (!widths)
        return Qin_Fail(kFailed, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "GetCharWidth32W without a buffer");
    for (UINT c = first; c <= last; ++c) {
        LONG advance = 0;
        // GlyphOfCharacter takes the whole character value, unlike the UTF-16 unit lookup the ABC
        // widths use.
        if (!face->Advance(face->GlyphOfCharacter(c), &advance))
            return Qin_Fail(kFailed, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                            "GetCharWidth32W: the glyph of U+%04X cannot be loaded", c);
        widths[c - first] = advance;
        if (c == last)
            break;
    }
    return TRUE_;
}

DWORD WINAPI Qin_GetGlyphIndicesW(HDC hdc, LPCWSTR text, int count, WORD* indices, DWORD)
{
    GdiLock lock;
    FontFace* face = UsableFace(hdc, "GetGlyphIndicesW");
    if (!face)
        return GDI_ERROR;
    // A count of 0 returns 0; a negative count is returned as its DWORD value without touching the
    // buffers.
    if (count < 1)
        return DWORD(count);
    if (!text || !indices)
        return Qin_Fail(GDI_ERROR, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                        "GetGlyphIndicesW: %d characters without text or buffer", count);
    // The flags argument is unread: a lookup giving glyph 0 is always replaced by the face's
    // default glyph.
    UINT fallback = face->DefaultGlyph();
    for (int i = 0; i < count; ++i) {
        UINT glyph = face->GlyphOfCharacter(text[i]);
        indices[i] = WORD(glyph ? glyph : fallback);
    }
    return DWORD(count);
}

DWORD WINAPI Qin_GetGlyphOutlineW(HDC hdc, UINT character, UINT format, GLYPHMETRICS* metrics, DWORD size,
                                  void* buffer, const MAT2*)
{
    GdiLock lock;
    FontFace* face = UsableFace(hdc, "GetGlyphOutlineW");
    if (!face)
        return GDI_ERROR;
    // GGO_GLYPH_INDEX makes character a glyph index. That flag and GGO_UNHINTED are cleared before
    // the face sees the format, and the transform matrix is unread.
    UINT glyph = (format & GGO_GLYPH_INDEX) ? character : face->GlyphOfCharacter(character);
    format &= ~(GGO_GLYPH_INDEX | GGO_UNHINTED);
    return face->GlyphOutline(glyph, format, metrics, size, buffer);
}

DWORD WINAPI Qin_GetKerningPairsW(HDC hdc, DWORD count, KERNINGPAIR* pairs)
{
    // A buffer with room for nothing is refused before any lock is taken.
    if (count == 0 && pairs)
        return Qin_Fail(DWORD(0), ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "GetKerningPairsW: a buffer of 0 pairs");
    GdiLock lock;
    FontFace* face = UsableFace(hdc, "GetKerningPairsW");
    if (!face)
        return 0;
    // The font lock is held while the face's kerning table is read and copied.
    FontLock fontLock;
    const std::vector<KERNINGPAIR>& table = face->KerningPairs();
    // A zero count or null buffer asks for the table's size. Otherwise at most count pairs are
    // copied, so 3 of a 10-pair table, and the number copied is returned.
    if (count == 0 || !pairs)
        return DWORD(table.size());
    DWORD copied = std::min<DWORD>(count, DWORD(table.size()));
    std::copy_n(table.begin(), copied, pairs);
    return copied;
}
