// Surfaces in system memory: the lock protocol over copy versions, the
// rectangles a game may lock (every byte it may write lies inside the
// copy), sizes refused without wrapping, the description, the container
// query and device contexts.
#include "common/comobject.h"
#include "common/guids.h"
#include "d3d9/device/deviceResources.h"
#include "d3d9/resources/surface9.h"
#include "memory_test_support.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The bytes of the system copy's block outside the copy itself, which
// nothing may write.
struct Guards {
    // The bytes before and after the copy within its allocation are filled with 0xCD, so any stray
    // write through a lock shows up in Intact. The allocation has to exist first, hence the
    // MakeSureSurfaceBufferAllocated call.
    explicit Guards(Direct3DSurface9Imp& surface) : surface(surface)
    {
        EXPECT_TRUE(surface.MakeSureSurfaceBufferAllocated());
        auto* block = static_cast<unsigned char*>(surface.SurfaceAllocation());
        SIZE_T blockSize = Com_BlockSize(block);
        before = size_t(surface.SurfaceData() - block);
        after = blockSize - before - surface.Layout().size;
        std::memset(block, 0xCD, before);
        std::memset(surface.SurfaceData() + surface.Layout().size, 0xCD, after);
    }
    bool Intact() const
    {
        auto* block = static_cast<unsigned char*>(surface.SurfaceAllocation());
        const unsigned char* tail = surface.SurfaceData() + surface.Layout().size;
        for (size_t i = 0; i < before; ++i)
            if (block[i] != 0xCD)
                return false;
        for (size_t i = 0; i < after; ++i)
            if (tail[i] != 0xCD)
                return false;
        // Besides the guard bytes being unchanged, at least 16 bytes must follow the copy, so the
        // check also fails when the copy ends too close to the end of its block.
        return after >= 16;
    }
    Direct3DSurface9Imp& surface;
    size_t before = 0, after = 0;
};

struct PlainSurface {
    explicit PlainSurface(D3DFORMAT format, UINT width = 10, UINT height = 6)
    {
        PrepareMemoryManagers();
        // Only the pools are given to the surface. made keeps the result, so tests can expect
        // refusals instead of asserting success.
        made = surface.InitializeForPlainSurface(ResourceDevice{nullptr, &pools, nullptr}, width, height, format,
                                                 D3DPOOL_SYSTEMMEM);
    }
    DeviceResources pools;
    int wrapper = 0;
    Direct3DSurface9Imp surface{&wrapper};
    HRESULT made;
};

TEST(D3D9Surface, LockedRectanglesStayInsideTheCopy)
{
    struct Case {
        const char* name;
        D3DFORMAT format;
        RECT rect;
        HRESULT expected;
    };
    const Case cases[] = {
        {"whole", D3DFMT_A8R8G8B8, {0, 0, 10, 6}, S_OK},
        {"inner", D3DFMT_A8R8G8B8, {3, 2, 7, 5}, S_OK},
        {"bottom right pixel", D3DFMT_R5G6B5, {9, 5, 10, 6}, S_OK},
        {"empty", D3DFMT_A8R8G8B8, {2, 2, 2, 4}, D3DERR_INVALIDCALL},
        {"inverted", D3DFMT_A8R8G8B8, {6, 4, 2, 1}, D3DERR_INVALIDCALL},
        {"outside", D3DFMT_A8R8G8B8, {8, 0, 12, 2}, D3DERR_INVALIDCALL},
        {"negative", D3DFMT_L8, {-4, 0, 2, 2}, D3DERR_INVALIDCALL},
        {"DXT1 last blocks", D3DFMT_DXT1, {8, 4, 10, 6}, S_OK},
        {"DXT5 first block", D3DFMT_DXT5, {0, 0, 4, 4}, S_OK},
        {"DXT1 off the grid", D3DFMT_DXT1, {2, 0, 6, 4}, D3DERR_INVALIDCALL},
        {"DXT5 inner edge off the grid", D3DFMT_DXT5, {0, 0, 4, 3}, D3DERR_INVALIDCALL},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        PlainSurface plain(test.format);
        ASSERT_EQ(plain.made, S_OK);
        Direct3DSurface9Imp& surface = plain.surface;
        Guards guards(surface);
        D3DLOCKED_RECT locked = {};
        ASSERT_EQ(surface.LockRect(&locked, &test.rect, 0), test.expected);
        if (test.expected != S_OK) {
            EXPECT_FALSE(surface.IsLocked());
            continue;
        }
        // Every byte the game may write for this rectangle.
        const SurfaceLayout& layout = surface.Layout();
        bool blocks = layout.compressed;
        // Compressed rows count block rows, and widths round up to whole blocks. DXT1 {8,4,10,6}
        // on 10x6 gives one row holding one 8-byte block; with pitch 24 it starts at 24 + 16 = 40
        // and ends at 48, exactly the copy's size. A8R8G8B8 {3,2,7,5} gives three rows of 16 bytes
        // with pitch 40.
        LONG rows = blocks ? (test.rect.bottom - test.rect.top + 3) / 4 : test.rect.bottom - test.rect.top;
        LONG rowBytes = blocks ? (test.rect.right - test.rect.left + 3) / 4 * 4 * LONG(layout.bytesPerPixel)
                               : (test.rect.right - test.rect.left) * LONG(layout.bytesPerPixel);
        auto* first = static_cast<unsigned char*>(locked.pBits);
        unsigned char* end = first + (rows - 1) * locked.Pitch + rowBytes;
        // The first and last bytes are checked against the copy's bounds before writing. Every row
        // is then filled with 0xAB, so the guards catch any overrun.
        EXPECT_GE(first, surface.SurfaceData());
        EXPECT_LE(end, surface.SurfaceData() + layout.size);
        for (LONG row = 0; row < rows; ++row)
            std::memset(first + row * locked.Pitch, 0xAB, size_t(rowBytes));
        EXPECT_EQ(surface.UnlockRect(), S_OK);
        EXPECT_TRUE(guards.Intact()) << "the game's writes stay inside the copy";
        D3DLOCKED_RECT again = {};
        // A read-only lock must succeed once the writable one is released, and while it is held
        // any further lock is refused.
        EXPECT_EQ(surface.LockRect(&again, nullptr, D3DLOCK_READONLY), S_OK);
        EXPECT_EQ(surface.LockRect(&again, nullptr, 0), D3DERR_INVALIDCALL) << "a second lock";
        EXPECT_EQ(surface.UnlockRect(), S_OK);
    }
}

TEST(D3D9Surface, LocksMakeVersionsOnlyWhenWritten)
{
    PlainSurface plain(D3DFMT_A8R8G8B8);
    ASSERT_EQ(plain.made, S_OK);
    Direct3DSurface9Imp& surface = plain.surface;
    D3DLOCKED_RECT locked = {};
    const RECT part = {2, 2, 4, 4};
    ASSERT_EQ(surface.LockRect(&locked, &part, 0), S_OK);
    EXPECT_EQ(surface.UnlockRect(), S_OK);
    // A write lock over part of the surface makes version 1. The chain marks that version as
    // partial, since only {2,2,4,4} may have changed.
    EXPECT_EQ(surface.Versions().NewestVersion(nullptr), 1u);
    ASSERT_NE(surface.Versions().Chain(), nullptr);
    EXPECT_FALSE(surface.Versions().Chain()->full);
    ASSERT_EQ(surface.LockRect(&locked, nullptr, D3DLOCK_READONLY), S_OK);
    EXPECT_EQ(surface.UnlockRect(), S_OK);
    EXPECT_EQ(surface.Versions().NewestVersion(nullptr), 1u) << "a read-only lock makes no version";
    // A discard lock covers the whole surface, so the version it makes is marked full.
    ASSERT_EQ(surface.LockRect(&locked, nullptr, D3DLOCK_DISCARD), S_OK);
    EXPECT_EQ(surface.UnlockRect(), S_OK);
    EXPECT_EQ(surface.Versions().NewestVersion(nullptr), 2u);
    EXPECT_TRUE(surface.Versions().Chain()->full);
    EXPECT_EQ(surface.UnlockRect(), S_OK) << "unlocking an unlocked surface is logged and answered";
    EXPECT_EQ(surface.Versions().NewestVersion(nullptr), 2u);
}

TEST(D3D9Surface, RefusedSurfacesAndQueries)
{
    // Each refused PlainSurface builds its own pools, so none of them counts in the pool checked
    // below.
    EXPECT_EQ(PlainSurface(D3DFMT_A32B32G32R32F, 65536, 65536).made, E_OUTOFMEMORY) << "size past 32 bits";
    EXPECT_EQ(PlainSurface(D3DFMT_A8R3G3B2).made, D3DERR_INVALIDCALL) << "no known pixel size";
    EXPECT_EQ(PlainSurface(D3DFMT_A8R8G8B8, 0, 4).made, D3DERR_INVALIDCALL);

    PlainSurface plain(D3DFMT_DXT1, 5, 3);
    ASSERT_EQ(plain.made, S_OK);
    Direct3DSurface9Imp& surface = plain.surface;
    D3DSURFACE_DESC desc = {};
    ASSERT_EQ(surface.GetDesc(&desc), S_OK);
    EXPECT_EQ(desc.Format, D3DFMT_DXT1);
    EXPECT_EQ(desc.Type, D3DRTYPE_SURFACE);
    EXPECT_EQ(desc.Pool, D3DPOOL_SYSTEMMEM);
    EXPECT_EQ(desc.Width, 5u);
    EXPECT_EQ(desc.Height, 3u);
    EXPECT_EQ(surface.GetDesc(nullptr), D3DERR_INVALIDCALL);
    // Creating the surface adds one resource to its system-memory pool.
    EXPECT_EQ(plain.pools.ResourcesInPool(D3DPOOL_SYSTEMMEM), 1u);

    void* container = &plain;
    // A plain surface has no container: the query fails and clears the pointer it was given.
    EXPECT_EQ(surface.GetContainer(&IID_IDirect3DTexture9, &container), E_NOINTERFACE);
    EXPECT_EQ(container, nullptr);
    EXPECT_EQ(surface.GetContainer(&IID_IDirect3DBaseTexture9, &container), E_NOINTERFACE);

    HDC dc = reinterpret_cast<HDC>(0x1234);
    // GetDC is refused and clears the handle as well.
    EXPECT_EQ(surface.GetDC(&dc), D3DERR_INVALIDCALL);
    EXPECT_EQ(dc, nullptr);

    D3DLOCKED_RECT locked = {};
    // A null locked-rectangle pointer is refused without taking the lock, so the next lock
    // succeeds.
    EXPECT_EQ(surface.LockRect(nullptr, nullptr, 0), D3DERR_INVALIDCALL);
    ASSERT_EQ(surface.LockRect(&locked, nullptr, 0), S_OK);
    EXPECT_EQ(locked.Pitch, 16) << "two DXT1 blocks a row";
    EXPECT_EQ(surface.UnlockRect(), S_OK);
}

} // namespace
