// The test binary's global operator new: the C library's heap, as the
// standard one, with the calling thread's AllocationLimit applied.
#include "allocation_limit.h"

#include <cstdlib>
#include <new>

namespace {

thread_local AllocationLimit* tLimit = nullptr;

} // namespace

AllocationLimit::AllocationLimit(std::size_t largestRequest) : mLargestRequest(largestRequest), mOuter(tLimit)
{
    tLimit = this;
}

AllocationLimit::~AllocationLimit()
{
    tLimit = mOuter;
}

// A limit refusal throws at once, without the new_handler. Otherwise the loop calls the installed
// handler after each failed malloc and throws only when none is set. A zero-byte request gets a
// one-byte block.
void* AllocationLimit_New(std::size_t bytes)
{
    if (AllocationLimit* limit = tLimit; limit && bytes > limit->mLargestRequest) {
        ++limit->mRefused;
        throw std::bad_alloc();
    }
    for (;;) {
        if (void* block = std::malloc(bytes ? bytes : 1))
            return block;
        std::new_handler handler = std::get_new_handler();
        if (!handler)
            throw std::bad_alloc();
        handler();
    }
}

void* operator new(std::size_t bytes)
{
    return AllocationLimit_New(bytes);
}

// Array new goes through the same check, so the limit covers new[] as well.
void* operator new[](std::size_t bytes)
{
    return AllocationLimit_New(bytes);
}

void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete[](void* block) noexcept
{
    std::free(block);
}

// Every delete form frees with free, matching the malloc in AllocationLimit_New.
void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}

void operator delete[](void* block, std::size_t) noexcept
{
    std::free(block);
}
