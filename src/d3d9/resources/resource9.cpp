/*
 * Implements the state every Direct3D 9 resource shares: the owning device's wrapper, resources
 * and contexts set by SetDevice, a pool listing made once by InitializeInDevicePool and undone by
 * the destructor, a priority kept only for managed resources, and private data in a
 * PrivateDataList keyed by GUID. ForgetDevice cuts the device link, after which GetDevice hands
 * back null and the destructor leaves no pool. The destructor notifies deletion listeners last,
 * after the pool entry is gone.
 */
#include "d3d9/resources/resource9.h"

#include "common/comobject.h"
#include "common/logging.h"
#include "d3d9/device/deviceResources.h"
#include "d3d9/formats/formatNames.h"

#include <cstring>
#include <new>

// The class name also serves as the private data list's owner name in its log lines.
Direct3DResource9Imp::Direct3DResource9Imp(const char* className, void* wrapper, D3DRESOURCETYPE type)
    : IUnknownImp(className, wrapper), mResourceType(type), mPrivateData(className)
{
}

Direct3DResource9Imp::~Direct3DResource9Imp()
{
    // Only a resource that is listed and still tied to a device leaves a pool; ForgetDevice clears
    // both, so a resource outliving its device skips this.
    if (mPool != kNoDevicePool && mDeviceResources) {
        mDeviceResources->RemoveResourceFromPool(this, mPool);
        mPool = kNoDevicePool;
    }
    // Listeners are told last, with the COM wrapper as the argument.
    mDeletion.Notify(mWrapper);
}

void Direct3DResource9Imp::SetDevice(const ResourceDevice& device)
{
    mDevice = device.wrapper;
    mDeviceResources = device.resources;
    mContexts = device.contexts;
}

void Direct3DResource9Imp::InitializeInDevicePool(D3DPOOL pool)
{
    // Without a device there is no pool list, and a second listing would add the resource twice;
    // both cases are logged and ignored, leaving mPool unchanged.
    if (!mDeviceResources || mPool != kNoDevicePool) {
        Qin_Log(QIN_LOG_ERROR, "%s %p listed in a pool without a device or twice", mClassName, mWrapper);
        return;
    }
    mDeviceResources->AddResourceToPool(this, pool);
    mPool = pool;
}

void Direct3DResource9Imp::ForgetDevice()
{
    mDevice = nullptr;
    mDeviceResources = nullptr;
    mContexts = nullptr;
    // Resetting the pool keeps the destructor away from the dead device's pool list.
    mPool = kNoDevicePool;
}

HRESULT Direct3DResource9Imp::GetDevice(IDirect3DDevice9** ppDevice)
{
    if (!ppDevice) {
        Qin_Log(QIN_LOG_WARNING, "%s::GetDevice without an out pointer", mClassName);
        return D3DERR_INVALIDCALL;
    }
    *ppDevice = mDevice;
    // After ForgetDevice this answers S_OK with a null device; otherwise the caller gets a new
    // reference.
    if (mDevice)
        Com_AddRef(mDevice);
    return S_OK;
}

PrivateDataList::~PrivateDataList()
{
    for (Entry& entry : mEntries)
        Release(entry);
}

void PrivateDataList::Release(Entry& entry)
{
    // Interface entries drop the reference Set took; byte entries free the heap copy made with
    // new[].
    if (entry.isInterface)
        Com_Release(entry.data);
    else
        delete[] static_cast<unsigned char*>(entry.data);
    entry.data = nullptr;
}

HRESULT PrivateDataList::Set(const GUID* refguid, const void* pData, DWORD SizeOfData, DWORD Flags)
{
    // Missing or zero-sized data is refused before anything changes.
    if (!refguid || !pData || SizeOfData == 0) {
        Qin_Log(QIN_LOG_WARNING, "%s::SetPrivateData without an identifier or data", mOwner);
        return D3DERR_INVALIDCALL;
    }
    bool isInterface = (Flags & D3DSPD_IUNKNOWN) != 0;
    // An interface entry must be exactly one pointer, for example 8 bytes in a 64-bit build.
    if (isInterface && SizeOfData != sizeof(void*)) {
        Qin_Log(QIN_LOG_WARNING, "%s::SetPrivateData of an interface with %u bytes", mOwner, SizeOfData);
        return D3DERR_INVALIDCALL;
    }
    // Setting an existing GUID replaces its entry, since the old one is freed first; the list thus
    // holds at most one entry per GUID.
    Free(refguid);
    Entry entry{*refguid, isInterface, nullptr, SizeOfData};
    if (isInterface) {
        // The data is the interface itself.
        entry.data = const_cast<void*>(pData);
    } else {
        // The nothrow form turns an allocation failure into E_OUTOFMEMORY instead of an exception.
        entry.data = new (std::nothrow) unsigned char[SizeOfData];
        if (!entry.data) {
            Qin_Log(QIN_LOG_ERROR, "%s::SetPrivateData: no memory for %u bytes", mOwner, SizeOfData);
            return E_OUTOFMEMORY;
        }
        std::memcpy(entry.data, pData, SizeOfData);
    }
    // push_back may throw; the byte copy is freed there, and an interface has no reference yet to
    // undo.
    try {
        mEntries.push_back(entry);
    } catch (const std::bad_alloc&) {
        if (!isInterface)
            delete[] static_cast<unsigned char*>(entry.data);
        Qin_Log(QIN_LOG_ERROR, "%s::SetPrivateData: no memory for the entry", mOwner);
        return E_OUTOFMEMORY;
    }
    // The reference is taken only once the entry is stored.
    if (isInterface)
        Com_AddRef(entry.data);
    return S_OK;
}

HRESULT PrivateDataList::Get(const GUID* refguid, void* pData, DWORD* pSizeOfData)
{
    if (!refguid || !pSizeOfData) {
        Qin_Log(QIN_LOG_WARNING, "%s::GetPrivateData without an identifier or size", mOwner);
        return D3DERR_INVALIDCALL;
    }
    for (Entry& entry : mEntries) {
        if (!(entry.guid == *refguid))
            continue;
        // A null buffer asks for the size only.
        if (!pData) {
            *pSizeOfData = entry.size;
            return S_OK;
        }
        // Example: a 16-byte entry asked for with *pSizeOfData 8 gets D3DERR_MOREDATA,
        // *pSizeOfData set to 16, and nothing copied.
        if (*pSizeOfData < entry.size) {
            *pSizeOfData = entry.size;
            return D3DERR_MOREDATA;
        }
        // An interface is handed out with a new reference for the caller.
        if (entry.isInterface) {
            *static_cast<void**>(pData) = entry.data;
            Com_AddRef(entry.data);
        } else {
            std::memcpy(pData, entry.data, entry.size);
        }
        return S_OK;
    }
    return D3DERR_NOTFOUND;
}

HRESULT PrivateDataList::Free(const GUID* refguid)
{
    if (!refguid)
        return D3DERR_INVALIDCALL;
    for (auto entry = mEntries.begin(); entry != mEntries.end(); ++entry) {
        if (entry->guid == *refguid) {
            // The entry is copied out before erase invalidates the iterator, and released only
            // after it has left the list.
            Entry gone = *entry;
            mEntries.erase(entry);
            Release(gone);
            return S_OK;
        }
    }
    return D3DERR_NOTFOUND;
}

HRESULT Direct3DResource9Imp::SetPrivateData(const GUID* refguid, const void* pData, DWORD SizeOfData, DWORD Flags)
{
    return mPrivateData.Set(refguid, pData, SizeOfData, Flags);
}

HRESULT Direct3DResource9Imp::GetPrivateData(const GUID* refguid, void* pData, DWORD* pSizeOfData)
{
    return mPrivateData.Get(refguid, pData, pSizeOfData);
}

HRESULT Direct3DResource9Imp::FreePrivateData(const GUID* refguid)
{
    return mPrivateData.Free(refguid);
}

DWORD Direct3DResource9Imp::SetPriority(DWORD PriorityNew)
{
    // Only managed resources keep a priority; others answer 0 and store nothing.
    if (mPool != D3DPOOL_MANAGED)
        return 0;
    DWORD previous = mPriority;
    mPriority = PriorityNew;
    return previous;
}

DWORD Direct3DResource9Imp::GetPriority()
{
    return mPool == D3DPOOL_MANAGED ? mPriority : 0;
}

void Direct3DResource9Imp::PreLoad()
{
}

D3DRESOURCETYPE Direct3DResource9Imp::GetType()
{
    return mResourceType;
}

const char* Qin_Int_GetD3DResourceType(D3DRESOURCETYPE type)
{
    static const char* const kNames[] = {"D3DRTYPE_SURFACE",       "D3DRTYPE_VOLUME",      "D3DRTYPE_TEXTURE",
                                         "D3DRTYPE_VOLUMETEXTURE", "D3DRTYPE_CUBETEXTURE", "D3DRTYPE_VERTEXBUFFER",
                                         "D3DRTYPE_INDEXBUFFER"};
    // Example: type 3 picks kNames[2], D3DRTYPE_TEXTURE; 0 or anything above 7 gives the unknown
    // marker.
    return type >= 1 && type <= 7 ? kNames[type - 1] : "!!!UNKNOWNTYPE!!!";
}
