// What the device keeps for its resources, the first members of
// Direct3DDevice9Imp: the resources of each pool (managed textures are
// evicted and default-pool ones dropped on Reset by walking these), under
// the device's recursive mutex, and the zero-filled block that stands in
// for a system copy that does not exist.
#pragma once

#include "common/wind3d9.h"

#include <cstddef>
#include <mutex>
#include <vector>

class Direct3DResource9Imp;
class DeviceResources;

// What an object that is no resource keeps of its device (a vertex
// declaration): the device's COM wrapper, listed with the device, which
// clears it when it goes, so that the object outlives the device
// harmlessly and answers GetDevice with nothing from then on.
class DeviceLink {
public:
    DeviceLink() = default;
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;
    ~DeviceLink() { Set(nullptr, nullptr); }

    // Leaves the device held before, if any, and lists this link with
    // `resources` when it is given.
    void Set(IDirect3DDevice9* device, DeviceResources* resources);
    IDirect3DDevice9* Device() const { return mDevice; }
    DeviceResources* Resources() const { return mResources; }

private:
    friend class DeviceResources;
    IDirect3DDevice9* mDevice = nullptr;
    DeviceResources* mResources = nullptr;
};

// The device's vertex-array records name vertex buffers and declarations
// by address; it learns here when one goes, so that a later object at the
// same address is never taken for it.
class VertexInputWatcher {
public:
    virtual void VertexBufferDestroyed(const void* wrapper) = 0;
    virtual void DeclarationDestroyed(const void* attributes) = 0;

protected:
    ~VertexInputWatcher() = default;
};

class DeviceResources {
public:
    DeviceResources() = default;
    DeviceResources(const DeviceResources&) = delete;
    DeviceResources& operator=(const DeviceResources&) = delete;

    // The device's lock: recursive, since device calls that hold it reach
    // resources that take it again.
    std::recursive_mutex& Mutex() { return mMutex; }

    void AddResourceToPool(Direct3DResource9Imp* resource, D3DPOOL pool);
    void RemoveResourceFromPool(Direct3DResource9Imp* resource, D3DPOOL pool);
    size_t ResourcesInPool(D3DPOOL pool);
    bool IsInPool(const Direct3DResource9Imp* resource, D3DPOOL pool);
    // The resources of `pool`, as listed now, under the device's lock
    // (`visit` may release what it visits; the walk goes over a copy).
    template <typename Visit>
    void ForEachInPool(D3DPOOL pool, Visit visit)
    {
        if (pool >= kPools)
            return;
        std::lock_guard<std::recursive_mutex> lock(mMutex);
        std::vector<Direct3DResource9Imp*> listed = mPools[pool];
        for (Direct3DResource9Imp* resource : listed)
            visit(resource);
    }

    // The device is going: every listed resource leaves its pool and
    // forgets the device through `forget`, and every link is cleared, so
    // that they outlive it harmlessly.
    template <typename Forget>
    void ForgetDevice(Forget forget)
    {
        std::lock_guard<std::recursive_mutex> lock(mMutex);
        for (std::vector<Direct3DResource9Imp*>& pool : mPools) {
            std::vector<Direct3DResource9Imp*> listed;
            listed.swap(pool);
            for (Direct3DResource9Imp* resource : listed)
                forget(resource);
        }
        for (DeviceLink* link : mLinks) {
            link->mDevice = nullptr;
            link->mResources = nullptr;
        }
        mLinks.clear();
    }

    // The device installs itself; resources call the two below as they go.
    void SetVertexInputWatcher(VertexInputWatcher* watcher) { mWatcher = watcher; }
    void VertexBufferDestroyed(const void* wrapper)
    {
        if (mWatcher)
            mWatcher->VertexBufferDestroyed(wrapper);
    }
    void DeclarationDestroyed(const void* attributes)
    {
        if (mWatcher)
            mWatcher->DeclarationDestroyed(attributes);
    }

    // At least `bytes` zero bytes, valid as long as this object (a larger
    // request makes a new block and keeps the old one: another thread may
    // still be reading it); null when they cannot be had.
    const void* GetZeroFillBuffer(size_t bytes);

private:
    friend class DeviceLink;
    static constexpr int kPools = 4; // default, managed, system memory, scratch

    std::recursive_mutex mMutex;
    std::vector<Direct3DResource9Imp*> mPools[kPools];
    std::vector<DeviceLink*> mLinks;
    VertexInputWatcher* mWatcher = nullptr;
    std::vector<std::vector<unsigned char>> mZeroFills; // the last is the largest
};
