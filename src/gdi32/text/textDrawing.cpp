/*
 * Implements ExtTextOut for memory DCs holding a 32-bit bitmap, under the GDI lock. The W call
 * checks its arguments, then resolves the surface through TextTarget and the face of the selected
 * TrueType font. It maps the text to glyphs, measures them with GlyphRun_Measure and fills any
 * opaque rectangle. It then moves x and y to the pen origin and baseline the text alignment names,
 * and hands the run to GlyphRun_Draw. The A call converts ANSI text to UTF-16 and forwards it.
 */
#include "gdi32/text/textDrawing.h"

#include "common/fail.h"
#include "gdi32/bitmaps.h"
#include "gdi32/text/fonts.h"
#include "gdi32/text/glyphRun.h"
#include "kernel32/strings/strings.h"

#include <algorithm>
#include <vector>

namespace {

// These options are only logged; the text is still drawn as if they were absent.
constexpr UINT kUnservedOptions = ETO_NUMERICSLOCAL | ETO_NUMERICSLATIN | ETO_PDY;

RECT Normalised(RECT box)
{
    if (box.left > box.right)
        std::swap(box.left, box.right);
    if (box.top > box.bottom)
        std::swap(box.top, box.bottom);
    return box;
}

bool Inside(const RECT& inner, const RECT& outer)
{
    return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
           inner.bottom <= outer.bottom;
}

// The 32-bit pixels of the bitmap selected into a memory DC; false, with
// the reason logged, for a DC text cannot be drawn into.
bool TextTarget(HDC hdc, Qin_DrawingContext* dc, TextSurface* target)
{
    const char* why = nullptr;
    GdiBitmap* bitmap = dc ? DC_Bitmap(dc) : nullptr;
    // Permanent DCs, view DCs and anything not OBJ_MEMDC are refused, so only a memory DC's
    // selected bitmap is ever written.
    if (!dc)
        why = "it names no DC";
    else if (dc->permanent || dc->view || dc->type != OBJ_MEMDC)
        why = "text is drawn into memory DCs only";
    else if (!bitmap)
        why = "it has no bitmap selected";
    else if (bitmap->dib && bitmap->dib->dsBmih.biCompression != BI_RGB &&
             bitmap->dib->dsBmih.biCompression != BI_BITFIELDS)
        why = "its DIB section is compressed";
    else if (bitmap->bitmap.bmBitsPixel != 32)
        why = "its bitmap is not 32 bits deep";
    if (why)
        return Qin_Fail(false, ERROR_INVALID_HANDLE, QIN_LOG_WARNING, "ExtTextOutW(%p) refused: %s", hdc, why);
    PixelSurface surface;
    // A Bitmap_Surface failure returns false without a message of its own here.
    if (!Bitmap_Surface(bitmap, &surface))
        return false;
    *target = TextSurface{surface.bits, surface.width, surface.height, surface.stride, surface.bottomUp};
    return true;
}

} // namespace

BOOL WINAPI Qin_ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                            const INT* dx)
{
    if (options & kUnservedOptions)
        Qin_Log(QIN_LOG_WARNING, "ExtTextOutW - some options unimplemented!");
    if (dx)
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                        "ExtTextOutW: character spacing arrays are not served");
    if (!text && count > 0)
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "ExtTextOutW: %u characters without text",
                        count);
    if (count > UINT(kMaxTextLength))
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "ExtTextOutW: %u characters refused", count);
    GdiLock lock;
    Qin_DrawingContext* dc = DC_Get(hdc);
    TextSurface surface;
    if (!TextTarget(hdc, dc, &surface))
        return FALSE_;
    auto* font = dynamic_cast<TrueTypeFont*>(dc->state.font);
    if (!font || !font->face)
        return Qin_Fail(FALSE_, ERROR_INVALID_HANDLE, QIN_LOG_WARNING, "ExtTextOutW(%p): no TrueType font selected",
                        hdc);
    FontFace& face = *font->face;
    const Qin_DCState& state = dc->state;
    if (state.textAlign & TA_UPDATECP)
        Qin_Log(QIN_LOG_WARNING, "ExtTextOut() - text align flag shows this function should update cursor pos. "
                                 "Implement this updating!");
    // With no rectangle, ETO_CLIPPED is dropped, so only ETO_OPAQUE can choose a box below.
    if (!rect)
        options &= ~ETO_CLIPPED;
    TEXTMETRICW metrics;
    if (!face.Metrics(&metrics))
        return Qin_Fail(FALSE_, ERROR_INVALID_HANDLE, QIN_LOG_WARNING, "ExtTextOutW(%p): the font has no metrics",
                        hdc);
    if ((metrics.tmPitchAndFamily & TMPF_VECTOR) && font->logFont.lfEscapement != 0)
        Qin_Log(QIN_LOG_WARNING,
                "ExtTextOut - wants to draw rotated font, which isn't supported at the moment. Add it.");

    std::vector<UINT> glyphs(count);
    // With ETO_GLYPH_INDEX the UTF-16 units are taken as glyph indices as they stand; otherwise
    // each unit is looked up in the face.
    for (UINT i = 0; i < count; ++i)
        glyphs[i] = (options & ETO_GLYPH_INDEX) ? text[i] : face.GlyphOfUnit(text[i]);
    std::vector<LONG> positions;
    if (!GlyphRun_Measure(face, glyphs.data(), int(count), &positions))
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "ExtTextOutW: a glyph cannot be measured");
    // The width is the last running advance, so advances 7 and 8 give cx 15; the height is the
    // font's tmHeight.
    LONG cx = count ? positions.back() : 0;
    LONG cy = metrics.tmHeight;

    DWORD background = GlyphRun_Pixel(state.backgroundColour);
    RECT box{0, 0, 0, 0};
    bool hasBox = false;
    // A given rectangle is the box for either option; ETO_OPAQUE without one uses the text's cell
    // at the x and y passed in, before alignment moves them.
    if ((options & (ETO_OPAQUE | ETO_CLIPPED)) && rect) {
        box = Normalised(*rect);
        hasBox = true;
    } else if (options & ETO_OPAQUE) {
        box = Normalised(RECT{x, y, x + cx, y + cy});
        hasBox = true;
    }
    // The opaque fill comes before the empty-text return, so a zero-length call still paints its
    // box.
    if (options & ETO_OPAQUE)
        GlyphRun_Fill(surface, box, background);
    if (count == 0)
        return TRUE_;

    // Masking with TA_CENTER yields TA_LEFT, TA_RIGHT or TA_CENTER: with cx 15, centred text
    // starts 7 pixels left of x and right-aligned text 15.
    UINT horizontal = state.textAlign & TA_CENTER;
    if (horizontal == TA_CENTER)
        x -= cx / 2;
    else if (horizontal == TA_RIGHT)
        x -= cx;
    // This turns y into the baseline: TA_BASELINE leaves it, TA_BOTTOM lifts it by the descent,
    // and TA_TOP lowers it by the ascent, so y 10 with ascent 12 gives baseline 22.
    UINT vertical = state.textAlign & TA_BASELINE;
    if (vertical == TA_BOTTOM)
        y -= metrics.tmDescent;
    else if (vertical != TA_BASELINE)
        y += metrics.tmAscent;

    GlyphRunStyle style;
    style.textColour = state.textColour;
    // Uncovered pixels under glyphs are painted only for ETO_OPAQUE with an opaque background
    // mode.
    style.paintBackground = (options & ETO_OPAQUE) && state.backgroundMode != TRANSPARENT;
    style.backgroundPixel = background;
    RECT cell{x, y - metrics.tmAscent, x + cx, y + metrics.tmDescent};
    // The cell spans from ascent above to descent below the baseline; it is filled here only when
    // it is not already inside the opaque box.
    if (style.paintBackground && !(hasBox && Inside(cell, box)))
        GlyphRun_Fill(surface, cell, background);
    if (!GlyphRun_Draw(face, surface, glyphs.data(), positions.data(), int(count), x, y, style))
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "ExtTextOutW: a glyph cannot be rendered");

    if (font->logFont.lfUnderline)
        Qin_Log(QIN_LOG_WARNING, "ExtTextOut() call wants to draw underlined text, but this is not implemented yet. "
                                 "Add it.");
    if (font->logFont.lfStrikeOut)
        Qin_Log(QIN_LOG_WARNING, "ExtTextOut() call wants to draw struck-out text, but this is not implemented yet. "
                                 "Add it.");
    return TRUE_;
}

BOOL WINAPI Qin_ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count,
                            const INT* dx)
{
    // Glyph indices, null or empty text and oversized counts are passed on unconverted,
    // reinterpreted as UTF-16, for the W call to handle.
    if ((options & ETO_GLYPH_INDEX) || !text || count == 0 || count > UINT(kMaxTextLength))
        return Qin_ExtTextOutW(hdc, x, y, options, rect, reinterpret_cast<LPCWSTR>(text), count, dx);
    // The converted length, not the byte count, is what the W call receives.
    std::u16string wide = CodePage_ToWide(CodePage_Ansi(), std::string_view(text, count));
    if (wide.empty())
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "ExtTextOutA: the text converts to nothing");
    return Qin_ExtTextOutW(hdc, x, y, options, rect, wide.c_str(), UINT(wide.size()), dx);
}
