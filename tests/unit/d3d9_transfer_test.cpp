// UpdateTexture and UpdateSurface on an in-process device: what reaches the
// default-pool texture's OpenGL levels (read back with glGetTexImage) is
// exactly the dirty region, halved per level, of levels matched by size;
// rectangles and points outside their surfaces are refused before anything
// moves.
#include "d3d9/device/deviceContexts.h"
#include "d3d9/resources/surfaceWrapper.h"
#include "d3d9/resources/texture9.h"
#include "d3d9/resources/volume9.h"
#include "d3d9_device_support.h"
#include "d3d9_gl_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

namespace {

using d3dtest::WithDevice;

// Opaque A8R8G8B8 words for white, red, green and blue, as the fills and expectations compare
// them.
constexpr DWORD kWhite = 0xFFFFFFFF, kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;


// Packs the generation at bit 20, the level at bit 16, the low byte of x at bits 8 to 15 and the
// low byte of y + z * 16 below, with alpha 0xFF. For example, Pattern(2, 1, 5, 3) is 0xFF210503.
// Adding z * 16 keeps each slice of an 8 x 8 x 4 volume apart, and a texel's generation and level
// show which write and which source level placed it.
DWORD Pattern(int generation, UINT level, UINT x, UINT y, UINT z = 0)
{
    return 0xFF000000u | DWORD(generation) << 20 | DWORD(level) << 16 | (x & 0xFF) << 8 | ((y + z * 16) & 0xFF);
}

// Every level of a texture written with `generation`'s pattern, without
// marking anything dirty.
void FillTexture(IDirect3DTexture9* texture, int generation)
{
    // Each level is locked with D3DLOCK_NO_DIRTY_UPDATE so the writes add no dirty rectangle. What
    // UpdateTexture moves afterwards can then be compared with the dirty rectangles the tests set.
    // Rows are stepped by locked.Pitch, not by width * 4.
    for (UINT level = 0; level < texture->GetLevelCount(); ++level) {
        D3DSURFACE_DESC desc;
        ASSERT_EQ(texture->GetLevelDesc(level, &desc), S_OK);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(texture->LockRect(level, &locked, nullptr, D3DLOCK_NO_DIRTY_UPDATE), S_OK);
        for (UINT y = 0; y < desc.Height; ++y) {
            auto* row = reinterpret_cast<DWORD*>(static_cast<unsigned char*>(locked.pBits) + y * locked.Pitch);
            for (UINT x = 0; x < desc.Width; ++x)
                row[x] = Pattern(generation, level, x, y);
        }
        // The unlock result is not checked.
        texture->UnlockRect(level);
    }
}

// A level of the texture's OpenGL copy, rows from the top, as ARGB words.
std::vector<DWORD> ReadGLLevel(Direct3DDevice9Imp& device, IDirect3DBaseTexture9* texture, GLenum target,
                               UINT level, size_t pixels)
{
    // Reads OpenGL copy 0. With no OpenGL name yet, every word stays 0xDEADBEEF and every
    // comparison counts as wrong.
    OpenGLContextCache* cache = device.Contexts()->GetContextCacheForThisThread();
    GLuint name = BaseTexture_Imp(texture)->OpenGLTexture(0);
    std::vector<DWORD> out(pixels, 0xDEADBEEF);
    if (!name)
        return out;
    // Binding through the cache keeps its record of unit 0 and of the pixel-pack binding in step.
    // With no pack buffer bound, GetTexImage writes into out itself. BGRA with
    // UNSIGNED_INT_8_8_8_8_REV yields words in the same A8R8G8B8 order as the constants above.
    cache->glBindTextureStage(GL_TEXTURE0, target, name);
    cache->glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    cache->GL().GetTexImage(target, GLint(level), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, out.data());
    return out;
}

// Makes a square A8R8G8B8 texture; a failed creation is reported through EXPECT_EQ and returns
// null, which callers check.
IDirect3DTexture9* MakeTexture(Direct3DDevice9Imp& device, UINT size, UINT levels, D3DPOOL pool)
{
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(device.CreateTexture(size, size, levels, 0, D3DFMT_A8R8G8B8, pool, &texture, nullptr), S_OK);
    return texture;
}

} // namespace

// The destination is 256 x 256 with 9 levels, and source levels are matched to it by size. So
// source level c.first feeds destination level 0, and the dirty rectangle, given in source level-0
// texels, shrinks with each level.
TEST(D3D9GL, UpdateTextureCopiesTheDirtyRegionOfLevelsMatchedBySize)
{
    WithDevice("UpdateTexture", [](Direct3DDevice9Imp& device, HWND) {
        struct Case {
            const char* name;
            UINT sourceSize, sourceLevels; // the destination is 256 x 256 with 9 levels
            UINT first;                    // the source level of the destination's size
        } cases[] = {{"nine levels into nine", 256, 9, 0}, {"eleven levels into nine", 1024, 11, 2}};
        for (const Case& c : cases) {
            IDirect3DTexture9* source = MakeTexture(device, c.sourceSize, c.sourceLevels, D3DPOOL_SYSTEMMEM);
            IDirect3DTexture9* dest = MakeTexture(device, 256, 9, D3DPOOL_DEFAULT);
            ASSERT_TRUE(source && dest);
            FillTexture(source, 1);
            ASSERT_EQ(device.UpdateTexture(source, dest), S_OK) << c.name; // all of it: new textures are dirty
            // Generation 2 is written without dirtying, so only the rectangle added below should
            // carry it.
            FillTexture(source, 2);
            // The rectangle is shifted by first: for the 1024 source, {256, 256, 512, 512} at its
            // level 0 is {64, 64, 128, 128} at its level 2, the destination's top level.
            const RECT dirty = {LONG(64 << c.first), LONG(64 << c.first), LONG(128 << c.first), LONG(128 << c.first)};
            ASSERT_EQ(source->AddDirtyRect(&dirty), S_OK);
            ASSERT_EQ(device.UpdateTexture(source, dest), S_OK) << c.name;
            for (UINT level = 0; level < 9; ++level) {
                UINT size = 256 >> level;
                std::vector<DWORD> gl = ReadGLLevel(device, dest, GL_TEXTURE_2D, level, size * size);
                // lo rounds down and hi rounds up. At level 1 the square runs 32 to 64. At level 7
                // (2 x 2), lo is 0 and hi is (128 + 127) >> 7 = 1, and at level 8 (1 x 1) they are
                // 0 and 1, so even the smallest level keeps one texel of generation 2.
                UINT lo = 64 >> level, hi = (128 + (1u << level) - 1) >> level;
                int wrong = 0;
                for (UINT y = 0; y < size; ++y)
                    for (UINT x = 0; x < size; ++x) {
                        bool inside = x >= lo && x < hi && y >= lo && y < hi;
                        // The level expected in Pattern is level + c.first, the source level that
                        // was copied.
                        wrong += gl[y * size + x] != Pattern(inside ? 2 : 1, level + c.first, x, y);
                    }
                EXPECT_EQ(wrong, 0) << c.name << ", level " << level;
            }
            // Nothing dirty since: nothing is copied.
            FillTexture(source, 3);
            ASSERT_EQ(device.UpdateTexture(source, dest), S_OK);
            std::vector<DWORD> gl = ReadGLLevel(device, dest, GL_TEXTURE_2D, 0, 256 * 256);
            // Texel (0, 0) lies outside the dirty square and keeps generation 1; (100, 100) lies
            // inside it and keeps generation 2, not the 3 just written.
            EXPECT_EQ(gl[0], Pattern(1, c.first, 0, 0)) << c.name;
            EXPECT_EQ(gl[100 * 256 + 100], Pattern(2, c.first, 100, 100)) << c.name;
            EXPECT_EQ(Com_Release(dest), 0u);
            EXPECT_EQ(Com_Release(source), 0u);
        }

        // No level of the source has the destination's size; pools and
        // kinds that UpdateTexture does not take.
        IDirect3DTexture9* small = MakeTexture(device, 64, 1, D3DPOOL_SYSTEMMEM);
        IDirect3DTexture9* dest = MakeTexture(device, 256, 9, D3DPOOL_DEFAULT);
        IDirect3DTexture9* managed = MakeTexture(device, 256, 9, D3DPOOL_MANAGED);
        EXPECT_EQ(device.UpdateTexture(small, dest), D3DERR_INVALIDCALL);
        // A managed source is refused.
        EXPECT_EQ(device.UpdateTexture(managed, dest), D3DERR_INVALIDCALL);
        EXPECT_EQ(device.UpdateTexture(nullptr, dest), D3DERR_INVALIDCALL);
        EXPECT_EQ(device.UpdateTexture(small, nullptr), D3DERR_INVALIDCALL);
        // Released without checking counts, unlike the loop above.
        Com_Release(managed);
        Com_Release(dest);
        Com_Release(small);
    });
}

// Two levels, 8 x 8 x 4 and 4 x 4 x 2, written through LockBox; one UpdateTexture must carry both
// levels whole.
TEST(D3D9GL, UpdateTextureCopiesVolumeTexturesLevelByLevel)
{
    WithDevice("UpdateVolume", [](Direct3DDevice9Imp& device, HWND) {
        IDirect3DVolumeTexture9* source = nullptr;
        IDirect3DVolumeTexture9* dest = nullptr;
        ASSERT_EQ(device.CreateVolumeTexture(8, 8, 4, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &source, nullptr), S_OK);
        ASSERT_EQ(device.CreateVolumeTexture(8, 8, 4, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &dest, nullptr), S_OK);
        for (UINT level = 0; level < 2; ++level) {
            D3DLOCKED_BOX locked;
            ASSERT_EQ(source->LockBox(level, &locked, nullptr, 0), S_OK);
            UINT w = 8 >> level, h = 8 >> level, d = 4 >> level;
            for (UINT z = 0; z < d; ++z)
                for (UINT y = 0; y < h; ++y)
                    for (UINT x = 0; x < w; ++x)
                        reinterpret_cast<DWORD*>(static_cast<unsigned char*>(locked.pBits) + z * locked.SlicePitch +
                                                 y * locked.RowPitch)[x] = Pattern(1, level, x, y, z);
            source->UnlockBox(level);
        }
        ASSERT_EQ(device.UpdateTexture(source, dest), S_OK);
        for (UINT level = 0; level < 2; ++level) {
            UINT w = 8 >> level, h = 8 >> level, d = 4 >> level;
            std::vector<DWORD> gl = ReadGLLevel(device, dest, GL_TEXTURE_3D, level, w * h * d);
            int wrong = 0;
            for (UINT z = 0; z < d; ++z)
                for (UINT y = 0; y < h; ++y)
                    for (UINT x = 0; x < w; ++x)
                        wrong += gl[(z * h + y) * w + x] != Pattern(1, level, x, y, z);
            EXPECT_EQ(wrong, 0) << "level " << level;
        }
        EXPECT_EQ(Com_Release(dest), 0u);
        EXPECT_EQ(Com_Release(source), 0u);
    });
}

// A 16 x 16 source into a 32 x 32 default-pool destination; the first full UpdateSurface places
// generation 1 in the destination's top-left 16 x 16.
TEST(D3D9GL, UpdateSurfaceChecksItsRectangleAndPointBeforeCopying)
{
    WithDevice("UpdateSurface", [](Direct3DDevice9Imp& device, HWND) {
        IDirect3DTexture9* source = MakeTexture(device, 16, 1, D3DPOOL_SYSTEMMEM);
        IDirect3DTexture9* dest = MakeTexture(device, 32, 1, D3DPOOL_DEFAULT);
        ASSERT_TRUE(source && dest);
        FillTexture(source, 1);
        IDirect3DSurface9* from = nullptr;
        IDirect3DSurface9* to = nullptr;
        ASSERT_EQ(source->GetSurfaceLevel(0, &from), S_OK);
        ASSERT_EQ(dest->GetSurfaceLevel(0, &to), S_OK);
        ASSERT_EQ(device.UpdateSurface(from, nullptr, to, nullptr), S_OK);

        const RECT part = {2, 3, 6, 8}; // 4 x 5
        // A 4 x 5 rectangle at (28, 27) ends exactly at 32, 32 and is accepted; at (29, 27) or
        // (28, 28) it would end at 33. The last three rectangles are refused as empty, inverted,
        // or reaching x 17 of a 16-wide source.
        struct Case {
            const char* name;
            RECT rect;
            POINT point;
            HRESULT answer;
        } cases[] = {
            {"at the bottom-right corner", part, {28, 27}, S_OK},
            {"one past the right edge", part, {29, 27}, D3DERR_INVALIDCALL},
            {"one past the bottom edge", part, {28, 28}, D3DERR_INVALIDCALL},
            {"negative point", part, {-1, 0}, D3DERR_INVALIDCALL},
            {"empty rectangle", {4, 4, 4, 8}, {0, 0}, D3DERR_INVALIDCALL},
            {"inverted rectangle", {6, 3, 2, 8}, {0, 0}, D3DERR_INVALIDCALL},
            {"rectangle past the source", {10, 10, 17, 12}, {0, 0}, D3DERR_INVALIDCALL},
        };
        // Each case writes generation 2 into the source and tries the copy. It then restores
        // generation 1 by a full copy, so every case starts from the same destination.
        for (const Case& c : cases) {
            FillTexture(source, 2);
            EXPECT_EQ(device.UpdateSurface(from, &c.rect, to, &c.point), c.answer) << c.name;
            std::vector<DWORD> gl = ReadGLLevel(device, dest, GL_TEXTURE_2D, 0, 32 * 32);
            int wrong = 0;
            for (UINT y = 0; y < 32; ++y)
                for (UINT x = 0; x < 32; ++x) {
                    // For an accepted case the moved texels are the 4 x 5 block at the point.
                    // Texel (28, 27) of the first case must be Pattern(2, 0, 2, 3), from the
                    // source's part.left and part.top.
                    bool moved = c.answer == S_OK && LONG(x) >= c.point.x && LONG(x) < c.point.x + 4 &&
                                 LONG(y) >= c.point.y && LONG(y) < c.point.y + 5;
                    DWORD want = moved ? Pattern(2, 0, x - c.point.x + 2, y - c.point.y + 3)
                                       : x < 16 && y < 16 ? Pattern(1, 0, x, y) : gl[y * 32 + x];
                    wrong += gl[y * 32 + x] != want;
                }
            EXPECT_EQ(wrong, 0) << c.name;
            FillTexture(source, 1);
            ASSERT_EQ(device.UpdateSurface(from, nullptr, to, nullptr), S_OK);
        }
        EXPECT_EQ(device.UpdateSurface(nullptr, nullptr, to, nullptr), D3DERR_INVALIDCALL);
        EXPECT_EQ(device.UpdateSurface(from, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
        // A default-pool source into a system-memory destination is refused.
        EXPECT_EQ(device.UpdateSurface(to, nullptr, from, nullptr), D3DERR_INVALIDCALL) << "pools swapped";
        Com_Release(to);
        Com_Release(from);
        EXPECT_EQ(Com_Release(dest), 0u);
        EXPECT_EQ(Com_Release(source), 0u);
    });
}

// Viewport and scissor are set small and away from the fills, so a fill clipped by either, or a
// viewport or scissor changed afterwards, shows.
TEST(D3D9GL, ColorFillFillsItsRectangleAndLeavesViewportAndScissorAlone)
{
    WithDevice("ColorFill", [](Direct3DDevice9Imp& device, HWND) {
        IDirect3DSurface9* target = nullptr;
        IDirect3DSurface9* copy = nullptr;
        ASSERT_EQ(device.CreateRenderTarget(32, 32, D3DFMT_A8R8G8B8, 0, 0, FALSE_, &target, nullptr), S_OK);
        ASSERT_EQ(device.CreateOffscreenPlainSurface(32, 32, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr), S_OK);
        const D3DVIEWPORT9 viewport = {2, 2, 8, 8, 0.0f, 1.0f};
        const RECT scissor = {1, 1, 5, 5};
        ASSERT_EQ(device.SetViewport(&viewport), S_OK);
        ASSERT_EQ(device.SetScissorRect(&scissor), S_OK);

        const RECT part = {4, 4, 20, 10};
        ASSERT_EQ(device.ColorFill(target, nullptr, 0xFFFF0000), S_OK);
        ASSERT_EQ(device.ColorFill(target, &part, 0xFF00FF00), S_OK);
        // An empty rectangle, an inverted one, one reaching x 33 of a 32-wide surface, and one
        // starting at x -1.
        const RECT bad[] = {{4, 4, 4, 10}, {20, 4, 4, 10}, {0, 0, 33, 1}, {-1, 0, 2, 2}};
        for (const RECT& rect : bad)
            EXPECT_EQ(device.ColorFill(target, &rect, 0xFF0000FF), D3DERR_INVALIDCALL);
        EXPECT_EQ(device.ColorFill(nullptr, nullptr, 0), D3DERR_INVALIDCALL);
        // ColorFill into a system-memory surface is refused, which is why later tests fill such
        // surfaces by lock.
        EXPECT_EQ(device.ColorFill(copy, nullptr, 0), D3DERR_INVALIDCALL) << "system memory";

        // Expected: red everywhere except green inside {4, 4, 20, 10}; none of the refused blue
        // fills may show.
        ASSERT_EQ(device.GetRenderTargetData(target, copy), S_OK);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), S_OK);
        int wrong = 0;
        for (LONG y = 0; y < 32; ++y)
            for (LONG x = 0; x < 32; ++x) {
                DWORD pixel = reinterpret_cast<const DWORD*>(static_cast<const unsigned char*>(locked.pBits) +
                                                             y * locked.Pitch)[x];
                bool inside = x >= part.left && x < part.right && y >= part.top && y < part.bottom;
                wrong += pixel != (inside ? 0xFF00FF00u : 0xFFFF0000u);
            }
        copy->UnlockRect();
        EXPECT_EQ(wrong, 0);

        D3DVIEWPORT9 after = {};
        RECT scissorAfter = {};
        ASSERT_EQ(device.GetViewport(&after), S_OK);
        ASSERT_EQ(device.GetScissorRect(&scissorAfter), S_OK);
        EXPECT_EQ(after.X, 2u);
        EXPECT_EQ(after.Width, 8u);
        EXPECT_EQ(scissorAfter.right, 5);
        Com_Release(copy);
        Com_Release(target);
    });
}

// The front buffer is what Present last showed: a clear after it is not
// seen until the next Present.
TEST(D3D9GL, GetFrontBufferDataReadsThePictureLastPresented)
{
    WithDevice("FrontBuffer", [](Direct3DDevice9Imp& device, HWND) {
        IDirect3DSurface9* copy = nullptr;
        ASSERT_EQ(device.CreateOffscreenPlainSurface(64, 48, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr), S_OK);
        const D3DRECT corner = {0, 0, 8, 4};
        ASSERT_EQ(device.Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0), S_OK);
        ASSERT_EQ(device.Clear(1, &corner, D3DCLEAR_TARGET, 0xFFA0B0C0, 1.0f, 0), S_OK);
        ASSERT_EQ(device.Present(nullptr, nullptr, nullptr, nullptr), S_OK);
        // This green clear comes after Present, so it must not show in the front buffer data.
        ASSERT_EQ(device.Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), S_OK);
        ASSERT_EQ(device.GetFrontBufferData(0, copy), S_OK);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), S_OK);
        int wrong = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                DWORD pixel =
                    reinterpret_cast<const DWORD*>(static_cast<const unsigned char*>(locked.pBits) + y * locked.Pitch)[x];
                // The corner {0, 0, 8, 4} holds 0xFFA0B0C0 at the top-left of the 64 x 48 copy,
                // and the rest holds 0xFF102030.
                wrong += pixel != (x < 8 && y < 4 ? 0xFFA0B0C0u : 0xFF102030u);
            }
        copy->UnlockRect();
        EXPECT_EQ(wrong, 0) << "top rows first, the picture presented";

        IDirect3DSurface9* small = nullptr;
        ASSERT_EQ(device.CreateOffscreenPlainSurface(32, 32, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &small, nullptr), S_OK);
        // A 32 x 32 copy, smaller than the 64 x 48 picture, is refused, as are a null surface and
        // swap chain 1.
        EXPECT_EQ(device.GetFrontBufferData(0, small), D3DERR_INVALIDCALL);
        EXPECT_EQ(device.GetFrontBufferData(0, nullptr), D3DERR_INVALIDCALL);
        EXPECT_EQ(device.GetFrontBufferData(1, copy), D3DERR_INVALIDCALL);
        Com_Release(small);
        Com_Release(copy);
    });
}

namespace {

// A system-memory surface's pixels, rows from the top.
std::vector<DWORD> ReadPlain(IDirect3DSurface9* surface)
{
    // On a failed lock the 0xDEADBEEF poison is returned, so every comparison fails; otherwise the
    // pitched rows are repacked width by width.
    D3DSURFACE_DESC desc;
    surface->GetDesc(&desc);
    std::vector<DWORD> pixels(desc.Width * desc.Height, 0xDEADBEEF);
    D3DLOCKED_RECT locked;
    if (surface->LockRect(&locked, nullptr, D3DLOCK_READONLY) != S_OK)
        return pixels;
    for (UINT y = 0; y < desc.Height; ++y)
        for (UINT x = 0; x < desc.Width; ++x)
            pixels[y * desc.Width + x] =
                reinterpret_cast<const DWORD*>(static_cast<const unsigned char*>(locked.pBits) + y * locked.Pitch)[x];
    surface->UnlockRect();
    return pixels;
}

// A render target's pixels through GetRenderTargetData, rows from the top.
std::vector<DWORD> ReadTarget(Direct3DDevice9Imp& device, IDirect3DSurface9* target)
{
    // Makes a system-memory copy of the same size and format, reads it through ReadPlain and
    // releases it; any failure yields the poison vector.
    D3DSURFACE_DESC desc;
    target->GetDesc(&desc);
    IDirect3DSurface9* copy = nullptr;
    if (device.CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy, nullptr) !=
        S_OK)
        return std::vector<DWORD>(desc.Width * desc.Height, 0xDEADBEEF);
    std::vector<DWORD> pixels = device.GetRenderTargetData(target, copy) == S_OK
                                    ? ReadPlain(copy)
                                    : std::vector<DWORD>(desc.Width * desc.Height, 0xDEADBEEF);
    Com_Release(copy);
    return pixels;
}

} // namespace

// Between every pair of surfaces OpenGL holds, unscaled and scaled with a
// point filter, texel for texel; rectangles and pairs without a road are
// refused with the destination untouched.
TEST(D3D9GL, StretchRectCopiesBetweenSurfacesOpenGLHolds)
{
    // The 16 x 16 source is red on its left half and green on its right. The texture's two levels
    // are 32 x 32 and 16 x 16, and each case starts from a blue destination.
    WithDevice("StretchRect", [](Direct3DDevice9Imp& device, HWND) {
        IDirect3DSurface9* source = nullptr;
        IDirect3DTexture9* texture = nullptr;
        IDirect3DSurface9* plain = nullptr;
        ASSERT_EQ(device.CreateRenderTarget(16, 16, D3DFMT_A8R8G8B8, 0, 0, FALSE_, &source, nullptr), S_OK);
        ASSERT_EQ(device.CreateTexture(32, 32, 2, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture,
                                       nullptr),
                  S_OK);
        ASSERT_EQ(device.CreateOffscreenPlainSurface(16, 16, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &plain, nullptr), S_OK);
        IDirect3DSurface9* level0 = nullptr;
        IDirect3DSurface9* level1 = nullptr;
        ASSERT_EQ(texture->GetSurfaceLevel(0, &level0), S_OK);
        ASSERT_EQ(texture->GetSurfaceLevel(1, &level1), S_OK);
        const RECT left = {0, 0, 8, 16};
        ASSERT_EQ(device.ColorFill(source, nullptr, kGreen), S_OK);
        ASSERT_EQ(device.ColorFill(source, &left, kRed), S_OK);

        // Accepted cases: 16 x 16 to {4, 4, 20, 20}, doubled to 32 x 32, and unscaled into level
        // 1. Refused: an empty source, an inverted destination, and one reaching 36 on a 32-wide
        // level.
        struct Case {
            const char* name;
            IDirect3DSurface9* dest;
            RECT from, to;
            HRESULT answer;
        } cases[] = {
            {"unscaled into level 0", level0, {0, 0, 16, 16}, {4, 4, 20, 20}, S_OK},
            {"scaled twice into level 0", level0, {0, 0, 16, 16}, {0, 0, 32, 32}, S_OK},
            {"unscaled into level 1", level1, {0, 0, 16, 16}, {0, 0, 16, 16}, S_OK},
            {"empty source rectangle", level0, {4, 4, 4, 8}, {0, 0, 4, 4}, D3DERR_INVALIDCALL},
            {"inverted destination", level0, {0, 0, 4, 4}, {8, 8, 4, 4}, D3DERR_INVALIDCALL},
            {"destination past the edge", level0, {0, 0, 16, 16}, {20, 20, 36, 36}, D3DERR_INVALIDCALL},
        };
        for (const Case& c : cases) {
            ASSERT_EQ(device.ColorFill(c.dest, nullptr, kBlue), S_OK);
            EXPECT_EQ(device.StretchRect(source, &c.from, c.dest, &c.to, D3DTEXF_POINT), c.answer) << c.name;
            D3DSURFACE_DESC desc;
            c.dest->GetDesc(&desc);
            std::vector<DWORD> pixels = ReadTarget(device, c.dest);
            // Whole destination texels per source texel, with a source width of at least 1 so an
            // empty source cannot divide by zero; doubled, 32 / 16 = 2.
            LONG scale = (c.to.right - c.to.left) / std::max<LONG>(c.from.right - c.from.left, 1);
            int wrong = 0;
            for (LONG y = 0; y < LONG(desc.Height); ++y)
                for (LONG x = 0; x < LONG(desc.Width); ++x) {
                    bool inside = c.answer == S_OK && x >= c.to.left && x < c.to.right && y >= c.to.top &&
                                  y < c.to.bottom;
                    // Refused cases leave every texel blue. Inside, the source column is (x -
                    // to.left) / scale + from.left: doubled, x 14 reads column 7 (red) and x 16
                    // column 8 (green). Rows need no mapping because the picture changes only
                    // across x.
                    DWORD want = !inside ? kBlue : (x - c.to.left) / scale + c.from.left < 8 ? kRed : kGreen;
                    wrong += pixels[size_t(y) * desc.Width + size_t(x)] != want;
                }
            EXPECT_EQ(wrong, 0) << c.name;
        }
        // No system-memory surface is accepted on either side, and no null source.
        EXPECT_EQ(device.StretchRect(plain, nullptr, level1, nullptr, D3DTEXF_POINT), D3DERR_INVALIDCALL)
            << "system memory has no road";
        EXPECT_EQ(device.StretchRect(source, nullptr, plain, nullptr, D3DTEXF_POINT), D3DERR_INVALIDCALL);
        EXPECT_EQ(device.StretchRect(nullptr, nullptr, level1, nullptr, D3DTEXF_POINT), D3DERR_INVALIDCALL);
        // The levels are released before the texture, whose final Release must then reach zero.
        Com_Release(level1);
        Com_Release(level0);
        Com_Release(plain);
        EXPECT_EQ(Com_Release(texture), 0u);
        EXPECT_EQ(Com_Release(source), 0u);
    });
}

namespace {

// A 16 x 16 picture of three flat areas whose corner shows which way is up:
// white top-left 8 x 4, red below it, green on the right half.
DWORD Picture(LONG x, LONG y)
{
    return x < 8 && y < 4 ? kWhite : x < 8 ? kRed : kGreen;
}

// The fills run green, then red, then white, each over part of the last, and that order builds
// Picture.
void PaintPicture(Direct3DDevice9Imp& device, IDirect3DSurface9* target)
{
    const RECT left = {0, 0, 8, 16}, corner = {0, 0, 8, 4};
    ASSERT_EQ(device.ColorFill(target, nullptr, kGreen), S_OK);
    ASSERT_EQ(device.ColorFill(target, &left, kRed), S_OK);
    ASSERT_EQ(device.ColorFill(target, &corner, kWhite), S_OK);
}

// A system-memory surface of the given size holding Picture from
// (originX, originY) on, its pitch wider than the picture.
IDirect3DSurface9* PlainPicture(Direct3DDevice9Imp& device, UINT width, UINT height, LONG originX, LONG originY)
{
    // Blue outside the picture. If creation or the lock fails, the surface (possibly null) is
    // returned unfilled and the pixel checks fail.
    IDirect3DSurface9* plain = nullptr;
    EXPECT_EQ(device.CreateOffscreenPlainSurface(width, height, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &plain, nullptr),
              S_OK);
    D3DLOCKED_RECT locked;
    if (!plain || plain->LockRect(&locked, nullptr, 0) != S_OK)
        return plain;
    for (UINT y = 0; y < height; ++y)
        for (UINT x = 0; x < width; ++x)
            reinterpret_cast<DWORD*>(static_cast<unsigned char*>(locked.pBits) + y * locked.Pitch)[x] =
                LONG(x) >= originX && LONG(y) >= originY && LONG(x) < originX + 16 && LONG(y) < originY + 16
                    ? Picture(LONG(x) - originX, LONG(y) - originY)
                    : kBlue;
    plain->UnlockRect();
    return plain;
}

// How many pixels of `dest` differ from the picture's rectangle `from`
// drawn at `to` with nearest sampling over a blue background.
int WrongPixels(const std::vector<DWORD>& pixels, UINT width, UINT height, const RECT& from, const RECT& to)
{
    // Maps each destination texel to a source texel by integer division. For from {2, 1, 12, 9}
    // and to {20, 20, 30, 28}, x 25 and y 20 give sx = 2 + 5 * 10 / 10 = 7 and sy = 1, which is
    // white. An all-zero to contains no texel, so the whole image must be blue. pixels must hold
    // width * height words.
    int wrong = 0;
    for (LONG y = 0; y < LONG(height); ++y)
        for (LONG x = 0; x < LONG(width); ++x) {
            bool inside = x >= to.left && x < to.right && y >= to.top && y < to.bottom;
            DWORD want = kBlue;
            if (inside) {
                LONG sx = from.left + (x - to.left) * (from.right - from.left) / (to.right - to.left);
                LONG sy = from.top + (y - to.top) * (from.bottom - from.top) / (to.bottom - to.top);
                want = Picture(sx, sy);
            }
            wrong += pixels[size_t(y) * width + size_t(x)] != want;
        }
    return wrong;
}

// A game thread writing to the arrays CopyRects was given, while the
// copies run: once, as the first rectangle is blitted.
PFNGLBLITFRAMEBUFFERPROC gRealBlitFramebuffer = nullptr;
// The action run after the first blit; it is empty once it has run.
std::function<void()> gDuringFirstBlit;
void BlitThenChangeTheArrays(GLint sourceX0, GLint sourceY0, GLint sourceX1, GLint sourceY1, GLint destX0,
                             GLint destY0, GLint destX1, GLint destY1, GLbitfield mask, GLenum filter)
{
    // The real blit runs first. std::exchange then empties gDuringFirstBlit before calling the
    // action, so later blits pass straight through and an empty slot proves a blit happened.
    gRealBlitFramebuffer(sourceX0, sourceY0, sourceX1, sourceY1, destX0, destY0, destX1, destY1, mask, filter);
    if (gDuringFirstBlit)
        std::exchange(gDuringFirstBlit, nullptr)();
}

} // namespace

// A multisampled side takes no scaled blit: a multisampled source is
// resolved through a temporary texture, and a multisampled destination is
// drawn into from one; rows stay top first on every road.
TEST(D3D9GL, StretchRectResolvesAndDrawsMultisampledSurfaces)
{
    WithDevice("StretchMultisampled", [](Direct3DDevice9Imp& device, HWND) {
        IDirect3DSurface9* sampled = nullptr;
        IDirect3DSurface9* sampledBig = nullptr;
        IDirect3DSurface9* single = nullptr;
        IDirect3DSurface9* check = nullptr;
        HRESULT made = device.CreateRenderTarget(16, 16, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_TYPE(4), 0, FALSE_, &sampled,
                                                 nullptr);
        // Where a 4-sample render target cannot be made or holds fewer than two samples, the test
        // is skipped after releasing what was made.
        if (made != S_OK || Direct3DSurface9_Imp(sampled).SamplesPerPixel() < 2) {
            if (sampled)
                Com_Release(sampled);
            GTEST_SKIP() << "no multisampled renderbuffers on this renderer";
        }
        ASSERT_EQ(device.CreateRenderTarget(32, 32, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_TYPE(4), 0, FALSE_, &sampledBig,
                                            nullptr),
                  S_OK);
        ASSERT_EQ(device.CreateRenderTarget(16, 16, D3DFMT_A8R8G8B8, 0, 0, FALSE_, &single, nullptr), S_OK);
        ASSERT_EQ(device.CreateRenderTarget(32, 32, D3DFMT_A8R8G8B8, 0, 0, FALSE_, &check, nullptr), S_OK);
        PaintPicture(device, sampled);
        PaintPicture(device, single);

        // Multisampled sources go into the single-sample 32 x 32 check; sampledBig, also 32 x 32,
        // takes the cases drawn into a multisampled surface. "a part scaled" maps {4, 2, 12, 10}
        // onto 32 x 32, four texels per source texel.
        struct Case {
            const char* name;
            IDirect3DSurface9* source;
            IDirect3DSurface9* dest;
            RECT from, to;
        } cases[] = {
            {"multisampled, unscaled", sampled, check, {0, 0, 16, 16}, {8, 4, 24, 20}},
            {"multisampled, scaled twice", sampled, check, {0, 0, 16, 16}, {0, 0, 32, 32}},
            {"multisampled, a part scaled", sampled, check, {4, 2, 12, 10}, {0, 0, 32, 32}},
            {"into multisampled, scaled", single, sampledBig, {0, 0, 16, 16}, {0, 0, 32, 32}},
            {"into multisampled, unscaled", single, sampledBig, {0, 0, 16, 16}, {16, 8, 32, 24}},
            {"multisampled into multisampled", sampled, sampledBig, {0, 0, 16, 16}, {0, 0, 32, 32}},
        };
        for (const Case& c : cases) {
            ASSERT_EQ(device.ColorFill(c.dest, nullptr, kBlue), S_OK);
            EXPECT_EQ(device.StretchRect(c.source, &c.from, c.dest, &c.to, D3DTEXF_POINT), S_OK) << c.name;
            // A multisampled destination is seen through an unscaled resolve.
            if (c.dest != check) {
                ASSERT_EQ(device.StretchRect(c.dest, nullptr, check, nullptr, D3DTEXF_POINT), S_OK) << c.name;
            }
            EXPECT_EQ(WrongPixels(ReadTarget(device, check), 32, 32, c.from, c.to), 0) << c.name;
        }
        Com_Release(check);
        Com_Release(single);
        Com_Release(sampledBig);
        Com_Release(sampled);
    });
}

// Up from system memory (the road CopyRects and UpdateSurface into render
// targets take): straight into a texture level, through a temporary
// texture where scaled or into a renderbuffer; each side keeps its own
// pitch. Between system-memory surfaces the rows are copied unscaled only.
TEST(D3D9GL, TransferRectUploadsFromSystemMemoryRowByRow)
{
    WithDevice("TransferUpload", [](Direct3DDevice9Imp& device, HWND) {
        // The picture sits at (5, 3) in a wider surface.
        IDirect3DSurface9* plain = PlainPicture(device, 40, 24, 5, 3);
        IDirect3DSurface9* target = nullptr;
        IDirect3DTexture9* texture = nullptr;
        IDirect3DSurface9* level = nullptr;
        IDirect3DSurface9* back = nullptr;
        ASSERT_TRUE(plain);
        ASSERT_EQ(device.CreateRenderTarget(32, 32, D3DFMT_A8R8G8B8, 0, 0, FALSE_, &target, nullptr), S_OK);
        ASSERT_EQ(device.CreateTexture(32, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture,
                                       nullptr),
                  S_OK);
        ASSERT_EQ(texture->GetSurfaceLevel(0, &level), S_OK);
        ASSERT_EQ(device.GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE(0), &back), S_OK);
        Direct3DSurface9Imp& from = Direct3DSurface9_Imp(plain);
        // "into the back buffer" places the picture at {40, 20, 56, 36}, inside the 64 x 48 back
        // buffer read further down.
        struct Case {
            const char* name;
            IDirect3DSurface9* dest;
            RECT from, to; // picture coordinates; the source adds (5, 3)
        } cases[] = {
            {"into a texture level, unscaled", level, {0, 0, 16, 16}, {3, 7, 19, 23}},
            {"into a texture level, scaled", level, {0, 0, 16, 16}, {0, 0, 32, 32}},
            {"into a render target, a part", target, {2, 1, 12, 9}, {20, 20, 30, 28}},
            {"into a render target, scaled", target, {0, 0, 16, 16}, {0, 0, 32, 32}},
            {"into the back buffer", back, {0, 0, 16, 16}, {40, 20, 56, 36}},
        };
        for (const Case& c : cases) {
            ASSERT_EQ(device.ColorFill(c.dest, nullptr, kBlue), S_OK);
            // The picture sits at (5, 3) in plain, so the source rectangle is shifted there, while
            // from and to stay in picture coordinates for WrongPixels.
            RECT shifted = {c.from.left + 5, c.from.top + 3, c.from.right + 5, c.from.bottom + 3};
            EXPECT_EQ(device.TransferRect(from, shifted, Direct3DSurface9_Imp(c.dest), c.to, D3DTEXF_POINT), S_OK)
                << c.name;
            D3DSURFACE_DESC desc;
            c.dest->GetDesc(&desc);
            EXPECT_EQ(WrongPixels(ReadTarget(device, c.dest), desc.Width, desc.Height, c.from, c.to), 0) << c.name;
        }

        // UpdateSurface into the back buffer takes the same road.
        const RECT part = {5, 3, 21, 19};
        const POINT at = {10, 12};
        ASSERT_EQ(device.ColorFill(back, nullptr, kBlue), S_OK);
        // part {5, 3, 21, 19} is the whole picture in plain; placed at (10, 12), it covers {10,
        // 12, 26, 28}.
        EXPECT_EQ(device.UpdateSurface(plain, &part, back, &at), S_OK);
        EXPECT_EQ(WrongPixels(ReadTarget(device, back), 64, 48, {0, 0, 16, 16}, {10, 12, 26, 28}), 0)
            << "UpdateSurface into the back buffer";

        // System memory to system memory: unscaled rows, each side its pitch.
        IDirect3DSurface9* other = nullptr;
        ASSERT_EQ(device.CreateOffscreenPlainSurface(20, 18, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &other, nullptr), S_OK);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(other->LockRect(&locked, nullptr, 0), S_OK);
        for (UINT y = 0; y < 18; ++y)
            for (UINT x = 0; x < 20; ++x)
                reinterpret_cast<DWORD*>(static_cast<unsigned char*>(locked.pBits) + y * locked.Pitch)[x] = kBlue;
        other->UnlockRect();
        Direct3DSurface9Imp& to = Direct3DSurface9_Imp(other);
        EXPECT_EQ(device.TransferRect(from, RECT{5, 3, 21, 19}, to, RECT{2, 1, 18, 17}, D3DTEXF_POINT), S_OK);
        // 16 x 16 to 20 x 18 needs scaling, and a render-target source cannot go into system
        // memory. Both refused calls must leave other as the first copy made it, which the check
        // below relies on.
        EXPECT_EQ(device.TransferRect(from, RECT{5, 3, 21, 19}, to, RECT{0, 0, 20, 18}, D3DTEXF_POINT),
                  D3DERR_INVALIDCALL)
            << "scaled";
        EXPECT_EQ(device.TransferRect(Direct3DSurface9_Imp(target), RECT{0, 0, 8, 8}, to, RECT{0, 0, 8, 8},
                                      D3DTEXF_POINT),
                  D3DERR_INVALIDCALL)
            << "down from OpenGL";
        std::vector<DWORD> pixels(20 * 18);
        ASSERT_EQ(other->LockRect(&locked, nullptr, D3DLOCK_READONLY), S_OK);
        for (UINT y = 0; y < 18; ++y)
            for (UINT x = 0; x < 20; ++x)
                pixels[y * 20 + x] =
                    reinterpret_cast<const DWORD*>(static_cast<const unsigned char*>(locked.pBits) + y * locked.Pitch)[x];
        other->UnlockRect();
        EXPECT_EQ(WrongPixels(pixels, 20, 18, {0, 0, 16, 16}, {2, 1, 18, 17}), 0) << "system memory to system memory";

        // A temporary texture larger than any the device makes.
        D3DCAPS9 caps;
        ASSERT_EQ(device.GetDeviceCaps(&caps), S_OK);
        IDirect3DSurface9* wide = nullptr;
        // One texel wider than the largest texture width the device reports; scaling it with a
        // linear filter onto 32 x 1 of target must fail with D3DERR_OUTOFVIDEOMEMORY.
        ASSERT_EQ(device.CreateOffscreenPlainSurface(caps.MaxTextureWidth + 1, 1, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM,
                                                     &wide, nullptr),
                  S_OK);
        EXPECT_EQ(device.TransferRect(Direct3DSurface9_Imp(wide), RECT{0, 0, LONG(caps.MaxTextureWidth) + 1, 1},
                                      Direct3DSurface9_Imp(target), RECT{0, 0, 32, 1}, D3DTEXF_LINEAR),
                  D3DERR_OUTOFVIDEOMEMORY);
        Com_Release(wide);
        Com_Release(other);
        // The back buffer and level go first, so the last Release of texture, target and plain
        // each reaches zero.
        Com_Release(back);
        Com_Release(level);
        EXPECT_EQ(Com_Release(texture), 0u);
        EXPECT_EQ(Com_Release(target), 0u);
        EXPECT_EQ(Com_Release(plain), 0u);
    });
}

// GetRenderTargetData into a surface the game holds locked is refused and
// writes nothing into the locked bytes.
TEST(D3D9GL, GetRenderTargetDataRefusesALockedDestination)
{
    WithDevice("ReadBackLocked", [](Direct3DDevice9Imp& device, HWND) {
        IDirect3DSurface9* target = nullptr;
        IDirect3DSurface9* copy = nullptr;
        ASSERT_EQ(device.CreateRenderTarget(16, 16, D3DFMT_A8R8G8B8, 0, 0, FALSE_, &target, nullptr), S_OK);
        ASSERT_EQ(device.CreateOffscreenPlainSurface(16, 16, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr), S_OK);
        PaintPicture(device, target);
        D3DLOCKED_RECT locked;
        // The copy stays locked through GetRenderTargetData; after the refused call its blue bytes
        // must be untouched.
        ASSERT_EQ(copy->LockRect(&locked, nullptr, 0), S_OK);
        for (UINT y = 0; y < 16; ++y)
            for (UINT x = 0; x < 16; ++x)
                reinterpret_cast<DWORD*>(static_cast<unsigned char*>(locked.pBits) + y * locked.Pitch)[x] = kBlue;
        EXPECT_EQ(device.GetRenderTargetData(target, copy), D3DERR_INVALIDCALL);
        int changed = 0;
        for (UINT y = 0; y < 16; ++y)
            for (UINT x = 0; x < 16; ++x)
                changed +=
                    reinterpret_cast<const DWORD*>(static_cast<const unsigned char*>(locked.pBits) + y * locked.Pitch)[x] !=
                    kBlue;
        EXPECT_EQ(changed, 0);
        EXPECT_EQ(copy->UnlockRect(), S_OK);
        // from and to are equal, so WrongPixels checks the target's picture texel for texel
        // through a fresh copy.
        EXPECT_EQ(WrongPixels(ReadTarget(device, target), 16, 16, {0, 0, 16, 16}, {0, 0, 16, 16}), 0)
            << "once unlocked";
        Com_Release(copy);
        Com_Release(target);
    });
}

namespace {

// Fills a system-memory surface by lock, since ColorFill refuses system memory. A failing ASSERT
// here returns from this helper only, not from the test.
void FillPlain(IDirect3DSurface9* surface, DWORD color)
{
    D3DSURFACE_DESC desc;
    surface->GetDesc(&desc);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(surface->LockRect(&locked, nullptr, 0), S_OK);
    for (UINT y = 0; y < desc.Height; ++y)
        for (UINT x = 0; x < desc.Width; ++x)
            reinterpret_cast<DWORD*>(static_cast<unsigned char*>(locked.pBits) + y * locked.Pitch)[x] = color;
    surface->UnlockRect();
}

} // namespace

// Direct3D 8's CopyRects: each pair of surface kinds takes its road with
// rectangles and points honoured, the GPU's surfaces read back into system
// memory as a screenshot does; a refused call (bad rectangle, point past
// the edge, a pair without a road) copies nothing at all, and only level 0
// of a texture keeps the rectangles UpdateTexture moves.
TEST(D3D9GL, CopyRectsTakesEachRoadAndRefusesBeforeCopying)
{
    WithDevice("CopyRects", [](Direct3DDevice9Imp& device, HWND) {
        IDirect3DSurface9* picture = PlainPicture(device, 16, 16, 0, 0);
        IDirect3DSurface9* plain = nullptr;
        IDirect3DSurface9* small = nullptr;
        IDirect3DSurface9* target = nullptr;
        IDirect3DSurface9* back = nullptr;
        IDirect3DTexture9* gpuSource = nullptr;
        IDirect3DTexture9* gpuDest = nullptr;
        IDirect3DTexture9* memoryTexture = nullptr;
        IDirect3DTexture9* shown = nullptr;
        IDirect3DSurface9 *gpuSourceLevel = nullptr, *gpuDestLevel = nullptr, *memoryLevel0 = nullptr,
                          *memoryLevel1 = nullptr, *shownLevel = nullptr;
        ASSERT_TRUE(picture);
        ASSERT_EQ(device.CreateOffscreenPlainSurface(32, 32, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &plain, nullptr), S_OK);
        ASSERT_EQ(device.CreateOffscreenPlainSurface(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &small, nullptr), S_OK);
        ASSERT_EQ(device.CreateRenderTarget(16, 16, D3DFMT_A8R8G8B8, 0, 0, FALSE_, &target, nullptr), S_OK);
        ASSERT_EQ(device.GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE(0), &back), S_OK);
        for (IDirect3DTexture9** texture : {&gpuSource, &gpuDest})
            ASSERT_EQ(device.CreateTexture(32, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, texture,
                                           nullptr),
                      S_OK);
        ASSERT_EQ(device.CreateTexture(32, 32, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &memoryTexture, nullptr), S_OK);
        ASSERT_EQ(device.CreateTexture(32, 32, 2, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &shown,
                                       nullptr),
                  S_OK);
        ASSERT_EQ(gpuSource->GetSurfaceLevel(0, &gpuSourceLevel), S_OK);
        ASSERT_EQ(gpuDest->GetSurfaceLevel(0, &gpuDestLevel), S_OK);
        ASSERT_EQ(memoryTexture->GetSurfaceLevel(0, &memoryLevel0), S_OK);
        ASSERT_EQ(memoryTexture->GetSurfaceLevel(1, &memoryLevel1), S_OK);
        ASSERT_EQ(shown->GetSurfaceLevel(0, &shownLevel), S_OK);
        PaintPicture(device, target);
        PaintPicture(device, back);
        PaintPicture(device, gpuSourceLevel);

        // What UpdateTexture carries from the system-memory texture's level 0
        // shows whether CopyRects left a dirty rectangle there.
        auto dirtyAfterUpdate = [&] {
            EXPECT_EQ(device.ColorFill(shownLevel, nullptr, kBlue), S_OK);
            EXPECT_EQ(device.UpdateTexture(memoryTexture, shown), S_OK);
            return ReadTarget(device, shownLevel);
        };
        const RECT part = {2, 1, 12, 9};
        const RECT whole16 = {0, 0, 16, 16};
        const RECT empty = {4, 4, 4, 8}, inverted = {8, 4, 2, 8}, wide = {0, 0, 17, 16};
        // past (20, 30) would put part's eight rows at 30 to 38 on a 32-high destination.
        const POINT at = {20, 20}, past = {20, 30};
        const RECT two[] = {{0, 0, 8, 16}, {8, 0, 16, 16}};
        // twoAt places the two halves of the picture side by side on {16, 16, 32, 32}; twoPast's
        // second point 30 would end an 8-wide half at 38.
        const POINT twoAt[] = {{16, 16}, {24, 16}}, twoPast[] = {{16, 16}, {30, 16}};
        const RECT twoTo = {16, 16, 32, 32};
        // A case whose to is empty expects the destination blue throughout. Without a point list a
        // rectangle keeps its position, so the whole source lands on whole16. "the window into a
        // texture" passes one rectangle with twoAt, so only the point (16, 16) is used and the
        // picture lands on twoTo.
        struct Case {
            const char* name;
            IDirect3DSurface9* source;
            const RECT* rects;
            UINT count;
            IDirect3DSurface9* dest;
            const POINT* points;
            HRESULT want;
            RECT from, to; // the picture's rectangle expected at `to`; to empty: nothing copied
        } cases[] = {
            {"no rectangle list: the whole source", picture, nullptr, 0, plain, nullptr, S_OK, whole16, whole16},
            {"a rectangle to a point", picture, &part, 1, plain, &at, S_OK, part, {20, 20, 30, 28}},
            {"two rectangles to two points", picture, two, 2, plain, twoAt, S_OK, whole16, twoTo},
            {"cRects 0 with a list", picture, &part, 0, plain, &at, S_OK, {}, {}},
            {"a smaller destination without points", picture, nullptr, 0, small, nullptr, D3DERR_INVALIDCALL, {}, {}},
            {"the second point past the edge", picture, two, 2, plain, twoPast, D3DERR_INVALIDCALL, {}, {}},
            {"a point past the edge", picture, &part, 1, plain, &past, D3DERR_INVALIDCALL, {}, {}},
            {"an empty rectangle", picture, &empty, 1, plain, nullptr, D3DERR_INVALIDCALL, {}, {}},
            {"an inverted rectangle", picture, &inverted, 1, plain, nullptr, D3DERR_INVALIDCALL, {}, {}},
            {"a rectangle past the source", picture, &wide, 1, plain, nullptr, D3DERR_INVALIDCALL, {}, {}},
            {"screenshot: the window", back, &part, 1, plain, &at, S_OK, part, {20, 20, 30, 28}},
            {"screenshot: a render target", target, nullptr, 0, plain, nullptr, S_OK, whole16, whole16},
            {"screenshot: a default-pool level", gpuSourceLevel, two, 2, plain, twoAt, S_OK, whole16, twoTo},
            {"default-pool level to level on the GPU", gpuSourceLevel, &part, 1, gpuDestLevel, &at, S_OK, part,
             {20, 20, 30, 28}},
            {"the window into a texture", back, &whole16, 1, gpuDestLevel, twoAt, S_OK, whole16, twoTo},
            {"no road: system memory into the window", picture, &part, 1, back, nullptr, D3DERR_INVALIDCALL, {}, {}},
        };
        for (const Case& c : cases) {
            // System-memory destinations are filled by lock, the rest by ColorFill.
            bool inMemory = c.dest == plain || c.dest == small;
            if (inMemory)
                FillPlain(c.dest, kBlue);
            else
                ASSERT_EQ(device.ColorFill(c.dest, nullptr, kBlue), S_OK) << c.name;
            EXPECT_EQ(device.DirectX8_CopyRects(c.source, c.rects, c.count, c.dest, c.points), c.want) << c.name;
            // The back buffer is not read back here; for that case only the refusal is checked.
            if (c.dest == back)
                continue;
            D3DSURFACE_DESC desc;
            c.dest->GetDesc(&desc);
            std::vector<DWORD> pixels = inMemory ? ReadPlain(c.dest) : ReadTarget(device, c.dest);
            EXPECT_EQ(WrongPixels(pixels, desc.Width, desc.Height, c.from, c.to), 0) << c.name;
        }

        // Level 0 keeps the rectangle for UpdateTexture; level 1 does not.
        const RECT none = {};
        const POINT corner = {2, 2};
        // The first result is dropped: this call carries over whatever the new system-memory
        // texture already had dirty, so later calls show only what CopyRects added.
        dirtyAfterUpdate();
        EXPECT_EQ(device.DirectX8_CopyRects(picture, &part, 1, memoryLevel1, &corner), S_OK);
        // After a copy into level 1, shown's level 0 must stay blue throughout.
        EXPECT_EQ(WrongPixels(dirtyAfterUpdate(), 32, 32, none, none), 0) << "into level 1";
        EXPECT_EQ(device.DirectX8_CopyRects(picture, &part, 1, memoryLevel0, &at), S_OK);
        // After a copy into level 0 at (20, 20), that rectangle arrives through UpdateTexture.
        EXPECT_EQ(WrongPixels(dirtyAfterUpdate(), 32, 32, part, {20, 20, 30, 28}), 0) << "into level 0";

        // A multisampled render target (as a multisampled back buffer is) is
        // resolved before it reaches a texture or system memory.
        IDirect3DSurface9* sampled = nullptr;
        // Runs only where a 4-sample target with at least two samples exists; its absence is not a
        // failure here.
        if (device.CreateRenderTarget(16, 16, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_TYPE(4), 0, FALSE_, &sampled, nullptr) ==
                S_OK &&
            Direct3DSurface9_Imp(sampled).SamplesPerPixel() >= 2) {
            PaintPicture(device, sampled);
            ASSERT_EQ(device.ColorFill(gpuDestLevel, nullptr, kBlue), S_OK);
            EXPECT_EQ(device.DirectX8_CopyRects(sampled, &whole16, 1, gpuDestLevel, twoAt), S_OK);
            EXPECT_EQ(WrongPixels(ReadTarget(device, gpuDestLevel), 32, 32, whole16, twoTo), 0) << "resolved to a level";
            FillPlain(plain, kBlue);
            EXPECT_EQ(device.DirectX8_CopyRects(sampled, &part, 1, plain, &at), S_OK);
            EXPECT_EQ(WrongPixels(ReadPlain(plain), 32, 32, part, {20, 20, 30, 28}), 0) << "resolved to memory";
        }
        if (sampled)
            Com_Release(sampled);

        for (IDirect3DSurface9* surface :
             {picture, plain, small, target, back, gpuSourceLevel, gpuDestLevel, memoryLevel0, memoryLevel1, shownLevel})
            Com_Release(surface);
        for (IDirect3DTexture9* texture : {gpuSource, gpuDest, memoryTexture, shown})
            Com_Release(texture);
    });
}

// CopyRects moves the rectangles and points it checked: what the game
// writes to its arrays once the copies have begun changes nothing, and a
// point the checks would refuse never reaches a copy.
TEST(D3D9GL, CopyRectsCopiesWhatItChecked)
{
    // Two render-target textures, with the picture painted into the first one's level 0; the
    // BlitFramebuffer entry is replaced for a single CopyRects call of two rectangles.
    WithDevice("CopyRectsChecked", [](Direct3DDevice9Imp& device, HWND) {
        IDirect3DTexture9* textures[2] = {};
        IDirect3DSurface9* levels[2] = {};
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(device.CreateTexture(32, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                           &textures[i], nullptr),
                      S_OK);
            ASSERT_EQ(textures[i]->GetSurfaceLevel(0, &levels[i]), S_OK);
        }
        PaintPicture(device, levels[0]);
        D3DGLFunctions& table = D3DGL_MutableProfile(d3dtest::Lane())->functions;
        // The hook forwards to this entry, so it must exist.
        ASSERT_TRUE(table.BlitFramebuffer);
        const struct {
            const char* name;
            RECT secondRect;
            POINT secondPoint;
        } cases[] = {
            {"the second rectangle changed to another", {0, 0, 8, 16}, {24, 16}},
            {"the second point changed to one past the edge", {8, 0, 16, 16}, {30, 16}},
        };
        for (const auto& c : cases) {
            RECT rects[] = {{0, 0, 8, 16}, {8, 0, 16, 16}};
            POINT points[] = {{16, 16}, {24, 16}};
            ASSERT_EQ(device.ColorFill(levels[1], nullptr, kBlue), S_OK);
            // The lambda changes the very arrays passed to CopyRects. A copy that reread them
            // after the first blit would see either a red left half in place of the right one, or
            // a point whose 8-wide rectangle would end at 38.
            gDuringFirstBlit = [&] {
                rects[1] = c.secondRect;
                points[1] = c.secondPoint;
            };
            gRealBlitFramebuffer = table.BlitFramebuffer;
            table.BlitFramebuffer = &BlitThenChangeTheArrays;
            HRESULT result = device.DirectX8_CopyRects(levels[0], rects, 2, levels[1], points);
            // Restored right after the call, so the readback below goes through the real function.
            table.BlitFramebuffer = gRealBlitFramebuffer;
            EXPECT_EQ(result, S_OK) << c.name;
            EXPECT_FALSE(gDuringFirstBlit) << c.name << ": nothing was blitted";
            // Both halves must land as the original arrays said: the whole picture at {16, 16, 32,
            // 32}.
            EXPECT_EQ(WrongPixels(ReadTarget(device, levels[1]), 32, 32, {0, 0, 16, 16}, {16, 16, 32, 32}), 0)
                << c.name;
        }
        for (IDirect3DSurface9* level : levels)
            Com_Release(level);
        for (IDirect3DTexture9* texture : textures)
            Com_Release(texture);
    });
}
