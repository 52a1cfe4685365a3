// The token layout of Direct3D 9 shader byte code: a stream of
// little-endian 32-bit tokens (version, instructions with their parameter
// tokens, comments, end). Plain C++ with no runtime or GL dependency, so
// the translator builds for the runtime and for the sanitizer build alike.
#pragma once

#include <cstdint>

namespace shader {

// The end token is compared as a whole word. Its low half equals kOpcodeMask, so masking it as an
// instruction would give opcode 0xFFFF.
constexpr std::uint32_t kEndToken = 0x0000FFFF;
// The upper 16 bits of the version token are 0xFFFE for vertex shaders and 0xFFFF for pixel
// shaders. The major and minor versions sit below them, as MakeVersion builds.
constexpr std::uint32_t kVertexVersionHigh = 0xFFFE;
constexpr std::uint32_t kPixelVersionHigh = 0xFFFF;
// This has the same value as kVertexVersionHigh, but it is read from the low 16 bits of an
// instruction token, not from the upper half.
constexpr std::uint32_t kCommentOpcode = 0xFFFE;
constexpr std::uint32_t kParameterBit = 0x80000000u;

// Instruction token fields.
constexpr std::uint32_t kOpcodeMask = 0x0000FFFF;
// Bits 16-23 hold the instruction's control value. The texture project and bias flags below lie
// inside this field, at bits 16 and 17.
constexpr std::uint32_t kControlShift = 16;
constexpr std::uint32_t kControlMask = 0x00FF0000;
// The instruction length takes four bits (24-27), so it is at most 15.
constexpr std::uint32_t kLengthShift = 24;
constexpr std::uint32_t kLengthMask = 0x0F000000;
constexpr std::uint32_t kPredicatedBit = 0x10000000;
constexpr std::uint32_t kCoIssueBit = 0x40000000;
constexpr std::uint32_t kTexProjectBit = 0x00010000;
constexpr std::uint32_t kTexBiasBit = 0x00020000;

// Parameter token fields.
constexpr std::uint32_t kRegisterNumberMask = 0x000007FF;
// Bit 13 marks relative addressing. The register number below it uses bits 0-10, so it is at most
// 2047.
constexpr std::uint32_t kRelativeBit = 0x00002000;
// A destination keeps its write mask in bits 16-19, the same bits where a source keeps its swizzle
// (16-23). Which one applies depends on the parameter's place in the instruction.
constexpr std::uint32_t kWriteMaskMask = 0x000F0000;
constexpr std::uint32_t kWriteMaskShift = 16;
// The result modifiers take bits 20-23. Saturate, partial precision and centroid are three of
// those four bits.
constexpr std::uint32_t kResultModifierMask = 0x00F00000;
constexpr std::uint32_t kSaturateBit = 0x00100000;
constexpr std::uint32_t kPartialPrecisionBit = 0x00200000;
constexpr std::uint32_t kCentroidBit = 0x00400000;
// A destination's result shift uses bits 24-27, the same bits that hold a source's modifier.
constexpr std::uint32_t kResultShiftShift = 24;
constexpr std::uint32_t kResultShiftMask = 0x0F000000;
constexpr std::uint32_t kSwizzleShift = 16;
constexpr std::uint32_t kSwizzleMask = 0x00FF0000;
// The swizzle gives each component two bits, counting up from x. 0xE4 is 11 10 01 00 in binary, so
// x reads 0, y 1, z 2 and w 3: every component reads itself.
constexpr std::uint32_t kIdentitySwizzle = 0x00E40000;
constexpr std::uint32_t kSourceModifierShift = 24;
constexpr std::uint32_t kSourceModifierMask = 0x0F000000;

// Component masks in the write-mask position (bits 16-19).
constexpr std::uint32_t kMaskX = 0x10000;
constexpr std::uint32_t kMaskY = 0x20000;
constexpr std::uint32_t kMaskZ = 0x40000;
constexpr std::uint32_t kMaskW = 0x80000;
// The combined masks are unions of the single ones; for example, kMaskXY is kMaskX | kMaskY =
// 0x30000.
constexpr std::uint32_t kMaskXY = 0x30000;
constexpr std::uint32_t kMaskXYZ = 0x70000;
constexpr std::uint32_t kMaskXYZW = 0xF0000;

// The values 0-19 need five bits, which RegisterTypeOf puts together from two separate places in
// the token.
enum RegisterType : std::uint32_t {
    kRegTemp = 0,
    kRegInput = 1,
    kRegConst = 2,
    kRegAddressOrTexture = 3,
    kRegRasterOut = 4,
    kRegAttributeOut = 5,
    kRegTexcoordOut = 6, // o# in vs_3_0
    kRegConstInt = 7,
    kRegColorOut = 8,
    kRegDepthOut = 9,
    kRegSampler = 10,
    kRegConst2 = 11,
    kRegConst3 = 12,
    kRegConst4 = 13,
    kRegConstBool = 14,
    kRegLoop = 15,
    kRegTempFloat16 = 16,
    kRegMiscType = 17,
    kRegLabel = 18,
    kRegPredicate = 19,
};

// These are values for the four-bit field at bits 24-27 of a source token, read after shifting by
// kSourceModifierShift.
enum SourceModifier : std::uint32_t {
    kModNone = 0,
    kModNegate = 1,
    kModBias = 2,
    kModBiasNegate = 3,
    kModSign = 4,
    kModSignNegate = 5,
    kModComplement = 6,
    kModX2 = 7,
    kModX2Negate = 8,
    kModDivideZ = 9,
    kModDivideW = 10,
    kModAbs = 11,
    kModAbsNegate = 12,
    kModNot = 13,
};

// Every value fits in the 16 bits that kOpcodeMask keeps. kOpPhase sits at the top of that range,
// just below the comment opcode.
enum Opcode : std::uint32_t {
    kOpNop = 0x00,
    kOpMov = 0x01,
    kOpAdd = 0x02,
    kOpSub = 0x03,
    kOpMad = 0x04,
    kOpMul = 0x05,
    kOpRcp = 0x06,
    kOpRsq = 0x07,
    kOpDp3 = 0x08,
    kOpDp4 = 0x09,
    kOpMin = 0x0A,
    kOpMax = 0x0B,
    kOpSlt = 0x0C,
    kOpSge = 0x0D,
    kOpExp = 0x0E,
    kOpLog = 0x0F,
    kOpLit = 0x10,
    kOpDst = 0x11,
    kOpLrp = 0x12,
    kOpFrc = 0x13,
    kOpM4x4 = 0x14,
    kOpM4x3 = 0x15,
    kOpM3x4 = 0x16,
    kOpM3x3 = 0x17,
    kOpM3x2 = 0x18,
    kOpCall = 0x19,
    kOpCallNz = 0x1A,
    kOpLoop = 0x1B,
    kOpRet = 0x1C,
    kOpEndLoop = 0x1D,
    kOpLabel = 0x1E,
    kOpDcl = 0x1F,
    kOpPow = 0x20,
    kOpCrs = 0x21,
    kOpSgn = 0x22,
    kOpAbs = 0x23,
    kOpNrm = 0x24,
    kOpSinCos = 0x25,
    kOpRep = 0x26,
    kOpEndRep = 0x27,
    kOpIf = 0x28,
    kOpIfc = 0x29,
    kOpElse = 0x2A,
    kOpEndIf = 0x2B,
    kOpBreak = 0x2C,
    kOpBreakc = 0x2D,
    kOpMova = 0x2E,
    kOpDefB = 0x2F,
    kOpDefI = 0x30,
    kOpTexCoord = 0x40,
    kOpTexKill = 0x41,
    kOpTex = 0x42,
    kOpTexBem = 0x43,
    kOpTexBemL = 0x44,
    kOpTexReg2AR = 0x45,
    kOpTexReg2GB = 0x46,
    kOpTexM3x2Pad = 0x47,
    kOpTexM3x2Tex = 0x48,
    kOpTexM3x3Pad = 0x49,
    kOpTexM3x3Tex = 0x4A,
    kOpTexM3x3Spec = 0x4C,
    kOpTexM3x3VSpec = 0x4D,
    kOpExpP = 0x4E,
    kOpLogP = 0x4F,
    kOpCnd = 0x50,
    kOpDef = 0x51,
    kOpCmp = 0x58,
    kOpDp2Add = 0x5A,
    kOpDsx = 0x5B,
    kOpDsy = 0x5C,
    kOpTexLdd = 0x5D,
    kOpSetP = 0x5E,
    kOpTexLdl = 0x5F,
    kOpBreakP = 0x60,
    kOpPhase = 0xFFFD,
};

// Declaration usage codes (the dcl usage token, bits 0-3 in shader code).
enum DeclUsage : std::uint32_t {
    kUsagePosition = 0,
    kUsageBlendWeight = 1,
    kUsageBlendIndices = 2,
    kUsageNormal = 3,
    kUsagePSize = 4,
    kUsageTexcoord = 5,
    kUsageTangent = 6,
    kUsageBinormal = 7,
    kUsageTessFactor = 8,
    kUsagePositionT = 9,
    kUsageColor = 10,
    kUsageFog = 11,
    kUsageDepth = 12,
    kUsageSample = 13,
};

// Sampler declaration texture types (bits 27-30 of the dcl usage token).
constexpr std::uint32_t kSamplerTypeMask = 0x78000000;
// The texture type is counted in units of 1 << 27: 1D is 1, 2D is 2, cube is 3 and volume is 4.
// The depth flag is bit 30, which also lies inside kSamplerTypeMask, so a 2D depth sampler reads
// 0x50000000 under the mask.
constexpr std::uint32_t kSampler1D = 0x08000000;
constexpr std::uint32_t kSampler2D = 0x10000000;
constexpr std::uint32_t kSamplerCube = 0x18000000;
constexpr std::uint32_t kSamplerVolume = 0x20000000;
constexpr std::uint32_t kSamplerDepthFlag = 0x40000000;

// The type's low three bits come from token bits 28-30, and its high two bits from bits 11-12. For
// example, a token with bit 29 and bit 11 set gives 2 | 8 = 10, which is kRegSampler.
inline std::uint32_t RegisterTypeOf(std::uint32_t token)
{
    return ((token >> 28) & 0x7) | ((token >> 8) & 0x18);
}

inline std::uint32_t RegisterNumberOf(std::uint32_t token)
{
    return token & kRegisterNumberMask;
}

// The shader kind goes in the upper half, the major version in bits 8-15 and the minor in bits
// 0-7. So pixel 3.0 is 0xFFFF0300 and vertex 2.0 is 0xFFFE0200.
inline std::uint32_t MakeVersion(bool pixel, int major, int minor)
{
    return ((pixel ? kPixelVersionHigh : kVertexVersionHigh) << 16) | std::uint32_t(major << 8) | std::uint32_t(minor);
}

} // namespace shader
