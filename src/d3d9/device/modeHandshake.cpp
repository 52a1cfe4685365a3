/*
 * Both halves of the frame and mode-change handshake, built on yielding spins: a change waits out
 * a rendering frame, and a rendering thread other than the main one waits out a change.
 */
#include "d3d9/device/modeHandshake.h"

#include <thread>

void DisplayModeHandshake::FrameRenderStart(bool onMainThread)
{
    if (onMainThread) {
        mFrameRendering.store(true);
        return;
    }
    for (;;) {
        mFrameRendering.store(true);
        if (!mChanging.load())
            return;
        // A change began first: step back and wait it out.
        mFrameRendering.store(false);
        while (mChanging.load())
            std::this_thread::yield();
    }
}

void DisplayModeHandshake::FrameRenderEnd(bool onMainThread)
{
    // Cleared before any waiting, so a change held in BeginChange can go ahead.
    mFrameRendering.store(false);
    if (onMainThread)
        return;
    while (mChanging.load())
        std::this_thread::yield();
}

void DisplayModeHandshake::BeginChange()
{
    mChanging.store(true);
    while (mFrameRendering.load())
        std::this_thread::yield();
}

void DisplayModeHandshake::EndChange()
{
    mChanging.store(false);
}
