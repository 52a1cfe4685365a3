// A device's viewport and the values the core profile's programs take from
// it (X, Y, Width * 0.5, Height * -0.5): whichever way the viewport
// changes (SetViewport, a new render target 0, Clear, Reset), the values
// follow it and their change count moves; setting the same viewport again
// or refusing one changes neither. The legacy profile sends the viewport
// with each draw and leaves both alone.
#include "d3d9_device_support.h"
#include "d3d9_gl_support.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using d3dtest::Windowed;
using d3dtest::WithDevice;

// One snapshot per step, taken after the step's action: the name, the HRESULT the action returned,
// the viewport GetViewport reports, the four floats from ViewportSizes and the change count at
// that moment.
struct Observed {
    std::string step;
    HRESULT answer;
    D3DVIEWPORT9 viewport;
    // Filled by copying 16 bytes from ViewportSizes; on the core profile these must equal X, Y,
    // Width / 2 and -(Height / 2) of the viewport read back, and on the legacy profile all four
    // stay 0.
    float sizes[4];
    unsigned count;
};

} // namespace

TEST(D3D9GL, TheViewportsShaderValuesFollowEveryViewportChange)
{
    // Set inside the callback but read after WithDevice returns, which is when the checks run.
    bool core = false;
    std::vector<Observed> observed;
    WithDevice("ViewportTest", [&](Direct3DDevice9Imp& device, HWND window) {
        core = device.UsingOpenGL32Core();
        // Each step is recorded straight after its own action, so comparing an entry with the one
        // before isolates that step's effect on the change count.
        auto step = [&](const char* name, const std::function<HRESULT()>& action) {
            HRESULT answer = action();
            Observed seen{name, answer, {}, {}, device.ViewportSizesChangeCount()};
            device.GetViewport(&seen.viewport);
            std::memcpy(seen.sizes, device.ViewportSizes(), sizeof seen.sizes);
            observed.push_back(seen);
        };
        // The returned action holds its own copy of the viewport, so it stays valid after the
        // braced temporary passed in has gone; only the device is held by reference.
        auto setViewport = [&device](D3DVIEWPORT9 viewport) {
            return [&device, viewport] { return device.SetViewport(&viewport); };
        };
        // The 32 × 16 target shows that switching render target 0 resets the viewport to the
        // target's size; the back buffer is kept so a later step can switch back to it.
        IDirect3DSurface9* target = nullptr;
        IDirect3DSurface9* back = nullptr;
        device.GetBackBuffer(0, 0, 0, &back);
        // Both surfaces are released in the last step, just before Reset is called.
        device.CreateRenderTarget(32, 16, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE_, &target, nullptr);

        // Records the viewport the device starts with: the whole 64 × 48 back buffer, with depth 0
        // to 1.
        step("created", [] { return S_OK; });
        step("set", setViewport({8, 4, 40, 20, 0.0f, 1.0f}));
        // The same six values again: the count must not move.
        step("set-same", setViewport({8, 4, 40, 20, 0.0f, 1.0f}));
        step("set-800x600", setViewport({0, 0, 800, 600, 0.0f, 1.0f}));
        step("set-depth-range", setViewport({0, 0, 800, 600, 0.25f, 0.75f}));
        // A height of 0 is answered with D3DERR_INVALIDCALL, and the earlier viewport, with its
        // 0.25 to 0.75 depth range, stays.
        step("refused-height-0", setViewport({1, 2, 30, 0, 0.0f, 1.0f}));
        step("refused-null", [&] { return device.SetViewport(nullptr); });
        // The viewport becomes the whole 32 × 16 target, yet MinZ and MaxZ keep the 0.25 and 0.75
        // set before.
        step("render-target-32x16", [&] { return device.SetRenderTarget(0, target); });
        step("set-in-target", setViewport({2, 2, 10, 10, 0.0f, 1.0f}));
        // Clear answers S_OK and leaves both the viewport and the count as they were.
        step("clear-keeps", [&] {
            return device.Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        });
        step("back-buffer", [&] { return device.SetRenderTarget(0, back); });
        step("set-before-reset", setViewport({5, 6, 7, 8, 0.0f, 1.0f}));
        // After the reset the viewport covers the new 80 × 60 back buffer.
        step("reset-80x60", [&] {
            Com_Release(target);
            Com_Release(back);
            D3DPRESENT_PARAMETERS resized = Windowed(window, 80, 60);
            return device.Reset(&resized);
        });
    });

    struct Expected {
        HRESULT answer;
        D3DVIEWPORT9 viewport;
        bool moved; // the change count moved (on the core profile)
    };
    // One row per step, in the order the steps ran; the size check below catches a step added on
    // only one side.
    const Expected expected[] = {
        {S_OK, {0, 0, 64, 48, 0.0f, 1.0f}, false},
        {S_OK, {8, 4, 40, 20, 0.0f, 1.0f}, true},
        {S_OK, {8, 4, 40, 20, 0.0f, 1.0f}, false},
        {S_OK, {0, 0, 800, 600, 0.0f, 1.0f}, true},
        {S_OK, {0, 0, 800, 600, 0.25f, 0.75f}, true},
        {D3DERR_INVALIDCALL, {0, 0, 800, 600, 0.25f, 0.75f}, false},
        {D3DERR_INVALIDCALL, {0, 0, 800, 600, 0.25f, 0.75f}, false},
        {S_OK, {0, 0, 32, 16, 0.25f, 0.75f}, true},
        {S_OK, {2, 2, 10, 10, 0.0f, 1.0f}, true},
        {S_OK, {2, 2, 10, 10, 0.0f, 1.0f}, false},
        {S_OK, {0, 0, 64, 48, 0.0f, 1.0f}, true},
        {S_OK, {5, 6, 7, 8, 0.0f, 1.0f}, true},
        {S_OK, {0, 0, 80, 60, 0.0f, 1.0f}, true},
    };
    ASSERT_EQ(observed.size(), std::size(expected));
    for (size_t i = 0; i < observed.size(); ++i) {
        const Observed& seen = observed[i];
        const Expected& want = expected[i];
        SCOPED_TRACE(seen.step);
        EXPECT_EQ(seen.answer, want.answer);
        EXPECT_EQ(std::memcmp(&seen.viewport, &want.viewport, sizeof want.viewport), 0)
            << seen.viewport.X << " " << seen.viewport.Y << " " << seen.viewport.Width << " "
            << seen.viewport.Height;
        const float* sizes = seen.sizes;
        if (core) {
            // For example, the viewport {8, 4, 40, 20} gives {8, 4, 20, -10}.
            const float wanted[4] = {float(want.viewport.X), float(want.viewport.Y), want.viewport.Width / 2.0f,
                                     -(want.viewport.Height / 2.0f)};
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(sizes[k], wanted[k]) << "component " << k;
            // The first entry has no entry before it to compare with.
            if (i > 0) {
                // Only direction is checked, so a step that bumps the count more than once still
                // passes.
                if (want.moved)
                    EXPECT_GT(seen.count, observed[i - 1].count);
                else
                    EXPECT_EQ(seen.count, observed[i - 1].count);
            }
        } else {
            EXPECT_EQ(seen.count, 0u);
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(sizes[k], 0.0f) << "component " << k;
        }
    }
}

// Applying a viewport to GL brings the point size and distance attenuation
// from the point render states along: recomputed when the viewport moved or
// a point state was stored, cut to GL's point-size range with the
// attenuation rescaled so the game's scaled size stays (Direct3D's factors
// over (H k)^2, H render target 0's height, k the cut), and left alone when
// neither happened.
TEST(D3D9GL, ApplyingTheViewportSetsThePointParameters)
{
    WithDevice("PointTest", [&](Direct3DDevice9Imp& device, HWND) {
        // The GL queries below go to this thread's context, the one the device applies its state
        // to.
        OpenGLContextCache* cache = device.Contexts()->GetContextCacheForThisThread();
        ASSERT_NE(cache, nullptr);
        const D3DGLFunctions& gl = cache->GL();
        const bool core = cache->Core();

        GLfloat size = 0;
        gl.GetFloatv(GL_POINT_SIZE, &size);
        EXPECT_EQ(size, 1.0f) << "after creation";
        // No viewport has been applied since creation, so GL still holds size 1 and the point
        // parameters are still marked.
        EXPECT_TRUE(device.PointParametersDirty()) << "after creation";

        GLfloat range[2] = {};
        gl.GetFloatv(core ? GL_POINT_SIZE_RANGE : GLenum(0x846D) /* GL_ALIASED_POINT_SIZE_RANGE */, range);
        const float smallest = range[0];
        const float largest = range[1];
        // Smallest above 0 lets smallest / 2 fall below the range; largest above 4 keeps the 3.0,
        // 3.5 and 2.5 sizes used below inside it, so they are not cut.
        ASSERT_GT(smallest, 0.0f);
        ASSERT_GT(largest, 4.0f);
        const float height = 48.0f; // the back buffer's
        // Render states hold a float as its DWORD bit pattern.
        auto bits = [](float value) { return std::bit_cast<DWORD>(value); };
        // The attenuation expected after a cut: for example, point size largest * 4 cut to largest
        // gives k = 4, so H k = 48 * 4 = 192 and factor A = 2 / 36864.
        auto over = [](float factor, float hk) { return factor / (hk * hk); };

        struct Case {
            const char* name;
            // StoreRenderState marks the point parameters for recomputation.
            std::vector<std::pair<D3DRENDERSTATETYPE, DWORD>> stored; // through StoreRenderState
            // Written straight into the state record, so nothing is marked and GL only sees the
            // value once something else forces a recomputation.
            std::vector<std::pair<D3DRENDERSTATETYPE, DWORD>> written; // into the record, unmarked
            int viewportWidth, viewportHeight;
            float size;
            float attenuation[3];
        };
        // The cases run in order on one device, each building on the last: size 3 is written
        // unmarked while the viewport stays put, so GL keeps largest, until the 32 × 24 viewport
        // forces a recomputation that takes 3 with k = 1; H stays 48, the back buffer's height,
        // not the viewport's. smallest / 2 cut up to smallest gives k = 0.5, so H k = 24; with
        // scaling off the attenuation is {1, 0, 0}.
        const Case cases[] = {
            {"defaults", {}, {}, 64, 48, 1.0f, {1, 0, 0}},
            {"scaled-above-range",
             {{D3DRS_POINTSCALEENABLE, 1},
              {D3DRS_POINTSIZE, bits(largest * 4)},
              {D3DRS_POINTSCALE_A, bits(2.0f)},
              {D3DRS_POINTSCALE_B, bits(0.5f)},
              {D3DRS_POINTSCALE_C, bits(0.25f)}},
             {},
             64,
             48,
             largest,
             {over(2.0f, height * 4), over(0.5f, height * 4), over(0.25f, height * 4)}},
            {"unchanged-and-unmarked", {}, {{D3DRS_POINTSIZE, bits(3.0f)}}, 64, 48, largest,
             {over(2.0f, height * 4), over(0.5f, height * 4), over(0.25f, height * 4)}},
            {"viewport-moved", {}, {}, 32, 24, 3.0f,
             {over(2.0f, height), over(0.5f, height), over(0.25f, height)}},
            {"scaled-below-range", {{D3DRS_POINTSIZE, bits(smallest / 2)}}, {}, 32, 24, smallest,
             {over(2.0f, height / 2), over(0.5f, height / 2), over(0.25f, height / 2)}},
            {"unscaled-above-range", {{D3DRS_POINTSCALEENABLE, 0}, {D3DRS_POINTSIZE, bits(largest * 4)}}, {},
             32, 24, largest, {1, 0, 0}},
            // Only the core profile takes the game's limits here; the
            // legacy one hands them to GL_POINT_SIZE_MAX.
            {"game-maximum", {{D3DRS_POINTSIZE, bits(3.5f)}}, {{D3DRS_POINTSIZE_MAX, bits(2.5f)}}, 32, 24,
             core ? 2.5f : 3.5f, {1, 0, 0}},
        };
        // Stored states go in first, then the unmarked writes, then the viewport is applied.
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            for (const auto& [state, value] : c.stored)
                device.StoreRenderState(state, value);
            for (const auto& [state, value] : c.written)
                device.StateForTest().RenderStates[state] = value;
            device.SetViewportInOpenGL(cache, 0, 0, c.viewportWidth, c.viewportHeight);
            // Whatever the case, applying the viewport clears the mark.
            EXPECT_FALSE(device.PointParametersDirty());
            gl.GetFloatv(GL_POINT_SIZE, &size);
            EXPECT_EQ(size, c.size);
            // Attenuation is read only on the legacy profile; on the core profile each case checks
            // the size alone.
            if (!core) {
                GLfloat attenuation[3] = {};
                gl.GetFloatv(0x8129 /* GL_POINT_DISTANCE_ATTENUATION */, attenuation);
                for (int i = 0; i < 3; ++i)
                    EXPECT_FLOAT_EQ(attenuation[i], c.attenuation[i]) << "factor " << i;
            }
        }
    });
}
