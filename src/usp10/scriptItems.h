// Uniscribe's analysis of text without a font: script runs, break
// opportunities, script properties and digit substitution. Every run is
// laid out left to right, one glyph per character; nothing is shaped,
// reordered or justified.
#pragma once

#include "common/winerror.h"
#include "common/winuniscribe.h"
#include "kernel32/strings/localeTypes.h"

// The script numbers ScriptItemize hands out.
enum ScriptNumber : WORD {
    kScriptNeutral = 0,
    kScriptLatin = 1,
    kScriptDigits = 5,
    kScriptArabic = 6,
    kScriptCarriageReturn = 22,
    kScriptLineFeed = 23,
};
constexpr int kScriptCount = 74;

// The log attributes ScriptBreak gives, for callers that have a string.
void ScriptItems_Break(const WCHAR* chars, int count, SCRIPT_LOGATTR* attributes);

HRESULT WINAPI Qin_ScriptItemize(const WCHAR* chars, int count, int maxItems, const SCRIPT_CONTROL* control,
                                 const SCRIPT_STATE* state, SCRIPT_ITEM* items, int* itemCount);
HRESULT WINAPI Qin_ScriptBreak(const WCHAR* chars, int count, const SCRIPT_ANALYSIS* analysis,
                               SCRIPT_LOGATTR* attributes);
HRESULT WINAPI Qin_ScriptGetProperties(const SCRIPT_PROPERTIES*** properties, int* count);
HRESULT WINAPI Qin_ScriptRecordDigitSubstitution(LCID locale, SCRIPT_DIGITSUBSTITUTE* substitute);
HRESULT WINAPI Qin_ScriptApplyDigitSubstitution(const SCRIPT_DIGITSUBSTITUTE* substitute, SCRIPT_CONTROL* control,
                                                SCRIPT_STATE* state);
HRESULT WINAPI Qin_ScriptJustify(const SCRIPT_VISATTR* attributes, const int* advances, int glyphCount, int dx,
                                 int minKashida, int* justified);
