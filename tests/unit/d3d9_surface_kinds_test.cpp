// Renderbuffer surfaces on the lane's real contexts: what the GPU drew
// comes back to the system copy, region by region, with depth and stencil
// and from multisampled storage; pixels go the other way through
// glDrawPixels on the legacy profile and a blit elsewhere; and the game
// cannot lock them.
#include "d3d9_gl_support.h"
#include "host_test_support.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using d3dtest::CountingGL;
using d3dtest::TestDevice;
using d3dtest::TestSurface;

// A clear of `rect` (rows counted from the top) in the surface's own
// framebuffer, through the cache, recorded as the GPU's write.
void ClearThroughTheCache(TestDevice& device, Direct3DSurface9Imp& surface, const RECT* rect, float red,
                          float depth = 1.0f, GLint stencil = 0)
{
    OpenGLContextCache& cache = device.Cache();
    const D3DGLFunctions& gl = cache.GL();
    ASSERT_TRUE(surface.BindAsRenderTarget(cache));
    cache.SetCapability(GL_SCISSOR_TEST, rect != nullptr);
    if (rect) {
        gl.Scissor(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
        const GLint box[4] = {rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top};
        std::memcpy(cache.mScissorBox, box, sizeof(box));
    }
    gl.ClearColor(red, 0.0f, 0.0f, 1.0f);
    gl.ClearDepth(depth);
    gl.ClearStencil(stencil);
    gl.Clear(surface.IsDepth() ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT : GL_COLOR_BUFFER_BIT);
    gl.ClearColor(0, 0, 0, 0);
    gl.ClearDepth(1.0);
    gl.ClearStencil(0);
    cache.SetCapability(GL_SCISSOR_TEST, false);
    ASSERT_TRUE(surface.OpenGLObjectDataUpdated(rect == nullptr, rect, 0));
}

uint32_t Pixel(Direct3DSurface9Imp& surface, int x, int y)
{
    uint32_t value;
    std::memcpy(&value, surface.SurfaceData() + y * surface.Layout().pitch + x * 4, 4);
    return value;
}

TEST(D3D9GL, RenderbuffersAreReadBackAfterTheGPUDrew)
{
    TestDevice device;
    TestSurface target;
    ASSERT_EQ(target->InitializeRenderbuffer(device.ForResources(), 16, 12, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0,
                                             0, 1),
              S_OK);
    EXPECT_NE(target->Renderbuffer(), 0u);
    EXPECT_EQ(target->Desc().Usage, D3DUSAGE_RENDERTARGET);
    EXPECT_EQ(target->Desc().Pool, D3DPOOL_DEFAULT);

    // The game cannot lock it: a zeroed rectangle and the driver's refusal.
    D3DLOCKED_RECT locked = {16, &locked};
    EXPECT_EQ(target->LockRect(&locked, nullptr, 0), D3DERR_DRIVERINVALIDCALL);
    EXPECT_EQ(locked.Pitch, 0);
    EXPECT_EQ(locked.pBits, nullptr);
    EXPECT_FALSE(target->IsLocked());

    // Three clears of rectangles none of which holds another, each read
    // back: the first read takes the whole surface (the system copy never
    // held any), each later one only the rectangle cleared since, rows
    // counted from the top.
    const RECT r1 = {0, 0, 4, 3}, r2 = {10, 1, 14, 4}, r3 = {5, 6, 7, 9};
    const float reds[3] = {1.0f, 0.5f, 0.25f};
    const RECT* rects[3] = {&r1, &r2, &r3};
    ASSERT_TRUE(target->BindAsRenderTarget(device.Cache()));
    device.Cache().GL().Clear(GL_COLOR_BUFFER_BIT); // the renderbuffer's first contents, zeros
    for (int i = 0; i < 3; ++i) {
        ClearThroughTheCache(device, *target, rects[i], reds[i]);
        if (i == 2)
            std::memset(target->SurfaceData(), 0x5A, target->Layout().size); // what no read-back reaches
        CountingGL counting;
        ASSERT_TRUE(target->EnsureSurfaceDataIsCurrent());
        EXPECT_EQ(counting["ReadPixels"], 1);
    }
    auto inside = [](const RECT& rect, int x, int y) {
        return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
    };
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x) {
            uint32_t expected = 0x5A5A5A5Au;
            if (inside(r3, x, y))
                expected = 0xFF000000u | uint32_t(reds[2] * 255.0f + 0.5f) << 16;
            ASSERT_EQ(Pixel(*target, x, y), expected) << x << "," << y;
        }
    EXPECT_EQ(device.Cache().CheckCacheIntegrity(), 0);
}

TEST(D3D9GL, DepthStencilRenderbuffersComeBackWithBothParts)
{
    TestDevice device;
    TestSurface depth;
    ASSERT_EQ(depth->InitializeRenderbuffer(device.ForResources(), 8, 8, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, 1, 1),
              S_OK);
    EXPECT_EQ(depth->Desc().Usage, D3DUSAGE_DEPTHSTENCIL);
    EXPECT_TRUE(depth->IsDepth());
    EXPECT_TRUE(depth->IsStencil());
    EXPECT_EQ(depth->GetDepthBits(), 24);
    EXPECT_EQ(depth->Discard(), 1);
    ClearThroughTheCache(device, *depth, nullptr, 0.0f, 0.5f, 0x5A);
    ASSERT_TRUE(depth->EnsureSurfaceDataIsCurrent());
    uint32_t value = Pixel(*depth, 7, 7);
    EXPECT_EQ(value & 0xFF, 0x5Au) << "stencil in the low byte";
    uint32_t z = value >> 8;
    EXPECT_NEAR(double(z), double(0x800000), 2.0) << "depth 0.5 in the high 24 bits";
}

TEST(D3D9GL, MultisampledRenderbuffersAreResolvedForReading)
{
    TestDevice device;
    GLint maxSamples = 0;
    device.Cache().GL().GetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    if (maxSamples < 4)
        GTEST_SKIP() << "no multisampled renderbuffers on this renderer";
    TestSurface target;
    ASSERT_EQ(target->InitializeRenderbuffer(device.ForResources(), 8, 8, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_TYPE(4),
                                             0, 0, 4),
              S_OK);
    EXPECT_EQ(target->SamplesPerPixel(), 4u);
    const RECT corner = {0, 0, 4, 4};
    ClearThroughTheCache(device, *target, nullptr, 0.0f);
    ClearThroughTheCache(device, *target, &corner, 1.0f);
    ASSERT_TRUE(target->EnsureSurfaceDataIsCurrent());
    EXPECT_EQ(Pixel(*target, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(Pixel(*target, 3, 3), 0xFFFF0000u);
    EXPECT_EQ(Pixel(*target, 4, 4), 0xFF000000u);
    EXPECT_EQ(device.Cache().CheckCacheIntegrity(), 0);
}

// The system copy made newer (as a copy from a plain surface does) goes
// back into the renderbuffer: glDrawPixels on the legacy profile, a blit
// through a texture on the core profile.
TEST(D3D9GL, PixelsWrittenIntoARenderbufferReadBackUnchanged)
{
    TestDevice device;
    TestSurface target, plain;
    ASSERT_EQ(target->InitializeRenderbuffer(device.ForResources(), 10, 6, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0,
                                             0, 1),
              S_OK);
    ASSERT_EQ(plain->InitializeForPlainSurface(device.ForResources(), 10, 6, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM),
              S_OK);
    ClearThroughTheCache(device, *target, nullptr, 1.0f);
    D3DLOCKED_RECT locked = {};
    ASSERT_EQ(plain->LockRect(&locked, nullptr, 0), S_OK);
    for (UINT i = 0; i < plain->Layout().size; ++i)
        static_cast<uint8_t*>(locked.pBits)[i] = uint8_t(i * 13 + 1);
    ASSERT_EQ(plain->UnlockRect(), S_OK);

    // A part of the plain surface into the renderbuffer: the rest of the
    // renderbuffer keeps what the GPU drew.
    const RECT from = {1, 1, 5, 4}, to = {6, 2, 10, 5};
    ASSERT_EQ(plain->TransferToDifferentSurface(*target, from, to), S_OK);
    {
        CountingGL counting;
        ASSERT_TRUE(target->EnsureOpenGLObjectDataIsCurrent(0));
        if (device.Cache().Core())
            EXPECT_EQ(counting["BlitFramebuffer"], 1);
        else
            EXPECT_EQ(counting["DrawPixels"], 1);
    }
    // Straight from OpenGL, without the surface's bookkeeping.
    OpenGLContextCache& cache = device.Cache();
    ASSERT_TRUE(target->BindAsRenderTarget(cache));
    std::vector<uint32_t> read(60);
    cache.GL().ReadPixels(0, 0, 10, 6, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, read.data());
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x) {
            bool inside = x >= to.left && x < to.right && y >= to.top && y < to.bottom;
            uint32_t expected = inside ? Pixel(*plain, x - to.left + from.left, y - to.top + from.top) : 0xFFFF0000u;
            ASSERT_EQ(read[size_t(y) * 10 + x], expected) << x << "," << y;
        }
    EXPECT_EQ(cache.CheckCacheIntegrity(), 0);
}

TEST(D3D9GL, RenderbufferSurfacesRefusedAndReleased)
{
    TestDevice device;
    {
        TestSurface compressed;
        EXPECT_EQ(compressed->InitializeRenderbuffer(device.ForResources(), 8, 8, D3DFMT_DXT1, D3DMULTISAMPLE_NONE, 0,
                                                     0, 1),
                  D3DERR_INVALIDCALL);
    }
    GLint largest = 0;
    device.Cache().GL().GetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &largest);
    {
        TestSurface huge;
        EXPECT_NE(huge->InitializeRenderbuffer(device.ForResources(), UINT(largest) + 1, 4, D3DFMT_A8R8G8B8,
                                               D3DMULTISAMPLE_NONE, 0, 0, 1),
                  S_OK)
            << "OpenGL's refusal reaches the creator";
    }
    // A renderbuffer drawn into leaves the framebuffer cache with its name.
    GLuint name = 0;
    {
        TestSurface target;
        ASSERT_EQ(target->InitializeRenderbuffer(device.ForResources(), 4, 4, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0,
                                                 0, 1),
                  S_OK);
        ASSERT_TRUE(target->BindAsRenderTarget(device.Cache()));
        EXPECT_TRUE(target->UsedInFramebuffer());
        name = target->Renderbuffer();
        EXPECT_EQ(device.Cache().Framebuffers().EntryCount(), 1u);
    }
    EXPECT_EQ(device.Cache().Framebuffers().EntryCount(), 0u);
    EXPECT_FALSE(device.Cache().GL().IsRenderbuffer(name));
}

// The window's own framebuffer holds its rows bottom-up: a screen surface
// turns them over both ways, so the game sees rows top first.
TEST(D3D9GL, ScreenSurfacesTurnTheWindowsRowsOver)
{
    HostAppFixture app;
    host::Window& window = app.MakeWindow(16, 12);
    TestDevice device(&window.ContentView());
    TestSurface screen, plain;
    ASSERT_EQ(screen->InitializeAsFake(true, device.ForResources(), 16, 12, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0,
                                       1),
              S_OK);
    EXPECT_TRUE(screen->IsScreenSurface());
    EXPECT_EQ(screen->Desc().Usage, D3DUSAGE_RENDERTARGET);
    D3DLOCKED_RECT locked = {4, &locked};
    EXPECT_EQ(screen->LockRect(&locked, nullptr, 0), D3DERR_DRIVERINVALIDCALL);
    EXPECT_EQ(locked.pBits, nullptr);

    OpenGLContextCache& cache = device.Cache();
    const D3DGLFunctions& gl = cache.GL();
    // The window's framebuffer is there while the view is bound, as
    // Present binds it.
    ASSERT_TRUE(cache.Context()->MakeCurrent(window.ContentView()));
    // The host sets a context's first drawable's viewport and scissor box;
    // Present sends the cached ones again, as here.
    gl.Viewport(cache.mViewport[0], cache.mViewport[1], cache.mViewport[2], cache.mViewport[3]);
    gl.Scissor(cache.mScissorBox[0], cache.mScissorBox[1], cache.mScissorBox[2], cache.mScissorBox[3]);
    ASSERT_TRUE(screen->BindAsRenderTarget(cache));
    EXPECT_EQ(cache.mDrawFramebuffer, 0);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    // Rows 1 to 3 from the top are rows 8 to 10 from the bottom.
    const RECT band = {2, 1, 6, 4};
    cache.SetCapability(GL_SCISSOR_TEST, true);
    gl.Scissor(band.left, 12 - band.bottom, band.right - band.left, band.bottom - band.top);
    const GLint box[4] = {band.left, 12 - band.bottom, band.right - band.left, band.bottom - band.top};
    std::memcpy(cache.mScissorBox, box, sizeof(box));
    gl.ClearColor(1, 0, 0, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.ClearColor(0, 0, 0, 0);
    cache.SetCapability(GL_SCISSOR_TEST, false);
    ASSERT_TRUE(screen->OpenGLObjectDataUpdated(true, nullptr, 0));
    ASSERT_TRUE(screen->EnsureSurfaceDataIsCurrent());
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x) {
            bool inside = x >= band.left && x < band.right && y >= band.top && y < band.bottom;
            // The window keeps no alpha: it reads as opaque.
            ASSERT_EQ(Pixel(*screen, x, y), inside ? 0xFFFF0000u : 0xFF000000u) << x << "," << y;
        }

    // And back: a rectangle written into the system copy lands on the
    // window's rows counted from the top.
    ASSERT_EQ(plain->InitializeForPlainSurface(device.ForResources(), 16, 12, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM),
              S_OK);
    ASSERT_EQ(plain->LockRect(&locked, nullptr, 0), S_OK);
    for (int i = 0; i < 16 * 12; ++i)
        static_cast<uint32_t*>(locked.pBits)[i] = 0xFF000000u | uint32_t(i);
    ASSERT_EQ(plain->UnlockRect(), S_OK);
    const RECT target = {8, 6, 14, 11};
    ASSERT_EQ(plain->TransferToDifferentSurface(*screen, target, target), S_OK);
    ASSERT_TRUE(screen->EnsureOpenGLObjectDataIsCurrent(0));
    ASSERT_TRUE(screen->BindAsRenderTarget(cache));
    std::vector<uint32_t> bottomUp(16 * 12);
    gl.ReadPixels(0, 0, 16, 12, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, bottomUp.data());
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x) {
            bool inBand = x >= band.left && x < band.right && y >= band.top && y < band.bottom;
            bool inTarget = x >= target.left && x < target.right && y >= target.top && y < target.bottom;
            uint32_t expected = inTarget ? 0xFF000000u | uint32_t(y * 16 + x) : inBand ? 0xFFFF0000u : 0xFF000000u;
            ASSERT_EQ(bottomUp[size_t(11 - y) * 16 + x], expected) << x << "," << y;
        }
    EXPECT_EQ(cache.CheckCacheIntegrity(), 0);
    host::GLContext::ClearCurrent();
}

} // namespace
