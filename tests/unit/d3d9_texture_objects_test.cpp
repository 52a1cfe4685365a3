// Textures, cube textures and volume textures as the game holds them: their
// levels keep them alive, their locks and objects live below 2 GB, a
// partial lock uploads what it changed only, OpenGL copies left behind by
// different numbers of changes each catch up on all they lack, and LockBox
// refuses boxes outside the volume.
#include "common/guids.h"
#include "d3d9/resources/texture9.h"
#include "d3d9/resources/volume9.h"
#include "d3d9/gl/openGLContextCache.h"
#include "d3d9_device_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using d3dtest::WithDevice;

bool Low(const void* pointer)
{
    return uintptr_t(pointer) < 0x80000000u;
}

// Dropping the texture while the game holds one of its levels leaves the
// level usable: the level's count is the texture's, so the texture goes
// with the level's last release.
TEST(D3D9GL, ALevelKeepsItsTextureAlive)
{
    WithDevice("LevelLifetimeTest", [](Direct3DDevice9Imp& device, HWND) {
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(device.CreateTexture(32, 32, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), S_OK);
        IDirect3DSurface9* level = nullptr;
        ASSERT_EQ(texture->GetSurfaceLevel(1, &level), S_OK);
        EXPECT_TRUE(Low(texture) && Low(level));
        EXPECT_EQ(Com_Release(texture), 1u);
        D3DLOCKED_RECT locked = {};
        ASSERT_EQ(level->LockRect(&locked, nullptr, 0), S_OK);
        EXPECT_TRUE(Low(locked.pBits));
        static_cast<unsigned char*>(locked.pBits)[0] = 0x5A;
        EXPECT_EQ(level->UnlockRect(), S_OK);
        IDirect3DTexture9* container = nullptr;
        ASSERT_EQ(level->GetContainer(&IID_IDirect3DTexture9, reinterpret_cast<void**>(&container)), S_OK);
        EXPECT_EQ(container, texture);
        EXPECT_EQ(Com_Release(container), 1u);
        EXPECT_EQ(Com_Release(level), 0u);

        IDirect3DVolumeTexture9* volumes = nullptr;
        ASSERT_EQ(device.CreateVolumeTexture(8, 8, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &volumes, nullptr),
                  S_OK);
        IDirect3DVolume9* volume = nullptr;
        ASSERT_EQ(volumes->GetVolumeLevel(1, &volume), S_OK);
        EXPECT_TRUE(Low(volumes) && Low(volume));
        EXPECT_EQ(Com_Release(volumes), 1u);
        D3DLOCKED_BOX box = {};
        ASSERT_EQ(volume->LockBox(&box, nullptr, 0), S_OK);
        EXPECT_TRUE(Low(box.pBits));
        EXPECT_EQ(box.RowPitch, 16);
        EXPECT_EQ(box.SlicePitch, 64);
        EXPECT_EQ(volume->UnlockBox(), S_OK);
        EXPECT_EQ(Com_Release(volume), 0u);
    });
}

// LockBox refuses a box that is empty, inverted or outside the volume and
// leaves the volume unlocked; UnlockBox of an unlocked volume is refused.
TEST(D3D9GL, LockBoxRefusesBoxesOutsideTheVolume)
{
    WithDevice("LockBoxTest", [](Direct3DDevice9Imp& device, HWND) {
        IDirect3DVolumeTexture9* volumes = nullptr;
        ASSERT_EQ(device.CreateVolumeTexture(16, 8, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &volumes, nullptr),
                  S_OK);
        struct Case {
            const char* name;
            D3DBOX box;
        } cases[] = {
            {"empty", {2, 2, 2, 2, 0, 1}},
            {"inverted", {4, 0, 2, 8, 0, 4}},
            {"past-the-right", {0, 0, 17, 8, 0, 4}},
            {"past-the-bottom", {0, 0, 16, 9, 0, 4}},
            {"past-the-back", {0, 0, 16, 8, 0, 5}},
            {"front-past-back", {0, 0, 16, 8, 3, 2}},
        };
        D3DLOCKED_BOX locked = {};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(volumes->LockBox(0, &locked, &c.box, 0), D3DERR_INVALIDCALL);
            EXPECT_EQ(volumes->UnlockBox(0), D3DERR_INVALIDCALL);
        }
        const D3DBOX inside = {4, 2, 8, 6, 1, 3};
        ASSERT_EQ(volumes->LockBox(0, &locked, &inside, 0), S_OK);
        EXPECT_EQ(volumes->LockBox(0, &locked, nullptr, 0), D3DERR_INVALIDCALL);
        EXPECT_EQ(volumes->UnlockBox(0), S_OK);
        EXPECT_EQ(volumes->UnlockBox(0), D3DERR_INVALIDCALL);
        EXPECT_EQ(volumes->LockBox(1, &locked, nullptr, 0), D3DERR_INVALIDCALL);
        EXPECT_EQ(Com_Release(volumes), 0u);
    });
}

// The uploads a managed texture makes, recorded behind the counting layer.
struct Upload {
    GLint x, y;
    GLsizei width, height;
};
std::vector<Upload>& Uploads()
{
    static std::vector<Upload> uploads;
    return uploads;
}
PFNGLTEXSUBIMAGE2DPROC gRealTexSubImage2D = nullptr;
void RecordingTexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height,
                            GLenum format, GLenum type, const void* pixels)
{
    if (level == 0)
        Uploads().push_back({x, y, width, height});
    gRealTexSubImage2D(target, level, x, y, width, height, format, type, pixels);
}

// Once the texture is in OpenGL and up to date, a lock of a rectangle
// uploads that rectangle of level 0 and nothing more.
TEST(D3D9GL, APartialLockUploadsItsRectangleOnly)
{
    WithDevice("PartialUploadTest", [](Direct3DDevice9Imp& device, HWND) {
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(device.CreateTexture(64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), S_OK);
        D3DLOCKED_RECT locked = {};
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), S_OK);
        EXPECT_TRUE(Low(locked.pBits));
        EXPECT_EQ(texture->UnlockRect(0), S_OK);
        texture->PreLoad();
        const RECT rect = {8, 16, 24, 20};
        ASSERT_EQ(texture->LockRect(0, &locked, &rect, 0), S_OK);
        EXPECT_EQ(texture->UnlockRect(0), S_OK);
        texture->PreLoad();

        D3DGLFunctions& table = D3DGL_MutableProfile(d3dtest::Lane())->functions;
        gRealTexSubImage2D = table.TexSubImage2D;
        table.TexSubImage2D = &RecordingTexSubImage2D;
        Uploads().clear();
        ASSERT_EQ(texture->LockRect(0, &locked, &rect, 0), S_OK);
        EXPECT_EQ(texture->UnlockRect(0), S_OK);
        texture->PreLoad();
        table.TexSubImage2D = gRealTexSubImage2D;

        ASSERT_EQ(Uploads().size(), 1u);
        EXPECT_EQ(Uploads()[0].x, 8);
        EXPECT_EQ(Uploads()[0].y, 16);
        EXPECT_EQ(Uploads()[0].width, 16);
        EXPECT_EQ(Uploads()[0].height, 4);
        EXPECT_EQ(device.Contexts()->GetContextCacheForThisThread()->CheckCacheIntegrity(), 0);
        EXPECT_EQ(Com_Release(texture), 0u);
    });
}

// Two OpenGL copies of one level (as two samplers of different states
// make), each brought up to date after a different number of partial
// locks: each must take every change since its own version, the older
// copy the first rectangle too, and both must end as the game's bytes.
TEST(D3D9GL, StaleCopiesCatchUpOnEveryChangeTheyLack)
{
    WithDevice("StaleCopiesTest", [](Direct3DDevice9Imp& device, HWND) {
        constexpr int kSide = 16;
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(device.CreateTexture(kSide, kSide, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
                  S_OK);
        Direct3DBaseTexture9Imp* base = BaseTexture_Imp(texture);
        ASSERT_NE(base, nullptr);
        std::vector<uint32_t> expected(kSide * kSide, 0xFF101010u);
        auto write = [&](const RECT* rect, uint32_t colour) {
            D3DLOCKED_RECT locked = {};
            ASSERT_EQ(texture->LockRect(0, &locked, rect, 0), S_OK);
            RECT whole = {0, 0, kSide, kSide};
            const RECT& r = rect ? *rect : whole;
            for (LONG y = r.top; y < r.bottom; ++y)
                for (LONG x = r.left; x < r.right; ++x) {
                    auto* row = reinterpret_cast<uint32_t*>(static_cast<unsigned char*>(locked.pBits) +
                                                            (y - r.top) * locked.Pitch);
                    row[x - r.left] = colour;
                    expected[size_t(y * kSide + x)] = colour;
                }
            ASSERT_EQ(texture->UnlockRect(0), S_OK);
        };
        auto bringUp = [&](int copy) {
            ASSERT_NE(base->MakeSureOpenGLTextureExists(copy), 0u);
            ASSERT_TRUE(base->EnsureOpenGLObjectDataIsCurrent(copy, false));
        };
        OpenGLContextCache* cache = device.Contexts()->GetContextCacheForThisThread();
        auto held = [&](int copy) {
            std::vector<uint32_t> pixels(kSide * kSide, 0);
            cache->glBindTexture(GL_TEXTURE_2D, base->OpenGLTexture(copy));
            cache->GL().GetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
            return pixels;
        };

        write(nullptr, 0xFF101010u);
        bringUp(0);
        bringUp(1);
        const RECT first = {0, 0, 6, 5}, second = {9, 8, 15, 16}, third = {4, 3, 11, 10};
        write(&first, 0xFFC02020u);
        bringUp(0); // copy 1 now lacks one change
        write(&second, 0xFF20C020u);
        write(&third, 0xFF2020C0u);
        bringUp(0); // copy 0 lacks two, copy 1 three
        bringUp(1);
        EXPECT_TRUE(held(0) == expected) << "the copy one change behind";
        EXPECT_TRUE(held(1) == expected) << "the copy three changes behind";

        // Once more the other way round: the older copy first.
        const RECT fourth = {12, 0, 16, 4};
        write(&fourth, 0xFFE0E020u);
        bringUp(1);
        write(&first, 0xFF20E0E0u);
        bringUp(1);
        bringUp(0);
        EXPECT_TRUE(held(0) == expected);
        EXPECT_TRUE(held(1) == expected);
        EXPECT_EQ(cache->CheckCacheIntegrity(), 0);
        EXPECT_EQ(Com_Release(texture), 0u);
    });
}

} // namespace
