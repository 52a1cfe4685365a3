// The storage behind every vertex and index buffer: a page-aligned copy of
// the whole buffer in low memory (the shadow, what Lock hands the game)
// and an OpenGL buffer object the draws read. Locks only note the byte
// ranges written; the final Unlock copies the merged ranges into OpenGL.
// How that copy is kept from racing the GPU's reads of earlier contents is
// the strategy:
// - Qin_Buffer_MapBufferRange (core profile): the storage is orphaned on
//   a discarding lock, and the upload maps unsynchronised while every lock
//   since the last upload promised not to overwrite (D3DLOCK_NOOVERWRITE);
// - Qin_Buffer_MapWithFences (compatibility profile): each draw fences the
//   ranges it read, an upload after a plain lock first waits for the
//   fences of the ranges it writes, and maps with OpenGL's own
//   synchronisation unless every lock since the last upload promised not
//   to overwrite; without buffer-range mapping it uploads with
//   glBufferSubData.
#pragma once

#include "common/winerror.h"
#include "common/wintypes.h"
#include "d3d9/gl/fenceManager.h"

#include <GL/glcorearb.h>

class OpenGLContextCache;

// What a buffer needs of its device: the calling thread's context cache
// (made current) and the device's recycled buffer names.
class BufferOwner {
public:
    // Null when the thread cannot have a context (logged).
    virtual OpenGLContextCache* CacheForThisThread() = 0;
    virtual GLuint CreateBufferName() = 0;
    virtual void DeleteBufferName(GLuint name) = 0;
    // A name given immutable storage (glBufferStorage) cannot take storage
    // again, so it is deleted, never handed out again.
    virtual void DeleteImmutableBufferName(GLuint name) = 0;

protected:
    ~BufferOwner() = default;
};

struct BufferFlags {
    // Respecified storage is filled from the shadow (NVIDIA's drivers
    // want it so); off on Mesa.
    bool refillFromShadow = false;
    // glMapBufferRange and glFlushMappedBufferRange (the compatibility
    // strategy uploads with glBufferSubData without them).
    bool mapBufferRange = true;
    // Sync objects for the region fences.
    bool syncFences = true;
};

// One dirty byte range; nodes are recycled through a process-wide free
// list, never freed.
struct BufferRegion {
    unsigned start;
    unsigned size;
    BufferRegion* next;
};

class Qin_Buffer {
public:
    Qin_Buffer(BufferOwner* owner, BufferFlags flags) : mOwner(owner), mFlags(flags) {}
    // Gives the GL name back to the owner (its thread's context current)
    // and frees the shadow.
    virtual ~Qin_Buffer();
    Qin_Buffer(const Qin_Buffer&) = delete;
    Qin_Buffer& operator=(const Qin_Buffer&) = delete;

    // `size` is within the buffer from `offset`; the caller has removed
    // D3DLOCK_DISCARD and D3DLOCK_NOOVERWRITE where the buffer is not
    // dynamic. `frame` is the device's frame count.
    virtual HRESULT Lock(unsigned offset, unsigned size, void** data, DWORD flags, unsigned long frame) = 0;
    // Uploads only when `finalUnlock` (the resource's last outstanding lock).
    virtual HRESULT Unlock(bool finalUnlock, unsigned long frame) = 0;
    // A draw reads the range now / wait until no earlier draw reads it /
    // drop every fence.
    virtual void SetFence(unsigned long start, unsigned long size, unsigned long frame) = 0;
    virtual void FinishFence(unsigned long start, unsigned long size, unsigned long frame) = 0;
    virtual void ForgetFences(bool) = 0;
    // The shadow (E_OUTOFMEMORY without it), the GL name and storage
    // (D3DERR_OUTOFVIDEOMEMORY when OpenGL refuses it).
    virtual HRESULT Initialize(bool isIndex, unsigned size, DWORD usage);
    virtual bool LastLockWasNoOverwrite() const { return true; }
    // Writes straight into the GL buffer, past the shadow (the device's
    // own streaming buffers, never locked).
    virtual void LockUnlockDirectToOpenGL(const void* data, unsigned long offset, unsigned long size,
                                          bool discard) = 0;
    virtual bool SystemMemoryOnly() const { return false; }
    virtual void MemoryUsage(unsigned long* systemBytes, unsigned long* openGLBytes) const
    {
        *systemBytes = mSize;
        *openGLBytes = mSize;
    }

    // The device is gone: no GL object is deleted from now on.
    virtual void ForgetOwner() { mOwner = nullptr; }

    GLuint Name() const { return mName; }
    GLenum Target() const { return mTarget; }
    unsigned Size() const { return mSize; }
    unsigned char* Shadow() const { return mBuffer; }
    // The dirty ranges not uploaded yet, for tests.
    const BufferRegion* DirtyRegions() const { return mDirtyRegions; }

    static void AddRegion(BufferRegion*& list, unsigned start, unsigned size);
    // Sorts by start and merges ranges that overlap or touch.
    static void MergeRegions(BufferRegion*& list);
    static void DeleteRegions(BufferRegion*& list);

protected:
    HRESULT AllocInternalMemoryBuffer();
    void FreeInternalMemoryBuffer();
    // The calling thread's cache with the buffer bound; null without one.
    OpenGLContextCache* Bind();
    // glBufferData of the whole size; false when OpenGL is out of memory.
    bool SpecifyStorage(OpenGLContextCache* cache, GLenum usage);
    // Copies the merged dirty ranges from the shadow through a mapping
    // with `access` (flushing each range), or with glBufferSubData when
    // `access` is 0 or the mapping fails; `beforeEach` runs before each
    // range is written.
    template <typename BeforeEach>
    void UploadRegions(OpenGLContextCache* cache, GLbitfield access, BeforeEach beforeEach);
    // LockUnlockDirectToOpenGL's steps around the strategy's storage: the
    // range checked (no locked ranges pending) and the buffer bound, then
    // the bytes through the shadow into OpenGL with `access`.
    OpenGLContextCache* BeginDirectWrite(unsigned long offset, unsigned long size);
    void FinishDirectWrite(OpenGLContextCache* cache, const void* data, unsigned long offset, unsigned long size,
                           GLbitfield access);

    BufferOwner* mOwner;
    BufferFlags mFlags;
    unsigned mSize = 0;
    unsigned mIndex = 0;
    GLenum mTarget = GL_ARRAY_BUFFER;
    GLuint mName = 0;
    unsigned char* mBuffer = nullptr;
    GLenum mUsage = GL_STATIC_DRAW;
    BufferRegion* mDirtyRegions = nullptr;
};

// One fenced byte range; the list is sorted by start, without overlaps.
struct BufferRegionFence {
    unsigned start;
    unsigned size;
    FenceManager* fence;
    BufferRegionFence* next;
};

class Qin_BufferWithFences : public Qin_Buffer {
public:
    using Qin_Buffer::Qin_Buffer;
    ~Qin_BufferWithFences() override;

    void SetFence(unsigned long start, unsigned long size, unsigned long frame) override;
    void FinishFence(unsigned long start, unsigned long size, unsigned long frame) override;
    void ForgetFences(bool) override;
    bool LastLockWasNoOverwrite() const override { return mLastLockWasNoOverwrite; }
    void ForgetOwner() override;

    // The fenced ranges, for tests.
    const BufferRegionFence* RegionFences() const { return mRegionFences; }

protected:
    bool mLastLockWasNoOverwrite = false;

private:
    BufferRegionFence* NewRecord(unsigned start, unsigned size);
    static void DestroyRecord(BufferRegionFence* record);

    BufferRegionFence* mRegionFences = nullptr;
};

class Qin_Buffer_MapWithFences final : public Qin_BufferWithFences {
public:
    using Qin_BufferWithFences::Qin_BufferWithFences;
    ~Qin_Buffer_MapWithFences() override;

    HRESULT Initialize(bool isIndex, unsigned size, DWORD usage) override;
    HRESULT Lock(unsigned offset, unsigned size, void** data, DWORD flags, unsigned long frame) override;
    HRESULT Unlock(bool finalUnlock, unsigned long frame) override;
    void LockUnlockDirectToOpenGL(const void* data, unsigned long offset, unsigned long size, bool discard) override;

private:
    void RespecifyStorage(OpenGLContextCache* cache);

    // A lock without D3DLOCK_NOOVERWRITE since the last upload: the upload
    // waits for the fences of its ranges and maps synchronised.
    bool mWait = false;
    bool mStoragePending = true;
};

class Qin_Buffer_MapBufferRange final : public Qin_Buffer {
public:
    using Qin_Buffer::Qin_Buffer;
    ~Qin_Buffer_MapBufferRange() override;

    HRESULT Initialize(bool isIndex, unsigned size, DWORD usage) override;
    HRESULT Lock(unsigned offset, unsigned size, void** data, DWORD flags, unsigned long frame) override;
    HRESULT Unlock(bool finalUnlock, unsigned long frame) override;
    void SetFence(unsigned long, unsigned long, unsigned long) override {}
    void FinishFence(unsigned long, unsigned long, unsigned long) override {}
    void ForgetFences(bool) override {}
    void LockUnlockDirectToOpenGL(const void* data, unsigned long offset, unsigned long size, bool discard) override;

private:
    bool mOrphaned = true;
    bool mUnsynchronized = true;
};
