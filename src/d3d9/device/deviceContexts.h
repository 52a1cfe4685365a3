// The device's OpenGL contexts, first members of Direct3DDevice9Imp: the
// shared context that owns its objects, the pixel format every context is
// made with, the view the presenting thread draws into, and one context
// cache per thread that touched GL, found by GetContextCacheForThisThread.
// OpenGL names are made and deleted here so that a deleted name leaves the
// shadow of every thread's cache before GL can hand it out again.
#pragma once

#include "d3d9/formats/openGLFormats.h"
#include "d3d9/gl/openGLContextCache.h"
#include "d3d9/gl/qinBuffer.h"

#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace host {
class GLContext;
class PixelFormat;
class View;
} // namespace host

class DeviceContexts final : public BufferOwner {
public:
    // `format` and `shared` must outlive this object. Every thread's
    // context works without a surface: Present binds `view` (may be null)
    // only for the frame it shows, so that any thread may present.
    DeviceContexts(host::PixelFormat& format, host::GLContext& shared, host::View* view);
    // Destroys every thread's cache; each is made current on the calling
    // thread in turn.
    ~DeviceContexts();
    DeviceContexts(const DeviceContexts&) = delete;
    DeviceContexts& operator=(const DeviceContexts&) = delete;

    // The calling thread's cache, made on first use, its context current
    // and up to date; null when the host makes no context (logged).
    OpenGLContextCache* GetContextCacheForThisThread();
    // The caches of every thread, for notifications, under the list lock.
    template <typename Visit>
    void ForEachContextCache(Visit visit)
    {
        std::lock_guard<std::recursive_mutex> lock(mCachesLock);
        for (auto& cache : mCaches)
            visit(*cache);
    }

    // Every thread's cache forgets `what`: the calling thread's at once,
    // the others' when their own thread next takes its cache, so that a
    // thread's shadow is only ever written by that thread.
    void ForgetInEveryCache(OpenGLContextCache::Forget kind, std::uintptr_t what);

    // A render surface or render texture died: the framebuffer objects
    // attaching it leave every thread's cache now; this thread's are
    // deleted at once, the others' by their own threads.
    void RenderSurfaceDeleted(GLuint name, GLuint descriptor);
    void RenderTextureDeleted(GLuint name);

    GLuint CreateTextureInOpenGL();
    void DeleteTextureInOpenGL(GLuint name);
    // A renderbuffer with storage, multisampled for 2 samples or more;
    // 0 when it cannot be had (logged, `error` set to the GL error).
    GLuint CreateRenderbufferInOpenGL(GLenum internalFormat, unsigned samples, GLsizei width, GLsizei height,
                                      GLenum* error);
    // The framebuffer objects attaching it must have left the caches first
    // (RenderSurfaceDeleted).
    void DeleteRenderbufferInOpenGL(GLuint name);
    // Buffer names are recycled, never deleted, while the device lives:
    // a deleted name leaves every shadow and is handed out again. Names of
    // immutable storage are deleted (on a thread without a context, when a
    // context is next used), as no later storage could be given them.
    GLuint CreateBufferInOpenGL();
    void DeleteBufferInOpenGL(GLuint name, bool immutable = false);
    // Deletes the recycled names; the calling thread's cache must be current.
    void DeleteRecycledBuffers();

    // Query objects are not shared between contexts: each name belongs to
    // the thread's context that made it (`owner`), and dies there. A name
    // dropped on another thread waits in its owner's own queue until the
    // owner's thread next uses its cache (every Present does).
    GLuint CreateQueryInOpenGL(OpenGLContextCache** owner);
    void DeleteQueryInOpenGL(OpenGLContextCache* owner, GLuint name);
    // Names waiting for their context, for tests.
    size_t QueuedQueryNames();

    // What the vertex and index buffers ask.
    OpenGLContextCache* CacheForThisThread() override { return GetContextCacheForThisThread(); }
    GLuint CreateBufferName() override { return CreateBufferInOpenGL(); }
    void DeleteBufferName(GLuint name) override { DeleteBufferInOpenGL(name); }
    void DeleteImmutableBufferName(GLuint name) override { DeleteBufferInOpenGL(name, true); }

    host::PixelFormat& Format() const { return mFormat; }
    host::GLContext& Shared() const { return mShared; }
    host::View* View() const { return mView; }
    bool Core() const;
    // What the device's contexts offer; null when the profile has no table.
    const D3DGLCapabilities* Capabilities() const;
    // The formats the contexts can hold, for GetOpenGLInfo.
    OpenGLFormatContext FormatContext() const;
    // Framebuffer blits (core, or GL_ARB_framebuffer_object).
    bool CanBlit() const;

    // A display change bumps the counter; every cache re-applies the swap
    // interval on its next use.
    void SetSwapInterval(bool on);
    bool SwapInterval() const { return mSwapInterval; }
    unsigned SwapIntervalChangeCount() const { return mSwapIntervalChangeCount; }

private:
    void DeletePendingNames(OpenGLContextCache& cache);
    void DeleteQueuedQueries(OpenGLContextCache& cache);

    host::PixelFormat& mFormat;
    host::GLContext& mShared;
    host::View* mView;
    std::recursive_mutex mCachesLock;
    std::vector<std::unique_ptr<OpenGLContextCache>> mCaches;
    std::vector<GLuint> mRecycledBufferNames;
    // Names deleted while the thread had no usable context: the next
    // thread whose context is current deletes them, so none is leaked.
    std::vector<GLuint> mPendingTextures;
    std::vector<GLuint> mPendingRenderbuffers;
    std::vector<GLuint> mPendingBuffers; // immutable storage
    // Query names by the context that owns them, deleted by its thread.
    std::unordered_map<const OpenGLContextCache*, std::vector<GLuint>> mQueuedQueries;
    bool mSwapInterval = false;
    unsigned mSwapIntervalChangeCount = 0;
};
