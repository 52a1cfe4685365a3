// The handshake between the rendering thread and a display-mode change on
// the main thread: a change never runs while a frame renders, and a frame
// never starts while a change runs. Both flags are sequentially consistent
// atomics: each side publishes its own flag before it reads the other's,
// so the two can never both go ahead.
#pragma once

#include <atomic>

class DisplayModeHandshake {
public:
    // The rendering side. On the main thread (a change may present) nothing waits.
    void FrameRenderStart(bool onMainThread);
    void FrameRenderEnd(bool onMainThread);
    bool FrameRendering() const { return mFrameRendering.load(); }

    // The main thread's side: Begin returns once no frame renders.
    void BeginChange();
    void EndChange();
    bool Changing() const { return mChanging.load(); }

private:
    std::atomic<bool> mChanging{false};
    std::atomic<bool> mFrameRendering{false};
};
