// Direct3D's values the fixed-function keys and generators speak in
// (texture operations and arguments, fog modes, formats; the declaration
// usages are the shader reader's), kept here so that the generators build
// without the device.
#pragma once

#include "d3d9/shaders/shaderTokens.h"

#include <cstdint>

namespace fixedfunction {

using shader::kUsageColor;
using shader::kUsageNormal;
using shader::kUsagePositionT;
using shader::kUsageTexcoord;

enum TextureOp : std::uint32_t {
    kOpDisable = 1,
    kOpSelectArg1 = 2,
    kOpSelectArg2 = 3,
    kOpModulate = 4,
    kOpModulate2x = 5,
    kOpModulate4x = 6,
    kOpAdd = 7,
    kOpAddSigned = 8,
    kOpAddSigned2x = 9,
    kOpSubtract = 10,
    kOpAddSmooth = 11,
    kOpBlendDiffuseAlpha = 12,
    kOpBlendTextureAlpha = 13,
    kOpBlendFactorAlpha = 14,
    kOpBlendTextureAlphaPM = 15,
    kOpBlendCurrentAlpha = 16,
    kOpPremodulate = 17,
    kOpModulateAlphaAddColor = 18,
    kOpModulateColorAddAlpha = 19,
    kOpModulateInvAlphaAddColor = 20,
    kOpModulateInvColorAddAlpha = 21,
    kOpBumpEnvMap = 22,
    kOpBumpEnvMapLuminance = 23,
    kOpDotProduct3 = 24,
    kOpMultiplyAdd = 25,
    kOpLerp = 26,
};

enum TextureArg : std::uint32_t {
    kArgDiffuse = 0,
    kArgCurrent = 1,
    kArgTexture = 2,
    kArgTFactor = 3,
    kArgSpecular = 4,
    kArgTemp = 5,
    kArgConstant = 6,
    kArgSelectMask = 0x0F,
    kArgComplement = 0x10,
    kArgAlphaReplicate = 0x20,
};

constexpr std::uint32_t kFogNone = 0;
constexpr std::uint32_t kFogExp = 1;
constexpr std::uint32_t kFogExp2 = 2;
constexpr std::uint32_t kFogLinear = 3;

constexpr std::uint32_t kTransformProjected = 256;
constexpr std::uint32_t kResourceVolumeTexture = 4;
constexpr std::uint32_t kFormatA8 = 28;
constexpr std::uint32_t kFormatL8 = 50;
constexpr std::uint32_t kFormatA8L8 = 51;
constexpr std::uint32_t kFormatL16 = 81;

// The OpenGL comparisons of the alpha test.
constexpr std::uint32_t kGLNever = 0x0200;
constexpr std::uint32_t kGLAlways = 0x0207;

} // namespace fixedfunction
