// Windows types, structures and constants of Uniscribe (usp10.dll), as
// 32-bit Windows code sees them. The bit fields are kept as whole words
// with accessors, so that their layout does not depend on the compiler.
#pragma once

#include "common/wintext.h"

using SCRIPT_CACHE = void*;
using SCRIPT_STRING_ANALYSIS = void*;

// SCRIPT_STATE: uBidiLevel:5, fOverrideDirection:1, fInhibitSymSwap:1,
// fCharShape:1, fDigitSubstitute:1, fInhibitLigate:1, fDisplayZWG:1,
// fArabicNumContext:1, fGcpClusters:1, fReserved:1, fEngineReserved:2.
struct SCRIPT_STATE {
    WORD bits;
};
static_assert(sizeof(SCRIPT_STATE) == 2);
constexpr WORD SCRIPT_STATE_BIDI_LEVEL_MASK = 0x001F;
constexpr WORD SCRIPT_STATE_DIGIT_SUBSTITUTE = 0x0100;

// SCRIPT_ANALYSIS: eScript:10, fRTL:1, fLayoutRTL:1, fLinkBefore:1,
// fLinkAfter:1, fLogicalOrder:1, fNoGlyphIndex:1; then the SCRIPT_STATE.
struct SCRIPT_ANALYSIS {
    WORD bits;
    SCRIPT_STATE s;
};
static_assert(sizeof(SCRIPT_ANALYSIS) == 4);
constexpr WORD SCRIPT_ANALYSIS_SCRIPT_MASK = 0x03FF;
constexpr WORD SCRIPT_ANALYSIS_RTL = 0x0400;
constexpr WORD SCRIPT_ANALYSIS_NO_GLYPH_INDEX = 0x8000;

struct SCRIPT_ITEM {
    int iCharPos;
    SCRIPT_ANALYSIS a;
};
static_assert(sizeof(SCRIPT_ITEM) == 8);

// SCRIPT_CONTROL: uDefaultLanguage:16, fContextDigits:1, fInvertPreBoundDir:1,
// fInvertPostBoundDir:1, fLinkStringBefore:1, fLinkStringAfter:1,
// fNeutralOverride:1, fNumericOverride:1, fLegacyBidiClass:1,
// fMergeNeutralItems:1, fReserved:7.
struct SCRIPT_CONTROL {
    DWORD bits;
};
static_assert(sizeof(SCRIPT_CONTROL) == 4);
constexpr DWORD SCRIPT_CONTROL_LANGUAGE_MASK = 0xFFFF;
constexpr DWORD SCRIPT_CONTROL_CONTEXT_DIGITS = 0x10000;

// SCRIPT_VISATTR: uJustification:4, fClusterStart:1, fDiacritic:1,
// fZeroWidth:1, fReserved:1, fShapeReserved:8.
struct SCRIPT_VISATTR {
    WORD bits;
};
static_assert(sizeof(SCRIPT_VISATTR) == 2);
constexpr WORD SCRIPT_JUSTIFY_CHARACTER = 2;
constexpr WORD SCRIPT_JUSTIFY_BLANK = 4;
constexpr WORD SCRIPT_VISATTR_CLUSTER_START = 0x10;

struct GOFFSET {
    LONG du;
    LONG dv;
};
static_assert(sizeof(GOFFSET) == 8);

// SCRIPT_LOGATTR: fSoftBreak:1, fWhiteSpace:1, fCharStop:1, fWordStop:1,
// fInvalid:1, fReserved:3.
struct SCRIPT_LOGATTR {
    BYTE bits;
};
static_assert(sizeof(SCRIPT_LOGATTR) == 1);
constexpr BYTE SCRIPT_LOGATTR_SOFT_BREAK = 0x01;
constexpr BYTE SCRIPT_LOGATTR_WHITE_SPACE = 0x02;
constexpr BYTE SCRIPT_LOGATTR_CHAR_STOP = 0x04;
constexpr BYTE SCRIPT_LOGATTR_WORD_STOP = 0x08;

// SCRIPT_PROPERTIES: langid:16, fNumeric:1, fComplex:1,
// fNeedsWordBreaking:1, fNeedsCaretInfo:1, bCharSet:8, fControl:1,
// fPrivateUseArea:1, fNeedsCharacterJustify:1, fInvalidGlyph:1; then
// fInvalidLogAttr:1, fCDM:1, fAmbiguousCharSet:1, fClusterSizeVaries:1,
// fRejectInvalid:1.
struct SCRIPT_PROPERTIES {
    DWORD bits;
    DWORD moreBits;
};
static_assert(sizeof(SCRIPT_PROPERTIES) == 8);
constexpr DWORD SCRIPT_PROPERTIES_NUMERIC = 1u << 16;
constexpr DWORD SCRIPT_PROPERTIES_COMPLEX = 1u << 17;
constexpr DWORD SCRIPT_PROPERTIES_NEEDS_CARET_INFO = 1u << 19;
constexpr unsigned SCRIPT_PROPERTIES_CHARSET_SHIFT = 20;
constexpr DWORD SCRIPT_PROPERTIES_CONTROL = 1u << 28;

struct SCRIPT_FONTPROPERTIES {
    int cBytes;
    WORD wgBlank;
    WORD wgDefault;
    WORD wgInvalid;
    WORD wgKashida;
    int iKashidaWidth;
};
static_assert(sizeof(SCRIPT_FONTPROPERTIES) == 16);

// SCRIPT_DIGITSUBSTITUTE: NationalDigitLanguage:16,
// TraditionalDigitLanguage:16; DigitSubstitute:8; dwReserved.
struct SCRIPT_DIGITSUBSTITUTE {
    DWORD languages;
    DWORD substitute;
    DWORD dwReserved;
};
static_assert(sizeof(SCRIPT_DIGITSUBSTITUTE) == 12);
constexpr DWORD SCRIPT_DIGITSUBSTITUTE_NONE = 1;

constexpr DWORD SSA_GLYPHS = 0x80;

constexpr HRESULT USP_E_SCRIPT_NOT_IN_FONT = HRESULT(0x80040200);
