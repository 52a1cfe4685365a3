// The handshake between display-mode changes on the main thread and the
// rendering thread, hammered from both sides: a change never runs while a
// frame renders, and neither side waits for ever.
#include "d3d9/device/modeHandshake.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(ModeHandshake, ChangesNeverOverlapFrames)
{
    DisplayModeHandshake handshake;
    std::atomic<int> inFrame{0};
    std::atomic<int> inChange{0};
    std::atomic<int> overlaps{0};
    std::atomic<bool> done{false};
    constexpr int kChanges = 2000;

    std::thread renderer([&] {
        int frames = 0;
        while (!done.load() || frames < 10) {
            handshake.FrameRenderStart(false);
            inFrame.store(1);
            if (inChange.load())
                overlaps.fetch_add(1);
            std::this_thread::yield();
            if (inChange.load())
                overlaps.fetch_add(1);
            inFrame.store(0);
            handshake.FrameRenderEnd(false);
            ++frames;
        }
    });
    for (int i = 0; i < kChanges; ++i) {
        handshake.BeginChange();
        inChange.store(1);
        if (inFrame.load())
            overlaps.fetch_add(1);
        std::this_thread::yield();
        inChange.store(0);
        handshake.EndChange();
    }
    done.store(true);
    renderer.join();
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_FALSE(handshake.Changing());
    EXPECT_FALSE(handshake.FrameRendering());
}

// The main thread presenting inside its own change waits for nothing.
TEST(ModeHandshake, MainThreadFramesDoNotWait)
{
    DisplayModeHandshake handshake;
    handshake.BeginChange();
    handshake.FrameRenderStart(true);
    EXPECT_TRUE(handshake.FrameRendering());
    handshake.FrameRenderEnd(true);
    handshake.EndChange();
    EXPECT_FALSE(handshake.FrameRendering());
}

} // namespace
