// The log for the build machine's translator: lines are kept in memory
// (the last ones, for tests that check what was said) instead of a file.
// Every line is formatted, whatever its level, so that the fuzz runs take
// the log calls' arguments through the sanitizers too. The fuzz runs log
// a line or more for each input refused: the last 256 are kept in a ring
// whose strings keep their memory from line to line.
#include "logCapture.h"

#include "common/logging.h"

#include <cstdio>
#include <mutex>

int gCurrentLogLevel = QIN_LOG_ERROR;

namespace {

constexpr std::size_t kKeptLines = 256;

std::mutex sLock;
std::size_t sNext = 0;  // where the next line goes
std::size_t sCount = 0; // lines kept

// Made on first use: a line may come while other files' statics are made.
std::vector<std::string>& Ring()
{
    static std::vector<std::string> ring(kKeptLines);
    return ring;
}

} // namespace

void Qin_LogV(int, const char* format, va_list args)
{
    char line[kQinLogMessageSize];
    std::vsnprintf(line, sizeof line, format, args);
    std::lock_guard<std::mutex> guard(sLock);
    Ring()[sNext].assign(line);
    sNext = (sNext + 1) % kKeptLines;
    if (sCount < kKeptLines)
        ++sCount;
}

void Qin_Log(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Qin_LogV(level, format, args);
    va_end(args);
}

std::vector<std::string> LogCapture_Lines()
{
    std::lock_guard<std::mutex> guard(sLock);
    std::vector<std::string> lines;
    lines.reserve(sCount);
    for (std::size_t i = 0; i < sCount; ++i)
        lines.push_back(Ring()[(sNext + kKeptLines - sCount + i) % kKeptLines]);
    return lines;
}

void LogCapture_Clear()
{
    std::lock_guard<std::mutex> guard(sLock);
    sCount = 0;
}
