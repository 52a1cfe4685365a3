// Surface layouts in system memory: pitch, size and lock offsets of plain
// and block-compressed levels, the lock rectangles a game may ask for, and
// sizes that do not fit.
#include "d3d9/resources/surfaceLayout.h"

#include <gtest/gtest.h>

namespace {

// Pitch and size follow from the format: DXT1 stores 8 bytes and DXT5 16 bytes per 4x4 block, so
// DXT1 5x3 is two blocks across and one down, giving pitch 16 and size 16, and (4,0) lies one
// block in, at 8. Uncompressed pitches carry no padding: L8 7x2 has pitch 7, so (3,1) lands at 7 +
// 3 = 10.
TEST(SurfaceLayout, PitchSizeAndOffsets)
{
    const struct {
        D3DFORMAT format;
        bool compressed;
        UINT width, height;
        DWORD pitch, size;
        LONG left, top;
        uint32_t offset;
    } cases[] = {
        {D3DFMT_DXT1, true, 1, 1, 8, 8, 0, 0, 0},
        {D3DFMT_DXT1, true, 2, 2, 8, 8, 0, 0, 0},
        {D3DFMT_DXT1, true, 4, 4, 8, 8, 0, 0, 0},
        {D3DFMT_DXT1, true, 5, 3, 16, 16, 4, 0, 8},
        {D3DFMT_DXT1, true, 256, 256, 512, 32768, 8, 4, 512 + 16},
        {D3DFMT_DXT5, true, 5, 3, 32, 32, 4, 0, 16},
        {D3DFMT_DXT5, true, 256, 256, 1024, 65536, 8, 4, 1024 + 32},
        {D3DFMT_A8R8G8B8, false, 5, 3, 20, 60, 1, 2, 44},
        {D3DFMT_R5G6B5, false, 3, 3, 6, 18, 2, 1, 10},
        {D3DFMT_L8, false, 7, 2, 7, 14, 3, 1, 10},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << test.width << "x" << test.height << " format " << test.format);
        SurfaceLayout layout;
        ASSERT_EQ(SurfaceLayout_Compute(test.format, test.width, test.height, test.compressed, &layout),
                  SurfaceLayoutResult::Ok);
        EXPECT_EQ(layout.pitch, test.pitch);
        EXPECT_EQ(layout.size, test.size);
        EXPECT_EQ(SurfaceLayout_Offset(layout, test.left, test.top), test.offset);
    }
}

// 65536 x 65536 pixels of 16 bytes each need 2^36 bytes, more than a 32-bit size holds, so the
// layout is refused rather than wrapped.
TEST(SurfaceLayout, RefusedSizes)
{
    SurfaceLayout layout;
    EXPECT_EQ(SurfaceLayout_Compute(D3DFMT_A32B32G32R32F, 65536, 65536, false, &layout),
              SurfaceLayoutResult::TooLarge);
    EXPECT_EQ(SurfaceLayout_Compute(D3DFMT_A8R3G3B2, 4, 4, false, &layout), SurfaceLayoutResult::UnknownSize);
    EXPECT_EQ(layout.size, 0u) << "a refused layout is left untouched";
}

// The DXT1 layout of 10x6 is 3 by 2 blocks. Its lock rectangles must start on a multiple of 4 and
// end either on one or on the surface's own edge, so {8,4,10,6} passes and {0,0,6,4} fails. The
// plain layout only needs a non-empty rectangle inside the surface.
TEST(SurfaceLayout, LockRectangles)
{
    SurfaceLayout plain, blocks;
    ASSERT_EQ(SurfaceLayout_Compute(D3DFMT_A8R8G8B8, 10, 6, false, &plain), SurfaceLayoutResult::Ok);
    ASSERT_EQ(SurfaceLayout_Compute(D3DFMT_DXT1, 10, 6, true, &blocks), SurfaceLayoutResult::Ok);
    const struct {
        const char* name;
        RECT rect;
        bool plainValid, blocksValid;
    } cases[] = {
        {"whole", {0, 0, 10, 6}, true, true},
        {"empty", {2, 2, 2, 4}, false, false},
        {"inverted", {5, 4, 1, 1}, false, false},
        {"negative", {-1, 0, 4, 4}, false, false},
        {"past the right edge", {0, 0, 11, 4}, false, false},
        {"past the bottom", {0, 0, 4, 7}, false, false},
        {"off the block grid", {1, 0, 4, 4}, true, false},
        {"inner edge off the grid", {0, 0, 6, 4}, true, false},
        {"blocks reaching the odd edges", {8, 4, 10, 6}, true, true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(SurfaceLayout_LockRectValid(plain, 10, 6, test.rect), test.plainValid);
        EXPECT_EQ(SurfaceLayout_LockRectValid(blocks, 10, 6, test.rect), test.blocksValid);
    }
    // The edges are rounded outward to the block grid and clamped to the surface: {1,1,6,5} grows
    // to {0,0,8,8}, and its bottom is cut back to the height, 6.
    RECT widened = SurfaceLayout_WholeBlocks(10, 6, RECT{1, 1, 6, 5});
    EXPECT_EQ(widened.left, 0);
    EXPECT_EQ(widened.top, 0);
    EXPECT_EQ(widened.right, 8);
    EXPECT_EQ(widened.bottom, 6);
}

} // namespace
