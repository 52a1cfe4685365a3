// The base of every COM implementation object: its class name, its
// reference count (starting at 1) and the wrapper the game holds.
//
// A COM object is one allocation: the wrapper, whose first word is its
// table (the interface's stdcall methods in the Windows header's order,
// then the two destructors), with the Imp embedded right after it (at the
// next 16-byte boundary for an Imp declared alignas(16)). The game holds
// the wrapper; the runtime reaches the Imp through GetImplementation.
//
// Counts are atomic: resources are made and released on several threads,
// and exactly one Release sees the count reach 0.
#pragma once

#include "common/wintypes.h"

#include <initializer_list>

class IUnknownImp {
public:
    // Logs the construction line. Every derived class passes its own name
    // up, so the name is the most-derived class's from the start.
    IUnknownImp(const char* className, void* wrapper);
    // Logs the destruction line and leaves 0xDEADBEEF in the count.
    virtual ~IUnknownImp();
    IUnknownImp(const IUnknownImp&) = delete;
    IUnknownImp& operator=(const IUnknownImp&) = delete;

    ULONG AddRef();
    // The count left; the wrapper destroys itself when it reaches 0.
    ULONG Release();
    // IID_IUnknown gives the wrapper with a reference; anything else
    // E_NOINTERFACE and a null pointer.
    HRESULT QueryInterface(const IID* riid, void** object);

    const char* ClassName() const { return mClassName; }
    int RefCount() const { return __atomic_load_n(&mRefCount, __ATOMIC_ACQUIRE); }
    void* Wrapper() const { return mWrapper; }

protected:
    // For Imps that answer their own interfaces besides IID_IUnknown.
    HRESULT QueryInterfaceAmong(const IID* riid, void** object, std::initializer_list<const IID*> answered);

    const char* mClassName;
    int mRefCount = 1;
    void* mWrapper;
};

constexpr int kComDestroyedCount = static_cast<int>(0xDEADBEEF);
