// The unit tests' operator new and delete: malloc and free, refused at the
// calling thread's FailingRequest or past its AllocationLimit, and counted
// against a ScopedAllocationBudget while one lives. The other forms of new
// and delete the standard library offers (arrays, sized, nothrow) end in
// these two.
#include "allocation_failure.h"

#include "kernel32/memory/memoryHeap.h"

#include <atomic>
#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace {

// Set last in the constructor and cleared first in the destructor; while false, new neither
// refuses nor counts, and delete does not subtract.
std::atomic<bool> sCounting{false};
std::atomic<bool> sEveryThread{false};
// Bytes allocated less bytes freed since the budget began; below zero when
// older memory was freed.
std::atomic<int64_t> sInUse{0};
// Not atomic: it is written before the release store of sCounting, which the acquire load in
// Refused pairs with.
int64_t sBudget = 0;
std::atomic<std::size_t> sRefusals{0};
thread_local bool tBudgetThread = false;
thread_local AllocationLimit* tLimit = nullptr;
thread_local FailingRequest* tFailing = nullptr;

// With a budget of 100 and 90 in use, a 16-byte request gives 106 and is refused, while a 10-byte
// request gives exactly 100 and is served.
bool Refused(std::size_t size)
{
    if (!sCounting.load(std::memory_order_acquire))
        return false;
    if (!tBudgetThread && !sEveryThread.load(std::memory_order_relaxed))
        return false;
    if (sInUse.load(std::memory_order_relaxed) + static_cast<int64_t>(size) <= sBudget)
        return false;
    sRefusals.fetch_add(1, std::memory_order_relaxed);
    return true;
}

} // namespace

ScopedAllocationBudget::ScopedAllocationBudget(std::size_t bytes, Threads threads)
{
    assert(!sCounting.load() && "one budget at a time");
    sInUse.store(0);
    sBudget = static_cast<int64_t>(bytes);
    sRefusals.store(0);
    sEveryThread.store(threads == Threads::Every);
    tBudgetThread = true;
    sCounting.store(true, std::memory_order_release);
}

ScopedAllocationBudget::~ScopedAllocationBudget()
{
    sCounting.store(false, std::memory_order_release);
    tBudgetThread = false;
    sEveryThread.store(false);
}

std::size_t ScopedAllocationBudget::Refusals() const
{
    return sRefusals.load();
}

std::int64_t ScopedAllocationBudget::InUse() const
{
    return sInUse.load();
}

// Limits stack per thread: only the newest is checked, and the destructor restores the one it hid,
// so they must end in reverse order.
AllocationLimit::AllocationLimit(std::size_t largestRequest) : mLargestRequest(largestRequest), mOuter(tLimit)
{
    tLimit = this;
}

AllocationLimit::~AllocationLimit()
{
    tLimit = mOuter;
}

bool AllocationLimit_Refuses(std::size_t bytes)
{
    AllocationLimit* limit = tLimit;
    if (!limit || bytes <= limit->mLargestRequest)
        return false;
    ++limit->mRefused;
    return true;
}

FailingRequest::FailingRequest(std::size_t nth, Later later) : mNth(nth), mLater(later)
{
    assert(!tFailing && "one failing request per thread at a time");
    tFailing = this;
}

FailingRequest::~FailingRequest()
{
    tFailing = nullptr;
}

// Counts every request of the thread. With nth 3, requests 1 and 2 are served and 3 fails; from 4
// on, requests are served under Later::Served or refused under Later::Refused.
bool FailingRequest_Refuses()
{
    FailingRequest* failing = tFailing;
    if (!failing)
        return false;
    ++failing->mRequests;
    return failing->mRequests == failing->mNth ||
           (failing->mLater == FailingRequest::Later::Refused && failing->mRequests > failing->mNth);
}

namespace {

thread_local FailingGameBlock* tFailingGameBlock = nullptr;

} // namespace

bool FailingGameBlock_Refuses();

FailingGameBlock::FailingGameBlock(std::size_t nth) : mNth(nth)
{
    assert(!tFailingGameBlock && "one failing game block per thread at a time");
    // The static local runs its lambda once per process, so only the first FailingGameBlock hands
    // over the hook.
    static const bool installed = [] {
        Com_SetAllocationRefusalForTest(FailingGameBlock_Refuses);
        return true;
    }();
    (void)installed;
    tFailingGameBlock = this;
}

FailingGameBlock::~FailingGameBlock()
{
    tFailingGameBlock = nullptr;
}

bool FailingGameBlock_Refuses()
{
    FailingGameBlock* failing = tFailingGameBlock;
    return failing && ++failing->mRequests == failing->mNth;
}

void* operator new(std::size_t size)
{
    // The checks short-circuit in this order: a request the failing request refuses is not counted
    // by the limit, and the budget sees only what both let through.
    if (FailingRequest_Refuses() || AllocationLimit_Refuses(size) || Refused(size))
        throw std::bad_alloc();
    // A zero-byte request still gets a block of its own, instead of whatever malloc(0) may return.
    void* block = std::malloc(size ? size : 1);
    if (!block)
        throw std::bad_alloc();
    // Counts malloc's usable size, which may exceed the request; delete subtracts the same figure
    // for blocks it frees while counting.
    if (sCounting.load(std::memory_order_relaxed))
        sInUse.fetch_add(static_cast<int64_t>(malloc_usable_size(block)), std::memory_order_relaxed);
    return block;
}

void operator delete(void* block) noexcept
{
    if (block && sCounting.load(std::memory_order_relaxed))
        sInUse.fetch_sub(static_cast<int64_t>(malloc_usable_size(block)), std::memory_order_relaxed);
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    ::operator delete(block);
}
