/* SignalObjectAndWait as one step: two threads hand a turn back and forth
   10,000 times, and a condition-variable pattern whose pulse would be lost
   between a separate release and wait; its failures; the current process
   as a wait object; and Open* of a name that belongs to another kind of
   object. */
#include "qintest.h"

#define ROUNDS 10000

/* gTurn is odd while thread B holds the turn and even while the main thread does. Either side
   counts into gOutOfTurn if it finds the wrong value when its turn starts. */
static HANDLE gPing, gPong;
static volatile LONG gTurn;
static volatile LONG gOutOfTurn;

/* Thread B answers each ping with a pong. */
static DWORD WINAPI Answer(LPVOID unused)
{
    (void)unused;
    /* The first ping is taken alone because the main thread's first SignalObjectAndWait sets gPing
       before B has anything to signal. */
    if (WaitForSingleObject(gPing, 10000) != WAIT_OBJECT_0)
        return 1;
    for (int i = 0; i < ROUNDS; ++i) {
        if (gTurn != 2 * i + 1)
            InterlockedIncrement(&gOutOfTurn);
        gTurn = 2 * i + 2;
        /* The main thread waits for no ping after the last round, so B only sets gPong there;
           waiting would time out and return 2. */
        DWORD last = i == ROUNDS - 1;
        DWORD result = last ? (SetEvent(gPong) ? WAIT_OBJECT_0 : WAIT_FAILED)
                            : SignalObjectAndWait(gPong, gPing, 10000, FALSE);
        if (result != WAIT_OBJECT_0)
            return 2;
    }
    return 0;
}

static void Handshake(void)
{
    gPing = CreateEventA(NULL, FALSE, FALSE, NULL);
    gPong = CreateEventA(NULL, FALSE, FALSE, NULL);
    HANDLE other = CreateThread(NULL, 0, Answer, NULL, 0, NULL);
    int completed = 0;
    for (int i = 0; i < ROUNDS; ++i) {
        if (gTurn != 2 * i)
            InterlockedIncrement(&gOutOfTurn);
        gTurn = 2 * i + 1;
        /* Example: in round 0 this thread sets gTurn to 1 and waits; B sees 1, sets 2 and signals
           gPong, so round 1 here finds 2. */
        if (SignalObjectAndWait(gPing, gPong, 10000, FALSE) != WAIT_OBJECT_0)
            break;
        ++completed;
    }
    CHECK_EQ(completed, ROUNDS, "handshake-rounds");
    CHECK_EQ(gOutOfTurn, 0, "handshake-in-turn");
    CHECK_EQ(WaitForSingleObject(other, 10000), WAIT_OBJECT_0, "handshake-partner-ends");
    DWORD code = 0xDEAD;
    GetExitCodeThread(other, &code);
    CHECK_EQ(code, 0, "handshake-partner-no-lost-wakeup");
    CloseHandle(other);
    CloseHandle(gPing);
    CloseHandle(gPong);
}

/* The waiter releases the mutex and waits for a pulse in one step; the
   signaller pulses as soon as it holds the mutex. Two steps would lose the
   pulse whenever it fell between them. */
static HANDLE gLock, gPulse;
static volatile LONG gRound;

/* Returns the round whose pulse did not come within 10 seconds, or 0. gRound is set under the
   mutex, which is given up only inside SignalObjectAndWait. */
static DWORD WINAPI PulseWaiter(LPVOID unused)
{
    (void)unused;
    for (LONG i = 1; i <= 2000; ++i) {
        WaitForSingleObject(gLock, INFINITE);
        gRound = i;
        if (SignalObjectAndWait(gLock, gPulse, 10000, FALSE) != WAIT_OBJECT_0)
            return i;
    }
    return 0;
}

static void NoPulseLost(void)
{
    gLock = CreateMutexA(NULL, FALSE, NULL);
    gPulse = CreateEventA(NULL, FALSE, FALSE, NULL);
    HANDLE waiter = CreateThread(NULL, 0, PulseWaiter, NULL, 0, NULL);
    for (LONG i = 1; i <= 2000; ++i) {
        /* Once gRound reaches i, taking the mutex means the waiter has released it and is already
           waiting, so PulseEvent, which wakes only current waiters, reaches it. Checking the
           waiter's handle ends the spin if that thread has exited. */
        while (gRound < i && WaitForSingleObject(waiter, 0) == WAIT_TIMEOUT)
            Sleep(0);
        WaitForSingleObject(gLock, INFINITE);
        PulseEvent(gPulse);
        ReleaseMutex(gLock);
    }
    CHECK_EQ(WaitForSingleObject(waiter, 20000), WAIT_OBJECT_0, "pulse-waiter-ends");
    DWORD code = 0xDEAD;
    GetExitCodeThread(waiter, &code);
    CHECK_EQ(code, 0, "no-pulse-lost");
    CloseHandle(waiter);
    CloseHandle(gLock);
    CloseHandle(gPulse);
}

static void Failures(void)
{
    HANDLE notOwned = CreateMutexA(NULL, FALSE, NULL);
    HANDLE set = CreateEventA(NULL, TRUE, TRUE, NULL);
    HANDLE unset = CreateEventA(NULL, FALSE, FALSE, NULL);
    SetLastError(0);
    /* Each call signals the first handle, then waits on the second. A mutex the caller does not
       own cannot be released. */
    CHECK_EQ(SignalObjectAndWait(notOwned, set, 0, FALSE), WAIT_FAILED, "signal-mutex-not-owned");
    CHECK_EQ(GetLastError(), ERROR_NOT_OWNER, "signal-mutex-not-owned-error");
    SetLastError(0);
    /* A bad handle to wait on fails the call, and the next check finds unset still not set. */
    CHECK_EQ(SignalObjectAndWait(unset, (HANDLE)0x12345, 0, FALSE), WAIT_FAILED, "wait-on-no-handle");
    CHECK_EQ(GetLastError(), ERROR_INVALID_HANDLE, "wait-on-no-handle-error");
    CHECK_EQ(WaitForSingleObject(unset, 0), WAIT_TIMEOUT, "nothing-signalled-on-failure");
    /* An auto-reset event that is set and then waited on is consumed by the wait itself. */
    CHECK_EQ(SignalObjectAndWait(unset, unset, 0, FALSE), WAIT_OBJECT_0, "signal-then-take-same-event");
    HANDLE full = CreateSemaphoreA(NULL, 1, 1, NULL);
    SetLastError(0);
    /* The semaphore is already at its maximum of 1, so releasing it fails. */
    CHECK_EQ(SignalObjectAndWait(full, set, 0, FALSE), WAIT_FAILED, "signal-full-semaphore");
    CHECK_EQ(GetLastError(), ERROR_TOO_MANY_POSTS, "signal-full-semaphore-error");
    HANDLE never = CreateEventA(NULL, FALSE, FALSE, NULL);
    /* The wait takes the semaphore's count to 0. unset stays set, since nothing waited on it,
       until the next check consumes it. */
    CHECK_EQ(SignalObjectAndWait(unset, full, 0, FALSE), WAIT_OBJECT_0, "wait-on-semaphore");
    CHECK_EQ(WaitForSingleObject(unset, 0), WAIT_OBJECT_0, "event-set-before-the-wait");
    /* The release puts the semaphore back to 1 even though the wait on never times out. */
    CHECK_EQ(SignalObjectAndWait(full, never, 30, FALSE), WAIT_TIMEOUT, "signal-then-time-out");
    CHECK_EQ(WaitForSingleObject(full, 0), WAIT_OBJECT_0, "semaphore-was-released");
    CloseHandle(never);
    CloseHandle(notOwned);
    CloseHandle(set);
    CloseHandle(unset);
    CloseHandle(full);
}

static void CurrentProcessAndNames(void)
{
    /* The current process cannot end while it waits on itself, so the wait times out. */
    CHECK_EQ(WaitForSingleObject(GetCurrentProcess(), 50), WAIT_TIMEOUT, "wait-on-current-process");
    HANDLE mutex = CreateMutexA(NULL, FALSE, "Grylhold.Test.Named");
    SetLastError(0);
    /* A name held by a mutex fails an open as another kind with ERROR_INVALID_HANDLE, while a name
       no object holds gives ERROR_FILE_NOT_FOUND. */
    CHECK(OpenEventA(EVENT_ALL_ACCESS, FALSE, "Grylhold.Test.Named") == NULL && GetLastError() == ERROR_INVALID_HANDLE,
          "open-event-of-mutex-name");
    SetLastError(0);
    CHECK(OpenSemaphoreA(SEMAPHORE_ALL_ACCESS, FALSE, "Grylhold.Test.Named") == NULL &&
              GetLastError() == ERROR_INVALID_HANDLE,
          "open-semaphore-of-mutex-name");
    SetLastError(0);
    CHECK(OpenEventA(EVENT_ALL_ACCESS, FALSE, "Grylhold.Test.Unused") == NULL && GetLastError() == ERROR_FILE_NOT_FOUND,
          "open-event-of-free-name");
    HANDLE opened = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, "Grylhold.Test.Named");
    CHECK(opened != NULL, "open-mutex-of-mutex-name");
    CloseHandle(opened);
    CloseHandle(mutex);
}

void entry(void)
{
    Handshake();
    NoPulseLost();
    Failures();
    CurrentProcessAndNames();
    qintest_finish();
}
