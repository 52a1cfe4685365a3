#include "host/thread.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <linux/futex.h>
#include <new>
#include <pthread.h>
#include <sched.h>
#include <setjmp.h>
#include <cstring>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace host {
namespace {

static_assert(sizeof(pthread_t) == sizeof(unsigned long));

struct StartBlock {
    Thread::Entry entry;
    void* argument;
};

// Where ExitCurrent returns to on threads that Start created.
thread_local sigjmp_buf* tExitPoint = nullptr;

void* Trampoline(void* raw)
{
    StartBlock start = *static_cast<StartBlock*>(raw);
    delete static_cast<StartBlock*>(raw);
    sigjmp_buf exitPoint;
    if (sigsetjmp(exitPoint, 1) == 0) {
        tExitPoint = &exitPoint;
        start.entry(start.argument);
    }
    tExitPoint = nullptr;
    return nullptr;
}

long Futex(std::atomic<std::int32_t>& word, int operation, std::int32_t value, const timespec* timeout)
{
    return syscall(SYS_futex, reinterpret_cast<std::int32_t*>(&word), operation | FUTEX_PRIVATE_FLAG, value,
                   timeout, nullptr, 0);
}

} // namespace

bool Thread::Start(void* stack, std::size_t size, Entry entry, void* argument, Ref* started)
{
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return false;
    // Without the memory for it no thread starts, as without one for its
    // stack: the caller hears false, never an exception.
    auto* block = new (std::nothrow) StartBlock{entry, argument};
    if (!block) {
        pthread_attr_destroy(&attributes);
        return false;
    }
    pthread_t thread;
    bool ok = pthread_attr_setstack(&attributes, stack, size) == 0 &&
              pthread_create(&thread, &attributes, Trampoline, block) == 0;
    pthread_attr_destroy(&attributes);
    if (!ok) {
        delete block;
        return false;
    }
    started->handle = thread;
    return true;
}

void Thread::ExitCurrent()
{
    if (tExitPoint)
        siglongjmp(*tExitPoint, 1);
    pthread_exit(nullptr);
}

void Thread::Join(Ref thread)
{
    pthread_join(static_cast<pthread_t>(thread.handle), nullptr);
}

bool Thread::RunOnStack(std::size_t size, Entry entry, void* argument)
{
    // Mapped, not allocated: only the pages the work reaches are ever
    // touched.
    void* stack = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (stack == MAP_FAILED)
        return false;
    Ref thread;
    bool ran = Start(stack, size, entry, argument, &thread);
    if (ran)
        Join(thread);
    munmap(stack, size);
    return ran;
}

bool Thread::RunWithStack(std::size_t size, Entry entry, void* argument)
{
    std::uintptr_t low = 0;
    std::size_t extent = 0;
    auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    if (CurrentStack(&low, &extent) && here > low && here - low >= size) {
        entry(argument);
        return true;
    }
    return RunOnStack(size, entry, argument);
}

void Thread::Yield()
{
    sched_yield();
}

int Thread::CurrentId()
{
    thread_local int id = static_cast<int>(syscall(SYS_gettid));
    return id;
}

extern "C" void* __libc_stack_end;

namespace {

// The stack of the process's first thread, as the C library gives it (from
// where the stack began up to the stack limit below the stack's top) but
// without its reading of the whole mapping list, which a user-mode emulator
// builds anew on each read (milliseconds of start-up). The kernel, and the
// emulator, put the executable's name at the very top of the stack; without
// a limit the stack reaches an emulator's own default, 8 MB.
bool FirstThreadStack(std::uintptr_t* low, std::size_t* size)
{
    constexpr std::size_t kWithoutLimit = 8u << 20;
    auto name = static_cast<std::uintptr_t>(getauxval(AT_EXECFN));
    long page = sysconf(_SC_PAGESIZE);
    rlimit limit{};
    if (!name || page <= 0 || getrlimit(RLIMIT_STACK, &limit) != 0)
        return false;
    std::uintptr_t mask = ~(std::uintptr_t(page) - 1);
    std::uintptr_t top = (name + std::strlen(reinterpret_cast<const char*>(name)) + std::uintptr_t(page)) & mask;
    std::uintptr_t begun = (reinterpret_cast<std::uintptr_t>(__libc_stack_end) & mask) + std::uintptr_t(page);
    std::size_t reach = limit.rlim_cur == RLIM_INFINITY ? kWithoutLimit : std::size_t(limit.rlim_cur);
    if (begun > top || reach > top || top - reach >= begun)
        return false;
    *low = top - reach;
    *size = begun - *low;
    return true;
}

} // namespace

bool Thread::CurrentStack(std::uintptr_t* low, std::size_t* size)
{
    // Asked of the host once a thread.
    struct Stack {
        bool known = false;
        std::uintptr_t low = 0;
        std::size_t size = 0;
    };
    thread_local Stack stack;
    if (!stack.known && CurrentId() == getpid()) {
        stack.known = FirstThreadStack(&stack.low, &stack.size);
        if (!stack.known)
            return false;
    }
    if (!stack.known) {
        pthread_attr_t attributes;
        if (pthread_getattr_np(pthread_self(), &attributes) != 0)
            return false;
        void* address = nullptr;
        bool ok = pthread_attr_getstack(&attributes, &address, &stack.size) == 0;
        pthread_attr_destroy(&attributes);
        if (!ok)
            return false;
        stack.low = reinterpret_cast<std::uintptr_t>(address);
        stack.known = true;
    }
    *low = stack.low;
    *size = stack.size;
    return true;
}

unsigned Thread::ProcessorCount()
{
    long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<unsigned>(count) : 1;
}

int Thread::SetNice(int threadId, int nice)
{
    // Linux keeps niceness per thread: the kernel id names one thread.
    return setpriority(PRIO_PROCESS, static_cast<id_t>(threadId), nice) == 0 ? 0 : errno;
}

bool Thread::GetNice(int threadId, int* nice)
{
    errno = 0;
    int value = getpriority(PRIO_PROCESS, static_cast<id_t>(threadId));
    if (value == -1 && errno != 0)
        return false;
    *nice = value;
    return true;
}

bool Thread::CpuTimes(int threadId, std::uint64_t* user, std::uint64_t* kernel)
{
    if (threadId == CurrentId()) {
        rusage usage;
        if (getrusage(RUSAGE_THREAD, &usage) != 0)
            return false;
        auto units = [](const timeval& t) {
            return static_cast<std::uint64_t>(t.tv_sec) * 10000000u + static_cast<std::uint64_t>(t.tv_usec) * 10u;
        };
        *user = units(usage.ru_utime);
        *kernel = units(usage.ru_stime);
        return true;
    }
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/stat", threadId);
    FILE* file = std::fopen(path, "r");
    if (!file)
        return false;
    char line[1024];
    bool read = std::fgets(line, sizeof line, file) != nullptr;
    std::fclose(file);
    if (!read)
        return false;
    // The command name may hold blanks and parentheses: fields count from
    // the last ')'. utime and stime are fields 14 and 15.
    char* rest = nullptr;
    for (char* c = line; *c; ++c)
        if (*c == ')')
            rest = c + 1;
    unsigned long long userTicks = 0, kernelTicks = 0;
    if (!rest || std::sscanf(rest, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &userTicks,
                             &kernelTicks) != 2)
        return false;
    long ticksPerSecond = sysconf(_SC_CLK_TCK);
    if (ticksPerSecond <= 0)
        return false;
    *user = userTicks * (10000000u / static_cast<unsigned long>(ticksPerSecond));
    *kernel = kernelTicks * (10000000u / static_cast<unsigned long>(ticksPerSecond));
    return true;
}

void WaitWord::Wait(std::atomic<std::int32_t>& word, std::int32_t expected, std::int64_t timeoutNs)
{
    if (timeoutNs < 0) {
        Futex(word, FUTEX_WAIT, expected, nullptr);
        return;
    }
    timespec timeout{static_cast<time_t>(timeoutNs / 1000000000), static_cast<long>(timeoutNs % 1000000000)};
    Futex(word, FUTEX_WAIT, expected, &timeout);
}

void WaitWord::WakeOne(std::atomic<std::int32_t>& word)
{
    Futex(word, FUTEX_WAKE, 1, nullptr);
}

void WaitWord::WakeAll(std::atomic<std::int32_t>& word)
{
    Futex(word, FUTEX_WAKE, INT_MAX, nullptr);
}

// Whoever takes the word while others may sleep marks it so, and its
// unlock wakes one of them.
void LightMutex::LockContended()
{
    while (mWord.exchange(kHeldWithWaiters, std::memory_order_acquire) != kFree)
        WaitWord::Wait(mWord, kHeldWithWaiters);
}

} // namespace host
