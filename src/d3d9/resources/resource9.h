// The implementation base of every Direct3D 9 resource (textures, surfaces,
// vertex and index buffers): owning device, private data, priority, the
// device pool it is listed in, and the Direct3D 8 layer's deletion callback.
// Also the size of a pixel of each format in system copies.
#pragma once

#include "common/IUnknownImp.h"
#include "common/wind3d9resources.h"
#include "d3d9/deletionNotifications.h"
#include "d3d9/device/resourceDevice.h"
#include "d3d9/resources/pixelSizes.h"

#include <vector>

class DeviceResources;

constexpr D3DPOOL kNoDevicePool = 0x0FFFFFFF;

// The private data of a resource or volume: copies of the game's bytes, or
// interfaces held with a reference, by GUID. `owner` names the object in
// log lines.
class PrivateDataList {
public:
    explicit PrivateDataList(const char* owner) : mOwner(owner) {}
    // Releases every entry.
    ~PrivateDataList();
    PrivateDataList(const PrivateDataList&) = delete;
    PrivateDataList& operator=(const PrivateDataList&) = delete;

    HRESULT Set(const GUID* refguid, const void* pData, DWORD SizeOfData, DWORD Flags);
    HRESULT Get(const GUID* refguid, void* pData, DWORD* pSizeOfData);
    HRESULT Free(const GUID* refguid);

private:
    struct Entry {
        GUID guid;
        bool isInterface;
        void* data; // a heap copy, or the interface
        DWORD size;
    };
    static void Release(Entry& entry);

    const char* mOwner;
    std::vector<Entry> mEntries;
};

// Virtual slots after the two destructors, which the Direct3D 8 layer
// calls directly: GetDevice, SetPrivateData, GetPrivateData,
// FreePrivateData, SetPriority, GetPriority, PreLoad, GetType; derived
// classes append theirs.
class Direct3DResource9Imp : public IUnknownImp {
public:
    Direct3DResource9Imp(const char* className, void* wrapper, D3DRESOURCETYPE type);
    // Releases private data, leaves the device pool and tells the
    // Direct3D 8 layer.
    ~Direct3DResource9Imp() override;

    virtual HRESULT GetDevice(IDirect3DDevice9** ppDevice);
    virtual HRESULT SetPrivateData(const GUID* refguid, const void* pData, DWORD SizeOfData, DWORD Flags);
    virtual HRESULT GetPrivateData(const GUID* refguid, void* pData, DWORD* pSizeOfData);
    virtual HRESULT FreePrivateData(const GUID* refguid);
    virtual DWORD SetPriority(DWORD PriorityNew);
    virtual DWORD GetPriority();
    virtual void PreLoad();
    virtual D3DRESOURCETYPE GetType();

    // The derived Initialize stores the device (its COM wrapper and what it
    // keeps for resources) and then lists the resource in `pool`, once.
    void SetDevice(const ResourceDevice& device);
    void InitializeInDevicePool(D3DPOOL pool);
    // The device died while the game holds the resource: it is in no pool
    // and answers GetDevice with nothing from now on.
    // Not virtual: the resource's slots are fixed (textures extend it).
    void ForgetDevice();

    IDirect3DDevice9* Device() const { return mDevice; }
    DeviceResources* Resources() const { return mDeviceResources; }
    DeviceContexts* Contexts() const { return mContexts; }
    D3DPOOL Pool() const { return mPool; }
    DeletionNotifier& Deletion() { return mDeletion; }

protected:
    IDirect3DDevice9* mDevice = nullptr;
    DeviceResources* mDeviceResources = nullptr;
    DeviceContexts* mContexts = nullptr;
    D3DRESOURCETYPE mResourceType;
    DWORD mPriority = 0;
    PrivateDataList mPrivateData;
    D3DPOOL mPool = kNoDevicePool;
    DeletionNotifier mDeletion;
};

// The name of a resource type, for log lines.
const char* Qin_Int_GetD3DResourceType(D3DRESOURCETYPE type);
