/* TerminateThread as a game uses it: on a thread asleep for ever, on one
   spinning in its own code, on one holding a mutex another thread waits
   for, on a suspended one and on itself. Each ends with the code given,
   without a DLL_THREAD_DETACH; OpenThread reaches threads by id; then the
   process creates and joins 100 threads as if nothing had happened. */
#include "qintest.h"

/* Bytes the loader copies into each thread's static TLS block; the .tls section marks them as the
   template that the directory below points at. */
static char tls_template[4] __attribute__((used, section(".tls"))) = "tls";
static DWORD gTlsIndex;
/* Counts DLL_THREAD_DETACH calls to this image's TLS callback; entry and HundredMoreThreads
   compare it before and after to tell normal thread ends from terminated ones. */
static volatile LONG gThreadDetaches;

static void WINAPI TlsCallback(PVOID module, DWORD reason, PVOID reserved)
{
    (void)module;
    (void)reserved;
    if (reason == DLL_THREAD_DETACH)
        InterlockedIncrement(&gThreadDetaches);
}

static PIMAGE_TLS_CALLBACK tls_callbacks[] __attribute__((used)) = {TlsCallback, 0};
/* The linker takes `_tls_used` as the image's TLS directory: template start and end, where the
   loader stores the TLS index, the callback list, then zero fill and characteristics at 0. Here it
   exists so TlsCallback gets called. */
const IMAGE_TLS_DIRECTORY _tls_used __attribute__((used)) = {
    (DWORD)tls_template, (DWORD)(tls_template + sizeof tls_template), (DWORD)&gTlsIndex,
    (DWORD)tls_callbacks, 0, 0};

static volatile LONG gStarted;
/* Raised only past a point a terminated thread must never reach, so every check expects 0. */
static volatile LONG gWentOn;
/* Shared by Spin and HoldMutex, so callers read it relative to an earlier value. */
static volatile LONG gSpins;
/* No code sets it, so loops testing it end only by termination; volatile makes each pass reread
   it. */
static volatile LONG gNeverSet;
static HANDLE gMutex;
static HANDLE gHolding;

static DWORD WINAPI SleepForEver(LPVOID unused)
{
    (void)unused;
    InterlockedIncrement(&gStarted);
    Sleep(INFINITE);
    InterlockedIncrement(&gWentOn);
    return 1;
}

static DWORD WINAPI Spin(LPVOID unused)
{
    (void)unused;
    while (!gNeverSet)
        InterlockedIncrement(&gSpins);
    return 1;
}

static DWORD WINAPI HoldMutex(LPVOID unused)
{
    (void)unused;
    /* gHolding is set only once the mutex is owned, so the waiter starts after ownership is
       settled. */
    WaitForSingleObject(gMutex, INFINITE);
    SetEvent(gHolding);
    while (!gNeverSet)
        InterlockedIncrement(&gSpins);
    return 1;
}

static DWORD WINAPI WaitForMutex(LPVOID unused)
{
    (void)unused;
    /* The wait result becomes the exit code; WAIT_ABANDONED and WAIT_OBJECT_0 both give ownership,
       so either is released. */
    DWORD result = WaitForSingleObject(gMutex, 10000);
    if (result == WAIT_ABANDONED || result == WAIT_OBJECT_0)
        ReleaseMutex(gMutex);
    return result;
}

static DWORD WINAPI EndItself(LPVOID unused)
{
    (void)unused;
    /* Termination through the current thread's pseudo-handle; if it returned, gWentOn would rise. */
    TerminateThread(GetCurrentThread(), 44);
    InterlockedIncrement(&gWentOn);
    return 1;
}

static DWORD WINAPI ReturnIndex(LPVOID index)
{
    return (DWORD)index;
}

static DWORD ExitCodeOf(HANDLE thread)
{
    DWORD code = 0xDEAD;
    GetExitCodeThread(thread, &code);
    return code;
}

/* Terminates the thread, then waits for it: the wait returns and the exit
   code is the one given. */
static void TerminateAndJoin(HANDLE thread, DWORD code, const char *name)
{
    CHECK(TerminateThread(thread, code), name);
    CHECK_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0, name);
    CHECK_EQ(ExitCodeOf(thread), code, name);
}

static void WaitUntilAbove(volatile LONG *counter, LONG value)
{
    /* Polls in 1 ms sleeps until the counter exceeds value or the 10 s window ends; a timeout just
       returns and later checks fail. */
    for (DWORD start = GetTickCount(); *counter <= value && qintest_within(start, 10000);)
        Sleep(1);
}

static void TerminateSleeper(void)
{
    DWORD id = 0;
    HANDLE thread = CreateThread(NULL, 0, SleepForEver, NULL, 0, &id);
    /* Waits for the thread to start, then gives it 20 ms to enter its endless Sleep. */
    WaitUntilAbove(&gStarted, 0);
    Sleep(20);
    /* A second, separate handle found by id; after termination through the first, both must show
       signalled and code 11. */
    HANDLE opened = OpenThread(THREAD_ALL_ACCESS, FALSE, id);
    CHECK(opened != NULL && opened != thread, "open-thread-by-id");
    TerminateAndJoin(thread, 11, "terminate-sleeping");
    CHECK_EQ(WaitForSingleObject(opened, 0), WAIT_OBJECT_0, "opened-handle-signalled");
    CHECK_EQ(ExitCodeOf(opened), 11, "opened-handle-exit-code");
    CHECK_EQ(gWentOn, 0, "sleeper-ran-no-further");
    CloseHandle(opened);
    CloseHandle(thread);
}

static void TerminateSpinner(void)
{
    /* Over 1000 increments past this baseline proves the new thread is spinning. */
    LONG before = gSpins;
    HANDLE thread = CreateThread(NULL, 0, Spin, NULL, 0, NULL);
    WaitUntilAbove(&gSpins, before + 1000);
    TerminateAndJoin(thread, 22, "terminate-spinning");
    LONG stopped = gSpins;
    /* An unchanged counter after 50 ms shows no code of the thread still runs. */
    Sleep(50);
    CHECK_EQ(gSpins, stopped, "spinner-stopped");
    CloseHandle(thread);
}

static void TerminateMutexHolder(void)
{
    gMutex = CreateMutexA(NULL, FALSE, NULL);
    gHolding = CreateEventA(NULL, TRUE, FALSE, NULL);
    HANDLE holder = CreateThread(NULL, 0, HoldMutex, NULL, 0, NULL);
    CHECK_EQ(WaitForSingleObject(gHolding, 10000), WAIT_OBJECT_0, "holder-has-mutex");
    HANDLE waiter = CreateThread(NULL, 0, WaitForMutex, NULL, 0, NULL);
    Sleep(50);
    TerminateAndJoin(holder, 33, "terminate-mutex-holder");
    CHECK_EQ(WaitForSingleObject(waiter, 10000), WAIT_OBJECT_0, "mutex-waiter-ends");
    /* The mutex owned by the terminated holder reaches the waiter as abandoned; its exit code is
       that wait result. */
    CHECK_EQ(ExitCodeOf(waiter), WAIT_ABANDONED, "next-waiter-gets-abandoned");
    CHECK_EQ(WaitForSingleObject(gMutex, 0), WAIT_OBJECT_0, "mutex-usable-again");
    ReleaseMutex(gMutex);
    CloseHandle(waiter);
    CloseHandle(holder);
    CloseHandle(gHolding);
    CloseHandle(gMutex);
}

static void TerminateOthers(void)
{
    LONG started = gStarted;
    /* Never resumed, so SleepForEver never runs and gStarted keeps its value. */
    HANDLE suspended = CreateThread(NULL, 0, SleepForEver, NULL, CREATE_SUSPENDED, NULL);
    TerminateAndJoin(suspended, 55, "terminate-suspended");
    CHECK_EQ(gStarted, started, "suspended-thread-never-ran");
    CloseHandle(suspended);

    HANDLE itself = CreateThread(NULL, 0, EndItself, NULL, 0, NULL);
    CHECK_EQ(WaitForSingleObject(itself, 10000), WAIT_OBJECT_0, "terminate-itself");
    CHECK_EQ(ExitCodeOf(itself), 44, "terminate-itself-code");
    CHECK_EQ(gWentOn, 0, "terminated-itself-ran-no-further");
    /* Terminating an ended thread succeeds but leaves its first exit code, 44. */
    CHECK(TerminateThread(itself, 45), "terminate-ended-thread");
    CHECK_EQ(ExitCodeOf(itself), 44, "ended-thread-keeps-code");
    CloseHandle(itself);

    SetLastError(0);
    CHECK(!TerminateThread(NULL, 1) && GetLastError() == ERROR_INVALID_HANDLE, "terminate-no-handle");
    SetLastError(0);
    CHECK(OpenThread(THREAD_ALL_ACCESS, FALSE, 0x7FFFFF) == NULL && GetLastError() == ERROR_INVALID_PARAMETER,
          "open-thread-unknown-id");
}

static void HundredMoreThreads(void)
{
    LONG detachesBefore = gThreadDetaches;
    int joined = 0;
    for (DWORD i = 0; i < 100; ++i) {
        HANDLE thread = CreateThread(NULL, 0, ReturnIndex, (LPVOID)i, 0, NULL);
        /* Counts a thread only when it ended within 10 s with its own index as exit code. */
        if (thread && WaitForSingleObject(thread, 10000) == WAIT_OBJECT_0 && ExitCodeOf(thread) == i)
            ++joined;
        CloseHandle(thread);
    }
    CHECK_EQ(joined, 100, "hundred-threads-joined");
    CHECK_EQ(gThreadDetaches - detachesBefore, 100, "normal-ends-detach");
}

void entry(void)
{
    LONG detaches = gThreadDetaches;
    TerminateSleeper();
    TerminateSpinner();
    TerminateMutexHolder();
    TerminateOthers();
    /* The mutex waiter returned normally; the terminated threads did not
       tell the modules. */
    CHECK_EQ(gThreadDetaches - detaches, 1, "terminated-threads-not-detached");
    HundredMoreThreads();
    qintest_finish();
}
