// Critical sections, Interlocked functions and SLists, and the two
// exchanges games lean on: a contended section and an event ping-pong.
#include "common/winerror.h"
#include "kernel32/threads/criticalSections.h"
#include "kernel32/threads/synchronisationPrimitives.h"
#include "kernel32/threads/threads.h"
#include "thread_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

// The suite setup runs EnsureThreadRuntime once before any test here, so the tests can start
// emulated threads.
class CriticalSections : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureThreadRuntime(); }
};

// Reads the DWORD at offset 0x38 of the FS segment. The tests treat it as the calling thread's
// count of sections entered and not yet left: it rises by 3 after three entries and falls back
// after three leaves.
DWORD OwnedSections()
{
    return ReadFs(0x38);
}

TEST_F(CriticalSections, EightThreadsIncrementingUnderOneSectionLoseNothing)
{
    // The contention check runs twice, once with no spinning and once with a spin count of 4000,
    // so both acquisition paths are exercised.
    for (DWORD spin : {0u, 4000u}) {
        SCOPED_TRACE(testing::Message() << "spin count " << spin);
        CRITICAL_SECTION section;
        Qin_InitializeCriticalSectionAndSpinCount(&section, spin);
        constexpr int kThreads = 8;
        constexpr int kIncrements = 100000;
        // A plain read-modify-write loses increments unless the section really serialises the
        // threads, so a final sum of 8 * 100000 = 800000 proves mutual exclusion.
        long total = 0; // deliberately not atomic
        std::vector<HANDLE> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.push_back(StartEmulatedThread([&] {
                for (int i = 0; i < kIncrements; ++i) {
                    Qin_EnterCriticalSection(&section);
                    total = total + 1;
                    Qin_LeaveCriticalSection(&section);
                }
                // Each thread exits with its own owned-section count, which is 0 only if every
                // enter was matched by a leave.
                return OwnedSections();
            }));
        for (HANDLE thread : threads) {
            ASSERT_EQ(Qin_WaitForSingleObject(thread, 60000), WAIT_OBJECT_0);
            // Preset to non-zero so that a GetExitCodeThread that writes nothing cannot pass the
            // check.
            DWORD owned = 1;
            Qin_GetExitCodeThread(thread, &owned);
            EXPECT_EQ(owned, 0u) << "every entry was left";
            CloseKernelHandle(thread);
        }
        EXPECT_EQ(total, long(kThreads) * kIncrements);
        // LockCount of -1 and a null owner are the idle state once every thread has left.
        EXPECT_EQ(section.LockCount, -1);
        EXPECT_EQ(section.OwningThread, nullptr);
        Qin_DeleteCriticalSection(&section);
    }
}

TEST_F(CriticalSections, RecursiveEntriesAreCountedAndTheOwnerIsTheThreadId)
{
    CRITICAL_SECTION section;
    Qin_InitializeCriticalSection(&section);
    DWORD ownedBefore = OwnedSections();
    Qin_EnterCriticalSection(&section);
    Qin_EnterCriticalSection(&section);
    EXPECT_TRUE(Qin_TryEnterCriticalSection(&section));
    EXPECT_EQ(section.RecursionCount, 3);
    // LockCount starts at -1 and counts entries, so three entries by one thread read as 2 while
    // RecursionCount reads 3.
    EXPECT_EQ(section.LockCount, 2);
    // OwningThread holds the numeric thread id cast to a handle, not a thread handle.
    EXPECT_EQ(section.OwningThread, reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(Qin_GetCurrentThreadId())));
    EXPECT_EQ(OwnedSections(), ownedBefore + 3);
    for (int i = 0; i < 3; ++i)
        Qin_LeaveCriticalSection(&section);
    EXPECT_EQ(section.LockCount, -1);
    EXPECT_EQ(section.RecursionCount, 0);
    EXPECT_EQ(section.OwningThread, nullptr);
    EXPECT_EQ(OwnedSections(), ownedBefore);
    // The section has already been fully left, so this extra leave must change nothing and
    // LockCount stays -1.
    Qin_LeaveCriticalSection(&section); // not entered: logged and ignored
    EXPECT_EQ(section.LockCount, -1);
    Qin_DeleteCriticalSection(&section);
}

TEST_F(CriticalSections, SecondThreadBlocksUntilTheOwnerLeaves)
{
    CRITICAL_SECTION section;
    Qin_InitializeCriticalSection(&section);
    Qin_EnterCriticalSection(&section);
    std::atomic<int> stage{0};
    // Preset to TRUE so the check below proves that TryEnter really returned FALSE.
    BOOL tried = TRUE_;
    LONG recursionSeen = 0;
    HANDLE thread = StartEmulatedThread([&] {
        tried = Qin_TryEnterCriticalSection(&section);
        stage = 1;
        Qin_EnterCriticalSection(&section);
        recursionSeen = section.RecursionCount;
        stage = 2;
        Qin_LeaveCriticalSection(&section);
        return DWORD{0};
    });
    // Stage 1 means the worker has tried and is about to block. The 40 ms sleep then confirms it
    // is still stuck in EnterCriticalSection.
    ASSERT_TRUE(WaitUntil([&] { return stage.load() == 1; }));
    EXPECT_FALSE(tried) << "TryEnter of a held section fails at once";
    Qin_Sleep(40);
    EXPECT_EQ(stage.load(), 1);
    Qin_LeaveCriticalSection(&section);
    ASSERT_TRUE(JoinEmulatedThread(thread));
    EXPECT_EQ(stage.load(), 2);
    // The worker enters once after the owner leaves, so it sees a recursion count of 1, not 2.
    EXPECT_EQ(recursionSeen, 1);
    Qin_DeleteCriticalSection(&section);
}

TEST_F(CriticalSections, DeletingASectionReleasesItsWaitersWithoutOwnership)
{
    CRITICAL_SECTION section;
    Qin_InitializeCriticalSection(&section);
    Qin_EnterCriticalSection(&section);
    std::atomic<bool> returned{false};
    HANDLE owner = nullptr;
    HANDLE thread = StartEmulatedThread([&] {
        Qin_EnterCriticalSection(&section);
        owner = section.OwningThread;
        returned = true;
        return DWORD{0};
    });
    // Gives the worker time to block on the held section before the section is deleted.
    Qin_Sleep(40);
    EXPECT_FALSE(returned.load());
    Qin_DeleteCriticalSection(&section);
    ASSERT_TRUE(JoinEmulatedThread(thread));
    EXPECT_TRUE(returned.load());
    // After the delete, the blocked Enter returns, but the section records no owner.
    EXPECT_EQ(owner, nullptr);
}

TEST_F(CriticalSections, TryEnterOnANullOrDeletedSectionFails)
{
    // TryEnter on null fails, and Enter and Leave on null below must simply return.
    EXPECT_FALSE(Qin_TryEnterCriticalSection(nullptr));
    CRITICAL_SECTION section;
    Qin_InitializeCriticalSection(&section);
    Qin_DeleteCriticalSection(&section);
    EXPECT_FALSE(Qin_TryEnterCriticalSection(&section));
    Qin_EnterCriticalSection(nullptr);
    Qin_LeaveCriticalSection(nullptr);
    Qin_InitializeCriticalSection(&section); // a deleted section can live again
    EXPECT_TRUE(Qin_TryEnterCriticalSection(&section));
    Qin_LeaveCriticalSection(&section);
    Qin_DeleteCriticalSection(&section);
}

TEST_F(CriticalSections, SpinCountIsKeptOnlyOnMultiprocessorHosts)
{
    CRITICAL_SECTION section;
    // A request of 0x80000FA0 is expected to leave a spin count of 0xFA0 (4000) on hosts with two
    // or more processors, and 0 otherwise. SetCriticalSectionSpinCount returns the previous count
    // and stores the new one only on multiprocessor hosts.
    Qin_InitializeCriticalSectionAndSpinCount(&section, 0x80000FA0);
    bool multi = Threads_ProcessorCount() >= 2;
    EXPECT_EQ(section.SpinCount, multi ? 0xFA0u : 0u);
    EXPECT_EQ(Qin_SetCriticalSectionSpinCount(&section, 100), multi ? 0xFA0u : 0u);
    EXPECT_EQ(section.SpinCount, multi ? 100u : 0u);
    Qin_DeleteCriticalSection(&section);
}

TEST_F(CriticalSections, InterlockedOperationsReturnWhatWindowsReturns)
{
    LONG value = 0x7FFFFFFF;
    // Increment and Decrement return the new value, so INT_MAX + 1 wraps to INT_MIN. Exchange and
    // ExchangeAdd return the old value. CompareExchange returns the old value and stores only on a
    // match: comparand 7 against 8 leaves 8, while comparand 8 stores 1.
    EXPECT_EQ(Qin_InterlockedIncrement(&value), static_cast<LONG>(0x80000000u)) << "wraps";
    EXPECT_EQ(Qin_InterlockedDecrement(&value), 0x7FFFFFFF);
    EXPECT_EQ(Qin_InterlockedExchange(&value, 5), 0x7FFFFFFF);
    EXPECT_EQ(Qin_InterlockedExchangeAdd(&value, 3), 5);
    EXPECT_EQ(Qin_InterlockedCompareExchange(&value, 1, 7), 8) << "no match: unchanged";
    EXPECT_EQ(value, 8);
    EXPECT_EQ(Qin_InterlockedCompareExchange(&value, 1, 8), 8);
    EXPECT_EQ(value, 1);
}

TEST_F(CriticalSections, SListIsLastInFirstOutWithItsDepth)
{
    SLIST_HEADER head;
    Qin_InitializeSListHead(&head);
    SLIST_ENTRY a{}, b{};
    // Push returns the previous head (null for the first push), so the list behaves as a stack.
    // Flush returns the whole chain, newest first, linked through Next, and leaves the depth at 0.
    EXPECT_EQ(Qin_InterlockedPushEntrySList(&head, &a), nullptr);
    EXPECT_EQ(Qin_InterlockedPushEntrySList(&head, &b), &a);
    EXPECT_EQ(Qin_QueryDepthSList(&head), 2);
    EXPECT_EQ(Qin_InterlockedPopEntrySList(&head), &b);
    EXPECT_EQ(Qin_QueryDepthSList(&head), 1);
    EXPECT_EQ(Qin_InterlockedPopEntrySList(&head), &a);
    EXPECT_EQ(Qin_QueryDepthSList(&head), 0);
    EXPECT_EQ(Qin_InterlockedPopEntrySList(&head), nullptr);
    EXPECT_EQ(Qin_InterlockedFlushSList(&head), nullptr);
    Qin_InterlockedPushEntrySList(&head, &a);
    Qin_InterlockedPushEntrySList(&head, &b);
    EXPECT_EQ(Qin_InterlockedFlushSList(&head), &b);
    EXPECT_EQ(b.Next, &a);
    EXPECT_EQ(Qin_QueryDepthSList(&head), 0);
}

TEST_F(CriticalSections, SListSharedByThreadsLosesNoEntry)
{
    constexpr int kThreads = 4;
    constexpr int kEntries = 5000;
    SLIST_HEADER head;
    Qin_InitializeSListHead(&head);
    std::vector<SLIST_ENTRY> entries(kThreads * kEntries);
    std::vector<HANDLE> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.push_back(StartEmulatedThread([&, t] {
            // Each thread pushes its own entries, popping one back now and then.
            for (int i = 0; i < kEntries; ++i) {
                Qin_InterlockedPushEntrySList(&head, &entries[t * kEntries + i]);
                // Every third iteration pops an entry and pushes it straight back. This keeps the
                // total unchanged while making pops race with other threads' pushes on the head.
                if (i % 3 == 0)
                    if (SLIST_ENTRY* entry = Qin_InterlockedPopEntrySList(&head))
                        Qin_InterlockedPushEntrySList(&head, entry);
            }
            return DWORD{0};
        }));
    for (HANDLE thread : threads)
        ASSERT_TRUE(JoinEmulatedThread(thread));
    // Both the depth and a walk of the flushed chain must count all 4 * 5000 = 20000 entries.
    EXPECT_EQ(Qin_QueryDepthSList(&head), kThreads * kEntries);
    int counted = 0;
    for (SLIST_ENTRY* entry = Qin_InterlockedFlushSList(&head); entry; entry = entry->Next)
        ++counted;
    EXPECT_EQ(counted, kThreads * kEntries);
}

TEST_F(CriticalSections, EventPingPongNeverStalls)
{
    constexpr int kRounds = 100000;
    HANDLE ping = Synchronisation_CreateEvent(false, false, nullptr);
    HANDLE pong = Synchronisation_CreateEvent(false, false, nullptr);
    std::atomic<int> stalls{0};
    // The partner waits for ping and answers with pong. A 5 s timeout counts as a stall and ends
    // the partner's loop.
    HANDLE partner = StartEmulatedThread([&] {
        for (int i = 0; i < kRounds; ++i) {
            if (Qin_WaitForSingleObject(ping, 5000) != WAIT_OBJECT_0) {
                ++stalls;
                break;
            }
            Qin_SetEvent(pong);
        }
        return DWORD{0};
    });
    std::uint64_t start = NowMs();
    // The main loop also stops once a stall is counted, so a lost wake-up ends the test instead of
    // hanging it.
    for (int i = 0; i < kRounds && !stalls; ++i) {
        Qin_SetEvent(ping);
        if (Qin_WaitForSingleObject(pong, 5000) != WAIT_OBJECT_0)
            ++stalls;
    }
    ASSERT_TRUE(JoinEmulatedThread(partner));
    EXPECT_EQ(stalls.load(), 0);
    // All 100000 round trips must finish within 30 s.
    EXPECT_LT(NowMs() - start, 30000u);
    CloseKernelHandle(ping);
    CloseKernelHandle(pong);
}

} // namespace
