/*
 * Wraps POSIX and Linux calls for the host process: its ids, sleeping, the open-file limit, the
 * runtime folder variable and ending the process, plus per-thread and per-process facts such as
 * the kernel task id, stack end, machine and login names, CPU times and whether an address range
 * is mapped. The functions are independent of one another; the only state kept is each thread's
 * cached task id.
 */
#include "host/process.h"

#include "host/display.h"
#include "host/memory.h"
#include "host/thread.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <signal.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

namespace host {

int Process::Id()
{
    return getpid();
}

int Process::ParentId()
{
    return getppid();
}

void Process::ProvideRuntimeFolder(const std::string& folder)
{
    // An already set, non-empty variable wins, and the folder is then neither made nor checked.
    const char* given = std::getenv("XDG_RUNTIME_DIR");
    if (given && *given)
        return;
    // A folder that is ours and private may be reused; anything else there
    // (another owner's, a link) is not given to the libraries.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return;
    struct stat info;
    // lstat rather than stat, so a symbolic link at the path is seen as a link and refused instead
    // of being followed.
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid())
        return;
    // Permission bits other than 0700 are narrowed; if chmod fails the variable stays unset.
    if ((info.st_mode & 0777) != 0700 && chmod(folder.c_str(), 0700) != 0)
        return;
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
}

bool Process::Exists(int pid)
{
    // Signal 0 only checks; EPERM means the process exists but may not be signalled, so only ESRCH
    // counts as gone.
    return kill(pid, 0) == 0 || errno != ESRCH;
}

void Process::SleepMilliseconds(unsigned ms)
{
    // 1500 ms, for example, becomes 1 second and 500000000 nanoseconds.
    timespec delay{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // An interrupted nanosleep writes the time left back into delay, so each retry sleeps only the
    // remainder.
    while (nanosleep(&delay, &delay) != 0 && errno == EINTR) {
    }
}

bool Process::ChangeDirectory(const char* path)
{
    return chdir(path) == 0;
}

Process::FileLimit Process::OpenFileLimit()
{
    FileLimit result;
    rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return result;
    result.read = true;
    result.soft = limit.rlim_cur;
    result.hard = limit.rlim_max;
    return result;
}

int Process::RaiseOpenFileLimit(unsigned long wanted)
{
    rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return errno;
    rlim_t target = wanted;
    // With wanted 4096 and a hard limit of 1024, the target becomes 1024.
    if (limit.rlim_max != RLIM_INFINITY && target > limit.rlim_max)
        target = limit.rlim_max;
    // A soft limit already at or above the target returns 0 without calling setrlimit.
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur >= target)
        return 0;
    limit.rlim_cur = target;
    return setrlimit(RLIMIT_NOFILE, &limit) == 0 ? 0 : errno;
}

void Process::Exit(int status, bool immediate)
{
    // The display is the user's again.
    Display::RestoreGamma();
    if (!immediate)
        std::fflush(nullptr);
    // _exit runs no atexit handlers or static destructors; fflush(nullptr) beforehand flushes
    // every C output stream.
    _exit(status);
}

void Process::Console(const char* text)
{
    std::fprintf(stderr, "%s\n", text);
    std::fflush(stderr);
}

} // namespace host

#include <pthread.h>
#include <pwd.h>
#include <sys/syscall.h>
#include <sys/times.h>
#include <vector>

namespace host {

unsigned CurrentThreadIdentity()
{
    // The thread_local initializer runs the syscall once per thread, on that thread's first call.
    thread_local unsigned identity = static_cast<unsigned>(syscall(SYS_gettid));
    return identity;
}

void* CurrentThreadStackEnd()
{
    std::uintptr_t low = 0;
    std::size_t size = 0;
    return Thread::CurrentStack(&low, &size) ? reinterpret_cast<void*>(low + size) : nullptr;
}

std::string MachineName()
{
    char name[256] = {};
    // Passing one byte less than the buffer keeps a terminating zero even when gethostname
    // truncates.
    if (gethostname(name, sizeof name - 1) != 0 || !name[0])
        return "localhost";
    return name;
}

std::string UserName()
{
    // Never the passwd entry's full personal name, which a game might send
    // on to its servers. A uid mapped into a container often has no entry.
    long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : 1024);
    passwd entry{};
    passwd* found = nullptr;
    // ERANGE means the buffer was too small; it doubles until 65536 bytes, after which a
    // still-null result gives "Player".
    while (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < 65536)
        buffer.resize(buffer.size() * 2);
    if (!found || !found->pw_name || !found->pw_name[0])
        return "Player";
    return found->pw_name;
}

ProcessTimes CurrentProcessTimes()
{
    ProcessTimes result;
    tms times_;
    if (times(&times_) == static_cast<clock_t>(-1))
        return result;
    long ticks = sysconf(_SC_CLK_TCK);
    if (ticks <= 0)
        return result;
    // Clock ticks become 100-nanosecond units: at 100 ticks per second, 250 ticks give 250 *
    // 10000000 / 100 = 25000000, that is 2.5 seconds.
    result.user = static_cast<unsigned long long>(times_.tms_utime) * 10000000ull / ticks;
    result.system = static_cast<unsigned long long>(times_.tms_stime) * 10000000ull / ticks;
    return result;
}

bool IsAccessibleRange(std::uint32_t address, std::uint32_t size, int anyOf)
{
    if (size == 0)
        return true;
    // The mapping list says what is mapped and with which access, in
    // address order; this runs rarely (pointer probes), so reading it each
    // time is fine.
    FILE* maps = std::fopen("/proc/self/maps", "r");
    if (!maps)
        return false;
    unsigned long long wanted = address;
    // The end is computed in 64 bits so that address 0xFFFFFFFF plus size 2 does not wrap to 1.
    const unsigned long long end = static_cast<unsigned long long>(address) + size;
    char line[512];
    bool accessible = false;
    while (std::fgets(line, sizeof line, maps)) {
        unsigned long long start, stop;
        char permissions[5] = {};
        // Unparsed lines and mappings ending at or below the first unproven address are skipped.
        if (std::sscanf(line, "%llx-%llx %4s", &start, &stop, permissions) != 3 || stop <= wanted)
            continue;
        // Lines come in address order, so a mapping starting past wanted means the byte at wanted
        // is unmapped.
        if (start > wanted)
            break; // a hole
        int access = (permissions[0] == 'r' ? Memory::Read : 0) | (permissions[1] == 'w' ? Memory::Write : 0) |
                     (permissions[2] == 'x' ? Memory::Execute : 0);
        if (!(access & anyOf))
            break;
        // Adjacent mappings chain: each moves wanted to its end until the whole range is covered.
        wanted = stop;
        if (wanted >= end) {
            accessible = true;
            break;
        }
    }
    std::fclose(maps);
    return accessible;
}

void DebuggerBreak()
{
    raise(SIGTRAP);
}

} // namespace host
