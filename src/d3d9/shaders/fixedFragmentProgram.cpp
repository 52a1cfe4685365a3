// The fixed-function texture-stage cascade of one key as a GLSL fragment
// program: the stages' colour and alpha operations over their arguments,
// bump mapping, sampling by transform and projection, fog, the specular
// sum and the alpha test.
#include "common/TextBuffer_HelperClass.h"
#include "common/logging.h"
#include "d3d9/shaders/fixedFunction.h"
#include "d3d9/shaders/fixedFunctionNames.h"

#include <cstdio>
#include <string>

using namespace fixedfunction;

namespace {

// Builds one GLSL program text in three buffers: declarations, the head of main (register set-up
// and shared texture samples) and the body (stage statements, fog, specular, alpha test). Stage
// statements go into the body first, and Generate writes the head afterwards, so the head declares
// exactly the samples the body asked for. The buffers are then joined in declaration, head, body
// order. A writer accumulates state, so each serves one Generate call.
class FragmentWriter {
public:
    explicit FragmentWriter(const FragmentShaderConfig& key) : mKey(key)
    {
        // Core mode emits GLSL 150 with uniform blocks and the overloaded texture call; otherwise
        // legacy built-ins, loose uniforms and texture2D or texture3D are used. mOwn reads
        // colours, coordinates and fog from the Qin_Varying arrays instead of the built-in
        // varyings.
        mCore = key.flags & kFragmentKeyCore;
        mOwn = key.flags & kFragmentKeyOwnVaryings;
    }

    // Empty when the key asks for what is not built (logged).
    std::string Generate();

private:
    const char* Diffuse() const { return mOwn ? "Qin_VaryingColor[0]" : "gl_Color"; }
    const char* Specular() const { return mOwn ? "Qin_VaryingColor[1]" : "gl_SecondaryColor"; }
    std::string Coordinates(int stage) const
    {
        return (mOwn ? "Qin_VaryingTex[" : "gl_TexCoord[") + std::to_string(stage) + "]";
    }
    // In core mode the fog values live in the common block as GlFogcolor, GlFogdensity and so on,
    // so Fog("end") gives GlFogend; in legacy mode it gives gl_Fog.end.
    std::string Fog(const char* member) const { return (mCore ? "GlFog" : "gl_Fog.") + std::string(member); }
    // Core mode indexes the pixel block's arrays, as TextureStageConstant[3]. Legacy mode uses one
    // loose uniform per stage with the number appended, as TextureStageConstant3, which PrepareArg
    // and ColorStatement declare under the same names.
    std::string Indexed(const char* name, int stage) const
    {
        return mCore ? std::string(name) + "[" + std::to_string(stage) + "]" : name + std::to_string(stage);
    }

    bool Stage(int i);
    bool ColorStatement(int i, const FragmentStageKey& stage, bool whole, const char* R, bool* alphaOnePrepared);
    bool AlphaStatement(int i, const FragmentStageKey& stage, const char* R, bool alphaOnePrepared);
    bool PrepareArg(int stage, int slot, bool colorArg, std::uint8_t arg, bool whole);
    std::string TexSample(int stage, std::uint8_t settings, const std::string& bias, const std::string& suffix);
    void DeclareSampler(int stage, std::uint8_t settings);
    void RequestSample(int stage) { mRequestedSamples |= 1u << stage; }

    // Held by reference, so the key must outlive the writer; GenerateProgram keeps both within one
    // call.
    const FragmentShaderConfig& mKey;
    bool mCore, mOwn;
    TextBuffer mDeclarations;
    TextBuffer mHead;
    TextBuffer mBody;
    bool mTextureFactorDeclared = false;
    // Each mask holds one bit per stage, bit i for stage i, so declarations, samples and bump
    // rotations are written once per stage however many arguments need them.
    unsigned mConstantsDeclared = 0;
    unsigned mSamplersDeclared = 0;
    unsigned mRequestedSamples = 0;
    unsigned mSamplesWritten = 0;
    unsigned mBumpUniformsDeclared = 0;
    unsigned mBumpApplied = 0;
    bool mBumpPixelDeclared = false;
};

// Among the common block's std140 members are the fog values that Fog() names in core mode and
// AlphaRef, which the alpha test reads.
const char* const kCommonBlock = "layout(std140) uniform CommonVariables {\n\tvec4 PositionFix;\n\tvec4 GlFogcolor;\n"
                                 "\tfloat GlFogdensity;\n\tfloat GlFogend;\n\tfloat GlFogscale;\n\tfloat AlphaRef;\n"
                                 "\tvec4 ClipPlanes[6];\n};\n\n";
// Eight-entry arrays indexed per stage through Indexed(); legacy mode declares the same values as
// loose uniforms instead.
const char* const kPixelBlock = "layout(std140) uniform FixedPipelinePixelOnly {\n\tvec4 TextureStageConstant[8];\n"
                                "\tvec4 TextureFactor;\n\tvec4 LuminanceScaleOffset[8];\n\tvec4 BumpEnvMap[8];\n};\n\n";

bool IsBump(std::uint8_t op)
{
    return op == kOpBumpEnvMap || op == kOpBumpEnvMapLuminance;
}

// The first call for a stage fixes its sampler type: sampler3D when the settings mark a volume
// texture, otherwise sampler2D. Later calls for that stage return at once.
void FragmentWriter::DeclareSampler(int stage, std::uint8_t settings)
{
    if (mSamplersDeclared & (1u << stage))
        return;
    mSamplersDeclared |= 1u << stage;
    mDeclarations.AddText("uniform sampler%uD PSampler%d;\n", (settings & kTextureVolume) ? 3u : 2u, stage);
}

// Builds a sampling expression from the stage's coordinates, appending `bias` to the coordinates
// where the form allows. It then reshapes the result by the format field and appends `suffix`, a
// swizzle. For example, stage 2, untransformed 2D, legacy mode and no bias gives texture2D(
// PSampler2, gl_TexCoord[2].rg ).
std::string FragmentWriter::TexSample(int stage, std::uint8_t settings, const std::string& bias,
                                      const std::string& suffix)
{
    DeclareSampler(stage, settings);
    std::string C = Coordinates(stage);
    const char* c = C.c_str();
    const char* b = bias.c_str();
    bool volume = settings & kTextureVolume;
    // Core GLSL picks the sampler's dimension from the overloaded texture(); legacy GLSL needs
    // texture2D or texture3D.
    const char* f2 = mCore ? "" : "2D";
    const char* f3 = mCore ? "" : "3D";
    std::string expression;
    // The fallback form, used after logging a count and projection pair that has no meaning; it
    // keeps the bias.
    auto plain2D = [&] { return "texture" + std::string(f2) + "( PSampler" + std::to_string(stage) + ", " + C + ".rg" + bias + " )"; };
    char line[512];
    // Transformed volume textures take this branch except for an unprojected count of three and a
    // projected count of four. The count switch below gives those two the same three-coordinate
    // forms. The bias is not appended in this branch.
    if (volume && (settings & kTextureTransformed) && !((settings & kTextureCountMask) == 2 && !(settings & kTextureProjected)) &&
        !((settings & kTextureCountMask) == 3 && (settings & kTextureProjected))) {
        // A volume texture takes three coordinates whatever the transform's
        // count: the 2D forms of the other counts would not compile.
        if (settings & kTextureProjected)
            std::snprintf(line, sizeof line, "texture%sProj( PSampler%d, %s )", f3, stage, c);
        else
            std::snprintf(line, sizeof line, "texture%s( PSampler%d, %s.rgb )", f3, stage, c);
        expression = line;
    } else if (!(settings & kTextureTransformed)) {
        if (volume)
            std::snprintf(line, sizeof line, "texture%s( PSampler%d, %s.rgb%s )", f3, stage, c, b);
        else
            std::snprintf(line, sizeof line, "texture%s( PSampler%d, %s.rg%s )", f2, stage, c, b);
        expression = line;
    } else {
        if (!bias.empty())
            Qin_Log(QIN_LOG_WARNING, "Texture transform flags used with texture bias! Untested, probably wrong! Make "
                                     "sure it's rendered correctly!");
        // The count field holds one less than the coordinate count, so field values 0 to 3 mean 1
        // to 4 coordinates.
        int count = (settings & kTextureCountMask) + 1;
        bool projected = settings & kTextureProjected;
        if (!projected) {
            switch (count) {
            // A single coordinate is widened with a zero second coordinate.
            case 1: std::snprintf(line, sizeof line, "texture%s( PSampler%d, vec2( %s.r, 0.0 )%s )", f2, stage, c, b); break;
            case 3:
                if (volume)
                    std::snprintf(line, sizeof line, "texture%s( PSampler%d, %s.rgb )", f3, stage, c);
                else
                    std::snprintf(line, sizeof line, "texture%s( PSampler%d, %s.rg%s )", f2, stage, c, b);
                break;
            case 4:
                Qin_Log(QIN_LOG_ERROR, "COUNT4 without PROJECTED in texture settings!");
                std::snprintf(line, sizeof line, "%s", plain2D().c_str());
                break;
            default: std::snprintf(line, sizeof line, "texture%s( PSampler%d, %s.rg%s )", f2, stage, c, b); break;
            }
        } else {
            switch (count) {
            case 1:
                Qin_Log(QIN_LOG_ERROR, "COUNT1|PROJECTED in texture settings!");
                std::snprintf(line, sizeof line, "%s", plain2D().c_str());
                break;
            case 2:
                // Projection divides by the last component, so vec3( r, 0, g ) samples at ( r / g,
                // 0 ).
                std::snprintf(line, sizeof line, "texture%sProj( PSampler%d, vec3( %s.r, 0.0, %s.g ) )", f2, stage, c,
                              c);
                break;
            case 3:
                // A projected count of three divides by the third coordinate.
                std::snprintf(line, sizeof line, "texture%s( PSampler%d, ( %s.rg / %s.b )%s )", f2, stage, c, c, b);
                break;
            default:
                // For a projected count of four, a volume texture divides its first three
                // coordinates by the fourth inside textureProj. A 2D texture divides rg by a
                // explicitly.
                if (volume)
                    std::snprintf(line, sizeof line, "texture%sProj( PSampler%d, %s )", f3, stage, c);
                else
                    std::snprintf(line, sizeof line, "texture%s( PSampler%d, ( %s.rg / %s.a )%s )", f2, stage, c, c,
                                  b);
                break;
            }
        }
        expression = line;
    }
    const char* x = expression.c_str();
    const char* s = suffix.c_str();
    char wrapped[640];
    // The format field, taken from the bits above kTextureFormatShift, reshapes single- and
    // two-channel samples. A value of 1 puts the red channel in alpha under white; 2 spreads red
    // over rgb with alpha one; 3 spreads red over rgb and takes alpha from green. Other values
    // pass through, and the suffix then swizzles the reshaped vec4.
    switch (settings >> kTextureFormatShift) {
    case 1: std::snprintf(wrapped, sizeof wrapped, "vec4( 1.0, 1.0, 1.0, %s.r )%s", x, s); break;
    case 2: std::snprintf(wrapped, sizeof wrapped, "vec4( %s.rrr, 1.0 )%s", x, s); break;
    case 3: std::snprintf(wrapped, sizeof wrapped, "vec4( %s.rrrg )%s", x, s); break;
    default: std::snprintf(wrapped, sizeof wrapped, "%s%s", x, s); break;
    }
    return wrapped;
}

// Writes one assignment to StageArg<slot>; for an unknown source it reports false and writes
// nothing. `whole` applies only to colour arguments and then fills all four components at once.
// For example, a colour argument in slot 1, not whole, selecting diffuse with alpha replication
// and complement, gives StageArg1.rgb = ( vec3( 1.0 ) - gl_Color.aaa ); in legacy mode.
bool FragmentWriter::PrepareArg(int stage, int slot, bool colorArg, std::uint8_t arg, bool whole)
{
    whole = whole && colorArg;
    bool replicate = arg & kArgAlphaReplicate;
    const char* destination = whole ? "" : (colorArg ? ".rgb" : ".a");
    const char* swizzle = whole ? (replicate ? ".aaaa" : "") : (colorArg ? (replicate ? ".aaa" : ".rgb") : ".a");
    std::uint8_t source = arg & kArgSelectMask;
    std::uint8_t settings = mKey.stages[stage].textureSettings;
    // A colour argument that reads the texture of a stage following a bump stage samples inline
    // with the rotated offset. The offset is computed in the body and cannot go into the shared
    // texSample in the head. Alpha arguments of that stage still use the plain sample.
    bool bumped = colorArg && source == kArgTexture && stage > 0 && (settings & kTextureSampled) &&
                  IsBump(mKey.stages[stage - 1].colorOp);
    bool luminance = bumped && mKey.stages[stage - 1].colorOp == kOpBumpEnvMapLuminance;
    if (bumped && !(mBumpApplied & (1u << stage))) {
        // The bump map's offset, rotated by the previous stage's matrix,
        // once for the stage however many arguments sample it.
        mBumpApplied |= 1u << stage;
        // bumpEnvMapPixel already holds the previous stage's arg1, written by its bump case in
        // ColorStatement. With that stage's matrix M, rg becomes r * M.rg + g * M.ba; for example
        // M = ( 1, 0, 0, 1 ) passes the offset through unchanged.
        std::string M = Indexed("BumpEnvMap", stage - 1);
        mBody.AddText("\tbumpEnvMapPixel.rg = bumpEnvMapPixel.rr * %s.rg + bumpEnvMapPixel.gg * %s.ba;\n", M.c_str(),
                      M.c_str());
        if (luminance) {
            std::string L = Indexed("LuminanceScaleOffset", stage - 1);
            // The luminance variant scales b by L.r and adds L.g; the sample is then multiplied by
            // that value.
            mBody.AddText("\tbumpEnvMapPixel.b = bumpEnvMapPixel.b * %s.r + %s.g;\n", L.c_str(), L.c_str());
        }
    }
    std::string value;
    switch (source) {
    case kArgDiffuse: value = std::string(Diffuse()) + swizzle; break;
    // Stage 0 reads diffuse directly, which is also the value currentRegister starts with.
    case kArgCurrent: value = std::string(stage == 0 ? Diffuse() : "currentRegister") + swizzle; break;
    case kArgTexture:
        if (!(settings & kTextureSampled)) {
            // A texture argument of a stage without a sampled texture reads diffuse instead.
            value = std::string(Diffuse()) + swizzle;
        } else if (bumped) {
            value = TexSample(stage, settings, " + bumpEnvMapPixel.rg", swizzle);
            if (luminance)
                value += " * bumpEnvMapPixel.b";
        } else {
            RequestSample(stage);
            value = "texSample" + std::to_string(stage) + swizzle;
        }
        break;
    case kArgTFactor:
        // Core mode finds TextureFactor in the pixel block; legacy mode declares the loose uniform
        // once.
        if (!mCore && !mTextureFactorDeclared)
            mDeclarations.AddText("uniform vec4 TextureFactor;\n");
        mTextureFactorDeclared = true;
        value = std::string("TextureFactor") + swizzle;
        break;
    case kArgSpecular: value = std::string(Specular()) + swizzle; break;
    case kArgTemp: value = std::string("tempRegister") + swizzle; break;
    case kArgConstant:
        if (!mCore && !(mConstantsDeclared & (1u << stage)))
            mDeclarations.AddText("uniform vec4 TextureStageConstant%d;\n", stage);
        mConstantsDeclared |= 1u << stage;
        value = Indexed("TextureStageConstant", stage) + swizzle;
        break;
    default:
        Qin_Log(QIN_LOG_ERROR, "Unrecognized texture stage arg type ( %u ) in texture stage %d!", unsigned(source),
                stage);
        return false;
    }
    if (arg & kArgComplement) {
        const char* one = whole ? "( vec4( 1.0 ) - " : (colorArg ? "( vec3( 1.0 ) - " : "( 1.0 - ");
        mBody.AddText("\tStageArg%d%s = %s%s );\n", slot, destination, one, value.c_str());
    } else {
        mBody.AddText("\tStageArg%d%s = %s;\n", slot, destination, value.c_str());
    }
    return true;
}

// Writes the colour statement of stage i into register R, preparing the arguments it reads first.
// When `whole` is set the statement covers all four components, so the stage's alpha needs no
// separate statement. For an operation it does not build it logs and returns false; text already
// added stays, but Generate then returns an empty program.
bool FragmentWriter::ColorStatement(int i, const FragmentStageKey& stage, bool whole, const char* R,
                                    bool* alphaOnePrepared)
{
    const char* S = whole ? "" : ".rgb";
    const char* vecN = whole ? "vec4" : "vec3";
    std::string a1 = std::string("StageArg1") + S;
    std::string a2 = std::string("StageArg2") + S;
    std::string a0 = std::string("StageArg0") + S;
    auto args12 = [&] {
        return PrepareArg(i, 1, true, stage.colorArg1, whole) && PrepareArg(i, 2, true, stage.colorArg2, whole);
    };
    auto assign = [&](const std::string& expression) { mBody.AddText("\t%s%s = %s;\n", R, S, expression.c_str()); };
    std::string T = "texSample" + std::to_string(i);
    switch (stage.colorOp) {
    case kOpSelectArg1:
        if (!PrepareArg(i, 1, true, stage.colorArg1, whole))
            return false;
        assign(a1);
        return true;
    case kOpSelectArg2:
        if (!PrepareArg(i, 2, true, stage.colorArg2, whole))
            return false;
        assign(a2);
        return true;
    case kOpModulate: if (!args12()) return false; assign(a1 + " * " + a2); return true;
    case kOpModulate2x: if (!args12()) return false; assign("2.0 * " + a1 + " * " + a2); return true;
    case kOpModulate4x: if (!args12()) return false; assign("4.0 * " + a1 + " * " + a2); return true;
    case kOpAdd: if (!args12()) return false; assign(a1 + " + " + a2); return true;
    case kOpAddSigned:
        if (!args12())
            return false;
        assign(a1 + " + " + a2 + " - " + vecN + "( 0.5 )");
        return true;
    case kOpAddSigned2x:
        if (!args12())
            return false;
        assign("2.0 * ( " + a1 + " + " + a2 + " - " + vecN + "( 0.5 ) )");
        return true;
    case kOpSubtract: if (!args12()) return false; assign(a1 + " - " + a2); return true;
    case kOpAddSmooth:
        if (!args12())
            return false;
        assign(a1 + " + ( " + a2 + " * ( " + vecN + "( 1.0 ) - " + a1 + " ) )");
        return true;
    case kOpBlendDiffuseAlpha: {
        if (!args12())
            return false;
        std::string d = std::string(Diffuse()) + ".a";
        assign("( " + a1 + " * " + d + " ) + ( " + a2 + " * ( 1.0 - " + d + " ) )");
        return true;
    }
    case kOpBlendTextureAlpha: {
        if (!args12())
            return false;
        std::string t = T + ".a";
        if (stage.textureSettings & kTextureSampled)
            RequestSample(i);
        else
            t = std::string(Diffuse()) + ".a";
        assign("( " + a1 + " * " + t + " ) + ( " + a2 + " * ( 1.0 - " + t + " ) )");
        return true;
    }
    case kOpBlendCurrentAlpha:
        if (!args12())
            return false;
        assign(a1 + " * currentRegister.a + " + a2 + " * ( 1.0 - currentRegister.a )");
        return true;
    case kOpModulateAlphaAddColor:
    case kOpModulateColorAddAlpha:
    case kOpModulateInvAlphaAddColor:
    case kOpModulateInvColorAddAlpha: {
        // These operations also read arg1's alpha, so StageArg1.a is prepared from the alpha
        // argument before the colour arguments fill .rgb. alphaOnePrepared then stops
        // AlphaStatement from writing StageArg1.a a second time.
        if (!PrepareArg(i, 1, false, stage.alphaArg1, false) || !args12())
            return false;
        *alphaOnePrepared = true;
        const char* expression = stage.colorOp == kOpModulateAlphaAddColor
                                     ? "StageArg1.rgb + StageArg1.a * StageArg2.rgb"
                                 : stage.colorOp == kOpModulateColorAddAlpha
                                     ? "StageArg1.rgb * StageArg2.rgb + StageArg1.a"
                                 : stage.colorOp == kOpModulateInvAlphaAddColor
                                     ? "( 1.0 - StageArg1.a ) * StageArg2.rgb + StageArg1.rgb"
                                     : "( vec3( 1.0 ) - StageArg1.rgb ) * StageArg2.rgb + StageArg1.a";
        mBody.AddText("\t%s.rgb = %s;\n", R, expression);
        return true;
    }
    case kOpBumpEnvMap:
    case kOpBumpEnvMapLuminance:
        // A bump stage writes nothing to R; it keeps arg1 in bumpEnvMapPixel for the next stage's
        // texture argument. In legacy mode it declares its matrix and luminance uniforms under its
        // own number, which is the stage - 1 that PrepareArg indexes from the next stage.
        if (!mCore) {
            unsigned bit = 1u << i;
            if (!(mBumpUniformsDeclared & bit)) {
                if (stage.colorOp == kOpBumpEnvMapLuminance)
                    mDeclarations.AddText("uniform vec4 LuminanceScaleOffset%d;\n", i);
                mDeclarations.AddText("uniform vec4 BumpEnvMap%d;\n", i);
                mBumpUniformsDeclared |= bit;
            }
        }
        if (!PrepareArg(i, 1, true, stage.colorArg1, false))
            return false;
        if (!mBumpPixelDeclared)
            mBody.AddText("\tvec4 bumpEnvMapPixel;\n");
        mBumpPixelDeclared = true;
        mBody.AddText("\tbumpEnvMapPixel.rgb = StageArg1.rgb;\n");
        return true;
    case kOpDotProduct3:
        // For example, both arguments at ( 1.0, 0.5, 0.5 ) give dot( ( 0.5, 0, 0 ), ( 0.5, 0, 0 )
        // ) = 0.25. Times 4 that is 1.0, copied to every component written.
        if (!args12())
            return false;
        // Both arguments are signed values scaled to -1..1 before the sum.
        assign(std::string(vecN) + "( 4.0 * dot( StageArg1.rgb - vec3( 0.5 ), StageArg2.rgb - vec3( 0.5 ) ) )");
        return true;
    // Arg0 is prepared after arg1 and arg2. MultiplyAdd gives arg1 + arg2 * arg0, and Lerp below
    // blends arg2 and arg0 by arg1.
    case kOpMultiplyAdd:
        if (!args12() || !PrepareArg(i, 0, true, stage.colorArg0, whole))
            return false;
        assign(a1 + " + " + a2 + " * " + a0);
        return true;
    case kOpLerp:
        if (!args12() || !PrepareArg(i, 0, true, stage.colorArg0, whole))
            return false;
        assign(a1 + " * " + a2 + " + ( " + vecN + "( 1.0 ) - " + a1 + " ) * " + a0);
        return true;
    case kOpBlendFactorAlpha:
    case kOpBlendTextureAlphaPM:
    case kOpPremodulate:
        Qin_Log(QIN_LOG_ERROR,
                "This operation ( %u ) is not implemented in fixed pipeline emulation fragment shader compiler. Add it.",
                unsigned(stage.colorOp));
        return false;
    default:
        Qin_Log(QIN_LOG_ERROR, "Unknown color operation ( %u ) while preparing fixed pipeline emulation fragment shader!",
                unsigned(stage.colorOp));
        return false;
    }
}

// Writes the alpha of R for a stage whose colour statement did not already cover it. A disabled
// alpha operation leaves R's alpha as it was. The colour-only operations, and those not built for
// alpha, are refused with a log.
bool FragmentWriter::AlphaStatement(int i, const FragmentStageKey& stage, const char* R, bool alphaOnePrepared)
{
    std::uint8_t op = stage.alphaOp;
    if (op == kOpDisable)
        return true;
    if (op == kOpBlendDiffuseAlpha || op == kOpBlendFactorAlpha || op == kOpBlendTextureAlphaPM ||
        op == kOpPremodulate || op == kOpDotProduct3) {
        Qin_Log(QIN_LOG_ERROR,
                "This operation ( %u ) is not implemented for alpha in fixed pipeline emulation fragment shader "
                "compiler. Add it.",
                unsigned(op));
        return false;
    }
    if (op < kOpSelectArg1 || op > kOpLerp || (op >= kOpModulateAlphaAddColor && op <= kOpBumpEnvMapLuminance)) {
        Qin_Log(QIN_LOG_ERROR, "Unknown alpha operation ( %u ) while preparing fixed pipeline emulation fragment shader!",
                unsigned(op));
        return false;
    }
    // arg1 is skipped when the colour statement already set StageArg1.a from the same alpha
    // argument.
    auto one = [&] { return alphaOnePrepared || PrepareArg(i, 1, false, stage.alphaArg1, false); };
    auto two = [&] { return PrepareArg(i, 2, false, stage.alphaArg2, false); };
    auto assign = [&](const std::string& expression) { mBody.AddText("\t%s.a = %s;\n", R, expression.c_str()); };
    switch (op) {
    case kOpSelectArg1: if (!one()) return false; assign("StageArg1.a"); return true;
    case kOpSelectArg2: if (!two()) return false; assign("StageArg2.a"); return true;
    default: break;
    }
    // Every remaining operation reads both arguments; MultiplyAdd and Lerp also prepare arg0.
    if (!one() || !two())
        return false;
    switch (op) {
    case kOpModulate: assign("StageArg1.a * StageArg2.a"); break;
    case kOpModulate2x: assign("2.0 * StageArg1.a * StageArg2.a"); break;
    case kOpModulate4x: assign("4.0 * StageArg1.a * StageArg2.a"); break;
    case kOpAdd: assign("StageArg1.a + StageArg2.a"); break;
    case kOpAddSigned: assign("StageArg1.a + StageArg2.a - 0.5"); break;
    case kOpAddSigned2x: assign("2.0 * ( StageArg1.a + StageArg2.a - 0.5 )"); break;
    case kOpSubtract: assign("StageArg1.a - StageArg2.a"); break;
    case kOpAddSmooth: assign("StageArg1.a + ( StageArg2.a * ( 1.0 - StageArg1.a ) )"); break;
    case kOpBlendTextureAlpha: {
        std::string t = "texSample" + std::to_string(i) + ".a";
        if (stage.textureSettings & kTextureSampled)
            RequestSample(i);
        else
            t = std::string(Diffuse()) + ".a";
        assign("( StageArg1.a * " + t + " ) + ( StageArg2.a * ( 1.0 - " + t + " ) )");
        break;
    }
    case kOpBlendCurrentAlpha: assign("StageArg1.a * currentRegister.a + StageArg2.a * ( 1.0 - currentRegister.a )"); break;
    case kOpMultiplyAdd:
        if (!PrepareArg(i, 0, false, stage.alphaArg0, false))
            return false;
        assign("StageArg1.a + StageArg2.a * StageArg0.a");
        break;
    case kOpLerp:
        if (!PrepareArg(i, 0, false, stage.alphaArg0, false))
            return false;
        assign("StageArg1.a * StageArg2.a + ( 1.0 - StageArg1.a ) * StageArg0.a");
        break;
    default: break;
    }
    return true;
}

// Writes stage i's statements, sending the result to tempRegister when the result argument selects
// temp and to currentRegister otherwise. `whole` needs equal colour and alpha operations and equal
// first and second arguments, outside the colour-only range. For example, colour and alpha both
// Modulate of texture and diffuse give the single line currentRegister = StageArg1 * StageArg2;
// with no alpha statement.
bool FragmentWriter::Stage(int i)
{
    const FragmentStageKey& stage = mKey.stages[i];
    mBody.AddText("\n\t// Texture stage %d\n", i);
    const char* R = (stage.resultArg & kArgSelectMask) == kArgTemp ? "tempRegister" : "currentRegister";
    bool special = (stage.colorOp >= kOpModulateAlphaAddColor && stage.colorOp <= kOpBumpEnvMapLuminance);
    bool whole = !special && stage.colorOp == stage.alphaOp && stage.colorArg1 == stage.alphaArg1 &&
                 stage.colorArg2 == stage.alphaArg2;
    if (stage.colorOp < kOpSelectArg1 || stage.colorOp > kOpLerp) {
        Qin_Log(QIN_LOG_ERROR, "Unknown color operation ( %u ) while preparing fixed pipeline emulation fragment shader!",
                unsigned(stage.colorOp));
        return false;
    }
    bool alphaOnePrepared = false;
    if (!ColorStatement(i, stage, whole, R, &alphaOnePrepared))
        return false;
    if (!whole && !AlphaStatement(i, stage, R, alphaOnePrepared))
        return false;
    return true;
}

// Stages are processed in order up to the first one whose colour operation is disabled, at most
// eight; later stages are ignored. If any stage fails, the whole result is empty.
std::string FragmentWriter::Generate()
{
    mDeclarations.AddText("%s", mCore ? "#version 150\n" : "");
    mDeclarations.AddText("\n// Fixed function fragment shader for Qin\n\n");
    if (mCore)
        mDeclarations.AddText("%s%s", kCommonBlock, kPixelBlock);
    if (mOwn) {
        const char* q = mCore ? "in" : "varying";
        mDeclarations.AddText("%s vec4 Qin_VaryingColor[2];\n%s vec4 Qin_VaryingTex[10];\n%s float Qin_VaryingFog;\n",
                              q, q, q);
    }

    // The StageArg variables are declared only when stage 0 runs, since no statement uses them
    // otherwise.
    bool anyStage = mKey.stages[0].colorOp != kOpDisable;
    // The temp register is declared only when some processed stage reads it or sends its result
    // there.
    bool usesTemp = false;
    for (int i = 0; i < 8 && mKey.stages[i].colorOp != kOpDisable; ++i) {
        const FragmentStageKey& s = mKey.stages[i];
        for (std::uint8_t arg : {s.colorArg0, s.colorArg1, s.colorArg2, s.alphaArg0, s.alphaArg1, s.alphaArg2,
                                 s.resultArg})
            usesTemp = usesTemp || (arg & kArgSelectMask) == kArgTemp;
    }
    for (int i = 0; i < 8 && mKey.stages[i].colorOp != kOpDisable; ++i)
        if (!Stage(i))
            return std::string();

    mHead.AddText("\nvoid main( void )\n{\n");
    if (anyStage)
        mHead.AddText("\tvec4 StageArg1;\n\tvec4 StageArg2;\n\tvec4 StageArg0;\n");
    mHead.AddText("\tvec4 currentRegister = %s;\n", Diffuse());
    // The temporary register starts at zero for every pixel.
    if (usesTemp)
        mHead.AddText("\tvec4 tempRegister = vec4( 0.0 );\n");
    // Each sample the body requested is declared once, in stage order, with that stage's settings
    // and no bias or suffix; statements swizzle texSampleN themselves.
    for (int i = 0; i < 8; ++i) {
        if (!(mRequestedSamples & (1u << i)))
            continue;
        if (!mSamplesWritten)
            mHead.AddText("\n\t// Required texture samples\n");
        mSamplesWritten |= 1u << i;
        std::string sample = TexSample(i, mKey.stages[i].textureSettings, "", "");
        mHead.AddText("\tvec4 texSample%d = %s;\n", i, sample.c_str());
    }

    mBody.AddText("\n");
    if (mKey.flags & kFragmentKeyFog) {
        const char* c = mOwn ? "Qin_VaryingFog" : "gl_FogFragCoord";
        std::string density = Fog("density");
        // The fog mode sits in two bits above kFragmentKeyTableFogShift, and unmatched modes use
        // the fog coordinate itself as the factor. With linear fog, for example end 100, scale
        // 0.02 and coordinate 75 give ( 100 - 75 ) * 0.02 = 0.5. A factor of 1 keeps the stage
        // colour; 0 gives the fog colour.
        switch ((mKey.flags >> kFragmentKeyTableFogShift) & 3) {
        case kFogExp: mBody.AddText("\tfloat fogFactor = exp( -%s * %s );\n", c, density.c_str()); break;
        case kFogExp2:
            mBody.AddText("\tfloat fogFactor = exp( -( %s * %s ) * ( %s * %s ) );\n", c, density.c_str(), c,
                          density.c_str());
            break;
        case kFogLinear:
            mBody.AddText("\tfloat fogFactor = ( %s - %s ) * %s;\n", Fog("end").c_str(), c, Fog("scale").c_str());
            break;
        default: mBody.AddText("\tfloat fogFactor = %s;\n", c); break;
        }
        mBody.AddText("\tcurrentRegister.rgb = mix( %s.rgb, currentRegister.rgb, clamp( fogFactor, 0.0, 1.0 ) );\n",
                      Fog("color").c_str());
    }
    // Specular is added after the fog mix, so fog does not scale it.
    if (mKey.flags & kFragmentKeySpecular)
        mBody.AddText("\tcurrentRegister.rgb += %s.rgb;\n", Specular());
    // Indexed by alphaFunction - kGLNever, the lines follow the order never, less, equal,
    // less-or-equal, greater, not-equal, greater-or-equal. Each line discards when its comparison
    // fails; never discards every pixel and needs no AlphaRef.
    static const char* const kTests[] = {"\tdiscard;\n",
                                         "\tif( currentRegister.a >= AlphaRef ) discard;\n",
                                         "\tif( currentRegister.a != AlphaRef ) discard;\n",
                                         "\tif( currentRegister.a > AlphaRef ) discard;\n",
                                         "\tif( currentRegister.a <= AlphaRef ) discard;\n",
                                         "\tif( currentRegister.a == AlphaRef ) discard;\n",
                                         "\tif( currentRegister.a < AlphaRef ) discard;\n"};
    // Functions at or past kGLAlways, or below kGLNever, write no test.
    if (mKey.alphaFunction >= kGLNever && mKey.alphaFunction < kGLAlways) {
        if (!mCore && mKey.alphaFunction != kGLNever)
            mDeclarations.AddText("uniform float AlphaRef;\n");
        mBody.AddText("%s", kTests[mKey.alphaFunction - kGLNever]);
    }
    // GLSL 150 core has no gl_FragColor, so core mode declares its own output.
    if (mCore) {
        mDeclarations.AddText("out vec4 FragColor;\n");
        mBody.AddText("\tFragColor = currentRegister;\n");
    } else {
        mBody.AddText("\tgl_FragColor = currentRegister;\n");
    }
    mBody.AddText("}\n\n");
    std::string text = mDeclarations.Text();
    text += mHead.Text();
    text += mBody.Text();
    return text;
}

} // namespace

// Uses a fresh writer per call, since its masks and buffers accumulate. An empty result means the
// key asked for an operation that is not built.
std::string FragmentShaderCompiler::GenerateProgram(const FragmentShaderConfig& key)
{
    FragmentWriter writer(key);
    return writer.Generate();
}
