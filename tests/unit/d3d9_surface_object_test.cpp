// The IDirect3DSurface9 object the game holds: the counts of a level
// handed out in place of its hidden texture, the container query (with
// what it logs), and the wrapper's own answers.
#include "common/guids.h"
#include "d3d9_gl_support.h"

#include <gtest/gtest.h>

namespace {

using d3dtest::LogWatch;
using d3dtest::TestDevice;

// The one-level texture the device hides behind a lockable render target:
// it holds one reference on its level and gives it up when it dies.
class HiddenTexture : public IUnknownQIN {
public:
    explicit HiddenTexture(TestDevice& device) : levels(*device.contexts, 1, this) {}
    HRESULT WINAPI QueryInterface(const IID*, void**) override { return E_NOINTERFACE; }
    ULONG WINAPI AddRef() override { return ULONG(++count); }
    ULONG WINAPI Release() override
    {
        if (--count == 0) {
            level->ReleaseFromContainer();
            destroyed = true;
        }
        return ULONG(count);
    }
    d3dtest::TestLevels levels;
    Direct3DSurface9* level = nullptr;
    int count = 1;
    bool destroyed = false;
};

void* sSurfaceDestroyed = nullptr;

TEST(D3D9GL, AStandaloneLevelCountsAsTheGameSeesIt)
{
    TestDevice device;
    PrepareMemoryManagers();
    HiddenTexture texture(device);
    texture.level = new Direct3DSurface9;
    ASSERT_EQ(texture.level->GetImplementation().InitializeForTexture(
                  device.ForResources(), &texture.levels, 8, 8, D3DFMT_A8R8G8B8,
                  D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC, D3DPOOL_DEFAULT, 0, GL_TEXTURE_2D),
              S_OK);
    D3D9_Direct3DSurface9_SetDeletionNotification(texture.level, [](void* wrapper) { sSurfaceDestroyed = wrapper; });
    // The device takes the level (GetSurfaceLevel adds a reference) and
    // marks it; the game owns one reference, the texture the other.
    IDirect3DSurface9* game = texture.level;
    game->AddRef();
    texture.level->BecomeStandaloneLevel();
    EXPECT_EQ(game->AddRef(), 2u);
    EXPECT_EQ(game->Release(), 1u);
    // Still usable as any lockable render target.
    D3DLOCKED_RECT locked = {};
    ASSERT_EQ(game->LockRect(&locked, nullptr, 0), S_OK);
    EXPECT_EQ(game->UnlockRect(), S_OK);
    void* container = nullptr;
    ASSERT_EQ(game->GetContainer(&IID_IDirect3DTexture9, &container), S_OK);
    EXPECT_EQ(container, static_cast<void*>(&texture));
    EXPECT_EQ(texture.count, 2) << "the container is handed out with a reference";
    texture.Release();
    EXPECT_EQ(game->Release(), 0u);
    EXPECT_TRUE(texture.destroyed) << "the last release gives up the hidden texture";
    EXPECT_EQ(sSurfaceDestroyed, static_cast<void*>(game)) << "which takes the surface with it";
}

TEST(D3D9GL, ContainerQueriesAndTheWrappersOwnAnswers)
{
    TestDevice device;
    PrepareMemoryManagers();
    HiddenTexture texture(device);
    texture.level = new Direct3DSurface9;
    ASSERT_EQ(texture.level->GetImplementation().InitializeForTexture(device.ForResources(), &texture.levels, 4, 4,
                                                                       D3DFMT_A8R8G8B8, 0, D3DPOOL_MANAGED, 0,
                                                                       GL_TEXTURE_2D),
              S_OK);
    d3dtest::TestSurface plain;
    ASSERT_EQ(plain->InitializeForPlainSurface(device.ForResources(), 4, 4, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM),
              S_OK);
    IDirect3DSurface9* level = texture.level;
    IDirect3DSurface9* alone = plain.surface;

    LogWatch log;
    void* container = &texture;
    EXPECT_EQ(level->GetContainer(&IID_IDirect3DCubeTexture9, &container), E_NOINTERFACE) << "not a cube's level";
    EXPECT_EQ(container, nullptr);
    EXPECT_EQ(alone->GetContainer(&IID_IDirect3DTexture9, &container), E_NOINTERFACE);
    EXPECT_EQ(log.Count("GetContainer"), 0) << "a surface of no texture is refused silently";
    EXPECT_EQ(level->GetContainer(&IID_IDirect3DBaseTexture9, &container), E_NOINTERFACE);
    EXPECT_EQ(log.Count("Direct3DSurface9Imp::GetContainer called with unhandled iid = "), 1);
    EXPECT_EQ(texture.count, 1);

    // Windows' answers for the rest of the interface.
    EXPECT_EQ(alone->GetType(), D3DRTYPE_SURFACE);
    EXPECT_EQ(alone->UnlockRect(), S_OK) << "the wrapper answers S_OK even when nothing was locked";
    EXPECT_EQ(log.Count("Trying to unlock surface that wasn't locked!"), 1);
    HDC dc = reinterpret_cast<HDC>(0x1234);
    EXPECT_EQ(alone->GetDC(&dc), D3DERR_INVALIDCALL);
    EXPECT_EQ(dc, nullptr);
    D3DSURFACE_DESC desc = {};
    ASSERT_EQ(level->GetDesc(&desc), S_OK);
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
    EXPECT_EQ(alone->SetPriority(3), 0u) << "priorities are the managed pool's";
    EXPECT_EQ(level->SetPriority(3), 0u);
    EXPECT_EQ(level->GetPriority(), 3u);
    void* object = &texture;
    EXPECT_EQ(alone->QueryInterface(&IID_IDirect3DTexture9, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    texture.Release();
}

} // namespace
