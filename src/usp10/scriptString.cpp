// Uniscribe's whole-string functions: a string itemized, shaped and placed
// once, then drawn and measured as a whole. The analysis and what it holds
// are the game's to read (its size, through ScriptString_pSize): low memory.
#include "usp10/scriptString.h"

#include "common/logging.h"
#include "gdi32/text/textDrawing.h"
#include "kernel32/memory/gameBlock.h"
#include "usp10/scriptItems.h"
#include "usp10/scriptShaping.h"


namespace {

// Glyph data for one item, filled by ShapeItem. Glyphs, advances and offsets have room for the
// item's character count times 1.5 plus 16, clusters and attributes hold one entry per character,
// and abc is a single ABC for the whole item. count is the number of glyphs shaping produced;
// TotalGlyphs, ScriptStringOut and ScriptStringCPtoX walk exactly that many.
struct ItemGlyphs {
    int count;
    WORD* glyphs;
    WORD* clusters;
    int* advances;
    SCRIPT_VISATTR* attributes;
    GOFFSET* offsets;
    ABC* abc;
};

// What a SCRIPT_STRING_ANALYSIS points to.
struct StringAnalysis {
    HDC hdc;
    // Set to 1 by ScriptStringCPtoX on an out-of-range position; ScriptStringFree still frees
    // everything but then answers E_INVALIDARG.
    DWORD invalidIndex;
    int length;
    SCRIPT_CACHE cache;
    DWORD unused[2];
    // Holds itemCount items plus one terminating item whose iCharPos is length, so item i spans
    // items[i].iCharPos up to items[i+1].iCharPos.
    SCRIPT_ITEM* items;
    int itemCount;
    // One ItemGlyphs per item, at the same index as items.
    ItemGlyphs* glyphs;
    SCRIPT_LOGATTR* logAttributes;
    // Computed by the first ScriptString_pSize call and kept until Free.
    SIZE* size;
};

// Items the first ScriptItemize attempt has room for; Itemize doubles this on each E_OUTOFMEMORY.
constexpr int kFirstItemRoom = 255;

// Releases the analysis and everything it holds, including when ScriptStringAnalyse stopped
// partway. Per-item arrays are visited only when the glyphs array exists, and then over all
// itemCount entries.
void Free(StringAnalysis* analysis)
{
    ScriptCache_Free(static_cast<ScriptCache*>(analysis->cache));
    if (analysis->glyphs)
        for (int i = 0; i < analysis->itemCount; ++i) {
            ItemGlyphs& item = analysis->glyphs[i];
            GameMemory_Free(item.glyphs);
            GameMemory_Free(item.clusters);
            GameMemory_Free(item.advances);
            GameMemory_Free(item.attributes);
            GameMemory_Free(item.offsets);
            GameMemory_Free(item.abc);
        }
    GameMemory_Free(analysis->glyphs);
    GameMemory_Free(analysis->items);
    GameMemory_Free(analysis->logAttributes);
    GameMemory_Free(analysis->size);
    GameMemory_Free(analysis);
}

HRESULT Itemize(StringAnalysis* analysis, const WCHAR* string)
{
    // Example: for 600 characters, rooms of 255 and 510 that answer E_OUTOFMEMORY are retried.
    // Room 1020 exceeds the length, so its answer is returned whatever it is.
    for (int room = kFirstItemRoom;; room *= 2) {
        // The previous, too small array is dropped before a larger one is allocated.
        GameMemory_Free(analysis->items);
        // The terminating item after the last.
        analysis->items = static_cast<SCRIPT_ITEM*>(GameMemory_Allocate(std::size_t(room) + 1, sizeof(SCRIPT_ITEM)));
        if (!analysis->items)
            return E_OUTOFMEMORY;
        HRESULT result = Qin_ScriptItemize(string, analysis->length, room, nullptr, nullptr, analysis->items,
                                           &analysis->itemCount);
        if (result == S_OK)
            analysis->items[analysis->itemCount].iCharPos = analysis->length;
        if (result != E_OUTOFMEMORY || room > analysis->length)
            return result;
    }
}

HRESULT ShapeItem(StringAnalysis* analysis, const WCHAR* string, int index)
{
    SCRIPT_ITEM& item = analysis->items[index];
    int count = analysis->items[index + 1].iCharPos - item.iCharPos;
    // Glyph room comes from the character count: 10 characters give 10 × 1.5 + 16 = 31 glyph
    // slots.
    int room = int(count * 1.5 + 16);
    ItemGlyphs& glyphs = analysis->glyphs[index];
    glyphs.clusters = static_cast<WORD*>(GameMemory_Allocate(std::size_t(count), sizeof(WORD)));
    glyphs.attributes = static_cast<SCRIPT_VISATTR*>(GameMemory_Allocate(std::size_t(count), sizeof(SCRIPT_VISATTR)));
    glyphs.glyphs = static_cast<WORD*>(GameMemory_Allocate(std::size_t(room), sizeof(WORD)));
    glyphs.advances = static_cast<int*>(GameMemory_Allocate(std::size_t(room), sizeof(int)));
    glyphs.offsets = static_cast<GOFFSET*>(GameMemory_Allocate(std::size_t(room), sizeof(GOFFSET)));
    glyphs.abc = static_cast<ABC*>(GameMemory_Allocate(1, sizeof(ABC)));
    if (!glyphs.clusters || !glyphs.attributes || !glyphs.glyphs || !glyphs.advances || !glyphs.offsets ||
        !glyphs.abc) {
        Qin_Log(QIN_LOG_ERROR, "ScriptStringAnalyse: no memory for an item of %d characters", count);
        return E_OUTOFMEMORY;
    }
    // Without a device context the arrays are allocated but nothing is shaped or placed;
    // ScriptStringOut later refuses such an analysis with E_INVALIDARG.
    if (!analysis->hdc)
        return S_OK;
    // Shapes this item's characters with the item's own SCRIPT_ANALYSIS and the analysis-wide
    // cache. Placement then fills advances, offsets and abc from the glyphs just made.
    HRESULT result = Qin_ScriptShape(analysis->hdc, &analysis->cache, string + item.iCharPos, count, room, &item.a,
                                     glyphs.glyphs, glyphs.clusters, glyphs.attributes, &glyphs.count);
    if (result != S_OK)
        return result;
    return Qin_ScriptPlace(analysis->hdc, &analysis->cache, glyphs.glyphs, glyphs.count, glyphs.attributes, &item.a,
                           glyphs.advances, glyphs.offsets, glyphs.abc);
}

int TotalGlyphs(const StringAnalysis& analysis)
{
    int total = 0;
    for (int i = 0; i < analysis.itemCount; ++i)
        total += analysis.glyphs[i].count;
    return total;
}

} // namespace

HRESULT WINAPI Qin_ScriptStringAnalyse(HDC hdc, const void* string, int length, int, int charset, DWORD flags, int,
                                       SCRIPT_CONTROL*, SCRIPT_STATE*, const int*, void*, const BYTE*,
                                       SCRIPT_STRING_ANALYSIS* result)
{
    // Only Unicode text (charset -1) is accepted, and SSA_GLYPHS needs a device context to shape
    // with.
    if (charset != -1 || length < 1 || !string || !result || ((flags & SSA_GLYPHS) && !hdc)) {
        Qin_Log(QIN_LOG_DEBUG, "ScriptStringAnalyse: %d characters (charset %d, flags 0x%x) refused", length, charset,
                flags);
        return E_INVALIDARG;
    }
    const WCHAR* text = static_cast<const WCHAR*>(string);
    auto* analysis = static_cast<StringAnalysis*>(GameMemory_Allocate(1, sizeof(StringAnalysis)));
    if (!analysis)
        return E_OUTOFMEMORY;
    analysis->hdc = hdc;
    analysis->length = length;
    HRESULT outcome = Itemize(analysis, text);
    if (outcome == S_OK) {
        analysis->logAttributes = static_cast<SCRIPT_LOGATTR*>(GameMemory_Allocate(std::size_t(length), 1));
        analysis->glyphs =
            static_cast<ItemGlyphs*>(GameMemory_Allocate(std::size_t(analysis->itemCount), sizeof(ItemGlyphs)));
        outcome = analysis->logAttributes && analysis->glyphs ? S_OK : E_OUTOFMEMORY;
    }
    if (outcome == S_OK) {
        ScriptItems_Break(text, length, analysis->logAttributes);
        // Stops at the first item that fails; Free then releases the items already shaped along
        // with the rest.
        for (int i = 0; i < analysis->itemCount && outcome == S_OK; ++i)
            outcome = ShapeItem(analysis, text, i);
    }
    if (outcome != S_OK) {
        Free(analysis);
        return outcome;
    }
    *result = analysis;
    return S_OK;
}

HRESULT WINAPI Qin_ScriptStringOut(SCRIPT_STRING_ANALYSIS handle, int x, int y, UINT options, const RECT* rect, int,
                                   int, BOOL)
{
    auto* analysis = static_cast<StringAnalysis*>(handle);
    if (!analysis)
        return E_INVALIDARG;
    int total = TotalGlyphs(*analysis);
    // Every item's glyphs are copied into one run, with at least one slot so the allocation is
    // never empty.
    WORD* glyphs = static_cast<WORD*>(GameMemory_Allocate(1, std::size_t(total > 0 ? total : 1) * sizeof(WORD)));
    if (!glyphs)
        return E_OUTOFMEMORY;
    int at = 0;
    for (int i = 0; i < analysis->itemCount; ++i)
        for (int g = 0; g < analysis->glyphs[i].count; ++g)
            glyphs[at++] = analysis->glyphs[i].glyphs[g];
    analysis->items[0].a.bits &= WORD(~SCRIPT_ANALYSIS_NO_GLYPH_INDEX);
    HRESULT result = E_INVALIDARG;
    // Drawing needs a device context and placed glyphs; otherwise the answer stays E_INVALIDARG.
    if (analysis->hdc && analysis->glyphs[0].advances) {
        // Only the clipping and opaque bits of the caller's options pass on. ETO_GLYPH_INDEX makes
        // ExtTextOutW read the copied run as glyph indices, which is why the run is passed as a
        // wide string.
        UINT drawOptions = (options & (ETO_CLIPPED | ETO_OPAQUE)) | ETO_GLYPH_INDEX;
        result = Qin_ExtTextOutW(analysis->hdc, x, y, drawOptions, rect, reinterpret_cast<LPCWSTR>(glyphs),
                                 UINT(total), nullptr)
                     ? S_OK
                     : S_FALSE;
    }
    GameMemory_Free(glyphs);
    return result;
}

HRESULT WINAPI Qin_ScriptStringCPtoX(SCRIPT_STRING_ANALYSIS handle, int cp, BOOL trailing, int* x)
{
    auto* analysis = static_cast<StringAnalysis*>(handle);
    // A null handle or null output answers S_OK without writing x.
    if (!analysis || !x)
        return S_OK;
    // Positions are checked against the glyph total, which counts one glyph per character. An
    // out-of-range position is remembered for ScriptStringFree.
    if (cp < 0 || cp >= TotalGlyphs(*analysis)) {
        analysis->invalidIndex = 1;
        return E_INVALIDARG;
    }
    int position = 0, glyph = 0;
    // Example: with advances 5, 7, 6 and cp 1, the leading edge sums glyph 0 only, giving x = 5;
    // the trailing edge sums glyphs 0 and 1, giving x = 12.
    int last = trailing ? cp : cp - 1;
    for (int i = 0; i < analysis->itemCount; ++i)
        for (int g = 0; g < analysis->glyphs[i].count; ++g, ++glyph)
            if (glyph <= last)
                position += analysis->glyphs[i].advances[g];
    *x = position;
    return S_OK;
}

const SIZE* WINAPI Qin_ScriptString_pSize(SCRIPT_STRING_ANALYSIS handle)
{
    auto* analysis = static_cast<StringAnalysis*>(handle);
    if (!analysis)
        return nullptr;
    // The size is computed once; later calls return the same pointer, which stays valid until
    // ScriptStringFree.
    if (analysis->size)
        return analysis->size;
    // The height comes from the cache's font metrics, so there is no size without a cache.
    if (!analysis->cache)
        return nullptr;
    auto* size = static_cast<SIZE*>(GameMemory_Allocate(1, sizeof(SIZE)));
    if (!size)
        return nullptr;
    size->cx = 0;
    // Width is the sum of every glyph's advance across all items.
    for (int i = 0; i < analysis->itemCount; ++i)
        for (int g = 0; g < analysis->glyphs[i].count; ++g)
            size->cx += analysis->glyphs[i].advances[g];
    size->cy = static_cast<ScriptCache*>(analysis->cache)->metrics.tmHeight;
    analysis->size = size;
    return size;
}

HRESULT WINAPI Qin_ScriptStringFree(SCRIPT_STRING_ANALYSIS* handle)
{
    if (!handle || !*handle)
        return E_INVALIDARG;
    auto* analysis = static_cast<StringAnalysis*>(*handle);
    // Read before Free destroys the analysis; the caller's handle itself is not cleared.
    bool invalid = analysis->invalidIndex != 0;
    Free(analysis);
    return invalid ? E_INVALIDARG : S_OK;
}
