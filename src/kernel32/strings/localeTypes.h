// Windows types, constants and structures of code pages, locales and the
// locale formatters, as 32-bit Windows code sees them.
#pragma once

#include "common/wintypes.h"

#include <cstddef>

using LCID = DWORD;
using LCTYPE = DWORD;
using LANGID = WORD;

// Code pages.
constexpr UINT CP_ACP = 0;
// CP_OEMCP, CP_THREAD_ACP and CP_ACP are aliases that ResolveCodePage in strings.cpp turns into
// 850, 1252 and 1252. CP_MACCP passes through unresolved, and Qin_IsValidCodePage rejects all
// four.
constexpr UINT CP_OEMCP = 1;
constexpr UINT CP_MACCP = 2;
constexpr UINT CP_THREAD_ACP = 3;
// Neither CP_SYMBOL nor CP_UTF7 is convertible. ConvertibleCodePage logs an error for them and
// converts their text as US-ASCII.
constexpr UINT CP_SYMBOL = 42;
constexpr UINT CP_UTF7 = 65000;
constexpr UINT CP_UTF8 = 65001;

// With MB_ERR_INVALID_CHARS, MultiByteToWideChar fails with ERROR_NO_UNICODE_TRANSLATION whenever
// any byte had to be replaced. WC_ERR_INVALID_CHARS does the same for WideCharToMultiByte, but
// only when converting to UTF-8.
constexpr DWORD MB_ERR_INVALID_CHARS = 0x8;
constexpr DWORD WC_ERR_INVALID_CHARS = 0x80;

constexpr UINT MAX_LEADBYTES = 12;
constexpr UINT MAX_DEFAULTCHAR = 2;

// The asserts pin the 32-bit layout. The fields take 4 + 2 + 12 = 18 bytes, and the UINT alignment
// pads the struct to 20.
struct CPINFO {
    UINT MaxCharSize;
    BYTE DefaultChar[MAX_DEFAULTCHAR];
    BYTE LeadByte[MAX_LEADBYTES];
};
static_assert(sizeof(CPINFO) == 20);
static_assert(offsetof(CPINFO, LeadByte) == 6);

// The first 18 bytes match CPINFO, which lets Qin_GetCPInfoExA copy them in one block. The WCHAR
// sits at 18, CodePage is aligned to 20, and the name starts at 24, filling 284 - 24 = 260 bytes.
struct CPINFOEXA {
    UINT MaxCharSize;
    BYTE DefaultChar[MAX_DEFAULTCHAR];
    BYTE LeadByte[MAX_LEADBYTES];
    WCHAR UnicodeDefaultChar;
    UINT CodePage;
    CHAR CodePageName[MAX_PATH];
};
static_assert(sizeof(CPINFOEXA) == 284);
static_assert(offsetof(CPINFOEXA, UnicodeDefaultChar) == 18);
static_assert(offsetof(CPINFOEXA, CodePage) == 20);
static_assert(offsetof(CPINFOEXA, CodePageName) == 24);

// Locale identifiers.
constexpr LCID LOCALE_NEUTRAL = 0x0000;
// The comparison and mapping functions in stringComparison.cpp take an LCID but never read it.
constexpr LCID LOCALE_INVARIANT = 0x007F;
constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
constexpr LCID LOCALE_CUSTOM_DEFAULT = 0x0C00;
constexpr LCID LOCALE_CUSTOM_UNSPECIFIED = 0x1000;
constexpr LCID LOCALE_CUSTOM_UI_DEFAULT = 0x1400;
// English (United Kingdom): the one locale the runtime offers.
constexpr LCID kEmulatedLCID = 0x0809;

// Locale information types and their flags.
constexpr LCTYPE LOCALE_ILANGUAGE = 0x01;
// The low values select one piece of locale information. The bits from 0x10000000 up are flags
// ORed onto such a value.
constexpr LCTYPE LOCALE_SLANGUAGE = 0x02;
constexpr LCTYPE LOCALE_SABBREVLANGNAME = 0x03;
constexpr LCTYPE LOCALE_IDEFAULTCODEPAGE = 0x0B;
constexpr LCTYPE LOCALE_SLIST = 0x0C;
constexpr LCTYPE LOCALE_SDECIMAL = 0x0E;
constexpr LCTYPE LOCALE_STHOUSAND = 0x0F;
constexpr LCTYPE LOCALE_SGROUPING = 0x10;
constexpr LCTYPE LOCALE_IDIGITS = 0x11;
constexpr LCTYPE LOCALE_ILZERO = 0x12;
constexpr LCTYPE LOCALE_SCURRENCY = 0x14;
constexpr LCTYPE LOCALE_SMONDECIMALSEP = 0x16;
constexpr LCTYPE LOCALE_SMONTHOUSANDSEP = 0x17;
constexpr LCTYPE LOCALE_SMONGROUPING = 0x18;
constexpr LCTYPE LOCALE_ICURRDIGITS = 0x19;
constexpr LCTYPE LOCALE_ICURRENCY = 0x1B;
constexpr LCTYPE LOCALE_INEGCURR = 0x1C;
constexpr LCTYPE LOCALE_SSHORTDATE = 0x1F;
constexpr LCTYPE LOCALE_SLONGDATE = 0x20;
constexpr LCTYPE LOCALE_S1159 = 0x28;
constexpr LCTYPE LOCALE_S2359 = 0x29;
constexpr LCTYPE LOCALE_SDAYNAME1 = 0x2A;
constexpr LCTYPE LOCALE_SABBREVDAYNAME1 = 0x31;
constexpr LCTYPE LOCALE_SMONTHNAME1 = 0x38;
constexpr LCTYPE LOCALE_SABBREVMONTHNAME1 = 0x44;
constexpr LCTYPE LOCALE_SNEGATIVESIGN = 0x51;
constexpr LCTYPE LOCALE_STIMEFORMAT = 0x1003;
constexpr LCTYPE LOCALE_IDEFAULTANSICODEPAGE = 0x1004;
constexpr LCTYPE LOCALE_SYEARMONTH = 0x1006;
constexpr LCTYPE LOCALE_INEGNUMBER = 0x1010;
constexpr LCTYPE LOCALE_RETURN_GENITIVE_NAMES = 0x10000000;
constexpr LCTYPE LOCALE_RETURN_NUMBER = 0x20000000;
// CompareStringW also accepts LOCALE_USE_CP_ACP as a comparison flag, and it has no effect there.
constexpr LCTYPE LOCALE_USE_CP_ACP = 0x40000000;
constexpr LCTYPE LOCALE_NOUSEROVERRIDE = 0x80000000;

// String comparison.
constexpr DWORD NORM_IGNORECASE = 0x1;
// CompareStringW rejects any bit outside these flags plus LOCALE_USE_CP_ACP. It accepts
// NORM_IGNOREKANATYPE and NORM_IGNOREWIDTH but only logs a warning about them.
constexpr DWORD NORM_IGNORENONSPACE = 0x2;
constexpr DWORD NORM_IGNORESYMBOLS = 0x4;
constexpr DWORD SORT_STRINGSORT = 0x1000;
constexpr DWORD NORM_IGNOREKANATYPE = 0x10000;
constexpr DWORD NORM_IGNOREWIDTH = 0x20000;
constexpr DWORD NORM_LINGUISTIC_CASING = 0x10000000;
// The results are 1, 2 and 3, so 0 stays free to signal failure. Subtracting 2 gives a C-style
// sign.
constexpr int CSTR_LESS_THAN = 1;
constexpr int CSTR_EQUAL = 2;
constexpr int CSTR_GREATER_THAN = 3;

// Case mapping.
constexpr DWORD LCMAP_LOWERCASE = 0x100;
constexpr DWORD LCMAP_UPPERCASE = 0x200;
constexpr DWORD LCMAP_SORTKEY = 0x400;
constexpr DWORD LCMAP_LINGUISTIC_CASING = 0x01000000;

// Character types.
constexpr DWORD CT_CTYPE1 = 1;
constexpr DWORD CT_CTYPE2 = 2;
constexpr DWORD CT_CTYPE3 = 4;
// Every C1 bit lies below 0x1000, so C1 bits fit into the low 12 bits of the character-type word.
constexpr WORD C1_UPPER = 0x1;
constexpr WORD C1_LOWER = 0x2;
constexpr WORD C1_DIGIT = 0x4;
constexpr WORD C1_SPACE = 0x8;
constexpr WORD C1_PUNCT = 0x10;
constexpr WORD C1_CNTRL = 0x20;
constexpr WORD C1_BLANK = 0x40;
constexpr WORD C1_XDIGIT = 0x80;
constexpr WORD C1_ALPHA = 0x100;
constexpr WORD C1_DEFINED = 0x200;
// No table stores C3 bits. CharType3 computes them from the C1 space and alpha bits and from fixed
// ranges of units.
constexpr WORD C3_SYMBOL = 0x8;
constexpr WORD C3_KATAKANA = 0x10;
constexpr WORD C3_HIRAGANA = 0x20;
constexpr WORD C3_HALFWIDTH = 0x40;
constexpr WORD C3_FULLWIDTH = 0x80;
constexpr WORD C3_IDEOGRAPH = 0x100;
constexpr WORD C3_KASHIDA = 0x200;
constexpr WORD C3_ALPHA = 0x8000;

// Number and currency formats handed to GetNumberFormatW and
// GetCurrencyFormatW.
struct NUMBERFMTW {
    UINT NumDigits;
    UINT LeadingZero;
    UINT Grouping;
    LPWSTR lpDecimalSep;
    LPWSTR lpThousandSep;
    UINT NegativeOrder;
};
static_assert(sizeof(NUMBERFMTW) == 24);
static_assert(offsetof(NUMBERFMTW, lpDecimalSep) == 12);
static_assert(offsetof(NUMBERFMTW, NegativeOrder) == 20);

// This adds PositiveOrder and the currency symbol after the NUMBERFMTW fields, bringing the size
// to 32.
struct CURRENCYFMTW {
    UINT NumDigits;
    UINT LeadingZero;
    UINT Grouping;
    LPWSTR lpDecimalSep;
    LPWSTR lpThousandSep;
    UINT NegativeOrder;
    UINT PositiveOrder;
    LPWSTR lpCurrencySymbol;
};
static_assert(sizeof(CURRENCYFMTW) == 32);
static_assert(offsetof(CURRENCYFMTW, PositiveOrder) == 24);
static_assert(offsetof(CURRENCYFMTW, lpCurrencySymbol) == 28);

// The same formats with texts in the ANSI code page.
struct NUMBERFMTA {
    UINT NumDigits;
    UINT LeadingZero;
    UINT Grouping;
    LPSTR lpDecimalSep;
    LPSTR lpThousandSep;
    UINT NegativeOrder;
};
static_assert(sizeof(NUMBERFMTA) == 24);

// The layout matches CURRENCYFMTW, including the size of 32.
struct CURRENCYFMTA {
    UINT NumDigits;
    UINT LeadingZero;
    UINT Grouping;
    LPSTR lpDecimalSep;
    LPSTR lpThousandSep;
    UINT NegativeOrder;
    UINT PositiveOrder;
    LPSTR lpCurrencySymbol;
};
static_assert(sizeof(CURRENCYFMTA) == 32);

// Time and date pictures.
constexpr DWORD TIME_NOMINUTESORSECONDS = 0x1;
constexpr DWORD TIME_NOSECONDS = 0x2;
constexpr DWORD TIME_NOTIMEMARKER = 0x4;
constexpr DWORD TIME_FORCE24HOURFORMAT = 0x8;
constexpr DWORD DATE_SHORTDATE = 0x1;
constexpr DWORD DATE_LONGDATE = 0x2;
constexpr DWORD DATE_YEARMONTH = 0x8;
constexpr DWORD DATE_LTRREADING = 0x10;
constexpr DWORD DATE_RTLREADING = 0x20;
