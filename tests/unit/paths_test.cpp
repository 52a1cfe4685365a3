/*
 * Checks how paths and times cross between the game's Windows view and the host. WinToMacPath maps
 * drive-C paths to host paths, folding "." and ".." and dropping a lone trailing dot or trailing
 * space. MacToWinPath maps host paths back. Each answers the bytes written without the terminator,
 * or -1 with an empty output when it refuses.
 */
#include "common/commonWindowsFunctions.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Conversion {
    const char* input;
    int length; // -1: refused
    const char* output;
};

// Lengths count bytes, so each UTF-8 é counts twice: "/Données/été.txt" is 19.
const Conversion kWinToMac[] = {
    {"C:\\a\\b", 4, "/a/b"},
    {"c:/a\\b/", 4, "/a/b"},                  // either separator, any case of C
    {"C:", 0, ""},
    {"C:\\", 1, "/"},
    {"\\foo", 4, "/foo"},                      // the root of drive C:
    {"\\\\a", 2, "/a"},
    {"\\\\?\\C:\\x", 2, "/x"},
    {"D:\\x", -1, ""},                         // only drive C: exists
    {"d:x", -1, ""},
    {"x\\y", 3, "x/y"},                        // relative stays relative
    {"C:x\\y", 3, "x/y"},
    {"C:\\a\\.\\b\\..\\c", 4, "/a/c"},
    {"C:\\a\\..\\..\\..\\b", 2, "/b"},         // ".." stops at the root
    {"C:\\..", 1, "/"},
    {"\\a\\b\\..", 2, "/a"},                   // a trailing ".." collapses too
    {"..\\x", 4, "../x"},
    {"a\\..\\..\\x", 4, "../x"},
    {"C:\\a.", 2, "/a"},
    {"C:\\a..", 4, "/a.."},
    {"C:\\ab ", 3, "/ab"},
    {"C:\\Donn\xc3\xa9" "es\\\xc3\xa9t\xc3\xa9.txt", 19, "/Donn\xc3\xa9" "es/\xc3\xa9t\xc3\xa9.txt"},
    {"", 0, ""},
};

TEST(WinToMacPath, ConvertsTableOfPaths)
{
    for (const Conversion& c : kWinToMac) {
        // Seeded with text, so a refusal is seen to write the empty string rather than leave the
        // buffer as it was.
        char out[kQinMaxPath] = "garbage";
        EXPECT_EQ(WinToMacPath(c.input, out), c.length) << c.input;
        EXPECT_STREQ(out, c.output) << c.input;
    }
}

const Conversion kMacToWin[] = {
    {"/Users/x/a b", 14, "C:\\Users\\x\\a b"},
    {"rel/p", 5, "rel\\p"},
    {"/", 3, "C:\\"},
    {"C:/already/win", 14, "C:\\already\\win"},
    {"/caf\xc3\xa9", 8, "C:\\caf\xc3\xa9"},
};

TEST(MacToWinPath, ConvertsTableOfPaths)
{
    for (const Conversion& c : kMacToWin) {
        char out[kQinMaxPath];
        EXPECT_EQ(MacToWinPath(c.input, out), c.length) << c.input;
        EXPECT_STREQ(out, c.output) << c.input;
    }
}

TEST(PathConversion, NullInputWritesNothing)
{
    // Null input answers 0 and, unlike a refusal, leaves the output untouched.
    char out[8] = "keep";
    EXPECT_EQ(WinToMacPath(nullptr, out), 0);
    EXPECT_EQ(MacToWinPath(nullptr, out), 0);
    EXPECT_STREQ(out, "keep");
}

TEST(PathConversion, OverlongPathsAreRefusedNotCut)
{
    // Each input exceeds kQinMaxPath before conversion, so its result cannot fit the default size.
    std::string longHost = "/" + std::string(kQinMaxPath, 'a');
    std::string longWin = "C:\\" + std::string(kQinMaxPath, 'a');
    char out[kQinMaxPath];
    EXPECT_EQ(MacToWinPath(longHost.c_str(), out), -1);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(WinToMacPath(longWin.c_str(), out), -1);
    EXPECT_STREQ(out, "");

    // The caller's size is honoured exactly: the terminator must fit too.
    char small[5];
    // "/abc" is 4 bytes plus a terminator, exactly 5. "/abcd" needs 6, and so does "C:\ab" made
    // from "/ab".
    EXPECT_EQ(WinToMacPath("C:\\abc", small, sizeof small), 4);
    EXPECT_EQ(WinToMacPath("C:\\abcd", small, sizeof small), -1);
    EXPECT_EQ(MacToWinPath("/ab", small, sizeof small), -1);
}

TEST(PathConversion, HostPathsSurviveARoundTrip)
{
    // "/a.." and "/.hidden" must come back unchanged, so names that only contain dots are not
    // folded like "." and "..".
    for (const char* path : {"/", "/a/b c/d.txt", "/x/\xc3\xa9t\xc3\xa9", "/a..", "/.hidden/f"}) {
        char win[kQinMaxPath];
        char back[kQinMaxPath];
        ASSERT_GT(MacToWinPath(path, win), 0);
        ASSERT_GE(WinToMacPath(win, back), 0);
        EXPECT_STREQ(back, path);
    }
}

TEST(TimeConversion, FiletimeAndHostTimesMeetAtTheUnixEpoch)
{
    struct Case {
        HostTimespec time;
        unsigned long long filetime;
    } cases[] = {
        {{0, 0}, 116444736000000000ULL},
        {{1, 500}, 116444736010000005ULL},
        {{-1, 0}, 116444735990000000ULL},
        {{2000000000, 999999999}, 136444736009999999ULL},
    };
    // FILETIME counts 100-nanosecond ticks. {1, 500} adds 10,000,000 ticks for the second and 5
    // for the 500 ns. {2000000000, 999999999} adds 9,999,999, dropping the last 99 ns.
    for (const Case& c : cases) {
        FILETIME ft;
        Qin_timespecToFiletime(&c.time, &ft);
        EXPECT_EQ((static_cast<unsigned long long>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime, c.filetime);
    }
    FILETIME epoch = {static_cast<DWORD>(116444736000000000ULL), static_cast<DWORD>(116444736000000000ULL >> 32)};
    HostTimeval tv;
    Qin_filetimeToTimeval(&epoch, &tv);
    EXPECT_EQ(tv.seconds, 0);
    EXPECT_EQ(tv.microseconds, 0);
    // 15 ticks is 1.5 microseconds past the epoch, and the timeval keeps 1.
    unsigned long long later = 116444736000000000ULL + 15;
    FILETIME laterFt = {static_cast<DWORD>(later), static_cast<DWORD>(later >> 32)};
    Qin_filetimeToTimeval(&laterFt, &tv);
    EXPECT_EQ(tv.seconds, 0);
    EXPECT_EQ(tv.microseconds, 1);
}

TEST(GameVersion, AnswersTheSizeNeededWhenTheBufferIsShort)
{
    char buffer[32];
    unsigned length = GetGameVersion(buffer, sizeof buffer);
    ASSERT_GT(length, 0u);
    EXPECT_EQ(std::string(buffer).size(), length);
    char tiny[2] = "x";
    // The size passed is one short of the length plus terminator, so the needed size comes back
    // and nothing is written. A null buffer answers 0.
    EXPECT_EQ(GetGameVersion(tiny, length), length + 1);
    EXPECT_STREQ(tiny, "x");
    EXPECT_EQ(GetGameVersion(nullptr, 100), 0u);
}

} // namespace
