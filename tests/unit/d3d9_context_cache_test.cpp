// The per-thread OpenGL context cache on the lane's real contexts: requests
// that repeat the shadow never reach GL, deleted names never hide a later
// bind, and CheckCacheIntegrity agrees with GL after a scripted sequence
// and catches a call made behind the cache's back.
#include "d3d9_gl_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using d3dtest::CountingGL;
using d3dtest::TestDevice;

TEST(D3D9GL, ContextCacheSendsOnlyWhatChanges)
{
    TestDevice device;
    OpenGLContextCache* cache = device.contexts->GetContextCacheForThisThread();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache, device.contexts->GetContextCacheForThisThread());
    EXPECT_EQ(cache->CheckCacheIntegrity(), 0) << "the shadow read at construction";
    const D3DGLFunctions& gl = cache->GL();
    GLuint textures[2] = {};
    gl.GenTextures(2, textures);

    CountingGL counting;
    // A 2D texture bound twice is one call; a cube map next also unbinds 2D.
    cache->glBindTextureStage(GL_TEXTURE3, GL_TEXTURE_2D, textures[0]);
    cache->glBindTextureStage(GL_TEXTURE3, GL_TEXTURE_2D, textures[0]);
    EXPECT_EQ(counting["BindTexture"], 1);
    EXPECT_EQ(counting["ActiveTexture"], 1);
    cache->glBindTextureStage(GL_TEXTURE3, GL_TEXTURE_CUBE_MAP, textures[1]);
    EXPECT_EQ(counting["BindTexture"], 3);
    EXPECT_EQ(counting["ActiveTexture"], 1) << "the unit stays active";
    EXPECT_EQ(cache->mTextureBindings[3][1], 0);

    // A framebuffer just made and bound is not bound again; once deleted,
    // the next bind of any name reaches GL.
    counting.Reset();
    GLuint framebuffer = cache->CreateAndBindFramebuffer();
    cache->glBindFramebufferEXT(GL_FRAMEBUFFER, framebuffer);
    EXPECT_EQ(counting["BindFramebuffer"], 1);
    cache->DeleteFramebuffer(framebuffer);
    cache->glBindFramebufferEXT(GL_FRAMEBUFFER, 0);
    EXPECT_EQ(counting["BindFramebuffer"], 2);
    const GLenum back[4] = {GLenum(cache->Core() ? GL_BACK_LEFT : GL_BACK), GL_NONE, GL_NONE, GL_NONE};
    cache->SetDrawBuffers(back);
    cache->SetDrawBuffers(back);
    cache->SetReadBuffer(back[0]);
    cache->SetReadBuffer(back[0]);
    EXPECT_EQ(counting["DrawBuffer"], 1);
    EXPECT_EQ(counting["ReadBuffer"], 1);

    // Clip planes: bit 6 is none of them.
    counting.Reset();
    cache->UpdateClipPlaneEnable(0x41);
    EXPECT_EQ(counting["Enable"], 1);
    EXPECT_EQ(cache->mClipPlaneMask, 0x01u);
    cache->UpdateClipPlaneEnable(0x01);
    EXPECT_EQ(counting["Enable"] + counting["Disable"], 1);
    cache->UpdateClipPlaneEnable(0);

    // A whole-buffer binding after a range binding of the same buffer differs.
    if (gl.BindBufferBase) {
        GLuint buffer = device.contexts->CreateBufferInOpenGL();
        cache->glBindBuffer(GL_UNIFORM_BUFFER, buffer);
        gl.BufferData(GL_UNIFORM_BUFFER, 256, nullptr, GL_DYNAMIC_DRAW);
        counting.Reset();
        cache->BindUniformBufferRange(2, buffer, 0, 64);
        cache->BindUniformBufferRange(2, buffer, 0, 64);
        cache->BindUniformBuffer(2, buffer);
        cache->BindUniformBuffer(2, buffer);
        EXPECT_EQ(counting["BindBufferRange"], 1);
        EXPECT_EQ(counting["BindBufferBase"], 1);
        EXPECT_EQ(cache->CheckCacheIntegrity(), 0);
        // The deleted name leaves the shadow, so a buffer that gets it back is bound.
        device.contexts->DeleteBufferInOpenGL(buffer);
        GLuint again = device.contexts->CreateBufferInOpenGL();
        counting.Reset();
        cache->glBindBuffer(GL_UNIFORM_BUFFER, again);
        EXPECT_EQ(counting["BindBuffer"], 1);
        cache->glBindBuffer(GL_UNIFORM_BUFFER, 0);
        device.contexts->DeleteBufferInOpenGL(again);
    }
    if (cache->Core()) {
        counting.Reset();
        cache->SetIndexedColorMask_OpenGL32(1, 0x1F);
        EXPECT_EQ(counting["ColorMaski"], 0) << "bit 4 is no channel";
        cache->SetIndexedColorMask_OpenGL32(1, 0x5);
        cache->EnableClipDistance(2, true);
        cache->EnableClipDistance(2, true);
        EXPECT_EQ(counting["ColorMaski"], 1);
        EXPECT_EQ(counting["Enable"], 1);
    }
    EXPECT_EQ(cache->CheckCacheIntegrity(), 0) << "after the scripted sequence";

    // A deleted texture's name leaves every binding record.
    device.contexts->DeleteTextureInOpenGL(textures[1]);
    counting.Reset();
    cache->glBindTextureStage(GL_TEXTURE3, GL_TEXTURE_CUBE_MAP, textures[1]);
    EXPECT_EQ(counting["BindTexture"], 1);
    cache->glBindTextureStage(GL_TEXTURE3, GL_TEXTURE_2D, 0);
    EXPECT_EQ(cache->CheckCacheIntegrity(), 0);

    // A call behind the cache's back is reported.
    counting.Real().BindTexture(GL_TEXTURE_2D, textures[0]);
    EXPECT_EQ(cache->CheckCacheIntegrity(), 1);
    counting.Real().BindTexture(GL_TEXTURE_2D, 0);
    counting.Real().Enable(GL_DEPTH_TEST);
    EXPECT_EQ(cache->CheckCacheIntegrity(), 1);
    counting.Real().Disable(GL_DEPTH_TEST);
    counting.Real().Enable(GL_POLYGON_OFFSET_FILL);
    EXPECT_EQ(cache->CheckCacheIntegrity(), 1);
    counting.Real().Disable(GL_POLYGON_OFFSET_FILL);
    EXPECT_EQ(cache->CheckCacheIntegrity(), 0);
    gl.DeleteTextures(1, &textures[0]);
}

TEST(D3D9GL, EveryThreadGetsItsOwnContextSharingTheDevicesObjects)
{
    TestDevice device;
    OpenGLContextCache* mine = device.contexts->GetContextCacheForThisThread();
    ASSERT_NE(mine, nullptr);
    GLuint texture = device.contexts->CreateTextureInOpenGL();
    mine->glBindTextureStage(GL_TEXTURE0, GL_TEXTURE_2D, texture);
    mine->GL().TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);

    OpenGLContextCache* theirs = nullptr;
    bool seen = false;
    bool healthy = false;
    std::thread other([&] {
        theirs = device.contexts->GetContextCacheForThisThread();
        if (theirs) {
            seen = theirs->GL().IsTexture(texture);
            theirs->glBindTextureStage(GL_TEXTURE0, GL_TEXTURE_2D, texture);
            healthy = theirs->CheckCacheIntegrity() == 0;
        }
        host::GLContext::ClearCurrent();
    });
    other.join();
    ASSERT_NE(theirs, nullptr);
    EXPECT_NE(theirs, mine);
    EXPECT_NE(theirs->Context(), mine->Context());
    EXPECT_TRUE(seen);
    EXPECT_TRUE(healthy);
    // Deleting on this thread forgets the name in this thread's shadow at
    // once; the other thread's waits for that thread.
    device.contexts->DeleteTextureInOpenGL(texture);
    EXPECT_EQ(mine->mTextureBindings[0][1], OpenGLContextCache::kUnknown);
    EXPECT_EQ(theirs->mTextureBindings[0][1], GLint(texture));
    EXPECT_EQ(theirs->QueuedForgets(), 1u);
}

// Deletions made on another thread (a loader thread releasing a texture, a
// buffer or a declaration) never write the drawing thread's shadow: it
// applies them itself when it next takes its cache, and its shadow then
// agrees with GL.
TEST(D3D9GL, AnotherThreadsDeletionsWaitForTheDrawingThread)
{
    TestDevice device;
    OpenGLContextCache* mine = device.contexts->GetContextCacheForThisThread();
    ASSERT_NE(mine, nullptr);
    GLuint texture = device.contexts->CreateTextureInOpenGL();
    GLuint buffer = device.contexts->CreateBufferInOpenGL();
    mine->glBindTextureStage(GL_TEXTURE0, GL_TEXTURE_2D, texture);
    mine->glBindBuffer(GL_ARRAY_BUFFER, buffer);
    static const int kAttributes = 1;
    mine->mLastAttributeList = &kAttributes;
    mine->mAttributeAssignments[0] = 0;

    std::thread loader([&] {
        device.contexts->DeleteTextureInOpenGL(texture);
        device.contexts->DeleteBufferInOpenGL(buffer);
        device.contexts->ForgetInEveryCache(OpenGLContextCache::Forget::AttributeList, uintptr_t(&kAttributes));
        host::GLContext::ClearCurrent();
    });
    loader.join();
    EXPECT_EQ(mine->mTextureBindings[0][1], GLint(texture)) << "written by the loader thread";
    EXPECT_EQ(mine->mBufferBindings[0], GLint(buffer)) << "written by the loader thread";
    EXPECT_EQ(mine->mLastAttributeList, &kAttributes) << "written by the loader thread";

    ASSERT_EQ(device.contexts->GetContextCacheForThisThread(), mine);
    EXPECT_EQ(mine->mTextureBindings[0][1], OpenGLContextCache::kUnknown);
    EXPECT_EQ(mine->mBufferBindings[0], OpenGLContextCache::kUnknown);
    EXPECT_EQ(mine->mLastAttributeList, nullptr);
    EXPECT_EQ(mine->mAttributeAssignments[0], -1);
    EXPECT_EQ(mine->QueuedForgets(), 0u);
    EXPECT_EQ(mine->CheckCacheIntegrity(), 0);
}

// The same while both threads run: the drawing thread binds and takes its
// cache in a loop while a loader thread makes and deletes textures and
// buffers; whatever the interleaving, the drawing thread's shadow agrees
// with GL once it takes its cache after the loader is done.
TEST(D3D9GL, DeletionsRacingADrawingThreadLeaveItsShadowTrue)
{
    TestDevice device;
    OpenGLContextCache* mine = device.contexts->GetContextCacheForThisThread();
    ASSERT_NE(mine, nullptr);
    constexpr int kRounds = 200;
    std::atomic<bool> done{false};
    std::thread loader([&] {
        for (int round = 0; round < kRounds; ++round) {
            GLuint texture = device.contexts->CreateTextureInOpenGL();
            GLuint buffer = device.contexts->CreateBufferInOpenGL();
            device.contexts->DeleteTextureInOpenGL(texture);
            device.contexts->DeleteBufferInOpenGL(buffer);
        }
        host::GLContext::ClearCurrent();
        done = true;
    });
    GLuint names[4] = {};
    for (GLuint& name : names)
        name = device.contexts->CreateTextureInOpenGL();
    for (int round = 0; !done; ++round) {
        OpenGLContextCache* cache = device.contexts->GetContextCacheForThisThread();
        ASSERT_EQ(cache, mine);
        cache->glBindTextureStage(GL_TEXTURE0 + GLenum(round % 4), GL_TEXTURE_2D, names[round % 4]);
        cache->glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
    loader.join();
    ASSERT_EQ(device.contexts->GetContextCacheForThisThread(), mine);
    EXPECT_EQ(mine->CheckCacheIntegrity(), 0);
    for (GLuint name : names)
        device.contexts->DeleteTextureInOpenGL(name);
}

} // namespace
