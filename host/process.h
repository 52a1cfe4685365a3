// The host process: identity, limits and its end.
#pragma once

#include <cstdint>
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

    // Ends the process without exit handlers or static destructors, which
    // must not run while other threads still use what they destroy. C
    // streams are flushed unless immediate.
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
// The host account's login name, UTF-8 ("Player" when it has none).
std::string UserName();

// The process's user and system CPU time so far, in 100-nanosecond units.
struct ProcessTimes {
    unsigned long long user = 0;
    unsigned long long system = 0;
};
ProcessTimes CurrentProcessTimes();

// Whether every byte of [address, address + size) lies in a mapping that
// allows at least one of the host::Memory access bits in `anyOf`. For
// memory the runtime does not manage itself (its own code and data).
bool IsAccessibleRange(std::uint32_t address, std::uint32_t size, int anyOf);

// Stops in an attached debugger (a breakpoint trap).
void DebuggerBreak();

} // namespace host
