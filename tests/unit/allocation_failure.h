// Running out of memory on demand, for the tests of what the runtime does
// when an allocation fails. The unit tests' program replaces the global
// operator new (allocation_failure.cpp): while a ScopedAllocationBudget
// lives, the bytes allocated since it began, less those freed since, may not
// pass its budget, and a request that would pass it throws std::bad_alloc as
// an exhausted heap does. Freeing memory, even memory allocated before, makes
// room again, as it would on a real heap.
//
// Only operator new is counted (the standard containers, std::string, and
// every new expression of ordinary alignment); malloc, over-aligned new and
// the game's heaps are not. One budget at a time.
#pragma once

#include <cstddef>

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
};
