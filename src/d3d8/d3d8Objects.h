// The Direct3D 8 objects: each stands for exactly one Direct3D 9 object,
// counts with it (AddRef and Release are the Direct3D 9 object's) and dies
// with it, through the deletion callback it installs on that object. One
// registry per kind, keyed by the Direct3D 9 object, keeps one wrapper for
// each, so that an object handed out twice is the same Direct3D 8 object.
#pragma once

#include "common/comobject.h"
#include "common/guids.h"
#include "d3d9/d3d8Bridge.h"

#include <mutex>
#include <unordered_map>

class Direct3DDevice8;

inline bool Failed(HRESULT result)
{
    return result < 0;
}

// The implementation side of every Direct3D 8 wrapper: the class name and
// the record of the object's life; its own count is never used.
class Direct3D8ObjectImp : public ComImp {
public:
    Direct3D8ObjectImp(void* wrapper, const char* className) : ComImp(className, wrapper) {}
};

// What the wrappers share: QueryInterface answers IID_IUnknown (the
// out pointer is left alone otherwise), and the count is the Direct3D 9
// object's.
template <class Interface, class Object9>
class Direct3D8Wrapper : public ComWrapper<Interface, Direct3D8ObjectImp> {
public:
    Direct3D8Wrapper(const char* className, Object9* object)
        : ComWrapper<Interface, Direct3D8ObjectImp>(className), mObject9(object)
    {
    }
    // The count was never the wrapper's: its record ends at zero.
    ~Direct3D8Wrapper() override { this->mImp.Release(); }

    HRESULT WINAPI QueryInterface(const IID* riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (!riid || *riid != IID_IUnknown)
            return E_NOINTERFACE;
        D3D9_Unknown_AddRef(mObject9);
        *object = this;
        return S_OK;
    }
    ULONG WINAPI AddRef() override { return D3D9_Unknown_AddRef(mObject9); }
    ULONG WINAPI Release() override { return D3D9_Unknown_Release(mObject9); }

    Object9* Object9Pointer() const { return mObject9; }

protected:
    Object9* mObject9;
};

// Wrappers by their Direct3D 9 object. Destructors of Direct3D 9 objects
// may run on any thread that drops the last reference.
template <class Wrapper>
class D3D8Registry {
public:
    void Insert(void* object9, Wrapper* wrapper)
    {
        std::lock_guard<std::mutex> hold(mLock);
        mWrappers[object9] = wrapper;
    }
    Wrapper* Find(void* object9)
    {
        std::lock_guard<std::mutex> hold(mLock);
        auto found = mWrappers.find(object9);
        return found == mWrappers.end() ? nullptr : found->second;
    }
    // The wrapper, no longer registered; null when there was none.
    Wrapper* Take(void* object9)
    {
        std::lock_guard<std::mutex> hold(mLock);
        auto found = mWrappers.find(object9);
        if (found == mWrappers.end())
            return nullptr;
        Wrapper* wrapper = found->second;
        mWrappers.erase(found);
        return wrapper;
    }
    template <class Visit>
    void ForEach(Visit visit)
    {
        std::lock_guard<std::mutex> hold(mLock);
        for (auto& entry : mWrappers)
            visit(entry.second);
    }
    std::size_t Count()
    {
        std::lock_guard<std::mutex> hold(mLock);
        return mWrappers.size();
    }

private:
    std::mutex mLock;
    std::unordered_map<void*, Wrapper*> mWrappers;
};

// The deletion callback of one kind: the dying Direct3D 9 object's wrapper
// leaves its registry and is destroyed.
template <class Wrapper>
void D3D8_DestroyWrapperOf(D3D8Registry<Wrapper>& registry, void* object9)
{
    if (Wrapper* wrapper = registry.Take(object9))
        delete wrapper;
}

// The wrapper of a Direct3D 9 object that already has one, else a new one.
// A new wrapper that cannot be made gives null, with the reference the
// object was handed out with given back.
template <class Wrapper, class Object9>
Wrapper* D3D8_FindOrWrap(D3D8Registry<Wrapper>& registry, Object9* object9, Direct3DDevice8* device)
{
    if (Wrapper* known = registry.Find(object9))
        return known;
    Wrapper* made = new Wrapper(object9, device);
    if (!made)
        D3D9_Unknown_Release(object9);
    return made;
}

// What a Direct3D 9 call handed out, as its Direct3D 8 wrapper in *out:
// the call's result; null written for a failure or for no object;
// E_OUTOFMEMORY when no wrapper can be made.
template <class Wrapper, class Object9, class Out>
HRESULT D3D8_HandOut(HRESULT result, D3D8Registry<Wrapper>& registry, Object9* object9, Direct3DDevice8* device,
                     Out** out)
{
    if (Failed(result) || !object9) {
        *out = nullptr;
        return result;
    }
    Wrapper* wrapper = D3D8_FindOrWrap(registry, object9, device);
    *out = wrapper;
    return wrapper ? result : E_OUTOFMEMORY;
}
