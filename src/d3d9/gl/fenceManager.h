// One GPU fence: a point in the OpenGL command stream, and whether the GPU
// has passed it. Sync objects (GL_ARB_sync, core in 3.2 and offered by
// Mesa's compatibility contexts) belong to the share group, so a fence set
// on one thread's context is tested and waited for from any other context
// of the device, and deleted from whichever is current.
//
// Every call needs a context of the device current on the calling thread.
// Without sync objects (a context that offers none) nothing is fenced and
// every fence counts as passed.
#pragma once

#include <GL/glcorearb.h>

class FenceManager {
public:
    // `earlierIdsPassed`: a fence set under another id than the one asked
    // about counts as passed (the legacy buffers' rule, whose ids are frame
    // numbers: a draw of an earlier frame is taken as finished).
    explicit FenceManager(bool earlierIdsPassed = false) : mEarlierIdsPassed(earlierIdsPassed) {}
    // Deletes the sync object, without waiting.
    ~FenceManager();
    FenceManager(const FenceManager&) = delete;
    FenceManager& operator=(const FenceManager&) = delete;

    // Places the fence at the end of the current context's commands,
    // replacing any earlier position.
    void SetFence(unsigned long id);
    // True when the GPU has passed the fence, or there is none. With
    // `flush` the context's commands are flushed first, so that a fence
    // not yet sent to the GPU will be reached.
    bool TestFence(unsigned long id, bool flush);
    // Returns once the GPU has passed the fence.
    void FinishFence(unsigned long id);
    // Deletes the sync object without waiting.
    void ForgetFences();

    // The share group is gone with its device: the sync object went with
    // it, and nothing is deleted.
    void Abandon() { mSync = nullptr; }

    bool IsSet() const { return mSync != nullptr; }

private:
    bool CountsAsPassed(unsigned long id) const { return mEarlierIdsPassed && id != mId; }

    GLsync mSync = nullptr;
    unsigned long mId = 0;
    bool mEarlierIdsPassed;
};
