// The log for the build machine's translator: lines are kept in memory
// (the last ones, for tests that check what was said) instead of a file.
// Every line is formatted, whatever its level, so that the fuzz runs take
// the log calls' arguments through the sanitizers too; the oldest line
// goes as a new one comes, without moving the others (a fuzz run logs
// hundreds of thousands).
#include "logCapture.h"

#include "common/logging.h"

#include <cstdio>
#include <deque>
#include <mutex>

int gCurrentLogLevel = QIN_LOG_ERROR;

namespace {

std::mutex sLock;
std::deque<std::string> sLines;

} // namespace

void Qin_LogV(int, const char* format, va_list args)
{
    char line[kQinLogMessageSize];
    std::vsnprintf(line, sizeof line, format, args);
    std::lock_guard<std::mutex> guard(sLock);
    if (sLines.size() >= 256)
        sLines.pop_front();
    sLines.emplace_back(line);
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
    return std::vector<std::string>(sLines.begin(), sLines.end());
}

void LogCapture_Clear()
{
    std::lock_guard<std::mutex> guard(sLock);
    sLines.clear();
}
