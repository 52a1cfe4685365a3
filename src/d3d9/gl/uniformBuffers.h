// The OpenGL buffers behind the core profile's uniform blocks.
//
// A streamed buffer is a large GL buffer written front to back in chunks
// on 256-byte boundaries, mapped unsynchronised: no chunk is written twice
// before the GPU has passed the fence of the whole buffer. A full buffer is
// retired behind a fence and the oldest retired one whose fence has passed
// is taken again; while the GPU still reads every retired one a new buffer
// is made, up to kMaxBuffers, and then the oldest is waited for, so that a
// GPU far behind costs a wait instead of memory without bound. Where the
// context has immutable buffer storage, each GL buffer is mapped once for
// its whole life (persistent and coherent), so that a chunk costs a copy
// and a binding, not a map and an unmap.
//
// A plain uniform buffer is one small GL buffer rewritten whole or in part
// (the rare ring and the AsmPixelOnly block).
//
// A rewritten uniform buffer is one GL buffer a block only vertex programs
// read, bound once and rewritten in place: it keeps a copy of what the GL
// buffer holds and sends only the bytes that differ. A new range bound at
// any binding makes the driver take up every stage's blocks again, the
// pixel stage's too (Mesa's llvmpipe then stores a new rasteriser state of
// tens of kilobytes each draw), while a small write to a buffer that only
// the vertex stage reads costs it a copy.
#pragma once

#include "d3d9/gl/glTable.h"
#include "d3d9/gl/qinBuffer.h"

#include <cstdint>
#include <vector>

class Qin_UniformBufferStreamed {
public:
    static constexpr int kMaxBuffers = 8;
    static constexpr unsigned kChunkAlignment = 256;

    // `size`: the bytes of each GL buffer. `zeroFill`: new storage is
    // specified from zeros (NVIDIA's drivers want it), else left undefined.
    Qin_UniformBufferStreamed(BufferOwner& owner, unsigned size, bool zeroFill);
    ~Qin_UniformBufferStreamed();
    Qin_UniformBufferStreamed(const Qin_UniformBufferStreamed&) = delete;
    Qin_UniformBufferStreamed& operator=(const Qin_UniformBufferStreamed&) = delete;

    // Gives every GL object back; `cache` is the calling thread's (null:
    // the names are recycled, the fences leaked, as there is no context).
    void Release(OpenGLContextCache* cache);

    // Copies `length` bytes into the next chunk and binds it at `binding`.
    // The chunk is `blockSize` bytes when given (0: `length`): OpenGL reads
    // a bound range whole, so a block that declares fewer bytes than the
    // copy holds gets only those, and one that declares more reads zeros
    // past the copy.
    void UpdateToNextBatch(OpenGLContextCache* cache, GLuint binding, const void* data, unsigned length,
                           unsigned blockSize);
    // The next chunk of `length` bytes, its first `mapped` bytes (all of
    // it when 0) mapped for writing (null when no buffer could be had);
    // FinishChunk unmaps and binds the whole chunk.
    void* BeginChunk(OpenGLContextCache* cache, unsigned length, unsigned mapped = 0);
    void FinishChunk(OpenGLContextCache* cache, GLuint binding);
    // Binds the chunk written last again.
    void AssignLastChunkToBindPoint(OpenGLContextCache* cache, GLuint binding);
    bool HasChunk() const { return mLastChunkSize != 0; }

    // What the owner compares to decide between a new chunk and the last
    // one: the version uploaded last, the constant table (float blocks) and
    // the context cache of the upload.
    std::uint32_t mLastVersion = 0;
    const void* mLastTable = nullptr;
    OpenGLContextCache* mLastCache = nullptr;

    // For tests: the GL buffers owned (the current one and the retired
    // ones), the write offset and the last chunk.
    int BufferCount() const;
    unsigned WriteOffset() const { return mWriteOffset; }
    unsigned LastChunkOffset() const { return mLastChunkOffset; }
    unsigned LastChunkSize() const { return mLastChunkSize; }
    GLuint CurrentBuffer() const { return mCurrent; }

private:
    struct Retired {
        GLuint buffer;
        unsigned char* mapping;
        GLsync fence;
        Retired* next;
    };

    // Gives `buffer` its storage and, with immutable storage, its lasting
    // mapping (`*mapping`, null when chunks are mapped one by one).
    bool MakeStorage(OpenGLContextCache* cache, GLuint buffer, unsigned char** mapping);
    // A new GL buffer with its storage, made current.
    bool MakeCurrentBuffer(OpenGLContextCache* cache);
    // A buffer's name back to the owner, deleted when its storage is
    // immutable.
    void GiveBack(GLuint buffer);
    // Retires the current buffer and makes another one current.
    bool UpdateToNewBuffer(OpenGLContextCache* cache);

    BufferOwner& mOwner;
    GLuint mCurrent = 0;
    unsigned char* mCurrentMapping = nullptr; // the lasting mapping, if any
    Retired* mRetired = nullptr;              // newest first
    unsigned mSize;
    bool mZeroFill;
    bool mImmutable = false; // buffers made with glBufferStorage
    unsigned mWriteOffset = 0;
    unsigned mLastChunkOffset = 0;
    unsigned mLastChunkSize = 0;
    bool mMapped = false;
};

class Qin_UniformBuffer {
public:
    Qin_UniformBuffer(BufferOwner& owner, unsigned size);
    ~Qin_UniformBuffer() = default;
    Qin_UniformBuffer(const Qin_UniformBuffer&) = delete;
    Qin_UniformBuffer& operator=(const Qin_UniformBuffer&) = delete;

    void Release(OpenGLContextCache* cache);
    // The whole buffer, or `length` bytes at `offset` of `data` (the whole
    // buffer on its first upload).
    void UpdateBuffer(OpenGLContextCache* cache, const void* data);
    void UpdateBufferPart(OpenGLContextCache* cache, const void* data, unsigned offset, unsigned length);
    void Bind(OpenGLContextCache* cache, GLuint binding);

    GLuint Name() const { return mName; }
    unsigned Size() const { return mSize; }

    // The rare ring's record of what the buffer holds: the texture-matrix
    // count, the worlds pair, the lights count and the rare version.
    std::uint32_t mTextureMatrices = 0;
    std::uint64_t mWorlds = 0;
    std::uint32_t mLights = 0;
    std::uint32_t mRareVersion = 0;

private:
    BufferOwner& mOwner;
    unsigned mSize;
    GLuint mName = 0;
};

class Qin_UniformBufferRewritten {
public:
    // `size`: the bytes the GL buffer starts with; a larger block grows it.
    Qin_UniformBufferRewritten(BufferOwner& owner, unsigned size);
    ~Qin_UniformBufferRewritten() = default;
    Qin_UniformBufferRewritten(const Qin_UniformBufferRewritten&) = delete;
    Qin_UniformBufferRewritten& operator=(const Qin_UniformBufferRewritten&) = delete;

    void Release(OpenGLContextCache* cache);
    // Makes the buffer's first `chunk` bytes the `length` bytes of `data`
    // and zeros past them, sending one write of the bytes between the
    // first and the last that differ from what it holds (none when all are
    // the same), and binds those `chunk` bytes at `binding`.
    void Write(OpenGLContextCache* cache, GLuint binding, const void* data, unsigned length, unsigned chunk);

    GLuint Name() const { return mName; }
    unsigned Size() const { return unsigned(mHeld.size()); }

    // What the owner compares to skip a write: the version written last,
    // the constant table (float blocks), the context cache and the chunk.
    std::uint32_t mLastVersion = 0;
    const void* mLastTable = nullptr;
    OpenGLContextCache* mLastCache = nullptr;
    unsigned mLastChunk = 0;

private:
    // A GL buffer of `size` zeros in place of the current one.
    bool MakeBuffer(OpenGLContextCache* cache, unsigned size);

    BufferOwner& mOwner;
    GLuint mName = 0;
    unsigned mInitialSize;
    std::vector<unsigned char> mHeld; // what the GL buffer holds
};
