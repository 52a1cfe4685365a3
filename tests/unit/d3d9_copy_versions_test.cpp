// Copy versions of surfaces and volumes: which place is newest, which
// region a stale place copies, and that following those answers always
// leaves every refreshed place equal to the newest one.
#include "d3d9/resources/versionManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// The same cases run on both managers: a volume case is its surface case
// with a depth of one slice.
template <typename Manager>
struct Shape;

// Surfaces use a plain RECT, so the slice arguments are ignored and the depth is one slice. The
// shared cases, and the random test's pixel loops, then run unchanged on a flat surface.
template <>
struct Shape<DataVersionManager> {
    // Make drops front and back, so a call written with slices still yields the four-sided RECT.
    static RECT Make(LONG l, LONG t, LONG r, LONG b, UINT = 0, UINT = 1) { return RECT{l, t, r, b}; }
    // Inside is half-open: left and top belong to the region, right and bottom do not. For
    // example, RECT{0,0,10,10} holds x and y from 0 to 9, and z plays no part.
    static bool Inside(const RECT& region, int x, int y, int) { return x >= region.left && x < region.right && y >= region.top && y < region.bottom; }
    static constexpr int kDepth = 1;
};

// Volumes use a D3DBOX whose front and back default to 0 and 1. The chain cases, which pass no
// slices, therefore describe a box exactly one slice deep.
template <>
struct Shape<VolumeVersionManager> {
    static D3DBOX Make(LONG l, LONG t, LONG r, LONG b, UINT front = 0, UINT back = 1)
    {
        return D3DBOX{UINT(l), UINT(t), UINT(r), UINT(b), front, back};
    }
    static bool Inside(const D3DBOX& region, int x, int y, int z)
    {
        // The comparisons are made in unsigned form and are half-open on every axis, so a box with
        // front 0 and back 1 holds only slice 0.
        return UINT(x) >= region.Left && UINT(x) < region.Right && UINT(y) >= region.Top && UINT(y) < region.Bottom &&
               UINT(z) >= region.Front && UINT(z) < region.Back;
    }
    // Four slices let the random test reach boxes that span several slices. That gives 8 × 8 × 4 =
    // 256 pixels per place, against 64 for a surface.
    static constexpr int kDepth = 4;
};

template <typename Manager>
class CopyVersions : public ::testing::Test {};

using Managers = ::testing::Types<DataVersionManager, VolumeVersionManager>;
// Each typed test below runs once per manager listed in Managers.
TYPED_TEST_SUITE(CopyVersions, Managers);

TYPED_TEST(CopyVersions, RefreshRegionsFollowTheChain)
{
    using S = Shape<TypeParam>;
    using Region = typename TypeParam::Region;
    const Region whole = S::Make(0, 0, 100, 100);
    const Region r1 = S::Make(0, 0, 10, 10), r2 = S::Make(20, 20, 30, 30), r3 = S::Make(50, 50, 60, 60);
    const Region top = S::Make(0, 0, 100, 50), bottom = S::Make(0, 50, 100, 100);

    struct Write {
        int place;
        bool full;
        Region region;
    };
    struct Case {
        const char* name;
        std::vector<Write> writes;
        int syncedAfterWrite; // place 1 takes the newest version after this many writes (0: never)
        bool expectUpdate;
        bool expectFull;
        Region expectRegion;
        int expectChainLength;
    };
    // Each write makes the next version, so three writes give versions 1, 2 and 3. A place
    // synchronized after write 1 holds version 1, and it is missing r2 (20..30) and r3 (50..60).
    // The region to copy is then their bounding box, from 20,20 to 60,60.
    const Case cases[] = {
        {"held version 2 copies r3 alone", {{0, false, r1}, {0, false, r2}, {0, false, r3}}, 2, true, false, r3, 3},
        {"held version 1 copies the bounding box of r2 r3", {{0, false, r1}, {0, false, r2}, {0, false, r3}}, 1,
         true, false, S::Make(20, 20, 60, 60), 3},
        {"halves turn the older entry full: a place never held copies all", {{0, false, top}, {0, false, bottom}}, 0,
         true, true, whole, 2},
        {"the half after a held half is copied alone", {{0, false, top}, {0, false, bottom}}, 1, true, false, bottom,
         2},
        {"a partial write after a full one is copied alone", {{0, true, whole}, {0, false, r2}}, 1, true, false, r2,
         2},
        {"a place that never held data copies all", {{0, false, r1}}, 0, true, true, whole, 1},
        {"a full write leaves one full entry", {{0, false, r1}, {0, false, r2}, {0, true, whole}}, 0, true, true,
         whole, 1},
        {"a place holding the newest copies nothing", {{0, false, r1}, {0, false, r2}}, 2, false, false, whole, 2},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A fresh manager for each case keeps one case's chain from leaking into the next.
        TypeParam manager;
        manager.SetSurfaceRegion(whole);
        for (size_t i = 0; i < test.writes.size(); ++i) {
            const Write& write = test.writes[i];
            ASSERT_TRUE(manager.NewVersion(write.place, write.full, &write.region));
            // i + 1 counts the writes made so far, so a value of 2 synchronizes place 1 right
            // after the second write. Place 1 then holds version 2 and lacks only r3.
            if (int(i + 1) == test.syncedAfterWrite)
                manager.SetSynchronized(1);
        }
        int length = 0;
        // The chain length is counted by walking the entries. The full-write case expects 1,
        // because a full write leaves one full entry rather than adding a fourth.
        for (auto* entry = manager.Chain(); entry; entry = entry->next)
            ++length;
        EXPECT_EQ(length, test.expectChainLength);
        // source starts at -1 so that an output NeedToUpdate never wrote fails the check against
        // place 0.
        int source = -1;
        bool full = false;
        Region region{};
        ASSERT_EQ(manager.NeedToUpdate(1, &source, &full, &region), test.expectUpdate);
        if (!test.expectUpdate)
            continue;
        EXPECT_EQ(source, 0);
        EXPECT_EQ(full, test.expectFull);
        // Comparing the bytes works for both RECT and D3DBOX, since each is a plain struct of
        // integers.
        EXPECT_EQ(0, std::memcmp(&region, &test.expectRegion, sizeof(Region)));
    }
}

TYPED_TEST(CopyVersions, NewestPlaceTieBreakAndPlaceLimits)
{
    using S = Shape<TypeParam>;
    TypeParam manager;
    manager.SetSurfaceRegion(S::Make(0, 0, 8, 8));
    EXPECT_EQ(manager.NewestVersion(nullptr), 0u);
    EXPECT_EQ(manager.PlaceCount(), 1);
    // Five full writes bring place 0 to version 5. Synchronizing then raises places 1 and 3 to
    // version 5 as well.
    for (int i = 0; i < 5; ++i)
        manager.NewVersion(0, true, nullptr);
    manager.SetSynchronized(1);
    manager.SetSynchronized(3);
    int place = -1;
    EXPECT_EQ(manager.NewestVersion(&place), 5u);
    EXPECT_EQ(place, 1) << "places 0 and 1 at 5: OpenGL copy 0 wins";
    // Once place 1 is invalidated, place 0 is reported ahead of place 3 even though both hold
    // version 5.
    manager.SetInvalidated(1, false);
    EXPECT_EQ(manager.NewestVersion(&place), 5u);
    EXPECT_EQ(place, 0) << "the system copy wins over later places";

    // A place beyond the copies is refused, never a crash.
    int source = 0;
    bool full = false;
    typename TypeParam::Region region{};
    // Place 5 lies beyond the places the manager tracks. The write is refused and the newest
    // version stays at 5.
    EXPECT_FALSE(manager.NewVersion(5, true, nullptr));
    EXPECT_FALSE(manager.NeedToUpdate(5, &source, &full, &region));
    EXPECT_FALSE(manager.SetSynchronized(-1));
    EXPECT_EQ(manager.NewestVersion(nullptr), 5u);

    // Invalidating the tail shrinks the places in use back to the last one held.
    manager.SetInvalidated(2, true);
    EXPECT_EQ(manager.PlaceCount(), 1);
}

// Random partial and full writes and refreshes on every place, each place
// keeping its own pixels: a place refreshed as the manager says must equal
// the newest place pixel for pixel, and every pixel changed since the stale
// version must lie in the region it was told to copy.
TYPED_TEST(CopyVersions, RefreshesCoverEveryChangedPixel)
{
    using S = Shape<TypeParam>;
    using Region = typename TypeParam::Region;
    constexpr int kSide = 8;
    constexpr int kDepth = S::kDepth;
    constexpr int kPixels = kSide * kSide * kDepth;
    const Region whole = S::Make(0, 0, kSide, kSide, 0, kDepth);

    for (unsigned seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        TypeParam manager;
        manager.SetSurfaceRegion(whole);
        // Five places each keep their own pixels. writtenBy records the version that last wrote
        // each pixel, whichever place made it.
        std::vector<std::vector<uint32_t>> pixels(5, std::vector<uint32_t>(kPixels, 0));
        std::vector<uint32_t> writtenBy(kPixels, 0);
        // x varies fastest, then y, then z. For example, (1, 2, 3) gives (3 × 8 + 2) × 8 + 1 =
        // 209.
        auto index = [](int x, int y, int z) { return (z * kSide + y) * kSide + x; };

        // refresh follows the manager's answer: it copies the told region from the source and then
        // marks the place synchronized. Along the way it checks that every pixel written after the
        // place's old version lies inside that region.
        auto refresh = [&](int place) {
            int source = -1;
            bool full = false;
            Region region{};
            uint32_t held = manager.VersionOf(place);
            if (!manager.NeedToUpdate(place, &source, &full, &region))
                return;
            ASSERT_EQ(manager.VersionOf(source), manager.NewestVersion(nullptr));
            for (int z = 0; z < kDepth; ++z)
                for (int y = 0; y < kSide; ++y)
                    for (int x = 0; x < kSide; ++x) {
                        bool inside = full || S::Inside(region, x, y, z);
                        int at = index(x, y, z);
                        // A place at version 0 holds nothing meaningful, so there is no older
                        // version to compare writes against.
                        if (held != 0 && writtenBy[at] > held) {
                            ASSERT_TRUE(inside) << "pixel " << x << "," << y << "," << z << " left stale";
                        }
                        if (inside)
                            pixels[place][at] = pixels[source][at];
                    }
            manager.SetSynchronized(place);
        };

        for (int step = 0; step < 300; ++step) {
            int place = int(random() % 5);
            // Refreshing before writing makes a partial write land on current pixels. Otherwise
            // pixels outside the region would keep an older version's values.
            refresh(place);
            if (random() % 3 == 0)
                continue; // a read only
            bool full = random() % 8 == 0;
            int l = int(random() % kSide), t = int(random() % kSide), f = int(random() % kDepth);
            // The right edge falls between l + 1 and kSide, so the region is never empty and never
            // leaves the image. For example, l = 5 gives r = 6 + (0..2), that is 6 to 8.
            int r = l + 1 + int(random() % (kSide - l)), b = t + 1 + int(random() % (kSide - t));
            // The same holds for slices. With kDepth 1, f is always 0 and back is always 1.
            int back = f + 1 + int(random() % (kDepth - f));
            Region region = full ? whole : S::Make(l, t, r, b, UINT(f), UINT(back));
            ASSERT_TRUE(manager.NewVersion(place, full, &region));
            uint32_t version = manager.VersionOf(place);
            for (int z = 0; z < kDepth; ++z)
                for (int y = 0; y < kSide; ++y)
                    for (int x = 0; x < kSide; ++x)
                        if (S::Inside(region, x, y, z)) {
                            // The value encodes both the version and the index, and the index is
                            // below 1000. No two versions can therefore write equal pixels, and a
                            // stale copy always shows.
                            pixels[place][index(x, y, z)] = version * 1000u + uint32_t(index(x, y, z));
                            writtenBy[index(x, y, z)] = version;
                        }
            // Owners drop a copy only while another holds the newest pixels.
            int dropped = int(random() % 5);
            int newestPlace = 0;
            manager.NewestVersion(&newestPlace);
            if (random() % 4 == 0 && manager.VersionOf(dropped) != manager.VersionOf(newestPlace))
                manager.SetInvalidated(dropped, false);
            // Places at version 0 are filled with a marker, so a refresh that copies too little
            // shows up as a mismatch.
            for (int other = 0; other < 5; ++other)
                if (manager.VersionOf(other) == 0)
                    std::fill(pixels[other].begin(), pixels[other].end(), 0xBAD);
            int newest = 0;
            manager.NewestVersion(&newest);
            int check = int(random() % 5);
            refresh(check);
            // After its refresh, the checked place must match the newest place on every pixel.
            ASSERT_EQ(pixels[check], pixels[newest]) << "place " << check << " after step " << step;
        }
    }
}

} // namespace
