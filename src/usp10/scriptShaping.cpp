// Uniscribe's font side: the script cache with its glyph and width pages,
// one glyph per character, its widths from GDI, and drawing through
// ExtTextOutW.
#include "usp10/scriptShaping.h"

#include "common/logging.h"
#include "gdi32/gdiObjects.h"
#include "gdi32/text/textDrawing.h"
#include "gdi32/text/textMetrics.h"
#include "kernel32/memory/gameBlock.h"

#include <new>

namespace {

// Reads the metrics taken when the cache was made, not the DC's current font.
bool IsTrueType(const ScriptCache& cache)
{
    return (cache.metrics.tmPitchAndFamily & TMPF_TRUETYPE) != 0;
}

bool WantsGlyphIndices(const SCRIPT_ANALYSIS* analysis)
{
    // No analysis counts as asking for glyph indices.
    return !analysis || !(analysis->bits & SCRIPT_ANALYSIS_NO_GLYPH_INDEX);
}

bool SameAbc(const ABC& abc, const ABC& other)
{
    // An all-zero ABC means not cached yet, so a glyph whose widths really are all zero is asked
    // of GDI each time.
    return abc.abcA == other.abcA && abc.abcB == other.abcB && abc.abcC == other.abcC;
}

// The page for a 16-bit key, made zero-filled on first use; null when it
// cannot be made (the value is then simply not cached).
template <typename Entry>
Entry* PageFor(Entry** pages, WORD key)
{
    // The high byte picks the page and the low byte the slot; the reference writes a new page back
    // into the cache.
    Entry*& page = pages[key >> 8];
    if (!page)
        page = static_cast<Entry*>(GameMemory_Allocate(256, sizeof(Entry)));
    return page;
}

} // namespace

HRESULT ScriptCache_Get(HDC hdc, SCRIPT_CACHE* handle, ScriptCache** cache)
{
    // An existing cache is used as it is; hdc is neither needed nor compared with the cached font.
    if (*handle) {
        *cache = static_cast<ScriptCache*>(*handle);
        return S_OK;
    }
    if (!hdc)
        return E_INVALIDARG;
    auto* made = static_cast<ScriptCache*>(GameMemory_Allocate(1, sizeof(ScriptCache)));
    if (!made)
        return E_OUTOFMEMORY;
    // Both the metrics and the full LOGFONTW must come back; on failure the block is freed and
    // *handle stays null.
    if (!Qin_GetTextMetricsW(hdc, &made->metrics) ||
        Qin_GetObjectW(Qin_GetCurrentObject(hdc, OBJ_FONT), sizeof(LOGFONTW), &made->font) != sizeof(LOGFONTW)) {
        GameMemory_Free(made);
        Qin_Log(QIN_LOG_WARNING, "Uniscribe: DC %p has no font to cache", hdc);
        return E_INVALIDARG;
    }
    *handle = made;
    *cache = made;
    return S_OK;
}

void ScriptCache_Free(ScriptCache* cache)
{
    if (!cache)
        return;
    // All 256 slots of both page arrays are passed to GameMemory_Free, made or not.
    for (int page = 0; page < 256; ++page) {
        GameMemory_Free(cache->glyphPages[page]);
        GameMemory_Free(cache->widthPages[page]);
    }
    GameMemory_Free(cache);
}

HRESULT WINAPI Qin_ScriptShape(HDC hdc, SCRIPT_CACHE* handle, const WCHAR* chars, int count, int maxGlyphs,
                               SCRIPT_ANALYSIS* analysis, WORD* glyphs, WORD* clusters, SCRIPT_VISATTR* attributes,
                               int* glyphCount)
{
    if (!attributes || !glyphCount)
        return E_INVALIDARG;
    // *glyphCount is set before the cache is fetched, so it holds count even when a later step
    // fails.
    if (count > maxGlyphs)
        return E_OUTOFMEMORY;
    *glyphCount = count;
    if (!handle)
        return E_INVALIDARG;
    ScriptCache* cache = nullptr;
    if (HRESULT result = ScriptCache_Get(hdc, handle, &cache); result != S_OK)
        return result;
    if (!clusters)
        return E_FAIL;
    if (count > 0 && (!chars || !glyphs))
        return E_INVALIDARG;
    bool indices = IsTrueType(*cache) && WantsGlyphIndices(analysis);
    for (int i = 0; i < count; ++i) {
        WCHAR c = chars[i];
        // Without TrueType or without glyph indices, the glyph is the character itself.
        if (!indices) {
            glyphs[i] = c;
            continue;
        }
        WORD* page = cache->glyphPages[c >> 8];
        // Character 0x0041 reads page 0, slot 0x41; a zero there means unknown.
        WORD glyph = page ? page[c & 0xFF] : 0;
        if (!glyph) {
            if (!hdc)
                return E_INVALIDARG;
            // Missing characters come back marked rather than 0, so they are cached like any other
            // glyph.
            if (Qin_GetGlyphIndicesW(hdc, &c, 1, &glyph, GGI_MARK_NONEXISTING_GLYPHS) == GDI_ERROR)
                return S_FALSE;
            if (WORD* made = PageFor(cache->glyphPages, c))
                made[c & 0xFF] = glyph;
        }
        glyphs[i] = glyph;
    }
    for (int i = 0; i < count; ++i) {
        // One glyph per character, so cluster i is glyph i and every glyph starts a cluster.
        clusters[i] = WORD(i);
        attributes[i].bits = SCRIPT_VISATTR_CLUSTER_START |
                             (chars[i] == u' ' ? SCRIPT_JUSTIFY_BLANK : SCRIPT_JUSTIFY_CHARACTER);
    }
    return S_OK;
}

HRESULT WINAPI Qin_ScriptPlace(HDC hdc, SCRIPT_CACHE* handle, const WORD* glyphs, int count,
                               const SCRIPT_VISATTR* attributes, SCRIPT_ANALYSIS* analysis, int* advances,
                               GOFFSET* offsets, ABC* abc)
{
    if (!attributes || !handle)
        return E_INVALIDARG;
    ScriptCache* cache = nullptr;
    if (HRESULT result = ScriptCache_Get(hdc, handle, &cache); result != S_OK)
        return result;
    if (!offsets)
        return E_FAIL;
    if (count > 0 && !glyphs)
        return E_INVALIDARG;
    if (abc)
        *abc = ABC{0, 0, 0};
    // Width pages are keyed by whatever glyphs holds, glyph indices or characters, so analysis
    // must say the same as it did for ScriptShape.
    bool indices = IsTrueType(*cache) && WantsGlyphIndices(analysis);
    for (int i = 0; i < count; ++i) {
        WORD glyph = glyphs[i];
        ABC* page = cache->widthPages[glyph >> 8];
        ABC widths = page ? page[glyph & 0xFF] : ABC{0, 0, 0};
        if (SameAbc(widths, ABC{0, 0, 0})) {
            if (!hdc)
                return E_INVALIDARG;
            if (indices) {
                if (Qin_GetCharABCWidthsI(hdc, 0, 1, &glyph, &widths) != TRUE_)
                    return S_FALSE;
            } else {
                int width = 0;
                if (Qin_GetCharWidth32W(hdc, glyph, glyph, &width) != TRUE_)
                    return S_FALSE;
                // For characters GDI gives one width, kept wholly in abcB.
                widths = ABC{0, UINT(width), 0};
            }
            if (ABC* made = PageFor(cache->widthPages, glyph))
                made[glyph & 0xFF] = widths;
        }
        if (abc) {
            abc->abcA += widths.abcA;
            abc->abcB += widths.abcB;
            abc->abcC += widths.abcC;
        }
        offsets[i] = GOFFSET{0, 0};
        if (advances)
            advances[i] = widths.abcA + int(widths.abcB) + widths.abcC;
    }
    return S_OK;
}

HRESULT WINAPI Qin_ScriptTextOut(HDC hdc, SCRIPT_CACHE* handle, int x, int y, UINT options, const RECT* rect,
                                 const SCRIPT_ANALYSIS* analysis, const WCHAR*, int, const WORD* glyphs, int count,
                                 const int* advances, const int*, const GOFFSET*)
{
    if (!hdc || !handle || !advances || !analysis || !glyphs)
        return E_INVALIDARG;
    // Only clipping and opaque filling pass through from the caller's options.
    UINT drawOptions = options & (ETO_CLIPPED | ETO_OPAQUE);
    if (WantsGlyphIndices(analysis))
        drawOptions |= ETO_GLYPH_INDEX;
    // ExtTextOutW gets no spacing array, so glyphs are spaced by the DC's font rather than by
    // advances.
    return Qin_ExtTextOutW(hdc, x, y, drawOptions, rect, reinterpret_cast<LPCWSTR>(glyphs), UINT(count), nullptr)
               ? S_OK
               : S_FALSE;
}

HRESULT WINAPI Qin_ScriptGetFontProperties(HDC hdc, SCRIPT_CACHE* handle, SCRIPT_FONTPROPERTIES* properties)
{
    // cBytes must equal the structure's size exactly.
    if (!properties || properties->cBytes != int(sizeof(SCRIPT_FONTPROPERTIES)) || !handle)
        return E_INVALIDARG;
    ScriptCache* cache = nullptr;
    if (HRESULT result = ScriptCache_Get(hdc, handle, &cache); result != S_OK)
        return result;
    properties->wgBlank = 0;
    properties->wgDefault = cache->metrics.tmDefaultChar;
    properties->wgInvalid = 0;
    properties->wgKashida = 0xFFFF;
    properties->iKashidaWidth = 0;
    return S_OK;
}

HRESULT WINAPI Qin_ScriptFreeCache(SCRIPT_CACHE* handle)
{
    if (handle) {
        ScriptCache_Free(static_cast<ScriptCache*>(*handle));
        *handle = nullptr;
    }
    return S_OK;
}
