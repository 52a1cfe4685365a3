/* Multimedia timers as a game uses them: the capabilities, the resolution
   stack, periodic and one-shot events, synchronous kills (also from the
   event's own callback), stale ids, and what a callback's thread is. */
#include "qintest.h"

#include <mmsystem.h>

/* Reads a DWORD at the given offset in the FS segment, which on x86 Windows holds the current
   thread's environment block. LookAround uses it to inspect that block from the callback's thread. */
static DWORD ReadFs(DWORD offset)
{
    DWORD value;
    __asm__ volatile("movl %%fs:(%1), %0" : "=r"(value) : "r"(offset));
    return value;
}

static void CapsAndPeriods(void)
{
    /* Each row is a size passed to timeGetDevCaps and its expected result. Sizes below 8 bytes,
       the two UINT fields of TIMECAPS, are refused. */
    struct {
        UINT size;
        MMRESULT expected;
    } caps[] = {{0, TIMERR_STRUCT}, {7, TIMERR_STRUCT}, {8, TIMERR_NOERROR}, {64, TIMERR_NOERROR}};
    for (int i = 0; i < 4; ++i) {
        TIMECAPS tc[8];
        /* Eight entries keep the 64-byte call inside tc. The fill value shows whether a call wrote
           anything. */
        for (int j = 0; j < 8; ++j)
            tc[j].wPeriodMin = tc[j].wPeriodMax = 0xAAAAAAAA;
        MMRESULT result = timeGetDevCaps(tc, caps[i].size);
        CHECK_EQ(result, caps[i].expected, "caps-result");
        if (caps[i].expected == TIMERR_NOERROR)
            CHECK(tc[0].wPeriodMin == 1 && tc[0].wPeriodMax == 1000000, "caps-values");
        else
            CHECK(tc[0].wPeriodMin == 0xAAAAAAAA && tc[0].wPeriodMax == 0xAAAAAAAA, "caps-untouched");
    }

    /* The resolution stack: begin pushes, end pops (a mismatch pops all
       the same), out-of-range values are refused, an empty stack answers 0. */
    struct {
        int begin;
        UINT period;
        MMRESULT expected;
    } periods[] = {{1, 0, TIMERR_NOCANDO},      {1, 1000001, TIMERR_NOCANDO}, {1, 1000000, TIMERR_NOERROR},
                   {0, 1000000, TIMERR_NOERROR}, {1, 1, TIMERR_NOERROR},       {1, 5, TIMERR_NOERROR},
                   {0, 1, TIMERR_NOERROR},       {0, 1, TIMERR_NOERROR},       {0, 3, TIMERR_NOERROR},
                   {0, 0, TIMERR_NOCANDO},       {0, 1000001, TIMERR_NOCANDO}};
    /* The rows run in order on one stack. 1000000 is pushed and then popped. 1 and 5 are pushed,
       and end(1) pops 5 even though it doesn't match. The next end(1) empties the stack, and
       end(3) on the empty stack answers 0. Out-of-range values are refused even then. */
    for (int i = 0; i < (int)(sizeof periods / sizeof periods[0]); ++i) {
        MMRESULT result =
            periods[i].begin ? timeBeginPeriod(periods[i].period) : timeEndPeriod(periods[i].period);
        CHECK_EQ(result, periods[i].expected, periods[i].begin ? "begin-period" : "end-period");
    }
    DWORD a = timeGetTime();
    Sleep(20);
    DWORD b = timeGetTime();
    /* After Sleep(20) the clock must have moved at least 20 ms; the upper bound only catches a
       wild value. */
    CHECK(b - a >= 20 && b - a < 10000, "time-advances");
}

/* --- Periodic timer ---------------------------------------------------------- */

static volatile LONG gPeriodicCount;
/* Written before timeSetEvent, so every callback compares against the current run's start. */
static DWORD gPeriodicStart;

static void CALLBACK CountInFirstSecond(UINT id, UINT msg, DWORD_PTR user, DWORD_PTR r1, DWORD_PTR r2)
{
    (void)id, (void)msg, (void)user, (void)r1, (void)r2;
    /* Only callbacks within the first 1000 ms are counted, so a 10 ms period gives at most about
       100. */
    if (timeGetTime() - gPeriodicStart < 1000)
        InterlockedIncrement(&gPeriodicCount);
}

/* One second of a 10 ms periodic timer. A loaded machine can only delay
   callbacks, never add any: a second that shows the rate once, in as many
   tries as a minute holds, shows the timer keeps it, and no second may go
   over it. */
static LONG CountOneSecond(void)
{
    gPeriodicCount = 0;
    gPeriodicStart = timeGetTime();
    UINT id = timeSetEvent(10, 1, CountInFirstSecond, 0, TIME_PERIODIC);
    CHECK(id != 0, "periodic-set");
    /* Waits until the counted second is fully over before killing the timer. */
    while (timeGetTime() - gPeriodicStart < 1100)
        Sleep(20);
    CHECK_EQ(timeKillEvent(id), MMSYSERR_NOERROR, "periodic-kill");
    return gPeriodicCount;
}

static void Periodic(void)
{
    int inRate = 0, tooMany = 0;
    LONG count = 0;
    /* Tries one-second counts until one falls in 85..101 or qintest_within ends the loop. tooMany
       collects every try, so one count over 101 fails the test even if a later one is in range. */
    for (DWORD start = GetTickCount(); !inRate && qintest_within(start, 60000);) {
        count = CountOneSecond();
        inRate = count >= 85 && count <= 101;
        tooMany |= count > 101;
    }
    CHECK(inRate, "periodic-10ms-fires-85-to-101-times-a-second");
    CHECK(!tooMany, "periodic-10ms-never-fires-more-than-101-times-a-second");
    /* On failure only, the last count goes to the log in hex. */
    if (!inRate)
        qintest_write_hex((DWORD)count);
}

/* --- One-shot with delay 0, and events ------------------------------------------ */

static volatile LONG gOneShotCount;
static HANDLE gOneShotDone;

static void CALLBACK OneShot(UINT id, UINT msg, DWORD_PTR user, DWORD_PTR r1, DWORD_PTR r2)
{
    (void)id, (void)msg, (void)r1, (void)r2;
    /* Counts every run and sets the event passed as user. StaleIds reuses this callback with its
       own event. */
    InterlockedIncrement(&gOneShotCount);
    SetEvent((HANDLE)user);
}

static void OneShotAndEvents(void)
{
    gOneShotDone = CreateEventA(NULL, FALSE, FALSE, NULL);
    UINT id = timeSetEvent(0, 0, OneShot, (DWORD_PTR)gOneShotDone, TIME_ONESHOT);
    CHECK(id != 0, "oneshot-set");
    CHECK_EQ(WaitForSingleObject(gOneShotDone, 5000), WAIT_OBJECT_0, "oneshot-fires");
    /* The pause gives a second firing time to show up before the count is checked. */
    Sleep(100);
    CHECK_EQ(gOneShotCount, 1, "oneshot-fires-once");

    /* An event set by the timer, once. */
    HANDLE event = CreateEventA(NULL, FALSE, FALSE, NULL);
    /* With TIME_CALLBACK_EVENT_SET the callback argument is an event handle, which the timer sets
       instead of calling code. */
    id = timeSetEvent(5, 1, (LPTIMECALLBACK)event, 0, TIME_ONESHOT | TIME_CALLBACK_EVENT_SET);
    CHECK(id != 0, "event-timer-set");
    CHECK_EQ(WaitForSingleObject(event, 5000), WAIT_OBJECT_0, "event-timer-sets-the-event");
    CloseHandle(event);

    CHECK_EQ(timeKillEvent(0), MMSYSERR_INVALPARAM, "kill-id-0");
    /* Id 0 is refused, but an id that was never issued is accepted. */
    CHECK_EQ(timeKillEvent(0x7FFFFFF0), MMSYSERR_NOERROR, "kill-unknown-id");
    CHECK_EQ(timeSetEvent(10, 1, NULL, 0, TIME_PERIODIC), 0, "set-without-callback");
}

/* --- Synchronous kills ----------------------------------------------------------- */

static volatile LONG gSyncCalls;
static volatile LONG gSyncInside;

static void CALLBACK SlowCallback(UINT id, UINT msg, DWORD_PTR user, DWORD_PTR r1, DWORD_PTR r2)
{
    (void)id, (void)msg, (void)user, (void)r1, (void)r2;
    /* gSyncInside is nonzero only while a callback runs. The 3 ms sleep keeps it up long enough
       for a kill that did not wait to see it. */
    InterlockedIncrement(&gSyncInside);
    InterlockedIncrement(&gSyncCalls);
    Sleep(3);
    InterlockedDecrement(&gSyncInside);
}

static volatile LONG gSelfCalls;
static volatile LONG gSelfKillResult = -1;
static HANDLE gSelfKilled;

static void CALLBACK KillsItself(UINT id, UINT msg, DWORD_PTR user, DWORD_PTR r1, DWORD_PTR r2)
{
    (void)msg, (void)user, (void)r1, (void)r2;
    /* On its third run the callback kills its own event. A synchronous kill made from inside the
       callback must still return, which the timed wait on gSelfKilled checks. */
    if (InterlockedIncrement(&gSelfCalls) == 3) {
        gSelfKillResult = (LONG)timeKillEvent(id);
        SetEvent(gSelfKilled);
    }
}

static void SynchronousKills(void)
{
    /* With TIME_KILL_SYNCHRONOUS, timeKillEvent must return only after a running callback has
       ended. inside must then read 0, and calls must not grow during the next 100 ms. */
    UINT id = timeSetEvent(1, 1, SlowCallback, 0, TIME_PERIODIC | TIME_KILL_SYNCHRONOUS);
    CHECK(id != 0, "sync-set");
    while (gSyncCalls < 5)
        Sleep(5);
    CHECK_EQ(timeKillEvent(id), MMSYSERR_NOERROR, "sync-kill");
    LONG inside = gSyncInside;
    LONG calls = gSyncCalls;
    Sleep(100);
    CHECK_EQ(inside, 0, "sync-kill-waits-for-the-callback");
    CHECK_EQ(gSyncCalls, calls, "no-callback-after-sync-kill");

    /* A manual-reset event, so it stays set even if the callback sets it before the wait starts. */
    gSelfKilled = CreateEventA(NULL, TRUE, FALSE, NULL);
    id = timeSetEvent(2, 1, KillsItself, 0, TIME_PERIODIC | TIME_KILL_SYNCHRONOUS);
    CHECK_EQ(WaitForSingleObject(gSelfKilled, 10000), WAIT_OBJECT_0, "kill-from-own-callback-returns");
    CHECK_EQ(gSelfKillResult, MMSYSERR_NOERROR, "kill-from-own-callback-result");
    Sleep(100);
    CHECK_EQ(gSelfCalls, 3, "killed-from-own-callback-fires-no-more");
    /* Killing an id already killed from its own callback still answers MMSYSERR_NOERROR. */
    CHECK_EQ(timeKillEvent(id), MMSYSERR_NOERROR, "kill-of-ended-event");
}

/* --- Stale ids ---------------------------------------------------------------------- */

static volatile LONG gNewerCalls;

static void CALLBACK Newer(UINT id, UINT msg, DWORD_PTR user, DWORD_PTR r1, DWORD_PTR r2)
{
    (void)id, (void)msg, (void)user, (void)r1, (void)r2;
    InterlockedIncrement(&gNewerCalls);
}

static void StaleIds(void)
{
    HANDLE done = CreateEventA(NULL, FALSE, FALSE, NULL);
    gOneShotCount = 0;
    /* first has run and ended before second is made. Killing the stale first id must leave second
       running. */
    UINT first = timeSetEvent(0, 0, OneShot, (DWORD_PTR)done, TIME_ONESHOT);
    CHECK_EQ(WaitForSingleObject(done, 5000), WAIT_OBJECT_0, "stale-first-fires");
    Sleep(50); /* the first event ends and its thread goes back to the pool */
    UINT second = timeSetEvent(5, 1, Newer, 0, TIME_PERIODIC);
    CHECK(second != 0 && second != first, "ids-are-per-event");
    CHECK_EQ(timeKillEvent(first), MMSYSERR_NOERROR, "kill-stale-id");
    LONG before = gNewerCalls;
    Sleep(200);
    CHECK(gNewerCalls > before, "newer-timer-still-runs-after-stale-kill");
    CHECK_EQ(timeKillEvent(second), MMSYSERR_NOERROR, "kill-newer");
    CloseHandle(done);
}

/* --- The callback's thread -------------------------------------------------------------- */

static DWORD gTlsIndex;
/* What LookAround saw on the callback's thread: its id, the pointer at fs:0x18, the value read
   through that pointer at offset 0x18, the value at fs:0x24 and its TLS value. */
static struct {
    DWORD threadId;
    DWORD fsSelf;
    DWORD fsSelfRead;
    DWORD fsThreadId;
    DWORD tls;
} gSeen;

static void CALLBACK LookAround(UINT id, UINT msg, DWORD_PTR user, DWORD_PTR r1, DWORD_PTR r2)
{
    (void)id, (void)msg, (void)r1, (void)r2;
    gSeen.threadId = GetCurrentThreadId();
    gSeen.fsSelf = ReadFs(0x18);
    /* Reading offset 0x18 through the pointer must give the same address back; a zero pointer is
       never followed. */
    gSeen.fsSelfRead = gSeen.fsSelf ? *(DWORD *)(gSeen.fsSelf + 0x18) : 0;
    gSeen.fsThreadId = ReadFs(0x24);
    /* The callback sets its own value in the slot, and the main thread's 0x1111 must survive, so
       the slot is per thread. */
    TlsSetValue(gTlsIndex, (LPVOID)0x5EED);
    gSeen.tls = (DWORD)TlsGetValue(gTlsIndex);
    SetEvent((HANDLE)user);
}

static void CallbackThread(void)
{
    gTlsIndex = TlsAlloc();
    TlsSetValue(gTlsIndex, (LPVOID)0x1111);
    HANDLE done = CreateEventA(NULL, FALSE, FALSE, NULL);
    timeSetEvent(1, 1, LookAround, (DWORD_PTR)done, TIME_ONESHOT);
    CHECK_EQ(WaitForSingleObject(done, 5000), WAIT_OBJECT_0, "callback-runs");
    /* The callback must run on a thread other than the caller's, with an id of at least 2. */
    CHECK(gSeen.threadId >= 2 && gSeen.threadId != GetCurrentThreadId(), "callback-on-an-emulated-thread");
    CHECK(gSeen.fsSelf != 0 && gSeen.fsSelfRead == gSeen.fsSelf, "callback-environment-block");
    CHECK_EQ(gSeen.fsThreadId, gSeen.threadId, "callback-thread-id-in-environment-block");
    CHECK_EQ(gSeen.tls, 0x5EED, "callback-tls");
    CHECK_EQ((DWORD)TlsGetValue(gTlsIndex), 0x1111, "tls-is-per-thread");
    CloseHandle(done);
}

void entry(void)
{
    CapsAndPeriods();
    Periodic();
    OneShotAndEvents();
    SynchronousKills();
    StaleIds();
    CallbackThread();
    qintest_finish();
}
