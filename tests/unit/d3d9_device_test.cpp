// A device's context cache holds what OpenGL holds after the device's own
// work: creation, clears of every kind, Present, and Resets that keep,
// resize, fail to make and then make again the screen buffers. Any call
// the device made behind the cache's back shows as a mismatch.
#include "d3d9_device_support.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using d3dtest::Windowed;
using d3dtest::WithDevice;

TEST(D3D9GL, TheContextCacheAgreesWithOpenGLAfterTheDevicesOwnWork)
{
    WithDevice("CacheIntegrityTest", [&](Direct3DDevice9Imp& device, HWND window) {
        // The cache belongs to the calling thread, so it is fetched inside the body, on the
        // emulated thread that made the device.
        OpenGLContextCache* cache = device.Contexts()->GetContextCacheForThisThread();
        ASSERT_NE(cache, nullptr);
        const D3DRECT square = {4, 4, 12, 12};
        D3DPRESENT_PARAMETERS same = Windowed(window, 64, 48);
        D3DPRESENT_PARAMETERS resized = Windowed(window, 80, 60);
        D3DPRESENT_PARAMETERS depthAsColour = Windowed(window, 80, 60);
        // A depth format as back buffer makes Reset fail with D3DERR_INVALIDCALL; the device then
        // stays lost, so the next Present answers D3DERR_DEVICELOST until a Reset succeeds.
        depthAsColour.BackBufferFormat = D3DFMT_D24S8;
        D3DPRESENT_PARAMETERS recovered = Windowed(window, 72, 40);
        // Steps run in table order, since each one leaves the buffers and lost state that the next
        // depends on.
        struct Step {
            const char* name;
            std::function<HRESULT()> action;
            HRESULT answer;
        } steps[] = {
            {"created", [] { return S_OK; }, S_OK},
            {"clear-target", [&] { return device.Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0); }, S_OK},
            {"clear-all",
             [&] {
                 // Depth 0.5 and stencil 7 differ from the values the other clears use.
                 return device.Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000,
                                     0.5f, 7);
             },
             S_OK},
            {"clear-square-stencil", [&] { return device.Clear(1, &square, D3DCLEAR_STENCIL, 0, 1.0f, 3); }, S_OK},
            {"present", [&] { return device.Present(nullptr, nullptr, nullptr, nullptr); }, S_OK},
            {"reset-same", [&] { return device.Reset(&same); }, S_OK},
            {"reset-80x60", [&] { return device.Reset(&resized); }, S_OK},
            {"reset-refused", [&] { return device.Reset(&depthAsColour); }, D3DERR_INVALIDCALL},
            {"present-lost", [&] { return device.Present(nullptr, nullptr, nullptr, nullptr); }, D3DERR_DEVICELOST},
            {"reset-72x40", [&] { return device.Reset(&recovered); }, S_OK},
            {"clear-after", [&] { return device.Clear(1, &square, D3DCLEAR_TARGET | D3DCLEAR_STENCIL, 0, 1.0f, 1); },
             S_OK},
            {"present-after", [&] { return device.Present(nullptr, nullptr, nullptr, nullptr); }, S_OK},
        };
        for (Step& step : steps) {
            // SCOPED_TRACE adds the step's name to any failure reported inside this iteration.
            SCOPED_TRACE(step.name);
            EXPECT_EQ(step.action(), step.answer);
            // CheckCacheIntegrity answers 0 when it finds no mismatch; it is checked after refused
            // steps as well, so a failed Reset must leave the cache agreeing with OpenGL.
            EXPECT_EQ(cache->CheckCacheIntegrity(), 0);
        }
    });
}

} // namespace
