/*
 * Keeps Direct3D uniform blocks in OpenGL buffers in three ways. Qin_UniformBufferStreamed writes
 * each block into the next aligned chunk of a buffer. When that buffer is full it fences and
 * retires it, then takes back the oldest retired buffer once the GPU has passed its fence, or
 * creates another while it has not. Qin_UniformBuffer holds one buffer: its first update gives it
 * storage, and later updates overwrite a range. Qin_UniformBufferRewritten keeps a copy of what
 * its buffer holds and uploads only the span of 16-byte steps that changed, with Release handing
 * every name back to the BufferOwner.
 */
#include "d3d9/gl/uniformBuffers.h"

#include "common/logging.h"
#include "d3d9/gl/gl3.h"
#include "d3d9/gl/openGLContextCache.h"

#include <cstring>
#include <vector>

namespace {

// How long one wait for the oldest retired buffer lasts before it is
// asked again (a hang guard, not a deadline: the wait goes on).
constexpr GLuint64 kWaitSliceNanoseconds = 100000000;

// Rounds up to a multiple of step, for example RoundUp(100, 256) is 355 / 256 * 256 = 256, while
// 256 stays 256; step must not be zero.
unsigned RoundUp(unsigned value, unsigned step)
{
    return (value + step - 1) / step * step;
}

} // namespace

// --- Qin_UniformBufferStreamed

Qin_UniformBufferStreamed::Qin_UniformBufferStreamed(BufferOwner& owner, unsigned size, bool zeroFill)
    : mOwner(owner), mSize(size), mZeroFill(zeroFill)
{
}

// Nothing is deleted here because no context need be current, so Release with a cache must run
// first; otherwise the buffers are only reported.
Qin_UniformBufferStreamed::~Qin_UniformBufferStreamed()
{
    if (mCurrent || mRetired)
        Qin_Log(QIN_LOG_ERROR, "A streamed uniform buffer dies with its OpenGL objects");
}

void Qin_UniformBufferStreamed::Release(OpenGLContextCache* cache)
{
    if (cache)
        cache->glBindBuffer(GL_UNIFORM_BUFFER, 0);
    // Sync objects are deleted only when there is a cache, that is a current context, but names go
    // back to the owner either way.
    while (Retired* node = mRetired) {
        mRetired = node->next;
        if (cache)
            gl3DeleteSync(node->fence);
        GiveBack(node->buffer);
        delete node;
    }
    // Deleting a buffer ends its lasting mapping.
    if (mCurrent)
        GiveBack(mCurrent);
    mCurrent = 0;
    mCurrentMapping = nullptr;
    mWriteOffset = mLastChunkOffset = mLastChunkSize = 0;
    mLastCache = nullptr;
}

int Qin_UniformBufferStreamed::BufferCount() const
{
    int count = mCurrent ? 1 : 0;
    for (const Retired* node = mRetired; node; node = node->next)
        ++count;
    return count;
}

bool Qin_UniformBufferStreamed::MakeStorage(OpenGLContextCache* cache, GLuint buffer, unsigned char** mapping)
{
    *mapping = nullptr;
    cache->glBindBuffer(GL_UNIFORM_BUFFER, buffer);
    // The zeros must outlive the storage call that copies them; without mZeroFill the initial
    // contents stay undefined.
    std::vector<unsigned char> zeros;
    if (mZeroFill)
        zeros.assign(mSize, 0);
    const void* initial = mZeroFill ? zeros.data() : nullptr;
    const D3DGLFunctions& gl = cache->GL();
    // Clears earlier errors so that GetError below reports only this storage call.
    D3DGL_DrainErrors(gl);
    if (gl.BufferStorage) {
        constexpr GLbitfield kLasting = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
        gl.BufferStorage(GL_UNIFORM_BUFFER, GLsizeiptr(mSize), initial, kLasting);
        if (gl.GetError() == GL_NO_ERROR) {
            // From here on GiveBack deletes this object's names instead of recycling them. A
            // failed BufferStorage drops to the error below without trying glBufferData.
            mImmutable = true;
            // Unmapped storage still takes chunks mapped one by one.
            void* whole = gl.MapBufferRange(GL_UNIFORM_BUFFER, 0, GLsizeiptr(mSize), kLasting);
            *mapping = static_cast<unsigned char*>(whole);
            if (!*mapping)
                Qin_Log(QIN_LOG_WARNING, "Uniform buffer 0x%p: its storage could not stay mapped",
                        static_cast<void*>(this));
            return true;
        }
    } else {
        gl.BufferData(GL_UNIFORM_BUFFER, GLsizeiptr(mSize), initial, GL_STREAM_DRAW);
        if (gl.GetError() == GL_NO_ERROR)
            return true;
    }
    Qin_Log(QIN_LOG_ERROR, "Uniform buffer 0x%p: no storage of %u bytes", static_cast<void*>(this), mSize);
    return false;
}

void Qin_UniformBufferStreamed::GiveBack(GLuint buffer)
{
    if (mImmutable)
        mOwner.DeleteImmutableBufferName(buffer);
    else
        mOwner.DeleteBufferName(buffer);
}

bool Qin_UniformBufferStreamed::MakeCurrentBuffer(OpenGLContextCache* cache)
{
    // On failure the name goes back and both members are zeroed, so the next BeginChunk tries
    // again from scratch.
    mCurrent = mOwner.CreateBufferName();
    if (mCurrent && MakeStorage(cache, mCurrent, &mCurrentMapping))
        return true;
    if (mCurrent)
        mOwner.DeleteBufferName(mCurrent);
    mCurrent = 0;
    mCurrentMapping = nullptr;
    return false;
}

bool Qin_UniformBufferStreamed::UpdateToNewBuffer(OpenGLContextCache* cache)
{
    // The fence follows every command issued so far against the full buffer. The node is pushed at
    // the head, so the list runs newest first and the walk below ends at the oldest, with retired
    // counting every node including this one.
    GLsync fence = gl3FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    mRetired = new Retired{mCurrent, mCurrentMapping, fence, mRetired};
    mCurrent = 0;
    mCurrentMapping = nullptr;
    Retired** oldest = &mRetired;
    int retired = 1;
    while ((*oldest)->next) {
        oldest = &(*oldest)->next;
        ++retired;
    }
    // A timeout of 0 only polls the oldest fence and never blocks.
    GLenum state = gl3ClientWaitSync((*oldest)->fence, 0, 0);
    bool passed = state == GL_ALREADY_SIGNALED || state == GL_CONDITION_SATISFIED;
    // A new buffer would raise the count to retired + 1, so once that exceeds kMaxBuffers the
    // oldest is waited for in slices until it signals or fails.
    if (!passed && retired + 1 > kMaxBuffers) {
        // As many buffers as are kept: the oldest is waited for.
        do {
            state = gl3ClientWaitSync((*oldest)->fence, GL_SYNC_FLUSH_COMMANDS_BIT, kWaitSliceNanoseconds);
        } while (state == GL_TIMEOUT_EXPIRED);
        passed = true;
        if (state == GL_WAIT_FAILED)
            Qin_Log(QIN_LOG_ERROR, "Uniform buffer 0x%p: waiting for its oldest buffer failed; it is reused",
                    static_cast<void*>(this));
    }
    // When a new buffer is made here, passed stays false and control falls to the log below with
    // the count grown.
    if (!passed && !MakeCurrentBuffer(cache)) {
        // The oldest is taken back all the same: a wait beats no block.
        gl3ClientWaitSync((*oldest)->fence, GL_SYNC_FLUSH_COMMANDS_BIT, kWaitSliceNanoseconds * 50);
        passed = true;
    }
    if (passed) {
        // oldest points at the link holding the oldest node, so clearing it unhooks that node,
        // emptying mRetired when it was the only one. Its buffer and any lasting mapping become
        // current again.
        Retired* node = *oldest;
        *oldest = nullptr;
        mCurrent = node->buffer;
        mCurrentMapping = node->mapping;
        gl3DeleteSync(node->fence);
        delete node;
        return true;
    }
    int owned = BufferCount();
    Qin_Log(QIN_LOG_INFO, "Uniform buffer 0x%x now has %d internal buffers, taking %d bytes",
            unsigned(reinterpret_cast<uintptr_t>(this)), owned, int(unsigned(owned) * mSize));
    return true;
}

void* Qin_UniformBufferStreamed::BeginChunk(OpenGLContextCache* cache, unsigned length, unsigned mapped)
{
    // A chunk longer than the buffer could never fit; a zero or oversized mapped length means the
    // whole chunk.
    if (length == 0 || length > mSize)
        return nullptr;
    if (mapped == 0 || mapped > length)
        mapped = length;
    if (!mCurrent) {
        if (!MakeCurrentBuffer(cache))
            return nullptr;
        mWriteOffset = 0;
    }
    // Example: mSize 1024, mWriteOffset 768, length 300 gives 1068 > 1024, so the buffer is
    // retired and writing restarts at 0.
    if (mWriteOffset + length > mSize) {
        if (!UpdateToNewBuffer(cache))
            return nullptr;
        mWriteOffset = 0;
    }
    void* bytes = nullptr;
    if (mCurrentMapping) {
        bytes = mCurrentMapping + mWriteOffset;
    } else {
        // Without a lasting mapping only `mapped` bytes are mapped, unsynchronised; nothing has
        // been written from mWriteOffset onward since this buffer became current.
        cache->glBindBuffer(GL_UNIFORM_BUFFER, mCurrent);
        bytes = cache->GL().MapBufferRange(GL_UNIFORM_BUFFER, GLintptr(mWriteOffset), GLsizeiptr(mapped),
                                           GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT);
    }
    if (!bytes) {
        Qin_Log(QIN_LOG_ERROR, "Uniform buffer 0x%p: a chunk of %u bytes at %u could not be mapped",
                static_cast<void*>(this), length, mWriteOffset);
        return nullptr;
    }
    // FinishChunk must follow before the next BeginChunk, since it ends a per-chunk mapping. The
    // next chunk starts at the aligned offset past this one.
    mMapped = true;
    mLastChunkOffset = mWriteOffset;
    mLastChunkSize = length;
    mWriteOffset = RoundUp(mWriteOffset + length, kChunkAlignment);
    return bytes;
}

void Qin_UniformBufferStreamed::FinishChunk(OpenGLContextCache* cache, GLuint binding)
{
    if (!mMapped)
        return;
    mMapped = false;
    // Only a per-chunk mapping is unmapped; a lasting coherent one stays. The bound range covers
    // the whole chunk length, not only the mapped part.
    if (!mCurrentMapping && cache->GL().UnmapBuffer(GL_UNIFORM_BUFFER) != GL_TRUE)
        Qin_Log(QIN_LOG_ERROR, "Uniform buffer 0x%p: its chunk's mapping was lost; the block reads undefined values",
                static_cast<void*>(this));
    cache->BindUniformBufferRange(binding, mCurrent, GLintptr(mLastChunkOffset), GLsizeiptr(mLastChunkSize));
}

void Qin_UniformBufferStreamed::UpdateToNextBatch(OpenGLContextCache* cache, GLuint binding, const void* data,
                                                  unsigned length, unsigned blockSize)
{
    // With blockSize, short data is zero-padded to the block and long data is cut to it. For
    // example, length 40 with blockSize 64 copies 40 bytes and zeroes 24.
    unsigned chunk = blockSize ? blockSize : length;
    auto* target = static_cast<unsigned char*>(BeginChunk(cache, chunk));
    if (!target)
        return;
    unsigned copied = length < chunk ? length : chunk;
    std::memcpy(target, data, copied);
    if (chunk > copied)
        std::memset(target + copied, 0, chunk - copied);
    FinishChunk(cache, binding);
}

void Qin_UniformBufferStreamed::AssignLastChunkToBindPoint(OpenGLContextCache* cache, GLuint binding)
{
    // Rebinds the last chunk to another binding without writing anything, and does nothing before
    // any chunk.
    if (mCurrent && mLastChunkSize)
        cache->BindUniformBufferRange(binding, mCurrent, GLintptr(mLastChunkOffset), GLsizeiptr(mLastChunkSize));
}

// --- Qin_UniformBuffer

Qin_UniformBuffer::Qin_UniformBuffer(BufferOwner& owner, unsigned size) : mOwner(owner), mSize(size) {}

void Qin_UniformBuffer::Release(OpenGLContextCache* cache)
{
    if (cache)
        cache->glBindBuffer(GL_UNIFORM_BUFFER, 0);
    if (mName)
        mOwner.DeleteBufferName(mName);
    mName = 0;
}

void Qin_UniformBuffer::UpdateBuffer(OpenGLContextCache* cache, const void* data)
{
    UpdateBufferPart(cache, data, 0, mSize);
}

void Qin_UniformBuffer::UpdateBufferPart(OpenGLContextCache* cache, const void* data, unsigned offset,
                                         unsigned length)
{
    const D3DGLFunctions& gl = cache->GL();
    // The first update allocates the full mSize from data and ignores offset and length, so data
    // must always be the whole block; later updates also read it at offset.
    if (!mName) {
        mName = mOwner.CreateBufferName();
        if (!mName)
            return;
        cache->glBindBuffer(GL_UNIFORM_BUFFER, mName);
        gl.BufferData(GL_UNIFORM_BUFFER, GLsizeiptr(mSize), data, GL_STREAM_DRAW);
        return;
    }
    if (offset >= mSize || length == 0)
        return;
    // Example: mSize 256, offset 200, length 100 writes only 56 bytes.
    if (length > mSize - offset)
        length = mSize - offset;
    cache->glBindBuffer(GL_UNIFORM_BUFFER, mName);
    // Invalidating the range spares the driver from keeping old values for draws still reading
    // them; if mapping fails, glBufferSubData writes instead.
    void* mapped = cache->GL().MapBufferRange(GL_UNIFORM_BUFFER, GLintptr(offset), GLsizeiptr(length),
                                              GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
    if (!mapped) {
        gl.BufferSubData(GL_UNIFORM_BUFFER, GLintptr(offset), GLsizeiptr(length),
                         static_cast<const unsigned char*>(data) + offset);
        return;
    }
    std::memcpy(mapped, static_cast<const unsigned char*>(data) + offset, length);
    if (gl.UnmapBuffer(GL_UNIFORM_BUFFER) != GL_TRUE)
        Qin_Log(QIN_LOG_ERROR, "Uniform buffer %u: its mapping was lost; the block reads undefined values", mName);
}

void Qin_UniformBuffer::Bind(OpenGLContextCache* cache, GLuint binding)
{
    if (mName)
        cache->BindUniformBuffer(binding, mName);
}

// --- Qin_UniformBufferRewritten

Qin_UniformBufferRewritten::Qin_UniformBufferRewritten(BufferOwner& owner, unsigned size)
    : mOwner(owner), mInitialSize(size)
{
}

void Qin_UniformBufferRewritten::Release(OpenGLContextCache* cache)
{
    if (cache)
        cache->glBindBuffer(GL_UNIFORM_BUFFER, 0);
    if (mName)
        mOwner.DeleteBufferName(mName);
    mName = 0;
    mHeld.clear();
    mLastCache = nullptr;
    mLastChunk = 0;
}

bool Qin_UniformBufferRewritten::MakeBuffer(OpenGLContextCache* cache, unsigned size)
{
    // Any earlier buffer is replaced. The storage starts zeroed and mHeld takes those same zeros,
    // so the held copy matches the buffer.
    if (mName)
        mOwner.DeleteBufferName(mName);
    mHeld.clear();
    mName = mOwner.CreateBufferName();
    if (!mName)
        return false;
    const D3DGLFunctions& gl = cache->GL();
    std::vector<unsigned char> zeros(size, 0);
    cache->glBindBuffer(GL_UNIFORM_BUFFER, mName);
    D3DGL_DrainErrors(gl);
    gl.BufferData(GL_UNIFORM_BUFFER, GLsizeiptr(size), zeros.data(), GL_DYNAMIC_DRAW);
    if (gl.GetError() != GL_NO_ERROR) {
        Qin_Log(QIN_LOG_ERROR, "Uniform buffer 0x%p: no storage of %u bytes", static_cast<void*>(this), size);
        mOwner.DeleteBufferName(mName);
        mName = 0;
        return false;
    }
    mHeld = std::move(zeros);
    return true;
}

void Qin_UniformBufferRewritten::Write(OpenGLContextCache* cache, GLuint binding, const void* data, unsigned length,
                                       unsigned chunk)
{
    if (chunk == 0)
        return;
    if (length > chunk)
        length = chunk;
    // The buffer only grows: with mInitialSize 256, a chunk of 512 makes a 512-byte buffer, and a
    // later chunk of 128 reuses it.
    if ((!mName || chunk > mHeld.size()) && !MakeBuffer(cache, chunk > mInitialSize ? chunk : mInitialSize))
        return;
    // One pass of 16-byte steps: each step's wanted bytes against the
    // held ones, the held copy brought up to date on the way.
    const auto* bytes = static_cast<const unsigned char*>(data);
    // first == chunk means no step has changed yet.
    unsigned first = chunk, end = 0;
    for (unsigned at = 0; at < chunk; at += 16) {
        unsigned step = chunk - at < 16 ? chunk - at : 16;
        unsigned char wanted[16] = {};
        // Bytes past length compare as zeros, so the chunk's tail is cleared. Example: chunk 40,
        // length 20 gives steps at 0, at 16 (4 data bytes and 12 zeros) and at 32 (8 zeros); if
        // only step 16 differs, first is 16, end is 32 and 16 bytes are uploaded.
        if (at < length)
            std::memcpy(wanted, bytes + at, length - at < step ? length - at : step);
        if (std::memcmp(wanted, &mHeld[at], step) == 0)
            continue;
        std::memcpy(&mHeld[at], wanted, step);
        if (first == chunk)
            first = at;
        end = at + step;
    }
    // Unchanged steps between changed ones are uploaded as well, since one call covers first to
    // end.
    if (first < end) {
        cache->glBindBuffer(GL_UNIFORM_BUFFER, mName);
        cache->GL().BufferSubData(GL_UNIFORM_BUFFER, GLintptr(first), GLsizeiptr(end - first), &mHeld[first]);
    }
    // The binding always spans the whole chunk from offset 0, even when nothing was uploaded.
    cache->BindUniformBufferRange(binding, mName, 0, GLsizeiptr(chunk));
}
