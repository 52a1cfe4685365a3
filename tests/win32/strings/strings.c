/* Code pages, comparisons, case mapping, character types and locale text
   as a Windows program sees them under the English (United Kingdom)
   locale with the 1252 ANSI code page. Each table row holds what Windows
   documents or answers for it. */
#include "qintest.h"

/* English (United Kingdom) language identifier for every locale call below. */
#define UK 0x0809

/* Compares exactly count bytes and does not stop at a zero byte, so the terminators are checked
   too when count includes them. */
static int SameBytes(const char *a, const char *b, int count)
{
    for (int i = 0; i < count; ++i)
        if (a[i] != b[i])
            return 0;
    return 1;
}

static int SameWide(const WCHAR *a, const WCHAR *b, int count)
{
    for (int i = 0; i < count; ++i)
        if (a[i] != b[i])
            return 0;
    return 1;
}

/* Bytes of a code page to UTF-16 and back again. Counts include the
   terminator (the inputs are given with -1). */
struct Conversion {
    const char *name;
    UINT codePage;
    const char *bytes;
    int byteCount;
    const WCHAR *wide;
    int wideCount;
};

static void Conversions(void)
{
    static const struct Conversion rows[] = {
        {"utf8-pound-e-euro", CP_UTF8, "\xC2\xA3\xC3\xA9\xE2\x82\xAC", 8, L"\u00A3\u00E9\u20AC", 4},
        {"utf8-surrogate-pair", CP_UTF8, "\xF0\x9F\x98\x80", 5, L"\xD83D\xDE00", 3},
        {"cp1252-pound-e-euro", 1252, "\xA3\xE9\x80", 4, L"\u00A3\u00E9\u20AC", 4},
        {"acp-is-1252", CP_ACP, "\xA3\xE9\x80", 4, L"\u00A3\u00E9\u20AC", 4},
        {"cp1250-l-stroke-e-euro", 1250, "\xA3\xE9\x80", 4, L"\u0141\u00E9\u20AC", 4},
        {"ascii", 1252, "Hello", 6, L"Hello", 6},
    };
    for (unsigned i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        const struct Conversion *r = &rows[i];
        WCHAR wide[16];
        char bytes[16];
        /* The first call, with a null buffer and size 0, returns only the size needed; the second
           must agree with it and write that many characters. */
        int wideSize = MultiByteToWideChar(r->codePage, 0, r->bytes, -1, NULL, 0);
        int wideDone = MultiByteToWideChar(r->codePage, 0, r->bytes, -1, wide, 16);
        qintest_check(wideSize == r->wideCount && wideDone == r->wideCount && SameWide(wide, r->wide, wideDone),
                      r->name, "to UTF-16", wideDone);
        int byteSize = WideCharToMultiByte(r->codePage, 0, r->wide, -1, NULL, 0, NULL, NULL);
        int byteDone = WideCharToMultiByte(r->codePage, 0, r->wide, -1, bytes, 16, NULL, NULL);
        /* Each row is checked both ways, so the conversion back from UTF-16 must reproduce the
           original bytes exactly. */
        qintest_check(byteSize == r->byteCount && byteDone == r->byteCount && SameBytes(bytes, r->bytes, byteDone),
                      r->name, "from UTF-16", byteDone);
    }

    WCHAR wide[4];
    char bytes[4];
    SetLastError(0);
    /* "abcdef" plus its terminator needs 7 characters, so a 4-character buffer fails as a whole
       with 0 rather than returning a partial count. */
    CHECK(MultiByteToWideChar(CP_UTF8, 0, "abcdef", -1, wide, 4) == 0 && GetLastError() == ERROR_INSUFFICIENT_BUFFER,
          "to-wide-short-buffer");
    SetLastError(0);
    CHECK(WideCharToMultiByte(1252, 0, L"abcdef", -1, bytes, 4, NULL, NULL) == 0 &&
              GetLastError() == ERROR_INSUFFICIENT_BUFFER,
          "to-bytes-short-buffer");
    /* With a count instead of -1, only those 2 bytes are read, and no terminator is added or
       counted. */
    CHECK_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 2, NULL, 0), 2, "counted-input-has-no-terminator");
    SetLastError(0);
    /* MB_ERR_INVALID_CHARS makes the incomplete sequence in the middle refuse the whole conversion
       with ERROR_NO_UNICODE_TRANSLATION. */
    CHECK(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xC3(", -1, wide, 4) == 0 &&
              GetLastError() == ERROR_NO_UNICODE_TRANSLATION,
          "utf8-invalid-refused");
    /* The broken byte gives one stand-in character; its neighbours stay. */
    CHECK(MultiByteToWideChar(CP_UTF8, 0, "a\xC3(", -1, wide, 4) == 4 && wide[0] == 'a' && wide[2] == '(',
          "utf8-invalid-replaced");
    BOOL usedDefault = FALSE;
    /* U+0141 has no byte in 1252, so it becomes the default '?' and usedDefault is set; the 3
       counts '?', 'x' and the terminator. */
    int done = WideCharToMultiByte(1252, 0, L"\u0141x", -1, bytes, 4, NULL, &usedDefault);
    CHECK(done == 3 && bytes[0] == '?' && bytes[1] == 'x' && usedDefault, "cp1252-unmappable-default");
    /* A count of 1 means no terminator, so only one byte is written, and the given "*" replaces
       '?' as the default. */
    done = WideCharToMultiByte(1252, 0, L"\u0141", 1, bytes, 4, "*", &usedDefault);
    CHECK(done == 1 && bytes[0] == '*', "cp1252-given-default");
    CHECK_EQ(GetACP(), 1252, "ansi-code-page");
}

struct Comparison {
    const char *name;
    DWORD flags;
    const char *first;
    int firstCount;
    const char *second;
    int result;
};

static void Comparisons(void)
{
    /* CompareStringA returns CSTR_LESS_THAN, CSTR_EQUAL or CSTR_GREATER_THAN rather than a sign,
       and its order is linguistic rather than by byte value. */
    static const struct Comparison rows[] = {
        {"compare-equal", 0, "abc", -1, "abc", CSTR_EQUAL},
        {"compare-less", 0, "abc", -1, "abd", CSTR_LESS_THAN},
        {"compare-greater", 0, "b", -1, "a", CSTR_GREATER_THAN},
        {"compare-case-matters", 0, "abc", -1, "ABC", CSTR_LESS_THAN},
        {"compare-ignore-case", NORM_IGNORECASE, "abc", -1, "ABC", CSTR_EQUAL},
        {"compare-case-after-letters", 0, "a", -1, "B", CSTR_LESS_THAN},
        {"compare-prefix-shorter", 0, "ab", -1, "abc", CSTR_LESS_THAN},
        {"compare-counted", 0, "abcdef", 3, "abc", CSTR_EQUAL},
        {"compare-accent-ignored", NORM_IGNORENONSPACE, "\xE9", -1, "e", CSTR_EQUAL},
    };
    for (unsigned i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        const struct Comparison *r = &rows[i];
        int result = CompareStringA(UK, r->flags, r->first, r->firstCount, r->second, -1);
        qintest_check(result == r->result, r->name, "CompareStringA", result);
    }
    CHECK(lstrcmpiA("Hello", "hELLO") == 0, "lstrcmpi-equal");
    /* lstrcmp results are checked by their sign, unlike the CSTR_ constants above. */
    CHECK(lstrcmpA("abc", "abd") < 0 && lstrcmpA("b", "a") > 0 && lstrcmpA("same", "same") == 0, "lstrcmp-order");
    CHECK(lstrcmpW(L"zeta", L"alpha") > 0, "lstrcmpW-greater");
    CHECK_EQ(CompareStringW(UK, NORM_IGNORECASE, L"\u00C9T\u00C9", -1, L"\u00E9t\u00E9", -1), CSTR_EQUAL,
             "compare-wide-ignore-case");
}

struct Mapping {
    const char *name;
    DWORD flags;
    const WCHAR *source;
    const WCHAR *expected;
};

static void CaseMapping(void)
{
    static const struct Mapping rows[] = {
        {"upper-accented", LCMAP_UPPERCASE, L"\u00E9t\u00E9 ab", L"\u00C9T\u00C9 AB"},
        {"lower-accented", LCMAP_LOWERCASE, L"\u00C0 B\u00C7", L"\u00E0 b\u00E7"},
        {"upper-keeps-symbols", LCMAP_UPPERCASE, L"1+\u20AC", L"1+\u20AC"},
    };
    for (unsigned i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        const struct Mapping *r = &rows[i];
        WCHAR out[16];
        /* The source is passed with -1, so the expected length counts the terminator; both the
           size query and the mapping must return it. */
        int length = lstrlenW(r->source) + 1;
        int size = LCMapStringW(UK, r->flags, r->source, -1, NULL, 0);
        int done = LCMapStringW(UK, r->flags, r->source, -1, out, 16);
        qintest_check(size == length && done == length && SameWide(out, r->expected, length), r->name,
                      "LCMapStringW", done);
    }
    char bytes[8];
    /* The mapping works on the 1252 bytes directly: both characters change case, and the count of
       3 includes the terminator. */
    CHECK(LCMapStringA(UK, LCMAP_UPPERCASE, "\xE9z", -1, bytes, 8) == 3 && SameBytes(bytes, "\xC9Z", 3),
          "upper-ansi");
}

struct Types {
    const char *name;
    DWORD info;
    WCHAR c;
    WORD type;
};

static void CharacterTypes(void)
{
    /* C1_ flags combine: 'A' is also a hexadecimal digit while 'g' is not, and the tab counts as
       space, blank and control at once. */
    static const struct Types rows[] = {
        {"ctype1-upper", CT_CTYPE1, L'A', C1_UPPER | C1_ALPHA | C1_XDIGIT | C1_DEFINED},
        {"ctype1-lower", CT_CTYPE1, L'g', C1_LOWER | C1_ALPHA | C1_DEFINED},
        {"ctype1-digit", CT_CTYPE1, L'5', C1_DIGIT | C1_XDIGIT | C1_DEFINED},
        {"ctype1-space", CT_CTYPE1, L' ', C1_SPACE | C1_BLANK | C1_DEFINED},
        {"ctype1-tab", CT_CTYPE1, L'\t', C1_SPACE | C1_BLANK | C1_CNTRL | C1_DEFINED},
        {"ctype1-punct", CT_CTYPE1, L'!', C1_PUNCT | C1_DEFINED},
        {"ctype1-accented", CT_CTYPE1, 0x00E9, C1_LOWER | C1_ALPHA | C1_DEFINED},
        {"ctype2-letter", CT_CTYPE2, L'A', C2_LEFTTORIGHT},
        {"ctype2-digit", CT_CTYPE2, L'7', C2_EUROPENUMBER},
        {"ctype2-space", CT_CTYPE2, L' ', C2_WHITESPACE},
    };
    for (unsigned i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        const struct Types *r = &rows[i];
        /* Starting from 0xFFFF means that output which is never written fails the comparison
           instead of matching by chance. */
        WORD type = 0xFFFF;
        /* A count of 1 makes the call write a single WORD of flags into type. */
        BOOL ok = GetStringTypeW(r->info, &r->c, 1, &type);
        qintest_check(ok && type == r->type, r->name, "GetStringTypeW", type);
    }
}

struct LocaleText {
    const char *name;
    LCTYPE type;
    const WCHAR *expected;
};

static void LocaleTexts(void)
{
    static const struct LocaleText rows[] = {
        {"locale-decimal", LOCALE_SDECIMAL, L"."},
        {"locale-thousand", LOCALE_STHOUSAND, L","},
        {"locale-currency", LOCALE_SCURRENCY, L"\u00A3"},
        {"locale-short-date", LOCALE_SSHORTDATE, L"dd/MM/yyyy"},
        {"locale-language", LOCALE_SENGLANGUAGE, L"English"},
        {"locale-ansi-code-page", LOCALE_IDEFAULTANSICODEPAGE, L"1252"},
        {"locale-first-day-name", LOCALE_SDAYNAME1, L"Monday"},
        {"locale-month-name", LOCALE_SMONTHNAME12, L"December"},
    };
    for (unsigned i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        const struct LocaleText *r = &rows[i];
        WCHAR wide[32];
        char bytes[32];
        char expected[32];
        int length = lstrlenW(r->expected) + 1;
        int size = GetLocaleInfoW(UK, r->type, NULL, 0);
        /* The size query names UK, but the read uses the user default locale, so this check also
           requires the user default to be English (United Kingdom). */
        int done = GetLocaleInfoW(LOCALE_USER_DEFAULT, r->type, wide, 32);
        qintest_check(size == length && done == length && SameWide(wide, r->expected, length), r->name, "W", done);
        /* The expected text is converted to 1252 so the A result can be compared byte for byte.
           Each expected string takes one byte per character there, so the A count must equal the W
           count. */
        WideCharToMultiByte(1252, 0, r->expected, -1, expected, 32, NULL, NULL);
        done = GetLocaleInfoA(UK, r->type, bytes, 32);
        qintest_check(done == length && SameBytes(bytes, expected, length), r->name, "A", done);
    }
    DWORD digits = 0;
    /* LOCALE_RETURN_NUMBER writes a DWORD instead of text, and the size is counted in WCHARs, so 2
       covers the DWORD and is also the count returned. */
    CHECK(GetLocaleInfoW(UK, LOCALE_IDIGITS | LOCALE_RETURN_NUMBER, (LPWSTR)&digits, 2) == 2 && digits == 2,
          "locale-number-request");
    WCHAR small[3];
    SetLastError(0);
    /* "English" needs 8 characters with its terminator, more than the 3 given. */
    CHECK(GetLocaleInfoW(UK, LOCALE_SENGLANGUAGE, small, 3) == 0 && GetLastError() == ERROR_INSUFFICIENT_BUFFER,
          "locale-short-buffer");
}

void entry(void)
{
    Conversions();
    Comparisons();
    CaseMapping();
    CharacterTypes();
    LocaleTexts();
    qintest_finish();
}
