/*
 * Keeps the device's OpenGL contexts, one OpenGLContextCache per thread, found or made by
 * GetContextCacheForThisThread under a recursive lock. Taking a cache also drains work other
 * threads left for it: queued forgets, queued framebuffers, pending names and its own queued
 * queries. Textures, renderbuffers, buffers and queries are created and deleted here, so that a
 * texture or buffer name is forgotten in every cache before GL deletes it. Names deleted when no
 * cache can be had wait in pending lists, and buffer names that are not immutable are recycled
 * instead of deleted. The lock is recursive because the delete paths hold it while calling
 * GetContextCacheForThisThread and ForgetInEveryCache, which take it again.
 */
#include "d3d9/device/deviceContexts.h"

#include "common/logging.h"
#include "host/glcontext.h"
#include "host/pixelformat.h"

DeviceContexts::DeviceContexts(host::PixelFormat& format, host::GLContext& shared, host::View* view)
    : mFormat(format), mShared(shared), mView(view)
{
}

DeviceContexts::~DeviceContexts()
{
    // Recycled names are deleted before the caches are cleared, because DeleteRecycledBuffers
    // needs a cache on this thread to reach GL.
    std::lock_guard<std::recursive_mutex> lock(mCachesLock);
    if (!mRecycledBufferNames.empty())
        DeleteRecycledBuffers();
    mCaches.clear();
}

bool DeviceContexts::Core() const
{
    // Only the Core32 profile counts as core; every other profile gives false.
    return mFormat.GetAttributes().profile == host::GLProfile::Core32;
}

const D3DGLCapabilities* DeviceContexts::Capabilities() const
{
    // D3DGL_Profile may give null for a profile without a table, so every caller of Capabilities
    // must check for null.
    const D3DGLProfile* profile = D3DGL_Profile(mFormat.GetAttributes().profile);
    return profile ? &profile->capabilities : nullptr;
}

OpenGLFormatContext DeviceContexts::FormatContext() const
{
    OpenGLFormatContext context;
    context.core = Core();
    // Without a capability table, every field except `core` keeps the default of
    // OpenGLFormatContext.
    if (const D3DGLCapabilities* caps = Capabilities()) {
        context.signedNormalized = caps->textureSnorm;
        context.depthFloat = caps->depthBufferFloat;
        context.rgb565 = caps->rgb565;
    }
    return context;
}

bool DeviceContexts::CanBlit() const
{
    const D3DGLCapabilities* caps = Capabilities();
    return caps && caps->Offers(30, "GL_ARB_framebuffer_object");
}

OpenGLContextCache* DeviceContexts::GetContextCacheForThisThread()
{
    // Caches are searched one by one by thread id; none is removed before the destructor, so the
    // list grows with each new thread that asks.
    std::thread::id self = std::this_thread::get_id();
    std::lock_guard<std::recursive_mutex> lock(mCachesLock);
    for (auto& cache : mCaches) {
        if (cache->ThreadId() != self)
            continue;
        // Another context may have been made current on this thread since its last call, so the
        // cache's own context is made current again; if that fails, null is returned and none of
        // the queued work is drained.
        if (host::GLContext::Current() != cache->Context()) {
            if (!cache->Context()->MakeCurrentWithoutSurface()) {
                Qin_Log(QIN_LOG_ERROR, "OPENGL CACHE: a thread's context cannot be made current again");
                return nullptr;
            }
        }
        // Forgets queued by other threads are applied before any deletion, so this thread's shadow
        // has already dropped a name by the time GL may reuse it.
        cache->MakeSureContextUpdated();
        cache->ApplyQueuedForgets();
        cache->Framebuffers().DeleteQueuedFramebuffers();
        // Pending texture, buffer and renderbuffer names are deleted by whichever thread next
        // takes its cache; queued queries are deleted only by the cache that owns them.
        DeletePendingNames(*cache);
        if (!mQueuedQueries.empty())
            DeleteQueuedQueries(*cache);
        return cache.get();
    }
    auto cache = std::make_unique<OpenGLContextCache>(*this, self);
    // An invalid cache is dropped rather than kept, so the next call on this thread tries to
    // create one again.
    if (!cache->Valid())
        return nullptr;
    mCaches.push_back(std::move(cache));
    DeletePendingNames(*mCaches.back());
    return mCaches.back().get();
}

void DeviceContexts::DeletePendingNames(OpenGLContextCache& cache)
{
    if (!mPendingTextures.empty()) {
        cache.GL().DeleteTextures(GLsizei(mPendingTextures.size()), mPendingTextures.data());
        mPendingTextures.clear();
    }
    if (!mPendingBuffers.empty()) {
        cache.GL().DeleteBuffers(GLsizei(mPendingBuffers.size()), mPendingBuffers.data());
        mPendingBuffers.clear();
    }
    if (!mPendingRenderbuffers.empty()) {
        cache.GL().DeleteRenderbuffers(GLsizei(mPendingRenderbuffers.size()), mPendingRenderbuffers.data());
        mPendingRenderbuffers.clear();
    }
}

void DeviceContexts::DeleteQueuedQueries(OpenGLContextCache& cache)
{
    auto queued = mQueuedQueries.find(&cache);
    if (queued == mQueuedQueries.end())
        return;
    // When the function table has no DeleteQueries, the owner's names are simply removed from the
    // queue.
    if (cache.GL().DeleteQueries)
        cache.GL().DeleteQueries(GLsizei(queued->second.size()), queued->second.data());
    mQueuedQueries.erase(queued);
}

GLuint DeviceContexts::CreateQueryInOpenGL(OpenGLContextCache** owner)
{
    *owner = nullptr;
    OpenGLContextCache* cache = GetContextCacheForThisThread();
    // Any failure leaves `owner` null; it is set only when GenQueries gives a nonzero name.
    if (!cache || !cache->GL().GenQueries)
        return 0;
    GLuint name = 0;
    cache->GL().GenQueries(1, &name);
    if (name)
        *owner = cache;
    return name;
}

void DeviceContexts::DeleteQueryInOpenGL(OpenGLContextCache* owner, GLuint name)
{
    if (!name || !owner)
        return;
    std::lock_guard<std::recursive_mutex> lock(mCachesLock);
    bool ownerThread = owner->ThreadId() == std::this_thread::get_id();
    // The name is deleted at once only on its owner's thread, once GetContextCacheForThisThread
    // has confirmed that the owner is current. Otherwise it waits under the owner's key.
    if (ownerThread && GetContextCacheForThisThread() == owner && owner->GL().DeleteQueries) {
        owner->GL().DeleteQueries(1, &name);
        return;
    }
    // Example: thread A creates query 5 and thread B deletes it; mQueuedQueries[A] becomes {5} and
    // QueuedQueryNames returns 1 until A next takes its cache.
    mQueuedQueries[owner].push_back(name);
}

size_t DeviceContexts::QueuedQueryNames()
{
    std::lock_guard<std::recursive_mutex> lock(mCachesLock);
    size_t names = 0;
    for (const auto& queued : mQueuedQueries)
        names += queued.second.size();
    return names;
}

void DeviceContexts::SetSwapInterval(bool on)
{
    mSwapInterval = on;
    // The counter rises on every call, even when `on` is unchanged.
    ++mSwapIntervalChangeCount;
}

void DeviceContexts::ForgetInEveryCache(OpenGLContextCache::Forget kind, std::uintptr_t what)
{
    std::thread::id self = std::this_thread::get_id();
    std::lock_guard<std::recursive_mutex> lock(mCachesLock);
    for (auto& cache : mCaches) {
        // Other threads' caches only queue the forget. The switch below applies it at once to the
        // calling thread's cache, reading `what` as a GL name or as a pointer depending on `kind`.
        if (cache->ThreadId() != self) {
            cache->QueueForget(kind, what);
            continue;
        }
        switch (kind) {
        case OpenGLContextCache::Forget::Texture: cache->ForgetTexture(GLuint(what)); break;
        case OpenGLContextCache::Forget::Buffer: cache->ForgetBuffer(GLuint(what)); break;
        case OpenGLContextCache::Forget::AttributeList:
            cache->ForgetAttributeList(reinterpret_cast<const void*>(what));
            break;
        case OpenGLContextCache::Forget::StreamBuffer:
            cache->ForgetStreamBuffer(reinterpret_cast<const void*>(what));
            break;
        }
    }
}

void DeviceContexts::RenderSurfaceDeleted(GLuint name, GLuint descriptor)
{
    std::lock_guard<std::recursive_mutex> lock(mCachesLock);
    // Taking this thread's cache, which may create it, tells each cache whether it is the
    // caller's. If none can be had, every cache is told it is not.
    OpenGLContextCache* mine = GetContextCacheForThisThread();
    for (auto& cache : mCaches)
        cache->Framebuffers().RenderSurfaceDeleted(name, descriptor, cache.get() == mine);
}

void DeviceContexts::RenderTextureDeleted(GLuint name)
{
    std::lock_guard<std::recursive_mutex> lock(mCachesLock);
    OpenGLContextCache* mine = GetContextCacheForThisThread();
    for (auto& cache : mCaches)
        cache->Framebuffers().RenderTextureDeleted(name, cache.get() == mine);
}

GLuint DeviceContexts::CreateTextureInOpenGL()
{
    OpenGLContextCache* cache = GetContextCacheForThisThread();
    if (!cache)
        return 0;
    GLuint name = 0;
    cache->GL().GenTextures(1, &name);
    return name;
}

// The name leaves every shadow before GL may hand it out again.
void DeviceContexts::DeleteTextureInOpenGL(GLuint name)
{
    if (!name)
        return;
    std::lock_guard<std::recursive_mutex> lock(mCachesLock);
    ForgetInEveryCache(OpenGLContextCache::Forget::Texture, name);
    OpenGLContextCache* cache = GetContextCacheForThisThread();
    // Without a cache the name goes to mPendingTextures and is deleted by the next thread that
    // takes its cache.
    if (!cache) {
        mPendingTextures.push_back(name);
        return;
    }
    cache->GL().DeleteTextures(1, &name);
}

GLuint DeviceContexts::CreateRenderbufferInOpenGL(GLenum internalFormat, unsigned samples, GLsizei width,
                                                  GLsizei height, GLenum* error)
{
    *error = GL_NO_ERROR;
    OpenGLContextCache* cache = GetContextCacheForThisThread();
    if (!cache)
        return 0;
    const D3DGLFunctions& gl = cache->GL();
    // Earlier errors are drained so that the GetError below reports only this creation's errors.
    D3DGL_DrainErrors(gl);
    GLuint name = 0;
    gl.GenRenderbuffers(1, &name);
    gl.BindRenderbuffer(GL_RENDERBUFFER, name);
    // Example: 0 or 1 sample gives single-sample storage, while 4 samples gives multisample
    // storage with 4.
    if (samples >= 2)
        gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, GLsizei(samples), internalFormat, width, height);
    else
        gl.RenderbufferStorage(GL_RENDERBUFFER, internalFormat, width, height);
    gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
    *error = gl.GetError();
    if (*error != GL_NO_ERROR) {
        Qin_Log(QIN_LOG_ERROR, "No %dx%d renderbuffer of format 0x%x with %u samples: OpenGL error 0x%x", width,
                height, internalFormat, samples, *error);
        // The failed name is deleted so that nothing is held, while `*error` still carries the GL
        // error for the caller.
        gl.DeleteRenderbuffers(1, &name);
        return 0;
    }
    return name;
}

void DeviceContexts::DeleteRenderbufferInOpenGL(GLuint name)
{
    if (!name)
        return;
    std::lock_guard<std::recursive_mutex> lock(mCachesLock);
    // No cache is told to forget a renderbuffer name here; the name is only deleted or made
    // pending.
    OpenGLContextCache* cache = GetContextCacheForThisThread();
    if (!cache) {
        mPendingRenderbuffers.push_back(name);
        return;
    }
    cache->GL().DeleteRenderbuffers(1, &name);
}

GLuint DeviceContexts::CreateBufferInOpenGL()
{
    // The cache is taken before the recycled list is checked, so a thread without a context gets 0
    // even when recycled names exist.
    OpenGLContextCache* cache = GetContextCacheForThisThread();
    if (!cache)
        return 0;
    {
        std::lock_guard<std::recursive_mutex> lock(mCachesLock);
        if (!mRecycledBufferNames.empty()) {
            // The most recently recycled name comes back first: after names 7 and then 9 are
            // deleted, the next call returns 9.
            GLuint name = mRecycledBufferNames.back();
            mRecycledBufferNames.pop_back();
            return name;
        }
    }
    GLuint name = 0;
    cache->GL().GenBuffers(1, &name);
    return name;
}

void DeviceContexts::DeleteBufferInOpenGL(GLuint name, bool immutable)
{
    if (!name)
        return;
    std::lock_guard<std::recursive_mutex> lock(mCachesLock);
    ForgetInEveryCache(OpenGLContextCache::Forget::Buffer, name);
    // A name that is not immutable is forgotten and kept for reuse, and GL never sees it deleted
    // while the device lives.
    if (!immutable) {
        mRecycledBufferNames.push_back(name);
        return;
    }
    OpenGLContextCache* cache = GetContextCacheForThisThread();
    if (cache)
        cache->GL().DeleteBuffers(1, &name);
    else
        mPendingBuffers.push_back(name);
}

void DeviceContexts::DeleteRecycledBuffers()
{
    std::lock_guard<std::recursive_mutex> lock(mCachesLock);
    // Nothing to delete asks for no context: a device whose context never
    // came tries none again.
    if (mRecycledBufferNames.empty())
        return;
    OpenGLContextCache* cache = GetContextCacheForThisThread();
    if (cache)
        cache->GL().DeleteBuffers(GLsizei(mRecycledBufferNames.size()), mRecycledBufferNames.data());
    mRecycledBufferNames.clear();
}
