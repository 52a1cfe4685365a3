// Fences over sync objects: answers before any fence, a fence the GPU has
// not passed, a wait that returns only once the fence is signalled, the
// legacy buffers' id rule, and a fence set on one thread's context tested
// and waited for from another thread's context of the same device. The
// GPU's answers are scripted by replacing the wait entry of the lane's
// table, so that "not yet passed" does not hang on the rasteriser's speed.
#include "d3d9/gl/fenceManager.h"
#include "d3d9_gl_support.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct WaitScript {
    std::mutex lock;
    std::condition_variable changed;
    bool signalled = false;
    bool waiting = false;
    // The answer to a wait that returns at once; a wait without a time
    // limit blocks until `signalled`.
    GLenum answerNow = GL_TIMEOUT_EXPIRED;
    GLenum answerFlushed = GL_TIMEOUT_EXPIRED;
    std::vector<GLbitfield> flags;
};

WaitScript* sScript = nullptr;

GLenum APIENTRY ScriptedClientWaitSync(GLsync, GLbitfield flags, GLuint64 timeout)
{
    std::unique_lock<std::mutex> hold(sScript->lock);
    sScript->flags.push_back(flags);
    if (timeout == GL_TIMEOUT_IGNORED) {
        sScript->waiting = true;
        sScript->changed.notify_all();
        sScript->changed.wait(hold, [] { return sScript->signalled; });
        return GL_CONDITION_SATISFIED;
    }
    if (sScript->signalled)
        return GL_ALREADY_SIGNALED;
    return flags & GL_SYNC_FLUSH_COMMANDS_BIT ? sScript->answerFlushed : sScript->answerNow;
}

// Scripts the lane's wait entry while it lives.
class ScriptedWaits {
public:
    explicit ScriptedWaits(WaitScript& script) : mTable(D3DGL_MutableProfile(d3dtest::Lane())->functions)
    {
        sScript = &script;
        mSaved = mTable.ClientWaitSync;
        if (mSaved)
            mTable.ClientWaitSync = ScriptedClientWaitSync;
    }
    ~ScriptedWaits()
    {
        mTable.ClientWaitSync = mSaved;
        sScript = nullptr;
    }
    bool Scripted() const { return mSaved != nullptr; }

private:
    D3DGLFunctions& mTable;
    PFNGLCLIENTWAITSYNCPROC mSaved;
};

bool LaneHasSyncObjects(d3dtest::TestDevice& device)
{
    return device.Cache().GL().FenceSync != nullptr;
}

} // namespace

TEST(D3D9GL, AFenceAnswersWhetherTheGPUPassedIt)
{
    d3dtest::TestDevice device;
    device.Cache();
    const bool sync = LaneHasSyncObjects(device);
    {
        FenceManager fence;
        EXPECT_TRUE(fence.TestFence(0, false)) << "no fence set: passed";
        fence.FinishFence(0);
    }

    WaitScript script;
    ScriptedWaits scripted(script);
    FenceManager fence;
    fence.SetFence(0);
    EXPECT_EQ(fence.IsSet(), sync);
    if (!sync) {
        // Without sync objects every fence counts as passed.
        EXPECT_TRUE(fence.TestFence(0, true));
        return;
    }
    EXPECT_FALSE(fence.TestFence(0, false));
    EXPECT_EQ(script.flags, std::vector<GLbitfield>{0}) << "no flush asked for";
    script.flags.clear();
    EXPECT_FALSE(fence.TestFence(0, true));
    EXPECT_EQ(script.flags, (std::vector<GLbitfield>{0, GL_SYNC_FLUSH_COMMANDS_BIT}));
    script.answerFlushed = GL_WAIT_FAILED;
    EXPECT_TRUE(fence.TestFence(0, true)) << "a failed wait is never signalled: passed";
    script.answerFlushed = GL_TIMEOUT_EXPIRED;

    // FinishFence returns only after the signal, however late it comes.
    bool signalledBeforeReturn = false;
    std::thread signaller([&] {
        std::unique_lock<std::mutex> hold(script.lock);
        script.changed.wait(hold, [&] { return script.waiting; });
        script.signalled = true;
        script.changed.notify_all();
    });
    fence.FinishFence(0);
    {
        std::lock_guard<std::mutex> hold(script.lock);
        signalledBeforeReturn = script.signalled;
    }
    signaller.join();
    EXPECT_TRUE(signalledBeforeReturn);
    EXPECT_TRUE(fence.TestFence(0, false));
}

// The legacy buffers pass frame numbers: a fence of another frame counts
// as passed without asking OpenGL.
TEST(D3D9GL, AFenceOfAnotherIdCountsAsPassedUnderTheLegacyRule)
{
    d3dtest::TestDevice device;
    device.Cache();
    WaitScript script;
    ScriptedWaits scripted(script);
    FenceManager fence(true);
    fence.SetFence(5);
    if (!fence.IsSet())
        return; // no sync objects on this lane: nothing is fenced at all
    EXPECT_TRUE(fence.TestFence(6, false));
    fence.FinishFence(6);
    EXPECT_TRUE(script.flags.empty()) << "OpenGL was asked";
    EXPECT_FALSE(fence.TestFence(5, false));

    FenceManager ignoring;
    ignoring.SetFence(5);
    EXPECT_FALSE(ignoring.TestFence(6, false)) << "the ids of other users mean nothing";
}

TEST(D3D9GL, AFenceSetOnOneThreadIsTestedFromAnotherThreadsContext)
{
    d3dtest::TestDevice device;
    OpenGLContextCache& cache = device.Cache();
    FenceManager fence;
    fence.SetFence(1);
    cache.GL().Finish();
    bool passed = false;
    bool hadContext = false;
    std::thread other([&] {
        OpenGLContextCache* own = device.contexts->GetContextCacheForThisThread();
        hadContext = own != nullptr && own != &cache;
        if (!own)
            return;
        passed = fence.TestFence(1, false);
        fence.FinishFence(1);
        // The sync object belongs to the share group: it is deleted here.
        fence.ForgetFences();
        host::GLContext::ClearCurrent();
    });
    other.join();
    EXPECT_TRUE(hadContext);
    EXPECT_TRUE(passed);
    EXPECT_FALSE(fence.IsSet());
}
