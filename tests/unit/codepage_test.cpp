/*
 * Tests the code page layer: conversion in both directions over the supported tables, the ANSI and
 * OEM code page queries, CPINFO queries, size queries, buffers that are too small, bad arguments,
 * invalid UTF-8 and lone surrogates, characters a table cannot hold, pages without a table, and
 * the internal CodePage_ helpers. ToWide and ToBytes wrap the two-call pattern most checks rely
 * on: a size query with no buffer, then a conversion into exactly that many units, whose returned
 * count must match the query. Before checking an error code each test clears the last error, so
 * the code seen afterwards can only come from the call under test.
 */
#include "common/winerror.h"
#include "kernel32/strings/strings.h"
#include "kernel32/threads/threads.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A failed size query returns a marker string, so a conversion that failed shows up plainly in the
// EXPECT_EQ output rather than as an empty string.
std::u16string ToWide(UINT codePage, const std::string& bytes, DWORD flags = 0)
{
    // The explicit count, not -1, keeps a terminator out of both the query and the result, so the
    // returned string holds only the converted characters.
    const int count = static_cast<int>(bytes.size());
    const int needed = Qin_MultiByteToWideChar(codePage, flags, bytes.data(), count, nullptr, 0);
    if (needed == 0)
        return u"<failed>";
    // The buffer is sized from the query, and the second call must report the same count, so a
    // query and a conversion that disagree fail the test.
    std::u16string wide(needed, u'\0');
    EXPECT_EQ(Qin_MultiByteToWideChar(codePage, flags, bytes.data(), count, wide.data(), needed), needed);
    return wide;
}

std::string ToBytes(UINT codePage, const std::u16string& wide, BOOL* usedDefault = nullptr,
                    LPCSTR defaultChar = nullptr)
{
    // usedDefault goes to both calls, so the flag a test reads afterwards is the one set by the
    // second, writing call.
    const int needed = Qin_WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                               defaultChar, usedDefault);
    // When needed is 0 the buffer is empty and the second call passes a size of zero, which makes
    // it a size query again.
    std::string bytes(needed, '\0');
    EXPECT_EQ(Qin_WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), bytes.data(), needed,
                                      defaultChar, usedDefault),
              needed);
    return bytes;
}

struct ConversionRow {
    UINT codePage;
    std::string bytes;
    std::u16string wide;
};

TEST(CodePages, BothWaysThroughEachTable)
{
    const ConversionRow rows[] = {
        {1252, "\xA3\xE9\x80", u"\u00A3\u00E9\u20AC"},        // pound, e acute, euro
        {CP_ACP, "caf\xE9 \x93quoted\x94", u"caf\u00E9 \u201Cquoted\u201D"},
        {1250, "\x8A\xE8\xB9\xF8", u"\u0160\u010D\u0105\u0159"}, // S caron, c caron, a ogonek, r caron
        {437, "\x9C\x82\xB3", u"\u00A3\u00E9\u2502"},
        {CP_OEMCP, "\x9C\x82\xD5", u"\u00A3\u00E9\u0131"}, // 850: dotless i at 0xD5
        {CP_UTF8, "\xC2\xA3\xC3\xA9\xE2\x82\xAC", u"\u00A3\u00E9\u20AC"},
        {CP_UTF8, "\xF0\x9F\x98\x80", u"\U0001F600"}, // a surrogate pair
    };
    for (const ConversionRow& row : rows) {
        SCOPED_TRACE(row.codePage);
        EXPECT_EQ(ToWide(row.codePage, row.bytes), row.wide);
        // The flag starts TRUE so that only an explicit FALSE from the conversion lets the check
        // below pass.
        BOOL used = TRUE_;
        EXPECT_EQ(ToBytes(row.codePage, row.wide, &used), row.bytes);
        EXPECT_FALSE(used);
    }
}

TEST(CodePages, TheAnsiCodePageIsOneAndTheSameEverywhere)
{
    // The ANSI and OEM pages are fixed numbers, and the locale queries below must return the same
    // numbers as text.
    EXPECT_EQ(Qin_GetACP(), 1252u);
    EXPECT_EQ(CodePage_Ansi(), 1252u);
    char text[8];
    // The returned length counts the terminating zero: four digits plus one gives 5 here, and
    // three digits plus one gives 4 below.
    ASSERT_EQ(Qin_GetLocaleInfoA(0x0809, LOCALE_IDEFAULTANSICODEPAGE, text, sizeof(text)), 5);
    EXPECT_STREQ(text, "1252");
    EXPECT_EQ(Qin_GetOEMCP(), 850u);
    ASSERT_EQ(Qin_GetLocaleInfoA(0x0809, LOCALE_IDEFAULTCODEPAGE, text, sizeof(text)), 4);
    EXPECT_STREQ(text, "850");
    // CP_ACP converts exactly as 1252 does.
    EXPECT_EQ(ToWide(CP_ACP, "\x80\xA3"), ToWide(1252, "\x80\xA3"));
}

TEST(CodePages, ValidityAndInformationAgree)
{
    // Each supported page must report one byte per character except UTF-8 at up to four, a '?'
    // default character, and a zero first LeadByte entry, which means no lead-byte ranges.
    for (UINT codePage : {437u, 850u, 1250u, 1252u, 20127u, 65001u}) {
        SCOPED_TRACE(codePage);
        EXPECT_TRUE(Qin_IsValidCodePage(codePage));
        CPINFO info;
        ASSERT_TRUE(Qin_GetCPInfo(codePage, &info));
        EXPECT_EQ(info.MaxCharSize, codePage == 65001 ? 4u : 1u);
        EXPECT_EQ(info.DefaultChar[0], '?');
        EXPECT_EQ(info.LeadByte[0], 0);
    }
    // 932 is refused here even though UnsupportedCodePagesConvertAsAscii still converts text with
    // it.
    for (UINT codePage : {0u, 1u, 42u, 932u, 65000u, 12345u}) {
        SCOPED_TRACE(codePage);
        EXPECT_FALSE(Qin_IsValidCodePage(codePage));
    }
    CPINFO info;
    // The last error is cleared so that ERROR_INVALID_PARAMETER is known to come from this
    // GetCPInfo call.
    Qin_SetLastError(0);
    EXPECT_FALSE(Qin_GetCPInfo(932, &info));
    EXPECT_EQ(Qin_GetLastError(), ERROR_INVALID_PARAMETER);
    // A null output is refused as well; its error code is not checked.
    EXPECT_FALSE(Qin_GetCPInfo(1252, nullptr));

    CPINFOEXA ex;
    // The pattern fill means any field the call leaves unwritten fails the checks below instead of
    // passing by chance on zeros.
    std::memset(&ex, 0x55, sizeof(ex));
    // CP_ACP is resolved: the reported CodePage is 1252, not the CP_ACP value that was passed in.
    ASSERT_TRUE(Qin_GetCPInfoExA(CP_ACP, 0, &ex));
    EXPECT_EQ(ex.CodePage, 1252u);
    EXPECT_EQ(ex.MaxCharSize, 1u);
    EXPECT_EQ(ex.UnicodeDefaultChar, u'?');
    EXPECT_STREQ(ex.CodePageName, "1252  (ANSI - Latin I)");
}

TEST(CodePages, SizeQueriesCountTheTerminatorOnlyWithMinusOne)
{
    // With -1 the terminator is converted and counted: "abc" needs 4 units but 3 with a count of
    // 3, and the empty string still needs 1 for its zero.
    EXPECT_EQ(Qin_MultiByteToWideChar(1252, 0, "abc", -1, nullptr, 0), 4);
    EXPECT_EQ(Qin_MultiByteToWideChar(1252, 0, "abc", 3, nullptr, 0), 3);
    EXPECT_EQ(Qin_MultiByteToWideChar(CP_UTF8, 0, "\xC3\xA9", -1, nullptr, 0), 2);
    EXPECT_EQ(Qin_MultiByteToWideChar(CP_UTF8, 0, "", -1, nullptr, 0), 1);
    // In the other direction, U+00E9 takes two UTF-8 bytes plus the zero for 3, one 1252 byte plus
    // the zero for 2, and a surrogate pair's two units become four UTF-8 bytes.
    EXPECT_EQ(Qin_WideCharToMultiByte(CP_UTF8, 0, u"\u00E9", -1, nullptr, 0, nullptr, nullptr), 3);
    EXPECT_EQ(Qin_WideCharToMultiByte(1252, 0, u"\u00E9", -1, nullptr, 0, nullptr, nullptr), 2);
    EXPECT_EQ(Qin_WideCharToMultiByte(CP_UTF8, 0, u"\U0001F600", 2, nullptr, 0, nullptr, nullptr), 4);

    // The sentinel in the fourth slot shows the conversion writes exactly the 3 units it reports,
    // the terminator included, and nothing after them.
    WCHAR wide[4] = {u'x', u'x', u'x', u'x'};
    ASSERT_EQ(Qin_MultiByteToWideChar(1252, 0, "ab", -1, wide, 4), 3);
    EXPECT_EQ(std::u16string(wide, 3), std::u16string(u"ab\0", 3));
    EXPECT_EQ(wide[3], u'x');
}

TEST(CodePages, BuffersTooSmallFailWithoutWritingPastThem)
{
    WCHAR wide[4] = {u'x', u'x', u'x', u'x'};
    Qin_SetLastError(0);
    // "abc" with -1 needs 4 units but only 3 are offered, so the call returns 0 and wide[3] must
    // keep its sentinel.
    EXPECT_EQ(Qin_MultiByteToWideChar(1252, 0, "abc", -1, wide, 3), 0);
    EXPECT_EQ(Qin_GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(wide[3], u'x');

    char bytes[4] = {'x', 'x', 'x', 'x'};
    Qin_SetLastError(0);
    // Two U+00E9 at two bytes each plus the zero need 5 UTF-8 bytes; only 3 are offered.
    EXPECT_EQ(Qin_WideCharToMultiByte(CP_UTF8, 0, u"\u00E9\u00E9", -1, bytes, 3, nullptr, nullptr), 0);
    EXPECT_EQ(Qin_GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(bytes[3], 'x');
}

TEST(CodePages, BadArgumentsAreInvalidParameters)
{
    WCHAR wide[4];
    char bytes[4];
    struct Case {
        const char* what;
        int result;
    };
    // Each call runs while the array is being built, so every result is captured first and checked
    // by the loop afterwards.
    const Case cases[] = {
        {"null bytes", Qin_MultiByteToWideChar(1252, 0, nullptr, 3, wide, 4)},
        {"zero count", Qin_MultiByteToWideChar(1252, 0, "abc", 0, wide, 4)},
        {"count below -1", Qin_MultiByteToWideChar(1252, 0, "abc", -2, wide, 4)},
        {"null wide buffer with a size", Qin_MultiByteToWideChar(1252, 0, "abc", 3, nullptr, 4)},
        {"same buffers", Qin_MultiByteToWideChar(1252, 0, reinterpret_cast<char*>(wide), 2,
                                                 reinterpret_cast<WCHAR*>(wide), 2)},
        {"null wide text", Qin_WideCharToMultiByte(1252, 0, nullptr, 3, bytes, 4, nullptr, nullptr)},
        {"zero wide count", Qin_WideCharToMultiByte(1252, 0, u"abc", 0, bytes, 4, nullptr, nullptr)},
        {"null byte buffer with a size", Qin_WideCharToMultiByte(1252, 0, u"abc", 3, nullptr, 4, nullptr, nullptr)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.result, 0);
    }
    // Only the zero-count case is repeated with the error cleared, since the table's calls run
    // back to back and each would overwrite the previous last error.
    Qin_SetLastError(0);
    Qin_MultiByteToWideChar(1252, 0, "abc", 0, wide, 4);
    EXPECT_EQ(Qin_GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(CodePages, InvalidUtf8IsReplacedOrRefused)
{
    const std::pair<std::string, std::u16string> rows[] = {
        {"a\xFF" "b", u"a?b"},            // a byte UTF-8 never uses
        {"\xC0\xAF", u"??"},              // an overlong slash
        {"\xED\xA0\x80", u"???"},         // an encoded surrogate
        {"\xE2\x82", u"?"},               // a sequence cut short
        {"\xE2\x82" "A", u"?A"},          // ... and what follows it survives
        {"\xF4\x90\x80\x80", u"????"},    // above U+10FFFF
    };
    // Each row must decode with '?' standing in for what is rejected, and with
    // MB_ERR_INVALID_CHARS must be refused outright, even as a size query.
    for (const auto& [bytes, wide] : rows) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(ToWide(CP_UTF8, bytes), wide);
        Qin_SetLastError(0);
        EXPECT_EQ(Qin_MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()),
                                          nullptr, 0),
                  0);
        EXPECT_EQ(Qin_GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
    }
    // Every byte has a character in 1252, even the ones the code page leaves
    // undefined.
    EXPECT_EQ(ToWide(1252, "\x81\x8D", MB_ERR_INVALID_CHARS), u"\u0081\u008D");
}

TEST(CodePages, WhatACodePageCannotHoldBecomesTheDefaultCharacterAndIsReported)
{
    BOOL used = FALSE_;
    // With no default given, '?' is used, and each of the two characters outside 1252 becomes a
    // single '?'.
    EXPECT_EQ(ToBytes(1252, u"a\u0141b\u4E00", &used), "a?b?");
    EXPECT_TRUE(used);
    // A caller's default replaces '?': the first character maps into 1250 and the second, which
    // does not, becomes '*'.
    EXPECT_EQ(ToBytes(1250, u"\u0160\u00A3", &used, "*"), "\x8A*");
    EXPECT_TRUE(used);
    // A lone surrogate cannot be written as UTF-8, so it is replaced too, unless
    // WC_ERR_INVALID_CHARS asks for failure as the next call checks.
    EXPECT_EQ(ToBytes(CP_UTF8, u"x\xD800y", &used), "x?y"); // a lone surrogate
    EXPECT_TRUE(used);
    Qin_SetLastError(0);
    EXPECT_EQ(Qin_WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, u"x\xD800", 2, nullptr, 0, nullptr, nullptr), 0);
    EXPECT_EQ(Qin_GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
}

TEST(CodePages, UnsupportedCodePagesConvertAsAscii)
{
    // A page without a table keeps ASCII bytes and turns each byte above 0x7F into one '?', so two
    // such bytes give two.
    EXPECT_EQ(ToWide(932, "ab\x82\xA0"), u"ab??");
    EXPECT_EQ(ToWide(CP_UTF7, "ab"), u"ab");
    BOOL used = FALSE_;
    EXPECT_EQ(ToBytes(932, u"a\u00E9", &used), "a?");
    EXPECT_TRUE(used);
}

TEST(CodePages, InternalHelpersForOtherAreas)
{
    // The helpers need no size query from the caller: AnsiToWide converts as 1252, the page CP_ACP
    // was shown to be, and turns null into an empty string, while ToWide reports a replaced byte
    // through its flag instead of failing.
    EXPECT_EQ(CodePage_AnsiToWide("\xA3" "5"), u"\u00A35");
    EXPECT_EQ(CodePage_AnsiToWide(nullptr), u"");
    EXPECT_EQ(CodePage_WideToAnsi(u"\u20AC1"), "\x80" "1");
    EXPECT_EQ(CodePage_WideToUtf8(u"\u00A3"), "\xC2\xA3");
    bool invalid = false;
    EXPECT_EQ(CodePage_ToWide(CP_UTF8, "\xFF", &invalid), u"?");
    EXPECT_TRUE(invalid);
}

} // namespace
