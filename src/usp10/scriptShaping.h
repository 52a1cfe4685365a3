// Uniscribe's font side: what a SCRIPT_CACHE points to, glyphs and widths
// through GDI, and drawing glyphs through ExtTextOutW.
#pragma once

#include "common/wingdi.h"
#include "common/winerror.h"
#include "common/winuniscribe.h"

// The font a cache was made with, and the glyph indices and ABC widths
// already asked of GDI, in pages of 256 by the high byte of the character
// (glyph pages) or of the glyph (width pages). A glyph 0 or an all-zero ABC
// is not known yet.
struct ScriptCache {
    LOGFONTW font;
    TEXTMETRICW metrics;
    WORD* glyphPages[256];
    ABC* widthPages[256];
};

// The cache a SCRIPT_CACHE names, made with the DC's font when it is null.
HRESULT ScriptCache_Get(HDC hdc, SCRIPT_CACHE* handle, ScriptCache** cache);
void ScriptCache_Free(ScriptCache* cache);

HRESULT WINAPI Qin_ScriptShape(HDC hdc, SCRIPT_CACHE* cache, const WCHAR* chars, int count, int maxGlyphs,
                               SCRIPT_ANALYSIS* analysis, WORD* glyphs, WORD* clusters, SCRIPT_VISATTR* attributes,
                               int* glyphCount);
HRESULT WINAPI Qin_ScriptPlace(HDC hdc, SCRIPT_CACHE* cache, const WORD* glyphs, int count,
                               const SCRIPT_VISATTR* attributes, SCRIPT_ANALYSIS* analysis, int* advances,
                               GOFFSET* offsets, ABC* abc);
HRESULT WINAPI Qin_ScriptTextOut(HDC hdc, SCRIPT_CACHE* cache, int x, int y, UINT options, const RECT* rect,
                                 const SCRIPT_ANALYSIS* analysis, const WCHAR* reserved, int reserved2,
                                 const WORD* glyphs, int count, const int* advances, const int* justify,
                                 const GOFFSET* offsets);
HRESULT WINAPI Qin_ScriptGetFontProperties(HDC hdc, SCRIPT_CACHE* cache, SCRIPT_FONTPROPERTIES* properties);
HRESULT WINAPI Qin_ScriptFreeCache(SCRIPT_CACHE* cache);
