// Task memory: the process-wide task allocator (an IMalloc over the
// process heap, made on first use and never destroyed) and the functions
// that go through it.
#pragma once

#include "common/comobject.h"

class IMallocQIN : public IUnknownQIN {
public:
    virtual void* WINAPI Alloc(SIZE_T size) = 0;
    virtual void* WINAPI Realloc(void* block, SIZE_T size) = 0;
    virtual void WINAPI Free(void* block) = 0;
    virtual SIZE_T WINAPI GetSize(void* block) = 0;
    virtual INT WINAPI DidAlloc(void* block) = 0;
    virtual void WINAPI HeapMinimize() = 0;

protected:
    ~IMallocQIN() = default;
};

class MallocImp : public ComImp {
public:
    explicit MallocImp(void* wrapper) : ComImp("MallocImp", wrapper) {}

    void* Alloc(SIZE_T size);
    void* Realloc(void* block, SIZE_T size);
    void Free(void* block);
    SIZE_T GetSize(void* block);
};

class Malloc final : public ComWrapper<IMallocQIN, MallocImp> {
public:
    void* WINAPI Alloc(SIZE_T size) override { return mImp.Alloc(size); }
    void* WINAPI Realloc(void* block, SIZE_T size) override { return mImp.Realloc(block, size); }
    void WINAPI Free(void* block) override { mImp.Free(block); }
    SIZE_T WINAPI GetSize(void* block) override { return mImp.GetSize(block); }
    INT WINAPI DidAlloc(void*) override { return -1; }
    void WINAPI HeapMinimize() override {}
};

// The task allocator; null only when it could not be made (no memory).
Malloc* Ole32_TaskAllocator();

void* WINAPI Qin_CoTaskMemAlloc(SIZE_T size);
void* WINAPI Qin_CoTaskMemRealloc(void* block, SIZE_T size);
void WINAPI Qin_CoTaskMemFree(void* block);
HRESULT WINAPI Qin_CoGetMalloc(DWORD dwMemContext, IMallocQIN** ppMalloc);
