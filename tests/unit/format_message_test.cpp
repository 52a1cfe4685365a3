/*
 * Checks the runtime's FormatMessage in its narrow and wide forms. It covers numbered inserts with
 * printf-style formats between exclamation marks, the percent escapes, argument arrays as well as
 * va_lists, the size bound and allocated output, messages looked up by number and language, the
 * sources it refuses, and the debug log of the text it produced. FormatA and FormatW wrap the call
 * the way a variadic caller would, and they turn a zero length into "<failed>" so that a refusal
 * shows up in an expected string.
 */
#include "common/logging.h"
#include "common/winerror.h"
#include "kernel32/strings/formatting.h"
#include "kernel32/strings/strings.h"
#include "kernel32/threads/threads.h"
#include "test_support.h"

#include "memory_test_support.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

namespace {

// The source text with the arguments after it, as a game's own variadic
// wrapper would pass them.
std::string FormatA(DWORD flags, const char* source, ...)
{
    // The va_list is handed over by address and must stay open until the call returns, which is
    // why va_end comes after it.
    va_list arguments;
    va_start(arguments, source);
    char buffer[256];
    // FROM_STRING is always added, so callers pass only the extra flags. A return of 0 means
    // failure, so an empty formatted result would also read as "<failed>".
    const DWORD length = Qin_FormatMessageA(flags | FORMAT_MESSAGE_FROM_STRING, source, 0, 0, buffer,
                                            sizeof(buffer), &arguments);
    va_end(arguments);
    // The string is built from the returned length rather than read up to a terminator.
    return length ? std::string(buffer, length) : std::string("<failed>");
}

std::u16string FormatW(DWORD flags, const WCHAR* source, ...)
{
    va_list arguments;
    va_start(arguments, source);
    // The wide form counts its size in WCHARs, so the literal 256 matches the array's length, not
    // its sizeof.
    WCHAR buffer[256];
    const DWORD length = Qin_FormatMessageW(flags | FORMAT_MESSAGE_FROM_STRING, source, 0, 0, buffer, 256,
                                            &arguments);
    va_end(arguments);
    return length ? std::u16string(buffer, length) : std::u16string(u"<failed>");
}

TEST(FormatMessage, InsertsByNumberWithTheirFormats)
{
    // A bare %1 is a string, the same as !s! written out.
    EXPECT_EQ(FormatA(0, "%1 and %2!s!", "x", "y"), "x and y");
    EXPECT_EQ(FormatA(0, "%2 before %1", "first", "second"), "second before first");
    // Each insert's format picks the type read for its argument: d for signed, u for unsigned.
    EXPECT_EQ(FormatA(0, "%1!d! items cost %2 (%3!u!)", -3, "gold", 7u), "-3 items cost gold (7)");
    // One argument may be inserted more than once with different formats: 255 gives ff, and with #
    // it gives 0xff.
    EXPECT_EQ(FormatA(0, "%3 %1!x! %2!X! %1!#x!", 255, 171, "hex"), "hex ff AB 0xff");
    // A width of 5 pads 42 on the left to "   42", on the right with '-', and with zeroes with
    // '0'.
    EXPECT_EQ(FormatA(0, "[%1!5d!][%1!-5d!][%1!05d!]", 42), "[   42][42   ][00042]");
    EXPECT_EQ(FormatA(0, "%1!c!%2!c! %3!.2s! [%3!6s!]", 'o', 'k', "abc"), "ok ab [   abc]");
    // I64u reads a 64-bit argument, and %2 must still find "after", so the list stays aligned past
    // the wider value.
    EXPECT_EQ(FormatA(0, "%1!I64u! then %2", 12345678901ull, "after"), "12345678901 then after");
    // With stars, %1 takes 6 as the width and 2 as the precision before the string itself, giving
    // four spaces and then "ab".
    EXPECT_EQ(FormatA(0, "%1!*.*s!|", 6, 2, "abcdef"), "    ab|");
    EXPECT_EQ(FormatA(0, "%1!-*s!|", 3, "a"), "a  |");
    // In the narrow form, ls and S read wide strings and hs reads a narrow one, so é comes out as
    // the single byte \xE9.
    EXPECT_EQ(FormatA(0, "%1!ls! and %2!S! and %3!hs!", u"wide", u"\u00E9", "narrow"), "wide and \xE9 and narrow");
    // A null string argument prints as (null), and a byte above 0x7F passes through unchanged.
    EXPECT_EQ(FormatA(0, "%1 %2", "\xA3", nullptr), "\xA3 (null)");
    // p prints the pointer as eight hex digits, and a width of 5, being smaller, changes nothing.
    EXPECT_EQ(FormatA(0, "%1!p! %1!5p!", reinterpret_cast<void*>(0x1234)), "00001234 00001234");
    // Insert numbers take two digits, so %10 reads the tenth argument rather than %1 followed by
    // 0.
    EXPECT_EQ(FormatA(0, "%10 %1", "1", "2", "3", "4", "5", "6", "7", "8", "9", "ten"), "ten 1");
}

TEST(FormatMessage, EscapesAndIgnoredInserts)
{
    // %% gives a percent sign and %n a CR LF pair.
    EXPECT_EQ(FormatA(0, "100%% sure%nnext"), "100% sure\r\nnext");
    // %t and %r give a tab and a lone carriage return.
    EXPECT_EQ(FormatA(0, "tab%tend%r"), "tab\tend\r");
    // A percent sign before any other non-digit yields that character alone.
    EXPECT_EQ(FormatA(0, "%.%!%q"), ".!q");
    // %0 ends the output at once, with no line break added.
    EXPECT_EQ(FormatA(0, "stop%0ignored"), "stop");
    // With IGNORE_INSERTS the inserts are copied as written and no arguments are read.
    EXPECT_EQ(FormatA(FORMAT_MESSAGE_IGNORE_INSERTS, "keep %1 as %2!d!"), "keep %1 as %2!d!");
}

TEST(FormatMessage, WideFormTakesWideStringsByDefault)
{
    // In the wide form a bare insert reads a wide string and S reads a narrow one, so the narrow £
    // byte comes out as U+00A3. Here c reads a wide character.
    EXPECT_EQ(FormatW(0, u"%1 %2!S! %3!d! %4!c!", u"\u00E9t\u00E9", "\xA3", 5, u'\u20AC'),
              u"\u00E9t\u00E9 \u00A3 5 \u20AC");
    // In the wide form, hs forces a narrow string and s a wide one.
    EXPECT_EQ(FormatW(0, u"%2!s!-%1!hs!", "a", u"b"), u"b-a");
}

TEST(FormatMessage, ArgumentArrays)
{
    // With ARGUMENT_ARRAY the last parameter is really a DWORD_PTR array cast to va_list*, with
    // one slot per argument: a pointer for a string, the value itself for d.
    const DWORD_PTR arguments[] = {reinterpret_cast<DWORD_PTR>("x"), 5, reinterpret_cast<DWORD_PTR>("z")};
    char buffer[64];
    // "%3%2!d!%1" over {"x", 5, "z"} yields "z5x", three characters not counting the terminator.
    ASSERT_EQ(Qin_FormatMessageA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY, "%3%2!d!%1", 0, 0, buffer,
                                 sizeof(buffer), reinterpret_cast<va_list*>(const_cast<DWORD_PTR*>(arguments))),
              3u);
    EXPECT_STREQ(buffer, "z5x");
}

TEST(FormatMessage, OutputIsBoundedByTheSize)
{
    // The buffer is filled with q so the failing call can be shown to leave it untouched.
    char buffer[8] = {'q', 'q', 'q', 'q', 'q', 'q', 'q', 'q'};
    Qin_SetLastError(0);
    // Eight characters need nine slots with the terminator, so a size of 8 fails, while seven
    // characters fit exactly.
    EXPECT_EQ(Qin_FormatMessageA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_IGNORE_INSERTS, "12345678", 0, 0, buffer,
                                 8, nullptr),
              0u);
    EXPECT_EQ(Qin_GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(buffer[0], 'q');
    EXPECT_EQ(Qin_FormatMessageA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_IGNORE_INSERTS, "1234567", 0, 0, buffer, 8,
                                 nullptr),
              7u);
    EXPECT_STREQ(buffer, "1234567");
}

TEST(FormatMessage, AllocatedBuffers)
{
    PrepareMemoryManagers(); // allocated texts come from the local heap
    char* text = nullptr;
    // With ALLOCATE_BUFFER the buffer parameter is the address of a pointer that receives the
    // text, and 9 is the length of "allocated" without its terminator.
    ASSERT_EQ(Qin_FormatMessageA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 "allocated", 0, 0, reinterpret_cast<char*>(&text), 0, nullptr),
              9u);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "allocated"); // the game frees it with LocalFree

    WCHAR* wide = nullptr;
    // This looks up message 3 from the system table in the wide form, and 42 counts the characters
    // of the text compared below.
    ASSERT_EQ(Qin_FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, 3, 0x400, reinterpret_cast<WCHAR*>(&wide), 0, nullptr),
              42u);
    EXPECT_EQ(std::u16string(wide), u"The system cannot find the path specified.");
}

TEST(FormatMessage, SystemMessages)
{
    // Each row is checked under languages 0, 0x400 and 0x809 in both forms, and the wide result is
    // converted to UTF-8 to compare with the same text.
    const std::pair<DWORD, const char*> rows[] = {
        {0, "The operation completed successfully."},
        {2, "File not found."},
        {122, "The data area passed to a system call is too small."},
    };
    for (const auto& [id, text] : rows) {
        for (DWORD language : {0u, 0x400u, 0x809u}) {
            char buffer[128];
            ASSERT_NE(Qin_FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, id,
                                         language, buffer, sizeof(buffer), nullptr),
                      0u);
            EXPECT_STREQ(buffer, text);
            WCHAR wide[128];
            // This wide call leaves out IGNORE_INSERTS, and the texts in the rows have no inserts.
            ASSERT_NE(Qin_FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, id, language, wide, 128, nullptr), 0u);
            EXPECT_EQ(CodePage_WideToUtf8(wide), text);
        }
    }
    char buffer[128];
    Qin_SetLastError(0);
    // An unknown message number fails with ERROR_MR_MID_NOT_FOUND, while a known number under
    // language 0x0407 fails with ERROR_RESOURCE_LANG_NOT_FOUND.
    EXPECT_EQ(Qin_FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 9999, 0, buffer, sizeof(buffer), nullptr), 0u);
    EXPECT_EQ(Qin_GetLastError(), ERROR_MR_MID_NOT_FOUND);
    EXPECT_EQ(Qin_FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 2, 0x0407, buffer, sizeof(buffer), nullptr), 0u);
    EXPECT_EQ(Qin_GetLastError(), ERROR_RESOURCE_LANG_NOT_FOUND);
    // FROM_HMODULE with a null module returns 0, and its error code is not checked.
    EXPECT_EQ(Qin_FormatMessageA(FORMAT_MESSAGE_FROM_HMODULE, nullptr, 2, 0, buffer, sizeof(buffer), nullptr), 0u);
}

TEST(FormatMessage, RefusedMessages)
{
    char buffer[64];
    // These are refused with ERROR_INVALID_PARAMETER: the type f, a format with no closing '!',
    // and an unknown type.
    const char* refused[] = {"%1!f!", "%1!d", "%1!zz!"};
    for (const char* source : refused) {
        SCOPED_TRACE(source);
        Qin_SetLastError(0);
        EXPECT_EQ(FormatA(0, source, 1), "<failed>");
        EXPECT_EQ(Qin_GetLastError(), ERROR_INVALID_PARAMETER);
    }
    // Inserts without arguments.
    Qin_SetLastError(0);
    // An insert with a null argument list is refused, while a source without inserts still formats
    // with none.
    EXPECT_EQ(Qin_FormatMessageA(FORMAT_MESSAGE_FROM_STRING, "%1", 0, 0, buffer, sizeof(buffer), nullptr), 0u);
    EXPECT_EQ(Qin_GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(Qin_FormatMessageA(FORMAT_MESSAGE_FROM_STRING, "no inserts", 0, 0, buffer, sizeof(buffer), nullptr), 10u);
}

TEST(FormatMessage, HugeWidthsAreBounded)
{
    PrepareMemoryManagers();
    const DWORD_PTR arguments[] = {reinterpret_cast<DWORD_PTR>(u"w")};
    WCHAR* text = nullptr;
    const DWORD length = Qin_FormatMessageW(
        FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_ARGUMENT_ARRAY,
        u"%1!2000000000s!", 0, 0, reinterpret_cast<WCHAR*>(&text), 0,
        reinterpret_cast<va_list*>(const_cast<DWORD_PTR*>(arguments)));
    // A width of two billion is not honoured: the allocated result is capped at 0xFFFF characters,
    // with the padding first and the 'w' in the last one.
    EXPECT_EQ(length, 0xFFFFu);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text[0xFFFE], u'w');
}

TEST(FormatMessage, LogsTheText)
{
    // ScopedDataFolder gives the log a fresh place to be read back from, and the level is raised
    // to debug only around the call.
    ScopedDataFolder data;
    const int previous = Qin_SetLogLevel(QIN_LOG_DEBUG);
    FormatW(0, u"%1 \u00A3", u"cost");
    Qin_SetLogLevel(previous);
    // The log is UTF-8, so the wide £ appears as its two bytes C2 A3.
    EXPECT_NE(ReadFile(data.LogPath()).find("FormatMessage produced text: 'cost \xC2\xA3'"), std::string::npos);
}

} // namespace
