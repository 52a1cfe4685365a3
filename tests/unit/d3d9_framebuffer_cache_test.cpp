// Framebuffer objects per combination of attached surfaces, in each
// thread's context cache: one object per combination, depth-only objects,
// texture levels told apart, incomplete combinations kept and reported,
// and a dead surface leaving every thread's cache at once while each
// thread deletes its own objects in its own context.
#include "d3d9_gl_support.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>

namespace {

using d3dtest::CountingGL;
using d3dtest::TestDevice;

// Makes a 16x16 renderbuffer of the given format in the current context, then binds zero again so
// that no renderbuffer stays bound.
GLuint MakeRenderbuffer(const D3DGLFunctions& gl, GLenum internalFormat)
{
    GLuint name = 0;
    gl.GenRenderbuffers(1, &name);
    gl.BindRenderbuffer(GL_RENDERBUFFER, name);
    gl.RenderbufferStorage(GL_RENDERBUFFER, internalFormat, 16, 16);
    gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
    return name;
}

// Sets only the name. Every other field keeps FramebufferAttachment's defaults, unlike Level,
// which also fills in a texture target and a descriptor.
FramebufferAttachment Renderbuffer(GLuint name)
{
    FramebufferAttachment attachment;
    attachment.name = name;
    return attachment;
}

// The descriptor comes from the target and the level together, so two levels of one texture get
// different descriptors and therefore different cache keys.
FramebufferAttachment Level(GLuint texture, GLint level)
{
    FramebufferAttachment attachment;
    attachment.name = texture;
    attachment.level = level;
    attachment.textureTarget = GL_TEXTURE_2D;
    attachment.descriptor = Framebuffer_TextureDescriptor(GL_TEXTURE_2D, level);
    return attachment;
}

TEST(D3D9GL, FramebufferCacheKeepsOneObjectPerCombination)
{
    TestDevice device;
    // Everything below is made through this thread's cache, so all the objects live in the context
    // this thread has current.
    OpenGLContextCache* cache = device.contexts->GetContextCacheForThisThread();
    ASSERT_NE(cache, nullptr);
    const D3DGLFunctions& gl = cache->GL();
    FramebufferCache& framebuffers = cache->Framebuffers();
    bool firstAttached = false;
    FramebufferAttachment first = Renderbuffer(MakeRenderbuffer(gl, GL_RGBA8));
    // attachedFlag points at a local bool, which the first request that builds an object with this
    // attachment is expected to set.
    first.attachedFlag = &firstAttached;
    FramebufferAttachment second = Renderbuffer(MakeRenderbuffer(gl, GL_RGBA8));
    FramebufferAttachment depth = Renderbuffer(MakeRenderbuffer(gl, GL_DEPTH24_STENCIL8));

    bool complete = false;
    // There are four colour slots, and the unused ones are null. The order of the slots is part of
    // the key.
    const FramebufferAttachment* pair[4] = {&first, &second, nullptr, nullptr};
    GLuint both = framebuffers.GetFramebuffer(pair, &depth, nullptr, &complete);
    EXPECT_TRUE(complete);
    EXPECT_TRUE(firstAttached);
    EXPECT_NE(both, 0u);
    {
        CountingGL counting;
        EXPECT_EQ(framebuffers.GetFramebuffer(pair, &depth, nullptr, nullptr), both);
        EXPECT_EQ(counting["GenFramebuffers"] + counting["DrawBuffers"] + counting["CheckFramebufferStatus"], 0);
    }
    // The same surfaces in swapped slots make a different combination, so a second object is
    // built.
    const FramebufferAttachment* swapped[4] = {&second, &first, nullptr, nullptr};
    GLuint other = framebuffers.GetFramebuffer(swapped, &depth, nullptr, nullptr);
    EXPECT_NE(other, both);
    GLint drawBuffer = 0;
    // This reads the bound object's state. GL_COLOR_ATTACHMENT1 for draw buffer 1 shows that the
    // swapped object is left bound, with one draw buffer per slot.
    gl.GetIntegerv(GL_DRAW_BUFFER1, &drawBuffer);
    EXPECT_EQ(drawBuffer, GL_COLOR_ATTACHMENT1);

    // 'NULL' colour with a depth surface: depth only, drawing and reading nothing.
    FramebufferAttachment noColour;
    // The slot holds no surface at all, so the combination is keyed on depth alone.
    noColour.takesNoColour = true;
    const FramebufferAttachment* nothing[4] = {&noColour, nullptr, nullptr, nullptr};
    GLuint depthOnly = framebuffers.GetFramebuffer(nothing, &depth, nullptr, &complete);
    EXPECT_TRUE(complete);
    GLint readBuffer = -1;
    gl.GetIntegerv(GL_DRAW_BUFFER0, &drawBuffer);
    gl.GetIntegerv(GL_READ_BUFFER, &readBuffer);
    EXPECT_EQ(drawBuffer, GL_NONE);
    EXPECT_EQ(readBuffer, GL_NONE);
    GLint type = -1;
    // The binding equals depthOnly, which shows that GetFramebuffer leaves the object it returns
    // bound.
    gl.GetIntegerv(GL_FRAMEBUFFER_BINDING, reinterpret_cast<GLint*>(&type));
    EXPECT_EQ(GLuint(type), depthOnly);

    // Two levels of one texture are two combinations.
    GLuint texture = device.contexts->CreateTextureInOpenGL();
    // TexImage2D and TexParameteri below act on whatever this leaves bound at GL_TEXTURE_2D.
    cache->glBindTextureStage(GL_TEXTURE0, GL_TEXTURE_2D, texture);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl.TexImage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 1); // a complete chain: level 1 may be attached
    FramebufferAttachment level0 = Level(texture, 0), level1 = Level(texture, 1);
    // The descriptors must differ, or both levels would share one cache entry.
    EXPECT_NE(level0.descriptor, level1.descriptor);
    const FramebufferAttachment* onLevel0[4] = {&level0, nullptr, nullptr, nullptr};
    const FramebufferAttachment* onLevel1[4] = {&level1, nullptr, nullptr, nullptr};
    GLuint fbo0 = framebuffers.GetFramebuffer(onLevel0, nullptr, nullptr, &complete);
    EXPECT_TRUE(complete);
    GLuint fbo1 = framebuffers.GetFramebuffer(onLevel1, nullptr, nullptr, &complete);
    EXPECT_TRUE(complete);
    EXPECT_NE(fbo0, fbo1);

    // A texture without storage makes an incomplete object, kept and
    // answered as incomplete at every later request.
    GLuint empty = device.contexts->CreateTextureInOpenGL();
    // The texture is bound but given no TexImage2D, so level 0 has no storage.
    cache->glBindTextureStage(GL_TEXTURE0, GL_TEXTURE_2D, empty);
    FramebufferAttachment hollow = Level(empty, 0);
    const FramebufferAttachment* onHollow[4] = {&hollow, nullptr, nullptr, nullptr};
    {
        d3dtest::LogWatch log;
        // complete is set to true before each request, so a false afterwards proves that the call
        // wrote it.
        complete = true;
        GLuint broken = framebuffers.GetFramebuffer(onHollow, nullptr, nullptr, &complete);
        EXPECT_FALSE(complete);
        complete = true;
        // The same name comes back, which means the incomplete object was kept rather than
        // rebuilt.
        EXPECT_EQ(framebuffers.GetFramebuffer(onHollow, nullptr, nullptr, &complete), broken);
        EXPECT_FALSE(complete);
        EXPECT_EQ(log.Lines(), 0) << "a caller that asks is told, not the log";
        // Without the question, each later request logs the status again.
        framebuffers.GetFramebuffer(onHollow, nullptr, nullptr, nullptr);
        framebuffers.GetFramebuffer(onHollow, nullptr, nullptr, nullptr);
        // The two question-less requests just above each log this line once, giving the count of
        // 2.
        std::string line = "glCheckFramebufferStatusEXT() for buffer " + std::to_string(broken) +
                           " returned GL_FRAMEBUFFER_INCOMPLETE_";
        EXPECT_EQ(log.Count(line), 2);
        // A new incomplete combination says so with the new-buffer line.
        GLuint emptier = device.contexts->CreateTextureInOpenGL();
        FramebufferAttachment hollower = Level(emptier, 0);
        const FramebufferAttachment* onHollower[4] = {&hollower, nullptr, nullptr, nullptr};
        // A first request with no question logs the status once, using the new-buffer wording.
        GLuint fresh = framebuffers.GetFramebuffer(onHollower, nullptr, nullptr, nullptr);
        EXPECT_EQ(log.Count("glCheckFramebufferStatusEXT() for new buffer " + std::to_string(fresh) + " returned "), 1);
        // This drops the cached object for emptier first and deletes the texture second, the same
        // order TestLevels' destructor uses.
        device.contexts->RenderTextureDeleted(emptier);
        device.contexts->DeleteTextureInOpenGL(emptier);
    }

    // The screen is no framebuffer object.
    FramebufferAttachment screen;
    screen.screen = true;
    const FramebufferAttachment* onScreen[4] = {&screen, nullptr, nullptr, nullptr};
    {
        CountingGL counting;
        // Zero stands for the default framebuffer, and answering it costs no BindFramebuffer call.
        EXPECT_EQ(framebuffers.GetFramebuffer(onScreen, &depth, nullptr, nullptr), 0u);
        EXPECT_EQ(counting["BindFramebuffer"], 0);
    }
    // The six entries are both, other, depthOnly, fbo0, fbo1 and broken. fresh left the cache with
    // emptier, and the screen request made none.
    EXPECT_EQ(framebuffers.EntryCount(), 6u);
    EXPECT_EQ(cache->CheckCacheIntegrity(), 0);

    // A dead render surface takes every object attaching it; a dead texture
    // every object attaching any of its levels.
    device.contexts->RenderSurfaceDeleted(first.name, 0);
    EXPECT_EQ(framebuffers.EntryCount(), 4u);
    EXPECT_FALSE(gl.IsFramebuffer(both));
    EXPECT_FALSE(gl.IsFramebuffer(other));
    EXPECT_TRUE(gl.IsFramebuffer(depthOnly));
    // fbo0 and fbo1 attach levels of this texture, so 4 becomes 2, leaving depthOnly and broken.
    device.contexts->RenderTextureDeleted(texture);
    EXPECT_EQ(framebuffers.EntryCount(), 2u);
    EXPECT_FALSE(gl.IsFramebuffer(fbo0));
    EXPECT_FALSE(gl.IsFramebuffer(fbo1));
    EXPECT_EQ(cache->CheckCacheIntegrity(), 0);
}

TEST(D3D9GL, ADeadSurfaceLeavesEveryThreadsFramebufferCache)
{
    TestDevice device;
    OpenGLContextCache* mine = device.contexts->GetContextCacheForThisThread();
    ASSERT_NE(mine, nullptr);
    // The surface is held in a unique_ptr so that reset can destroy it in the middle of the test.
    auto first = std::make_unique<d3dtest::TestSurface>();
    ASSERT_EQ((*first)->InitializeRenderbuffer(device.ForResources(), 8, 8, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0,
                                               0, 1),
              S_OK);
    FramebufferAttachment target = (*first)->Attachment();
    const FramebufferAttachment* colors[4] = {&target, nullptr, nullptr, nullptr};
    // ours attaches first's renderbuffer in this thread's cache.
    GLuint ours = mine->Framebuffers().GetFramebuffer(colors, nullptr, nullptr, nullptr);

    // The second surface made after the first died, whose renderbuffer may
    // well get the first one's name back.
    d3dtest::TestSurface second;
    FramebufferAttachment next;
    // built tells the main thread that the other thread has its entry. destroyed tells the other
    // thread that first is gone and next is filled in.
    std::promise<void> built, destroyed;
    std::future<void> destroyedSeen = destroyed.get_future();
    OpenGLContextCache* theirs = nullptr;
    GLuint theirOld = 0, theirNew = 0;
    bool oldGoneInTheirContext = false, sameCache = false, newComplete = false;
    std::thread other([&] {
        // The other thread gets a cache and context of its own, separate from mine.
        theirs = device.contexts->GetContextCacheForThisThread();
        if (theirs)
            theirOld = theirs->Framebuffers().GetFramebuffer(colors, nullptr, nullptr, nullptr);
        built.set_value();
        // The wait keeps the other thread's entry alive while the main thread destroys first.
        destroyedSeen.wait();
        if (theirs) {
            // The next use of the thread's cache deletes the queued name here.
            sameCache = device.contexts->GetContextCacheForThisThread() == theirs;
            // IsFramebuffer is asked in theirs' own context, where theirOld was made.
            oldGoneInTheirContext = !theirs->GL().IsFramebuffer(theirOld);
            const FramebufferAttachment* onNext[4] = {&next, nullptr, nullptr, nullptr};
            // next was written before destroyed.set_value, and the wait above orders this read
            // after that write.
            theirNew = theirs->Framebuffers().GetFramebuffer(onNext, nullptr, nullptr, &newComplete);
        }
        // The context is left not current before the thread ends.
        host::GLContext::ClearCurrent();
    });
    built.get_future().wait();
    ASSERT_NE(theirs, nullptr);
    EXPECT_EQ(theirs->Framebuffers().EntryCount(), 1u);

    // Destroying first must clear the entries of both caches at once. The other thread's object
    // name is only deleted on that thread's next use of its cache.
    first.reset();
    EXPECT_EQ(mine->Framebuffers().EntryCount(), 0u) << "gone from this thread's cache at once";
    EXPECT_EQ(theirs->Framebuffers().EntryCount(), 0u) << "and from the other thread's";
    EXPECT_FALSE(mine->GL().IsFramebuffer(ours));
    // second is made only after first died, so its renderbuffer may reuse first's name.
    // newComplete shows that theirs built a fresh object instead of reusing the dead one's.
    ASSERT_EQ(second->InitializeRenderbuffer(device.ForResources(), 8, 8, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, 0,
                                             1),
              S_OK);
    next = second->Attachment();
    destroyed.set_value();
    other.join();
    EXPECT_TRUE(sameCache);
    EXPECT_TRUE(oldGoneInTheirContext);
    EXPECT_NE(theirNew, 0u);
    EXPECT_TRUE(newComplete) << "a framebuffer of the new surface, not the dead one's";
    EXPECT_EQ(theirs->Framebuffers().EntryCount(), 1u) << "a new object for the next request";
}

} // namespace
