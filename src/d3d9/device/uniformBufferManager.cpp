/*
 * Keeps the CPU copies of one device's uniform blocks and uploads each into GL at draw time only
 * when something it depends on has moved. There are three upload paths. The pixel registers, the
 * fixed-function pixel block and the common variables are streamed: each change takes a fresh
 * chunk through UpdateVersioned. The vertex-only blocks overwrite their one buffer, through
 * RewriteVersioned or the vertex branch of UpdateFloat. The rare fixed-function vertex block
 * cycles through a ring of kRingBuffers buffers and rewrites only the parts whose counts moved.
 * Each buffer remembers the version, context cache and chunk size of its last upload; when they
 * match, the last range is bound again instead of uploading.
 */
#include "d3d9/device/uniformBufferManager.h"

#include "common/logging.h"
#include "d3d9/gl/openGLContextCache.h"

#include <algorithm>
#include <cstring>

namespace {

// Pairs a block kind with the byte size of the GL buffer made for it; the constructor walks the
// two tables below to fill mStreamed and mRewritten, indexed by that kind.
struct StreamedSize {
    UniformBlockKind kind;
    unsigned bytes;
};

// Each GL buffer holds a thousand chunks of its block.
constexpr StreamedSize kStreamedSizes[] = {
    {kBlockAsmPixelFloat, 4096000},         {kBlockAsmPixelInt, 256000},      {kBlockAsmPixelBool, 256000},
    {kBlockFixedPipelinePixelOnly, 400000}, {kBlockCommonVariables, 144000},
};

// The blocks only vertex programs read, each one buffer rewritten in place
// (its first size).
constexpr StreamedSize kRewrittenSizes[] = {
    {kBlockAsmVertexFloat, 4096},
    {kBlockAsmVertexInt, 256},
    {kBlockAsmVertexBool, 256},
    {kBlockFixedPipelineVertexOnly, 320},
};

// The byte ranges of the rare block's parts.
constexpr unsigned kRareTextureMatrices = 0;
// These starts bound the partial uploads in UpdateFixedPipelineVertexRare: a part runs from its
// start to the next one's, and the last part ends at kRareBytes. So the parts are 512, 256, 768
// and 96 bytes long.
constexpr unsigned kRareWorlds = 512;
constexpr unsigned kRareLights = 768;
constexpr unsigned kRareAmbientAndMaterial = 1536;

// Packs the world and blend counts into one 64-bit key so that a ring buffer compares both at
// once; for example, world 3 and blend 1 give 0x0000000300000001.
std::uint64_t WorldsPair(std::uint32_t world, std::uint32_t blend)
{
    return std::uint64_t(world) << 32 | blend;
}

} // namespace

// Only the kinds listed in the two tables get a buffer, so every other slot of mStreamed and
// mRewritten stays null. `zeroFill` goes to the streamed buffers only.
Qin_UniformBufferManager::Qin_UniformBufferManager(BufferOwner& owner, bool zeroFill) : mOwner(owner)
{
    for (const StreamedSize& entry : kStreamedSizes)
        mStreamed[entry.kind] = std::make_unique<Qin_UniformBufferStreamed>(owner, entry.bytes, zeroFill);
    for (const StreamedSize& entry : kRewrittenSizes)
        mRewritten[entry.kind] = std::make_unique<Qin_UniformBufferRewritten>(owner, entry.bytes);
    MakeRing(kRareBytes);
    // TextureFactor starts white.
    const float white[4] = {1, 1, 1, 1};
    // Byte 128 of mFixedPixel holds the TextureFactor vector; every other byte of the copy keeps
    // the zero of its member initializer.
    std::memcpy(mFixedPixel + 128, white, sizeof white);
}

Qin_UniformBufferManager::~Qin_UniformBufferManager() = default;

// Replaces all kRingBuffers ring slots with new buffers of `size` bytes and restarts at slot 0.
// The caller releases the old buffers first, as UpdateFixedPipelineVertexRare does before growing
// the ring.
void Qin_UniformBufferManager::MakeRing(unsigned size)
{
    for (auto& buffer : mRing)
        buffer = std::make_unique<Qin_UniformBuffer>(mOwner, size);
    mRingSize = size;
    mRingIndex = 0;
}

// The null checks matter because only the table kinds have streamed or rewritten buffers, and
// mPixelOnly exists only after a first UpdatePixelOnly; every ring slot is filled by the
// constructor.
void Qin_UniformBufferManager::Release(OpenGLContextCache* cache)
{
    for (auto& buffer : mStreamed)
        if (buffer)
            buffer->Release(cache);
    for (auto& buffer : mRewritten)
        if (buffer)
            buffer->Release(cache);
    for (auto& buffer : mRing)
        buffer->Release(cache);
    if (mPixelOnly)
        mPixelOnly->Release(cache);
}

// The caller passes a kind listed in kStreamedSizes; any other kind's slot holds null.
Qin_UniformBufferStreamed& Qin_UniformBufferManager::StreamedOf(UniformBlockKind kind) const
{
    return *mStreamed[kind];
}

void Qin_UniformBufferManager::SetConstantsI(bool pixel, unsigned start, const std::int32_t* data, unsigned count)
{
    // Each int register is four int32 values, 16 bytes, so `count` registers compare as count*16
    // bytes. The version moves only when some byte differs, so a repeated set of the same values
    // causes no upload at the next draw.
    if (std::memcmp(mInt[pixel][start], data, size_t(count) * 16) == 0)
        return;
    std::memcpy(mInt[pixel][start], data, size_t(count) * 16);
    ++mIntVersion[pixel];
}

void Qin_UniformBufferManager::GetConstantsI(bool pixel, unsigned start, std::int32_t* out, unsigned count) const
{
    std::memcpy(out, mInt[pixel][start], size_t(count) * 16);
}

// Each bool register uses only element 0 of its 16-byte std140 slot, and the other three ints stay
// zero. The version moves at most once per call: setting registers 2 to 4 to {1,0,1} over {1,1,1}
// changes only register 3 and bumps the version once.
void Qin_UniformBufferManager::SetConstantsB(bool pixel, unsigned start, const std::int32_t* data, unsigned count)
{
    bool changed = false;
    for (unsigned i = 0; i < count; ++i) {
        std::int32_t* element = mBool[pixel][start + i];
        if (element[0] != data[i]) {
            element[0] = data[i];
            changed = true;
        }
    }
    if (changed)
        ++mBoolVersion[pixel];
}

void Qin_UniformBufferManager::GetConstantsB(bool pixel, unsigned start, std::int32_t* out, unsigned count) const
{
    for (unsigned i = 0; i < count; ++i)
        out[i] = mBool[pixel][start + i][0];
}

// The last chunk is reused only when three things match: the version, the context cache, and the
// last chunk's size against the size this program wants. Any mismatch writes `length` bytes of
// `data` into the next chunk and records the new version and cache.
void Qin_UniformBufferManager::UpdateVersioned(Qin_UniformBufferStreamed& buffer, OpenGLContextCache* cache,
                                               std::uint32_t version, GLuint binding, const void* data,
                                               unsigned length, unsigned blockSize)
{
    // A program whose block is of another size than the last chunk's
    // gets a chunk of its own size.
    unsigned chunk = blockSize ? blockSize : length;
    if (buffer.HasChunk() && buffer.mLastVersion == version && buffer.mLastCache == cache &&
        buffer.LastChunkSize() == chunk) {
        buffer.AssignLastChunkToBindPoint(cache, binding);
        return;
    }
    buffer.UpdateToNextBatch(cache, binding, data, length, blockSize);
    // Recording the cache means a chunk uploaded in one context is never reused from another:
    // switching contexts always takes a new chunk.
    buffer.mLastVersion = version;
    buffer.mLastCache = cache;
}

// Uses the same test as UpdateVersioned and also requires a GL name, since the buffer has none
// before its first Write. On a match, the range [0, chunk) of the one buffer is bound again;
// otherwise the buffer is rewritten in place and the chunk size is kept for the next comparison.
void Qin_UniformBufferManager::RewriteVersioned(UniformBlockKind kind, OpenGLContextCache* cache,
                                                std::uint32_t version, GLuint binding, const void* data,
                                                unsigned length, unsigned blockSize)
{
    Qin_UniformBufferRewritten& buffer = *mRewritten[kind];
    unsigned chunk = blockSize ? blockSize : length;
    if (buffer.mLastVersion == version && buffer.mLastCache == cache && buffer.mLastChunk == chunk &&
        buffer.Name()) {
        cache->BindUniformBufferRange(binding, buffer.Name(), 0, GLsizeiptr(chunk));
        return;
    }
    buffer.Write(cache, binding, data, length, chunk);
    buffer.mLastVersion = version;
    buffer.mLastCache = cache;
    buffer.mLastChunk = chunk;
}

// Example: setRegisters 10 and a definition of this kind at register 40 give an extent of 41*16 =
// 656 bytes. If an earlier upload reached 800, `written` stays 800, and with a 512-byte chunk only
// 512 bytes are copied. Vertex definitions have `defined == 1`, so `(defined == 1) != pixel` keeps
// the ones of the requested kind.
unsigned Qin_UniformBufferManager::FillFloatChunk(bool pixel, unsigned char* target, unsigned chunk,
                                                  const float (*registers)[4],
                                                  const std::vector<Qin_ShaderConstant>* definitions,
                                                  unsigned setRegisters)
{
    // A game sets a few registers and a shader defines a few: the
    // registers are copied only as far as any upload of this block ever
    // reached (above that the device's registers are zeros).
    constexpr unsigned kRegisters = kFloatBytes / 16;
    unsigned extent = std::min(setRegisters, kRegisters) * 16;
    if (definitions)
        for (const Qin_ShaderConstant& definition : *definitions)
            if ((definition.defined == 1) != pixel && definition.reg < kRegisters)
                extent = std::max(extent, (unsigned(definition.reg) + 1) * 16);
    unsigned& written = mFloatExtent[pixel];
    // The floor of 16 bytes always copies register 0, even when nothing was set. The extent is
    // kept per kind and never shrinks, so registers that were copied once keep being copied by
    // later uploads.
    written = std::max({written, extent, 16u});
    unsigned copied = std::min({written, chunk, kFloatBytes});
    std::memcpy(target, registers, copied);
    // The shader's own literal constants win over the game's registers.
    if (definitions)
        for (const Qin_ShaderConstant& definition : *definitions)
            if ((definition.defined == 1) != pixel && (unsigned(definition.reg) + 1) * 16 <= chunk)
                std::memcpy(target + size_t(definition.reg) * 16, definition.values, 16);
    return copied;
}

// The float block's reuse test also compares the definitions table pointer, so a program linked
// with another table forces a new upload even at the same change count. The chunk size rounds up
// to a register: a 100-byte block gives 112, and 0 gives all 4,096 bytes.
void Qin_UniformBufferManager::UpdateFloat(bool pixel, OpenGLContextCache* cache, const float (*registers)[4],
                                           std::uint32_t changeCount,
                                           const std::vector<Qin_ShaderConstant>* definitions, unsigned setRegisters,
                                           GLuint binding, unsigned blockSize)
{
    // The chunk is as large as the block the program declares (the
    // registers its code reads, or all 256 when it indexes them), as OpenGL
    // takes the bound range whole at each draw; past the copied registers
    // it is zeros.
    unsigned chunk = blockSize ? (blockSize + 15) / 16 * 16 : kFloatBytes;
    if (!pixel) {
        Qin_UniformBufferRewritten& buffer = *mRewritten[kBlockAsmVertexFloat];
        if (buffer.mLastVersion == changeCount && buffer.mLastTable == definitions && buffer.mLastCache == cache &&
            buffer.mLastChunk == chunk && buffer.Name()) {
            cache->BindUniformBufferRange(binding, buffer.Name(), 0, GLsizeiptr(chunk));
            return;
        }
        // The vertex branch stages the registers in mFloatChunk, at most 4,096 bytes, then writes
        // `copied` of them into a chunk of `chunk` bytes in its one buffer.
        mFloatChunk.resize(std::min(chunk, kFloatBytes));
        unsigned copied = FillFloatChunk(false, mFloatChunk.data(), chunk, registers, definitions, setRegisters);
        buffer.Write(cache, binding, mFloatChunk.data(), copied, chunk);
        buffer.mLastVersion = changeCount;
        buffer.mLastTable = definitions;
        buffer.mLastCache = cache;
        buffer.mLastChunk = chunk;
        return;
    }
    // Pixel floats are streamed. On a match the last chunk is bound again; otherwise BeginChunk
    // maps `chunk` bytes that are filled directly, with no staging copy.
    Qin_UniformBufferStreamed& buffer = StreamedOf(kBlockAsmPixelFloat);
    if (buffer.HasChunk() && buffer.mLastVersion == changeCount && buffer.mLastTable == definitions &&
        buffer.mLastCache == cache) {
        buffer.AssignLastChunkToBindPoint(cache, binding);
        return;
    }
    // A recycled GL buffer holds earlier chunks of other sizes past the
    // copy: the rest of the chunk is zeroed.
    auto* target = static_cast<unsigned char*>(buffer.BeginChunk(cache, chunk));
    // A null mapping returns before the version is recorded, so the next draw tries the upload
    // again.
    if (!target)
        return;
    unsigned copied = FillFloatChunk(true, target, chunk, registers, definitions, setRegisters);
    if (chunk > copied)
        std::memset(target + copied, 0, chunk - copied);
    buffer.FinishChunk(cache, binding);
    buffer.mLastVersion = changeCount;
    buffer.mLastTable = definitions;
    buffer.mLastCache = cache;
}

// Index 0 of the copies and versions is the vertex side and 1 the pixel side, matching `pixel`
// used as an index. Vertex ints go to their rewritten buffer; pixel ints are streamed.
void Qin_UniformBufferManager::UpdateInt(bool pixel, OpenGLContextCache* cache, GLuint binding, unsigned blockSize)
{
    if (!pixel)
        RewriteVersioned(kBlockAsmVertexInt, cache, mIntVersion[0], binding, mInt[0], kIntBytes, blockSize);
    else
        UpdateVersioned(StreamedOf(kBlockAsmPixelInt), cache, mIntVersion[1], binding, mInt[1], kIntBytes, blockSize);
}

// Routes the bool registers the same way as UpdateInt, each side with its own version.
void Qin_UniformBufferManager::UpdateBool(bool pixel, OpenGLContextCache* cache, GLuint binding, unsigned blockSize)
{
    if (!pixel)
        RewriteVersioned(kBlockAsmVertexBool, cache, mBoolVersion[0], binding, mBool[0], kBoolBytes, blockSize);
    else
        UpdateVersioned(StreamedOf(kBlockAsmPixelBool), cache, mBoolVersion[1], binding, mBool[1], kBoolBytes,
                        blockSize);
}

// Only zeros are ever uploaded here. The buffer is made once at max(blockSize, 32) bytes and
// remade only when a program declares a larger block: a 48-byte block replaces a 32-byte buffer,
// while a 16-byte block keeps it.
void Qin_UniformBufferManager::UpdatePixelOnly(OpenGLContextCache* cache, GLuint binding, unsigned blockSize)
{
    unsigned size = blockSize > kPixelOnlyBytes ? blockSize : kPixelOnlyBytes;
    if (mPixelOnly && mPixelOnly->Size() < size) {
        mPixelOnly->Release(cache);
        mPixelOnly.reset();
    }
    if (!mPixelOnly) {
        // BumpEnvMatrix, LuminanceScale and LuminanceOffset: all zero.
        mPixelOnly = std::make_unique<Qin_UniformBuffer>(mOwner, size);
        std::vector<unsigned char> zeros(size, 0);
        mPixelOnly->UpdateBuffer(cache, zeros.data());
    }
    mPixelOnly->Bind(cache, binding);
}

void Qin_UniformBufferManager::UpdateFixedPipelinePixel(OpenGLContextCache* cache, std::uint32_t version,
                                                        GLuint binding, unsigned blockSize)
{
    UpdateVersioned(StreamedOf(kBlockFixedPipelinePixelOnly), cache, version, binding, mFixedPixel,
                    kFixedPixelBytes, blockSize);
}

void Qin_UniformBufferManager::UpdateCommonVariable(OpenGLContextCache* cache, std::uint32_t version, GLuint binding,
                                                    unsigned blockSize)
{
    UpdateVersioned(StreamedOf(kBlockCommonVariables), cache, version, binding, mCommon, kCommonBytes, blockSize);
}

// The version is mFixedVertexVersion, which nothing in this file changes; the writer of
// mFixedVertex is the one who must move it.
void Qin_UniformBufferManager::UpdateFixedPipelineVertex(OpenGLContextCache* cache, GLuint binding,
                                                         unsigned blockSize)
{
    RewriteVersioned(kBlockFixedPipelineVertexOnly, cache, mFixedVertexVersion, binding, mFixedVertex,
                     kFixedVertexBytes, blockSize);
}

// The ring reuses its current slot while four counts all match: the texture matrix count, the
// worlds pair, the lights change and mRareVersion. Otherwise it advances one slot, so ten
// successive changes each get a buffer of their own before any buffer is reused.
void Qin_UniformBufferManager::UpdateFixedPipelineVertexRare(OpenGLContextCache* cache,
                                                             std::uint32_t textureMatrixCount, GLuint binding,
                                                             unsigned blockSize)
{
    // A program that declares a larger block than the ring holds gets a whole new ring of its
    // size, with all ten old buffers released first; a smaller block keeps the ring as it is.
    if (blockSize > mRingSize) {
        Qin_Log(QIN_LOG_WARNING, "FixedPipelineVertexOnlyRare is %u bytes in a program, not %u: its buffers grow",
                blockSize, mRingSize);
        for (auto& buffer : mRing)
            buffer->Release(cache);
        MakeRing(blockSize);
    }
    std::uint64_t worlds = WorldsPair(mWorldsWorld, mWorldsBlend);
    Qin_UniformBuffer* buffer = mRing[mRingIndex].get();
    if (buffer->Name() && buffer->mTextureMatrices == textureMatrixCount && buffer->mWorlds == worlds &&
        buffer->mLights == mLightsChange && buffer->mRareVersion == mRareVersion) {
        buffer->Bind(cache, binding);
        return;
    }
    mRingIndex = (mRingIndex + 1) % kRingBuffers;
    buffer = mRing[mRingIndex].get();
    // The buffer still holds what it was filled with ten updates ago: only
    // the parts whose counts moved since are written.
    bool differs[4] = {buffer->mTextureMatrices != textureMatrixCount, buffer->mWorlds != worlds,
                       buffer->mLights != mLightsChange, buffer->mRareVersion != mRareVersion};
    const unsigned starts[5] = {kRareTextureMatrices, kRareWorlds, kRareLights, kRareAmbientAndMaterial, kRareBytes};
    // `first` and `last` bracket the parts that differ. If only the worlds and lights differ,
    // first is 1 and last is 2, giving one upload of bytes 512 to 1536 (1,024 bytes). If the
    // worlds and material differ, the unchanged lights between them are rewritten too.
    int first = -1, last = -1;
    for (int part = 0; part < 4; ++part)
        if (differs[part]) {
            if (first < 0)
                first = part;
            last = part;
        }
    // A larger ring's tail past the block's parts stays zero.
    std::vector<unsigned char> padded;
    const unsigned char* source = mRare;
    // A ring larger than kRareBytes uploads from a zero-padded copy of mRare at the ring's size,
    // so a full upload covers the whole buffer.
    if (mRingSize > kRareBytes) {
        padded.assign(mRingSize, 0);
        std::memcpy(padded.data(), mRare, kRareBytes);
        source = padded.data();
    }
    // A buffer without a GL name, or one where all four parts differ, gets a full upload; when no
    // part differs (first < 0), nothing is written and the buffer is only bound.
    if (!buffer->Name() || (first == 0 && last == 3))
        buffer->UpdateBuffer(cache, source);
    else if (first >= 0)
        buffer->UpdateBufferPart(cache, source, starts[first], starts[last + 1] - starts[first]);
    // The counts are stored even when nothing was written, so this slot matches at the next call.
    buffer->mTextureMatrices = textureMatrixCount;
    buffer->mWorlds = worlds;
    buffer->mLights = mLightsChange;
    buffer->mRareVersion = mRareVersion;
    buffer->Bind(cache, binding);
}
