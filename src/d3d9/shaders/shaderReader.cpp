// The byte-code reader: the opcode tables, the limits of each shader model,
// bounded decoding with its soundness checks, and the usage analysis.
#include "d3d9/shaders/shaderConverters.h"

#include "common/logging.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

using namespace shader;

namespace {

// A row with both bounds 0 matches every version, because IdentifyInstruction tests for that pair
// first. kLater, all ones, is an open upper bound. A row with only a 0 lower bound, such as
// texcoord's, reaches from the lowest version up to its maximum.
constexpr std::uint32_t kAll = 0;
constexpr std::uint32_t kLater = 0xFFFFFFFF;
// Builds a pixel-shader version token: 0xFFFF in the high word, major in bits 8 to 15, minor in
// bits 0 to 7, e.g. P(1, 4) = 0xFFFF0104. One model therefore compares with another as a plain
// number against mVersion.
constexpr std::uint32_t P(int major, int minor)
{
    return 0xFFFF0000u | std::uint32_t(major << 8) | std::uint32_t(minor);
}
// The vertex form differs only in the high word 0xFFFE, e.g. V(3, 0) = 0xFFFE0300.
constexpr std::uint32_t V(int major, int minor)
{
    return 0xFFFE0000u | std::uint32_t(major << 8) | std::uint32_t(minor);
}

// First matching row wins, so the rows sharing an opcode are told apart by
// their version ranges. The rows after breakc are the flow-control and
// predication instructions the translator also understands.
const ShaderInstructionInfo gPixelShaderInstructions[] = {
    {kOpNop, "nop", false, 0, nullptr, kAll, kAll},
    {kOpMov, "mov", true, 1, convert_mov, kAll, kAll},
    {kOpAdd, "add", true, 2, convert_math, kAll, kAll},
    {kOpSub, "sub", true, 2, convert_math, kAll, kAll},
    {kOpMul, "mul", true, 2, convert_math, kAll, kAll},
    {kOpDp3, "dp3", true, 2, convert_dot, kAll, kAll},
    {kOpDp4, "dp4", true, 2, convert_dot, kAll, kAll},
    {kOpM4x4, "m4x4", true, 2, convert_matmul, kAll, kAll},
    {kOpM4x3, "m4x3", true, 2, convert_matmul, kAll, kAll},
    {kOpM3x4, "m3x4", true, 2, convert_matmul, kAll, kAll},
    {kOpM3x3, "m3x3", true, 2, convert_matmul, kAll, kAll},
    {kOpM3x2, "m3x2", true, 2, convert_matmul, kAll, kAll},
    {kOpMin, "min", true, 2, convert_map2gl, kAll, kAll},
    {kOpMax, "max", true, 2, convert_map2gl, kAll, kAll},
    {kOpAbs, "abs", true, 1, convert_map2gl, kAll, kAll},
    {kOpExp, "exp", true, 1, convert_map2gl, kAll, kAll},
    {kOpLogP, "logp", true, 1, convert_map2gl, kAll, kAll},
    {kOpFrc, "frc", true, 1, convert_map2gl, kAll, kAll},
    {kOpNrm, "nrm", true, 1, convert_map2gl, kAll, kAll},
    {kOpSlt, "slt", true, 2, convert_compare, kAll, kAll},
    {kOpSge, "sge", true, 2, convert_compare, kAll, kAll},
    {kOpMad, "mad", true, 3, convert_mad, kAll, kAll},
    {kOpRcp, "rcp", true, 1, convert_rcp, kAll, kAll},
    {kOpRsq, "rsq", true, 1, convert_rsq, kAll, kAll},
    {kOpLog, "log", true, 1, convert_log, kAll, kAll},
    {kOpExpP, "expp", true, 1, convert_expp, kAll, kAll},
    {kOpDst, "dst", true, 2, convert_dst, kAll, kAll},
    {kOpLrp, "lrp", true, 3, convert_lrp, kAll, kAll},
    {kOpPow, "pow", true, 2, convert_pow, kAll, kAll},
    {kOpCrs, "crs", true, 2, convert_cross, kAll, kAll},
    {kOpSinCos, "sincos", true, 3, convert_sincos, P(2, 0), P(2, 1)},
    {kOpSinCos, "sincos", true, 1, convert_sincos, P(3, 0), kLater},
    {kOpDcl, "dcl", false, 2, nullptr, kAll, kAll},
    {kOpDef, "def", true, 4, nullptr, kAll, kAll},
    {kOpDefB, "defb", true, 1, nullptr, kAll, kAll},
    {kOpDefI, "defi", true, 4, nullptr, kAll, kAll},
    {kOpCnd, "cnd", true, 3, convert_cnd, P(1, 0), P(1, 4)},
    {kOpPhase, "phase", false, 0, nullptr, kAll, kAll},
    {kOpCmp, "cmp", true, 3, convert_cmp, P(1, 2), P(3, 0)},
    {kOpDp2Add, "dp2add", true, 3, convert_dp2add, P(2, 0), kLater},
    {kOpTexCoord, "texcoord", true, 0, convert_texcoord, 0, P(1, 3)},
    {kOpTexBem, "texbem", true, 1, convert_texbem, 0, P(1, 3)},
    {kOpTex, "tex", true, 0, convert_tex, 0, P(1, 3)},
    {kOpTexBemL, "texbeml", true, 1, convert_texbem, P(1, 0), P(1, 3)},
    {kOpTexReg2AR, "texreg2ar", true, 1, convert_texreg2ar, P(1, 0), P(1, 3)},
    {kOpTexReg2GB, "texreg2gb", true, 1, convert_texreg2gb, P(1, 0), P(1, 3)},
    {kOpTexM3x2Pad, "texm3x2pad", true, 1, convert_texm3x2pad, P(1, 0), P(1, 3)},
    {kOpTexM3x2Tex, "texm3x2tex", true, 1, convert_texm3x2tex, P(1, 0), P(1, 3)},
    {kOpTexM3x3Pad, "texm3x3pad", true, 1, convert_texm3x3pad, P(1, 0), P(1, 3)},
    {kOpTexM3x3Spec, "texm3x3spec", true, 2, convert_texm3x3spec, P(1, 0), P(1, 3)},
    {kOpTexM3x3VSpec, "texm3x3vspec", true, 1, convert_texm3x3vspec, P(1, 0), P(1, 3)},
    {kOpTexM3x3Tex, "texm3x3tex", true, 1, convert_texm3x3tex, P(1, 0), P(1, 3)},
    {kOpTexKill, "texkill", true, 0, convert_texkill, P(1, 0), P(3, 0)},
    {kOpTex, "texld", true, 1, convert_tex, P(1, 4), P(1, 4)},
    {kOpTex, "texld", true, 2, convert_tex, P(2, 0), kLater},
    {kOpTexCoord, "texcrd", true, 1, convert_texcoord, P(1, 4), P(1, 4)},
    {kOpRep, "rep", false, 1, convert_rep, P(2, 1), kLater},
    {kOpEndRep, "endrep", false, 0, convert_end, P(2, 1), kLater},
    {kOpIf, "if", false, 1, convert_if, P(2, 1), kLater},
    {kOpElse, "else", false, 0, convert_else, P(2, 1), kLater},
    {kOpEndIf, "endif", false, 0, convert_end, P(2, 1), kLater},
    {kOpEndLoop, "endloop", false, 0, convert_end, P(3, 0), kLater},
    {kOpLoop, "loop", false, 2, convert_loop, P(3, 0), kLater},
    {kOpDsx, "dsx", true, 1, convert_map2gl, P(2, 1), kLater},
    {kOpDsy, "dsy", true, 1, convert_map2gl, P(2, 1), kLater},
    {kOpIfc, "ifc", false, 2, convert_ifc, P(2, 1), kLater},
    {kOpTexLdl, "texldl", true, 2, convert_texldl, P(3, 0), kLater},
    {kOpTexLdd, "texldd", true, 4, convert_texldd, P(2, 1), kLater},
    {kOpBreakc, "breakc", false, 2, convert_breakc, P(2, 1), kLater},
    {kOpCall, "call", false, 1, nullptr, P(2, 1), kLater},
    {kOpCallNz, "callnz", false, 2, nullptr, P(2, 1), kLater},
    {kOpRet, "ret", false, 0, nullptr, P(2, 1), kLater},
    {kOpLabel, "label", false, 1, nullptr, P(2, 1), kLater},
    {kOpBreak, "break", false, 0, convert_break, P(2, 1), kLater},
    {kOpSetP, "setp", true, 2, convert_setp, P(2, 1), kLater},
    {kOpBreakP, "breakp", false, 1, convert_breakp, P(2, 1), kLater},
    {0, "", false, 0, nullptr, 0, 0},
};

// sgn, like sincos, takes two scratch registers before model 3.
const ShaderInstructionInfo gVertexShaderInstructions[] = {
    {kOpNop, "nop", false, 0, nullptr, kAll, kAll},
    {kOpMov, "mov", true, 1, convert_mov, kAll, kAll},
    {kOpMova, "mova", true, 1, convert_mov, V(2, 0), kLater},
    {kOpAdd, "add", true, 2, convert_math, kAll, kAll},
    {kOpSub, "sub", true, 2, convert_math, kAll, kAll},
    {kOpMul, "mul", true, 2, convert_math, kAll, kAll},
    {kOpDp3, "dp3", true, 2, convert_dot, kAll, kAll},
    {kOpDp4, "dp4", true, 2, convert_dot, kAll, kAll},
    {kOpM4x4, "m4x4", true, 2, convert_matmul, kAll, kAll},
    {kOpM4x3, "m4x3", true, 2, convert_matmul, kAll, kAll},
    {kOpM3x4, "m3x4", true, 2, convert_matmul, kAll, kAll},
    {kOpM3x3, "m3x3", true, 2, convert_matmul, kAll, kAll},
    {kOpM3x2, "m3x2", true, 2, convert_matmul, kAll, kAll},
    {kOpMin, "min", true, 2, convert_map2gl, kAll, kAll},
    {kOpMax, "max", true, 2, convert_map2gl, kAll, kAll},
    {kOpAbs, "abs", true, 1, convert_map2gl, kAll, kAll},
    {kOpExp, "exp", true, 1, convert_map2gl, kAll, kAll},
    {kOpLog, "log", true, 1, convert_map2gl, kAll, kAll},
    {kOpLogP, "logp", true, 1, convert_map2gl, kAll, kAll},
    {kOpFrc, "frc", true, 1, convert_map2gl, kAll, kAll},
    {kOpSgn, "sgn", true, 3, convert_map2gl, V(2, 0), V(2, 1)},
    {kOpSgn, "sgn", true, 1, convert_map2gl, V(3, 0), kLater},
    {kOpNrm, "nrm", true, 1, convert_map2gl, kAll, kAll},
    {kOpSlt, "slt", true, 2, convert_compare, kAll, kAll},
    {kOpSge, "sge", true, 2, convert_compare, kAll, kAll},
    {kOpMad, "mad", true, 3, convert_mad, kAll, kAll},
    {kOpRcp, "rcp", true, 1, convert_rcp, kAll, kAll},
    {kOpRsq, "rsq", true, 1, convert_rsq, kAll, kAll},
    {kOpExpP, "expp", true, 1, convert_expp, kAll, kAll},
    {kOpLit, "lit", true, 1, convert_lit, kAll, kAll},
    {kOpDst, "dst", true, 2, convert_dst, kAll, kAll},
    {kOpLrp, "lrp", true, 3, convert_lrp, kAll, kAll},
    {kOpPow, "pow", true, 2, convert_pow, kAll, kAll},
    {kOpCrs, "crs", true, 2, convert_cross, kAll, kAll},
    {kOpSinCos, "sincos", true, 3, convert_sincos, V(2, 0), V(2, 1)},
    {kOpSinCos, "sincos", true, 1, convert_sincos, V(3, 0), kLater},
    {kOpDcl, "dcl", false, 2, nullptr, kAll, kAll},
    {kOpDef, "def", true, 4, nullptr, kAll, kAll},
    {kOpDefB, "defb", true, 1, nullptr, kAll, kAll},
    {kOpDefI, "defi", true, 4, nullptr, kAll, kAll},
    {kOpRep, "rep", false, 1, convert_rep, V(2, 0), kLater},
    {kOpEndRep, "endrep", false, 0, convert_end, V(2, 0), kLater},
    {kOpEndLoop, "endloop", false, 0, convert_end, V(2, 0), kLater},
    {kOpIf, "if", false, 1, convert_if, V(2, 0), kLater},
    {kOpElse, "else", false, 0, convert_else, V(2, 0), kLater},
    {kOpEndIf, "endif", false, 0, convert_end, V(2, 0), kLater},
    {kOpLoop, "loop", false, 2, convert_loop, V(2, 0), kLater},
    {kOpIfc, "ifc", false, 2, convert_ifc, V(2, 1), kLater},
    {kOpTexLdl, "texldl", true, 2, convert_texldl, V(3, 0), kLater},
    {kOpBreakc, "breakc", false, 2, convert_breakc, V(2, 1), kLater},
    {kOpCall, "call", false, 1, nullptr, V(2, 0), kLater},
    {kOpCallNz, "callnz", false, 2, nullptr, V(2, 0), kLater},
    {kOpRet, "ret", false, 0, nullptr, V(2, 0), kLater},
    {kOpLabel, "label", false, 1, nullptr, V(2, 0), kLater},
    {kOpBreak, "break", false, 0, convert_break, V(2, 1), kLater},
    {kOpSetP, "setp", true, 2, convert_setp, V(2, 1), kLater},
    {kOpBreakP, "breakp", false, 1, convert_breakp, V(2, 1), kLater},
    {0, "", false, 0, nullptr, 0, 0},
};

bool IsVersionToken(std::uint32_t token)
{
    // Only the high 16 bits are tested, so any major and minor pass here. CheckVersion narrows the
    // models.
    std::uint32_t high = token >> 16;
    return high == kVertexVersionHigh || high == kPixelVersionHigh;
}

bool IsComment(std::uint32_t token)
{
    // A comment carries the comment opcode without the parameter bit. Decode reads its token count
    // from bits 16 to 30.
    return (token & kOpcodeMask) == kCommentOpcode && !(token & kParameterBit);
}

bool IsDeclarationOpcode(std::uint32_t opcode)
{
    // These four opcodes are read by Decode as fixed-size blocks rather than as a destination
    // followed by sources.
    return opcode == kOpDcl || opcode == kOpDef || opcode == kOpDefI || opcode == kOpDefB;
}

// The rows a matrix macro reads, from the register it names on; 0 for
// every other instruction.
int MatrixRows(std::uint32_t opcode)
{
    // The row count is the second figure of the name, e.g. m4x4 r0, v0, c10 reads c10 to c13, and
    // m3x2 reads two rows.
    if (opcode == kOpM4x4 || opcode == kOpM3x4)
        return 4;
    if (opcode == kOpM4x3 || opcode == kOpM3x3)
        return 3;
    return opcode == kOpM3x2 ? 2 : 0;
}

float ClampToUnit(float value)
{
    // Used on def values of 1.x pixel shaders. NaN passes unchanged, since both comparisons are
    // false for it.
    return value < -1.0f ? -1.0f : (value > 1.0f ? 1.0f : value);
}

} // namespace

// Index 1 of the rastout names, the fog output, maps to a varying of its own when only varyings
// are used, and to gl_FogFragCoord otherwise.
ShaderTranslation::ShaderTranslation(bool core, bool useOnlyVaryings)
    : mCore(core), mUseOnlyVaryings(useOnlyVaryings),
      mRastoutNames{"gl_Position", useOnlyVaryings ? "Qin_VaryingFog" : "gl_FogFragCoord", "gl_PointSize"}
{
}

const char* ShaderTranslation::RastoutRegisterName(std::uint32_t number) const
{
    // Numbers past 2 give an empty name rather than reading past the three-entry table.
    return number < 3 ? mRastoutNames[number] : "";
}

int GetSafeVertexShaderConstLimit()
{
    // Fixed at 256, the float-constant count InitLimits gives every vertex model from 2.0 on.
    return 256;
}

bool Qin_ShaderData::Refuse(const char* format, ...)
{
    // Reasons longer than the 256-byte buffer are cut by vsnprintf. The text is kept in mRefusal
    // and logged, and the false result lets each check end with return Refuse(...).
    char reason[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(reason, sizeof reason, format, args);
    va_end(args);
    mRefusal = reason;
    Qin_Log(QIN_LOG_WARNING, "Shader byte code refused: %s", reason);
    return false;
}

const ShaderInstructionInfo* Qin_ShaderData::IdentifyInstruction(std::uint32_t opcode) const
{
    // mInstructions stays null until Decode has read a version token.
    if (!mInstructions)
        return nullptr;
    // Scans until the terminator row, whose empty name ends the loop. The first row with this
    // opcode whose range holds mVersion wins, e.g. sincos in ps_2_0 (0xFFFF0200) matches the
    // three-source row and in ps_3_0 the one-source row.
    for (const ShaderInstructionInfo* row = mInstructions; row->name[0]; ++row) {
        if (row->opcode != opcode)
            continue;
        if (row->minVersion == 0 && row->maxVersion == 0)
            return row;
        if (row->minVersion <= mVersion && mVersion <= row->maxVersion)
            return row;
    }
    return nullptr;
}

bool Qin_ShaderData::ReadParam(const std::uint32_t*& cursor, const std::uint32_t* end, std::uint32_t* token,
                               std::uint32_t* relative) const
{
    *relative = 0;
    if (cursor >= end)
        return false;
    *token = *cursor++;
    // From model 2 a parameter with the relative bit is followed by its relative-address token. In
    // 1.x shaders no such token exists, so relative stays 0. False when either token would lie at
    // or past end, with cursor left after what was read.
    if (mMajorVersion >= 2 && (*token & kRelativeBit)) {
        if (cursor >= end)
            return false;
        *relative = *cursor++;
    }
    return true;
}

void Qin_ShaderData::InitLimits()
{
    // Field order: temporaries, float, int and bool constants, texture registers, samplers,
    // address registers, pixel 3.0 inputs, vertex 3.0 outputs and vertex attributes. CheckRegister
    // and CheckDeclaration bound register numbers by these fields.
    struct Limits {
        int temporaries, floats, ints, bools, textures, samplers, address, inputs, outputs, attributes;
    };
    Limits limits;
    std::uint32_t v = mVersion;
    if (mIsPixelShader) {
        if (v >= P(1, 0) && v <= P(1, 3))
            limits = {2, 8, 0, 0, 4, 4, 0, 0, 0, 0};
        else if (v == P(1, 4))
            limits = {6, 8, 0, 0, 6, 6, 0, 0, 0, 0};
        else if (v == P(2, 0) || v == P(2, 1))
            limits = {32, 32, 16, 16, 8, 16, 0, 0, 0, 0};
        else if (v == P(3, 0))
            limits = {32, 224, 16, 16, 0, 16, 0, 12, 0, 0};
        else {
            // A pixel version none of the branches names, such as 1.5 or 2.2, which CheckVersion
            // lets through, gets 3.0-style limits with 256 float constants.
            Qin_Log(QIN_LOG_DEBUG, "Unrecognized pixel shader version: 0x%x", v);
            limits = {32, 256, 16, 16, 0, 16, 0, 12, 0, 0};
        }
    } else {
        if (v == V(1, 0) || v == V(1, 1))
            limits = {12, 96, 0, 0, 0, 0, 1, 0, 0, 16};
        else if (v == V(2, 0))
            limits = {12, 256, 16, 16, 0, 0, 1, 0, 0, 16};
        else if (v == V(2, 1))
            // vs_2_x: the 32 temporaries the device's capabilities advertise.
            limits = {32, 256, 16, 16, 0, 0, 1, 0, 0, 16};
        else {
            // Both 3.0 and any unnamed vertex version land here with the 3.0 limits. Only the
            // unnamed ones are logged.
            if (v != V(3, 0))
                Qin_Log(QIN_LOG_DEBUG, "Unrecognized vertex shader version: 0x%x", v);
            limits = {32, 256, 32, 32, 0, 4, 1, 0, 12, 16};
        }
    }
    mMaxTemporaries = limits.temporaries;
    mMaxFloatConstants = limits.floats;
    mMaxIntConstants = limits.ints;
    mMaxBoolConstants = limits.bools;
    mMaxTextureRegisters = limits.textures;
    mMaxSamplers = limits.samplers;
    mMaxAddressRegisters = limits.address;
    mMaxInputRegisters = limits.inputs;
    mMaxOutputRegisters = limits.outputs;
    mMaxAttributes = limits.attributes;
    mLimitsSet = true;
}

bool Qin_ShaderData::CheckVersion()
{
    // Models 1.0 to 3.0 only.
    if (mMajorVersion < 1 || mMajorVersion > 3 || (mMajorVersion == 3 && mMinorVersion != 0))
        return Refuse("version 0x%08x is outside 1.0 to 3.0", mVersion);
    return true;
}

bool Qin_ShaderData::Decode(const std::uint32_t* code, std::size_t tokenLimit)
{
    // Walks the tokens once, never reading past tokenLimit: the version token, then instructions
    // and comments up to the end token, filling mDecoded. On success mBytecode and mBytecodeLength
    // cover exactly the tokens through the end token, so bytes after it are dropped.
    const std::uint32_t* const begin = code;
    const std::uint32_t* const end = code + tokenLimit;
    const std::uint32_t* p = code;
    // A tokenLimit of 0 (fewer than four readable bytes) ends here.
    if (p >= end)
        return Refuse("no version token within %zu bytes", tokenLimit * 4);
    if (!IsVersionToken(*p))
        return Refuse("the first token 0x%08x is not a version token", *p);
    mVersion = *p;
    mIsPixelShader = (mVersion >> 16) == kPixelVersionHigh;
    mMajorVersion = int((mVersion >> 8) & 0xFF);
    mMinorVersion = int(mVersion & 0xFF);
    // mInstructions is chosen before any instruction is read, because IdentifyInstruction depends
    // on it and on mVersion.
    mInstructions = mIsPixelShader ? gPixelShaderInstructions : gVertexShaderInstructions;
    if (!CheckVersion())
        return false;
    ++p;

    while (true) {
        std::size_t index = std::size_t(p - begin);
        if (p >= end) {
            // mRanOutOfCode marks refusals caused by the code stopping short of what it announced,
            // as distinct from malformed tokens.
            mRanOutOfCode = true;
            return Refuse("no end token within %zu bytes", tokenLimit * 4);
        }
        std::uint32_t token = *p;
        if (token == kEndToken) {
            ++p;
            break;
        }
        if (IsVersionToken(token))
            return Refuse("a second version token at token %zu", index);
        if (IsComment(token)) {
            std::size_t count = (token >> 16) & 0x7FFF;
            // end - p - 1 is the number of tokens left after the comment token. Comparing count to
            // it cannot overflow the way p + count could. A comment with count 3 skips four tokens
            // in all.
            if (count > std::size_t(end - p - 1)) {
                mRanOutOfCode = true;
                return Refuse("the comment at token %zu (%zu tokens) runs past the end of the code", index, count);
            }
            p += 1 + count;
            continue;
        }
        if (token & kParameterBit)
            return Refuse("token %zu (0x%08x) is a parameter where an instruction should start", index, token);
        std::uint32_t opcode = token & kOpcodeMask;
        const ShaderInstructionInfo* info = IdentifyInstruction(opcode);
        if (!info) {
            // Unknown opcodes are logged, and the token is skipped with every following token that
            // has the parameter bit. Decoding then resumes at the next instruction-shaped token
            // instead of refusing the shader, and the skipped instruction never enters mDecoded.
            Qin_Log(QIN_LOG_ERROR, "Unsupported asm opcode in ShaderData::IdentifyInstruction() !!!. Opcode 0x%x, shader version 0x%x",
                    opcode, mVersion);
            Qin_Log(QIN_LOG_ERROR, "Unrecognized instruction when parsing bytecode\n");
            ++p;
            while (p < end && (*p & kParameterBit))
                ++p;
            continue;
        }
        ShaderInstruction instr;
        instr.token = token;
        instr.info = info;
        ++p;
        std::size_t declarationTokens = 0;
        // dcl takes a usage token and a register, def and defi a register and four values, and
        // defb a register and one value.
        switch (opcode) {
        case kOpDcl: declarationTokens = 2; break;
        case kOpDef:
        case kOpDefI: declarationTokens = 5; break;
        case kOpDefB: declarationTokens = 2; break;
        default: break;
        }
        if (declarationTokens) {
            // end - p is the number of tokens left, so a cut-off declaration is refused before
            // copy_n reads past the end.
            if (declarationTokens > std::size_t(end - p)) {
                mRanOutOfCode = true;
                return Refuse("the %s at token %zu is cut off by the end of the code", info->name, index);
            }
            std::copy_n(p, declarationTokens, instr.declaration);
            p += declarationTokens;
            // The register tokens (and dcl's usage token) are parameters.
            bool marked = (instr.declaration[0] & kParameterBit) &&
                          (opcode != kOpDcl || (instr.declaration[1] & kParameterBit));
            if (!marked)
                return Refuse("the %s at token %zu has a parameter without its marker bit", info->name, index);
            // For dcl the register is in the second token, and the usage token is kept in
            // sources[0]. For the defs the register comes first.
            if (opcode == kOpDcl) {
                instr.dest = instr.declaration[1];
                instr.sources[0] = instr.declaration[0];
            } else {
                instr.dest = instr.declaration[0];
            }
            // Declared or defined registers cannot be indexed.
            if (instr.dest & kRelativeBit)
                return Refuse("the %s at token %zu addresses its register relatively", info->name, index);
            mDecoded.push_back(instr);
            continue;
        }
        bool complete = true;
        // Stream order for other instructions: destination if the row has one, a predicate token
        // if the predicated bit is set, then as many sources as the matching row counts.
        if (info->hasDestination)
            complete = ReadParam(p, end, &instr.dest, &instr.destRelative);
        if (complete && (token & kPredicatedBit)) {
            if (p < end)
                instr.predicate = *p++;
            else
                complete = false;
        }
        for (int i = 0; complete && i < info->sourceCount; ++i)
            complete = ReadParam(p, end, &instr.sources[i], &instr.sourceRelative[i]);
        if (!complete) {
            mRanOutOfCode = true;
            return Refuse("the %s at token %zu is cut off by the end of the code", info->name, index);
        }
        bool marked = true;
        // Every token read, including each relative-address token, must carry the parameter bit. A
        // relative token of 0 counts as absent.
        if (info->hasDestination)
            marked = marked && (instr.dest & kParameterBit) && (!instr.destRelative || (instr.destRelative & kParameterBit));
        // instr.predicate is 0 when no predicate token was read.
        if (instr.predicate)
            marked = marked && (instr.predicate & kParameterBit);
        for (int i = 0; i < info->sourceCount; ++i)
            marked = marked && (instr.sources[i] & kParameterBit) &&
                     (!instr.sourceRelative[i] || (instr.sourceRelative[i] & kParameterBit));
        if (!marked)
            return Refuse("the %s at token %zu has a parameter without its marker bit", info->name, index);
        mDecoded.push_back(instr);
    }
    // Bytes through the end token, e.g. a version token, one three-token instruction and the end
    // token make five tokens, 20 bytes.
    mBytecodeLength = std::size_t(p - begin) * 4;
    mBytecode.assign(begin, p);
    return true;
}

bool Qin_ShaderData::CheckRegister(std::uint32_t token, std::uint32_t relative, bool destination,
                                   const ShaderInstruction& instr)
{
    // First come the relative-addressing rules, then a per-type check of direction and number
    // against the limits InitLimits set. Each failing branch returns Refuse, so the result is
    // false with mRefusal filled.
    std::uint32_t type = RegisterTypeOf(token);
    std::uint32_t number = RegisterNumberOf(token);
    const char* name = instr.info->name;
    bool pixel = mIsPixelShader;
    auto outOfRange = [&](std::int64_t limit) {
        return Refuse("%s uses register type %u number %u, above the model's %lld", name, type, number,
                      static_cast<long long>(limit));
    };
    auto wrongKind = [&]() {
        return Refuse("%s %s register type %u, which this shader kind or model cannot %s", name,
                      destination ? "writes" : "reads", type, destination ? "write" : "read");
    };

    if (token & kRelativeBit) {
        // Only constants read as sources, 3.0 inputs and 3.0 vertex outputs may be indexed. Pixel
        // shaders below 3.0 are refused for any indexing.
        bool indexable = (type == kRegConst && !destination) || (type == kRegInput && mMajorVersion >= 3) ||
                         (type == kRegTexcoordOut && !pixel && mMajorVersion >= 3);
        if (!indexable || (pixel && mMajorVersion < 3))
            return Refuse("%s addresses register type %u relatively", name, type);
        // From model 2 the index token must name the address register (vertex only) or the loop
        // register, number 0, itself not indexed. 1.x vertex shaders have no separate index token
        // to test, and NoteParameter counts such use as an address-register use.
        if (mMajorVersion >= 2) {
            std::uint32_t relType = RegisterTypeOf(relative);
            std::uint32_t relNumber = RegisterNumberOf(relative);
            bool address = !pixel && relType == kRegAddressOrTexture;
            if ((!address && relType != kRegLoop) || relNumber != 0 || (relative & kRelativeBit))
                return Refuse("%s indexes by register type %u number %u, which is no index register", name, relType,
                              relNumber);
        } else if (pixel) {
            return Refuse("%s addresses a register relatively in a 1.x pixel shader", name);
        }
    }

    switch (type) {
    case kRegTemp:
        return number < std::uint32_t(mMaxTemporaries) ? true : outOfRange(mMaxTemporaries);
    case kRegInput:
        if (destination)
            return wrongKind();
        // Vertex inputs are the 16 attributes. Pixel inputs below 3.0 are limited to numbers 0 and
        // 1, and at 3.0 to mMaxInputRegisters (12).
        if (!pixel)
            return number < 16 ? true : outOfRange(16);
        if (mMajorVersion < 3)
            return number < 2 ? true : outOfRange(2);
        return number < std::uint32_t(mMaxInputRegisters) ? true : outOfRange(mMaxInputRegisters);
    case kRegConst:
        if (destination)
            return wrongKind();
        return number < std::uint32_t(mMaxFloatConstants) ? true : outOfRange(mMaxFloatConstants);
    // This type is the address register in vertex shaders and the texture register in pixel
    // shaders. Pixel 2.0 and later may only read it. With 3.0's texture limit of 0, any pixel use
    // there is refused.
    case kRegAddressOrTexture:
        if (!pixel)
            return number < std::uint32_t(mMaxAddressRegisters) ? true : outOfRange(mMaxAddressRegisters);
        if (destination && mMajorVersion >= 2)
            return wrongKind();
        return number < std::uint32_t(mMaxTextureRegisters) ? true : outOfRange(mMaxTextureRegisters);
    case kRegRasterOut:
        // Writable only by vertex shaders below 3.0, numbers 0 to 2, the three RastoutRegisterName
        // maps.
        if (pixel || !destination || mMajorVersion >= 3)
            return wrongKind();
        return number <= 2 ? true : outOfRange(2);
    case kRegAttributeOut:
        // Only vertex shaders below 3.0 may write it, numbers 0 and 1.
        if (pixel || !destination || mMajorVersion >= 3)
            return wrongKind();
        return number < 2 ? true : outOfRange(1);
    case kRegTexcoordOut:
        if (pixel || !destination)
            return wrongKind();
        // At 3.0 this type is the general vertex output bank, bounded by mMaxOutputRegisters (12).
        // Below 3.0 it has eight registers.
        if (mMajorVersion >= 3)
            return number < std::uint32_t(mMaxOutputRegisters) ? true : outOfRange(mMaxOutputRegisters);
        return number < 8 ? true : outOfRange(8);
    case kRegConstInt:
        if (destination)
            return wrongKind();
        return number < std::uint32_t(mMaxIntConstants) ? true : outOfRange(mMaxIntConstants);
    case kRegColorOut:
        if (!pixel || !destination)
            return wrongKind();
        return number < 4 ? true : outOfRange(4);
    case kRegDepthOut:
        // Written only by pixel shaders from 2.0 on, register 0 alone.
        if (!pixel || !destination || mMajorVersion < 2)
            return wrongKind();
        return number == 0 ? true : outOfRange(0);
    case kRegSampler:
        if (destination)
            return wrongKind();
        return number < std::uint32_t(mMaxSamplers) ? true : outOfRange(mMaxSamplers);
    case kRegConstBool:
        if (destination)
            return wrongKind();
        return number < std::uint32_t(mMaxBoolConstants) ? true : outOfRange(mMaxBoolConstants);
    case kRegLoop:
        // The loop register is read-only, model 2 and later, number 0 only.
        if (destination || mMajorVersion < 2)
            return wrongKind();
        return number == 0 ? true : outOfRange(0);
    case kRegMiscType:
        // Pixel 3.0 only, read-only, numbers 0 and 1. NoteParameter records them as mUsesVPos and
        // mUsesPositionFix.
        if (!pixel || destination || mMajorVersion < 3)
            return wrongKind();
        return number <= 1 ? true : outOfRange(1);
    case kRegLabel:
        if (destination)
            return wrongKind();
        return number < 2048 ? true : outOfRange(2047);
    case kRegPredicate:
        // Either direction from model 2, number 0 only. CheckInstruction lets only setp write it.
        if (mMajorVersion < 2)
            return wrongKind();
        return number == 0 ? true : outOfRange(0);
    default:
        // The upper constant banks and half-precision temporaries have no
        // GLSL name.
        return Refuse("%s uses register type %u, which has no translation", name, type);
    }
}

bool Qin_ShaderData::CheckDeclaration(const ShaderInstruction& instr)
{
    // Checks a def or dcl and, for dcl, records it. Samplers set a bit in mDeclaredSamplers, which
    // CheckInstruction later demands of every 2.0+ texture fetch. Input and 3.0 output
    // declarations fill mInputDecl or mOutputDecl so that duplicates are caught. Init checks in
    // stream order, so a dcl must precede the fetch that uses its sampler.
    std::uint32_t opcode = instr.Opcode();
    std::uint32_t type = RegisterTypeOf(instr.dest);
    std::uint32_t number = RegisterNumberOf(instr.dest);
    if (opcode == kOpDef || opcode == kOpDefI || opcode == kOpDefB) {
        // The register type must match the opcode: def a float constant, defi an integer one, defb
        // a boolean one. The register number is also bounded by that bank's count.
        std::uint32_t wanted = opcode == kOpDef ? kRegConst : (opcode == kOpDefI ? kRegConstInt : kRegConstBool);
        if (type != wanted)
            return Refuse("%s defines register type %u", instr.info->name, type);
        int limit = opcode == kOpDef ? mMaxFloatConstants : (opcode == kOpDefI ? mMaxIntConstants : mMaxBoolConstants);
        if (number >= std::uint32_t(limit))
            return Refuse("%s defines register %u, above the model's %d", instr.info->name, number, limit);
        return true;
    }
    // dcl
    std::uint32_t usageToken = instr.declaration[0];
    // Usage sits in bits 0 to 3 of the usage token and its index in bits 16 to 19.
    std::uint32_t usage = usageToken & 0xF;
    std::uint32_t usageIndex = (usageToken >> 16) & 0xF;
    if (type == kRegSampler) {
        // Once this check passes the number is below mMaxSamplers, at most 16, so the bit shift
        // below stays in range.
        if (number >= std::uint32_t(mMaxSamplers))
            return Refuse("dcl of sampler %u, above the model's %d", number, mMaxSamplers);
        std::uint32_t dimension = usageToken & kSamplerTypeMask;
        // Only 2D, cube and volume sampler types are accepted.
        if (dimension != kSampler2D && dimension != kSamplerCube && dimension != kSamplerVolume)
            return Refuse("dcl of sampler %u with texture type 0x%x", number, dimension);
        mDeclaredSamplers |= 1u << number;
        return true;
    }
    bool vertexInput = !mIsPixelShader && type == kRegInput;
    bool pixelInput = mIsPixelShader && type == kRegInput && mMajorVersion >= 3;
    bool vertexOutput = !mIsPixelShader && type == kRegTexcoordOut && mMajorVersion >= 3;
    if (vertexInput || pixelInput || vertexOutput) {
        // Vertex inputs allow 16 registers, pixel 3.0 inputs mMaxInputRegisters (12) and vertex
        // 3.0 outputs mMaxOutputRegisters (12).
        std::uint32_t limit = vertexInput ? 16 : (pixelInput ? std::uint32_t(mMaxInputRegisters) : std::uint32_t(mMaxOutputRegisters));
        if (number >= limit)
            return Refuse("dcl of register type %u number %u, above the model's %u", type, number, limit);
        ShaderRegisterDecl* table = vertexOutput ? mOutputDecl : mInputDecl;
        ShaderRegisterDecl& decl = table[number];
        if (decl.declared)
            return Refuse("register type %u number %u is declared twice", type, number);
        if (usage > kUsageSample)
            return Refuse("dcl with usage %u", usage);
        // Each usage and index pair may name only one register in the table, e.g. dcl_texcoord0 on
        // two different registers is refused.
        for (std::uint32_t other = 0; other < limit; ++other)
            if (table[other].declared && table[other].usage == usage && table[other].usageIndex == usageIndex)
                return Refuse("usage %u index %u is declared twice", usage, usageIndex);
        decl = {usage, usageIndex, instr.dest, true};
        // These rules apply only to pixel inputs and vertex outputs. Texture coordinates may use
        // index 0 to 9. The usages other than texcoord, colour, position, positionT and point size
        // must stay below kShaderVaryingIndexCount.
        if (!vertexInput) {
            if (usage == kUsageTexcoord && usageIndex > 9)
                return Refuse("dcl of a texture coordinate with index %u (above 9)", usageIndex);
            bool ownVarying = usage != kUsageTexcoord && usage != kUsageColor && usage != kUsagePosition &&
                              usage != kUsagePositionT && usage != kUsagePSize;
            if (ownVarying && usageIndex >= kShaderVaryingIndexCount)
                return Refuse("dcl of usage %u with index %u (above %u)", usage, usageIndex, kShaderVaryingIndexCount - 1);
        }
        return true;
    }
    // Texture and colour inputs of models 2.x, vPos and vFace: nothing to record.
    ShaderInstruction probe = instr;
    return CheckRegister(instr.dest, 0, false, probe);
}

bool Qin_ShaderData::CheckInstruction(const ShaderInstruction& instr)
{
    std::uint32_t opcode = instr.Opcode();
    // Declarations follow their own rules. Otherwise the destination, the predicate and each
    // source pass CheckRegister, source modifiers are bounded by kModNot, and per-opcode rules on
    // operand types, comparison codes, predicate writes, samplers and matrix rows follow.
    if (IsDeclarationOpcode(opcode))
        return CheckDeclaration(instr);
    const ShaderInstructionInfo* info = instr.info;
    if (info->hasDestination) {
        // texkill names the register it tests.
        bool reads = opcode == kOpTexKill;
        if (!CheckRegister(instr.dest, instr.destRelative, !reads, instr))
            return false;
    }
    if (instr.predicate) {
        // The predicate operand must be the predicate register number 0, and only from model 2.
        if (RegisterTypeOf(instr.predicate) != kRegPredicate || RegisterNumberOf(instr.predicate) != 0)
            return Refuse("%s is predicated on register type %u", info->name, RegisterTypeOf(instr.predicate));
        if (mMajorVersion < 2)
            return Refuse("%s is predicated in a 1.x shader", info->name);
    }
    for (int i = 0; i < info->sourceCount; ++i) {
        if (!CheckRegister(instr.sources[i], instr.sourceRelative[i], false, instr))
            return false;
        // The modifier field of each source must not exceed kModNot.
        std::uint32_t modifier = (instr.sources[i] & kSourceModifierMask) >> kSourceModifierShift;
        if (modifier > kModNot)
            return Refuse("%s has source modifier %u", info->name, modifier);
    }
    // Instructions whose operands must be of one kind.
    auto sourceType = [&](int i) { return RegisterTypeOf(instr.sources[i]); };
    switch (opcode) {
    case kOpCall:
    case kOpLabel:
        if (sourceType(0) != kRegLabel)
            return Refuse("%s names register type %u, not a label", info->name, sourceType(0));
        break;
    case kOpCallNz:
        if (sourceType(0) != kRegLabel || (sourceType(1) != kRegConstBool && sourceType(1) != kRegPredicate))
            return Refuse("callnz needs a label and a boolean or predicate condition");
        break;
    case kOpLoop:
        if (sourceType(0) != kRegLoop || sourceType(1) != kRegConstInt)
            return Refuse("loop needs aL and an integer constant");
        break;
    case kOpRep:
        if (sourceType(0) != kRegConstInt)
            return Refuse("rep needs an integer constant");
        break;
    case kOpIf:
        if (sourceType(0) != kRegConstBool && sourceType(0) != kRegPredicate)
            return Refuse("if needs a boolean or predicate condition");
        break;
    case kOpBreakP:
        if (sourceType(0) != kRegPredicate)
            return Refuse("breakp needs the predicate register");
        break;
    case kOpIfc:
    case kOpBreakc:
    case kOpSetP: {
        // The comparison code in the control bits must lie from 1 to 6, so 0 and 7 are refused.
        std::uint32_t comparison = (instr.token & kControlMask) >> kControlShift;
        if (comparison < 1 || comparison > 6)
            return Refuse("%s has comparison %u", info->name, comparison);
        break;
    }
    default: break;
    }
    if (opcode == kOpSetP && RegisterTypeOf(instr.dest) != kRegPredicate)
        return Refuse("setp writes register type %u, not the predicate", RegisterTypeOf(instr.dest));
    // Any instruction other than setp is refused when its destination is the predicate register.
    if (info->hasDestination && RegisterTypeOf(instr.dest) == kRegPredicate && opcode != kOpSetP)
        return Refuse("%s writes the predicate register", info->name);
    // From model 2, texld, texldl and texldd take the sampler as their second source, and it must
    // have been declared by an earlier dcl.
    if ((opcode == kOpTex || opcode == kOpTexLdl || opcode == kOpTexLdd) && mMajorVersion >= 2) {
        if (sourceType(1) != kRegSampler)
            return Refuse("%s samples register type %u, not a sampler", info->name, sourceType(1));
        // The shift is bounded, because CheckRegister has already held this sampler number under
        // mMaxSamplers.
        if (!(mDeclaredSamplers & (1u << RegisterNumberOf(instr.sources[1]))))
            return Refuse("%s samples s%u, which is not declared", info->name, RegisterNumberOf(instr.sources[1]));
    }
    int matrixRows = MatrixRows(opcode);
    // For a directly addressed matrix the last row read must fit too, e.g. m4x4 with c254 in
    // vs_2_0 reads up to c257 and is refused against 256. Register types other than constants,
    // temporaries and inputs get no limit here.
    if (matrixRows && !(instr.sources[1] & kRelativeBit)) {
        std::uint32_t type = sourceType(1);
        std::uint32_t last = RegisterNumberOf(instr.sources[1]) + std::uint32_t(matrixRows - 1);
        int limit = type == kRegConst ? mMaxFloatConstants : (type == kRegTemp ? mMaxTemporaries : (type == kRegInput ? 16 : 0));
        if (limit && last >= std::uint32_t(limit))
            return Refuse("%s reads rows up to register %u, above the model's %d", info->name, last, limit);
    }
    // Only instructions with a destination, break and call may be predicated.
    if (instr.predicate && !info->hasDestination && opcode != kOpBreak && opcode != kOpCall)
        return Refuse("%s cannot be predicated", info->name);
    return true;
}

Qin_ShaderData::Subroutine* Qin_ShaderData::FindSubroutine(std::uint32_t label)
{
    // A linear search of the subroutines CheckStructure has collected, so a label before that step
    // is never found.
    for (Subroutine& subroutine : mSubroutines)
        if (subroutine.label == label)
            return &subroutine;
    return nullptr;
}

// Flow control inside one function body must balance, loops nest at most
// four deep, and break only stands inside a loop.
bool Qin_ShaderData::CheckRange(std::size_t first, std::size_t end, bool inSubroutine)
{
    enum Block : char { kRep, kLoopBlock, kIfBlock, kElseBlock };
    // One stack of open blocks, so an else or end must match the innermost block, e.g. rep, if,
    // endrep is refused because the innermost block is the if.
    std::vector<Block> blocks;
    int loops = 0;
    int ifs = 0;
    for (std::size_t i = first; i < end; ++i) {
        const ShaderInstruction& instr = mDecoded[i];
        switch (instr.Opcode()) {
        case kOpRep:
        case kOpLoop:
            // Loops and if blocks are counted apart, so the loop limit kShaderMaxLoopNesting
            // ignores enclosing ifs and the reverse.
            if (++loops > kShaderMaxLoopNesting)
                return Refuse("loops nest deeper than %d", kShaderMaxLoopNesting);
            blocks.push_back(instr.Opcode() == kOpRep ? kRep : kLoopBlock);
            break;
        case kOpEndRep:
        case kOpEndLoop: {
            Block wanted = instr.Opcode() == kOpEndRep ? kRep : kLoopBlock;
            if (blocks.empty() || blocks.back() != wanted)
                return Refuse("%s at instruction %zu closes no %s", instr.info->name, i,
                              wanted == kRep ? "rep" : "loop");
            blocks.pop_back();
            --loops;
            break;
        }
        case kOpIf:
        case kOpIfc:
            if (++ifs > kShaderMaxIfNesting)
                return Refuse("if blocks nest deeper than %d", kShaderMaxIfNesting);
            blocks.push_back(kIfBlock);
            break;
        case kOpElse:
            if (blocks.empty() || blocks.back() != kIfBlock)
                return Refuse("else at instruction %zu belongs to no if", i);
            // The if marker is replaced, so a second else in the same block finds no if and is
            // refused.
            blocks.back() = kElseBlock;
            break;
        case kOpEndIf:
            if (blocks.empty() || (blocks.back() != kIfBlock && blocks.back() != kElseBlock))
                return Refuse("endif at instruction %zu closes no if", i);
            blocks.pop_back();
            --ifs;
            break;
        case kOpBreak:
        case kOpBreakc:
        case kOpBreakP:
            if (loops == 0)
                return Refuse("%s at instruction %zu stands outside any loop", instr.info->name, i);
            break;
        case kOpLabel:
            return Refuse("label at instruction %zu inside a function body", i);
        case kOpRet:
            return Refuse("ret at instruction %zu inside flow control", i);
        // Targets are looked up in mSubroutines, so CheckStructure must list every subroutine
        // before checking any range. Calls to later subroutines therefore resolve too.
        case kOpCall:
        case kOpCallNz:
            if (!FindSubroutine(RegisterNumberOf(instr.sources[0])))
                return Refuse("%s of label %u, which the shader does not define", instr.info->name,
                              RegisterNumberOf(instr.sources[0]));
            break;
        default: break;
        }
    }
    (void)inSubroutine;
    // Every body must close what it opens, e.g. an if without endif before the end or ret is
    // refused.
    if (!blocks.empty())
        return Refuse("%zu flow-control block(s) left open at the end of a function", blocks.size());
    return true;
}

bool Qin_ShaderData::AnalyseRange(std::size_t first, std::size_t end, int nesting, int* loopDepth, int* callDepth,
                                  std::size_t* size)
{
    // Measures a body: the deepest loop nesting, with each callee's loops counted from the depth
    // of its call, the longest call chain, and the instruction count with every call's callee
    // counted in full. A main of 10 instructions that twice calls a 20-instruction leaf counts 10
    // + 40 = 50.
    int depth = 0;
    *loopDepth = 0;
    *callDepth = 0;
    *size = 0;
    for (std::size_t i = first; i < end; ++i) {
        const ShaderInstruction& instr = mDecoded[i];
        std::uint32_t opcode = instr.Opcode();
        ++*size;
        // Depth can go up and down by plain counting, because CheckRange has already proven the
        // blocks balance.
        if (opcode == kOpRep || opcode == kOpLoop)
            *loopDepth = std::max(*loopDepth, ++depth);
        else if (opcode == kOpEndRep || opcode == kOpEndLoop)
            --depth;
        else if (opcode == kOpCall || opcode == kOpCallNz) {
            // callee is never null here, because CheckRange refused calls to undefined labels
            // before any analysis ran.
            Subroutine* callee = FindSubroutine(RegisterNumberOf(instr.sources[0]));
            if (!AnalyseSubroutine(*callee, nesting + 1))
                return false;
            *loopDepth = std::max(*loopDepth, depth + callee->loopDepth);
            *callDepth = std::max(*callDepth, 1 + callee->callDepth);
            *size += callee->inlinedSize;
            // Tested after each call, so a body that calls too often is refused as soon as the sum
            // crosses kShaderMaxInlinedInstructions.
            if (*size > kShaderMaxInlinedInstructions)
                return Refuse("calls inline to more than %zu instructions", kShaderMaxInlinedInstructions);
        }
    }
    return true;
}

bool Qin_ShaderData::AnalyseSubroutine(Subroutine& subroutine, int nesting)
{
    // State 0 means not yet analysed, 1 being analysed and 2 done. A finished subroutine is not
    // walked again, and only its recorded call depth is weighed against the caller's nesting.
    if (subroutine.state == 2)
        return nesting + subroutine.callDepth <= kShaderMaxCallNesting
                   ? true
                   : Refuse("subroutine calls nest deeper than %d", kShaderMaxCallNesting);
    // Reaching a subroutine in state 1 means it calls itself through some chain, which is refused
    // like over-deep nesting.
    if (subroutine.state == 1 || nesting > kShaderMaxCallNesting)
        return Refuse("subroutine calls nest deeper than %d or recurse", kShaderMaxCallNesting);
    subroutine.state = 1;
    int loopDepth, callDepth;
    std::size_t size;
    if (!AnalyseRange(subroutine.first, subroutine.end, nesting, &loopDepth, &callDepth, &size))
        return false;
    subroutine.loopDepth = loopDepth;
    subroutine.callDepth = callDepth;
    subroutine.inlinedSize = size;
    subroutine.state = 2;
    // nesting is this call's level and callDepth the deepest chain below it. Their sum is the
    // deepest chain through this subroutine.
    if (nesting + callDepth > kShaderMaxCallNesting)
        return Refuse("subroutine calls nest deeper than %d", kShaderMaxCallNesting);
    return true;
}

// The main program runs to its ret (or the end); subroutines follow, each
// a label, its body and a ret.
bool Qin_ShaderData::CheckStructure()
{
    std::size_t count = mDecoded.size();
    std::size_t i = 0;
    // The main program ends at the first ret or label, e.g. [mov, ret, label 1, add, ret] gives
    // mMainEnd 1 and subroutine 1 covering only the add.
    while (i < count && mDecoded[i].Opcode() != kOpRet && mDecoded[i].Opcode() != kOpLabel)
        ++i;
    mMainEnd = i;
    if (i < count && mDecoded[i].Opcode() == kOpRet)
        ++i;
    while (i < count) {
        if (mDecoded[i].Opcode() != kOpLabel)
            return Refuse("%s at instruction %zu follows the end of the program outside a subroutine",
                          mDecoded[i].info->name, i);
        Subroutine subroutine;
        subroutine.label = RegisterNumberOf(mDecoded[i].sources[0]);
        // A label may be defined only once, and FindSubroutine sees only earlier subroutines here.
        if (FindSubroutine(subroutine.label))
            return Refuse("label %u is defined twice", subroutine.label);
        subroutine.first = ++i;
        while (i < count && mDecoded[i].Opcode() != kOpRet && mDecoded[i].Opcode() != kOpLabel)
            ++i;
        // A body that runs into the next label or the end of the code without a ret is refused.
        if (i >= count || mDecoded[i].Opcode() != kOpRet)
            return Refuse("the subroutine of label %u has no ret", subroutine.label);
        subroutine.end = i++;
        mSubroutines.push_back(subroutine);
    }
    // Every range is checked only after all subroutines are listed. AnalyseRange then runs only on
    // balanced code whose calls all resolve.
    if (!CheckRange(0, mMainEnd, false))
        return false;
    for (const Subroutine& subroutine : mSubroutines)
        if (!CheckRange(subroutine.first, subroutine.end, true))
            return false;
    int loopDepth, callDepth;
    std::size_t size;
    if (!AnalyseRange(0, mMainEnd, 0, &loopDepth, &callDepth, &size))
        return false;
    // The main program's loop depth already includes the loops of every subroutine it calls.
    mMaxLoopDepth = std::uint32_t(loopDepth);
    return true;
}

bool Qin_ShaderData::Init(const void* code, std::size_t readableBytes)
{
    // Resets every result of an earlier run, then decodes, sets limits, checks each instruction in
    // stream order and checks the structure. Any refusal leaves mDecoded empty, with the reason in
    // mRefusal. A null code pointer counts as success with nothing decoded.
    mBytecode.clear();
    mDecoded.clear();
    mSubroutines.clear();
    mFloatLocals.clear();
    mIntLocals.clear();
    mBoolLocals.clear();
    mRefusal.clear();
    mRanOutOfCode = false;
    mDeclaredSamplers = 0;
    for (ShaderRegisterDecl& decl : mInputDecl)
        decl = {};
    for (ShaderRegisterDecl& decl : mOutputDecl)
        decl = {};
    mVersion = 0;
    mMajorVersion = mMinorVersion = 0;
    mIsPixelShader = false;
    mBytecodeLength = 0;
    mMainEnd = 0;
    mMaxLoopDepth = 0;
    mInstructions = nullptr;
    mLimitsSet = false;
    if (!code)
        return true;
    // Reads at most kShaderMaxBytecodeBytes, and a trailing one to three bytes that cannot hold a
    // whole token are ignored, e.g. 103 readable bytes below the cap give 25 tokens.
    std::size_t limit = std::min(readableBytes, kShaderMaxBytecodeBytes) / 4;
    if (!Decode(static_cast<const std::uint32_t*>(code), limit)) {
        mDecoded.clear();
        return false;
    }
    // The limits depend on the version Decode has read, and CheckInstruction bounds registers by
    // them, so this order is needed.
    InitLimits();
    for (const ShaderInstruction& instr : mDecoded)
        if (!CheckInstruction(instr)) {
            mDecoded.clear();
            return false;
        }
    if (!CheckStructure()) {
        mDecoded.clear();
        return false;
    }
    return true;
}

bool Qin_ShaderData::FloatConstantIsLocal(std::uint32_t number) const
{
    // Answers from mFloatLocals, which DetermineUsedRegisters fills. Until then the bank is empty
    // and every answer is false.
    for (const Qin_ShaderConstant& constant : mFloatLocals)
        if (constant.reg == number)
            return true;
    return false;
}

bool Qin_ShaderData::IntConstantIsLocal(std::uint32_t number) const
{
    return IntLocal(number) != nullptr;
}

const Qin_ShaderConstant* Qin_ShaderData::IntLocal(std::uint32_t number) const
{
    // The last definition of a register holds.
    const Qin_ShaderConstant* found = nullptr;
    for (const Qin_ShaderConstant& constant : mIntLocals)
        if (constant.reg == number)
            found = &constant;
    return found;
}

bool Qin_ShaderData::BoolConstantIsLocal(std::uint32_t number) const
{
    for (const Qin_ShaderConstant& constant : mBoolLocals)
        if (constant.reg == number)
            return true;
    return false;
}

void Qin_ShaderData::NoteParameter(std::uint32_t token, std::uint32_t relative)
{
    // Folds one operand into the usage summary: flags for temporaries, attributes, textures, the
    // address register, the predicate and special outputs, and for each constant bank the count
    // covering its highest register read, e.g. reading c7 makes mFloatConstantsRead at least 8.
    std::uint32_t type = RegisterTypeOf(token);
    std::uint32_t number = RegisterNumberOf(token);
    switch (type) {
    case kRegTemp:
        if (number < 32)
            mTemporaryUsed[number] = true;
        break;
    case kRegInput:
        if (!mIsPixelShader && number < 16)
            mAttributeUsed[number] = true;
        break;
    case kRegConst:
        // An indexed float constant only sets mRelativeConstants, because any register could be
        // read. Its number does not raise the count.
        if (token & kRelativeBit)
            mRelativeConstants = true;
        else if (int(number) >= mFloatConstantsRead)
            mFloatConstantsRead = int(number) + 1;
        break;
    case kRegConstInt: mIntConstantsRead = std::max(mIntConstantsRead, int(number) + 1); break;
    case kRegConstBool: mBoolConstantsRead = std::max(mBoolConstantsRead, int(number) + 1); break;
    case kRegAddressOrTexture:
        if (!mIsPixelShader)
            mAddressUsed = true;
        else if (number < 8)
            mTextureUsed[number] = true;
        break;
    case kRegRasterOut:
        if (number == 2)
            mWritesPointSize = true;
        else if (number == 1)
            mWritesFog = true;
        break;
    case kRegMiscType:
        if (mIsPixelShader) {
            if (number == 1)
                mUsesPositionFix = true;
            else if (number == 0)
                mUsesVPos = true;
        }
        break;
    case kRegPredicate: mPredicateUsed = true; break;
    default: break;
    }
    // From model 2 an index token naming the address register marks it used. 1.x vertex shaders
    // have no index token, so any relative operand there marks it.
    if (relative && RegisterTypeOf(relative) == kRegAddressOrTexture && !mIsPixelShader)
        mAddressUsed = true;
    if (mMajorVersion < 2 && (token & kRelativeBit) && !mIsPixelShader)
        mAddressUsed = true;
}

void Qin_ShaderData::DetermineUsedRegisters(const FragmentShaderCompileArgs* args, Qin_ShaderConstant** outConstants,
                                            unsigned* outCount)
{
    // Recomputes every usage field from mDecoded in one pass. When args is given it supplies each
    // sampler's kind (low three bits) and mapping (the next two bits). Limits are set here if Init
    // has not set them.
    if (!mLimitsSet)
        InitLimits();
    std::fill(std::begin(mTextureUsed), std::end(mTextureUsed), false);
    std::fill(std::begin(mTemporaryUsed), std::end(mTemporaryUsed), false);
    std::fill(std::begin(mInputUsed), std::end(mInputUsed), false);
    std::fill(std::begin(mOutputUsed), std::end(mOutputUsed), false);
    std::fill(std::begin(mAttributeUsed), std::end(mAttributeUsed), false);
    std::fill(std::begin(mSamplerType), std::end(mSamplerType), 0u);
    std::fill(std::begin(mSamplerMapping), std::end(mSamplerMapping), 0u);
    for (ShaderRegisterDecl& decl : mInputDecl)
        decl = {};
    for (ShaderRegisterDecl& decl : mOutputDecl)
        decl = {};
    mAddressUsed = mTexcoord8Used = mTexcoord9Used = mPredicateUsed = false;
    // 0xFF means no bump instruction has been seen yet.
    mBumpSampler = mBumpLuminanceSampler = 0xFF;
    mUsesVPos = mUsesPositionFix = mWritesFog = mRelativeConstants = mWritesPointSize = false;
    mFloatConstantsRead = mIntConstantsRead = mBoolConstantsRead = 0;
    mFloatLocals.clear();
    mIntLocals.clear();
    mBoolLocals.clear();
    mAlphaTestInShader = args && args->alphaFunction >= 0x0201 && args->alphaFunction <= 0x0206;

    auto kindOf = [&](std::uint32_t sampler) -> std::uint32_t { return args ? args->samplers[sampler] & 7u : 0u; };
    auto mappingOf = [&](std::uint32_t sampler) -> std::uint32_t {
        return args ? (args->samplers[sampler] >> 3) & 3u : 0u;
    };
    // Samplers named by the destination of a 1.x texture instruction.
    auto declareImplicitSampler = [&](std::uint32_t sampler) {
        // Register numbers past the 16 sampler slots are ignored.
        if (sampler >= 16)
            return;
        std::uint32_t type;
        switch (kindOf(sampler)) {
        case kSamplerKindCube: type = 0x18000000; break;
        case kSamplerKindVolume: type = 0x20000000; break;
        case kSamplerKindDepth1D: type = 0x48000000; break;
        case kSamplerKindDepth2D: type = 0x50000000; break;
        case kSamplerKindDepthCube: type = 0x58000000; break;
        default: type = 0x10000000; break;
        }
        mSamplerType[sampler] = type | 0x80000000u;
        mSamplerMapping[sampler] = mappingOf(sampler);
    };

    for (const ShaderInstruction& instr : mDecoded) {
        std::uint32_t opcode = instr.Opcode();
        // Here dcl is only recorded; CheckDeclaration refused bad declarations during Init. A
        // sampler takes its type word from the usage token, plus kSamplerDepthFlag when args gives
        // a depth kind for that sampler.
        if (opcode == kOpDcl) {
            std::uint32_t usageToken = instr.declaration[0];
            std::uint32_t type = RegisterTypeOf(instr.dest);
            std::uint32_t number = RegisterNumberOf(instr.dest);
            std::uint32_t usage = usageToken & 0xF;
            std::uint32_t usageIndex = (usageToken >> 16) & 0xF;
            if (type == kRegSampler && number < 16) {
                std::uint32_t word = usageToken;
                std::uint32_t kind = kindOf(number);
                if (kind == kSamplerKindDepth1D || kind == kSamplerKindDepth2D || kind == kSamplerKindDepthCube)
                    word |= kSamplerDepthFlag;
                mSamplerType[number] = word;
                mSamplerMapping[number] = mappingOf(number);
            } else if (type == kRegInput && number < 16 && (!mIsPixelShader || mMajorVersion >= 3)) {
                mInputDecl[number] = {usage, usageIndex, instr.dest, true};
                if (!mIsPixelShader)
                    mAttributeUsed[number] = true;
                else if (number < 12)
                    mInputUsed[number] = true;
                if (usage == kUsageTexcoord) {
                    if (usageIndex == 8)
                        mTexcoord8Used = true;
                    else if (usageIndex == 9)
                        mTexcoord9Used = true;
                }
            } else if (type == kRegTexcoordOut && !mIsPixelShader && mMajorVersion >= 3 && number < 12) {
                mOutputDecl[number] = {usage, usageIndex, instr.dest, true};
                mOutputUsed[number] = true;
                if (usage == kUsagePSize)
                    mWritesPointSize = true;
                else if (usage == kUsageFog)
                    mWritesFog = true;
                else if (usage == kUsageTexcoord && usageIndex == 8)
                    mTexcoord8Used = true;
                else if (usage == kUsageTexcoord && usageIndex == 9)
                    mTexcoord9Used = true;
            }
            continue;
        }
        if (opcode == kOpDef || opcode == kOpDefI || opcode == kOpDefB) {
            // Each def, defi and defb becomes a constant in its bank in stream order, so a
            // register defined twice appears twice, and IntLocal takes the last.
            Qin_ShaderConstant constant = {};
            constant.reg = std::uint16_t(RegisterNumberOf(instr.dest));
            constant.defined = 1;
            int values = opcode == kOpDefB ? 1 : 4;
            for (int i = 0; i < values; ++i)
                constant.values[i] = instr.declaration[1 + i];
            // Float definitions of 1.x pixel shaders are clamped to -1 to 1 through their bit
            // patterns, e.g. 2.5 is stored as 1.0.
            if (opcode == kOpDef && mIsPixelShader && mMajorVersion == 1) {
                for (std::uint32_t& value : constant.values) {
                    float f;
                    std::memcpy(&f, &value, 4);
                    f = ClampToUnit(f);
                    std::memcpy(&value, &f, 4);
                }
            }
            (opcode == kOpDef ? mFloatLocals : (opcode == kOpDefI ? mIntLocals : mBoolLocals)).push_back(constant);
            continue;
        }
        if (mMajorVersion == 1 && mIsPixelShader) {
            // In 1.x pixel shaders the destination register number of these texture instructions
            // names the sampler they declare implicitly.
            std::uint32_t destNumber = RegisterNumberOf(instr.dest);
            switch (opcode) {
            case kOpTex:
            case kOpTexReg2AR:
            case kOpTexReg2GB:
            case kOpTexM3x2Tex:
            case kOpTexM3x3Tex:
            case kOpTexM3x3Spec:
            case kOpTexM3x3VSpec: declareImplicitSampler(destNumber); break;
            case kOpTexBem:
            case kOpTexBemL:
                // Only the first texbem or texbeml register is kept as the bump sampler. A later
                // one on another register is only logged, though its sampler is still declared.
                if (mBumpSampler == 0xFF) {
                    mBumpSampler = std::uint8_t(destNumber);
                    if (opcode == kOpTexBemL)
                        mBumpLuminanceSampler = std::uint8_t(destNumber);
                } else if (mBumpSampler != destNumber) {
                    Qin_Log(QIN_LOG_ERROR, "Shader uses bem or texbem instruction on more than one sampler!");
                }
                declareImplicitSampler(destNumber);
                break;
            default: break;
            }
        }
        if (opcode == kOpDsy)
            mUsesPositionFix = true;
        if (instr.info->hasDestination)
            NoteParameter(instr.dest, instr.destRelative);
        if (instr.predicate)
            NoteParameter(instr.predicate, 0);
        for (int i = 0; i < instr.info->sourceCount; ++i)
            NoteParameter(instr.sources[i], instr.sourceRelative[i]);
        // A matrix macro reads the rows after the register it names.
        int rows = MatrixRows(opcode);
        // A matrix macro also raises the float count past its last row, e.g. m4x3 r0, v0, c20
        // makes mFloatConstantsRead at least 23, covering c20 to c22.
        if (rows && instr.info->sourceCount > 1 && RegisterTypeOf(instr.sources[1]) == kRegConst &&
            !(instr.sources[1] & kRelativeBit))
            mFloatConstantsRead = std::max(mFloatConstantsRead, int(RegisterNumberOf(instr.sources[1])) + rows);
    }

    if (outConstants && outCount) {
        *outConstants = nullptr;
        *outCount = 0;
        // The float definitions are handed out only when the shader indexes constants and defines
        // any. The array is allocated with new[], so the receiver releases it with delete[].
        if (mRelativeConstants && !mFloatLocals.empty()) {
            *outConstants = new Qin_ShaderConstant[mFloatLocals.size()];
            std::copy(mFloatLocals.begin(), mFloatLocals.end(), *outConstants);
            *outCount = unsigned(mFloatLocals.size());
        }
    }
}

std::size_t Shader_MeasureBytecode(const void* code, std::size_t readableBytes, int* outIsPixel)
{
    // Runs the whole Init, decoding and every check, on a throwaway Qin_ShaderData. It returns the
    // byte length through the end token, or 0 for null or refused code, with *outIsPixel left at 0
    // in both of those cases.
    if (outIsPixel)
        *outIsPixel = 0;
    if (!code)
        return 0;
    Qin_ShaderData data;
    if (!data.Init(code, readableBytes))
        return 0;
    if (outIsPixel)
        *outIsPixel = data.mIsPixelShader ? 1 : 0;
    return data.mBytecodeLength;
}
