// Running out of memory on demand, for the tests of what the runtime does
// when an allocation fails. The unit tests' program replaces the global
// operator new (allocation_failure.cpp) with the C library's heap and two
// ways of running out:
//  - ScopedAllocationBudget: the heap as a whole fills up. The bytes
//    allocated since the budget began, less those freed since, may not pass
//    it, and a request that would pass it throws std::bad_alloc as an
//    exhausted heap does. Freeing memory, even memory allocated before,
//    makes room again, as it would on a real heap.
//  - AllocationLimit: one copy too large for what is left. Requests of the
//    thread that made the limit for more than its largest request throw;
//    smaller ones, and every other thread, are served, so the call under
//    test keeps its bookkeeping and the test framework its own.
//  - FailingRequest: one request fails, the n-th the thread that made it
//    asks for from then on; all others are served. A call run with n = 1,
//    2, ... until it asks for fewer has met a failure at every point where
//    it allocates, those a heap that fills up never reaches included: a
//    small request made just after a larger one was freed. Made with
//    Later::Refused, every later request of the thread fails too, as on a
//    heap that filled up at that point: what the call does after a failure
//    (its clean-up, its log lines) must not ask for memory either.
//
//  - FailingGameBlock: the same for the blocks of the game's memory the
//    runtime hands out (Com_Allocate): the n-th the thread asks for from
//    then on is refused, as a full process heap would refuse it.
//
// Only operator new is counted (the standard containers, std::string, and
// every new expression of ordinary alignment); malloc, over-aligned new and
// the game's heaps are not. One budget at a time; limits nest; one failing
// request per thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

class ScopedAllocationBudget {
public:
    enum class Threads {
        // Only requests of the thread that made the budget fail; other
        // threads' allocations and frees still count against it.
        This,
        // Requests of every thread fail past the budget: for work handed to
        // a helper thread. No other thread may then be doing work that must
        // not fail.
        Every,
    };

    explicit ScopedAllocationBudget(std::size_t bytes, Threads threads = Threads::This);
    ~ScopedAllocationBudget();
    ScopedAllocationBudget(const ScopedAllocationBudget&) = delete;
    ScopedAllocationBudget& operator=(const ScopedAllocationBudget&) = delete;

    // How many requests were refused so far: a test tells by it that the
    // failure it saw was this budget's.
    std::size_t Refusals() const;
    // The bytes allocated less those freed since the budget began: what a
    // refused call kept of its work shows here (below zero when older
    // memory was freed).
    std::int64_t InUse() const;
};

class AllocationLimit {
public:
    explicit AllocationLimit(std::size_t largestRequest);
    ~AllocationLimit();
    AllocationLimit(const AllocationLimit&) = delete;
    AllocationLimit& operator=(const AllocationLimit&) = delete;

    // The requests refused so far: shows that the call asked for its copy.
    unsigned Refused() const { return mRefused; }

private:
    friend bool AllocationLimit_Refuses(std::size_t bytes);
    std::size_t mLargestRequest;
    unsigned mRefused = 0;
    AllocationLimit* mOuter;
};

class FailingRequest {
public:
    enum class Later { Served, Refused };
    explicit FailingRequest(std::size_t nth, Later later = Later::Served);
    ~FailingRequest();
    FailingRequest(const FailingRequest&) = delete;
    FailingRequest& operator=(const FailingRequest&) = delete;

    // Whether the n-th request came, and failed.
    bool Failed() const { return mRequests >= mNth; }

private:
    friend bool FailingRequest_Refuses();
    std::size_t mNth;
    Later mLater;
    std::size_t mRequests = 0;
};

class FailingGameBlock {
public:
    explicit FailingGameBlock(std::size_t nth);
    ~FailingGameBlock();
    FailingGameBlock(const FailingGameBlock&) = delete;
    FailingGameBlock& operator=(const FailingGameBlock&) = delete;

    // Whether the n-th block was asked for, and refused.
    bool Failed() const { return mRequests >= mNth; }

private:
    friend bool FailingGameBlock_Refuses();
    std::size_t mNth;
    std::size_t mRequests = 0;
};
