// Texture-level surfaces on the lane's real contexts: new levels start
// zero-filled in OpenGL, uploads move only what changed, GPU writes come
// back through LockRect around the game's own bytes, and the lock flags
// that read or version nothing.
#include "d3d9/device/deviceResources.h"
#include "d3d9/resources/surface9.h"
#include "d3d9_dxt_blocks.h"
#include "d3d9_gl_support.h"
#include "memory_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using d3dtest::TestDevice;

// The rectangles glTexSubImage2D was asked for, while a SubImageLog lives.
std::vector<RECT> gSubImages;
// Real TexSubImage2D entry, saved by SubImageLog; the logger forwards each call to it and the
// log's destructor writes it back.
PFNGLTEXSUBIMAGE2DPROC gRealTexSubImage2D = nullptr;

// Logs each upload as a RECT whose right and bottom are x + width and y + height, so 4 x 4 at (8,
// 2) logs {8, 2, 12, 6}. It then passes every argument on, so the texture still gets the bytes.
void LoggingTexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                          GLenum type, const void* pixels)
{
    gSubImages.push_back(RECT{x, y, x + width, y + height});
    gRealTexSubImage2D(target, level, x, y, width, height, format, type, pixels);
}

// While it lives, the lane profile's table calls the logger: construction empties gSubImages and
// installs it, and destruction restores the saved pointer. Only one may live at a time, since the
// saved pointer is a single global.
struct SubImageLog {
    SubImageLog() : table(D3DGL_MutableProfile(d3dtest::Lane())->functions)
    {
        gSubImages.clear();
        gRealTexSubImage2D = std::exchange(table.TexSubImage2D, LoggingTexSubImage2D);
    }
    ~SubImageLog() { table.TexSubImage2D = gRealTexSubImage2D; }
    D3DGLFunctions& table;
};

// A lone level: its own pools and a one-level TestLevels container on the device's contexts, with
// the surface initialised as that container's level. made keeps InitializeForTexture's HRESULT for
// each test to assert first. Pools and container are declared before the surface, so they are
// built before it and destroyed after it.
struct Level {
    Level(TestDevice& device, D3DFORMAT format, D3DPOOL pool, DWORD usage, UINT side = 16)
        : container(*device.contexts, 1)
    {
        PrepareMemoryManagers();
        // No device pointer, only this level's pools and the test device's contexts; width and
        // height are both side, 16 unless given.
        made = surface.InitializeForTexture(ResourceDevice{nullptr, &pools, device.contexts.get()}, &container, side,
                                            side, format, usage, pool, 0, GL_TEXTURE_2D);
    }
    DeviceResources pools;
    d3dtest::TestLevels container;
    int wrapper = 0;
    Direct3DSurface9Imp surface{&wrapper};
    HRESULT made;
};

bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Bytes a game might write: for block-compressed levels every block a
// solid colour of its own (OpenGL may hand such a level back encoded
// again, the same colours in other bytes).
std::vector<unsigned char> Pattern(const SurfaceLayout& layout)
{
    std::vector<unsigned char> pattern(layout.size);
    // Byte i is (i * 7 + 3) mod 256, so bytes 0, 1 and 2 hold 3, 10 and 17. Neighbours always
    // differ, which makes a shifted or swapped copy show.
    if (!layout.compressed) {
        for (size_t i = 0; i < pattern.size(); ++i)
            pattern[i] = static_cast<unsigned char>(i * 7 + 3);
        return pattern;
    }
    // A 4 x 4 block is taken as bytesPerPixel * 4 bytes; a 16-byte block has eight alpha bytes
    // before its colour bytes.
    size_t blockBytes = layout.bytesPerPixel * 4;
    for (size_t offset = 0; offset < pattern.size(); offset += blockBytes) {
        // Both colour endpoints get one value that changes with the block's offset, and the index
        // bytes stay zero, so every texel of the block decodes to that colour.
        unsigned char* colours = &pattern[offset] + (blockBytes == 16 ? 8 : 0);
        uint16_t colour = uint16_t(0x1234 + offset * 41);
        std::memcpy(colours, &colour, 2);
        std::memcpy(colours + 2, &colour, 2);
        if (blockBytes == 16)
            pattern[offset] = pattern[offset + 1] = static_cast<unsigned char>(offset * 3);
    }
    return pattern;
}

TEST(D3D9GL, TextureLevelsRoundTripThroughOpenGL)
{
    TestDevice device;
    const D3DGLCapabilities& caps = *device.contexts->Capabilities();
    std::vector<D3DFORMAT> formats = {D3DFMT_A8R8G8B8, D3DFMT_R5G6B5, D3DFMT_L8, D3DFMT_A8L8};
    if (caps.s3tc) {
        formats.push_back(D3DFMT_DXT1);
        formats.push_back(D3DFMT_DXT5);
    }
    const struct {
        D3DPOOL pool;
        DWORD usage;
    } pools[] = {{D3DPOOL_MANAGED, 0}, {D3DPOOL_DEFAULT, D3DUSAGE_DYNAMIC}};
    for (D3DFORMAT format : formats) {
        for (const auto& kind : pools) {
            SCOPED_TRACE(testing::Message() << "format " << format << " pool " << kind.pool);
            Level level(device, format, kind.pool, kind.usage);
            ASSERT_EQ(level.made, S_OK);
            Direct3DSurface9Imp& surface = level.surface;
            const SurfaceLayout& layout = surface.Layout();
            D3DLOCKED_RECT locked = {};
            ASSERT_EQ(surface.LockRect(&locked, nullptr, 0), S_OK);
            // A new level is zeros (read back from OpenGL when uncompressed).
            std::vector<unsigned char> zeros(layout.size, 0);
            EXPECT_EQ(std::memcmp(locked.pBits, zeros.data(), layout.size), 0);
            std::vector<unsigned char> pattern = Pattern(layout);
            std::memcpy(locked.pBits, pattern.data(), layout.size);
            ASSERT_EQ(surface.UnlockRect(), S_OK);
            // Brings OpenGL copy 0 up to date with the pattern; the R5G6B5 check then asks OpenGL
            // which internal format that upload chose.
            ASSERT_TRUE(surface.EnsureOpenGLObjectDataIsCurrent(0));
            if (format == D3DFMT_R5G6B5) {
                GLint held = 0;
                device.contexts->GetContextCacheForThisThread()->GL().GetTexLevelParameteriv(
                    GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &held);
                EXPECT_EQ(held, caps.rgb565 ? GL_RGB565 : GL_RGB5) << "all six bits of green where OpenGL has them";
            }
            // The GPU copy is declared newer: the next lock reads it back.
            ASSERT_TRUE(surface.OpenGLObjectDataUpdated(true, nullptr, 0));
            // Poisons the system-memory bytes with 0xEE, so the comparisons below pass only if the
            // read-only lock refetched the level from OpenGL.
            std::memset(surface.SurfaceData(), 0xEE, layout.size);
            ASSERT_EQ(surface.LockRect(&locked, nullptr, D3DLOCK_READONLY), S_OK);
            if (layout.compressed) {
                const auto* back = static_cast<const uint8_t*>(locked.pBits);
                // Both sides are decoded with the level's own width and pitch, so compressed data
                // is judged by its texels rather than its bytes.
                int side = int(surface.Desc().Width), pitch = int(layout.pitch);
                EXPECT_TRUE(d3dtest::DecodeLevel(format, side, side, back, pitch) ==
                            d3dtest::DecodeLevel(format, side, side, pattern.data(), pitch));
            } else if (format == D3DFMT_R5G6B5 && !caps.rgb565) {
                // Without GL_RGB565 OpenGL keeps five bits of green: the
                // lowest one may come back changed.
                const auto* back = static_cast<const uint16_t*>(locked.pBits);
                const auto* sent = reinterpret_cast<const uint16_t*>(pattern.data());
                // 0xFFDF clears bit 5, the lowest of R5G6B5's green bits 5 to 10. So 0x0020 and
                // 0x0000 compare equal, while any change in red, blue or the upper green bits
                // fails.
                for (UINT i = 0; i < layout.size / 2; ++i)
                    ASSERT_EQ(back[i] & 0xFFDF, sent[i] & 0xFFDF) << i;
            } else {
                EXPECT_EQ(std::memcmp(locked.pBits, pattern.data(), layout.size), 0);
            }
            ASSERT_EQ(surface.UnlockRect(), S_OK);
        }
    }
    EXPECT_EQ(device.contexts->GetContextCacheForThisThread()->CheckCacheIntegrity(), 0);
}

// Three partial locks of a managed 16 x 16 level, each followed by one upload: the first upload
// carries the whole level, later ones only the rectangle locked.
TEST(D3D9GL, TextureLevelUploadsMoveWhatChanged)
{
    TestDevice device;
    const RECT r1 = {0, 0, 4, 4}, r2 = {8, 2, 12, 6}, r3 = {4, 10, 6, 12};
    const RECT whole = {0, 0, 16, 16};
    const RECT* rects[] = {&r1, &r2, &r3};
    const RECT* expected[] = {&whole, &r2, &r3};
    for (D3DFORMAT format : {D3DFMT_A8R8G8B8, D3DFMT_R5G6B5, D3DFMT_L8, D3DFMT_A8L8}) {
        SCOPED_TRACE(testing::Message() << "format " << format);
        Level level(device, format, D3DPOOL_MANAGED, 0);
        ASSERT_EQ(level.made, S_OK);
        Direct3DSurface9Imp& surface = level.surface;
        SubImageLog log;
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            D3DLOCKED_RECT locked = {};
            ASSERT_EQ(surface.LockRect(&locked, rects[i], 0), S_OK);
            ASSERT_EQ(surface.UnlockRect(), S_OK);
            // Cleared after each unlock, so only uploads made by EnsureOpenGLObjectDataIsCurrent
            // are counted.
            gSubImages.clear();
            ASSERT_TRUE(surface.EnsureOpenGLObjectDataIsCurrent(0));
            ASSERT_EQ(gSubImages.size(), 1u);
            EXPECT_TRUE(SameRect(gSubImages[0], *expected[i]))
                << gSubImages[0].left << "," << gSubImages[0].top << "," << gSubImages[0].right << ","
                << gSubImages[0].bottom;
        }
        // One dirty rectangle per lock is still listed after the uploads.
        EXPECT_EQ(level.container.DirtyRects().size(), 3u);
    }
}

TEST(D3D9GL, GPUWritesAreReadBackAroundTheGamesBytes)
{
    TestDevice device;
    Level level(device, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, 0);
    ASSERT_EQ(level.made, S_OK);
    Direct3DSurface9Imp& surface = level.surface;
    D3DLOCKED_RECT locked = {};
    ASSERT_EQ(surface.LockRect(&locked, nullptr, 0), S_OK);
    std::memset(locked.pBits, 0x11, surface.Layout().size);
    ASSERT_EQ(surface.UnlockRect(), S_OK);
    ASSERT_TRUE(surface.EnsureOpenGLObjectDataIsCurrent(0));

    // A clear of a sub-rectangle through a framebuffer object.
    OpenGLContextCache* cache = device.contexts->GetContextCacheForThisThread();
    const D3DGLFunctions& gl = cache->GL();
    FramebufferAttachment attachment;
    attachment.name = level.container.OpenGLTexture(0);
    attachment.textureTarget = GL_TEXTURE_2D;
    attachment.descriptor = Framebuffer_TextureDescriptor(GL_TEXTURE_2D, 0);
    const FramebufferAttachment* colors[4] = {&attachment, nullptr, nullptr, nullptr};
    bool complete = false;
    cache->Framebuffers().GetFramebuffer(colors, nullptr, nullptr, &complete);
    ASSERT_TRUE(complete);
    const RECT cleared = {4, 2, 10, 7};
    gl.Enable(GL_SCISSOR_TEST);
    gl.Scissor(cleared.left, cleared.top, cleared.right - cleared.left, cleared.bottom - cleared.top);
    gl.ClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Disable(GL_SCISSOR_TEST);
    gl.ClearColor(0, 0, 0, 0);
    // Declares the GPU change over just the cleared rectangle, so a read-back can merge that area
    // into the game's 0x11 bytes.
    ASSERT_TRUE(surface.OpenGLObjectDataUpdated(false, &cleared, 0));

    // Discard reads nothing back.
    ASSERT_EQ(surface.LockRect(&locked, nullptr, D3DLOCK_DISCARD | D3DLOCK_READONLY), S_OK);
    // Index 2 * 16 + 4 is row 2, column 4: the top-left texel of the cleared area, still holding
    // the game's bytes.
    EXPECT_EQ(static_cast<uint32_t*>(locked.pBits)[2 * 16 + 4], 0x11111111u);
    ASSERT_EQ(surface.UnlockRect(), S_OK);
    ASSERT_EQ(surface.LockRect(&locked, nullptr, D3DLOCK_READONLY), S_OK);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            bool inside = x >= cleared.left && x < cleared.right && y >= cleared.top && y < cleared.bottom;
            uint32_t pixel = static_cast<uint32_t*>(locked.pBits)[y * 16 + x];
            // Inside the 6 x 5 cleared block the A8R8G8B8 value must be 0xFFFF0000, the clear's
            // opaque red; everywhere else the 0x11 bytes stay.
            ASSERT_EQ(pixel, inside ? 0xFFFF0000u : 0x11111111u) << x << "," << y;
        }
    ASSERT_EQ(surface.UnlockRect(), S_OK);
    uint32_t newest = surface.Versions().NewestVersion(nullptr);
    EXPECT_EQ(newest, 2u) << "read-only locks make no version";

    // A default-pool level that is not dynamic cannot be locked.
    Level fixed(device, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, 0);
    ASSERT_EQ(fixed.made, S_OK);
    // Seeded with pitch 7 and a non-null pointer, so the expectations below prove the refused lock
    // zeroed both fields.
    locked = D3DLOCKED_RECT{7, &locked};
    EXPECT_EQ(fixed.surface.LockRect(&locked, nullptr, 0), D3DERR_DRIVERINVALIDCALL);
    EXPECT_EQ(locked.Pitch, 0);
    EXPECT_EQ(locked.pBits, nullptr);
    EXPECT_FALSE(fixed.surface.EnsureOpenGLObjectDataIsCurrent(4)) << "no fifth OpenGL copy";
    // The test's own clear went around the cache: its scissor box is recorded.
    GLint box[4];
    gl.GetIntegerv(GL_SCISSOR_BOX, box);
    // Copies OpenGL's scissor box into mScissorBox, so the cache's record matches the direct
    // Scissor call before the integrity check.
    std::memcpy(cache->mScissorBox, box, sizeof(box));
    EXPECT_EQ(cache->CheckCacheIntegrity(), 0);
}

} // namespace
