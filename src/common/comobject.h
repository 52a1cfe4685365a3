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
#include <cstdint>
#include <initializer_list>
#include <memory>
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

// A buffer the game's own code reads into or writes from (a stream's Read
// and Write), held by the runtime until it is done with it.
struct Com_FreeBlock {
    void operator()(void* block) const { Com_Free(block); }
};
template <class T> using ComBuffer = std::unique_ptr<T, Com_FreeBlock>;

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

// The implementation side of objects the runtime keeps account of (the
// COM services' objects): IUnknownImp's protocol, and each object's life
// and count recorded so that leaks are reported at exit.
class ComImp : public IUnknownImp {
public:
    ComImp(const char* className, void* wrapper);
    ~ComImp() override;

    ULONG AddRef();
    ULONG Release();
    // A reference for a caller that reached the object without holding one
    // (from a list, or a render thread's copy of one), unless its last
    // reference is already gone: it is being destroyed, and must not be
    // counted back up and destroyed again.
    bool AddRefUnlessDying();
    HRESULT QueryInterface(const IID* riid, void** object);
    // For Imps that answer interfaces of their own: true, with the wrapper
    // and a reference written, for one of `own`; false, with null written
    // (when there is a place for it), for anything else.
    bool AnswerAmong(const IID* riid, void** object, std::initializer_list<const IID*> own);
};

// The heap's blocks are 8-byte aligned: a stricter Imp gets a block with
// room to move the object up to its boundary, the block's start kept in the
// word before the object.
constexpr std::size_t kComHeapAlignment = 8;

inline void* AllocateAligned(std::size_t bytes, std::size_t alignment)
{
    char* block = static_cast<char*>(Com_Allocate(bytes + alignment + sizeof(void*), true));
    if (!block)
        return nullptr;
    std::uintptr_t start = reinterpret_cast<std::uintptr_t>(block + sizeof(void*));
    char* object = reinterpret_cast<char*>((start + alignment - 1) & ~(std::uintptr_t(alignment) - 1));
    reinterpret_cast<void**>(object)[-1] = block;
    return object;
}

// QueryInterface for a wrapper whose AddRef and Release count another
// object (a texture level counts as its texture): the Imp's answer added
// to the Imp's own count, which goes back, and the wrapper's count takes
// the reference instead.
template <class Wrapper, class Imp>
HRESULT QueryInterfaceCountedByWrapper(Wrapper& wrapper, Imp& imp, const IID* riid, void** object)
{
    HRESULT result = imp.QueryInterface(riid, object);
    if (result == S_OK) {
        imp.Release();
        wrapper.AddRef();
    }
    return result;
}

// A wrapper over `Imp`, in one block of low memory. The final wrapper class
// overrides the interface's own methods and forwards them to mImp; it
// declares no further virtual functions, so the destructors stay last in
// its table. An Imp declared alignas(16) starts at a 16-byte boundary.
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

    Imp& GetImplementation() { return mImp; }
    const Imp& GetImplementation() const { return mImp; }

    // A failed allocation makes the new-expression give null.
    static void* operator new(std::size_t bytes) noexcept
    {
        if constexpr (alignof(Imp) > kComHeapAlignment)
            return AllocateAligned(bytes, alignof(Imp));
        else
            return Com_Allocate(bytes, true);
    }
    static void operator delete(void* object)
    {
        if constexpr (alignof(Imp) > kComHeapAlignment) {
            if (object)
                Com_Free(static_cast<void**>(object)[-1]);
        } else {
            Com_Free(object);
        }
    }

protected:
    Imp mImp;
};
