/*
 * Implements the task allocator and the calls that use it. MallocImp passes requests on to the
 * Com_ block functions, and Ole32_TaskAllocator builds one Malloc on first use. CoTaskMemAlloc,
 * CoTaskMemRealloc and CoTaskMemFree each take a reference on it for the length of the call.
 * CoGetMalloc hands out a reference that the caller must release.
 */
#include "ole32/taskMemory.h"

#include "common/logging.h"

void* MallocImp::Alloc(SIZE_T size)
{
    // A zero-byte request still gets a block of its own, as callers compare
    // and free the pointers they receive.
    return Com_Allocate(size ? size : 1, false);
}

void* MallocImp::Realloc(void* block, SIZE_T size)
{
    // A null block makes Realloc act as Alloc, and a zero size frees the block and returns null.
    if (!block)
        return Alloc(size);
    if (size == 0) {
        Com_Free(block);
        return nullptr;
    }
    return Com_Reallocate(block, size, false);
}

void MallocImp::Free(void* block)
{
    Com_Free(block);
}

SIZE_T MallocImp::GetSize(void* block)
{
    // A null block reports the largest SIZE_T value, which is -1.
    return block ? Com_BlockSize(block) : static_cast<SIZE_T>(-1);
}

Malloc* Ole32_TaskAllocator()
{
    // Made once even when several threads ask first.
    static Malloc* const allocator = new Malloc();
    return allocator;
}

namespace {

// Each task-memory call holds a reference for its duration.
template <class Work>
auto WithAllocator(Work work) -> decltype(work(static_cast<Malloc*>(nullptr)))
{
    Malloc* allocator = Ole32_TaskAllocator();
    // Without an allocator the call returns its result type's zero: null for the allocations and 0
    // for Free.
    if (!allocator)
        return decltype(work(allocator))();
    allocator->AddRef();
    auto result = work(allocator);
    allocator->Release();
    return result;
}

} // namespace

void* WINAPI Qin_CoTaskMemAlloc(SIZE_T size)
{
    return WithAllocator([&](Malloc* allocator) { return allocator->Alloc(size); });
}

void* WINAPI Qin_CoTaskMemRealloc(void* block, SIZE_T size)
{
    return WithAllocator([&](Malloc* allocator) { return allocator->Realloc(block, size); });
}

void WINAPI Qin_CoTaskMemFree(void* block)
{
    WithAllocator([&](Malloc* allocator) {
        allocator->Free(block);
        return 0;
    });
}

HRESULT WINAPI Qin_CoGetMalloc(DWORD, IMallocQIN** ppMalloc)
{
    if (!ppMalloc) {
        Qin_Log(QIN_LOG_WARNING, "CoGetMalloc() without a place for the allocator");
        return static_cast<HRESULT>(ERROR_INVALID_PARAMETER);
    }
    Malloc* allocator = Ole32_TaskAllocator();
    if (!allocator) {
        *ppMalloc = nullptr;
        return E_OUTOFMEMORY;
    }
    allocator->AddRef();
    *ppMalloc = allocator;
    return S_OK;
}
