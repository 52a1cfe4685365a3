// Which copy of a surface's or volume's pixels is current. Place 0 is the
// copy in system memory, place i + 1 the level in OpenGL copy i. Every write
// makes a new version in one place; a chain of changed regions, newest
// first, tells a stale place what to copy from the newest one, so only the
// region that changed since its version moves. Bookkeeping only: the owner
// moves the pixels.
#pragma once

#include "common/winrect.h"

#include <cstdint>

constexpr int MAX_DATA_VERSIONS = 5;
constexpr int MAX_VOLUME_VERSIONS = 5;

// Containment and bounding boxes of the two region kinds.
struct SurfaceRegion {
    using Type = RECT;
    static bool Contains(const RECT& outer, const RECT& inner);
    static RECT Bound(const RECT& a, const RECT& b);
    static bool Equal(const RECT& a, const RECT& b);
};

struct VolumeRegion {
    using Type = D3DBOX;
    static bool Contains(const D3DBOX& outer, const D3DBOX& inner);
    static D3DBOX Bound(const D3DBOX& a, const D3DBOX& b);
    static bool Equal(const D3DBOX& a, const D3DBOX& b);
};

template <typename Traits, int kPlaces>
class VersionManager {
public:
    using Region = typename Traits::Type;

    struct UpdateInfo {
        uint32_t version;
        bool full;
        Region rectangle;
        UpdateInfo* next;
    };

    VersionManager();
    ~VersionManager();
    VersionManager(const VersionManager&) = delete;
    VersionManager& operator=(const VersionManager&) = delete;

    // The whole surface ({0, 0, Width, Height}) or volume.
    void SetSurfaceRegion(const Region& whole) { mSurface = whole; }
    const Region& SurfaceRegionOf() const { return mSurface; }

    // Every call taking a place answers false, changing nothing, for a
    // place beyond the last; the caller turns that into its own failure.
    static bool ValidPlace(int place) { return place >= 0 && place < kPlaces; }

    uint32_t NewestVersion(int* placeOut) const;
    // False when the place holds the newest version; otherwise the place to
    // copy from and the region (all of it when *fullOut).
    bool NeedToUpdate(int place, int* sourceOut, bool* fullOut, Region* regionOut);
    // A write of `region` (ignored when full) happened in `place`.
    bool NewVersion(int place, bool full, const Region* region);
    void AddUpdate(uint32_t version, bool full, const Region* region);
    bool SetSynchronized(int place);
    bool SetInvalidated(int place, bool all);
    bool SetCreated(int place);
    bool IsCreated(int place);
    bool SetAutoMipmapped(int place);
    bool IsAutoMipmapped(int place);
    uint32_t VersionOf(int place) const { return ValidPlace(place) && place < mCount ? mPlaces[place].version : 0; }
    int PlaceCount() const { return mCount; }
    const UpdateInfo* Chain() const { return mChain; }

    bool EnsureDataStoragePlacesVectorBigEnough(int place);
    void CutOffEmptyTailInDataStoragePlacesVector();

private:
    struct Place {
        uint32_t version = 0;
        bool created = false;
        bool autoMipmapped = false;
    };

    void CleanFrom(UpdateInfo* entry);
    static void FreeAfter(UpdateInfo* entry);

    Region mSurface{};
    Place mPlaces[kPlaces];
    int mCount = 1;
    UpdateInfo* mChain = nullptr;
};

using DataVersionManager = VersionManager<SurfaceRegion, MAX_DATA_VERSIONS>;
using VolumeVersionManager = VersionManager<VolumeRegion, MAX_VOLUME_VERSIONS>;

extern template class VersionManager<SurfaceRegion, MAX_DATA_VERSIONS>;
extern template class VersionManager<VolumeRegion, MAX_VOLUME_VERSIONS>;
