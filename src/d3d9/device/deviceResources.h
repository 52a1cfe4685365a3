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

private:
    friend class DeviceResources;
    IDirect3DDevice9* mDevice = nullptr;
    DeviceResources* mResources = nullptr;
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
    std::vector<std::vector<unsigned char>> mZeroFills; // the last is the largest
};
