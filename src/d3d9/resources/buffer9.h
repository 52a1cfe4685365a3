// Vertex and index buffers: resources whose bytes live in a buffer strategy
// (d3d9/gl/qinBuffer.h), the core profile's or the compatibility
// profile's. This side keeps the description, counts nested locks, filters
// the lock flags and checks the locked range; the strategy does the rest.
#pragma once

#include "d3d9/gl/qinBuffer.h"
#include "d3d9/resources/resourceInterfaces.h"
#include "d3d9/resources/resource9.h"

#include <memory>

// What both kinds share. Virtual slots after the resource's: Lock (10),
// Unlock (11); each kind's GetDesc follows (12). The Direct3D 8 layer
// calls them by slot.
class Direct3DBuffer9Imp : public Direct3DResource9Imp {
public:
    Direct3DBuffer9Imp(const char* className, void* wrapper, D3DRESOURCETYPE type);
    // Unlocks what is still locked; the strategy gives its GL name back
    // while the device lives.
    ~Direct3DBuffer9Imp() override;

    // An offset past the end is refused before anything else; a size of 0
    // locks to the end, a larger one is cut at the end.
    virtual HRESULT Lock(UINT OffsetToLock, UINT SizeToLock, void** ppbData, DWORD Flags);
    virtual HRESULT Unlock();

    Qin_Buffer* Strategy() const { return mStrategy.get(); }
    int LockCount() const { return mLockCount; }

protected:
    HRESULT InitializeStorage(const ResourceDevice& device, bool isIndex, UINT Length, DWORD Usage, D3DPOOL Pool);
    unsigned long Frame() const { return mFrameCounter ? *mFrameCounter : 0; }

    UINT mSize = 0;
    DWORD mUsage = 0;
    std::unique_ptr<Qin_Buffer> mStrategy;
    int mLockCount = 0;
    const unsigned* mFrameCounter = nullptr;
};

class Direct3DVertexBuffer9Imp : public Direct3DBuffer9Imp {
public:
    explicit Direct3DVertexBuffer9Imp(void* wrapper);
    HRESULT QueryInterface(const IID* riid, void** object);

    HRESULT Unlock() override;
    virtual HRESULT GetDesc(D3DVERTEXBUFFER_DESC* pDesc);

    HRESULT Initialize(const ResourceDevice& device, UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool);
    // Nothing was ever written through a lock: draws refuse the buffer.
    bool NotYetUnlocked() const { return mNotYetUnlocked; }
    // The device's own streaming buffers are written past the locks.
    void MarkWritten() { mNotYetUnlocked = false; }
    const D3DVERTEXBUFFER_DESC& Desc() const { return mDesc; }
    // Every context's vertex-array record that refers to this buffer goes.
    ~Direct3DVertexBuffer9Imp() override;

private:
    D3DVERTEXBUFFER_DESC mDesc = {};
    bool mNotYetUnlocked = true;
};

class Direct3DIndexBuffer9Imp : public Direct3DBuffer9Imp {
public:
    explicit Direct3DIndexBuffer9Imp(void* wrapper);
    HRESULT QueryInterface(const IID* riid, void** object);

    virtual HRESULT GetDesc(D3DINDEXBUFFER_DESC* pDesc);

    // `Format` is D3DFMT_INDEX16 or D3DFMT_INDEX32 (the device checks).
    HRESULT Initialize(const ResourceDevice& device, UINT Length, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool);
    const D3DINDEXBUFFER_DESC& Desc() const { return mDesc; }

private:
    D3DINDEXBUFFER_DESC mDesc = {};
};

template <class Interface, class Imp, class Desc>
class BufferWrapper : public ResourceWrapper<Interface, Imp> {
public:
    using ResourceWrapper<Interface, Imp>::mImp;

    HRESULT WINAPI Lock(UINT OffsetToLock, UINT SizeToLock, void** ppbData, DWORD Flags) override
    {
        return mImp.Lock(OffsetToLock, SizeToLock, ppbData, Flags);
    }
    HRESULT WINAPI Unlock() override { return mImp.Unlock(); }
    HRESULT WINAPI GetDesc(Desc* pDesc) override { return mImp.GetDesc(pDesc); }
};

class Direct3DVertexBuffer9 final
    : public BufferWrapper<IDirect3DVertexBuffer9, Direct3DVertexBuffer9Imp, D3DVERTEXBUFFER_DESC> {};
class Direct3DIndexBuffer9 final
    : public BufferWrapper<IDirect3DIndexBuffer9, Direct3DIndexBuffer9Imp, D3DINDEXBUFFER_DESC> {};

inline Direct3DVertexBuffer9Imp& Direct3DVertexBuffer9_Imp(IDirect3DVertexBuffer9* buffer)
{
    return static_cast<Direct3DVertexBuffer9*>(buffer)->GetImplementation();
}

inline Direct3DIndexBuffer9Imp& Direct3DIndexBuffer9_Imp(IDirect3DIndexBuffer9* buffer)
{
    return static_cast<Direct3DIndexBuffer9*>(buffer)->GetImplementation();
}
