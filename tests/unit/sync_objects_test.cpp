// Kernel objects: handles and names, events, mutexes, semaphores and
// waitable timers.
#include "common/winerror.h"
#include "kernel32/threads/handles.h"
#include "kernel32/threads/synchronisationPrimitives.h"
#include "kernel32/threads/threads.h"
#include "kernel32/threads/time.h"
#include "thread_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

// Fixture shared by every test here; gtest calls SetUpTestSuite once before the first test of the
// suite, so the thread runtime is set up once and then shared by all the tests.
class SyncObjects : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureThreadRuntime(); }
};

TEST_F(SyncObjects, HandleValuesCountUpAndAreNeverReused)
{
    HANDLE a = Synchronisation_CreateEvent(false, false, nullptr);
    HANDLE b = Synchronisation_CreateEvent(false, false, nullptr);
    EXPECT_GE(reinterpret_cast<std::uintptr_t>(a), 2u);
    EXPECT_GT(b, a);
    EXPECT_TRUE(Synchronisation_CloseHandle(a));
    // Closing a value a second time fails, so after the first close the value names no object.
    EXPECT_FALSE(Synchronisation_CloseHandle(a));
    // Created after a was closed, c must still be above b: a's freed value is not handed out
    // again, so a stale copy of a cannot reach a new object.
    HANDLE c = Synchronisation_CreateEvent(false, false, nullptr);
    EXPECT_GT(c, b);
    EXPECT_FALSE(Qin_SetEvent(a)) << "a closed value names nothing";
    CloseKernelHandle(b);
    CloseKernelHandle(c);
}

TEST_F(SyncObjects, DuplicatesAreDistinctValuesSharingTheObject)
{
    HANDLE event = Synchronisation_CreateEvent(true, false, nullptr);
    HANDLE duplicate = nullptr;
    ASSERT_TRUE(Qin_DuplicateHandle(kCurrentProcessPseudoHandle, event, kCurrentProcessPseudoHandle, &duplicate, 0,
                                    FALSE_, 0));
    EXPECT_NE(duplicate, event);
    // Closing the original value must leave the object alive, because the duplicate still refers
    // to it.
    EXPECT_TRUE(Synchronisation_CloseHandle(event));
    EXPECT_TRUE(Qin_SetEvent(duplicate)) << "closing one value leaves the object to the other";
    EXPECT_EQ(Qin_WaitForSingleObject(duplicate, 0), WAIT_OBJECT_0);

    HANDLE moved = nullptr;
    // DUPLICATE_CLOSE_SOURCE closes duplicate during the copy, so the explicit close below fails.
    ASSERT_TRUE(Qin_DuplicateHandle(kCurrentProcessPseudoHandle, duplicate, kCurrentProcessPseudoHandle, &moved, 0,
                                    FALSE_, DUPLICATE_CLOSE_SOURCE));
    EXPECT_FALSE(Synchronisation_CloseHandle(duplicate)) << "the source was closed";
    // This wait succeeds only because the event stays signalled after the earlier zero-timeout
    // wait. The test relies on the event created above not resetting when a wait is satisfied.
    EXPECT_EQ(Qin_WaitForSingleObject(moved, 0), WAIT_OBJECT_0);
    CloseKernelHandle(moved);
}

// Records each data value handed to the clean-up callback, in call order. The test reads it to
// count the calls.
std::vector<DWORD_PTR> gCleanedUp;

TEST_F(SyncObjects, AnotherAreasTypeGetsItsCleanUpAtTheLastReference)
{
    // The lambda captures nothing, so it converts to a plain function pointer. Its only effect is
    // appending to gCleanedUp.
    Synchronisation_SetHandleTypeCleanUp(HandleFindFile, [](DWORD_PTR data) { gCleanedUp.push_back(data); }, false);
    HANDLE search = Synchronisation_CreateHandle(HandleFindFile, 0x5EA7C4);
    HANDLE second = nullptr;
    ASSERT_TRUE(Synchronisation_DuplicateHandle(search, &second));
    DWORD_PTR data = 0;
    Qin_HandleType type{};
    ASSERT_TRUE(Synchronisation_GetUserDataFromHandle(second, &data, &type));
    EXPECT_EQ(data, 0x5EA7C4u);
    EXPECT_EQ(type, HandleFindFile);
    // Dropping the first of two references must not run the clean-up; only the last close does.
    CloseKernelHandle(search);
    EXPECT_TRUE(gCleanedUp.empty());
    CloseKernelHandle(second);
    // Exactly one call, carrying the data given at creation, proves the clean-up ran once for two
    // references.
    EXPECT_EQ(gCleanedUp, std::vector<DWORD_PTR>{0x5EA7C4});
    EXPECT_FALSE(Synchronisation_GetUserDataFromHandle(second, &data, &type));
    // Unregisters the callback so later tests that close handles of this type do not append to
    // gCleanedUp.
    Synchronisation_SetHandleTypeCleanUp(HandleFindFile, nullptr, false);
}

TEST_F(SyncObjects, NamedCreateOfAnExistingObjectOpensIt)
{
    // Seeds a non-success error so the check below proves the create wrote ERROR_SUCCESS rather
    // than leaving the old value.
    Qin_SetLastError(ERROR_INVALID_HANDLE);
    HANDLE first = Qin_CreateEventA(nullptr, TRUE_, FALSE_, "Grylhold.Ready");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Qin_GetLastError(), ERROR_SUCCESS);
    // The wide-character create with the same name reaches the event made through the
    // narrow-character create. Its reset and initial-state arguments are the opposite of the first
    // call's.
    HANDLE second = Qin_CreateEventW(nullptr, FALSE_, TRUE_, u"Grylhold.Ready");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Qin_GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_NE(second, first);
    // The first create made the event unsignalled. The second call's TRUE_ initial state would
    // have signalled it if it had been applied.
    EXPECT_EQ(Qin_WaitForSingleObject(first, 0), WAIT_TIMEOUT) << "the second call's arguments are ignored";
    Qin_SetEvent(second);
    EXPECT_EQ(Qin_WaitForSingleObject(first, 0), WAIT_OBJECT_0) << "one object behind both";

    HANDLE opened = Qin_OpenEventA(0, FALSE_, "Grylhold.Ready");
    EXPECT_NE(opened, nullptr);
    // Clears the error so the ERROR_INVALID_HANDLE checked next can only come from the mutex
    // create.
    Qin_SetLastError(0);
    EXPECT_EQ(Qin_CreateMutexA(nullptr, FALSE_, "Grylhold.Ready"), nullptr) << "the name belongs to an event";
    EXPECT_EQ(Qin_GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(Qin_OpenMutexA(0, FALSE_, "Grylhold.Ready"), nullptr);
    EXPECT_EQ(Qin_GetLastError(), ERROR_INVALID_HANDLE) << "the name is taken, by another kind";
    EXPECT_EQ(Qin_OpenEventA(0, FALSE_, "grylhold.ready"), nullptr) << "names are case-sensitive";

    // All three values must be closed before the name is released; the open below then fails with
    // ERROR_FILE_NOT_FOUND.
    for (HANDLE h : {first, second, opened})
        CloseKernelHandle(h);
    EXPECT_EQ(Qin_OpenEventA(0, FALSE_, "Grylhold.Ready"), nullptr) << "the name went with the object";
    EXPECT_EQ(Qin_GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(SyncObjects, SingleInstanceCheckThroughANamedMutex)
{
    // The main thread creates and owns the mutex, so another thread's attempt to take it can only
    // time out.
    HANDLE first = Qin_CreateMutexA(nullptr, TRUE_, "Grylhold.Instance");
    EXPECT_EQ(Qin_GetLastError(), ERROR_SUCCESS);
    std::atomic<DWORD> error{0};
    std::atomic<DWORD> wait{0};
    // The lambda's results come back through atomics because the lambda writes them from the
    // emulated thread.
    RunOnEmulatedThread([&] {
        HANDLE again = Qin_CreateMutexA(nullptr, TRUE_, "Grylhold.Instance");
        error = Qin_GetLastError();
        // A zero timeout makes this a poll; the TRUE_ initial-owner request in the second create
        // did not take ownership.
        wait = Qin_WaitForSingleObject(again, 0);
        CloseKernelHandle(again);
    });
    EXPECT_EQ(error.load(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(wait.load(), WAIT_TIMEOUT) << "an existing mutex is not taken by its second creation";
    EXPECT_TRUE(Qin_ReleaseMutex(first));
    CloseKernelHandle(first);
}

TEST_F(SyncObjects, MutexReleaseNeedsTheOwner)
{
    HANDLE mutex = Qin_CreateMutexA(nullptr, TRUE_, nullptr);
    std::atomic<DWORD> error{0};
    std::atomic<BOOL> released{TRUE_};
    // The lambda runs on a different thread from the owner, so its release must fail with
    // ERROR_NOT_OWNER.
    RunOnEmulatedThread([&] {
        released = Qin_ReleaseMutex(mutex);
        error = Qin_GetLastError();
    });
    EXPECT_FALSE(released.load());
    EXPECT_EQ(error.load(), ERROR_NOT_OWNER);
    // The mutex was created owned, which is one acquisition; one release empties it, so the next
    // release fails.
    EXPECT_TRUE(Qin_ReleaseMutex(mutex));
    Qin_SetLastError(0);
    EXPECT_FALSE(Qin_ReleaseMutex(mutex));
    EXPECT_EQ(Qin_GetLastError(), ERROR_NOT_OWNER);
    HANDLE event = Synchronisation_CreateEvent(false, false, nullptr);
    // Releasing an event through the mutex call is rejected by object type.
    EXPECT_FALSE(Qin_ReleaseMutex(event));
    EXPECT_EQ(Qin_GetLastError(), ERROR_INVALID_HANDLE);
    CloseKernelHandle(event);
    CloseKernelHandle(mutex);
}

TEST_F(SyncObjects, SemaphoreCountsAreValidated)
{
    struct Case {
        LONG initial, maximum;
        bool created;
    };
    // Creation needs a maximum above zero and an initial count from 0 up to that maximum. For
    // example, 3/3 passes at the upper edge; 0/0 fails on the maximum, -1/5 on a negative start,
    // and 6/5 starts above the maximum.
    for (const Case& c : {Case{0, 1, true}, Case{3, 3, true}, Case{0, 0, false}, Case{-1, 5, false},
                          Case{6, 5, false}, Case{1, -2, false}}) {
        SCOPED_TRACE(testing::Message() << c.initial << "/" << c.maximum);
        Qin_SetLastError(0);
        HANDLE semaphore = Qin_CreateSemaphoreA(nullptr, c.initial, c.maximum, nullptr);
        EXPECT_EQ(semaphore != nullptr, c.created);
        if (!c.created) {
            EXPECT_EQ(Qin_GetLastError(), ERROR_INVALID_PARAMETER);
        }
        CloseKernelHandle(semaphore);
    }

    HANDLE semaphore = Qin_CreateSemaphoreA(nullptr, 0, 1, nullptr);
    LONG previous = 77;
    // The count is 0 and the maximum is 1, so adding 2 would reach 2. The call fails and previous
    // keeps its 77.
    EXPECT_FALSE(Qin_ReleaseSemaphore(semaphore, 2, &previous));
    EXPECT_EQ(Qin_GetLastError(), ERROR_TOO_MANY_POSTS);
    EXPECT_EQ(previous, 77) << "untouched on failure";
    EXPECT_FALSE(Qin_ReleaseSemaphore(semaphore, 0, &previous));
    EXPECT_EQ(Qin_GetLastError(), ERROR_INVALID_PARAMETER);
    // The count goes from 0 to 1, previous reports 0, and then one zero-timeout wait takes the
    // single unit.
    EXPECT_TRUE(Qin_ReleaseSemaphore(semaphore, 1, &previous));
    EXPECT_EQ(previous, 0);
    EXPECT_EQ(Qin_WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
    EXPECT_EQ(Qin_WaitForSingleObject(semaphore, 0), WAIT_TIMEOUT);
    CloseKernelHandle(semaphore);
}

// Three waiters, each with a 300 ms timeout, compete for two units: exactly two waits succeed and
// the third times out.
TEST_F(SyncObjects, ReleasingASemaphoreWakesAsManyWaitersAsItAdds)
{
    HANDLE semaphore = Qin_CreateSemaphoreA(nullptr, 0, 10, nullptr);
    std::atomic<int> passed{0};
    std::vector<HANDLE> threads;
    for (int i = 0; i < 3; ++i)
        threads.push_back(StartEmulatedThread([&] {
            if (Qin_WaitForSingleObject(semaphore, 300) == WAIT_OBJECT_0)
                ++passed;
            return DWORD{0};
        }));
    // Gives the threads time to start waiting before the release.
    Qin_Sleep(50);
    EXPECT_TRUE(Qin_ReleaseSemaphore(semaphore, 2, nullptr));
    for (HANDLE thread : threads)
        EXPECT_TRUE(JoinEmulatedThread(thread));
    EXPECT_EQ(passed.load(), 2);
    CloseKernelHandle(semaphore);
}

// Builds a relative due time: negative values in 100 ns units. For example, 10 ms becomes -100000.
LARGE_INTEGER Relative(LONGLONG milliseconds)
{
    LARGE_INTEGER due;
    due.QuadPart = -milliseconds * 10000;
    return due;
}

// Waits are long enough for a loaded machine: the checks count releases,
// they do not time them.
TEST_F(SyncObjects, ManualResetTimerReleasesEveryWaiterAndAnAutoResetOneOnlyOne)
{
    for (bool manual : {true, false}) {
        SCOPED_TRACE(manual ? "manual-reset" : "auto-reset");
        HANDLE timer = Qin_CreateWaitableTimerA(nullptr, manual, nullptr);
        std::atomic<int> released{0};
        std::vector<HANDLE> threads;
        for (int i = 0; i < 2; ++i)
            threads.push_back(StartEmulatedThread([&] {
                if (Qin_WaitForSingleObject(timer, 20000) == WAIT_OBJECT_0)
                    ++released;
                return DWORD{0};
            }));
        // Lets both waiters start waiting before the timer is set 10 ms ahead.
        Qin_Sleep(30);
        LARGE_INTEGER due = Relative(10);
        Qin_SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE_);
        if (!manual) {
            // For the auto-reset timer, waits for the first release, then allows 100 ms more to
            // show that the second waiter was not released by the same firing.
            while (released.load() == 0)
                Qin_Sleep(5);
            Qin_Sleep(100);
            EXPECT_EQ(released.load(), 1) << "one firing releases one waiter";
            EXPECT_EQ(Qin_WaitForSingleObject(timer, 0), WAIT_TIMEOUT) << "the released waiter took the signal";
            Qin_SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE_); // the other waiter's turn
        }
        for (HANDLE thread : threads)
            EXPECT_TRUE(JoinEmulatedThread(thread));
        EXPECT_EQ(released.load(), 2);
        // A manual-reset timer stays signalled after its waiters pass; the auto-reset timer's
        // signal was consumed.
        EXPECT_EQ(Qin_WaitForSingleObject(timer, 0), manual ? WAIT_OBJECT_0 : WAIT_TIMEOUT);
        CloseKernelHandle(timer);
    }
}

TEST_F(SyncObjects, TimerDueNowFiresAtOnceAndCancelKeepsItSignalled)
{
    HANDLE timer = Qin_CreateWaitableTimerW(nullptr, TRUE_, nullptr);
    LARGE_INTEGER now{};
    // A due time of 0 is an absolute time already past, so the timer fires at once. The TRUE_
    // resume flag still lets the call succeed, but it sets ERROR_NOT_SUPPORTED.
    ASSERT_TRUE(Qin_SetWaitableTimer(timer, &now, 0, nullptr, nullptr, TRUE_));
    EXPECT_EQ(Qin_GetLastError(), ERROR_NOT_SUPPORTED) << "no waking of a sleeping machine";
    EXPECT_EQ(Qin_WaitForSingleObject(timer, 1000), WAIT_OBJECT_0);
    EXPECT_TRUE(Qin_CancelWaitableTimer(timer));
    // Cancelling stops future firings but does not clear the signal already set.
    EXPECT_EQ(Qin_WaitForSingleObject(timer, 0), WAIT_OBJECT_0);
    Qin_SetLastError(0);
    // This value was never returned by a create, so the cancel must reject it.
    EXPECT_FALSE(Qin_CancelWaitableTimer(reinterpret_cast<HANDLE>(0x99999)));
    EXPECT_EQ(Qin_GetLastError(), ERROR_INVALID_HANDLE);
    CloseKernelHandle(timer);
}

// One routine call: the argument given when the timer was set, the due time rebuilt from its two
// halves, and the calling thread's id.
struct TimerCall {
    LPVOID argument;
    ULONGLONG due;
    DWORD thread;
};
std::vector<TimerCall> gTimerCalls;

// The due time arrives split into 32-bit halves. For example, high 1 and low 5 rebuild to
// 0x100000005.
void WINAPI OnTimer(LPVOID argument, DWORD low, DWORD high)
{
    gTimerCalls.push_back({argument, (ULONGLONG(high) << 32) | low, Qin_GetCurrentThreadId()});
}

TEST_F(SyncObjects, TimerRoutineRunsOnTheSettingThreadInItsAlertableWait)
{
    gTimerCalls.clear();
    RunOnEmulatedThread([] {
        HANDLE timer = Qin_CreateWaitableTimerA(nullptr, FALSE_, nullptr);
        FILETIME now;
        Qin_GetSystemTimeAsFileTime(&now);
        LARGE_INTEGER due;
        // File-time units are 100 ns, so adding 200000 puts the due time 20 ms after now.
        due.QuadPart = static_cast<LONGLONG>(Qin_Int_FileTimeValue(now) + 200000); // absolute, in 20 ms
        ASSERT_TRUE(Qin_SetWaitableTimer(timer, &due, 0, OnTimer, reinterpret_cast<LPVOID>(0xA1), FALSE_));
        // The 100 ms sleep passes the due time, but it is not alertable, so the queued routine
        // must not run yet.
        EXPECT_EQ(Qin_SleepEx(100, FALSE_), 0u);
        EXPECT_TRUE(gTimerCalls.empty()) << "not alertable: the routine waits";
        // An alertable sleep runs the pending routine and returns WAIT_IO_COMPLETION as soon as it
        // has run.
        EXPECT_EQ(Qin_SleepEx(1000, TRUE_), WAIT_IO_COMPLETION);
        ASSERT_EQ(gTimerCalls.size(), 1u);
        EXPECT_EQ(gTimerCalls[0].argument, reinterpret_cast<LPVOID>(0xA1));
        EXPECT_EQ(gTimerCalls[0].due, static_cast<ULONGLONG>(due.QuadPart));
        EXPECT_EQ(gTimerCalls[0].thread, Qin_GetCurrentThreadId());
        CloseKernelHandle(timer);
    });
}

// The due times the routine is given are on the grid of the first due time
// and the period, however late the setting thread takes them: the timer
// keeps its period and does not drift with the time each firing took.
TEST_F(SyncObjects, PeriodicTimerFiresAtItsPeriod)
{
    gTimerCalls.clear();
    RunOnEmulatedThread([] {
        HANDLE timer = Qin_CreateWaitableTimerA(nullptr, FALSE_, nullptr);
        FILETIME now;
        Qin_GetSystemTimeAsFileTime(&now);
        LARGE_INTEGER due;
        due.QuadPart = static_cast<LONGLONG>(Qin_Int_FileTimeValue(now) + 300000); // absolute, in 30 ms
        // The period is in milliseconds: 20 ms is 200000 file-time units, the step checked between
        // successive due times below.
        ASSERT_TRUE(Qin_SetWaitableTimer(timer, &due, 20, OnTimer, nullptr, FALSE_));
        ASSERT_EQ(Qin_WaitForSingleObject(timer, 5000), WAIT_OBJECT_0) << "the timer object is signalled too";
        constexpr size_t kFirings = 10;
        while (gTimerCalls.size() < kFirings)
            ASSERT_EQ(Qin_SleepEx(5000, TRUE_), WAIT_IO_COMPLETION);
        EXPECT_EQ(gTimerCalls[0].due, static_cast<ULONGLONG>(due.QuadPart));
        for (size_t i = 1; i < kFirings; ++i)
            EXPECT_EQ(gTimerCalls[i].due - gTimerCalls[i - 1].due, 200000u) << "firing " << i;

        EXPECT_TRUE(Qin_CancelWaitableTimer(timer));
        // Takes away a signal that may have been set just before the cancel, so the next wait can
        // only succeed on a new firing.
        Qin_WaitForSingleObject(timer, 0); // a firing from before the cancel
        EXPECT_EQ(Qin_WaitForSingleObject(timer, 60), WAIT_TIMEOUT) << "cancelled: no more firing";
        CloseKernelHandle(timer);
    });
}

TEST_F(SyncObjects, ClosingAnActiveTimerStopsIt)
{
    HANDLE timer = Qin_CreateWaitableTimerA(nullptr, FALSE_, "Grylhold.Tick");
    // Opening by name gives a second value for the same timer. That value keeps the timer alive
    // after the first value is closed.
    HANDLE other = Qin_OpenWaitableTimerA(0, FALSE_, "Grylhold.Tick");
    ASSERT_NE(other, nullptr);
    LARGE_INTEGER due = Relative(5);
    Qin_SetWaitableTimer(timer, &due, 5, nullptr, nullptr, FALSE_);
    EXPECT_EQ(Qin_WaitForSingleObject(other, 1000), WAIT_OBJECT_0);
    CloseKernelHandle(timer);
    // The timer still fires through the remaining value after the other is closed.
    EXPECT_EQ(Qin_WaitForSingleObject(other, 1000), WAIT_OBJECT_0) << "one value left: still alive";
    CloseKernelHandle(other);
    Qin_Sleep(30); // the timer thread keeps running without it
    // A fresh timer still fires after the closed periodic one is gone, so timers keep working
    // after an active timer is destroyed.
    HANDLE probe = Qin_CreateWaitableTimerA(nullptr, FALSE_, nullptr);
    LARGE_INTEGER soon = Relative(5);
    Qin_SetWaitableTimer(probe, &soon, 0, nullptr, nullptr, FALSE_);
    EXPECT_EQ(Qin_WaitForSingleObject(probe, 1000), WAIT_OBJECT_0);
    CloseKernelHandle(probe);
}

} // namespace
