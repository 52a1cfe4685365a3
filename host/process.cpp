#include "host/process.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <signal.h>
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

bool Process::Exists(int pid)
{
    return kill(pid, 0) == 0 || errno != ESRCH;
}

void Process::SleepMilliseconds(unsigned ms)
{
    timespec delay{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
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
    if (limit.rlim_max != RLIM_INFINITY && target > limit.rlim_max)
        target = limit.rlim_max;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur >= target)
        return 0;
    limit.rlim_cur = target;
    return setrlimit(RLIMIT_NOFILE, &limit) == 0 ? 0 : errno;
}

void Process::Exit(int status, bool immediate)
{
    if (immediate)
        _Exit(status);
    std::exit(status);
}

void Process::Console(const char* text)
{
    std::fprintf(stderr, "%s\n", text);
    std::fflush(stderr);
}

} // namespace host

#include <sys/syscall.h>

namespace host {

unsigned CurrentThreadIdentity()
{
    thread_local unsigned identity = static_cast<unsigned>(syscall(SYS_gettid));
    return identity;
}

void DebuggerBreak()
{
    raise(SIGTRAP);
}

} // namespace host
