/* Threads as a game meets them: each thread's own environment block
   through FS, static TLS, thread creation and exit codes, the wait
   objects, APCs, critical sections, interlocked functions, suspension,
   handle duplication, a waitable timer and the clocks. */
#include "qintest.h"

/* Six letters and the NUL fill the 8 bytes; each thread's block starts as a copy, which ViewTeb
   compares against "tls-ok". */
static char tls_template[8] __attribute__((used, section(".tls"))) = "tls-ok";
static DWORD gTlsIndex;
/* Raised on each DLL_THREAD_ATTACH; TebThroughFs expects exactly one for the one thread it
   creates. */
static volatile LONG gTlsThreadAttaches;

static void WINAPI TlsCallback(PVOID module, DWORD reason, PVOID reserved)
{
    (void)module;
    (void)reserved;
    if (reason == DLL_THREAD_ATTACH)
        InterlockedIncrement(&gTlsThreadAttaches);
}

static PIMAGE_TLS_CALLBACK tls_callbacks[] __attribute__((used)) = {TlsCallback, 0};
/* Same directory layout as a plain TLS image; the loader writes the index StaticTlsBlock uses into
   gTlsIndex. */
const IMAGE_TLS_DIRECTORY _tls_used __attribute__((used)) = {
    (DWORD)tls_template, (DWORD)(tls_template + sizeof tls_template), (DWORD)&gTlsIndex,
    (DWORD)tls_callbacks, 0, 0};

static DWORD ReadFs(DWORD offset)
{
    DWORD value;
    /* Reads the 32-bit word at fs:offset; the offset goes in a register, so any offset works. */
    __asm__ volatile("movl %%fs:(%1), %0" : "=r"(value) : "r"(offset));
    return value;
}

/* The calling thread's static TLS block of this executable. */
static char *StaticTlsBlock(void)
{
    /* The word at fs:0x2C is read as an array of per-module block pointers indexed by gTlsIndex; a
       null array gives NULL. */
    char **array = (char **)ReadFs(0x2C);
    return array ? array[gTlsIndex] : NULL;
}

/* What a thread saw of its own environment block. */
typedef struct {
    /* Word at fs:0x18; the checks require it to differ per thread and equal NtCurrentTeb. */
    DWORD self;
    /* Word at fs:0x24, checked against GetCurrentThreadId. */
    DWORD fsThreadId;
    DWORD threadId;
    int tlsTemplateSeen;
    char *tlsBlock;
    /* First byte of the static block read back after the 20 ms sleep. */
    char tlsMarker;
    /* Input: set by the caller before ViewTeb, the same slot for both threads. */
    DWORD dynamicTlsIndex;
    DWORD dynamicTlsValue;
} TebView;

static void ViewTeb(TebView *view, DWORD marker)
{
    view->self = ReadFs(0x18);
    view->fsThreadId = ReadFs(0x24);
    view->threadId = GetCurrentThreadId();
    view->tlsBlock = StaticTlsBlock();
    /* Compared before the marker overwrites the block's first byte. */
    view->tlsTemplateSeen = view->tlsBlock && lstrcmpA(view->tlsBlock, "tls-ok") == 0;
    if (view->tlsBlock)
        view->tlsBlock[0] = (char)marker;
    TlsSetValue(view->dynamicTlsIndex, (LPVOID)marker);
    Sleep(20); /* let the other thread write its own values meanwhile */
    /* The other thread set its own value in this same slot meanwhile, so reading back the marker
       proves values are per thread. */
    view->dynamicTlsValue = (DWORD)TlsGetValue(view->dynamicTlsIndex);
    view->tlsMarker = view->tlsBlock ? view->tlsBlock[0] : 0;
}

static DWORD WINAPI ViewTebThread(LPVOID argument)
{
    ViewTeb((TebView *)argument, 'B');
    return 0;
}

static void TebThroughFs(void)
{
    /* One slot index, used by both threads for different values. */
    DWORD dynamicIndex = TlsAlloc();
    CHECK(dynamicIndex != TLS_OUT_OF_INDEXES, "tls-alloc");
    TebView mine = {0}, other = {0};
    mine.dynamicTlsIndex = other.dynamicTlsIndex = dynamicIndex;
    LONG attachesBefore = gTlsThreadAttaches;
    /* The new thread and the main thread run ViewTeb at once, each sleeping 20 ms, so their writes
       overlap. */
    HANDLE thread = CreateThread(NULL, 0, ViewTebThread, &other, 0, NULL);
    ViewTeb(&mine, 'A');
    CHECK_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0, "teb-thread-ends");
    CloseHandle(thread);

    CHECK(mine.self != 0 && other.self != 0 && mine.self != other.self, "teb-self-per-thread");
    /* The headers' NtCurrentTeb names fs:0x18 as a memory operand at
       address 0x18, which the compiler takes for an out-of-bounds read. */
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
    CHECK(mine.self == ((DWORD)NtCurrentTeb()), "teb-self-is-nt-current-teb");
#pragma GCC diagnostic pop
    CHECK_EQ(mine.fsThreadId, mine.threadId, "teb-thread-id-main");
    CHECK_EQ(other.fsThreadId, other.threadId, "teb-thread-id-created");
    CHECK(mine.threadId != other.threadId, "thread-ids-differ");
    CHECK(mine.tlsTemplateSeen && other.tlsTemplateSeen, "static-tls-from-template");
    CHECK(mine.tlsBlock != other.tlsBlock && mine.tlsMarker == 'A' && other.tlsMarker == 'B',
          "static-tls-per-thread");
    CHECK_EQ(gTlsThreadAttaches - attachesBefore, 1, "tls-callback-thread-attach");
    CHECK_EQ(mine.dynamicTlsValue, 'A', "tls-value-main");
    CHECK_EQ(other.dynamicTlsValue, 'B', "tls-value-created");
    CHECK(TlsFree(dynamicIndex), "tls-free");
}

/* The static TLS blocks and their array, and the slots past the TEB's 64,
   are the game's to read through pointers: below 2 GB, as games treat
   pointers as signed or keep flags in their top bit. */
static void TlsBelow2GB(void)
{
    char **array = (char **)ReadFs(0x2C);
    CHECK(array && (DWORD)array < 0x80000000u && (DWORD)array[gTlsIndex] < 0x80000000u, "static-tls-below-2gb");
    /* 70 exceeds the TEB's 64 slots, so allocation runs into expansion slots when any are free. */
    DWORD indexes[70];
    int count = 0;
    /* Stops at 70, at failure, or at the first index of 64 or more, which stays in indexes[count]
       uncounted. Example: with slots 0 to 9 taken, 10 to 63 give count 54 and indexes[54] is 64. */
    while (count < 70 && (indexes[count] = TlsAlloc()) != TLS_OUT_OF_INDEXES && indexes[count] < 64)
        ++count;
    /* True only when the loop ended on a successful index of 64 or more. */
    int past = count < 70 && indexes[count] != TLS_OUT_OF_INDEXES;
    if (past)
        TlsSetValue(indexes[count], (LPVOID)0x5A5A);
    /* fs:0xF94 is read as the expansion slots' pointer, which must be set once such a slot holds a
       value. */
    DWORD expansion = ReadFs(0xF94);
    CHECK(past && expansion && expansion < 0x80000000u && TlsGetValue(indexes[count]) == (LPVOID)0x5A5A,
          "tls-expansion-below-2gb");
    /* The expansion slot is freed apart, as count does not include it. */
    if (past)
        TlsFree(indexes[count]);
    for (int i = 0; i < count; ++i)
        TlsFree(indexes[i]);
}

static DWORD WINAPI ReturnArgument(LPVOID argument)
{
    return (DWORD)argument;
}

static DWORD WINAPI ExitWithArgument(LPVOID argument)
{
    ExitThread((DWORD)argument);
}

static void CreationAndExitCodes(void)
{
    DWORD id = 0, code = 0;
    /* CREATE_SUSPENDED starts the suspend count at 1, so ResumeThread reports 1. */
    HANDLE thread = CreateThread(NULL, 0, ReturnArgument, (LPVOID)1234, CREATE_SUSPENDED, &id);
    CHECK(thread != NULL && id != 0, "create-suspended");
    CHECK(GetExitCodeThread(thread, &code) && code == STILL_ACTIVE, "suspended-still-active");
    CHECK_EQ(WaitForSingleObject(thread, 50), WAIT_TIMEOUT, "suspended-does-not-run");
    CHECK_EQ(ResumeThread(thread), 1, "resume-previous-count");
    CHECK_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0, "resumed-ends");
    CHECK(GetExitCodeThread(thread, &code) && code == 1234, "exit-code-returned");
    /* An ended thread's object stays signalled for later waits. */
    CHECK_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0, "ended-thread-stays-signalled");
    CloseHandle(thread);

    thread = CreateThread(NULL, 0, ExitWithArgument, (LPVOID)77, 0, NULL);
    CHECK_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0, "exit-thread-ends");
    CHECK(GetExitCodeThread(thread, &code) && code == 77, "exit-code-exit-thread");
    CloseHandle(thread);
}

static volatile LONG gSpin;

static DWORD WINAPI Spin(LPVOID argument)
{
    (void)argument;
    while (!gSpin)
        Sleep(1);
    return 5;
}

static void Suspension(void)
{
    HANDLE thread = CreateThread(NULL, 0, Spin, NULL, 0, NULL);
    /* SuspendThread returns the previous count: 0 then 1, and ResumeThread then reports 2, leaving
       1. */
    CHECK_EQ(SuspendThread(thread), 0, "suspend-first");
    CHECK_EQ(SuspendThread(thread), 1, "suspend-second");
    CHECK_EQ(ResumeThread(thread), 2, "resume-from-two");
    /* Set while the thread is still suspended once, so it cannot act on it and the 100 ms wait
       times out. */
    gSpin = 1;
    CHECK_EQ(WaitForSingleObject(thread, 100), WAIT_TIMEOUT, "still-suspended-once");
    CHECK_EQ(ResumeThread(thread), 1, "resume-from-one");
    CHECK_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0, "runs-after-resume");
    /* Resuming an ended thread reports a previous count of 0. */
    CHECK_EQ(ResumeThread(thread), 0, "resume-ended-thread");
    CloseHandle(thread);
}

static void Events(void)
{
    HANDLE manual = CreateEventA(NULL, TRUE, FALSE, NULL);
    /* Auto-reset, starting signalled: the first wait takes it and the second times out. */
    HANDLE automatic = CreateEventA(NULL, FALSE, TRUE, NULL);
    CHECK_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT, "manual-starts-clear");
    SetEvent(manual);
    CHECK_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0, "manual-set");
    CHECK_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0, "manual-stays-set");
    ResetEvent(manual);
    CHECK_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT, "manual-reset");
    CHECK_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0, "auto-starts-set");
    CHECK_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT, "auto-clears-on-wait");

    HANDLE named = CreateEventA(NULL, TRUE, FALSE, "qin-threads-event");
    /* Same name: the handle is to the existing event and GetLastError is ERROR_ALREADY_EXISTS. */
    HANDLE again = CreateEventA(NULL, TRUE, FALSE, "qin-threads-event");
    CHECK(again != NULL && GetLastError() == ERROR_ALREADY_EXISTS, "named-event-exists");
    SetEvent(again);
    CHECK_EQ(WaitForSingleObject(named, 0), WAIT_OBJECT_0, "named-event-shared");
    CloseHandle(named);
    CloseHandle(again);
    CloseHandle(manual);
    CloseHandle(automatic);
}

/* Ends while still owning a mutex it took, which abandons it. */
static DWORD WINAPI TakeMutexAndEnd(LPVOID mutex)
{
    return WaitForSingleObject((HANDLE)mutex, 0);
}

/* Used while the main thread owns the mutex, so the zero wait should time out. */
static DWORD WINAPI TryMutex(LPVOID mutex)
{
    return WaitForSingleObject((HANDLE)mutex, 0);
}

static DWORD RunAndGetCode(LPTHREAD_START_ROUTINE routine, LPVOID argument)
{
    /* Preset so the returned code is defined even if the query writes nothing. */
    DWORD code = 0xFFFFFFFF;
    HANDLE thread = CreateThread(NULL, 0, routine, argument, 0, NULL);
    WaitForSingleObject(thread, 5000);
    GetExitCodeThread(thread, &code);
    CloseHandle(thread);
    return code;
}

static void Mutexes(void)
{
    /* Owned by the main thread at creation; the wait below raises the recursion to 2. */
    HANDLE mutex = CreateMutexA(NULL, TRUE, NULL);
    CHECK_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0, "mutex-recursive");
    CHECK_EQ(RunAndGetCode(TryMutex, mutex), WAIT_TIMEOUT, "mutex-owned-elsewhere");
    CHECK(ReleaseMutex(mutex), "mutex-release-once");
    /* One release of two leaves it owned, so another thread still fails. */
    CHECK_EQ(RunAndGetCode(TryMutex, mutex), WAIT_TIMEOUT, "mutex-still-owned");
    CHECK(ReleaseMutex(mutex), "mutex-release-twice");
    /* After both releases the main thread owns nothing, so a third release fails. */
    CHECK(!ReleaseMutex(mutex) && GetLastError() == ERROR_NOT_OWNER, "mutex-release-unowned");
    CHECK_EQ(RunAndGetCode(TakeMutexAndEnd, mutex), WAIT_OBJECT_0, "mutex-taken-by-thread");
    /* The mutex left by the ended thread reaches the main thread as abandoned but owned; the next
       wait recurses, and the two releases match. */
    CHECK_EQ(WaitForSingleObject(mutex, 0), WAIT_ABANDONED, "mutex-abandoned");
    CHECK_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0, "mutex-owned-after-abandon");
    ReleaseMutex(mutex);
    ReleaseMutex(mutex);
    CloseHandle(mutex);
}

static void Semaphores(void)
{
    LONG previous = -1;
    /* Count 2 of at most 3. */
    HANDLE semaphore = CreateSemaphoreA(NULL, 2, 3, NULL);
    CHECK_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0, "semaphore-take-1");
    CHECK_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0, "semaphore-take-2");
    CHECK_EQ(WaitForSingleObject(semaphore, 0), WAIT_TIMEOUT, "semaphore-empty");
    /* Releasing 3 from 0 reaches the maximum; previous reports 0. */
    CHECK(ReleaseSemaphore(semaphore, 3, &previous) && previous == 0, "semaphore-release-previous");
    /* 3 plus 1 would pass the maximum, so the release fails. */
    CHECK(!ReleaseSemaphore(semaphore, 1, &previous) && GetLastError() == ERROR_TOO_MANY_POSTS,
          "semaphore-over-maximum");
    CloseHandle(semaphore);
    CHECK(CreateSemaphoreA(NULL, 4, 3, NULL) == NULL && GetLastError() == ERROR_INVALID_PARAMETER,
          "semaphore-initial-above-maximum");
}

static void MultipleWaits(void)
{
    HANDLE events[3];
    for (int i = 0; i < 3; ++i)
        events[i] = CreateEventA(NULL, TRUE, FALSE, NULL);
    CHECK_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_TIMEOUT, "wait-any-timeout");
    SetEvent(events[2]);
    SetEvent(events[1]);
    /* With events 1 and 2 set, wait-any reports the lowest, WAIT_OBJECT_0 + 1. */
    CHECK_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 1, "wait-any-lowest-index");
    CHECK_EQ(WaitForMultipleObjects(3, events, TRUE, 0), WAIT_TIMEOUT, "wait-all-timeout");
    SetEvent(events[0]);
    CHECK_EQ(WaitForMultipleObjects(3, events, TRUE, 0), WAIT_OBJECT_0, "wait-all");

    /* Waiting for all takes none of the objects unless it can take all. */
    HANDLE automatic = CreateEventA(NULL, FALSE, TRUE, NULL);
    HANDLE clear = CreateEventA(NULL, FALSE, FALSE, NULL);
    HANDLE pair[2] = {automatic, clear};
    /* automatic is set but clear is not, so wait-all fails; the next check shows automatic was not
       consumed. */
    CHECK_EQ(WaitForMultipleObjects(2, pair, TRUE, 0), WAIT_TIMEOUT, "wait-all-partial");
    CHECK_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0, "wait-all-partial-takes-nothing");
    for (int i = 0; i < 3; ++i)
        CloseHandle(events[i]);
    CloseHandle(automatic);
    CloseHandle(clear);
}

/* Only the first four values are kept, but gApcCount keeps counting, so extra runs show in the
   count. */
static DWORD gApcOrder[4];
static int gApcCount;

static void CALLBACK RecordApc(ULONG_PTR value)
{
    if (gApcCount < 4)
        gApcOrder[gApcCount] = value;
    ++gApcCount;
}

static void Apcs(void)
{
    HANDLE self;
    /* A real handle to the current thread, closed at the end. */
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    for (DWORD i = 1; i <= 3; ++i)
        CHECK(QueueUserAPC(RecordApc, self, i * 10), "apc-queued");
    /* A non-alertable SleepEx returns 0 and runs none of the queued APCs. */
    CHECK_EQ(SleepEx(0, FALSE), 0, "apc-not-run-unalertable");
    CHECK_EQ(gApcCount, 0, "apc-waits-for-alertable");
    /* The alertable sleep runs the three APCs in queue order and returns WAIT_IO_COMPLETION, well
       before 1000 ms. */
    CHECK_EQ(SleepEx(1000, TRUE), WAIT_IO_COMPLETION, "apc-alertable-sleep");
    CHECK(gApcCount == 3 && gApcOrder[0] == 10 && gApcOrder[1] == 20 && gApcOrder[2] == 30, "apc-in-order");
    CHECK_EQ(SleepEx(0, TRUE), 0, "apc-queue-empty");
    CloseHandle(self);
}

static CRITICAL_SECTION gSection;
static volatile LONG gTotal;

static DWORD WINAPI AddMany(LPVOID argument)
{
    (void)argument;
    /* Four threads times 100000 gives 400000 when no increment is lost. */
    for (int i = 0; i < 100000; ++i) {
        EnterCriticalSection(&gSection);
        /* A separate read and write; only the section keeps increments from other threads from
           being lost between them. */
        gTotal = gTotal + 1;
        LeaveCriticalSection(&gSection);
    }
    return 0;
}

static DWORD WINAPI TryEnter(LPVOID argument)
{
    return TryEnterCriticalSection((CRITICAL_SECTION *)argument);
}

static void CriticalSections(void)
{
    InitializeCriticalSection(&gSection);
    HANDLE threads[4];
    for (int i = 0; i < 4; ++i)
        threads[i] = CreateThread(NULL, 0, AddMany, NULL, 0, NULL);
    CHECK_EQ(WaitForMultipleObjects(4, threads, TRUE, 20000), WAIT_OBJECT_0, "section-threads-end");
    CHECK_EQ(gTotal, 400000, "section-exact-total");
    for (int i = 0; i < 4; ++i)
        CloseHandle(threads[i]);

    EnterCriticalSection(&gSection);
    /* Entered twice, so one Leave still leaves it owned and the other thread's TryEnter (its BOOL
       is the exit code) fails both times. */
    EnterCriticalSection(&gSection);
    CHECK_EQ(RunAndGetCode(TryEnter, &gSection), FALSE, "section-owned-elsewhere");
    LeaveCriticalSection(&gSection);
    CHECK_EQ(RunAndGetCode(TryEnter, &gSection), FALSE, "section-recursive");
    LeaveCriticalSection(&gSection);
    CHECK(TryEnterCriticalSection(&gSection), "section-free");
    LeaveCriticalSection(&gSection);
    DeleteCriticalSection(&gSection);
}

/* The exported functions, not the compiler's inline forms. */
typedef LONG(WINAPI *OneTarget)(LONG volatile *);
typedef LONG(WINAPI *TwoValues)(LONG volatile *, LONG);
typedef LONG(WINAPI *CompareExchange)(LONG volatile *, LONG, LONG);

static void Interlocked(void)
{
    /* Looked up by name so the exported functions run, not the compiler's inline forms. */
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    OneTarget increment = (OneTarget)GetProcAddress(kernel, "InterlockedIncrement");
    OneTarget decrement = (OneTarget)GetProcAddress(kernel, "InterlockedDecrement");
    TwoValues exchange = (TwoValues)GetProcAddress(kernel, "InterlockedExchange");
    TwoValues add = (TwoValues)GetProcAddress(kernel, "InterlockedExchangeAdd");
    CompareExchange compare = (CompareExchange)GetProcAddress(kernel, "InterlockedCompareExchange");
    CHECK(increment && decrement && exchange && add && compare, "interlocked-exported");
    if (!(increment && decrement && exchange && add && compare))
        return;
    LONG volatile value = 5;
    /* Worked values: 5 to 6, back to 5; exchange sets 9 returning 5; adding -4 returns 9 leaving
       5; comparand 4 misses 5 so nothing changes; comparand 5 matches so 7 is stored. */
    CHECK(increment(&value) == 6 && value == 6, "interlocked-increment");
    CHECK(decrement(&value) == 5 && value == 5, "interlocked-decrement");
    CHECK(exchange(&value, 9) == 5 && value == 9, "interlocked-exchange");
    CHECK(add(&value, -4) == 9 && value == 5, "interlocked-exchange-add");
    CHECK(compare(&value, 7, 4) == 5 && value == 5, "interlocked-compare-mismatch");
    CHECK(compare(&value, 7, 5) == 5 && value == 7, "interlocked-compare-match");
}

static void Duplication(void)
{
    HANDLE event = CreateEventA(NULL, TRUE, FALSE, NULL);
    HANDLE copy = NULL;
    /* A different handle value for the same object: setting through the copy shows on the
       original. */
    CHECK(DuplicateHandle(GetCurrentProcess(), event, GetCurrentProcess(), &copy, 0, FALSE,
                          DUPLICATE_SAME_ACCESS) && copy != event, "duplicate");
    SetEvent(copy);
    CloseHandle(copy);
    CHECK_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0, "duplicate-same-object");
    CHECK(DuplicateHandle(GetCurrentProcess(), event, GetCurrentProcess(), &copy, 0, FALSE,
                          DUPLICATE_CLOSE_SOURCE | DUPLICATE_SAME_ACCESS), "duplicate-close-source");
    /* DUPLICATE_CLOSE_SOURCE already closed event, so closing it again fails with
       ERROR_INVALID_HANDLE. */
    CHECK(!CloseHandle(event) && GetLastError() == ERROR_INVALID_HANDLE, "source-closed");
    CloseHandle(copy);

    HANDLE thread = NULL;
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &thread, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    /* Duplicating the pseudo-handle yields a real handle; the thread is running, so it is not
       signalled. */
    CHECK(thread != NULL && thread != GetCurrentThread(), "duplicate-pseudo-thread");
    CHECK_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT, "duplicate-thread-running");
    CloseHandle(thread);
}

static void Timer(void)
{
    HANDLE timer = CreateWaitableTimerA(NULL, TRUE, NULL);
    LARGE_INTEGER due;
    /* A negative due time is relative, in 100 ns units: 50 ms is 500000 units. */
    due.QuadPart = -50 * 10000LL; /* 50 ms from now */
    DWORD start = GetTickCount();
    CHECK(SetWaitableTimer(timer, &due, 0, NULL, NULL, FALSE), "timer-set");
    CHECK_EQ(WaitForSingleObject(timer, 0), WAIT_TIMEOUT, "timer-not-yet");
    CHECK_EQ(WaitForSingleObject(timer, 5000), WAIT_OBJECT_0, "timer-fires");
    /* 40 rather than 50 leaves room for tick-count granularity. */
    CHECK(GetTickCount() - start >= 40, "timer-waited");
    CHECK_EQ(WaitForSingleObject(timer, 0), WAIT_OBJECT_0, "manual-timer-stays-signalled");
    CloseHandle(timer);
}

static void Clocks(void)
{
    LARGE_INTEGER frequency, first, second;
    CHECK(QueryPerformanceFrequency(&frequency) && frequency.QuadPart > 0, "performance-frequency");
    QueryPerformanceCounter(&first);
    DWORD tick = GetTickCount();
    Sleep(30);
    QueryPerformanceCounter(&second);
    /* Over 30 ms of sleep, frequency / 50 counts stands for 20 ms, leaving a margin. */
    CHECK(second.QuadPart - first.QuadPart >= frequency.QuadPart / 50, "performance-counter-advances");
    DWORD elapsed = GetTickCount() - tick;
    CHECK(elapsed >= 20 && elapsed < 2000, "tick-count-advances");
}

static void SystemTimes(void)
{
    /* 29 February 2000, a Tuesday; the day of week given is ignored. */
    SYSTEMTIME time = {2000, 2, 0, 29, 13, 45, 30, 250};
    FILETIME file;
    /* Fields above in order: year, month, day of week, day, hour, minute, second, milliseconds. */
    CHECK(SystemTimeToFileTime(&time, &file), "system-to-file");
    ULARGE_INTEGER value = {{file.dwLowDateTime, file.dwHighDateTime}};
    /* A FILETIME counts 100 ns units; one minute is 600000000, and the value modulo that is
       302500000, which is 30.250 s. */
    CHECK(value.QuadPart == 125963055302500000ULL, "file-time-value");
    SYSTEMTIME back;
    CHECK(FileTimeToSystemTime(&file, &back), "file-to-system");
    CHECK(back.wYear == 2000 && back.wMonth == 2 && back.wDay == 29 && back.wHour == 13 && back.wMinute == 45 &&
          back.wSecond == 30 && back.wMilliseconds == 250, "round-trip");
    CHECK_EQ(back.wDayOfWeek, 2, "day-of-week");
    /* 2001 is not a leap year, so 29 February is refused. */
    SYSTEMTIME invalid = {2001, 2, 0, 29, 0, 0, 0, 0};
    CHECK(!SystemTimeToFileTime(&invalid, &file), "invalid-date");
}

void entry(void)
{
    TebThroughFs();
    TlsBelow2GB();
    CreationAndExitCodes();
    Suspension();
    Events();
    Mutexes();
    Semaphores();
    MultipleWaits();
    Apcs();
    CriticalSections();
    Interlocked();
    Duplication();
    Timer();
    Clocks();
    SystemTimes();
    qintest_finish();
}
