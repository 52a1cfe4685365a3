/*
 * Checks the logger: level filtering and naming, clamping of the minimum level, message
 * truncation, whole-line writes from concurrent threads, the dump of recent traces and the
 * unimplemented-code warning. Each test gets a fresh data folder whose log file is read back, and
 * the fixture sets the minimum level to QIN_LOG_ERROR, restoring the previous level afterwards.
 * Lines take the form "[thread id][level]: text", with ffffffff as the id in every test.
 */
#include "common/logging.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

class LogTest : public ::testing::Test {
protected:
    // Levels are numbers, error 15 and info 20, so a minimum of error still lets info lines
    // through while debug and warning are dropped.
    void SetUp() override { mPrevious = Qin_SetLogLevel(QIN_LOG_ERROR); }
    void TearDown() override { Qin_SetLogLevel(mPrevious); }

    ScopedDataFolder mData;
    int mPrevious = 0;
};

TEST_F(LogTest, LinesBelowTheMinimumNeitherWriteNorCreateTheFile)
{
    // Dropped lines must not even create the file.
    Qin_Log(QIN_LOG_DEBUG, "debug %d", 1);
    Qin_Log(QIN_LOG_WARNING, "warning");
    EXPECT_FALSE(FileExists(mData.LogPath()));
    Qin_Log(QIN_LOG_ERROR, "error %s", "one");
    Qin_Log(QIN_LOG_INFO, "info");
    EXPECT_EQ(ReadLines(mData.LogPath()),
              (std::vector<std::string>{"[thread ffffffff][E]: error one", "[thread ffffffff][I]: info"}));
}

TEST_F(LogTest, LevelNamesAndTheirNumbers)
{
    // Level 0 lets everything through; named levels print a letter, and any other number prints in
    // decimal.
    Qin_SetLogLevel(0);
    const std::pair<int, const char*> levels[] = {
        {3, "T"}, {5, "D"}, {10, "W"}, {15, "E"}, {20, "I"}, {7, "7"}, {0, "0"}, {123456789, "123456789"},
    };
    for (const auto& [level, name] : levels)
        Qin_Log(level, "x");
    std::vector<std::string> lines = ReadLines(mData.LogPath());
    ASSERT_EQ(lines.size(), std::size(levels));
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], std::string("[thread ffffffff][") + levels[i].second + "]: x");
}

TEST_F(LogTest, SetLogLevelClampsAndReturnsThePrevious)
{
    // Out-of-range values are clamped, -3 to 0 and 99 to 20, as the following returns show.
    EXPECT_EQ(Qin_SetLogLevel(-3), QIN_LOG_ERROR);
    EXPECT_EQ(Qin_SetLogLevel(99), 0);
    EXPECT_EQ(Qin_SetLogLevel(10), 20);
    // The setter stores the level in gCurrentLogLevel.
    EXPECT_EQ(gCurrentLogLevel, 10);
}

TEST_F(LogTest, MessagesAreCutAt4091Characters)
{
    // Text is kept up to 4091 characters; the 5000-character message is cut there, and the next
    // line stays separate.
    std::string fits(4091, 'a');
    std::string tooLong(5000, 'b');
    Qin_Log(QIN_LOG_ERROR, "%s", fits.c_str());
    Qin_Log(QIN_LOG_ERROR, "%s", tooLong.c_str());
    Qin_Log(QIN_LOG_ERROR, "after");
    std::vector<std::string> lines = ReadLines(mData.LogPath());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "[thread ffffffff][E]: " + fits);
    EXPECT_EQ(lines[1], "[thread ffffffff][E]: " + std::string(4091, 'b'));
    EXPECT_EQ(lines[2], "[thread ffffffff][E]: after");
}

TEST_F(LogTest, SafeVariantWritesNoThreadId)
{
    Qin_Log_Safe(QIN_LOG_INFO, "safe %u", 5u);
    EXPECT_EQ(ReadFile(mData.LogPath()), "[thread ffffffff][I]: safe 5\n");
}

TEST_F(LogTest, ConcurrentThreadsLoseAndInterleaveNoLine)
{
    // Eight threads write 300 lines each; every line must parse whole, carry its own thread's
    // padding and keep that thread's order.
    constexpr int kThreads = 8;
    constexpr int kLines = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            // Long lines make a torn write visible.
            std::string padding(200 + t * 13, static_cast<char>('a' + t));
            for (int i = 0; i < kLines; ++i)
                Qin_Log(QIN_LOG_ERROR, "t%d i%d %s", t, i, padding.c_str());
        });
    for (std::thread& thread : threads)
        thread.join();

    std::vector<std::string> lines = ReadLines(mData.LogPath());
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
    std::map<int, int> nextPerThread;
    for (const std::string& line : lines) {
        int t = -1, i = -1;
        char rest[512];
        // %511s reads the padding, which has no spaces; the longest is 200 + 7 * 13 = 291
        // characters.
        ASSERT_EQ(std::sscanf(line.c_str(), "[thread ffffffff][E]: t%d i%d %511s", &t, &i, rest), 3) << line;
        EXPECT_EQ(std::string(rest), std::string(200 + t * 13, static_cast<char>('a' + t)));
        EXPECT_EQ(i, nextPerThread[t]++) << "each thread's lines stay in order";
    }
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(nextPerThread[t], kLines);
}

TEST_F(LogTest, LastTracesAreLoggedNewestFirstAndCappedAt100)
{
    // Only the newest 100 of 150 traces are kept, so the request for 500 is capped: a header comes
    // first, then the traces from call 149 back to call 50, indented.
    for (int i = 0; i < 150; ++i)
        Qin_Trace("call %d", i);
    Qin_LogLastTraces(500, QIN_LOG_INFO);
    std::vector<std::string> lines = ReadLines(mData.LogPath());
    ASSERT_EQ(lines.size(), 101u);
    EXPECT_EQ(lines[0], "[thread ffffffff][I]: Last 100 traced calls:");
    EXPECT_EQ(lines[1], "[thread ffffffff][I]:      call 149");
    EXPECT_EQ(lines[100], "[thread ffffffff][I]:      call 50");
}

TEST_F(LogTest, UnimplementedCodeWarningNamesWhere)
{
    // The minimum must drop from error to warning for the warning to be written.
    Qin_SetLogLevel(QIN_LOG_WARNING);
    Qin_WarnEmptyImp("Qin_Something", "area.cpp", 42);
    EXPECT_EQ(ReadFile(mData.LogPath()),
              "[thread ffffffff][W]: WARNING!!! Executing unimplemented code in Function Qin_Something, "
              "file area.cpp, line 42, thread ffffffff\n");
}

} // namespace
