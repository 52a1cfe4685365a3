/*
 * Implements the buffer resources. InitializeStorage picks a buffer strategy from the device's
 * flags, and each Lock and Unlock is passed on to it together with the current frame. The shared
 * base counts successful locks, so Unlock can tell the strategy when the outermost lock ends and
 * the destructor can unwind the locks still held. Before a strategy call, a missing set of device
 * contexts makes the strategy forget its owner. The vertex and index kinds add only their
 * descriptions and interfaces, plus the vertex buffer's first-unlock record.
 */
#include "d3d9/resources/buffer9.h"

#include "common/guids.h"
#include "common/logging.h"
#include "d3d9/device/deviceContexts.h"
#include "d3d9/device/deviceResources.h"
#include "d3d9/refusal.h"

Direct3DBuffer9Imp::Direct3DBuffer9Imp(const char* className, void* wrapper, D3DRESOURCETYPE type)
    : Direct3DResource9Imp(className, wrapper, type)
{
}

Direct3DBuffer9Imp::~Direct3DBuffer9Imp()
{
    // A buffer whose InitializeStorage was refused before the strategy was made has nothing to
    // release.
    if (!mStrategy)
        return;
    if (!Contexts()) {
        // The device went first, and its OpenGL names with it.
        mStrategy->ForgetOwner();
        return;
    }
    // Each pass lowers the count before the call, so only the final call is told the buffer is
    // fully unlocked, matching Unlock.
    while (mLockCount > 0) {
        --mLockCount;
        mStrategy->Unlock(mLockCount == 0, Frame());
    }
}

HRESULT Direct3DBuffer9Imp::InitializeStorage(const ResourceDevice& device, bool isIndex, UINT Length, DWORD Usage,
                                              D3DPOOL Pool)
{
    SetDevice(device);
    InitializeInDevicePool(Pool);
    mFrameCounter = device.frameCounter;
    mSize = Length;
    mUsage = Usage;
    // Device, pool, frame counter, size and usage are already stored here, so a refused buffer
    // still reports them.
    if (!device.contexts)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_ERROR, "A buffer made without OpenGL contexts");
    // The device's coreBuffers flag chooses the strategy. Both kinds get the same contexts and
    // buffer flags.
    if (device.coreBuffers)
        mStrategy = std::make_unique<Qin_Buffer_MapBufferRange>(device.contexts, device.bufferFlags);
    else
        mStrategy = std::make_unique<Qin_Buffer_MapWithFences>(device.contexts, device.bufferFlags);
    return mStrategy->Initialize(isIndex, Length, Usage);
}

HRESULT Direct3DBuffer9Imp::Lock(UINT OffsetToLock, UINT SizeToLock, void** ppbData, DWORD Flags)
{
    if (!ppbData)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "Lock of buffer %p without an out pointer", mWrapper);
    // A null strategy means initialization was refused, so every lock is refused. An offset equal
    // to mSize passes and locks 0 bytes.
    if (OffsetToLock > mSize || !mStrategy)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "Lock of buffer %p at %u, past its %u bytes",
                           mWrapper, OffsetToLock, mSize);
    if (!Contexts())
        mStrategy->ForgetOwner(); // the device went, and OpenGL with it: the shadow alone stays
    // For buffers not created dynamic, the strategy never sees the discard and no-overwrite flags.
    if (!(mUsage & D3DUSAGE_DYNAMIC))
        Flags &= ~(D3DLOCK_DISCARD | D3DLOCK_NOOVERWRITE);
    // A size of 0 locks to the end, from any offset.
    UINT left = mSize - OffsetToLock;
    // With mSize 100 and offset 40, a SizeToLock of 0 or 80 gives 60, and 20 gives 20.
    UINT size = SizeToLock == 0 || SizeToLock > left ? left : SizeToLock;
    HRESULT result = mStrategy->Lock(OffsetToLock, size, ppbData, Flags, Frame());
    // Only successful locks are counted, so a failed Lock needs no Unlock.
    if (result == S_OK)
        ++mLockCount;
    return result;
}

HRESULT Direct3DBuffer9Imp::Unlock()
{
    if (mLockCount == 0)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "Unlock of buffer %p that is not locked", mWrapper);
    // The count drops before the strategy call, so the unlock counts even when the strategy's
    // Unlock fails.
    --mLockCount;
    if (!Contexts())
        mStrategy->ForgetOwner();
    // The first argument is true only for the outermost unlock.
    return mStrategy->Unlock(mLockCount == 0, Frame());
}

Direct3DVertexBuffer9Imp::Direct3DVertexBuffer9Imp(void* wrapper)
    : Direct3DBuffer9Imp("Direct3DVertexBuffer9Imp", wrapper, D3DRTYPE_VERTEXBUFFER)
{
}

Direct3DVertexBuffer9Imp::~Direct3DVertexBuffer9Imp()
{
    if (mDeviceResources)
        mDeviceResources->VertexBufferDestroyed(mWrapper);
}

HRESULT Direct3DVertexBuffer9Imp::Initialize(const ResourceDevice& device, UINT Length, DWORD Usage, DWORD FVF,
                                             D3DPOOL Pool)
{
    HRESULT result = InitializeStorage(device, false, Length, Usage, Pool);
    if (result != S_OK)
        return result;
    // The fields follow D3DVERTEXBUFFER_DESC's order: Format, Type, Usage, Pool, Size, FVF.
    mDesc = {D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, Usage, Pool, Length, FVF};
    return S_OK;
}

HRESULT Direct3DVertexBuffer9Imp::Unlock()
{
    HRESULT result = Direct3DBuffer9Imp::Unlock();
    // The flag clears on any successful unlock, including an inner one of nested locks.
    if (result == S_OK)
        mNotYetUnlocked = false;
    return result;
}

HRESULT Direct3DVertexBuffer9Imp::GetDesc(D3DVERTEXBUFFER_DESC* pDesc)
{
    if (!pDesc)
        return D3DERR_INVALIDCALL;
    *pDesc = mDesc;
    return S_OK;
}

Direct3DIndexBuffer9Imp::Direct3DIndexBuffer9Imp(void* wrapper)
    : Direct3DBuffer9Imp("Direct3DIndexBuffer9Imp", wrapper, D3DRTYPE_INDEXBUFFER)
{
}

HRESULT Direct3DIndexBuffer9Imp::Initialize(const ResourceDevice& device, UINT Length, DWORD Usage,
                                            D3DFORMAT Format, D3DPOOL Pool)
{
    HRESULT result = InitializeStorage(device, true, Length, Usage, Pool);
    if (result != S_OK)
        return result;
    mDesc = {Format, D3DRTYPE_INDEXBUFFER, Usage, Pool, Length};
    return S_OK;
}

HRESULT Direct3DIndexBuffer9Imp::GetDesc(D3DINDEXBUFFER_DESC* pDesc)
{
    if (!pDesc)
        return D3DERR_INVALIDCALL;
    *pDesc = mDesc;
    return S_OK;
}

HRESULT Direct3DVertexBuffer9Imp::QueryInterface(const IID* riid, void** object)
{
    return QueryInterfaceAmong(riid, object, {&IID_IDirect3DVertexBuffer9, &IID_IDirect3DResource9});
}

HRESULT Direct3DIndexBuffer9Imp::QueryInterface(const IID* riid, void** object)
{
    return QueryInterfaceAmong(riid, object, {&IID_IDirect3DIndexBuffer9, &IID_IDirect3DResource9});
}
