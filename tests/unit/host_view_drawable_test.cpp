// A view's OpenGL drawable follows its window's size: after the window is
// resized, what is drawn and presented covers the new size, grown or shrunk,
// and the presented frame (the capture's source) has that size, whether the
// drawing thread kept its context on the view or bound it anew.
#include "d3d9_gl_support.h"
#include "host/glcontext.h"
#include "host_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

struct Step {
    int width, height;
    bool rebind; // the context leaves the view before the resize and comes back after it
};

// Clears `width` by `height` to `red` and presents; answers the frame the
// view kept.
host::PixelImage ClearAndPresent(host::GLContext& context, host::View& view, int width, int height,
                                 std::uint8_t red)
{
    const host::GLFunctions& gl = context.Functions();
    gl.Viewport(0, 0, width, height);
    gl.ClearColor(red / 255.0f, 0.0f, 1.0f, 1.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    context.Present();
    return view.LastPresentedFrame();
}

bool EveryPixel(const host::PixelImage& frame, std::uint8_t red)
{
    for (size_t at = 0; at + 3 < frame.rgba.size(); at += 4)
        if (frame.rgba[at] != red || frame.rgba[at + 1] != 0 || frame.rgba[at + 2] != 255)
            return false;
    return !frame.rgba.empty();
}

} // namespace

TEST(HostViewDrawable, FollowsTheWindowsSizeBothWays)
{
    HostAppFixture app;
    host::Window& window = app.MakeWindow(48, 32);
    host::View& view = window.ContentView();
    view.KeepPresentedFrames(true);
    std::string error;
    std::unique_ptr<host::GLContext> context = host::GLContext::Create(view, d3dtest::Lane(), &error);
    ASSERT_NE(context, nullptr) << error;

    const Step steps[] = {{48, 32, false}, {96, 80, false}, {20, 12, false}, {64, 64, false},
                          {120, 90, true}, {30, 40, true}};
    std::uint8_t red = 10;
    for (const Step& size : steps) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height) +
                     (size.rebind ? ", bound anew" : ""));
        if (size.rebind)
            host::GLContext::ClearCurrent();
        host::Rect content = window.ContentFrame();
        window.SetContentFrame({content.origin, {double(size.width), double(size.height)}});
        if (size.rebind) {
            ASSERT_TRUE(context->MakeCurrent(view));
        } else {
            EXPECT_EQ(context->DrawableSize().width, double(size.width));
            EXPECT_EQ(context->DrawableSize().height, double(size.height));
        }
        red += 30;
        host::PixelImage frame = ClearAndPresent(*context, view, size.width, size.height, red);
        EXPECT_EQ(frame.width, size.width);
        EXPECT_EQ(frame.height, size.height);
        EXPECT_TRUE(EveryPixel(frame, red)) << "the frame is not the drawable's clear colour throughout";
    }
    host::GLContext::ClearCurrent();
}

// The main thread closes windows while other threads draw into their views:
// a window closed while a thread uses it for drawing goes only once that
// drawing is done, and its view, left in no window as soon as the closing
// begins, leads to none: a use begun during the wait finds no window.
// Whether the window shows a view it was given or its own.
TEST(HostViewDrawable, AWindowClosedWhileAThreadDrawsIntoItWaitsForTheDrawing)
{
    using namespace std::chrono_literals;
    HostAppFixture app;
    const struct {
        const char* name;
        bool ownView;
    } cases[] = {
        {"a view it was given", false},
        {"its own view", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<host::View> given;
        std::unique_ptr<host::Window> window = host::Window::Create("drawn", {{100, 100}, {48, 32}}, {});
        ASSERT_TRUE(window);
        host::View* view = &window->ContentView();
        if (!c.ownView) {
            given = host::View::Create({{0, 0}, {48, 32}});
            window->SetContentView(given.get());
            view = given.get();
        }
        window->NoteSizeChanged();
        EXPECT_EQ(view->HostWindowSizeChanges(), 1u);

        std::atomic<bool> using_{false}, closing{false}, closed{false};
        bool closedWhileUsed = true, leftTheWindow = false, laterUseFoundIt = true;
        std::uint64_t changesRead = 0;
        std::thread drawer([&] {
            host::HostWindowUse use(*view);
            using_ = true;
            auto giveUp = std::chrono::steady_clock::now() + 60s;
            while (!closing && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(1ms);
            // The closing takes the view out of the window before it waits
            // for this use; the view (the window's own one too) lives while
            // this use does.
            while (view->HostWindow() && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(1ms);
            leftTheWindow = view->HostWindow() == nullptr;
            {
                host::HostWindowUse later(*view);
                laterUseFoundIt = later.get() != nullptr;
            }
            // Time for a closing that did not wait to finish.
            std::this_thread::sleep_for(100ms);
            closedWhileUsed = closed;
            changesRead = use.get() ? use.get()->SizeChanges() : 0;
        });
        auto giveUp = std::chrono::steady_clock::now() + 60s;
        while (!using_ && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(1ms);
        closing = true;
        window.reset();
        closed = true;
        drawer.join();

        EXPECT_FALSE(closedWhileUsed) << "the window was closed under the drawing thread";
        EXPECT_TRUE(leftTheWindow) << "the view still led to the window being closed";
        EXPECT_FALSE(laterUseFoundIt) << "a use begun during the closing reached the window";
        EXPECT_EQ(changesRead, 1u);
        if (given) {
            EXPECT_EQ(given->HostWindowSizeChanges(), 0u);
            host::HostWindowUse after(*given);
            EXPECT_EQ(after.get(), nullptr);
        }
    }
}
