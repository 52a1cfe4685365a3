// The host process: identity, limits and its end.
#pragma once

#include <string>

namespace host {

class Process {
public:
    static int Id();
    static int ParentId();
    // True unless the host says no such process exists; a process we may
    // not signal is alive all the same.
    static bool Exists(int pid);
    static void SleepMilliseconds(unsigned ms);
    static bool ChangeDirectory(const char* path);

    struct FileLimit {
        bool read = false;
        unsigned long soft = 0;
        unsigned long hard = 0;
    };
    static FileLimit OpenFileLimit();
    // Raises the soft limit to `wanted`, or to the hard limit when that is
    // lower; a higher soft limit and the hard limit are left alone.
    // Returns 0 or the host's errno.
    static int RaiseOpenFileLimit(unsigned long wanted);

    // Display and sound libraries keep their sockets in $XDG_RUNTIME_DIR
    // and complain when it is unset (root on a fresh machine, CI). Then
    // `folder` is made private (mode 0700) and named there before any
    // library starts; a set variable is left alone.
    static void ProvideRuntimeFolder(const std::string& folder);

    // Ends the process. Immediate skips exit handlers and stream flushing.
    [[noreturn]] static void Exit(int status, bool immediate);

    // Writes a line to the host console (standard error).
    static void Console(const char* text);
};

} // namespace host

namespace host {

// The host's identity of the calling thread (its kernel task id), for
// records that must tell host threads apart before any emulated thread exists.
unsigned CurrentThreadIdentity();

// One past the highest address of the calling thread's stack; null when
// the host cannot tell.
void* CurrentThreadStackEnd();

// The host's machine name ("localhost" when it has none).
std::string MachineName();

// The process's user and system CPU time so far, in 100-nanosecond units.
struct ProcessTimes {
    unsigned long long user = 0;
    unsigned long long system = 0;
};
ProcessTimes CurrentProcessTimes();

// False when `address` lies in no mapping or in one without any access.
bool IsAccessibleAddress(const void* address);

// Stops in an attached debugger (a breakpoint trap).
void DebuggerBreak();

} // namespace host
