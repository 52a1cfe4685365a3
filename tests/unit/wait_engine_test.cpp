// The wait engine: results and last errors of single, multiple, wait-all,
// timed, alertable and message waits, and wake-ups that must not be lost.
#include "common/winerror.h"
#include "kernel32/threads/messageQueues.h"
#include "kernel32/threads/synchronisationPrimitives.h"
#include "kernel32/threads/threads.h"
#include "thread_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <vector>

namespace {

class WaitEngine : public ::testing::Test {
protected:
    // The thread runtime is set up once, before any test in the suite runs, because every test
    // below either waits or starts emulated threads.
    static void SetUpTestSuite() { EnsureThreadRuntime(); }
};

// Sentinel written into the last error before each call and held in BlockedWaiter::result until a
// wait returns. Finding it afterwards means the call left the last error alone, or the wait has
// not ended yet.
constexpr DWORD kUnchanged = 0xDEAD;

// Creates an auto-reset event unless manual is true. The first two arguments of
// Synchronisation_CreateEvent are, in order, manual reset and initial state.
HANDLE Event(bool signalled, bool manual = false)
{
    return Synchronisation_CreateEvent(manual, signalled, nullptr);
}

// Returns a thread handle whose thread has already returned 0. The wait of up to 10 s lets the
// thread end before its handle is used as a wait object.
HANDLE FinishedThread()
{
    HANDLE thread = StartEmulatedThread([] { return DWORD{0}; });
    Qin_WaitForSingleObject(thread, 10000);
    return thread;
}

// A mutex whose owner ended without releasing it.
HANDLE AbandonedMutex()
{
    HANDLE mutex = Synchronisation_CreateMutex(false, nullptr);
    // The emulated thread takes the unowned mutex with a zero timeout and returns without
    // releasing it, which is what leaves the mutex abandoned.
    RunOnEmulatedThread([mutex] { EXPECT_EQ(Qin_WaitForSingleObject(mutex, 0), WAIT_OBJECT_0); });
    return mutex;
}

// APC routine whose parameter is the address of an int. Each run of a queued APC adds one, so a
// test can count how many of its APCs ran.
void WINAPI CountApc(ULONG_PTR counter)
{
    ++*reinterpret_cast<int*>(counter);
}

// One row of the table below. objects is called afresh for each run, so every row gets new
// handles. waitAll only matters when more than one handle is returned. expected is the raw wait
// result, such as 1 for WAIT_OBJECT_0 + 1.
struct WaitCase {
    const char* name;
    std::function<std::vector<HANDLE>()> objects;
    BOOL waitAll;
    DWORD milliseconds;
    DWORD expected;
    DWORD lastError; // kUnchanged: the call leaves it alone
    // What the wait did to the objects, checked afterwards.
    std::function<void(const std::vector<HANDLE>&)> after = nullptr;
};

// A row with one handle tests WaitForSingleObject and any other row tests WaitForMultipleObjects.
// In "more than 64 handles" the 65 entries are one manual-reset event repeated, with waitAll
// false. Duplicates are rejected only in a wait for all, so only the count of 65 can fail that
// row.
const WaitCase kWaitCases[] = {
    {"signalled auto-reset event is taken", [] { return std::vector{Event(true)}; }, FALSE_, 0, 0, kUnchanged,
     [](auto& h) { EXPECT_EQ(Qin_WaitForSingleObject(h[0], 0), WAIT_TIMEOUT); }},
    {"signalled manual-reset event stays signalled", [] { return std::vector{Event(true, true)}; }, FALSE_, 0, 0,
     kUnchanged, [](auto& h) { EXPECT_EQ(Qin_WaitForSingleObject(h[0], 0), WAIT_OBJECT_0); }},
    {"unsignalled, timeout 0", [] { return std::vector{Event(false)}; }, FALSE_, 0, WAIT_TIMEOUT, kUnchanged},
    {"unsignalled, finite timeout", [] { return std::vector{Event(false)}; }, FALSE_, 40, WAIT_TIMEOUT, kUnchanged},
    {"any: the signalled one", [] { return std::vector{Event(false), Event(true)}; }, FALSE_, 0, 1, kUnchanged},
    {"any: array order decides", [] { return std::vector{Event(true), Event(true)}; }, FALSE_, 0, 0, kUnchanged,
     [](auto& h) { EXPECT_EQ(Qin_WaitForSingleObject(h[1], 0), WAIT_OBJECT_0) << "the second was not taken"; }},
    {"all: one missing, nothing taken",
     [] { return std::vector{Synchronisation_CreateMutex(false, nullptr), Event(false)}; }, TRUE_, 0, WAIT_TIMEOUT,
     kUnchanged, [](auto& h) { EXPECT_FALSE(Qin_ReleaseMutex(h[0])) << "the mutex stayed free"; }},
    {"all: every one taken",
     [] { return std::vector{Synchronisation_CreateMutex(false, nullptr), Event(true)}; }, TRUE_, 0, 0, kUnchanged,
     [](auto& h) {
         // The wait for all left this thread owning the unowned mutex, so one release succeeds,
         // and it consumed the auto-reset event.
         EXPECT_TRUE(Qin_ReleaseMutex(h[0]));
         EXPECT_EQ(Qin_WaitForSingleObject(h[1], 0), WAIT_TIMEOUT);
     }},
    {"own mutex again raises the recursion",
     [] {
         // The mutex is created owned by the calling thread, so the case's wait acquires it a
         // second time.
         HANDLE mutex = Synchronisation_CreateMutex(true, nullptr);
         return std::vector{mutex};
     },
     FALSE_, 0, 0, kUnchanged,
     [](auto& h) {
         // The first release undoes the wait and the second undoes ownership from creation. The
         // third fails because the recursion count is back to zero.
         EXPECT_TRUE(Qin_ReleaseMutex(h[0]));
         EXPECT_TRUE(Qin_ReleaseMutex(h[0]));
         EXPECT_FALSE(Qin_ReleaseMutex(h[0]));
     }},
    {"semaphore count goes down", [] { return std::vector{Synchronisation_CreateSemaphore(1, 5, nullptr)}; }, FALSE_,
     0, 0, kUnchanged, [](auto& h) { EXPECT_EQ(Qin_WaitForSingleObject(h[0], 0), WAIT_TIMEOUT); }},
    {"finished thread", [] { return std::vector{FinishedThread()}; }, FALSE_, INFINITE, 0, kUnchanged},
    {"abandoned mutex", [] { return std::vector{Event(false), AbandonedMutex()}; }, FALSE_, 0, WAIT_ABANDONED_0 + 1,
     kUnchanged,
     [](auto& h) {
         // Index 1 came back as WAIT_ABANDONED_0 + 1, and the waiting thread now owns the mutex
         // despite the abandonment.
         EXPECT_TRUE(Qin_ReleaseMutex(h[1])) << "the waiter owns it";
         EXPECT_EQ(Qin_WaitForSingleObject(h[1], 0), WAIT_OBJECT_0) << "abandonment is reported once";
         // Gives back the acquisition made by the check above, so the mutex is free when the loop
         // closes it.
         Qin_ReleaseMutex(h[1]);
     }},
    {"abandoned mutex in a wait for all", [] { return std::vector{Event(true), AbandonedMutex()}; }, TRUE_, 0,
     WAIT_ABANDONED_0 + 1, kUnchanged, [](auto& h) { EXPECT_TRUE(Qin_ReleaseMutex(h[1])); }},
    {"a value that is no handle", [] { return std::vector{reinterpret_cast<HANDLE>(0x12345)}; }, FALSE_, INFINITE,
     WAIT_FAILED, ERROR_INVALID_HANDLE},
    {"no handle among handles", [] { return std::vector{Event(true), static_cast<HANDLE>(nullptr)}; }, FALSE_, 0,
     WAIT_FAILED, ERROR_INVALID_HANDLE,
     [](auto& h) { EXPECT_EQ(Qin_WaitForSingleObject(h[0], 0), WAIT_OBJECT_0) << "nothing was taken"; }},
    {"an object without a signalled state", [] { return std::vector{Synchronisation_CreateHandle(HandleFileMapping, 0)}; },
     FALSE_, 0, WAIT_FAILED, ERROR_INVALID_HANDLE},
    {"one object twice in a wait for all",
     [] {
         // The same handle appears twice, which a wait for all rejects with
         // ERROR_INVALID_PARAMETER before taking anything.
         HANDLE event = Event(true);
         return std::vector{event, event};
     },
     TRUE_, 0, WAIT_FAILED, ERROR_INVALID_PARAMETER},
    {"more than 64 handles", [] { return std::vector<HANDLE>(65, Event(true, true)); }, FALSE_, 0, WAIT_FAILED,
     ERROR_INVALID_PARAMETER},
};

TEST_F(WaitEngine, ResultsAndLastErrorsOfEachCase)
{
    for (const WaitCase& c : kWaitCases) {
        SCOPED_TRACE(c.name);
        std::vector<HANDLE> handles = c.objects();
        // Set just before the call, so any write to the last error by the wait itself shows up in
        // the check below.
        Qin_SetLastError(kUnchanged);
        std::uint64_t start = NowMs();
        // Choosing the call by handle count means single-handle rows never reach
        // WaitForMultipleObjects.
        DWORD result = handles.size() == 1 ? Qin_WaitForSingleObject(handles[0], c.milliseconds)
                                           : Qin_WaitForMultipleObjects(static_cast<DWORD>(handles.size()),
                                                                        handles.data(), c.waitAll, c.milliseconds);
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(Qin_GetLastError(), c.lastError);
        // A wait that timed out must have lasted at least its timeout: 40 ms or more for the
        // finite-timeout row. With timeout 0 this always holds.
        if (result == WAIT_TIMEOUT) {
            EXPECT_GE(NowMs() - start, c.milliseconds);
        }
        // Runs before the handles are closed, because the checks wait on or release those same
        // objects.
        if (c.after)
            c.after(handles);
        for (HANDLE handle : handles)
            CloseKernelHandle(handle);
    }
}

TEST_F(WaitEngine, WaitForMultipleObjectsWithoutHandlesFails)
{
    // Cleared first, so ERROR_INVALID_PARAMETER below can only have come from the zero-count call
    // with a null array.
    Qin_SetLastError(0);
    EXPECT_EQ(Qin_WaitForMultipleObjects(0, nullptr, FALSE_, 0), WAIT_FAILED);
    EXPECT_EQ(Qin_GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(WaitEngine, AlertableWaitWithQueuedApcsRunsThemFirst)
{
    // Everything runs on one emulated thread, and the APCs are queued to that thread's own handle.
    RunOnEmulatedThread([] {
        int ran = 0;
        HANDLE signalled = Event(true);
        Qin_QueueUserAPC(CountApc, Qin_GetCurrentThread(), reinterpret_cast<ULONG_PTR>(&ran));
        Qin_QueueUserAPC(CountApc, Qin_GetCurrentThread(), reinterpret_cast<ULONG_PTR>(&ran));
        // Both pending APCs run inside a single alertable wait. It returns WAIT_IO_COMPLETION
        // without consuming the signalled auto-reset event, as the next wait confirms.
        EXPECT_EQ(Qin_WaitForSingleObjectEx(signalled, INFINITE, TRUE_), WAIT_IO_COMPLETION);
        EXPECT_EQ(ran, 2);
        EXPECT_EQ(Qin_WaitForSingleObjectEx(signalled, INFINITE, TRUE_), WAIT_OBJECT_0) << "the object was left";
        Qin_QueueUserAPC(CountApc, Qin_GetCurrentThread(), reinterpret_cast<ULONG_PTR>(&ran));
        // The event was taken by the previous wait, so this times out. Because the wait is not
        // alertable, the newly queued APC stays pending.
        EXPECT_EQ(Qin_WaitForSingleObject(signalled, 0), WAIT_TIMEOUT) << "not alertable: the APC waits";
        EXPECT_EQ(ran, 2);
        // An alertable wait with a zero timeout still runs the pending APC and reports it rather
        // than WAIT_TIMEOUT.
        EXPECT_EQ(Qin_WaitForMultipleObjectsEx(1, &signalled, FALSE_, 0, TRUE_), WAIT_IO_COMPLETION);
        EXPECT_EQ(ran, 3);
        CloseKernelHandle(signalled);
    });
}

// A thread blocked in a wait, started and known to be waiting.
struct BlockedWaiter {
    // Set by the new thread just before it calls the wait, so Start can tell that the thread is
    // running.
    std::atomic<bool> entered{false};
    // Stays at the sentinel until the wait returns, which is what Done tests.
    std::atomic<DWORD> result{kUnchanged};
    // Filled in through StartEmulatedThread's last argument; the message tests address messages to
    // the thread with it.
    DWORD id = 0;
    HANDLE thread = nullptr;

    void Start(std::function<DWORD()> wait)
    {
        thread = StartEmulatedThread(
            [this, wait] {
                entered = true;
                result = wait();
                return DWORD{0};
            },
            0, &id);
        // ASSERT_TRUE in a void function returns from Start early if the thread never runs.
        ASSERT_TRUE(WaitUntil([this] { return entered.load(); }));
        // Entering the lambda does not mean the thread is already blocked. The sleep gives it time
        // to get into the wait, so that signals such as a pulse reach a thread that is waiting.
        Qin_Sleep(30); // into the wait
    }
    // Relies on no wait result being equal to the sentinel.
    bool Done() { return result.load() != kUnchanged; }
    DWORD Finish()
    {
        // Joins the thread first, so the result read afterwards is the final one.
        EXPECT_TRUE(JoinEmulatedThread(thread));
        return result.load();
    }
};

TEST_F(WaitEngine, SettingAnEventReleasesOneWaiterOrAll)
{
    // The waits are long enough never to end by themselves: a waiter still
    // waiting is told from a released one by a second set, which an
    // auto-reset event gives to exactly one waiter.
    for (bool manual : {false, true}) {
        SCOPED_TRACE(manual ? "manual-reset" : "auto-reset");
        HANDLE event = Event(false, manual);
        BlockedWaiter a, b;
        a.Start([event] { return Qin_WaitForSingleObject(event, 60000); });
        b.Start([event] { return Qin_WaitForSingleObject(event, 60000); });
        Qin_SetEvent(event);
        if (!manual) {
            // With auto-reset, exactly one waiter is released by the first set. That set must have
            // been consumed, so a zero-timeout check times out, and the second set then releases
            // the other waiter.
            ASSERT_TRUE(WaitUntil([&] { return a.Done() || b.Done(); }));
            EXPECT_EQ(Qin_WaitForSingleObject(event, 0), WAIT_TIMEOUT) << "the set was not taken";
            Qin_SetEvent(event);
        }
        EXPECT_EQ(a.Finish(), WAIT_OBJECT_0);
        EXPECT_EQ(b.Finish(), WAIT_OBJECT_0);
        // A manual-reset event stays signalled after releasing both waiters. An auto-reset event
        // ends unsignalled because each of its two sets went to one waiter.
        EXPECT_EQ(Qin_WaitForSingleObject(event, 0), manual ? WAIT_OBJECT_0 : WAIT_TIMEOUT)
            << "one set released both waiters";
        CloseKernelHandle(event);
    }
}

TEST_F(WaitEngine, PulseReleasesCurrentWaitersAndLeavesTheEventUnsignalled)
{
    HANDLE event = Event(false, true);
    BlockedWaiter waiters[3];
    for (BlockedWaiter& w : waiters)
        w.Start([event] { return Qin_WaitForSingleObject(event, 5000); });
    // Three waiters are blocked on a manual-reset event. A pulse must release every one of them
    // and then reset, or a missed waiter would time out after 5 s and return WAIT_TIMEOUT.
    EXPECT_TRUE(Qin_PulseEvent(event));
    for (BlockedWaiter& w : waiters)
        EXPECT_EQ(w.Finish(), WAIT_OBJECT_0);
    EXPECT_EQ(Qin_WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    CloseKernelHandle(event);
}

TEST_F(WaitEngine, WaitForAllTakesNothingUntilEveryObjectIsReady)
{
    HANDLE mutex = Synchronisation_CreateMutex(false, nullptr);
    HANDLE event = Event(false);
    HANDLE both[] = {mutex, event};
    BlockedWaiter waiter;
    std::atomic<bool> ownsAfter{false};
    waiter.Start([&] {
        DWORD result = Qin_WaitForMultipleObjects(2, both, TRUE_, 5000);
        // Releasing in the waiter's own thread succeeds only if the wait for all gave that thread
        // the mutex.
        ownsAfter = Qin_ReleaseMutex(mutex);
        return result;
    });
    // The mutex stays free meanwhile: this thread can take and give it back.
    EXPECT_EQ(Qin_WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(Qin_ReleaseMutex(mutex));
    Qin_SetEvent(event);
    EXPECT_EQ(waiter.Finish(), WAIT_OBJECT_0);
    EXPECT_TRUE(ownsAfter.load());
    CloseKernelHandle(mutex);
    CloseKernelHandle(event);
}

TEST_F(WaitEngine, MutexOfAnEndingThreadGoesToTheNextWaiterAsAbandoned)
{
    HANDLE mutex = Synchronisation_CreateMutex(false, nullptr);
    HANDLE other = Event(false);
    HANDLE release = Event(false);
    HANDLE taken = Event(false);
    HANDLE owner = StartEmulatedThread([&] {
        EXPECT_EQ(Qin_WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
        Qin_SetEvent(taken);
        Qin_WaitForSingleObject(release, INFINITE);
        return DWORD{0}; // ends owning the mutex
    });
    // The owner holds the mutex before the waiter starts, so the waiter really blocks on it.
    ASSERT_EQ(Qin_WaitForSingleObject(taken, INFINITE), WAIT_OBJECT_0);
    BlockedWaiter waiter;
    std::atomic<bool> owns{false};
    waiter.Start([&] {
        HANDLE handles[] = {other, mutex};
        DWORD result = Qin_WaitForMultipleObjects(2, handles, FALSE_, 5000);
        owns = Qin_ReleaseMutex(mutex);
        return result;
    });
    // Lets the owner return while still owning the mutex. The mutex is at index 1, so the waiter
    // gets WAIT_ABANDONED_0 + 1 and ownership.
    Qin_SetEvent(release);
    EXPECT_EQ(waiter.Finish(), WAIT_ABANDONED_0 + 1);
    EXPECT_TRUE(owns.load());
    EXPECT_TRUE(JoinEmulatedThread(owner));
    for (HANDLE h : {mutex, other, release, taken})
        CloseKernelHandle(h);
}

TEST_F(WaitEngine, ClosingTheLastHandleDuringAWaitAbandonsIt)
{
    HANDLE keep = Event(false);
    HANDLE doomed = Event(false);
    BlockedWaiter waiter;
    waiter.Start([&] {
        HANDLE handles[] = {keep, doomed};
        return Qin_WaitForMultipleObjects(2, handles, FALSE_, 5000);
    });
    // The handle is closed while the waiter is blocked on it, and the wait reports that index, 1,
    // as abandoned.
    EXPECT_TRUE(Synchronisation_CloseHandle(doomed));
    EXPECT_EQ(waiter.Finish(), WAIT_ABANDONED_0 + 1);
    CloseKernelHandle(keep);
}

TEST_F(WaitEngine, ThreadHandleIsSignalledWhenTheThreadEnds)
{
    HANDLE proceed = Event(false);
    HANDLE worker = StartEmulatedThread([&] {
        Qin_WaitForSingleObject(proceed, INFINITE);
        return DWORD{0};
    });
    BlockedWaiter waiter;
    waiter.Start([&] { return Qin_WaitForSingleObject(worker, 5000); });
    // The worker is still blocked on proceed, so the wait on its handle cannot have returned.
    EXPECT_FALSE(waiter.Done());
    Qin_SetEvent(proceed);
    EXPECT_EQ(waiter.Finish(), WAIT_OBJECT_0);
    // A thread handle is not consumed by a wait: it stays signalled after the waiter was released.
    EXPECT_EQ(Qin_WaitForSingleObject(worker, 0), WAIT_OBJECT_0);
    CloseKernelHandle(worker);
    CloseKernelHandle(proceed);
}

TEST_F(WaitEngine, MessageWaitsEndOnAMatchingMessageOnly)
{
    constexpr UINT WM_USER = 0x400, WM_TIMER = 0x113, WM_KEYDOWN = 0x100;
    HANDLE never = Event(false);
    BlockedWaiter posted;
    // With one handle, a matching message is reported as WAIT_OBJECT_0 + 1, one past the last
    // handle index.
    posted.Start([&] { return Synchronisation_WaitForMultipleObjects(1, &never, 5000, FALSE_, FALSE_, QS_POSTMESSAGE); });
    Synchronisation_AddedMessageToThread(posted.id, WM_USER, false);
    EXPECT_EQ(posted.Finish(), WAIT_OBJECT_0 + 1);

    BlockedWaiter keys;
    keys.Start([&] { return Synchronisation_WaitForMultipleObjects(1, &never, 300, FALSE_, FALSE_, QS_KEY); });
    Synchronisation_AddedMessageToThread(keys.id, WM_TIMER, false);
    // Neither message matches the QS_KEY mask, so the 300 ms wait runs out.
    Synchronisation_AddedMessageToThread(keys.id, WM_USER, true);
    EXPECT_EQ(keys.Finish(), WAIT_TIMEOUT);

    BlockedWaiter sent;
    sent.Start([&] { return Synchronisation_WaitForMultipleObjects(0, nullptr, 5000, FALSE_, FALSE_, QS_SENDMESSAGE | QS_KEY); });
    Synchronisation_AddedMessageToThread(sent.id, WM_KEYDOWN, true);
    // With no handles, a matching message is reported as WAIT_OBJECT_0 + 0.
    EXPECT_EQ(sent.Finish(), WAIT_OBJECT_0);
    CloseKernelHandle(never);
}

// APCs that arrive while the waiter is between its checks and its sleep
// must still end the wait; a lost wake-up would leave it to time out.
TEST_F(WaitEngine, ApcsArrivingAsTheWaitBeginsAreNotLost)
{
    constexpr int kRounds = 500;
    std::atomic<int> round{-1};
    std::atomic<bool> lost{false};
    int apcs = 0;
    HANDLE never = Event(false);
    HANDLE waiter = StartEmulatedThread([&] {
        // Stops at the first lost round, so a failure does not cost 1000 ms per remaining round.
        for (int i = 0; i < kRounds && !lost; ++i) {
            round = i;
            // Odd rounds use SleepEx and even rounds use an alertable wait on a never-set event,
            // so both alertable paths meet the race.
            DWORD result = i % 2 ? Qin_SleepEx(1000, TRUE_) : Qin_WaitForSingleObjectEx(never, 1000, TRUE_);
            lost = result != WAIT_IO_COMPLETION;
        }
        // Tells the queuing loop to stop, including when the waiter quit early.
        round = kRounds;
        return DWORD{0};
    });
    for (int i = 0; i < kRounds; ++i) {
        // Spins until the waiter has announced round i, then queues at once, so the APC lands as
        // the wait is starting.
        while (round.load() < i)
            ;
        if (round.load() == kRounds)
            break;
        Qin_QueueUserAPC(CountApc, waiter, reinterpret_cast<ULONG_PTR>(&apcs));
    }
    ASSERT_TRUE(JoinEmulatedThread(waiter));
    EXPECT_FALSE(lost.load());
    // apcs is a plain int. It is read only after the join, and every round's APC must have run.
    EXPECT_EQ(apcs, kRounds);
    CloseKernelHandle(never);
}

// A null toSignal gets a fresh unsignalled auto-reset event, and a null toWaitOn reuses the
// toSignal handle.
struct SignalAndWaitCase {
    const char* name;
    std::function<HANDLE()> toSignal;
    std::function<HANDLE()> toWaitOn;
    DWORD milliseconds;
    DWORD expected;
    DWORD lastError;
    // Whether the first object was signalled, checked afterwards.
    std::function<void(HANDLE toSignal, HANDLE toWaitOn)> after = nullptr;
};

// Example: the semaphore row starts at count 0 with maximum 2. The call releases it to 1, the wait
// on an unsignalled event then times out, and the after check releases again and sees previous
// count 1. Failing rows must signal nothing and wait on nothing.
const SignalAndWaitCase kSignalAndWaitCases[] = {
    {"an event set, then a signalled one taken", [] { return Event(false); }, [] { return Event(true); }, 0,
     WAIT_OBJECT_0, kUnchanged, [](HANDLE s, HANDLE) { EXPECT_EQ(Qin_WaitForSingleObject(s, 0), WAIT_OBJECT_0); }},
    {"the object set is the one waited on", nullptr, nullptr, 0, WAIT_OBJECT_0, kUnchanged,
     [](HANDLE s, HANDLE) { EXPECT_EQ(Qin_WaitForSingleObject(s, 0), WAIT_TIMEOUT) << "the wait took it"; }},
    {"a mutex released", [] { return Synchronisation_CreateMutex(true, nullptr); }, [] { return Event(false); }, 20,
     WAIT_TIMEOUT, kUnchanged, [](HANDLE s, HANDLE) { EXPECT_FALSE(Qin_ReleaseMutex(s)) << "no longer owned"; }},
    {"a semaphore released once", [] { return Synchronisation_CreateSemaphore(0, 2, nullptr); },
     [] { return Event(false); }, 0, WAIT_TIMEOUT, kUnchanged,
     [](HANDLE s, HANDLE) {
         // Starts at -1, so a release that never wrote the previous count is caught.
         LONG previous = -1;
         EXPECT_TRUE(Qin_ReleaseSemaphore(s, 1, &previous));
         EXPECT_EQ(previous, 1);
     }},
    {"a mutex the caller does not own", [] { return Synchronisation_CreateMutex(false, nullptr); },
     [] { return Event(true); }, 0, WAIT_FAILED, ERROR_NOT_OWNER,
     [](HANDLE, HANDLE w) { EXPECT_EQ(Qin_WaitForSingleObject(w, 0), WAIT_OBJECT_0) << "nothing was waited on"; }},
    {"a full semaphore", [] { return Synchronisation_CreateSemaphore(2, 2, nullptr); }, [] { return Event(true); },
     0, WAIT_FAILED, ERROR_TOO_MANY_POSTS},
    {"an object that cannot be signalled", [] { return FinishedThread(); }, [] { return Event(true); }, 0,
     WAIT_FAILED, ERROR_INVALID_HANDLE},
    {"no object to wait on", [] { return Event(false); }, [] { return reinterpret_cast<HANDLE>(0x12345); }, 0,
     WAIT_FAILED, ERROR_INVALID_HANDLE,
     [](HANDLE s, HANDLE) { EXPECT_EQ(Qin_WaitForSingleObject(s, 0), WAIT_TIMEOUT) << "nothing was signalled"; }},
};

TEST_F(WaitEngine, SignalObjectAndWaitSignalsThenWaits)
{
    for (const SignalAndWaitCase& c : kSignalAndWaitCases) {
        SCOPED_TRACE(c.name);
        HANDLE toSignal = c.toSignal ? c.toSignal() : Event(false);
        HANDLE toWaitOn = c.toWaitOn ? c.toWaitOn() : toSignal;
        Qin_SetLastError(kUnchanged);
        EXPECT_EQ(Qin_SignalObjectAndWait(toSignal, toWaitOn, c.milliseconds, FALSE_), c.expected);
        EXPECT_EQ(Qin_GetLastError(), c.lastError);
        if (c.after)
            c.after(toSignal, toWaitOn);
        CloseKernelHandle(toSignal);
        // When both roles share one handle it is closed only once.
        if (toWaitOn != toSignal)
            CloseKernelHandle(toWaitOn);
    }
}

TEST_F(WaitEngine, AlertableSignalObjectAndWaitSignalsBeforeItRunsApcs)
{
    int apcs = 0;
    // The APC is queued to the test's own thread before it enters the alertable call.
    Qin_QueueUserAPC(CountApc, Qin_GetCurrentThread(), reinterpret_cast<ULONG_PTR>(&apcs));
    HANDLE toSignal = Event(false), never = Event(false);
    // The event must already be set by the time the APC runs and the call returns
    // WAIT_IO_COMPLETION. The zero-timeout check below then consumes it.
    EXPECT_EQ(Qin_SignalObjectAndWait(toSignal, never, 1000, TRUE_), WAIT_IO_COMPLETION);
    EXPECT_EQ(apcs, 1);
    EXPECT_EQ(Qin_WaitForSingleObject(toSignal, 0), WAIT_OBJECT_0);
    CloseKernelHandle(toSignal);
    CloseKernelHandle(never);
}

// Releasing the mutex and waiting for the pulse are one step: a pulse the
// other thread gives as soon as it holds the mutex always finds the waiter
// waiting. Were they two, a pulse between them would be lost and the wait
// would time out.
TEST_F(WaitEngine, SignalObjectAndWaitLosesNoPulse)
{
    constexpr int kRounds = 2000;
    HANDLE mutex = Synchronisation_CreateMutex(false, nullptr);
    HANDLE pulse = Event(false);
    std::atomic<int> round{0};
    std::atomic<bool> lost{false};
    HANDLE waiter = StartEmulatedThread([&] {
        for (int i = 1; i <= kRounds && !lost; ++i) {
            Qin_WaitForSingleObject(mutex, INFINITE);
            round = i;
            // Entered holding the mutex. Releasing it and waiting for the pulse happen in the one
            // call, and anything but WAIT_OBJECT_0 within 10 s counts as a lost pulse.
            lost = Qin_SignalObjectAndWait(mutex, pulse, 10000, FALSE_) != WAIT_OBJECT_0;
        }
        return DWORD{0};
    });
    for (int i = 1; i <= kRounds && !lost; ++i) {
        // Yields until the waiter has published this round, or gives up once a round was lost.
        while (round.load() < i && !lost)
            Qin_Sleep(0);
        // This succeeds only after the waiter's SignalObjectAndWait released the mutex, so the
        // pulse that follows targets a thread already waiting.
        Qin_WaitForSingleObject(mutex, INFINITE);
        Qin_PulseEvent(pulse);
        Qin_ReleaseMutex(mutex);
    }
    ASSERT_TRUE(JoinEmulatedThread(waiter));
    EXPECT_FALSE(lost.load());
    CloseKernelHandle(mutex);
    CloseKernelHandle(pulse);
}

TEST_F(WaitEngine, TheCurrentProcessIsWaitedOnAndNeverSignalled)
{
    // The value used here as the current process's handle. Waits on it are expected to time out
    // rather than fail.
    HANDLE process = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(0xFFFFFFFF));
    Qin_SetLastError(kUnchanged);
    EXPECT_EQ(Qin_WaitForSingleObject(process, 0), WAIT_TIMEOUT);
    EXPECT_EQ(Qin_WaitForSingleObject(process, 30), WAIT_TIMEOUT);
    HANDLE signalled = Event(true);
    HANDLE handles[] = {process, signalled};
    Qin_SetLastError(kUnchanged);
    // The process never signals, so the wait reports the event at index 1 and leaves the last
    // error unchanged.
    EXPECT_EQ(Qin_WaitForMultipleObjects(2, handles, FALSE_, 0), 1u);
    EXPECT_EQ(Qin_GetLastError(), kUnchanged);
    CloseKernelHandle(signalled);
}

} // namespace
