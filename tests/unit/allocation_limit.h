// The runtime's own heap running out, on demand: while an AllocationLimit
// lives, every operator new on the thread that made it asking for more
// than `largestRequest` bytes throws std::bad_alloc, as the heap above
// 2 GB does when a copy whose size the game names no longer fits there.
// Smaller requests, and every other thread, are served as usual, so the
// call under test keeps its bookkeeping and the test framework its own.
// The test binary's operator new is replaced for this (allocation_limit.cpp).
#pragma once

#include <cstddef>

class AllocationLimit {
public:
    explicit AllocationLimit(std::size_t largestRequest);
    ~AllocationLimit();
    AllocationLimit(const AllocationLimit&) = delete;
    AllocationLimit& operator=(const AllocationLimit&) = delete;

    // The requests refused so far: shows that the call asked for its copy.
    unsigned Refused() const { return mRefused; }

private:
    friend void* AllocationLimit_New(std::size_t bytes);
    std::size_t mLargestRequest;
    unsigned mRefused = 0;
    AllocationLimit* mOuter;
};
