// The core profile's uniform blocks of one device: the CPU copy and the
// version of each block whose values the device writes, and the upload of
// a block into its GL buffer only when its version, or the context, moved
// since its last upload; otherwise the range uploaded last is bound again.
// The float registers are the device's own, read with its change count.
// The blocks only vertex programs read (the vertex registers and the
// fixed-function vertex block) are rewritten in place in one buffer each,
// so that a draw after a change of them binds nothing new; the others are
// streamed, a new range a change.
//
// Every copy is laid out as std140 lays out the block the programs
// declare (uniformBlockLayouts.h): the bool registers too, whose array
// elements are 16 bytes apart.
#pragma once

#include "d3d9/gl/uniformBuffers.h"
#include "d3d9/shaders/shaderData.h"
#include "d3d9/shaders/uniformBlockLayouts.h"

#include <cstdint>
#include <memory>
#include <vector>

class Qin_UniformBufferManager {
public:
    static constexpr int kRingBuffers = 10;
    // std140 sizes of the blocks the manager keeps copies of.
    static constexpr unsigned kFloatBytes = 4096;
    static constexpr unsigned kIntBytes = 256;
    static constexpr unsigned kBoolBytes = 256;
    static constexpr unsigned kPixelOnlyBytes = 32;
    static constexpr unsigned kFixedPixelBytes = 400;
    static constexpr unsigned kCommonBytes = 144;
    static constexpr unsigned kFixedVertexBytes = 320;
    static constexpr unsigned kRareBytes = 1632;

    Qin_UniformBufferManager(BufferOwner& owner, bool zeroFill);
    ~Qin_UniformBufferManager();
    Qin_UniformBufferManager(const Qin_UniformBufferManager&) = delete;
    Qin_UniformBufferManager& operator=(const Qin_UniformBufferManager&) = delete;

    // Gives every GL object back (`cache`: the calling thread's, or null).
    void Release(OpenGLContextCache* cache);

    // The int (16 bytes) and bool registers; the caller has checked the
    // range. A change bumps the block's version, equal values change
    // nothing.
    void SetConstantsI(bool pixel, unsigned start, const std::int32_t* data, unsigned count);
    void GetConstantsI(bool pixel, unsigned start, std::int32_t* out, unsigned count) const;
    void SetConstantsB(bool pixel, unsigned start, const std::int32_t* data, unsigned count);
    void GetConstantsB(bool pixel, unsigned start, std::int32_t* out, unsigned count) const;
    std::uint32_t IntVersion(bool pixel) const { return mIntVersion[pixel]; }
    std::uint32_t BoolVersion(bool pixel) const { return mBoolVersion[pixel]; }

    // The blocks' uploads at draw time; `blockSize` is the size the linked
    // program reports for the block (0: the manager's own).
    //
    // The 256 float registers, then the program's own definitions of its
    // kind over them (`definitions`: the linked program's table, whose
    // `defined` is 1 for vertex and 0 for pixel definitions).
    // `setRegisters`: the registers below it are all the game has ever set;
    // only those, and those definitions have filled, are copied into a
    // chunk, which is `blockSize` long (4,096 bytes when 0) and zero past
    // them.
    void UpdateFloat(bool pixel, OpenGLContextCache* cache, const float (*registers)[4], std::uint32_t changeCount,
                     const std::vector<Qin_ShaderConstant>* definitions, unsigned setRegisters, GLuint binding,
                     unsigned blockSize);
    // For tests: the bytes at the front of every float chunk that uploads
    // copy from the registers.
    unsigned FloatExtent(bool pixel) const { return mFloatExtent[pixel]; }
    void UpdateInt(bool pixel, OpenGLContextCache* cache, GLuint binding, unsigned blockSize);
    void UpdateBool(bool pixel, OpenGLContextCache* cache, GLuint binding, unsigned blockSize);
    void UpdatePixelOnly(OpenGLContextCache* cache, GLuint binding, unsigned blockSize);
    void UpdateFixedPipelinePixel(OpenGLContextCache* cache, std::uint32_t version, GLuint binding,
                                  unsigned blockSize);
    void UpdateCommonVariable(OpenGLContextCache* cache, std::uint32_t version, GLuint binding, unsigned blockSize);
    void UpdateFixedPipelineVertex(OpenGLContextCache* cache, GLuint binding, unsigned blockSize);
    void UpdateFixedPipelineVertexRare(OpenGLContextCache* cache, std::uint32_t textureMatrixCount, GLuint binding,
                                       unsigned blockSize);

    // The copies the device writes (std140, as the blocks' layouts say).
    alignas(16) unsigned char mFixedPixel[kFixedPixelBytes] = {};
    alignas(16) unsigned char mCommon[kCommonBytes] = {};
    alignas(16) unsigned char mFixedVertex[kFixedVertexBytes] = {};
    alignas(16) unsigned char mRare[kRareBytes] = {};

    // The device's counts these copies were last brought up to.
    std::uint32_t mClipPlaneUniformsChange = 0;
    std::uint32_t mViewChange = 0;
    std::uint32_t mWorldChange = 0;
    std::uint32_t mProjectionChange = 0;
    std::uint32_t mFixedVertexVersion = 1; // the block's version
    std::uint32_t mWorldsWorld = 0;        // the worlds pair copied last
    std::uint32_t mWorldsBlend = 0;
    std::uint32_t mLightsChange = 0;
    std::uint32_t mMaterialChange = 0;
    std::uint32_t mAmbientChange = 0;
    std::uint32_t mRareVersion = 1; // bumped by material and ambient
    std::uint32_t mTextureMatricesChange = 0;
    std::uint32_t mViewportSizesChange = ~0u;
    std::uint32_t mFixedPixelVersion = 0; // the pixel-only count mFixedPixel was made at
    std::uint32_t mCommonVersion = 0;     // the common-variables count mCommon was made at
    float mPositionFix[4] = {};

    // For tests.
    int RingIndex() const { return mRingIndex; }
    const Qin_UniformBuffer& Ring(int index) const { return *mRing[index]; }

private:
    Qin_UniformBufferStreamed& StreamedOf(UniformBlockKind kind) const;
    // The version rule: a new chunk of `data` when the version or the
    // context moved, else the last chunk bound again.
    void UpdateVersioned(Qin_UniformBufferStreamed& buffer, OpenGLContextCache* cache, std::uint32_t version,
                         GLuint binding, const void* data, unsigned length, unsigned blockSize);
    // The same rule for a block rewritten in place.
    void RewriteVersioned(UniformBlockKind kind, OpenGLContextCache* cache, std::uint32_t version, GLuint binding,
                          const void* data, unsigned length, unsigned blockSize);
    // A float chunk of `chunk` bytes: the registers, the definitions of
    // the kind over them; returns the bytes filled (zeros past them).
    unsigned FillFloatChunk(bool pixel, unsigned char* target, unsigned chunk, const float (*registers)[4],
                            const std::vector<Qin_ShaderConstant>* definitions, unsigned setRegisters);
    void MakeRing(unsigned size);

    BufferOwner& mOwner;
    // Indexed by UniformBlockKind: the streamed blocks and the rewritten
    // ones; AsmPixelOnly and the rare block are in neither.
    std::unique_ptr<Qin_UniformBufferStreamed> mStreamed[kUniformBlockKinds];
    std::unique_ptr<Qin_UniformBufferRewritten> mRewritten[kUniformBlockKinds];
    std::vector<unsigned char> mFloatChunk; // the vertex float block as written
    std::unique_ptr<Qin_UniformBuffer> mRing[kRingBuffers];
    unsigned mRingSize = kRareBytes;
    int mRingIndex = 0;
    std::unique_ptr<Qin_UniformBuffer> mPixelOnly;
    alignas(16) std::int32_t mInt[2][16][4] = {};
    alignas(16) std::int32_t mBool[2][16][4] = {};
    // The float chunks' copied front, which only grows: past it the
    // registers are zeros.
    unsigned mFloatExtent[2] = {};
    std::uint32_t mIntVersion[2] = {1, 1};
    std::uint32_t mBoolVersion[2] = {1, 1};
};
