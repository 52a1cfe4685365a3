// Transfers between surfaces on the lane's real contexts, as the device's
// copy methods use them: system copy to system copy, system copy into a
// texture level, OpenGL to OpenGL with glCopyTexSubImage2D, compressed
// levels by whole blocks, and the copy between two OpenGL copies of one
// level on the GPU. Each destination is checked pixel by pixel, around
// the rectangle too.
#include "d3d9_dxt_blocks.h"
#include "d3d9_gl_support.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using d3dtest::CountingGL;
using d3dtest::Rgba;
using d3dtest::TestDevice;
using d3dtest::TestSurface;
using d3dtest::TestTexture;

// Byte i of the level is written as i*7 + seed across Layout().size, which treats the
// whole-surface lock as one contiguous run. Different seeds make source and destination bytes
// differ.
void Fill(Direct3DSurface9Imp& surface, uint8_t seed)
{
    D3DLOCKED_RECT locked = {};
    ASSERT_EQ(surface.LockRect(&locked, nullptr, 0), S_OK);
    for (UINT i = 0; i < surface.Layout().size; ++i)
        static_cast<uint8_t*>(locked.pBits)[i] = uint8_t(i * 7 + seed);
    ASSERT_EQ(surface.UnlockRect(), S_OK);
}

// The surface's pixels as the game would lock them.
std::vector<uint8_t> Contents(Direct3DSurface9Imp& surface)
{
    D3DLOCKED_RECT locked = {};
    EXPECT_EQ(surface.LockRect(&locked, nullptr, D3DLOCK_READONLY), S_OK);
    // Exactly Layout().size bytes are copied from a read-only lock, which makes no new version.
    std::vector<uint8_t> bytes(static_cast<uint8_t*>(locked.pBits),
                               static_cast<uint8_t*>(locked.pBits) + surface.Layout().size);
    EXPECT_EQ(surface.UnlockRect(), S_OK);
    return bytes;
}

// `after` is `before` with `to` replaced by `from` of `source`.
void ExpectCopied(const std::vector<uint8_t>& before, const std::vector<uint8_t>& source,
                  const std::vector<uint8_t>& after, int bytesPerPixel, int sourceWidth, int destWidth, int height,
                  const RECT& from, const RECT& to)
{
    // Rows are taken as width times bytesPerPixel with no padding. With from {1,2,6,5} and to
    // {3,0,8,3}, destination pixel (3,0) must equal source (1,2) and (7,2) must equal source
    // (5,4); every other pixel must keep its old bytes.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < destWidth; ++x) {
            bool inside = x >= to.left && x < to.right && y >= to.top && y < to.bottom;
            const uint8_t* expected =
                inside ? &source[size_t((y - to.top + from.top) * sourceWidth + x - to.left + from.left) *
                                 bytesPerPixel]
                       : &before[size_t(y * destWidth + x) * bytesPerPixel];
            ASSERT_EQ(std::memcmp(&after[size_t(y * destWidth + x) * bytesPerPixel], expected, size_t(bytesPerPixel)),
                      0)
                << x << "," << y << (inside ? " inside" : " outside");
        }
}

TEST(D3D9GL, TransfersMoveTheRectangleAndNothingElse)
{
    TestDevice device;
    // Both rectangles are 5 by 3 pixels, so no road needs scaling. from lies inside the 8x6 source
    // and to inside the 8x8 destination.
    const RECT from = {1, 2, 6, 5}, to = {3, 0, 8, 3};
    enum class Road { SystemToSystem, SystemToTexture, TextureToTexture, RenderbufferToTexture };
    const struct {
        const char* name;
        Road road;
        const char* counted; // the GL call the road goes through
    } cases[] = {
        {"plain to plain", Road::SystemToSystem, nullptr},
        {"plain to texture level", Road::SystemToTexture, "TexSubImage2D"},
        {"texture level to texture level", Road::TextureToTexture, "CopyTexSubImage2D"},
        {"renderbuffer to texture level", Road::RenderbufferToTexture, "CopyTexSubImage2D"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        TestSurface plainSource, plainDest, renderbuffer;
        // Every road builds fresh surfaces and textures, so one road's results never reach the
        // next.
        TestTexture textureSource(device, 8, 1, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
        TestTexture textureDest(device, 8, 1, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
        ASSERT_EQ(plainSource->InitializeForPlainSurface(device.ForResources(), 8, 6, D3DFMT_A8R8G8B8,
                                                         D3DPOOL_SYSTEMMEM),
                  S_OK);
        ASSERT_EQ(plainDest->InitializeForPlainSurface(device.ForResources(), 8, 8, D3DFMT_A8R8G8B8,
                                                       D3DPOOL_SYSTEMMEM),
                  S_OK);
        Fill(*plainSource, 3);
        Fill(*plainDest, 101);
        Fill(textureSource[0], 3);
        Fill(textureDest[0], 101);
        // The destination level gets its OpenGL copy before the transfer, so the texture roads
        // write into an existing OpenGL texture.
        ASSERT_TRUE(textureDest[0].EnsureOpenGLObjectDataIsCurrent(0));
        Direct3DSurface9Imp* source = &*plainSource;
        Direct3DSurface9Imp* dest = &*plainDest;
        std::vector<uint8_t> sourceBytes;
        int sourceWidth = 8;
        switch (test.road) {
        case Road::SystemToSystem: break;
        case Road::SystemToTexture: dest = &textureDest[0]; break;
        case Road::TextureToTexture:
            source = &textureSource[0];
            dest = &textureDest[0];
            ASSERT_TRUE(source->EnsureOpenGLObjectDataIsCurrent(0));
            break;
        case Road::RenderbufferToTexture:
            // The renderbuffer matches the plain source in size, so it takes all of its pixels in
            // one transfer. It is then made current in OpenGL so it can act as the source.
            ASSERT_EQ(renderbuffer->InitializeRenderbuffer(device.ForResources(), 8, 6, D3DFMT_A8R8G8B8,
                                                           D3DMULTISAMPLE_NONE, 0, 0, 1),
                      S_OK);
            // The plain surface's pixels into the renderbuffer first.
            ASSERT_EQ(plainSource->TransferToDifferentSurface(*renderbuffer, RECT{0, 0, 8, 6}, RECT{0, 0, 8, 6}),
                      S_OK);
            ASSERT_TRUE(renderbuffer->EnsureOpenGLObjectDataIsCurrent(0));
            source = &*renderbuffer;
            dest = &textureDest[0];
            break;
        }
        // The expected bytes always come from the plain source. The texture source is 8 wide with
        // the same seed, and Fill's pattern depends only on the byte index, so its first six rows,
        // which hold from, match the plain copy byte for byte.
        sourceBytes = Contents(*plainSource);
        // These bytes are taken before the transfer, so ExpectCopied can check that pixels outside
        // to keep them.
        std::vector<uint8_t> before = Contents(*dest);
        HRESULT result;
        {
            // Only GL calls made inside this scope are counted, which leaves out the reads done by
            // Contents.
            CountingGL counting;
            // The OpenGL-to-OpenGL transfer is called on the destination, with the source as its
            // argument; the other two roads are called on the source. The renderbuffer road goes
            // through the OpenGL-to-OpenGL call too.
            result = test.road == Road::SystemToSystem     ? source->TransferToDifferentSurface(*dest, from, to)
                     : test.road == Road::SystemToTexture ? source->TransferToOpenGLTextureInDifferentSurface(
                                                                *dest, from, to)
                                                           : dest->TransferBetweenOpenGLTexturesInDifferentSurfaces(
                                                                 *source, from, to);
            if (test.counted) {
                EXPECT_EQ(counting[test.counted], 1);
                EXPECT_EQ(counting["GetTexImage"] + counting["ReadPixels"], 0) << "no read-back on the way";
            }
        }
        ASSERT_EQ(result, S_OK);
        // The destination's newest pixels are in OpenGL for every road but
        // the first: locking reads them back.
        ExpectCopied(before, sourceBytes, Contents(*dest), 4, sourceWidth, 8, 8, from, to);
    }
    // After every road the context cache must still match the OpenGL state.
    EXPECT_EQ(device.Cache().CheckCacheIntegrity(), 0);
}

TEST(D3D9GL, RefusedTransfersMoveNothing)
{
    TestDevice device;
    TestSurface a, b, other;
    ASSERT_EQ(a->InitializeForPlainSurface(device.ForResources(), 8, 8, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM), S_OK);
    ASSERT_EQ(b->InitializeForPlainSurface(device.ForResources(), 8, 8, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM), S_OK);
    ASSERT_EQ(other->InitializeForPlainSurface(device.ForResources(), 8, 8, D3DFMT_R5G6B5, D3DPOOL_SYSTEMMEM), S_OK);
    Fill(*a, 1);
    Fill(*b, 2);
    std::vector<uint8_t> before = Contents(*b);
    uint32_t version = b->Versions().NewestVersion(nullptr);
    // Each case breaks one rule: the same surface at both ends, differing formats, rectangles of
    // different sizes with no stretching, a source rectangle reaching x = 9 past the 8-pixel
    // width, a destination starting at -1, and an empty rectangle.
    const struct {
        const char* name;
        Direct3DSurface9Imp* dest;
        RECT from, to;
    } cases[] = {
        {"one surface", &*a, {0, 0, 2, 2}, {4, 4, 6, 6}},
        {"formats differ", &*other, {0, 0, 2, 2}, {0, 0, 2, 2}},
        {"sizes differ", &*b, {0, 0, 2, 2}, {0, 0, 3, 2}},
        {"source outside", &*b, {7, 0, 9, 2}, {0, 0, 2, 2}},
        {"destination outside", &*b, {0, 0, 2, 2}, {-1, 0, 1, 2}},
        {"empty", &*b, {2, 2, 2, 4}, {2, 2, 2, 4}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Both system-memory transfer paths must refuse every case.
        EXPECT_EQ(a->TransferToDifferentSurface(*test.dest, test.from, test.to), D3DERR_INVALIDCALL);
        EXPECT_EQ(a->TransferToOpenGLTextureInDifferentSurface(*test.dest, test.from, test.to), D3DERR_INVALIDCALL);
    }
    // b's bytes and its newest version must be unchanged, so a refused transfer neither writes nor
    // makes a version.
    EXPECT_EQ(Contents(*b), before);
    EXPECT_EQ(b->Versions().NewestVersion(nullptr), version);
}

// Compressed levels move whole 4x4 blocks; a rectangle off the block grid
// (UpdateTexture's halving reaches them) takes the blocks it touches.
TEST(D3D9GL, CompressedTransfersMoveWholeBlocks)
{
    TestDevice device;
    if (!device.contexts->Capabilities()->s3tc)
        GTEST_SKIP() << "no S3TC on this context";
    // Every block a solid colour of its own, so that blocks can be told
    // apart by colour alone, however OpenGL encodes them again.
    auto paint = [](Direct3DSurface9Imp& surface, uint16_t seed) {
        D3DLOCKED_RECT locked = {};
        ASSERT_EQ(surface.LockRect(&locked, nullptr, 0), S_OK);
        const SurfaceLayout& layout = surface.Layout();
        int blockBytes = int(layout.bytesPerPixel) * 4;
        for (UINT offset = 0; offset < layout.size; offset += UINT(blockBytes)) {
            uint8_t* block = static_cast<uint8_t*>(locked.pBits) + offset;
            std::memset(block, 0, size_t(blockBytes));
            uint8_t* colours = blockBytes == 16 ? block + 8 : block;
            uint16_t colour = uint16_t(seed + offset * 37);
            std::memcpy(colours, &colour, 2);
            std::memcpy(colours + 2, &colour, 2);
            if (blockBytes == 16)
                block[0] = block[1] = uint8_t(offset);
        }
        ASSERT_EQ(surface.UnlockRect(), S_OK);
    };
    const struct {
        const char* name;
        D3DFORMAT format;
        bool intoTexture;
        // fromBlocks and toBlocks are the rectangles widened to whole blocks, which is what
        // actually moves. DXT5 {5,1,7,3} touches only the block at {4,0,8,4}, and its destination
        // {1,5,3,7} only the block at {0,4,4,8}.
        RECT from, to, fromBlocks, toBlocks;
    } cases[] = {
        {"DXT1 on the grid, system copies", D3DFMT_DXT1, false, {4, 0, 8, 4}, {0, 4, 4, 8}, {4, 0, 8, 4}, {0, 4, 4, 8}},
        {"DXT5 off the grid, system copies", D3DFMT_DXT5, false, {5, 1, 7, 3}, {1, 5, 3, 7}, {4, 0, 8, 4},
         {0, 4, 4, 8}},
        {"DXT1 into a texture level", D3DFMT_DXT1, true, {0, 4, 8, 8}, {0, 0, 8, 4}, {0, 4, 8, 8}, {0, 0, 8, 4}},
        {"DXT5 off the grid into a texture level", D3DFMT_DXT5, true, {1, 1, 3, 3}, {5, 5, 7, 7}, {0, 0, 4, 4},
         {4, 4, 8, 8}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        TestSurface source, plainDest;
        TestTexture texture(device, 8, 1, test.format, D3DPOOL_MANAGED);
        ASSERT_EQ(source->InitializeForPlainSurface(device.ForResources(), 8, 8, test.format, D3DPOOL_SYSTEMMEM),
                  S_OK);
        ASSERT_EQ(plainDest->InitializeForPlainSurface(device.ForResources(), 8, 8, test.format, D3DPOOL_SYSTEMMEM),
                  S_OK);
        Direct3DSurface9Imp& dest = test.intoTexture ? texture[0] : *plainDest;
        paint(*source, 0x1234);
        paint(dest, 0x4321);
        int pitch = int(source->Layout().pitch);
        // Pixels are compared after decoding. Source and destination share format and size, so one
        // pitch serves both.
        std::vector<Rgba> sourceColours = d3dtest::DecodeLevel(test.format, 8, 8, Contents(*source).data(), pitch);
        std::vector<Rgba> before = d3dtest::DecodeLevel(test.format, 8, 8, Contents(dest).data(), pitch);
        if (test.intoTexture) {
            ASSERT_EQ(source->TransferToOpenGLTextureInDifferentSurface(dest, test.from, test.to), S_OK);
            // OpenGL holds the newest pixels: the lock reads them back.
        } else {
            ASSERT_EQ(source->TransferToDifferentSurface(dest, test.from, test.to), S_OK);
        }
        std::vector<Rgba> after = d3dtest::DecodeLevel(test.format, 8, 8, Contents(dest).data(), pitch);
        const RECT& in = test.fromBlocks;
        const RECT& out = test.toBlocks;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                bool inside = x >= out.left && x < out.right && y >= out.top && y < out.bottom;
                // Inside the widened destination, each pixel must match the source pixel at the
                // same place within the widened source. Outside it, the pixel must keep the
                // destination's own earlier colour.
                const Rgba& expected = inside ? sourceColours[size_t((y - out.top + in.top) * 8 + x - out.left + in.left)]
                                              : before[size_t(y * 8 + x)];
                ASSERT_TRUE(after[size_t(y * 8 + x)] == expected) << x << "," << y;
            }
    }
}

// The newest pixels in OpenGL copy 0 reach another OpenGL copy of the same
// level on the GPU, never through system memory.
TEST(D3D9GL, OpenGLCopiesOfALevelAreRefreshedOnTheGPU)
{
    TestDevice device;
    TestTexture texture(device, 8, 1, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    ASSERT_EQ(texture.made, S_OK);
    Direct3DSurface9Imp& level = texture[0];
    Fill(level, 9);
    ASSERT_TRUE(level.EnsureOpenGLObjectDataIsCurrent(0));
    OpenGLContextCache& cache = device.Cache();
    const D3DGLFunctions& gl = cache.GL();
    // The rectangle is cleared through OpenGL alone, then the level is told that copy 0 changed
    // there, so copy 1 has to be refreshed from it.
    auto clear = [&](const RECT& rect, float red) {
        ASSERT_TRUE(level.BindAsRenderTarget(cache));
        cache.SetCapability(GL_SCISSOR_TEST, true);
        gl.Scissor(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
        const GLint box[4] = {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
        // The scissor box was set directly through gl.Scissor, so the cache's record of it is
        // updated to match; CheckCacheIntegrity compares that record at the end.
        std::memcpy(cache.mScissorBox, box, sizeof(box));
        gl.ClearColor(red, 0, 0, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.ClearColor(0, 0, 0, 0);
        cache.SetCapability(GL_SCISSOR_TEST, false);
        ASSERT_TRUE(level.OpenGLObjectDataUpdated(false, &rect, 0));
    };
    // The first clear paints the top-left 4x4 corner red while copy 1 does not exist yet.
    clear(RECT{0, 0, 4, 4}, 1.0f);
    {
        CountingGL counting;
        ASSERT_TRUE(level.EnsureOpenGLObjectDataIsCurrent(1));
        EXPECT_EQ(counting["CopyTexImage2D"], 1) << "a new copy is made whole";
        EXPECT_EQ(counting["GetTexImage"] + counting["TexSubImage2D"] + counting["TexImage2D"], 0);
    }
    // The second clear, to black, touches only {5,6,8,8}, so refreshing the existing copy 1 can be
    // limited to that area.
    const RECT second = {5, 6, 8, 8};
    clear(second, 0.0f);
    {
        CountingGL counting;
        ASSERT_TRUE(level.EnsureOpenGLObjectDataIsCurrent(1));
        EXPECT_EQ(counting["CopyTexSubImage2D"], 1) << "an existing one takes what changed";
        EXPECT_EQ(counting["GetTexImage"], 0);
    }
    // Locking reads copy 0's newest pixels back, while copy 1 is read straight from its own OpenGL
    // texture for the comparison.
    std::vector<uint8_t> expected = Contents(level);
    std::vector<uint8_t> copy(expected.size());
    cache.glBindTextureStage(GL_TEXTURE0, GL_TEXTURE_2D, texture.levels.OpenGLTexture(1));
    gl.GetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, copy.data());
    EXPECT_EQ(copy, expected);
    uint32_t pixel;
    // With GL_BGRA and GL_UNSIGNED_INT_8_8_8_8_REV, a pixel reads as 0xAARRGGBB. So (0,0), from
    // the red clear, is 0xFFFF0000, and (7,7), from the black one, is 0xFF000000.
    std::memcpy(&pixel, &copy[(0 * 8 + 0) * 4], 4);
    EXPECT_EQ(pixel, 0xFFFF0000u);
    std::memcpy(&pixel, &copy[(7 * 8 + 7) * 4], 4);
    EXPECT_EQ(pixel, 0xFF000000u);
    EXPECT_FALSE(level.EnsureOpenGLObjectDataIsCurrent(4)) << "no fifth OpenGL copy";
    EXPECT_EQ(cache.CheckCacheIntegrity(), 0);
}

} // namespace
