/*
 * Tracks, for surfaces (RECT) and volumes (D3DBOX), which place holds the newest pixels and which
 * region each stale place lacks. NewVersion stamps a place with one above the newest version and
 * passes the written region to AddUpdate. AddUpdate either collapses the chain to one full entry
 * or pushes a partial entry and merges older ones through CleanFrom. NeedToUpdate reads that chain
 * to give a stale place its source and region, and SetSynchronized marks the copy done. Places
 * grow on first use up to kPlaces and shrink from the tail on invalidation, with the region traits
 * supplying containment, bounds and equality.
 */
#include "d3d9/resources/versionManager.h"

#include "common/logging.h"

#include <algorithm>

// Edges count as inside, so a region equal to the whole surface is contained; this is how
// AddUpdate treats a lock of the whole surface as full.
bool SurfaceRegion::Contains(const RECT& outer, const RECT& inner)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// The smallest region covering both; for example {0,0,4,4} and {2,2,8,6} give {0,0,8,6}.
RECT SurfaceRegion::Bound(const RECT& a, const RECT& b)
{
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

bool SurfaceRegion::Equal(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool VolumeRegion::Contains(const D3DBOX& outer, const D3DBOX& inner)
{
    return inner.Left >= outer.Left && inner.Top >= outer.Top && inner.Front >= outer.Front &&
           inner.Right <= outer.Right && inner.Bottom <= outer.Bottom && inner.Back <= outer.Back;
}

D3DBOX VolumeRegion::Bound(const D3DBOX& a, const D3DBOX& b)
{
    // D3DBOX members run Left, Top, Right, Bottom, Front, Back, so the initializer follows that
    // order rather than pairing the values by axis.
    return D3DBOX{std::min(a.Left, b.Left),     std::min(a.Top, b.Top),   std::max(a.Right, b.Right),
                  std::max(a.Bottom, b.Bottom), std::min(a.Front, b.Front), std::max(a.Back, b.Back)};
}

bool VolumeRegion::Equal(const D3DBOX& a, const D3DBOX& b)
{
    return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom && a.Front == b.Front &&
           a.Back == b.Back;
}

template <typename Traits, int kPlaces>
VersionManager<Traits, kPlaces>::VersionManager() = default;

template <typename Traits, int kPlaces>
VersionManager<Traits, kPlaces>::~VersionManager()
{
    // The chain entries are owned only by this list, so each one is deleted here.
    while (mChain) {
        UpdateInfo* next = mChain->next;
        delete mChain;
        mChain = next;
    }
}

template <typename Traits, int kPlaces>
bool VersionManager<Traits, kPlaces>::EnsureDataStoragePlacesVectorBigEnough(int place)
{
    if (!ValidPlace(place)) {
        Qin_Log(QIN_LOG_ERROR, "Copy version place %d is beyond the last of %d", place, kPlaces);
        return false;
    }
    // Only new places are reset; existing ones keep their state. For example, with mCount 1, place
    // 3 resets places 1 to 3 and leaves mCount at 4, and ValidPlace keeps it at or below kPlaces.
    for (; mCount <= place; ++mCount)
        mPlaces[mCount] = Place{};
    return true;
}

template <typename Traits, int kPlaces>
void VersionManager<Traits, kPlaces>::CutOffEmptyTailInDataStoragePlacesVector()
{
    // Place 0 always stays. A trailing place is dropped only when it has no version and was never
    // created, so a created place at version 0 keeps the count.
    while (mCount > 1 && mPlaces[mCount - 1].version == 0 && !mPlaces[mCount - 1].created)
        --mCount;
}

// Places 2 and up in order, a later one only when strictly newer; then the
// system copy and then OpenGL copy 0 win ties: they are the cheapest to
// copy from.
template <typename Traits, int kPlaces>
uint32_t VersionManager<Traits, kPlaces>::NewestVersion(int* placeOut) const
{
    int best = 0;
    uint32_t newest = 0;
    bool any = false;
    for (int place = 2; place < mCount; ++place) {
        if (!any || mPlaces[place].version > newest) {
            best = place;
            newest = mPlaces[place].version;
            any = true;
        }
    }
    // With versions {3, 3, 2, 3}, place 3 first wins over place 2, then place 0 takes the tie, and
    // then place 1 takes it, so the result is place 1 at version 3. With no place 2, place 0 is
    // taken unconditionally.
    if (!any || mPlaces[0].version >= newest) {
        best = 0;
        newest = mPlaces[0].version;
    }
    if (mCount > 1 && mPlaces[1].version >= newest) {
        best = 1;
        newest = mPlaces[1].version;
    }
    if (placeOut)
        *placeOut = best;
    return newest;
}

template <typename Traits, int kPlaces>
bool VersionManager<Traits, kPlaces>::NeedToUpdate(int place, int* sourceOut, bool* fullOut, Region* regionOut)
{
    if (!EnsureDataStoragePlacesVectorBigEnough(place))
        return false;
    int source = 0;
    uint32_t newest = NewestVersion(&source);
    uint32_t held = mPlaces[place].version;
    // This is also false when nothing was ever written (every version is 0), so a fresh place gets
    // no copy from here.
    if (held == newest)
        return false;
    *sourceOut = source;
    *fullOut = true;
    *regionOut = mSurface;
    // A place at version 0 holds nothing valid and so takes the whole region from the source.
    if (held == 0)
        return true;
    // Each entry covers its own change and every newer one, so the oldest
    // entry newer than the place's version covers all the place lacks. An
    // entry at or below that version would also send the change the place
    // already holds: after a full upload, every partial lock would send the
    // whole level again.
    const UpdateInfo* covering = nullptr;
    // For example, with a chain of 7 (its box), 6 (bound of 6 and 7) and 4 (full), a place at 5
    // stops after entry 6, whose region covers both changes. If no entry is newer, the full
    // default above stays.
    for (const UpdateInfo* entry = mChain; entry && entry->version > held; entry = entry->next)
        covering = entry;
    if (covering) {
        *fullOut = covering->full;
        *regionOut = covering->full ? mSurface : covering->rectangle;
    }
    return true;
}

template <typename Traits, int kPlaces>
bool VersionManager<Traits, kPlaces>::NewVersion(int place, bool full, const Region* region)
{
    if (!EnsureDataStoragePlacesVectorBigEnough(place))
        return false;
    if (!full && !region) {
        Qin_Log(QIN_LOG_ERROR, "A partial copy version without its region; taken as a full one");
        full = true;
    }
    // Versions only rise, one above the newest anywhere, so every other place becomes stale until
    // it is synchronized or updated.
    uint32_t version = NewestVersion(nullptr) + 1;
    AddUpdate(version, full, region);
    mPlaces[place].version = version;
    // The content changed, so mipmaps generated for the old content no longer count.
    mPlaces[place].autoMipmapped = false;
    return true;
}

template <typename Traits, int kPlaces>
void VersionManager<Traits, kPlaces>::FreeAfter(UpdateInfo* entry)
{
    // Cuts the list after `entry` and deletes the rest, which leaves `entry` as the tail.
    UpdateInfo* next = entry->next;
    entry->next = nullptr;
    while (next) {
        UpdateInfo* after = next->next;
        delete next;
        next = after;
    }
}

template <typename Traits, int kPlaces>
void VersionManager<Traits, kPlaces>::AddUpdate(uint32_t version, bool full, const Region* region)
{
    // A partial region that contains the whole surface is recorded as a full update.
    if (!full && region && Traits::Contains(*region, mSurface))
        full = true;
    // A full write makes all older entries useless. The chain becomes one full entry, reusing the
    // head when there is one, so a stale place at any version gets the whole region.
    if (full || !region) {
        if (!mChain)
            mChain = new UpdateInfo{};
        FreeAfter(mChain);
        mChain->version = version;
        mChain->full = true;
        mChain->rectangle = mSurface;
        return;
    }
    // A partial write becomes the new head. The merge then grows the older entries so each covers
    // all newer ones.
    mChain = new UpdateInfo{version, false, *region, mChain};
    CleanFrom(mChain);
}

// Each entry's region grows to cover every newer one, so an older entry
// that a newer one already covers says nothing more and goes, and one that
// reaches the whole surface turns full and ends the chain.
template <typename Traits, int kPlaces>
void VersionManager<Traits, kPlaces>::CleanFrom(UpdateInfo* entry)
{
    while (entry) {
        UpdateInfo* next = entry->next;
        // A full older entry already covers everything newer, and the entries below it stay as
        // they are.
        if (!next || next->full)
            return;
        if (Traits::Contains(entry->rectangle, next->rectangle)) {
            entry->next = next->next;
            delete next;
            continue;
        }
        Region bound = Traits::Bound(entry->rectangle, next->rectangle);
        if (Traits::Equal(bound, mSurface)) {
            next->full = true;
            next->rectangle = mSurface;
            FreeAfter(next);
            return;
        }
        // The older entry already covers this bound, and every entry older than it covers it in
        // turn, so merging stops.
        if (Traits::Equal(bound, next->rectangle))
            return;
        // For example, a newer {0,0,2,2} over an older {4,4,6,6} on an 8x8 surface grows the older
        // entry to {0,0,6,6}, and merging goes on from there.
        next->rectangle = bound;
        entry = next;
    }
}

template <typename Traits, int kPlaces>
bool VersionManager<Traits, kPlaces>::SetSynchronized(int place)
{
    if (!EnsureDataStoragePlacesVectorBigEnough(place))
        return false;
    uint32_t newest = NewestVersion(nullptr);
    // Marks a copy as holding the newest content without making a version. The mipmap flag resets
    // only when the version actually changes, so syncing twice does not force a regeneration.
    if (mPlaces[place].version != newest) {
        mPlaces[place].version = newest;
        mPlaces[place].autoMipmapped = false;
    }
    return true;
}

template <typename Traits, int kPlaces>
bool VersionManager<Traits, kPlaces>::SetInvalidated(int place, bool all)
{
    if (!EnsureDataStoragePlacesVectorBigEnough(place))
        return false;
    // With `all`, the place and every later one are cleared, and the tail trim then drops them
    // from the count. Clearing also drops `created`, so the owner must make the storage again.
    int last = all ? mCount : place + 1;
    for (int index = place; index < last; ++index)
        mPlaces[index] = Place{};
    CutOffEmptyTailInDataStoragePlacesVector();
    return true;
}

template <typename Traits, int kPlaces>
bool VersionManager<Traits, kPlaces>::SetCreated(int place)
{
    if (!EnsureDataStoragePlacesVectorBigEnough(place))
        return false;
    mPlaces[place].created = true;
    return true;
}

template <typename Traits, int kPlaces>
bool VersionManager<Traits, kPlaces>::IsCreated(int place)
{
    // The check also grows the place count, so asking about place 3 extends mCount to 4.
    return EnsureDataStoragePlacesVectorBigEnough(place) && mPlaces[place].created;
}

template <typename Traits, int kPlaces>
bool VersionManager<Traits, kPlaces>::SetAutoMipmapped(int place)
{
    if (!EnsureDataStoragePlacesVectorBigEnough(place))
        return false;
    mPlaces[place].autoMipmapped = true;
    return true;
}

template <typename Traits, int kPlaces>
bool VersionManager<Traits, kPlaces>::IsAutoMipmapped(int place)
{
    return EnsureDataStoragePlacesVectorBigEnough(place) && mPlaces[place].autoMipmapped;
}

// These are the only instantiations and match the extern declarations in the header; any other
// Traits and kPlaces pair would fail to link.
template class VersionManager<SurfaceRegion, MAX_DATA_VERSIONS>;
template class VersionManager<VolumeRegion, MAX_VOLUME_VERSIONS>;
