/*
 * Keeps the device's resource records under one recursive mutex: a list of resources for each
 * pool, the DeviceLinks that point back at the device, and blocks of zero bytes. Resources join
 * and leave a pool's list one by one. Links join through Set, and ForgetDevice in the header
 * empties both lists when the device goes.
 */
#include "d3d9/device/deviceResources.h"

#include "common/logging.h"

#include <algorithm>
#include <new>

// The link leaves its old list before its fields change and joins the new one afterwards, each
// step under that list's lock, so it is never listed with two devices at once.
void DeviceLink::Set(IDirect3DDevice9* device, DeviceResources* resources)
{
    if (mResources) {
        std::lock_guard<std::recursive_mutex> lock(mResources->mMutex);
        std::erase(mResources->mLinks, this);
    }
    mDevice = device;
    mResources = resources;
    if (mResources) {
        std::lock_guard<std::recursive_mutex> lock(mResources->mMutex);
        mResources->mLinks.push_back(this);
    }
}

void DeviceResources::AddResourceToPool(Direct3DResource9Imp* resource, D3DPOOL pool)
{
    // A pool past the four lists is logged and ignored rather than indexed.
    if (pool >= kPools) {
        Qin_Log(QIN_LOG_ERROR, "Resource %p registered in unknown pool %u", static_cast<void*>(resource), pool);
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    mPools[pool].push_back(resource);
}

void DeviceResources::RemoveResourceFromPool(Direct3DResource9Imp* resource, D3DPOOL pool)
{
    if (pool >= kPools)
        return;
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    std::vector<Direct3DResource9Imp*>& list = mPools[pool];
    auto found = std::find(list.begin(), list.end(), resource);
    // A resource that is not listed is logged and ignored. Only the first match is erased, so a
    // resource added twice stays listed once.
    if (found == list.end()) {
        Qin_Log(QIN_LOG_ERROR, "Resource %p is not in pool %u", static_cast<void*>(resource), pool);
        return;
    }
    list.erase(found);
}

size_t DeviceResources::ResourcesInPool(D3DPOOL pool)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    return pool < kPools ? mPools[pool].size() : 0;
}

bool DeviceResources::IsInPool(const Direct3DResource9Imp* resource, D3DPOOL pool)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    return pool < kPools && std::find(mPools[pool].begin(), mPools[pool].end(), resource) != mPools[pool].end();
}

const void* DeviceResources::GetZeroFillBuffer(size_t bytes)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    // A new block is made only when the last one is smaller than asked. Asking for 100 bytes and
    // then 50 reuses the 100-byte block; asking for 200 after that adds a block and keeps the old
    // one. A request for 0 bytes still makes a 1-byte block, so data() points at real storage.
    if (mZeroFills.empty() || mZeroFills.back().size() < bytes) {
        try {
            mZeroFills.emplace_back(std::max<size_t>(bytes, 1), 0);
        } catch (const std::bad_alloc&) {
            Qin_Log(QIN_LOG_ERROR, "No memory for %zu zero bytes", bytes);
            return nullptr;
        }
    }
    return mZeroFills.back().data();
}
