// Uniscribe's whole-string functions over ScriptItemize, ScriptShape and
// ScriptPlace: one left-to-right run of one glyph per character.
#pragma once

#include "common/wingdi.h"
#include "common/winerror.h"
#include "common/winuniscribe.h"

// charset must be -1. glyphs, requiredWidth, control, state, dx, tabs and inClass are accepted but
// never read.
HRESULT WINAPI Qin_ScriptStringAnalyse(HDC hdc, const void* string, int length, int glyphs, int charset,
                                       DWORD flags, int requiredWidth, SCRIPT_CONTROL* control, SCRIPT_STATE* state,
                                       const int* dx, void* tabs, const BYTE* inClass,
                                       SCRIPT_STRING_ANALYSIS* result);
// minSelection, maxSelection and disabled are not read.
HRESULT WINAPI Qin_ScriptStringOut(SCRIPT_STRING_ANALYSIS analysis, int x, int y, UINT options, const RECT* rect,
                                   int minSelection, int maxSelection, BOOL disabled);
HRESULT WINAPI Qin_ScriptStringCPtoX(SCRIPT_STRING_ANALYSIS analysis, int cp, BOOL trailing, int* x);
const SIZE* WINAPI Qin_ScriptString_pSize(SCRIPT_STRING_ANALYSIS analysis);
// Frees the analysis and answers E_INVALIDARG if a CPtoX call on it was out of range.
HRESULT WINAPI Qin_ScriptStringFree(SCRIPT_STRING_ANALYSIS* analysis);
