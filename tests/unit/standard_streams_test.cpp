// What a game writes to its standard output and error reaches the log a
// line at a time, each line as one log line, however the writes cut it.
// A write larger than the runtime's own heap could copy is logged the same
// way, straight from the game's bytes: the write succeeds and the process
// goes on.
#include "allocation_failure.h"
#include "common/logging.h"
#include "kernel32/files/filesystem.h"
#include "test_support.h"
#include "thread_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr char kMarker[] = "]: Game stdout/err: ";
// The part of a game's line a log line has room for.
constexpr std::size_t kShown = kQinLogMessageSize - 1 - (sizeof "Game stdout/err: " - 1);

// The game's texts in the log, in order: each is what follows the marker
// up to the line break the log adds, which comes before the next line's
// "[thread".
std::vector<std::string> LoggedTexts(const std::string& log)
{
    std::vector<std::string> texts;
    std::size_t at = log.find(kMarker);
    while (at != std::string::npos) {
        std::size_t start = at + sizeof kMarker - 1;
        std::size_t next = log.find("\n[thread ", start);
        std::size_t end = next == std::string::npos ? log.size() : next + 1;
        texts.push_back(log.substr(start, end - 1 - start));
        at = next == std::string::npos ? next : log.find(kMarker, next);
    }
    return texts;
}

std::vector<std::string> Shown(const std::vector<std::string>& lines)
{
    std::vector<std::string> shown;
    for (const std::string& line : lines)
        shown.push_back(line.substr(0, kShown));
    return shown;
}

class StandardStreams : public ::testing::Test {
protected:
    void SetUp() override { EnsureThreadRuntime(); }

    static bool Write(const std::string& text)
    {
        DWORD written = 0xFFFFFFFF;
        BOOL done = Qin_WriteFile(Qin_GetStdHandle(STD_OUTPUT_HANDLE), text.data(), DWORD(text.size()), &written,
                                  nullptr);
        return done && written == text.size();
    }

    static void Flush() { Qin_FlushFileBuffers(Qin_GetStdHandle(STD_OUTPUT_HANDLE)); }
};

TEST_F(StandardStreams, WritesReachTheLogALineAtATime)
{
    const std::string longLine(5000, 'x');
    struct Case {
        const char* name;
        std::vector<std::string> writes;
        std::vector<std::string> logged;
    };
    const Case cases[] = {
        {"one-line", {"hello\n"}, {"hello\n"}},
        {"characters", {"a", "b", "c\n"}, {"abc\n"}},
        {"lines-across-writes", {"one\ntwo\nthr", "ee\n"}, {"one\n", "two\n", "three\n"}},
        {"empty-lines", {"\n\nx\n"}, {"\n", "\n", "x\n"}},
        {"unfinished-until-flush", {"begun ", "unfinished"}, {"begun unfinished"}},
        {"long-unfinished-goes-at-once", {longLine}, {longLine}},
        {"long-unfinished-after-a-start", {"start", longLine, "end\n"}, {"start" + longLine, "end\n"}},
        {"long-finished", {longLine + "\n" + "rest"}, {longLine + "\n", "rest"}},
        {"nul-in-a-line", {std::string("cut\0off\n", 8)}, {"cut"}},
        {"nul-in-the-start", {std::string("a\0b", 3), "c\n"}, {"a"}},
    };
    for (const Case& c : cases) {
        ScopedDataFolder data;
        for (const std::string& text : c.writes)
            ASSERT_TRUE(Write(text)) << c.name;
        Flush();
        EXPECT_EQ(LoggedTexts(ReadFile(data.LogPath())), Shown(c.logged)) << c.name;
    }
}

// A write of more than the heap can give: every line of it still reaches
// the log, the start the thread had written before included, and what it
// leaves unfinished waits for the next write as usual.
TEST_F(StandardStreams, AWriteLargerThanTheRuntimeCanCopyIsLoggedAsUsual)
{
    constexpr std::size_t kLimit = 64 * 1024;
    const std::string huge(4 * kLimit, 'h');
    std::string large = "first\n" + huge + "\nshort\n" + huge + "\ntail";
    ScopedDataFolder data;
    ASSERT_TRUE(Write("begun "));
    bool written, unfinishedWritten;
    unsigned refused;
    {
        AllocationLimit limit(kLimit);
        written = Write(large);
        unfinishedWritten = Write(huge);
        refused = limit.Refused();
    }
    EXPECT_TRUE(written);
    EXPECT_TRUE(unfinishedWritten);
    EXPECT_EQ(refused, 0u) << "the write asked for a copy as large as the game's bytes";
    ASSERT_TRUE(Write(" ended\n"));
    EXPECT_EQ(LoggedTexts(ReadFile(data.LogPath())),
              Shown({"begun first\n", huge + "\n", "short\n", huge + "\n", "tail" + huge, " ended\n"}));
}

} // namespace
