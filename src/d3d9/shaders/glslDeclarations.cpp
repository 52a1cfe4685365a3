// The GLSL vocabulary of translated shaders: register names, destination
// and source texts, and the declarations that open every program. The
// program linker binds attributes, uniforms, blocks and samplers by these
// names, so they never change.
#include "d3d9/shaders/shaderConverters.h"

#include "common/logging.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

using namespace shader;

namespace {

// Usage words, indexed by the usage value, that build the attribute names in GetAttributeRegName
// and the varying names in Shader_OwnVaryingName.
const char* const kUsageWords[14] = {"Position", "BlendWeight", "BlendIndices", "Normal",   "PSize",
                                     "TexCoord", "Tangent",     "Binormal",     "TessFactor", "PositionT",
                                     "Color",    "Fog",         "Depth",        "Sample"};

// The usages that travel from a vs_3_0 output to a ps_3_0 input in a
// varying of their own, matched by (usage, index).
const std::uint32_t kOwnVaryingUsages[] = {kUsageBlendWeight, kUsageBlendIndices, kUsageNormal,
                                           kUsageTangent,     kUsageBinormal,     kUsageTessFactor,
                                           kUsageFog,         kUsageDepth,        kUsageSample};

char KindLetter(const Qin_ShaderData& shader)
{
    return shader.mIsPixelShader ? 'P' : 'V';
}

// Writes the float whose bit pattern is bits as GLSL decimal text. NaN becomes 0.0 and an infinity
// becomes the largest finite float of the same sign, so the emitted constant always parses as a
// finite literal.
std::string FormatFloat(std::uint32_t bits)
{
    float value;
    static_assert(sizeof value == 4);
    // Copies the bytes rather than casting, so the uint32 bit pattern is reinterpreted as a float
    // without aliasing a pointer.
    __builtin_memcpy(&value, &bits, 4);
    if (std::isnan(value))
        value = 0.0f;
    else if (std::isinf(value))
        value = value > 0 ? 3.402823466e+38f : -3.402823466e+38f;
    // Nine fractional digits in fixed notation, so 1.0 is written as 1.000000000.
    return Shader_Format("%.9f", double(value));
}

} // namespace

// Formats printf-style into a std::string of any length. It tries a 256-byte stack buffer first
// and formats a second time only when the text does not fit.
std::string Shader_Format(const char* format, ...)
{
    char small[256];
    va_list args;
    va_start(args, format);
    va_list copy;
    // The first vsnprintf consumes args, so the second pass needs its own copy of the list.
    va_copy(copy, args);
    int needed = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    std::string result;
    // An encoding error gives a negative count; the caller then gets an empty string.
    if (needed < 0) {
        va_end(copy);
        return result;
    }
    if (std::size_t(needed) < sizeof small) {
        result.assign(small, std::size_t(needed));
    } else {
        // One extra byte for the terminator vsnprintf writes; for needed = 300 the string grows to
        // 301, is filled, then is cut back to 300 characters.
        result.resize(std::size_t(needed) + 1);
        std::vsnprintf(result.data(), result.size(), format, copy);
        result.resize(std::size_t(needed));
    }
    va_end(copy);
    return result;
}

// Reports whether a register is scalar, so that no swizzle or write mask is applied to its name.
bool Shader_IsSingleComponent(std::uint32_t token)
{
    std::uint32_t type = RegisterTypeOf(token);
    switch (type) {
    case kRegDepthOut:
    case kRegConstBool:
    case kRegLoop: return true;
    // Of the rasterizer outputs only register 0 takes four components; every other number counts
    // as scalar.
    case kRegRasterOut: return RegisterNumberOf(token) != 0;
    default: return false;
    }
}

int Shader_MaskCount(std::uint32_t mask)
{
    // Bits outside the four component bits are ignored, so the result is 0 to 4.
    return __builtin_popcount(mask & kMaskXYZW);
}

// Turns a write mask into component letters in x, y, z, w order, with colour letters in pixel
// shaders. For example, a mask of x and z gives "xz" or "rb". Callers add the dot.
std::string Shader_MaskSuffix(const Qin_ShaderData& shader, std::uint32_t mask)
{
    const char* letters = shader.mIsPixelShader ? "rgba" : "xyzw";
    std::string suffix;
    for (int c = 0; c < 4; ++c)
        if (mask & (kMaskX << c))
            suffix += letters[c];
    return suffix;
}

// Result scaling texts indexed by the 4-bit shift value. Indices 1 to 7 multiply by 2 to the power
// of the index, and 8 to 15 stand for shifts of -8 to -1, so index 8 multiplies by 1/256 and index
// 15 by 0.5.
const char* const ShiftInterpretations[16] = {
    "",           "2.0 * ",       "4.0 * ",       "8.0 * ",      "16.0 * ",    "32.0 * ",  "64.0 * ", "128.0 * ",
    "0.00390625 * ", "0.0078125 * ", "0.015625 * ", "0.03125 * ", "0.0625 * ", "0.125 * ", "0.25 * ", "0.5 * ",
};

// A usage outside the word table still gets a name, with "Unknown" as its word, so the declaration
// in one program and the read in another stay the same text.
std::string Shader_OwnVaryingName(std::uint32_t usage, std::uint32_t index)
{
    return Shader_Format("Qin_Varying%s%u", usage < 14 ? kUsageWords[usage] : "Unknown", index);
}

// Without the all-varyings mode, indices 0 to 7 use the built-in texcoord array and higher ones
// the Qin_Texcoord globals that GenerateGLSLDeclarations declares for 8 and 9.
std::string Qin_ShaderData::TexVaryingName(std::uint32_t index) const
{
    if (mContext->UseOnlyVaryings())
        return Shader_Format("Qin_VaryingTex[%u]", index);
    if (index < 8)
        return Shader_Format("gl_TexCoord[%u]", index);
    return Shader_Format("Qin_Texcoord%u", index);
}

// The vertex-side names of the two colour outputs. PColorVaryingName gives the matching pixel-side
// inputs, and both map to the same Qin_VaryingColor element when only varyings are used.
std::string Qin_ShaderData::VColorVaryingName(bool secondary) const
{
    if (mContext->UseOnlyVaryings())
        return secondary ? "Qin_VaryingColor[1]" : "Qin_VaryingColor[0]";
    return secondary ? "gl_FrontSecondaryColor" : "gl_FrontColor";
}

std::string Qin_ShaderData::PColorVaryingName(bool secondary) const
{
    if (mContext->UseOnlyVaryings())
        return secondary ? "Qin_VaryingColor[1]" : "Qin_VaryingColor[0]";
    return secondary ? "gl_SecondaryColor" : "gl_Color";
}

std::string Qin_ShaderData::FogVaryingName() const
{
    return mContext->UseOnlyVaryings() ? "Qin_VaryingFog" : "gl_FogFragCoord";
}

std::string Qin_ShaderData::GetAttributeRegName(std::uint32_t number) const
{
    // The global copy: the attribute's name without its first letter.
    if (number >= 16 || !mInputDecl[number].declared)
        return Shader_Format("in_AttrRegister%u", number);
    // The name depends on the declared usage and usage index, not on the register number. Two
    // registers declared with the same pair therefore get the same name.
    std::uint32_t usage = mInputDecl[number].usage;
    if (usage > kUsageSample) {
        Qin_Log(QIN_LOG_ERROR, "Unhandled attribute register: %u", usage);
        return Shader_Format("in_Attr_UNKNOWN_%u", mInputDecl[number].usageIndex);
    }
    return Shader_Format("in_Attr%s%u", kUsageWords[usage], mInputDecl[number].usageIndex);
}

// True only for a declared vertex input whose (usage, index) pair is listed among the assembly
// parameters' colour attributes. Pixel shaders and shaders without parameters never have colour
// inputs.
bool Qin_ShaderData::InputRegisterIsColor(std::uint32_t number) const
{
    if (mIsPixelShader || !mAsmParams || number >= 16 || !mInputDecl[number].declared)
        return false;
    // The count is capped at 16 so the loop never walks past the fixed colour table.
    int count = mAsmParams->colorCount < 16 ? mAsmParams->colorCount : 16;
    for (int i = 0; i < count; ++i)
        if (mAsmParams->colors[i][0] == mInputDecl[number].usage &&
            mAsmParams->colors[i][1] == mInputDecl[number].usageIndex)
            return true;
    return false;
}

namespace {

// Builds the text of a relative index. Before version 2 it is always the x of the address
// register. Later versions use the token's own register with its source modifier bits stripped,
// read through the x slot of its swizzle.
std::string RelativeIndexText(ConversionState& state, std::uint32_t relative)
{
    if (state.shader->mMajorVersion < 2)
        return "Address0.x";
    return GenerateSourceParamName(state, relative & ~kSourceModifierMask, 0, kMaskX);
}

// A zero offset leaves out the "+ 0" term. The spaced form is the one used for constant arrays.
std::string IndexedName(const char* array, const std::string& index, std::uint32_t number, bool spaced)
{
    if (spaced)
        return number ? Shader_Format("%s[ %s + %u ]", array, index.c_str(), number)
                      : Shader_Format("%s[ %s ]", array, index.c_str());
    return number ? Shader_Format("%s[%s + %u]", array, index.c_str(), number)
                  : Shader_Format("%s[%s]", array, index.c_str());
}

} // namespace

// Writes the GLSL name of a register into out. The result is true only for a vertex input that
// InputRegisterIsColor marks as a colour, which tells GenerateSourceParamName to use swapped
// swizzle letters. Every other case returns false.
bool GetRegisterName(ConversionState& state, std::uint32_t token, std::uint32_t relative, std::string* out)
{
    Qin_ShaderData& shader = *state.shader;
    std::uint32_t type = RegisterTypeOf(token);
    std::uint32_t number = RegisterNumberOf(token);
    bool relativeBit = (token & kRelativeBit) != 0;
    char letter = KindLetter(shader);
    out->clear();
    switch (type) {
    case kRegTemp: *out = Shader_Format("Temporary%u", number); break;
    case kRegInput:
        if (!shader.mIsPixelShader) {
            *out = shader.GetAttributeRegName(number);
            return shader.InputRegisterIsColor(number);
        }
        // Before ps_3_0 a pixel input register is a colour: register 0 is the primary colour and
        // any other number is the secondary one. From version 3 inputs live in the IN array.
        if (shader.mMajorVersion < 3)
            *out = shader.PColorVaryingName(number != 0);
        else if (relativeBit)
            *out = IndexedName("IN", RelativeIndexText(state, relative), number, false);
        else
            *out = Shader_Format("IN[%u]", number);
        break;
    case kRegConst: {
        char array[16];
        std::snprintf(array, sizeof array, "%cConstFloat", letter);
        // Indexed reads and shaders that index constants anywhere go through the uniform array. A
        // LocalConst name is used only for a locally defined register when no relative addressing
        // exists, matching the condition under which GenerateGLSLDeclarations emits LocalConst
        // declarations.
        if (relativeBit)
            *out = IndexedName(array, RelativeIndexText(state, relative), number, true);
        else if (shader.FloatConstantIsLocal(number) && !shader.mRelativeConstants)
            *out = Shader_Format("LocalConst%u", number);
        else
            *out = Shader_Format("%s[%u]", array, number);
        break;
    }
    case kRegAddressOrTexture:
        *out = Shader_Format("%s%u", shader.mIsPixelShader ? "Texture" : "Address", number);
        break;
    case kRegRasterOut: *out = shader.mContext->RastoutRegisterName(number); break;
    case kRegAttributeOut: *out = shader.VColorVaryingName(number != 0); break;
    case kRegTexcoordOut:
        if (shader.mMajorVersion < 3)
            *out = shader.TexVaryingName(number);
        else if (relativeBit)
            *out = IndexedName("OUT", RelativeIndexText(state, relative), number, false);
        else
            *out = Shader_Format("OUT[%u]", number);
        break;
    case kRegConstInt:
        if (shader.IntConstantIsLocal(number))
            *out = Shader_Format("LocalConstI%u", number);
        else
            *out = Shader_Format("%cConstInt[%u]", letter, number);
        break;
    case kRegColorOut:
        if (number >= 4)
            Qin_Log(QIN_LOG_ERROR, "Trying to write to render target %u (supported %u)!", number, 4u);
        *out = Shader_Format("%sFragData[%u]", shader.mContext->Core() ? "" : "gl_", number);
        break;
    case kRegDepthOut: *out = "gl_FragDepth"; break;
    case kRegSampler: *out = Shader_Format("%cSampler%u", letter, number); break;
    case kRegConstBool:
        if (shader.BoolConstantIsLocal(number))
            *out = Shader_Format("LocalConstB%u", number);
        else
            *out = Shader_Format("%cConstBool[%u]", letter, number);
        break;
    // aL names the counter of the innermost open loop, so at depth 2 it reads Loop1. The Loop
    // variables come from the declaration loop over mMaxLoopDepth.
    case kRegLoop:
        if (shader.mLoopRegisterDepth <= 0) {
            Qin_Log(QIN_LOG_ERROR, "aL read outside a loop");
            *out = "Loop0";
        } else {
            *out = Shader_Format("Loop%d", shader.mLoopRegisterDepth - 1);
        }
        break;
    case kRegMiscType:
        if (number == 0)
            *out = "VPos";
        else if (number == 1)
            *out = "(vec4(gl_FrontFacing?PositionFix.y:-PositionFix.y))";
        else
            Qin_Log(QIN_LOG_ERROR, "Misc registers > 1 don't exist!");
        break;
    case kRegPredicate: *out = "Predicate"; break;
    default: break;
    }
    return false;
}

// Produces the destination name and, separately, its dot-prefixed mask suffix, and returns the
// effective write mask. A full xyzw mask leaves the suffix empty. Scalar registers always report
// only x.
std::uint32_t GenerateDestParamName(ConversionState& state, std::uint32_t token, std::uint32_t relative,
                                    std::string* name, std::string* suffix)
{
    bool single = Shader_IsSingleComponent(token);
    // An override replaces the register name entirely. A scalar register then gets ".x" appended
    // directly, because no suffix is produced for it below.
    if (state.destinationOverride) {
        *name = state.destinationOverride;
        if (single)
            *name += ".x";
    } else {
        GetRegisterName(state, token, relative, name);
    }
    std::uint32_t mask = token & kWriteMaskMask;
    suffix->clear();
    if (single)
        return kMaskX;
    if (mask != kMaskXYZW)
        *suffix = "." + Shader_MaskSuffix(*state.shader, mask);
    return mask;
}

// Builds a source operand from its name, swizzle and modifier. Only components set in
// componentMask are emitted, so a mask of x alone with a .wzyx swizzle gives ".w".
std::string GenerateSourceParamName(ConversionState& state, std::uint32_t token, std::uint32_t relative,
                                    std::uint32_t componentMask)
{
    Qin_ShaderData& shader = *state.shader;
    std::string name;
    bool color = GetRegisterName(state, token, relative, &name);
    // Colour vertex inputs swap the first and third letters. A swizzle that names x therefore
    // reads z, and the identity swizzle becomes ".zyxw".
    const char* letters = shader.mIsPixelShader ? "rgba" : (color ? "zyxw" : "xyzw");
    std::string suffix;
    if (!Shader_IsSingleComponent(token)) {
        suffix = ".";
        // Each output component reads two bits of the token starting at kSwizzleShift, two bits
        // further along for each component, which picks the source letter.
        for (int c = 0; c < 4; ++c)
            if (componentMask & (kMaskX << c))
                suffix += letters[(token >> (kSwizzleShift + 2 * c)) & 3];
        // An empty mask leaves just the dot, which is dropped so the bare name is used.
        if (suffix.size() == 1)
            suffix.clear();
    }
    const char* n = name.c_str();
    const char* s = suffix.c_str();
    // The projective divide modifiers add nothing here; they return the plain operand text.
    std::uint32_t modifier = (token & kSourceModifierMask) >> kSourceModifierShift;
    switch (modifier) {
    case kModNone:
    case kModDivideZ:
    case kModDivideW: return name + suffix;
    case kModNegate: return Shader_Format("-%s%s", n, s);
    // The bias constant takes the same suffix as the operand, so both sides of the subtraction
    // have matching widths.
    case kModBias: return Shader_Format("(%s%s-vec4(0.5)%s)", n, s, s);
    case kModBiasNegate: return Shader_Format("-(%s%s-vec4(0.5)%s)", n, s, s);
    case kModSign: return Shader_Format("(2.0*(%s%s-0.5))", n, s);
    case kModSignNegate: return Shader_Format("-(2.0*(%s%s-0.5))", n, s);
    case kModComplement: return Shader_Format("(1.0-%s%s)", n, s);
    case kModX2: return Shader_Format("(2.0*%s%s)", n, s);
    case kModX2Negate: return Shader_Format("-(2.0*%s%s)", n, s);
    case kModAbs: return Shader_Format("abs(%s%s)", n, s);
    case kModAbsNegate: return Shader_Format("-abs(%s%s)", n, s);
    case kModNot: return Shader_Format("!%s%s", n, s);
    default:
        Qin_Log(QIN_LOG_ERROR, "Unknown source parameter modifier - %u!!!", modifier);
        return std::string();
    }
}

namespace {

// Emits one sampler uniform, named by shader kind and number, from the declared sampler word. The
// dimension bits select the GLSL type, and the depth flag selects a Shadow variant.
void DeclareSampler(TextBuffer& buffer, char letter, std::uint32_t number, std::uint32_t word)
{
    std::uint32_t dimension = word & 0x38000000;
    if (word & kSamplerDepthFlag) {
        const char* name = dimension == kSampler1D ? "1D"
                           : dimension == kSampler2D ? "2D"
                           : dimension == kSamplerCube ? "Cube"
                                                       : nullptr;
        // An unknown dimension is logged and the uniform is still declared, under a placeholder
        // type name.
        if (!name) {
            Qin_Log(QIN_LOG_ERROR, "Unsupported depth sampler type while processing GLSL declarations! (%x). Fix it.",
                    word & kSamplerTypeMask);
            name = "_no_idea";
        }
        buffer.AddText("uniform sampler%sShadow %cSampler%u;\n", name, letter, number);
        return;
    }
    const char* name = dimension == kSampler2D ? "2D"
                       : dimension == kSamplerVolume ? "3D"
                       : dimension == kSamplerCube ? "Cube"
                                                   : nullptr;
    if (!name) {
        Qin_Log(QIN_LOG_ERROR, "Unsupported sampler type while processing GLSL declarations! (%x). Fix it.",
                word & kSamplerTypeMask);
        name = "_no_idea";
    }
    buffer.AddText("uniform sampler%s %cSampler%u;\n", name, letter, number);
}

} // namespace

// Writes every declaration a translated program needs ahead of its body, followed by the opening
// of main(). The flags and counts the conversion pass gathered decide which uniforms, samplers,
// varyings, registers and local constants appear, and the names come from the same helpers
// GetRegisterName uses.
void Qin_ShaderData::GenerateGLSLDeclarations(TextBuffer& buffer)
{
    const bool core = mContext->Core();
    const bool useOnlyVaryings = mContext->UseOnlyVaryings();
    const bool pixel = mIsPixelShader;
    const char letter = pixel ? 'P' : 'V';
    const char* kind = pixel ? "Pixel" : "Vertex";
    // The VPos computation in main() reads PositionFix, so VPos implies that the uniform is
    // declared.
    if (mUsesVPos)
        mUsesPositionFix = true;

    buffer.AddText("%s", core ? "#version 150\n\n" : "#extension GL_ARB_shader_texture_lod : require\n\n");
    if (core) {
        buffer.AddText("layout(std140) uniform CommonVariables {\n\tvec4 PositionFix;\n\tvec4 GlFogcolor;\n"
                       "\tfloat GlFogdensity;\n\tfloat GlFogend;\n\tfloat GlFogscale;\n\tfloat AlphaRef;\n"
                       "\tvec4 ClipPlanes[6];\n};\n\n");
        // OpenGL reads a bound block range whole at each draw: a block
        // holds the registers the code reads, all of the floats only when
        // it indexes them, and a kind it reads none of has no block.
        int floats = mRelativeConstants ? mMaxFloatConstants : std::min(mFloatConstantsRead, mMaxFloatConstants);
        // Integer and bool blocks are always sized by what the code reads, capped at the maximum.
        // For example, 10 floats read, no indexing and a maximum of 256 give a 10-element float
        // block.
        int ints = std::min(mIntConstantsRead, mMaxIntConstants);
        int bools = std::min(mBoolConstantsRead, mMaxBoolConstants);
        if (floats)
            buffer.AddText("layout(std140) uniform Asm%sFloat {\n\tvec4 %cConstFloat[%u];\n};\n\n", kind, letter,
                           unsigned(floats));
        if (ints)
            buffer.AddText("layout(std140) uniform Asm%sInt {\n\tivec4 %cConstInt[%u];\n};\n\n", kind, letter,
                           unsigned(ints));
        if (bools)
            buffer.AddText("layout(std140) uniform Asm%sBool {\n\tbool %cConstBool[%u];\n};\n\n", kind, letter,
                           unsigned(bools));
        if (pixel) {
            buffer.AddText("layout(std140) uniform AsmPixelOnly {\n\tvec4 BumpEnvMatrix;\n\tfloat LuminanceScale;\n"
                           "\tfloat LuminanceOffset;\n};\n\n");
            if (mUsesVPos)
                buffer.AddText("vec4 VPos;\n\n");
        }
    } else {
        // Without blocks the uniform arrays always get their full maximum size.
        if (mMaxFloatConstants)
            buffer.AddText("uniform vec4 %cConstFloat[%u];\n", letter, unsigned(mMaxFloatConstants));
        if (mMaxIntConstants)
            buffer.AddText("uniform ivec4 %cConstInt[%u];\n", letter, unsigned(mMaxIntConstants));
        if (mMaxBoolConstants)
            buffer.AddText("uniform bool %cConstBool[%u];\n", letter, unsigned(mMaxBoolConstants));
        if (pixel) {
            // The bump-mapping uniforms exist only when mBumpSampler is not 0xFF. The luminance
            // pair also needs mBumpLuminanceSampler to be something other than 0xFF.
            if (mBumpSampler != 0xFF) {
                buffer.AddText("uniform mat2 BumpEnvMatrix;\n");
                if (mBumpLuminanceSampler != 0xFF)
                    buffer.AddText("uniform float LuminanceScale;\nuniform float LuminanceOffset;\n");
            }
            if (mUsesVPos)
                buffer.AddText("vec4 VPos;\nuniform vec4 PositionFix;\n\n");
            else if (mUsesPositionFix)
                buffer.AddText("uniform vec4 PositionFix;\n\n");
            if (mAlphaTestInShader)
                buffer.AddText("uniform float AlphaRef;\n");
        } else {
            buffer.AddText("uniform vec4 PositionFix;\n");
        }
    }

    // Only samplers with a nonzero declared type are emitted, and never more than 16.
    for (int i = 0; i < mMaxSamplers && i < 16; ++i)
        if (mSamplerType[i])
            DeclareSampler(buffer, letter, std::uint32_t(i), mSamplerType[i]);

    if (mAddressUsed)
        buffer.AddText("\nivec4 Address0;\n");
    if (mPredicateUsed)
        buffer.AddText("\nbvec4 Predicate;\nvec4 PredicateHelp;\nivec4 PredicateHelpI;\n");

    // Varyings. A vertex program declares every varying a pixel program may
    // read, so any pair links.
    const char* inQualifier = core ? "in" : "varying";
    const char* outQualifier = core ? "out" : "varying";
    if (useOnlyVaryings) {
        const char* qualifier = pixel ? inQualifier : outQualifier;
        buffer.AddText("%s vec4 Qin_VaryingColor[2];\n%s vec4 Qin_VaryingTex[10];\n%s float Qin_VaryingFog;\n",
                       qualifier, qualifier, qualifier);
    } else {
        // In the built-in path, texcoords 8 and 9 have no built-in slot (see TexVaryingName).
        // Vertex programs always declare them; pixel programs declare them only when they read
        // them.
        if (!pixel || mTexcoord8Used)
            buffer.AddText("\nvarying vec4 Qin_Texcoord8;\n");
        if (!pixel || mTexcoord9Used)
            buffer.AddText("\nvarying vec4 Qin_Texcoord9;\n");
    }
    // Vertex programs declare every own-varying output. A ps_3_0 program declares inputs only for
    // the usages its input declarations name.
    if (!pixel) {
        Shader_DeclareOwnVaryingOutputs(buffer, outQualifier);
    } else if (mMajorVersion >= 3) {
        for (const ShaderRegisterDecl& decl : mInputDecl)
            if (decl.declared && Shader_TravelsInOwnVarying(decl.usage))
                buffer.AddText("%s vec4 %s;\n", inQualifier, Shader_OwnVaryingName(decl.usage, decl.usageIndex).c_str());
    }

    // The core-profile colour output array that GetRegisterName targets without the gl_ prefix.
    if (core && pixel)
        buffer.AddText("out vec4 FragData[gl_MaxDrawBuffers];\n");

    // Before version 3, pixel Texture registers start as copies of the texcoord varyings, capped
    // at 8.
    for (int i = 0; i < mMaxTextureRegisters && i < 8; ++i)
        if (pixel && mTextureUsed[i])
            buffer.AddText("vec4 Texture%u = %s;\n", unsigned(i), TexVaryingName(std::uint32_t(i)).c_str());

    // Thirteen vec4 slots back the IN[n] names GetRegisterName gives ps_3_0 inputs.
    if (pixel && mMajorVersion >= 3)
        buffer.AddText("\nvec4 IN[13];\n");
    if (!pixel && mMaxOutputRegisters)
        buffer.AddText("\nvec4 OUT[%u];\n", unsigned(mMaxOutputRegisters));

    for (int i = 0; i < mMaxTemporaries && i < 32; ++i)
        if (mTemporaryUsed[i])
            buffer.AddText("vec4 Temporary%u;\n", unsigned(i));

    // Each used vertex attribute gets a Q-prefixed input and a writable global initialised from
    // it. Shader code reads and writes the global.
    if (!pixel) {
        for (std::uint32_t i = 0; i < 16; ++i) {
            if (!mAttributeUsed[i])
                continue;
            std::string copy = GetAttributeRegName(i);
            buffer.AddText("%s vec4 Q%s;\n", core ? "in" : "attribute", copy.c_str());
            buffer.AddText("vec4 %s = Q%s;\n", copy.c_str(), copy.c_str());
        }
    }

    // One counter and one helper variable per nesting level, matching the Loop names that aL
    // resolves to.
    for (std::uint32_t d = 0; d < mMaxLoopDepth; ++d)
        buffer.AddText("int Loop%u;\nint LoopTemp%u;\n", d, d);
    buffer.AddText("\nvec4 InstrHelpTemp;\n");

    // A register defined twice keeps its last definition.
    auto lastDefinition = [](const std::vector<Qin_ShaderConstant>& list, std::size_t i) {
        for (std::size_t j = i + 1; j < list.size(); ++j)
            if (list[j].reg == list[i].reg)
                return false;
        return true;
    };
    // Float locals become constants only without relative addressing, the same condition under
    // which GetRegisterName uses LocalConst names.
    if (!mRelativeConstants) {
        for (std::size_t i = 0; i < mFloatLocals.size(); ++i) {
            const Qin_ShaderConstant& c = mFloatLocals[i];
            if (lastDefinition(mFloatLocals, i))
                buffer.AddText("const vec4 LocalConst%u = vec4(%s, %s, %s, %s);\n", unsigned(c.reg),
                               FormatFloat(c.values[0]).c_str(), FormatFloat(c.values[1]).c_str(),
                               FormatFloat(c.values[2]).c_str(), FormatFloat(c.values[3]).c_str());
        }
    }
    for (std::size_t i = 0; i < mIntLocals.size(); ++i) {
        const Qin_ShaderConstant& c = mIntLocals[i];
        if (lastDefinition(mIntLocals, i))
            buffer.AddText("const ivec4 LocalConstI%u = ivec4(%d, %d, %d, %d);\n", unsigned(c.reg),
                           std::int32_t(c.values[0]), std::int32_t(c.values[1]), std::int32_t(c.values[2]),
                           std::int32_t(c.values[3]));
    }
    for (std::size_t i = 0; i < mBoolLocals.size(); ++i) {
        const Qin_ShaderConstant& c = mBoolLocals[i];
        if (lastDefinition(mBoolLocals, i))
            buffer.AddText("const bool LocalConstB%u = %s;\n", unsigned(c.reg), c.values[0] ? "true" : "false");
    }

    buffer.AddText("\nvoid main()\n{\n");
    // VPos.x is the floored window x. VPos.y is PositionFix.r minus PositionFix.g times the
    // floored y, so r = 480, g = 1 and a fragment y of 10.5 give 470.
    if (pixel && mUsesVPos)
        buffer.AddText("VPos.rg = vec2( 0, PositionFix.r ) + vec2( 1, -PositionFix.g ) * floor( gl_FragCoord.rg );\n");
    // Outputs start at zero: GLSL gives out variables no initialisers.
    if (!pixel) {
        // These stores zero every output before the shader body runs, so an output the shader
        // never writes holds zero.
        if (useOnlyVaryings)
            buffer.AddText("Qin_VaryingColor[0] = vec4(0.0);\nQin_VaryingColor[1] = vec4(0.0);\n"
                           "for (int i = 0; i < 10; ++i) Qin_VaryingTex[i] = vec4(0.0);\nQin_VaryingFog = 0.0;\n");
        Shader_ZeroOwnVaryingOutputs(buffer);
    }
}

// Declares one vec4 for every own-varying usage at every index below kShaderVaryingIndexCount,
// whatever the shader uses, so any pixel program's subset finds its name.
void Shader_DeclareOwnVaryingOutputs(TextBuffer& buffer, const char* qualifier)
{
    for (std::uint32_t usage : kOwnVaryingUsages)
        for (std::uint32_t index = 0; index < kShaderVaryingIndexCount; ++index)
            buffer.AddText("%s vec4 %s;\n", qualifier, Shader_OwnVaryingName(usage, index).c_str());
}

// Assigns zero to the same set of names that Shader_DeclareOwnVaryingOutputs declares, in the same
// order.
void Shader_ZeroOwnVaryingOutputs(TextBuffer& buffer)
{
    for (std::uint32_t usage : kOwnVaryingUsages)
        for (std::uint32_t index = 0; index < kShaderVaryingIndexCount; ++index)
            buffer.AddText("%s = vec4(0.0);\n", Shader_OwnVaryingName(usage, index).c_str());
}

// True only for usages listed in kOwnVaryingUsages.
bool Shader_TravelsInOwnVarying(std::uint32_t usage)
{
    for (std::uint32_t own : kOwnVaryingUsages)
        if (own == usage)
            return true;
    return false;
}
