// The runtime's one log, qin.txt in the game data folder's Logs folder,
// with lines "[thread %08x][%s]: %s".
#pragma once

#include <cstdarg>

enum QinLogLevel {
    QIN_LOG_TRACE = 3,    // "T": object life
    QIN_LOG_DEBUG = 5,    // "D": debug and call traces
    QIN_LOG_WARNING = 10, // "W": warnings and unhandled cases
    QIN_LOG_ERROR = 15,   // "E": errors
    QIN_LOG_INFO = 20,    // "I": information
};

constexpr int kQinLogMessageSize = 4092;

extern int gCurrentLogLevel;

void Qin_Log(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Qin_LogV(int level, const char* format, va_list args);
// What names the calling thread in log lines; the thread layer installs its
// thread ids (until then every line says ffffffff).
void Log_SetThreadIdSource(unsigned (*source)());
// The same, without looking up the calling thread (written as ffffffff).
void Qin_Log_Safe(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
int Qin_SetLogLevel(int level);
void Qin_BreakOnEveryCall(int mode);
void Qin_LogFlush();
const char* Qin_Indent(int level);

// The ring of the last 100 traced calls.
void Qin_Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Qin_StoreLog(const char* text);
void DisplayLastStoredLogs();
void Qin_LogLastTraces(int count, int level);

void Qin_WarnEmptyImp(const char* function, const char* file, int line);

// The runtime's alert panels (host::Alert), with a line in the log when
// one could not be put to anyone: asked from a game thread after the main
// loop has ended, it answers OK at once instead of waiting for ever.
void Log_Alert(const char* title, const char* text);

// Closes the log so that the next line starts a new file; lets a test move
// the data folder between cases.
void Logging_Reset();
