/*
 * Keeps a page-aligned system-memory shadow of each vertex or index buffer and moves the ranges
 * written under locks into an OpenGL buffer object. Each lock hands out a pointer into the shadow
 * and records the written range as a node taken from a free list shared by all buffers. The final
 * unlock sorts and merges those ranges, then uploads each one through a single mapping or through
 * BufferSubData, using the calling thread's context cache obtained from Bind. The fenced strategy
 * makes storage at the first lock and, unless every lock promised no overwrite, waits on per-range
 * fences before writing. The other strategy makes storage at Initialize and orphans it on a
 * discarding lock.
 */
#include "d3d9/gl/qinBuffer.h"

#include "common/logging.h"
#include "d3d9/gl/openGLContextCache.h"
#include "kernel32/memory/memoryVirtual.h"
#include "kernel32/memory/winmemory.h"

#include <cstring>
#include <mutex>

namespace {

// The recycled region nodes, shared by every buffer; each push and pop
// holds the lock for that step only.
std::mutex gDirtyRegsRegion;
// Singly linked through next; nodes are recycled, never freed, so the list only grows to the
// largest number of regions pending at once.
BufferRegion* gFreeDirtyRegions = nullptr;

// Pops a recycled node under the lock; the lock is released before an empty list falls back to
// new, so allocation never blocks other buffers.
BufferRegion* TakeRegionNode()
{
    {
        std::lock_guard<std::mutex> lock(gDirtyRegsRegion);
        if (BufferRegion* node = gFreeDirtyRegions) {
            gFreeDirtyRegions = node->next;
            return node;
        }
    }
    return new BufferRegion{};
}

void GiveRegionNode(BufferRegion* node)
{
    std::lock_guard<std::mutex> lock(gDirtyRegsRegion);
    node->next = gFreeDirtyRegions;
    gFreeDirtyRegions = node;
}

// Matched against the flags passed to Lock and the usage passed to Initialize; kOutOfVideoMemory
// is what a failed buffer creation returns.
constexpr DWORD kLockReadOnly = 0x10;
constexpr DWORD kLockDiscard = 0x2000;
constexpr DWORD kLockNoOverwrite = 0x1000;
constexpr DWORD kUsageDynamic = 0x200;
constexpr HRESULT kOutOfVideoMemory = static_cast<HRESULT>(0x8876017C);

// Exclusive end: a record with start 10 and size 5 covers 10 to 14 and ends at 15.
unsigned End(const BufferRegionFence* record)
{
    return record->start + record->size;
}

} // namespace

// Region lists.

void Qin_Buffer::AddRegion(BufferRegion*& list, unsigned start, unsigned size)
{
    if (size == 0)
        return;
    // New ranges are pushed at the head, so the list stays unsorted and may overlap until
    // MergeRegions runs.
    BufferRegion* node = TakeRegionNode();
    node->start = start;
    node->size = size;
    node->next = list;
    list = node;
}

void Qin_Buffer::MergeRegions(BufferRegion*& list)
{
    // Insertion into a sorted list; equal starts keep their order.
    BufferRegion* sorted = nullptr;
    while (list) {
        BufferRegion* node = list;
        list = list->next;
        BufferRegion** place = &sorted;
        while (*place && (*place)->start <= node->start)
            place = &(*place)->next;
        node->next = *place;
        *place = node;
    }
    list = sorted;
    // The node stays put after a merge so that it can also absorb the following ones. Touching
    // ranges merge: [0,10), [5,15) and [20,24) become [0,15) and [20,24), and [0,10) with [10,15)
    // becomes [0,15).
    for (BufferRegion* node = list; node;) {
        BufferRegion* next = node->next;
        if (next && next->start <= node->start + node->size) {
            unsigned end = node->start + node->size;
            unsigned nextEnd = next->start + next->size;
            node->size = (nextEnd > end ? nextEnd : end) - node->start;
            node->next = next->next;
            GiveRegionNode(next);
        } else {
            node = next;
        }
    }
}

void Qin_Buffer::DeleteRegions(BufferRegion*& list)
{
    while (BufferRegion* node = list) {
        list = node->next;
        GiveRegionNode(node);
    }
}

// The base.

Qin_Buffer::~Qin_Buffer()
{
    // The thread's cache is fetched before the name is deleted, and only when an owner and a name
    // both exist; a buffer whose owner was forgotten just drops its regions and shadow.
    if (mOwner && mName) {
        mOwner->CacheForThisThread();
        mOwner->DeleteBufferName(mName);
    }
    mName = 0;
    DeleteRegions(mDirtyRegions);
    FreeInternalMemoryBuffer();
}

HRESULT Qin_Buffer::Initialize(bool isIndex, unsigned size, DWORD usage)
{
    mSize = size;
    mIndex = isIndex ? 1 : 0;
    // GL_ELEMENT_ARRAY_BUFFER is GL_ARRAY_BUFFER plus one and GL_ARRAY_BUFFER is even, so OR-ing
    // in mIndex selects the index target.
    mTarget = GL_ARRAY_BUFFER | mIndex;
    mUsage = usage & kUsageDynamic ? GL_STREAM_DRAW : GL_STATIC_DRAW;
    return S_OK;
}

HRESULT Qin_Buffer::AllocInternalMemoryBuffer()
{
    // The shadow every lock writes into and every upload reads from, sized exactly mSize.
    mBuffer = static_cast<unsigned char*>(Qin_Internal_VirtualReserveAndCommitUnprotectedAlignedToPage(mSize));
    if (!mBuffer) {
        Qin_Log(QIN_LOG_ERROR, "No memory for the %u-byte copy of a buffer", mSize);
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

void Qin_Buffer::FreeInternalMemoryBuffer()
{
    if (mBuffer)
        Qin_VirtualFree(mBuffer, 0, MEM_RELEASE);
    mBuffer = nullptr;
}

OpenGLContextCache* Qin_Buffer::Bind()
{
    // Returns null when there is no owner or no cache for this thread, and every caller then skips
    // its GL work. The bind goes through the cache so a buffer already bound costs nothing.
    OpenGLContextCache* cache = mOwner ? mOwner->CacheForThisThread() : nullptr;
    if (cache)
        cache->glBindBuffer(mTarget, mName);
    return cache;
}

bool Qin_Buffer::SpecifyStorage(OpenGLContextCache* cache, GLenum usage)
{
    const D3DGLFunctions& gl = cache->GL();
    // Errors left over from earlier calls are drained, so the GetError below sees only this
    // BufferData. Only out-of-memory counts as failure; any other error still returns true.
    D3DGL_DrainErrors(gl);
    // Without refillFromShadow the new storage is uninitialised and holds only what later uploads
    // put there.
    gl.BufferData(mTarget, GLsizeiptr(mSize), mFlags.refillFromShadow ? mBuffer : nullptr, usage);
    if (gl.GetError() == GL_OUT_OF_MEMORY) {
        Qin_Log(QIN_LOG_ERROR, "OpenGL has no storage for a buffer of %u bytes", mSize);
        return false;
    }
    return true;
}

template <typename BeforeEach>
void Qin_Buffer::UploadRegions(OpenGLContextCache* cache, GLbitfield access, BeforeEach beforeEach)
{
    const D3DGLFunctions& gl = cache->GL();
    // The whole buffer is mapped once from offset 0, so each region is addressed at mapping plus
    // its start. With access zero, or without MapBufferRange, every region goes up through
    // BufferSubData.
    auto* mapping = access && gl.MapBufferRange
                        ? static_cast<unsigned char*>(gl.MapBufferRange(mTarget, 0, GLsizeiptr(mSize), access))
                        : nullptr;
    if (access && !mapping)
        Qin_Log(QIN_LOG_WARNING, "A buffer of %u bytes could not be mapped; its ranges go up one by one", mSize);
    for (const BufferRegion* region = mDirtyRegions; region; region = region->next) {
        // Runs before each region's bytes are written, so a strategy can wait on fences for
        // exactly that range first.
        beforeEach(*region);
        if (mapping) {
            std::memcpy(mapping + region->start, mBuffer + region->start, region->size);
            // Mapped with explicit flushing, so only the flushed ranges are guaranteed to reach
            // the buffer.
            gl.FlushMappedBufferRange(mTarget, GLintptr(region->start), GLsizeiptr(region->size));
        } else {
            gl.BufferSubData(mTarget, GLintptr(region->start), GLsizeiptr(region->size), mBuffer + region->start);
        }
    }
    if (mapping && !gl.UnmapBuffer(mTarget))
        Qin_Log(QIN_LOG_WARNING, "A buffer's contents were lost while it was mapped");
}

OpenGLContextCache* Qin_Buffer::BeginDirectWrite(unsigned long offset, unsigned long size)
{
    // Refused while a lock's regions are pending, since the single-region upload below would mix
    // with them. Checking offset first keeps mSize - offset from wrapping: with mSize 100, offset
    // 90 and size 20, 20 > 10 is refused.
    if (mDirtyRegions || offset > mSize || size > mSize - offset) {
        Qin_Log(QIN_LOG_ERROR, "A direct write of %lu bytes at %lu into a buffer of %u refused", size, offset, mSize);
        return nullptr;
    }
    return Bind();
}

void Qin_Buffer::FinishDirectWrite(OpenGLContextCache* cache, const void* data, unsigned long offset,
                                   unsigned long size, GLbitfield access)
{
    // The shadow is updated too, so a later refill or lock still sees these bytes.
    std::memcpy(mBuffer + offset, data, size);
    AddRegion(mDirtyRegions, unsigned(offset), unsigned(size));
    UploadRegions(cache, access, [](const BufferRegion&) {});
    DeleteRegions(mDirtyRegions);
}

// Region fences.

Qin_BufferWithFences::~Qin_BufferWithFences()
{
    if (mOwner && mRegionFences)
        mOwner->CacheForThisThread();
    ForgetFences(false);
}

void Qin_BufferWithFences::ForgetOwner()
{
    // Each fence is abandoned while the owner is still known, before the base class drops it.
    for (BufferRegionFence* record = mRegionFences; record; record = record->next)
        record->fence->Abandon();
    Qin_Buffer::ForgetOwner();
}

BufferRegionFence* Qin_BufferWithFences::NewRecord(unsigned start, unsigned size)
{
    return new BufferRegionFence{start, size, new FenceManager(true), nullptr};
}

void Qin_BufferWithFences::DestroyRecord(BufferRegionFence* record)
{
    delete record->fence;
    delete record;
}

// Keeps mRegionFences sorted and free of overlaps, with each byte covered by at most one record,
// holding the latest frame that used it.
void Qin_BufferWithFences::SetFence(unsigned long startLong, unsigned long sizeLong, unsigned long frame)
{
    if (sizeLong == 0 || startLong >= mSize)
        return;
    unsigned start = unsigned(startLong);
    // Clamped to the buffer: with mSize 100, start 90 and size 50, the range is 90 to 100.
    unsigned size = unsigned(sizeLong < mSize - start ? sizeLong : mSize - start);
    unsigned end = start + size;

    BufferRegionFence* predecessor = nullptr;
    BufferRegionFence* walk = mRegionFences;
    // Skips the records that end at or before the new range.
    while (walk && End(walk) <= start) {
        predecessor = walk;
        walk = walk->next;
    }
    BufferRegionFence* fenced = nullptr;
    if (walk && walk->start < start) {
        if (End(walk) > end) {
            // Strictly inside: the new, later fence covers the old record's
            // tail too, so a wait on the tail still waits for the older draw.
            BufferRegionFence* record = NewRecord(start, End(walk) - start);
            walk->size = start - walk->start;
            record->next = walk->next;
            walk->next = record;
            record->fence->SetFence(frame);
            return;
        }
        // A record overlapping the start only is cut back to end at start.
        walk->size = start - walk->start;
        predecessor = walk;
        walk = walk->next;
    }
    // Records wholly inside the range: the first becomes the new range's record and the rest are
    // destroyed. For example, [0,10), [10,20) and [20,30) with SetFence(5, 20) become [0,5),
    // [5,25) and [25,30).
    while (walk && End(walk) <= end) {
        BufferRegionFence* next = walk->next;
        if (!fenced) {
            fenced = walk;
            fenced->start = start;
            fenced->size = size;
            predecessor = fenced;
        } else {
            predecessor->next = next;
            DestroyRecord(walk);
        }
        walk = next;
    }
    // A record straddling the end keeps only its part beyond end.
    if (walk && walk->start < end) {
        walk->size = End(walk) - end;
        walk->start = end;
    }
    if (!fenced) {
        fenced = NewRecord(start, size);
        if (predecessor) {
            fenced->next = predecessor->next;
            predecessor->next = fenced;
        } else {
            fenced->next = mRegionFences;
            mRegionFences = fenced;
        }
    }
    fenced->fence->SetFence(frame);
}

// Waits on, and removes, each record from the first that ends after startLong through the last
// that starts at or before startLong + sizeLong. The list is sorted, so the walk stops at the
// first record starting beyond that point.
void Qin_BufferWithFences::FinishFence(unsigned long startLong, unsigned long sizeLong, unsigned long frame)
{
    unsigned long last = startLong + sizeLong;
    BufferRegionFence** link = &mRegionFences;
    while (BufferRegionFence* record = *link) {
        if (record->start > last)
            break;
        if (End(record) > startLong) {
            record->fence->FinishFence(frame);
            *link = record->next;
            DestroyRecord(record);
        } else {
            link = &record->next;
        }
    }
}

// The flag is ignored; every record and its fence is destroyed without waiting.
void Qin_BufferWithFences::ForgetFences(bool)
{
    while (BufferRegionFence* record = mRegionFences) {
        mRegionFences = record->next;
        DestroyRecord(record);
    }
}

// The compatibility profile's strategy.

Qin_Buffer_MapWithFences::~Qin_Buffer_MapWithFences() = default;

HRESULT Qin_Buffer_MapWithFences::Initialize(bool isIndex, unsigned size, DWORD usage)
{
    Qin_Buffer::Initialize(isIndex, size, usage);
    HRESULT result = AllocInternalMemoryBuffer();
    if (result != S_OK)
        return result;
    // Only the name is made here, with no GL call.
    mName = mOwner ? mOwner->CreateBufferName() : 0;
    if (!mName) {
        Qin_Log(QIN_LOG_ERROR, "No OpenGL buffer name for a buffer of %u bytes", size);
        return kOutOfVideoMemory;
    }
    // The storage waits for the first lock: the shadow's contents then go
    // up with the first upload.
    return S_OK;
}

// Ranges written since the last upload stay pending: a discarding lock
// nested in another keeps the outer lock's writes.
void Qin_Buffer_MapWithFences::RespecifyStorage(OpenGLContextCache* cache)
{
    SpecifyStorage(cache, mUsage);
    // Fresh storage is read by no queued draw, so the fences and the pending wait no longer apply.
    mWait = false;
    ForgetFences(false);
    mStoragePending = false;
}

HRESULT Qin_Buffer_MapWithFences::Lock(unsigned offset, unsigned size, void** data, DWORD flags, unsigned long)
{
    *data = mBuffer + offset;
    // The storage is made or replaced before the read-only check, so even a read-only discard
    // orphans.
    if (flags & kLockDiscard || mStoragePending) {
        if (OpenGLContextCache* cache = Bind())
            RespecifyStorage(cache);
    }
    // Read-only locks record no region and leave the wait state alone.
    if (flags & kLockReadOnly)
        return S_OK;
    AddRegion(mDirtyRegions, offset, size);
    mLastLockWasNoOverwrite = (flags & kLockNoOverwrite) != 0;
    // Any lock without no-overwrite makes the whole pending set wait at unlock, even ranges locked
    // with no-overwrite.
    if (!mLastLockWasNoOverwrite)
        mWait = true;
    return S_OK;
}

HRESULT Qin_Buffer_MapWithFences::Unlock(bool finalUnlock, unsigned long frame)
{
    // Nested unlocks do nothing; the outermost one uploads everything pending at once.
    if (!finalUnlock || !mDirtyRegions)
        return S_OK;
    MergeRegions(mDirtyRegions);
    if (OpenGLContextCache* cache = Bind()) {
        // Unsynchronised only while every lock promised not to overwrite
        // what a queued draw reads; otherwise OpenGL waits as well.
        GLbitfield access = 0;
        if (mFlags.mapBufferRange)
            access = GL_MAP_WRITE_BIT | GL_MAP_FLUSH_EXPLICIT_BIT | (mWait ? 0 : GL_MAP_UNSYNCHRONIZED_BIT);
        // Copied for the lambda, since the capture must see the value this upload began with.
        bool wait = mWait;
        UploadRegions(cache, access, [&](const BufferRegion& region) {
            if (wait)
                FinishFence(region.start, region.size, frame);
        });
    }
    // Regions are dropped even when no cache was available, so their bytes reach GL only at the
    // next upload that covers them.
    DeleteRegions(mDirtyRegions);
    mWait = false;
    return S_OK;
}

void Qin_Buffer_MapWithFences::LockUnlockDirectToOpenGL(const void* data, unsigned long offset, unsigned long size,
                                                        bool discard)
{
    OpenGLContextCache* cache = BeginDirectWrite(offset, size);
    if (!cache)
        return;
    // From here on, every later respecification of this buffer uses stream usage.
    mUsage = GL_STREAM_DRAW;
    if (mStoragePending || discard)
        RespecifyStorage(cache);
    // Always unsynchronised, with no fence wait, so the caller must not overwrite what a queued
    // draw still reads.
    GLbitfield access =
        mFlags.mapBufferRange ? GL_MAP_WRITE_BIT | GL_MAP_FLUSH_EXPLICIT_BIT | GL_MAP_UNSYNCHRONIZED_BIT : 0;
    FinishDirectWrite(cache, data, offset, size, access);
}

// The core profile's strategy.

Qin_Buffer_MapBufferRange::~Qin_Buffer_MapBufferRange() = default;

HRESULT Qin_Buffer_MapBufferRange::Initialize(bool isIndex, unsigned size, DWORD usage)
{
    Qin_Buffer::Initialize(isIndex, size, usage);
    HRESULT result = AllocInternalMemoryBuffer();
    if (result != S_OK)
        return result;
    mName = mOwner ? mOwner->CreateBufferName() : 0;
    // Unlike the fenced strategy, storage is made here, so a failure to bind or to allocate
    // reports out of video memory from Initialize.
    OpenGLContextCache* cache = mName ? Bind() : nullptr;
    if (!cache) {
        Qin_Log(QIN_LOG_ERROR, "No OpenGL buffer for a buffer of %u bytes", size);
        return kOutOfVideoMemory;
    }
    return SpecifyStorage(cache, mUsage) ? S_OK : kOutOfVideoMemory;
}

HRESULT Qin_Buffer_MapBufferRange::Lock(unsigned offset, unsigned size, void** data, DWORD flags, unsigned long)
{
    *data = mBuffer + offset;
    if (flags & kLockReadOnly)
        return S_OK;
    // Orphans at most once per lock and unlock cycle; a nested discard reuses the storage already
    // orphaned.
    if (flags & kLockDiscard && !mOrphaned) {
        if (OpenGLContextCache* cache = Bind()) {
            SpecifyStorage(cache, mUsage);
            mOrphaned = true;
        }
    }
    // One lock without no-overwrite makes the whole upload synchronised.
    if (!(flags & kLockNoOverwrite))
        mUnsynchronized = false;
    AddRegion(mDirtyRegions, offset, size);
    return S_OK;
}

HRESULT Qin_Buffer_MapBufferRange::Unlock(bool finalUnlock, unsigned long)
{
    if (!finalUnlock || !mDirtyRegions)
        return S_OK;
    MergeRegions(mDirtyRegions);
    if (OpenGLContextCache* cache = Bind()) {
        // Always asks for a mapping; UploadRegions still falls back to BufferSubData when
        // MapBufferRange is absent.
        GLbitfield access = GL_MAP_WRITE_BIT | GL_MAP_FLUSH_EXPLICIT_BIT | (mUnsynchronized ? GL_MAP_UNSYNCHRONIZED_BIT : 0);
        UploadRegions(cache, access, [](const BufferRegion&) {});
    }
    DeleteRegions(mDirtyRegions);
    // Resets the cycle: the next discard may orphan again, and the next upload is unsynchronised
    // unless a lock lacks no-overwrite.
    mOrphaned = false;
    mUnsynchronized = true;
    return S_OK;
}

void Qin_Buffer_MapBufferRange::LockUnlockDirectToOpenGL(const void* data, unsigned long offset, unsigned long size,
                                                         bool discard)
{
    OpenGLContextCache* cache = BeginDirectWrite(offset, size);
    if (!cache)
        return;
    if (discard && !mOrphaned) {
        // Orphans with stream usage for this call only; mUsage keeps the usage chosen at
        // Initialize.
        SpecifyStorage(cache, GL_STREAM_DRAW);
        mOrphaned = true;
    }
    FinishDirectWrite(cache, data, offset, size, GL_MAP_WRITE_BIT | GL_MAP_FLUSH_EXPLICIT_BIT | GL_MAP_UNSYNCHRONIZED_BIT);
    mOrphaned = false;
    mUnsynchronized = true;
}
