// Windows come and go (a game's dialogs open and close one after another)
// while OpenGL contexts outlive them: the pictures the runtime hands a
// window's views are shown in every window, also one opened after the
// last one closed, and a context made on a window that closed still draws
// into the next one.
#include "d3d9_gl_support.h"
#include "host/glcontext.h"
#include "host_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 40;
constexpr int kHeight = 30;

// Whether every pixel of the frame is (red, green, blue).
bool Solid(const host::PixelImage& frame, std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    if (frame.width != kWidth || frame.height != kHeight || frame.rgba.empty())
        return false;
    for (size_t at = 0; at + 3 < frame.rgba.size(); at += 4)
        if (frame.rgba[at] != red || frame.rgba[at + 1] != green || frame.rgba[at + 2] != blue)
            return false;
    return true;
}

} // namespace

TEST(HostPresentation, WindowsOpenedAfterTheLastOneClosedShowPicturesAndTakeOldContexts)
{
    HostAppFixture app;
    std::unique_ptr<host::GLContext> context;
    for (std::uint8_t round = 1; round <= 3; ++round) {
        SCOPED_TRACE("window " + std::to_string(round));
        std::unique_ptr<host::Window> window =
            host::Window::Create("test", {{100, 100}, {double(kWidth), double(kHeight)}}, {});
        ASSERT_NE(window, nullptr);
        host::View& view = window->ContentView();
        view.KeepPresentedFrames(true);

        // The runtime's picture, shown on this (the main) thread at once.
        std::uint8_t red = std::uint8_t(40 * round);
        std::vector<std::uint32_t> pixels(size_t(kWidth) * kHeight, 0xFF000000u | std::uint32_t(red) << 16 | 0x20);
        ASSERT_EQ(view.PresentPixels(pixels.data(), kWidth, kHeight, kWidth, false), host::PictureTaken::Whole);
        EXPECT_TRUE(Solid(view.LastPresentedFrame(), red, 0, 0x20)) << "the picture is not shown";

        // A context made on the first window draws into this one.
        std::string error;
        if (!context)
            context = host::GLContext::Create(view, d3dtest::Lane(), &error);
        else
            ASSERT_TRUE(context->MakeCurrent(view)) << host::GLContext::LastRefusal();
        ASSERT_NE(context, nullptr) << error;
        const host::GLFunctions& gl = context->Functions();
        gl.Viewport(0, 0, kWidth, kHeight);
        gl.ClearColor(0.0f, red / 255.0f, 1.0f, 1.0f);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        context->Present();
        EXPECT_TRUE(Solid(view.LastPresentedFrame(), 0, red, 0xFF)) << "the context does not draw here";
        host::GLContext::ClearCurrent();
    }
    context.reset();
}
