/*
 * Checks locale information lookups, string comparison, case mapping, character typing and the
 * lstr helpers for locale 0x0809 and for the default locale identifiers. Each test is either a
 * table of inputs with expected results, or a sequence of calls whose return values and last error
 * codes are checked in turn, with the last error cleared before calls expected to fail. One test
 * raises the log level, triggers a refused lookup and searches the log file in a scratch data
 * folder for the line that names the requested locale.
 */
#include "common/logging.h"
#include "common/winerror.h"
#include "kernel32/strings/strings.h"
#include "kernel32/threads/threads.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// --- locale information ----------------------------------------------------------

TEST(LocaleInfo, TextRequestsInBothForms)
{
    // One text request: the ANSI answer in code page 1252 and the wide answer.
    struct Row {
        LCTYPE type;
        std::string ansi;
        std::u16string wide;
    };
    const Row rows[] = {
        {LOCALE_SDECIMAL, ".", u"."},
        {LOCALE_SLANGUAGE, "English (United Kingdom)", u"English (United Kingdom)"},
        {LOCALE_SCURRENCY, "\xA3", u"\u00A3"}, // the pound sign, one byte in 1252
        {LOCALE_SSHORTDATE, "dd/MM/yyyy", u"dd/MM/yyyy"},
        {LOCALE_SDAYNAME1 + 6, "Sunday", u"Sunday"},
        {LOCALE_SABBREVMONTHNAME1 + 8, "Sep", u"Sep"},
        {LOCALE_STIMEFORMAT | LOCALE_NOUSEROVERRIDE, "HH:mm:ss", u"HH:mm:ss"},
    };
    // The emulated locale, locale 0 and the two default identifiers must all give the same
    // answers.
    for (LCID lcid : {0x0809u, 0u, 0x400u, 0x800u}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.ansi);
            char ansi[64];
            // A zero-size call returns the size needed including the terminator, and a filled call
            // returns that same count.
            ASSERT_EQ(Qin_GetLocaleInfoA(lcid, row.type, nullptr, 0), static_cast<int>(row.ansi.size()) + 1);
            ASSERT_EQ(Qin_GetLocaleInfoA(lcid, row.type, ansi, sizeof(ansi)), static_cast<int>(row.ansi.size()) + 1);
            EXPECT_EQ(std::string(ansi), row.ansi);
            WCHAR wide[64];
            ASSERT_EQ(Qin_GetLocaleInfoW(lcid, row.type, nullptr, 0), static_cast<int>(row.wide.size()) + 1);
            ASSERT_EQ(Qin_GetLocaleInfoW(lcid, row.type, wide, 64), static_cast<int>(row.wide.size()) + 1);
            EXPECT_EQ(std::u16string(wide), row.wide);
        }
    }
}

TEST(LocaleInfo, NumberRequestsInBothForms)
{
    // With LOCALE_RETURN_NUMBER the value comes back as a DWORD in the buffer, and sizes are
    // counted in characters: four for the ANSI form, two for the wide form.
    const std::pair<LCTYPE, DWORD> rows[] = {
        {LOCALE_IDIGITS, 2}, {LOCALE_IDEFAULTANSICODEPAGE, 1252}, {LOCALE_INEGCURR, 1}, {LOCALE_ICURRENCY, 0},
    };
    for (const auto& [type, value] : rows) {
        SCOPED_TRACE(type);
        // Filled with all bits set so a call that wrote nothing fails the comparison.
        DWORD number = 0xFFFFFFFF;
        EXPECT_EQ(Qin_GetLocaleInfoA(0x0809, type | LOCALE_RETURN_NUMBER, nullptr, 0), 4);
        EXPECT_EQ(Qin_GetLocaleInfoA(0x0809, type | LOCALE_RETURN_NUMBER, reinterpret_cast<char*>(&number), 4), 4);
        EXPECT_EQ(number, value);
        number = 0xFFFFFFFF;
        EXPECT_EQ(Qin_GetLocaleInfoW(0x0809, type | LOCALE_RETURN_NUMBER, nullptr, 0), 2);
        EXPECT_EQ(Qin_GetLocaleInfoW(0x0809, type | LOCALE_RETURN_NUMBER, reinterpret_cast<WCHAR*>(&number), 2), 2);
        EXPECT_EQ(number, value);
    }
    DWORD number = 0;
    Qin_SetLastError(0);
    auto* bytes = reinterpret_cast<char*>(&number);
    // Three bytes cannot hold the DWORD; a text-only field such as LOCALE_SLANGUAGE cannot be
    // returned as a number.
    EXPECT_EQ(Qin_GetLocaleInfoA(0x0809, LOCALE_IDIGITS | LOCALE_RETURN_NUMBER, bytes, 3), 0);
    EXPECT_EQ(Qin_GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(Qin_GetLocaleInfoA(0x0809, LOCALE_SLANGUAGE | LOCALE_RETURN_NUMBER, bytes, 4), 0);
    EXPECT_EQ(Qin_GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(LocaleInfo, BuffersTooSmallAndUnknownRequests)
{
    char ansi[2] = {'x', 'x'};
    // Two bytes hold "." and its terminator exactly; one byte is too few.
    EXPECT_EQ(Qin_GetLocaleInfoA(0x0809, LOCALE_SDECIMAL, ansi, 2), 2);
    EXPECT_STREQ(ansi, ".");
    Qin_SetLastError(0);
    EXPECT_EQ(Qin_GetLocaleInfoA(0x0809, LOCALE_SDECIMAL, ansi, 1), 0);
    EXPECT_EQ(Qin_GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    WCHAR wide[4] = {u'x', u'x', u'x', u'x'};
    Qin_SetLastError(0);
    // "English (United Kingdom)" does not fit four units, and the failed call leaves the buffer
    // untouched; an unknown request type is a parameter error.
    EXPECT_EQ(Qin_GetLocaleInfoW(0x0809, LOCALE_SLANGUAGE, wide, 4), 0);
    EXPECT_EQ(Qin_GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(wide[0], u'x');
    Qin_SetLastError(0);
    EXPECT_EQ(Qin_GetLocaleInfoW(0x0809, 0x7777, wide, 4), 0);
    EXPECT_EQ(Qin_GetLastError(), ERROR_INVALID_PARAMETER);
}

// The scratch folder's log file is read back; debug level lets the refusal line be written, and
// the earlier level is restored before the check.
TEST(LocaleInfo, OtherLocalesFailAndAreNamedInTheLog)
{
    ScopedDataFolder data;
    const int previous = Qin_SetLogLevel(QIN_LOG_DEBUG);
    char text[16];
    Qin_SetLastError(0);
    EXPECT_EQ(Qin_GetLocaleInfoA(0x0407, LOCALE_SDECIMAL, text, sizeof(text)), 0);
    EXPECT_EQ(Qin_GetLastError(), ERROR_INVALID_PARAMETER);
    Qin_SetLogLevel(previous);
    EXPECT_NE(ReadFile(data.LogPath()).find(
                  "GetLocaleInfo asking for LCID[Language = LANG_GERMAN, sublanguage = 1, sort = 0], failing."),
              std::string::npos);
}

TEST(LocaleInfo, LcidNames)
{
    // The default and invariant identifiers have names; others are split into language (low ten
    // bits), sublanguage (next six) and sort (from bit 16), with unknown language numbers printed
    // in hex.
    const std::pair<LCID, const char*> rows[] = {
        {0x400, "LOCALE_USER_DEFAULT"},
        {0x7F, "LOCALE_INVARIANT"},
        {0x0809, "LCID[Language = LANG_ENGLISH, sublanguage = 2, sort = 0]"},
        {0x0001041A, "LCID[Language = LANG_CROATIAN/LANG_SERBIAN/LANG_BOSNIAN, sublanguage = 1, sort = 1]"},
        {0x0430, "LCID[Language = (unknown - 0x30), sublanguage = 1, sort = 0]"},
        {0x0490, "LCID[Language = (unknown - 0x90), sublanguage = 1, sort = 0]"},
    };
    for (const auto& [lcid, name] : rows)
        EXPECT_EQ(Qin_Int_GetLCIDString(lcid), name);
}

TEST(LocaleInfo, DefaultLocalesConvertToTheEmulatedOne)
{
    // Only the default identifiers are replaced; any other locale is returned unchanged even when
    // it is not supported.
    EXPECT_EQ(Qin_ConvertDefaultLocale(LOCALE_USER_DEFAULT), 0x0809u);
    EXPECT_EQ(Qin_ConvertDefaultLocale(LOCALE_SYSTEM_DEFAULT), 0x0809u);
    EXPECT_EQ(Qin_ConvertDefaultLocale(0x0407), 0x0407u);
}

// --- comparison -------------------------------------------------------------------

struct CompareRow {
    // Rows pass -1 lengths, so both strings are read to their terminators; expected is a CSTR_
    // value.
    const char16_t* first;
    const char16_t* second;
    DWORD flags;
    int expected;
};

TEST(CompareString, Rows)
{
    // Case ranks below letters and accents: abc and ABC differ only by case, so lower case
    // decides, but in b against A the letter decides. Without SORT_STRINGSORT, hyphens and
    // apostrophes are skipped, and NORM_IGNORESYMBOLS drops spaces and punctuation. An accent only
    // decides when all letters are equal, so an accented a followed by b sorts before ac.
    const CompareRow rows[] = {
        {u"abc", u"ABC", NORM_IGNORECASE, CSTR_EQUAL},
        {u"abc", u"ABC", 0, CSTR_LESS_THAN}, // lower case sorts first
        {u"abc", u"abd", 0, CSTR_LESS_THAN},
        {u"b", u"A", 0, CSTR_GREATER_THAN}, // letters before case
        {u"abc", u"ab", 0, CSTR_GREATER_THAN},
        {u"co-op", u"coop", 0, CSTR_EQUAL}, // word sort passes over hyphens
        {u"co-op", u"coop", SORT_STRINGSORT, CSTR_LESS_THAN},
        {u"it's", u"its", 0, CSTR_EQUAL},
        {u"a b!c", u"abc", NORM_IGNORESYMBOLS, CSTR_EQUAL},
        {u"abc", u"abc.", NORM_IGNORESYMBOLS, CSTR_EQUAL},
        {u"9", u"a", 0, CSTR_LESS_THAN},   // digits before letters
        {u" ", u"0", 0, CSTR_LESS_THAN},   // spaces and symbols before digits
        {u"_", u",", 0, CSTR_GREATER_THAN}, // compared by code unit
        {u"\u00E1", u"a", 0, CSTR_GREATER_THAN}, // an accent counts after the letter
        {u"\u00E1", u"a", NORM_IGNORENONSPACE, CSTR_EQUAL},
        {u"\u00E1b", u"ac", 0, CSTR_LESS_THAN},  // ... but only after every letter
        {u"\u00C1", u"\u00E1", NORM_IGNORECASE, CSTR_EQUAL},
        {u"\u00E9t\u00E9", u"ETE", NORM_IGNORECASE | NORM_IGNORENONSPACE, CSTR_EQUAL},
        {u"\u03B1", u"z", 0, CSTR_GREATER_THAN},  // Greek after Latin
        {u"\u0391", u"\u03B1", NORM_IGNORECASE, CSTR_EQUAL},
        {u"\u4E00", u"\u4E01", 0, CSTR_LESS_THAN}, // no weights: code units
        {u"\uFF21", u"A", 0, CSTR_GREATER_THAN}, // full width after the plain letter
        {u"\uFF21", u"a", NORM_IGNORECASE, CSTR_EQUAL},
    };
    for (const CompareRow& row : rows) {
        SCOPED_TRACE(CodePage_WideToUtf8(row.first) + " / " + CodePage_WideToUtf8(row.second));
        EXPECT_EQ(Qin_CompareStringW(0x0809, row.flags, row.first, -1, row.second, -1), row.expected);
    }
}

TEST(CompareString, CountsAndErrors)
{
    // A count of 3 compares only "abc" on each side.
    EXPECT_EQ(Qin_CompareStringW(0, 0, u"abcX", 3, u"abcY", 3), CSTR_EQUAL);
    EXPECT_EQ(Qin_CompareStringW(0, 0, u"ab\0zz", 5, u"ab", -1), CSTR_EQUAL); // a count stops at a zero
    Qin_SetLastError(0);
    EXPECT_EQ(Qin_CompareStringW(0, 0, nullptr, -1, u"a", -1), 0);
    EXPECT_EQ(Qin_GetLastError(), ERROR_INVALID_PARAMETER);
    // Flag value 0x8 is refused with ERROR_INVALID_FLAGS.
    EXPECT_EQ(Qin_CompareStringW(0, 0x8, u"a", -1, u"a", -1), 0);
    EXPECT_EQ(Qin_GetLastError(), ERROR_INVALID_FLAGS);
}

TEST(CompareString, ByteStringsInTheAnsiCodePage)
{
    // Byte strings are read in the ANSI code page before being compared, so case folding covers
    // accented letters too.
    EXPECT_EQ(Qin_CompareStringA(0x0809, NORM_IGNORECASE, "\xC9t\xE9", -1, "\xE9T\xC9", -1), CSTR_EQUAL);
    EXPECT_EQ(Qin_CompareStringA(0x0809, 0, "\xE9", -1, "e", -1), CSTR_GREATER_THAN);
    // Counts of 2 compare "ab" with "ab".
    EXPECT_EQ(Qin_CompareStringA(0x0809, LOCALE_USE_CP_ACP, "abc", 2, "abd", 2), CSTR_EQUAL);
    EXPECT_EQ(Qin_CompareStringA(0x0809, 0, nullptr, -1, "a", -1), 0);
}

// --- case mapping and character types -----------------------------------------------

TEST(LCMapString, CaseMappingRows)
{
    // Mapping keeps the length, so the return is the source length plus the terminator; a letter
    // with no single upper-case unit is left as is, and with both case flags upper case wins.
    const std::tuple<DWORD, std::u16string, std::u16string> rows[] = {
        {LCMAP_UPPERCASE, u"abc xyz 123", u"ABC XYZ 123"},
        {LCMAP_LOWERCASE, u"ABC \u00C9\u0160\u0391\u0416", u"abc \u00E9\u0161\u03B1\u0436"},
        {LCMAP_UPPERCASE, u"\u00E9\u00FF\u0161\u03C9\u0434", u"\u00C9\u0178\u0160\u03A9\u0414"},
        {LCMAP_UPPERCASE, u"\u00DF", u"\u00DF"}, // no single upper-case letter
        {LCMAP_UPPERCASE | LCMAP_LOWERCASE, u"mIx", u"MIX"},
    };
    for (const auto& [flags, source, expected] : rows) {
        WCHAR out[32];
        ASSERT_EQ(Qin_LCMapStringW(0x0809, flags, source.c_str(), -1, out, 32), static_cast<int>(source.size()) + 1);
        EXPECT_EQ(std::u16string(out), expected);
    }
}

TEST(LCMapString, CountsSizesAndErrors)
{
    WCHAR out[8] = {u'x', u'x', u'x', u'x', u'x', u'x', u'x', u'x'};
    // A given count maps exactly that many units and adds no terminator.
    ASSERT_EQ(Qin_LCMapStringW(0, LCMAP_UPPERCASE, u"abcdef", 3, out, 3), 3);
    // The fourth unit still holds the fill, showing no terminator was written.
    EXPECT_EQ(std::u16string(out, 4), u"ABCx");
    EXPECT_EQ(Qin_LCMapStringW(0, LCMAP_UPPERCASE, u"abc", -1, nullptr, 0), 4);

    Qin_SetLastError(0);
    // "ABCDEF" needs seven units with its terminator; the failed call leaves out[3] as it was, and
    // both LCMAP_SORTKEY and flags 0 are refused.
    EXPECT_EQ(Qin_LCMapStringW(0, LCMAP_UPPERCASE, u"abcdef", -1, out, 6), 0);
    EXPECT_EQ(Qin_GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(out[3], u'x');
    EXPECT_EQ(Qin_LCMapStringW(0, LCMAP_SORTKEY, u"abc", -1, out, 8), 0);
    EXPECT_EQ(Qin_GetLastError(), ERROR_INVALID_FLAGS);
    EXPECT_EQ(Qin_LCMapStringW(0, 0, u"abc", -1, out, 8), 0);
    EXPECT_EQ(Qin_LCMapStringW(0, LCMAP_UPPERCASE, nullptr, -1, out, 8), 0);
    EXPECT_EQ(Qin_GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(GetStringType, Rows)
{
    // Expected CT_CTYPE1, CT_CTYPE2 and CT_CTYPE3 words for one code unit.
    struct Row {
        WCHAR unit;
        WORD ctype1, ctype2, ctype3;
    };
    // U+FFFF gets zero in all three tables.
    const Row rows[] = {
        {u'\0', 0x220, 0, 0},
        {u'\t', 0x268, 9, C3_SYMBOL},
        {u' ', 0x248, 10, C3_SYMBOL},
        {u'0', 0x284, 3, 0},
        {u'A', 0x381, 1, C3_ALPHA},
        {u'a', 0x382, 1, C3_ALPHA},
        {u'.', 0x210, 7, 0},
        {u'\u00C0', 0x301, 1, C3_ALPHA},
        {u'\u05D0', 0x300, 2, C3_ALPHA},
        {u'\u0627', 0x300, 2, C3_ALPHA | C3_KASHIDA},
        {u'\u3042', 0x300, 1, C3_ALPHA | C3_HIRAGANA},
        {u'\u4E00', 0x300, 1, C3_ALPHA | C3_IDEOGRAPH},
        {u'\uFF21', 0x381, 1, C3_ALPHA | C3_FULLWIDTH},
        {u'\uFF76', 0x300, 1, C3_ALPHA | C3_KATAKANA | C3_HALFWIDTH},
        {u'\uFFFF', 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<unsigned>(row.unit));
        WORD type = 0xFFFF;
        // Each call overwrites type, so every table is checked on its own.
        ASSERT_TRUE(Qin_GetStringTypeW(CT_CTYPE1, &row.unit, 1, &type));
        EXPECT_EQ(type, row.ctype1);
        ASSERT_TRUE(Qin_GetStringTypeW(CT_CTYPE2, &row.unit, 1, &type));
        EXPECT_EQ(type, row.ctype2);
        ASSERT_TRUE(Qin_GetStringTypeW(CT_CTYPE3, &row.unit, 1, &type));
        EXPECT_EQ(type, row.ctype3);
    }
}

TEST(GetStringType, MinusOneCoversTheTerminator)
{
    WORD types[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    // A count of -1 also types the terminator, which comes back as a defined control character;
    // the fourth slot keeps its fill, so nothing past the terminator is written. Type 8 is not one
    // of the three tables.
    ASSERT_TRUE(Qin_GetStringTypeW(CT_CTYPE1, u"a1", -1, types));
    EXPECT_EQ(types[0], C1_DEFINED | C1_ALPHA | C1_LOWER | C1_XDIGIT);
    EXPECT_EQ(types[1], C1_DEFINED | C1_DIGIT | C1_XDIGIT);
    EXPECT_EQ(types[2], C1_DEFINED | C1_CNTRL);
    EXPECT_EQ(types[3], 0xFFFF);
    Qin_SetLastError(0);
    EXPECT_FALSE(Qin_GetStringTypeW(8, u"a", 1, types));
    EXPECT_EQ(Qin_GetLastError(), ERROR_INVALID_PARAMETER);
}

// --- lstr ---------------------------------------------------------------------------

TEST(Lstr, CopyAppendAndLength)
{
    char bytes[16];
    // Copy and append return their destination; lstrcpynA's count includes the terminator, so 3
    // keeps two characters.
    EXPECT_EQ(Qin_lstrcpyA(bytes, "abc"), bytes);
    EXPECT_EQ(Qin_lstrcatA(bytes, "de"), bytes);
    EXPECT_STREQ(bytes, "abcde");
    EXPECT_EQ(Qin_lstrlenA(bytes), 5);
    EXPECT_EQ(Qin_lstrcpynA(bytes, "xyz", 3), bytes);
    EXPECT_STREQ(bytes, "xy");

    WCHAR wide[16] = {u'q', u'q', u'q', u'q'};
    // lstrcpynW puts the terminator at wide[2] and leaves wide[3] alone.
    EXPECT_EQ(Qin_lstrcpynW(wide, u"abcd", 3), wide);
    EXPECT_EQ(std::u16string(wide), u"ab");
    EXPECT_EQ(wide[3], u'q');
    Qin_lstrcpynW(wide, u"a", 8);
    EXPECT_EQ(std::u16string(wide), u"a");
    Qin_lstrcatW(wide, u"\u00E9");
    EXPECT_EQ(Qin_lstrlenW(wide), 2);
    EXPECT_EQ(Qin_wcslen(wide), 2u);

    wide[0] = u'k';
    // A count of zero writes nothing, not even a terminator, yet still returns the buffer.
    EXPECT_EQ(Qin_lstrcpynW(wide, u"abc", 0), wide);
    EXPECT_EQ(wide[0], u'k');

    Qin_SetLastError(0);
    // A null string has length 0 and sets ERROR_INVALID_PARAMETER; appending to null returns null.
    EXPECT_EQ(Qin_lstrlenA(nullptr), 0);
    EXPECT_EQ(Qin_GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(Qin_lstrcatW(nullptr, u"a"), nullptr);
}

TEST(Lstr, Comparisons)
{
    EXPECT_LT(Qin_lstrcmpA("a", "b"), 0);
    EXPECT_GT(Qin_lstrcmpA("b", "a"), 0);
    EXPECT_EQ(Qin_lstrcmpA("abc", "abc"), 0);
    EXPECT_LT(Qin_lstrcmpA("ab", "abc"), 0);
    EXPECT_LT(Qin_lstrcmpA("\xE9", "a"), 0); // bytes compare as signed characters
    EXPECT_GT(Qin_lstrcmpW(u"\u00E9", u"a"), 0);
    // lstrcmpiA maps letters to upper case and returns the difference of the mapped codes, so "a"
    // against "B" gives 'A' - 'B', and "_" is above "A".
    EXPECT_EQ(Qin_lstrcmpiA("a", "A"), 0);
    EXPECT_EQ(Qin_lstrcmpiW(u"Hello", u"hELLO"), 0);
    EXPECT_EQ(Qin_lstrcmpiA("a", "B"), 'A' - 'B');
    EXPECT_GT(Qin_lstrcmpiA("_", "a"), 0); // letters map to upper case first
}

} // namespace
