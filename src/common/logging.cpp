/*
 * Writes formatted lines to one log file, opened on first use, and keeps a 100-slot ring of traced
 * calls. Qin_Log and Qin_Log_Safe apply the debugger-break mode and the level filter. WriteLine
 * then formats and writes under gLogRegion, the mutex that also guards the ring's formatting and
 * the file state. Qin_LogLastTraces copies ring slots under that lock and logs them after
 * releasing it, and Logging_Reset closes the file so the next line opens it again.
 */
#include "common/logging.h"

#include "common/commonWindowsFunctions.h"
#include "host/app.h"
#include "host/files.h"
#include "host/process.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

int gCurrentLogLevel = QIN_LOG_ERROR;

namespace {

// The default source: every line shows ffffffff until a source is installed.
unsigned NoThreadIds()
{
    return 0xFFFFFFFF;
}

std::atomic<unsigned (*)()> sThreadIdSource{NoThreadIds};

unsigned CurrentThreadId()
{
    return sThreadIdSource.load(std::memory_order_relaxed)();
}

} // namespace

void Log_SetThreadIdSource(unsigned (*source)())
{
    // A null source puts the default back rather than leaving a null to be called.
    sThreadIdSource.store(source ? source : NoThreadIds, std::memory_order_relaxed);
}

namespace {

constexpr int kTraceSlots = 100;
constexpr int kTraceSlotSize = 512;

enum class LogState { NotOpened, Open, Failed };

// The log lock also guards the trace ring's formatting.
std::mutex gLogRegion;
LogState gLogState = LogState::NotOpened;
host::OutputFile gLogFile;
int gBreakOnCalls = 0;

char gTraceStrings[kTraceSlots][kTraceSlotSize];
int gTraceNext = 0;

// Known levels get one letter; any other level is written as its number, so level 12 shows as
// "12".
void LevelName(int level, char (&name)[10])
{
    switch (level) {
    case QIN_LOG_TRACE: std::strcpy(name, "T"); break;
    case QIN_LOG_DEBUG: std::strcpy(name, "D"); break;
    case QIN_LOG_WARNING: std::strcpy(name, "W"); break;
    case QIN_LOG_ERROR: std::strcpy(name, "E"); break;
    case QIN_LOG_INFO: std::strcpy(name, "I"); break;
    default: std::snprintf(name, sizeof name, "%d", level); break;
    }
}

// Called with gLogRegion held. Failed stays until Logging_Reset, so one failed create is reported
// to the console once, not once per line.
bool OpenLogLocked()
{
    if (gLogState == LogState::NotOpened) {
        // A line logged because memory ran out may be the first: without
        // the memory for the log's path it is lost, and the next one tries
        // again, the caller never the worse for it.
        try {
            char folder[kQinMaxPath];
            if (WinToMacPath(GetSystemFolderForLogs(), folder) < 0) {
                gLogState = LogState::Failed;
            } else {
                std::string path = std::string(folder) + "/qin.txt";
                gLogState = gLogFile.Create(path.c_str()) ? LogState::Open : LogState::Failed;
            }
        } catch (const std::bad_alloc&) {
            return false;
        }
        if (gLogState == LogState::Failed)
            host::Process::Console("Couldn't create Qin log file!!");
    }
    return gLogState == LogState::Open;
}

void WriteLine(unsigned threadId, int level, const char* format, va_list args)
{
    char message[kQinLogMessageSize];
    char levelName[10];
    char line[4192];

    std::lock_guard<std::mutex> guard(gLogRegion);
    // vsnprintf returns the full length it wanted; a longer message is cut to kQinLogMessageSize -
    // 1 characters and the console says so.
    int needed = std::vsnprintf(message, sizeof message, format, args);
    if (needed >= kQinLogMessageSize)
        host::Process::Console("Qin_Log() message doesn't fit into the buffer!");
    LevelName(level, levelName);
    int length = std::snprintf(line, sizeof line, "[thread %08x][%s]: %s\n", threadId, levelName, message);
    // snprintf's result can exceed the buffer when the message is long, so it is clamped to 4191,
    // the bytes actually held, and the write never reads past `line`.
    length = std::min<int>(length, sizeof line - 1);
    if (!OpenLogLocked())
        return;
    long written = gLogFile.Write(line, static_cast<size_t>(length));
    // A short write is reported on the console, not in the log, since writing the log is what fell
    // short.
    if (written < length) {
        char report[96];
        std::snprintf(report, sizeof report, "Problem writing to log file! Written %ld out of %d bytes", written, length);
        host::Process::Console(report);
    }
}

void BreakBeforeFilter()
{
    // Modes 1 and 2 break on every call, even ones the level filter drops; mode 3 breaks only on
    // calls that pass the filter.
    if (gBreakOnCalls == 1 || gBreakOnCalls == 2)
        host::DebuggerBreak();
}

void AdvanceTrace()
{
    // Wraps from 99 back to 0.
    gTraceNext = (gTraceNext + 1) % kTraceSlots;
}

} // namespace

void Qin_Log(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Qin_LogV(level, format, args);
    va_end(args);
}

void Qin_LogV(int level, const char* format, va_list args)
{
    BreakBeforeFilter();
    // Lower levels are dropped: with the default of 15, only ERROR and INFO lines are written.
    if (level < gCurrentLogLevel)
        return;
    if (gBreakOnCalls == 3)
        host::DebuggerBreak();
    WriteLine(CurrentThreadId(), level, format, args);
}

void Qin_Log_Safe(int level, const char* format, ...)
{
    BreakBeforeFilter();
    if (level < gCurrentLogLevel)
        return;
    if (gBreakOnCalls == 3)
        host::DebuggerBreak();
    va_list args;
    va_start(args, format);
    WriteLine(0xFFFFFFFFu, level, format, args);
    va_end(args);
}

int Qin_SetLogLevel(int level)
{
    int previous = gCurrentLogLevel;
    // The level is clamped to 0..20, so 25 becomes 20 and INFO lines still pass.
    gCurrentLogLevel = std::clamp(level, 0, 20);
    return previous;
}

void Qin_BreakOnEveryCall(int mode)
{
    gBreakOnCalls = mode;
}

void Qin_LogFlush()
{
    // Every line is written straight to the file.
}

const char* Qin_Indent(int)
{
    return "";
}

void Qin_Trace(const char* format, ...)
{
    std::lock_guard<std::mutex> guard(gLogRegion);
    va_list args;
    va_start(args, format);
    // A longer result is cut to 511 characters plus the terminator.
    std::vsnprintf(gTraceStrings[gTraceNext], kTraceSlotSize, format, args);
    va_end(args);
    AdvanceTrace();
}

void Qin_StoreLog(const char* text)
{
    // strncpy leaves no terminator when text is 512 characters or more, hence the forced last
    // byte.
    std::strncpy(gTraceStrings[gTraceNext], text, kTraceSlotSize);
    gTraceStrings[gTraceNext][kTraceSlotSize - 1] = '\0';
    AdvanceTrace();
}

void DisplayLastStoredLogs()
{
    // Prints newest first: with gTraceNext at 0, the slots go 99, 98, and so on down to 0.
    for (int i = 1; i <= kTraceSlots; ++i)
        host::Process::Console(gTraceStrings[(gTraceNext - i + kTraceSlots) % kTraceSlots]);
}

void Qin_LogLastTraces(int count, int level)
{
    int n = std::clamp(count, 0, kTraceSlots);
    static char copies[kTraceSlots][kTraceSlotSize];
    static std::mutex copiesLock;
    // `copies` is one static buffer shared by all callers, so copiesLock serializes them and stays
    // held while the lines are logged.
    std::lock_guard<std::mutex> copiesGuard(copiesLock);
    {
        std::lock_guard<std::mutex> guard(gLogRegion);
        for (int i = 0; i < n; ++i)
            std::memcpy(copies[i], gTraceStrings[(gTraceNext - 1 - i + kTraceSlots) % kTraceSlots], kTraceSlotSize);
    }
    // Logged after gLogRegion is released, because Qin_Log takes that non-recursive mutex again.
    Qin_Log(level, "Last %u traced calls:", static_cast<unsigned>(n));
    for (int i = 0; i < n; ++i)
        Qin_Log(level, "     %s", copies[i]);
}

void Qin_WarnEmptyImp(const char* function, const char* file, int line)
{
    Qin_Log(QIN_LOG_WARNING, "WARNING!!! Executing unimplemented code in Function %s, file %s, line %d, thread %x",
            function, file, line, CurrentThreadId());
}

void Logging_Reset()
{
    std::lock_guard<std::mutex> guard(gLogRegion);
    // Setting the state back to NotOpened makes the next line create the file again, in whatever
    // folder is current then.
    gLogFile.Close();
    gLogState = LogState::NotOpened;
}

void Log_Alert(const char* title, const char* text)
{
    // host::Alert answering false is logged as the case where no one could be asked.
    if (!host::Alert(title, text))
        Qin_Log(QIN_LOG_ERROR, "Alert \"%s\" answered OK at once: the main loop has ended (%s)", title, text);
}
