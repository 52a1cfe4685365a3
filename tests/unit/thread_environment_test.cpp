// Thread environment blocks through FS, thread ids, the last error and TLS.
#include "common/winerror.h"
#include "common/winteb.h"
#include "host/ldt.h"
#include "kernel32/threads/synchronisationPrimitives.h"
#include "kernel32/threads/threads.h"
#include "memory_test_support.h"
#include "thread_support.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <csignal>
#include <set>
#include <thread>
#include <vector>

namespace {

class ThreadEnvironment : public ::testing::Test {
protected:
    // TLS storage past the TEB's slots, and static TLS, come from the
    // process heap: the game reads them.
    static void SetUpTestSuite()
    {
        EnsureThreadRuntime();
        PrepareMemoryManagers();
    }
};

// What a thread sees of its own TEB through FS.
struct TebView {
    // ReadOwnTeb fills these in order from FS offsets 0x18, 0x00, 0x04, 0x08, 0x24, 0x30, 0x2C and
    // 0xC4.
    DWORD self, exceptionList, stackBase, stackLimit, threadId, peb, tlsArray, locale;
    DWORD stackSample; // an address on the thread's stack
};

TebView ReadOwnTeb()
{
    // A volatile local of this frame, whose address must lie between the TEB's stack bounds.
    volatile DWORD onStack = 0;
    // Aggregate order ties each ReadFs offset to the TebView field in the same position.
    return TebView{ReadFs(0x18), ReadFs(0x00), ReadFs(0x04), ReadFs(0x08), ReadFs(0x24), ReadFs(0x30),
                   ReadFs(0x2C), ReadFs(0xC4), static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(&onStack))};
}

void ExpectConsistentTeb(const TebView& teb, DWORD threadId)
{
    // The self pointer read through FS must equal the runtime's own TEB pointer, so FS's base is
    // that TEB.
    EXPECT_EQ(teb.self, static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(Threads_CurrentTeb())));
    // A new thread has no exception handler registered: the list head is 0xFFFFFFFF.
    EXPECT_EQ(teb.exceptionList, 0xFFFFFFFFu);
    EXPECT_EQ(teb.threadId, threadId);
    EXPECT_EQ(teb.peb, static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(Threads_GetPEB())));
    EXPECT_EQ(teb.tlsArray, 0u) << "no image has static TLS";
    EXPECT_EQ(teb.locale, 0x0809u);
    // The stack grows down from base toward limit, so a live local lies strictly between them.
    EXPECT_GT(teb.stackSample, teb.stackLimit);
    EXPECT_LT(teb.stackSample, teb.stackBase);
}

TEST_F(ThreadEnvironment, MainThreadIsThreadOneAndReadsItsTebThroughFs)
{
    // The main thread is id 1 through both the safe and the plain call.
    EXPECT_EQ(Qin_Safe_GetCurrentThreadId(), 1u);
    EXPECT_EQ(Qin_GetCurrentThreadId(), 1u);
    EXPECT_TRUE(Qin_Internal_IAmMainThread());
    TebView teb = ReadOwnTeb();
    ExpectConsistentTeb(teb, 1);
    // The process's first thread: its stack as the C library reports it.
    pthread_attr_t attributes;
    // The C library reports the main thread's stack; the TEB's limit must be its low end and its
    // base low + size exactly.
    ASSERT_EQ(pthread_getattr_np(pthread_self(), &attributes), 0);
    void* low = nullptr;
    size_t size = 0;
    ASSERT_EQ(pthread_attr_getstack(&attributes, &low, &size), 0);
    pthread_attr_destroy(&attributes);
    EXPECT_EQ(teb.stackLimit, static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(low)));
    EXPECT_EQ(teb.stackBase, static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(low) + size));
    EXPECT_EQ(Qin_GetCurrentThread(), reinterpret_cast<HANDLE>(0xFFFFFFFEu));
    // The PEB's processor count agrees with the runtime's own count.
    EXPECT_EQ(Threads_GetPEB()->NumberOfProcessors, Threads_ProcessorCount());
}

TEST_F(ThreadEnvironment, EveryEmulatedThreadReadsItsOwnTebThroughFs)
{
    constexpr int kThreads = 6;
    // Each thread writes only its own element of seen and ids, and every thread is joined before
    // they are read, so no lock is needed.
    std::vector<TebView> seen(kThreads);
    std::vector<DWORD> ids(kThreads);
    std::vector<HANDLE> threads;
    std::atomic<int> arrived{0};
    for (int i = 0; i < kThreads; ++i)
        threads.push_back(StartEmulatedThread([&, i] {
            ids[i] = Qin_GetCurrentThreadId();
            EXPECT_EQ(Qin_Safe_GetCurrentThreadId(), ids[i]);
            EXPECT_FALSE(Qin_Internal_IAmMainThread());
            ExpectConsistentTeb(ReadOwnTeb(), ids[i]);
            ++arrived;
            // All alive at once, so no TEB or FS slot is shared by reuse.
            WaitUntil([&] { return arrived.load() == kThreads; });
            seen[i] = ReadOwnTeb();
            return DWORD{0};
        }));
    for (HANDLE thread : threads)
        ASSERT_TRUE(JoinEmulatedThread(thread));
    std::set<DWORD> tebs, distinctIds;
    for (int i = 0; i < kThreads; ++i) {
        // Id 1 is the main thread, so emulated threads get 2 and up.
        EXPECT_GE(ids[i], 2u);
        // All six were alive together when they read these, so six distinct TEBs prove none was
        // reused.
        EXPECT_LT(seen[i].self, 0x80000000u) << "Windows code finds its TEB in the low 2 GB";
        EXPECT_LT(seen[i].stackBase, 0x80000000u);
        tebs.insert(seen[i].self);
        distinctIds.insert(ids[i]);
    }
    EXPECT_EQ(tebs.size(), size_t(kThreads));
    EXPECT_EQ(distinctIds.size(), size_t(kThreads));
}

TEST_F(ThreadEnvironment, OtherHostThreadsAreNoEmulatedThreads)
{
    DWORD safeId = 0, identity = 0, otherIdentity = 0, fsThreadId = 0;
    // A plain host thread, not one made through the runtime.
    std::thread([&] {
        // It inherited thread 1's FS from its creator: the runtime must not
        // take it for thread 1.
        fsThreadId = ReadFs(0x24);
        // 0xFFFFFFFF as the safe id marks a thread the runtime did not make, although FS still
        // says 1.
        safeId = Qin_Safe_GetCurrentThreadId();
        identity = Threads_CurrentIdentity();
        // This error must stay on this host thread; the check at the end shows the main thread
        // never saw it.
        Qin_SetLastError(77);
        EXPECT_EQ(Qin_GetLastError(), 77u);
    }).join();
    // A second host thread gives an identity to compare against the first.
    std::thread([&] { otherIdentity = Threads_CurrentIdentity(); }).join();
    EXPECT_EQ(fsThreadId, 1u);
    EXPECT_EQ(safeId, 0xFFFFFFFFu);
    EXPECT_NE(identity, 1u);
    EXPECT_NE(identity, otherIdentity) << "ownership needs a distinct identity per host thread";
    EXPECT_NE(Qin_GetLastError(), 77u) << "the last error is per thread";
}

TEST_F(ThreadEnvironment, LastErrorLivesInTheTeb)
{
    RunOnEmulatedThread([] {
        EXPECT_EQ(Qin_GetLastError(), 0u) << "a new thread starts with no error";
        Qin_SetLastError(ERROR_INVALID_HANDLE);
        // The last error is stored at offset 0x34 of the TEB, read back through FS.
        EXPECT_EQ(ReadFs(0x34), ERROR_INVALID_HANDLE);
        Qin_SetLastError(ERROR_ALREADY_EXISTS);
        EXPECT_EQ(Qin_GetLastError(), ERROR_ALREADY_EXISTS);
    });
}

// Volatile because the signal handler writes it and the thread reads it after raise returns.
volatile DWORD gFsSeenInHandler = 0;

void ReadFsInHandler(int)
{
    gFsSeenInHandler = ReadFs(0x18);
}

TEST_F(ThreadEnvironment, FsSurvivesASignal)
{
    RunOnEmulatedThread([] {
        DWORD before = ReadFs(0x18);
        auto previous = std::signal(SIGUSR1, ReadFsInHandler);
        // raise delivers the signal on this thread before returning, so the handler reads this
        // thread's FS.
        std::raise(SIGUSR1);
        // The previous handler comes back so later tests see no change.
        std::signal(SIGUSR1, previous);
        EXPECT_EQ(gFsSeenInHandler, before);
        EXPECT_EQ(ReadFs(0x18), before);
        EXPECT_EQ(ReadFs(0x24), Qin_GetCurrentThreadId());
    });
}

TEST_F(ThreadEnvironment, SlotsAndMemoryAreReusedAfterThousandsOfThreads)
{
    // The slots held before, by other threads of the process, are the baseline.
    int slotsBefore = host::Ldt::SlotsInUse();
    constexpr int kThreads = 2500;
    std::atomic<int> ran{0};
    for (int i = 0; i < kThreads; ++i) {
        // Threads are started and joined one at a time, so the slot count stays near the baseline
        // only if each ended thread's slot is given back.
        HANDLE thread = StartEmulatedThread(
            [&] {
                // Counts a thread only when the id read through FS matches the runtime's id for
                // it.
                if (ReadFs(0x24) == Qin_GetCurrentThreadId())
                    ++ran;
                return DWORD{0};
            },
            STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr, 64 * 1024);
        ASSERT_NE(thread, nullptr) << "thread " << i;
        ASSERT_TRUE(JoinEmulatedThread(thread));
    }
    EXPECT_EQ(ran.load(), kThreads);
    // A joined thread's handle is signalled before its host thread has
    // given its slot back: the last few are let finish.
    EXPECT_TRUE(WaitUntil([&] { return host::Ldt::SlotsInUse() <= slotsBefore + 3; }))
        << host::Ldt::SlotsInUse() << " slots in use, " << slotsBefore << " before";
}

TEST_F(ThreadEnvironment, TlsValuesArePerThreadAndAFreedIndexStartsAtZeroEverywhere)
{
    // Indexes past the TEB's 64 slots live in the expansion array.
    std::vector<DWORD> indexes;
    // 70 indexes is more than the TEB's 64 slots, so the last ones come from the expansion array.
    for (int i = 0; i < 70; ++i) {
        DWORD index = Qin_TlsAlloc();
        ASSERT_NE(index, TLS_OUT_OF_INDEXES);
        indexes.push_back(index);
    }
    DWORD low = indexes.front(), high = indexes.back();
    ASSERT_GE(high, 64u);

    // Auto-reset events order the steps: done tells the main thread the worker set its values, go
    // lets the worker read only after the frees.
    HANDLE go = Synchronisation_CreateEvent(false, false, nullptr);
    HANDLE done = Synchronisation_CreateEvent(false, false, nullptr);
    // Set to 1, so nullptr can only come from the worker's reads.
    LPVOID afterFreeLow = reinterpret_cast<LPVOID>(1), afterFreeHigh = reinterpret_cast<LPVOID>(1);
    // Set to 1, so ERROR_SUCCESS below can only come from the worker.
    DWORD errorAfterGet = 1;
    HANDLE worker = StartEmulatedThread([&] {
        EXPECT_EQ(Qin_TlsGetValue(low), nullptr) << "never set on this thread";
        Qin_TlsSetValue(low, reinterpret_cast<LPVOID>(0x1111));
        Qin_TlsSetValue(high, reinterpret_cast<LPVOID>(0x2222));
        Qin_SetEvent(done);
        Qin_WaitForSingleObject(go, INFINITE);
        afterFreeLow = Qin_TlsGetValue(low);
        afterFreeHigh = Qin_TlsGetValue(high);
        errorAfterGet = Qin_GetLastError();
        return DWORD{0};
    });
    ASSERT_EQ(Qin_WaitForSingleObject(done, 10000), WAIT_OBJECT_0);
    // The main thread's own value for low must not disturb the worker's 0x1111, nor show it.
    Qin_TlsSetValue(low, reinterpret_cast<LPVOID>(0x3333));
    EXPECT_EQ(Qin_TlsGetValue(low), reinterpret_cast<LPVOID>(0x3333)) << "values are per thread";

    EXPECT_TRUE(Qin_TlsFree(low));
    EXPECT_TRUE(Qin_TlsFree(high));
    // Freeing then allocating hands back low, with its value on this thread reset to null.
    EXPECT_EQ(Qin_TlsAlloc(), low) << "the lowest free index comes back";
    EXPECT_EQ(Qin_TlsGetValue(low), nullptr);
    Qin_SetEvent(go);
    ASSERT_TRUE(JoinEmulatedThread(worker));
    // The worker had set both; after the free each thread reads null, and a read of a valid index
    // leaves ERROR_SUCCESS.
    EXPECT_EQ(afterFreeLow, nullptr);
    EXPECT_EQ(afterFreeHigh, nullptr);
    EXPECT_EQ(errorAfterGet, ERROR_SUCCESS);

    // high was freed above, so a second free is refused.
    EXPECT_FALSE(Qin_TlsFree(high)) << "already free";
    EXPECT_EQ(Qin_GetLastError(), ERROR_INVALID_PARAMETER);
    // Frees the rest, including low, which was handed out again above; high is skipped since it is
    // already free.
    for (DWORD index : indexes)
        if (index != high)
            Qin_TlsFree(index);
    CloseKernelHandle(go);
    CloseKernelHandle(done);
}

TEST_F(ThreadEnvironment, TlsIndexesBeyondThoseHandedOutAreRefused)
{
    DWORD index = Qin_TlsAlloc();
    // index + 2000 lies beyond every index handed out so far.
    DWORD beyond = index + 2000;
    // Cleared, so the error checked next comes from the get.
    Qin_SetLastError(0);
    EXPECT_EQ(Qin_TlsGetValue(beyond), nullptr);
    EXPECT_EQ(Qin_GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(Qin_TlsSetValue(beyond, reinterpret_cast<LPVOID>(1)));
    EXPECT_EQ(Qin_GetLastError(), ERROR_INVALID_PARAMETER);
    Qin_TlsFree(index);
}

TEST_F(ThreadEnvironment, StaticTlsBlocksAreCopiedFromTheTemplatesForEachNewThread)
{
    static const BYTE first[] = {1, 2, 3, 4, 5};
    static const BYTE second[] = {9, 8};
    const StaticTlsTemplate templates[] = {{first, sizeof first, 3}, {second, sizeof second, 6}};
    Threads_SetStaticTlsTemplates(templates, 2);
    for (int round = 0; round < 2; ++round)
        RunOnEmulatedThread([] {
            // FS:0x2C holds the array of pointers to the thread's static TLS blocks.
            auto** array = reinterpret_cast<BYTE**>(static_cast<std::uintptr_t>(ReadFs(0x2C)));
            ASSERT_NE(array, nullptr);
            // Each block holds its template's bytes followed by zeros, up to 8 bytes.
            EXPECT_EQ(std::vector<BYTE>(array[0], array[0] + 8), (std::vector<BYTE>{1, 2, 3, 4, 5, 0, 0, 0}));
            EXPECT_EQ(array[1], array[0] + 8) << "blocks lie back to back in load order";
            EXPECT_EQ(std::vector<BYTE>(array[1], array[1] + 8), (std::vector<BYTE>{9, 8, 0, 0, 0, 0, 0, 0}));
            array[0][0] = 42; // a thread's writes stay its own
        });
    // The main thread existed before the templates were set, so its blocks are built explicitly;
    // its first byte of 1 shows the emulated threads wrote only their own copies.
    ASSERT_TRUE(InitializeImplicitTLSForThread());
    auto** mainArray = reinterpret_cast<BYTE**>(static_cast<std::uintptr_t>(ReadFs(0x2C)));
    ASSERT_NE(mainArray, nullptr);
    EXPECT_EQ(mainArray[0][0], 1);
    // With no templates, building again leaves the array pointer at 0, as ExpectConsistentTeb
    // requires.
    Threads_SetStaticTlsTemplates(nullptr, 0);
    InitializeImplicitTLSForThread();
    EXPECT_EQ(ReadFs(0x2C), 0u);
}

} // namespace
