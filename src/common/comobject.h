// COM objects of the runtime and calls into the game's own COM objects.
//
// An object the runtime hands out is one block of low memory: the wrapper,
// whose first word is the Windows interface table (the interface's stdcall
// methods in order, then the two destructors), immediately followed by its
// implementation object, which derives from ComImp and does the work.
#pragma once

#include "common/comtypes.h"
#include "common/IUnknownImp.h"

#include <cstddef>
#include <utility>

// Blocks handed to Windows code (COM objects, BSTRs, safe arrays, task
// memory) come from the process heap, inside the low 2 GB where 32-bit code
// can address them (the memory layer, kernel32, provides them).
// Allocation gives null on failure; reallocation keeps
// the block when it fails; a null block is freed as nothing.
void* Com_Allocate(SIZE_T bytes, bool zeroed);
void* Com_Reallocate(void* block, SIZE_T bytes, bool zeroGrowth);
void Com_Free(void* block);
SIZE_T Com_BlockSize(const void* block);

// The root of every wrapper's interface, as Windows code calls it.
class IUnknownQIN {
public:
    virtual HRESULT WINAPI QueryInterface(const IID* riid, void** object) = 0;
    virtual ULONG WINAPI AddRef() = 0;
    virtual ULONG WINAPI Release() = 0;

protected:
    ~IUnknownQIN() = default;
};

// Any COM object, ours or the game's, reached through its interface table.
// The pointer must not be null.
HRESULT Com_QueryInterface(void* object, const IID* riid, void** out);
ULONG Com_AddRef(void* object);
ULONG Com_Release(void* object);
// Method `slot` of the object's table, for interfaces beyond IUnknown.
template <class Function>
Function Com_Method(void* object, int slot)
{
    return reinterpret_cast<Function>((*static_cast<void***>(object))[slot]);
}

// The implementation side: the reference count (thread-safe: objects such
// as the task allocator are shared by every thread), the life-cycle log
// lines and the accounting of live objects.
class ComImp : public IUnknownImp {
public:
    ComImp(const char* className, void* wrapper);
    ~ComImp() override;
    ComImp(const ComImp&) = delete;
    ComImp& operator=(const ComImp&) = delete;

    ULONG AddRef();
    // The count left; the wrapper destroys itself when it reaches 0.
    ULONG Release();
    // For objects that answer no interface themselves.
    HRESULT QueryInterface(const IID* riid, void** object);
};

// A wrapper over `Imp`, in one block of low memory. The final wrapper class
// overrides the interface's own methods and forwards them to mImp; it
// declares no further virtual functions, so the destructors stay last.
template <class Interface, class Imp>
class ComWrapper : public Interface {
public:
    template <class... Args>
    explicit ComWrapper(Args&&... args) : mImp(this, std::forward<Args>(args)...)
    {
    }
    virtual ~ComWrapper() = default;

    HRESULT WINAPI QueryInterface(const IID* riid, void** object) override
    {
        return mImp.QueryInterface(riid, object);
    }
    ULONG WINAPI AddRef() override { return mImp.AddRef(); }
    ULONG WINAPI Release() override
    {
        ULONG left = mImp.Release();
        if (left == 0)
            delete this;
        return left;
    }

    Imp& Implementation() { return mImp; }

    // A failed allocation makes the new-expression give null.
    static void* operator new(std::size_t bytes) noexcept { return Com_Allocate(bytes, true); }
    static void operator delete(void* block) { Com_Free(block); }

protected:
    Imp mImp;
};
