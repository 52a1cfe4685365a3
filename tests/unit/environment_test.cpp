/*
 * Tests of the process environment the game sees. It starts from a fixed set of defaults rather
 * than the host's variables, and names match without regard to case. Changes stay apart from the
 * host's environment, and the ANSI and wide calls agree. Expansion of %NAME% references and the
 * size answers of the get and expand calls are checked too. Each test reads the state only through
 * the same public calls a game uses, via the fixture's Get and Entries helpers.
 */
#include "common/commonWindowsFunctions.h"
#include "common/winerror.h"
#include "host/files.h"
#include "kernel32/process/environment.h"
#include "kernel32/threads/threads.h"
#include "memory_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

class EnvironmentTest : public ::testing::Test {
protected:
    // The user's folders are made in a data folder of the test's own.
    ScopedDataFolder mData;

    // The blocks the game reads come from the process heap.
    static void SetUpTestSuite() { PrepareMemoryManagers(); }
    // Resetting both before and after each test means every test starts from the defaults and
    // leaves none of its variables to the next.
    void SetUp() override { Environment_Initialize(); }
    void TearDown() override { Environment_Initialize(); }

    static std::string Get(const char* name)
    {
        char value[256];
        const DWORD length = Qin_GetEnvironmentVariableA(name, value, sizeof(value));
        return length ? std::string(value, length) : std::string("<none>");
    }

    // Walks the block of NUL-terminated "name=value" strings up to the empty string that the
    // block's second terminator makes, then hands the block back with the matching free call.
    static std::vector<std::string> Entries()
    {
        std::vector<std::string> entries;
        char* block = Qin_GetEnvironmentStringsA();
        for (const char* p = block; *p; p += std::strlen(p) + 1)
            entries.push_back(p);
        Qin_FreeEnvironmentStringsA(block);
        return entries;
    }
};

TEST_F(EnvironmentTest, StartsWithTheDefaultsNotTheHostsEnvironment)
{
    // A variable set in the host's own environment must not show through; it is unset at the end
    // so it reaches no other test.
    setenv("QIN_HOST_ONLY", "1", 1);
    EXPECT_EQ(Get("QIN_HOST_ONLY"), "<none>");
    EXPECT_EQ(Get("HOME"), "<none>");
    EXPECT_EQ(Get("OS"), "Windows_NT");
    EXPECT_EQ(Get("windir"), "C:\\Windows");
    EXPECT_EQ(Get("SystemDrive"), "C:");
    // The default environment holds exactly 18 entries, so adding or dropping a default changes
    // this count.
    EXPECT_EQ(Entries().size(), 18u);
    unsetenv("QIN_HOST_ONLY");
}

TEST_F(EnvironmentTest, SetReplaceRemoveNeverTouchingTheHost)
{
    ASSERT_TRUE(Qin_SetEnvironmentVariableA("GAME_MODE", "fast"));
    EXPECT_EQ(Get("game_mode"), "fast"); // names match without regard to case
    EXPECT_EQ(std::getenv("GAME_MODE"), nullptr);
    ASSERT_TRUE(Qin_SetEnvironmentVariableA("Game_Mode", "slow"));
    EXPECT_EQ(Get("GAME_MODE"), "slow");
    // A null value removes the variable.
    ASSERT_TRUE(Qin_SetEnvironmentVariableA("GAME_MODE", nullptr));
    EXPECT_EQ(Get("GAME_MODE"), "<none>");
    // Removing a name that was never set still reports success.
    EXPECT_TRUE(Qin_SetEnvironmentVariableA("NEVER_SET", nullptr));

    // The error is cleared first, so the check below can only see an error set by the two refused
    // calls.
    Qin_SetLastError(0);
    EXPECT_FALSE(Qin_SetEnvironmentVariableA("A=B", "c"));
    EXPECT_FALSE(Qin_SetEnvironmentVariableA("", "c"));
    EXPECT_EQ(Qin_GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(EnvironmentTest, GetAnswersTheSizeNeededAndReportsMissingNames)
{
    ASSERT_TRUE(Qin_SetEnvironmentVariableA("SAVE", "slot1"));
    char value[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
    // A buffer of 5 cannot hold "slot1" and its terminator, so the call answers 6 (5 characters
    // plus 1) and leaves the buffer untouched.
    EXPECT_EQ(Qin_GetEnvironmentVariableA("SAVE", value, 5), 6u); // too small: the size needed
    EXPECT_EQ(value[0], 'x');
    EXPECT_EQ(Qin_GetEnvironmentVariableA("SAVE", nullptr, 0), 6u);
    // When the value fits, the answer counts characters without the terminator: 5 for "slot1".
    EXPECT_EQ(Qin_GetEnvironmentVariableA("SAVE", value, 6), 5u);
    EXPECT_STREQ(value, "slot1");

    Qin_SetLastError(0);
    EXPECT_EQ(Qin_GetEnvironmentVariableA("MISSING", value, sizeof(value)), 0u);
    EXPECT_EQ(Qin_GetLastError(), ERROR_ENVVAR_NOT_FOUND);
    // A missing name also leaves an empty string in the buffer.
    EXPECT_STREQ(value, "");
}

TEST_F(EnvironmentTest, WideFormsGoThroughTheAnsiOnes)
{
    // The wide value is stored in the ANSI form, so U+00E9 becomes the single byte 0xE9 that the
    // ANSI Get reads back.
    ASSERT_TRUE(Qin_SetEnvironmentVariableW(u"PLAYER", u"Z\u00E9lie"));
    EXPECT_EQ(Get("PLAYER"), "Z\xE9lie");
    WCHAR value[16];
    EXPECT_EQ(Qin_GetEnvironmentVariableW(u"player", value, 16), 5u);
    EXPECT_EQ(std::u16string(value), u"Z\u00E9lie");
    EXPECT_EQ(Qin_GetEnvironmentVariableW(u"PLAYER", value, 5), 6u);

    ASSERT_TRUE(Qin_SetEnvironmentVariableW(u"EMPTY", u""));
    // The error is preset to 1234, so the check below shows that an empty value answers 0 without
    // setting any error, which is how it differs from a missing name.
    Qin_SetLastError(1234);
    EXPECT_EQ(Qin_GetEnvironmentVariableW(u"EMPTY", value, 16), 0u);
    EXPECT_EQ(Qin_GetLastError(), 1234u); // an empty value exists
    EXPECT_EQ(Qin_GetEnvironmentVariableW(u"MISSING", value, 16), 0u);
    EXPECT_EQ(Qin_GetLastError(), ERROR_ENVVAR_NOT_FOUND);
    ASSERT_TRUE(Qin_SetEnvironmentVariableW(u"PLAYER", nullptr));
    EXPECT_EQ(Get("PLAYER"), "<none>");
}

TEST_F(EnvironmentTest, BlocksAreSortedAndDoublyTerminated)
{
    // A case-sensitive sort would put "aaa" after "ZZZ", because 'a' is 0x61 and 'Z' is 0x5A; the
    // block must put them first and last, so it sorts without regard to case.
    ASSERT_TRUE(Qin_SetEnvironmentVariableA("aaa", "1"));
    ASSERT_TRUE(Qin_SetEnvironmentVariableA("ZZZ", "\xA3"));
    const std::vector<std::string> entries = Entries();
    ASSERT_GE(entries.size(), 3u);
    EXPECT_EQ(entries.front(), "aaa=1");
    EXPECT_EQ(entries.back(), "ZZZ=\xA3");
    EXPECT_NE(std::find(entries.begin(), entries.end(), "PROCESSOR_ARCHITECTURE=x86"), entries.end());

    WCHAR* wide = Qin_GetEnvironmentStringsW();
    ASSERT_NE(wide, nullptr);
    std::vector<std::u16string> wideEntries;
    for (const WCHAR* p = wide; *p; p += std::char_traits<char16_t>::length(p) + 1)
        wideEntries.push_back(p);
    Qin_FreeEnvironmentStringsW(wide);
    ASSERT_EQ(wideEntries.size(), entries.size());
    EXPECT_EQ(wideEntries.back(), u"ZZZ=\u00A3");

    // An emptied environment still ends with two terminators.
    for (const std::string& entry : entries)
        Qin_SetEnvironmentVariableA(entry.substr(0, entry.find('=')).c_str(), nullptr);
    // Once every entry is removed, the block is one empty string followed by the block's
    // terminator.
    char* block = Qin_GetEnvironmentStringsA();
    EXPECT_EQ(block[0], 0);
    EXPECT_EQ(block[1], 0);
    Qin_FreeEnvironmentStringsA(block);
}

TEST_F(EnvironmentTest, UserFoldersLieInTheGameDataFolder)
{
    // Each folder must start with the data folder plus a backslash; comparing data.size() + 1
    // characters covers the separator, so a folder that only shares the prefix fails.
    const std::string data = GetSystemFolderForAllWrites();
    for (const char* name : {"APPDATA", "TEMP", "TMP", "USERPROFILE"}) {
        SCOPED_TRACE(name);
        const std::string value = Get(name);
        EXPECT_EQ(value.compare(0, data.size() + 1, data + "\\"), 0) << value;
        char host[kQinMaxPath];
        ASSERT_GT(WinToMacPath(value.c_str(), host), 0);
        EXPECT_TRUE(host::QueryPath(host).isFolder) << "the folder exists: " << host;
    }
    // HOMEDRIVE followed by HOMEPATH must rebuild USERPROFILE exactly.
    EXPECT_EQ(Get("HOMEDRIVE") + Get("HOMEPATH"), Get("USERPROFILE"));
    EXPECT_EQ(Get("SystemRoot"), "C:\\Windows");
    EXPECT_NE(Get("USERNAME"), "<none>");
    EXPECT_NE(Get("PATH"), "<none>") << "names are matched without regard to case";
}

TEST_F(EnvironmentTest, ExpandReplacesKnownNamesAndKeepsTheRest)
{
    ASSERT_TRUE(Qin_SetEnvironmentVariableA("GAME", "Grylhold"));
    ASSERT_TRUE(Qin_SetEnvironmentVariableA("EMPTY", ""));
    struct Case {
        const char* source;
        const char* expanded;
    };
    // Only a defined name between two percent signs is replaced. "%UNKNOWN%GAME%" stays whole, so
    // the closing sign of an unknown name is not reused to open "%GAME%". "%%" and an unclosed "%"
    // stay literal.
    const Case cases[] = {
        {"%GAME%", "Grylhold"},
        {"<%game%>", "<Grylhold>"},
        {"%GAME%%GAME%", "GrylholdGrylhold"},
        {"%EMPTY%x", "x"},
        {"%UNKNOWN%", "%UNKNOWN%"},
        {"%UNKNOWN%GAME%", "%UNKNOWN%GAME%"},
        {"100%%", "100%%"},
        {"%%GAME%", "%%GAME%"},
        {"50% of %GAME", "50% of %GAME"},
        {"%", "%"},
        {"", ""},
        {"%windir%\\system32", "C:\\Windows\\system32"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        char buffer[64];
        // The expand calls count the terminator, so "Grylhold" needs 9.
        const DWORD needed = static_cast<DWORD>(std::strlen(c.expanded)) + 1;
        EXPECT_EQ(Qin_ExpandEnvironmentStringsA(c.source, buffer, sizeof buffer), needed);
        EXPECT_STREQ(buffer, c.expanded);
        // Widens each byte to one char16_t, which gives the same text only because every source
        // here is ASCII.
        const std::u16string wideSource(c.source, c.source + std::strlen(c.source));
        WCHAR wide[64];
        EXPECT_EQ(Qin_ExpandEnvironmentStringsW(wideSource.c_str(), wide, 64), needed);
        EXPECT_EQ(std::u16string(wide), std::u16string(c.expanded, c.expanded + needed - 1));
    }
}

TEST_F(EnvironmentTest, ExpandAnswersTheSizeNeededWhenTheBufferIsSmall)
{
    ASSERT_TRUE(Qin_SetEnvironmentVariableA("GAME", "Grylhold"));
    // "[%GAME%]" expands to "[Grylhold]", 10 characters plus the terminator, so 11; a null buffer
    // of size 0 only asks for that size.
    EXPECT_EQ(Qin_ExpandEnvironmentStringsA("[%GAME%]", nullptr, 0), 11u);
    char buffer[16];
    std::memset(buffer, 'x', sizeof buffer);
    Qin_SetLastError(0);
    // One character short: the call answers the 11 needed, sets ERROR_INSUFFICIENT_BUFFER and
    // writes nothing.
    EXPECT_EQ(Qin_ExpandEnvironmentStringsA("[%GAME%]", buffer, 10), 11u);
    EXPECT_EQ(Qin_GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(buffer[0], 'x') << "nothing written";
    EXPECT_EQ(Qin_ExpandEnvironmentStringsA("[%GAME%]", buffer, 11), 11u);
    EXPECT_STREQ(buffer, "[Grylhold]");
    WCHAR wide[4];
    // Four slots cannot hold "Grylhold"; the answer is 8 characters plus the terminator.
    EXPECT_EQ(Qin_ExpandEnvironmentStringsW(u"%GAME%", wide, 4), 9u);
    Qin_SetLastError(0);
    EXPECT_EQ(Qin_ExpandEnvironmentStringsA(nullptr, buffer, 16), 0u);
    EXPECT_EQ(Qin_GetLastError(), ERROR_INVALID_PARAMETER);
}

} // namespace
