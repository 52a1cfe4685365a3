// The std140 layouts of the eleven uniform blocks the core dialect's
// programs read, as the device's uniform buffers must lay out their
// values: member offsets, array and matrix strides and block sizes. The
// runtime's texts declare exactly these blocks (checked against OpenGL).
#pragma once

#include <cstddef>
#include <cstdint>

enum UniformBlockKind {
    kBlockAsmVertexFloat = 0,
    kBlockAsmVertexInt = 1,
    kBlockAsmVertexBool = 2,
    kBlockAsmPixelFloat = 3,
    kBlockAsmPixelInt = 4,
    kBlockAsmPixelBool = 5,
    kBlockAsmPixelOnly = 6,
    kBlockFixedPipelinePixelOnly = 7,
    kBlockCommonVariables = 8,
    kBlockFixedPipelineVertexOnly = 9,
    kBlockFixedPipelineVertexOnlyRare = 10,
    kUniformBlockKinds = 11,
};

struct UniformMemberLayout {
    const char* name; // as OpenGL names the member ("LightSources[0].ambient")
    std::uint32_t offset;
    std::uint32_t arrayStride;  // 0 when not an array
    std::uint32_t matrixStride; // 0 when not a matrix
};

struct UniformBlockLayout {
    const char* name;
    // The block's size; for the register arrays, the size of one element
    // (the block holds as many as the program declares).
    std::uint32_t dataSize;
    bool perElement;
    const UniformMemberLayout* members;
    int memberCount;
};

// Indexed by UniformBlockKind.
extern const UniformBlockLayout kUniformBlockLayouts[kUniformBlockKinds];
// One light's record in FixedPipelineVertexOnlyRare's LightSources array.
constexpr std::uint32_t kLightSourceStride = 96;
