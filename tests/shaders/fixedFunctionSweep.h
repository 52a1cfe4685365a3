// The fixed-function keys the GLSL checks sweep, one table for every check:
// each colour and alpha operation, COMPLEMENT and ALPHAREPLICATE, TEMP
// results, bump stages, coordinate transforms, projections and counts,
// volume textures and format classes, the fog modes, 0 to 8 lights of each
// kind, coordinate sources and generation, 0 to 3 blend weights, clip
// planes and pre-transformed positions. Keys come from the analysis of a
// device state, as the device makes them.
#pragma once

#include "d3d9/shaders/fixedFunction.h"

#include <string>
#include <vector>

namespace ffsweep {

// Direct3D values the table speaks in.
enum : std::uint32_t {
    // Values count up from kDisable = 1 to kLerp = 26 in declaration order, so the log's operation
    // 17 is kPremodulate; inserting a name would shift every later value and the case names built
    // from them.
    kDisable = 1, kSelectArg1, kSelectArg2, kModulate, kModulate2x, kModulate4x, kAdd, kAddSigned, kAddSigned2x,
    kSubtract, kAddSmooth, kBlendDiffuseAlpha, kBlendTextureAlpha, kBlendFactorAlpha, kBlendTextureAlphaPM,
    kBlendCurrentAlpha, kPremodulate, kModulateAlphaAddColor, kModulateColorAddAlpha, kModulateInvAlphaAddColor,
    kModulateInvColorAddAlpha, kBumpEnvMap, kBumpEnvMapLuminance, kDotProduct3, kMultiplyAdd, kLerp,
};
// Argument sources occupy the low bits; kComplement and kAlphaReplicate are ORed onto them, as the
// arg cases do.
enum : std::uint32_t { kDiffuse = 0, kCurrent, kTexture, kTFactor, kSpecular, kTemp, kConstant };
constexpr std::uint32_t kComplement = 0x10;
constexpr std::uint32_t kAlphaReplicate = 0x20;

struct VertexCase {
    std::string name;
    VertexShaderConfig key;
};
// supported is the expected outcome: a generated text when true, an empty one when false.
struct FragmentCase {
    std::string name;
    FragmentShaderConfig key;
    bool supported;
};

// A declaration of position, normal, diffuse, specular and sets 0 and 1.
inline FixedFunctionState BaseState()
{
    FixedFunctionState state = FixedFunctionState::Defaults();
    // Each row is a usage and its index; the pretransformed case swaps row 0's usage for 9, and
    // position_only keeps only row 0 by lowering the count.
    const std::uint8_t attributes[][2] = {{0, 0}, {3, 0}, {10, 0}, {10, 1}, {5, 0}, {5, 1}, {1, 0}};
    state.attributeCount = 7;
    for (int i = 0; i < 7; ++i) {
        state.attributes[i][0] = attributes[i][0];
        state.attributes[i][1] = attributes[i][1];
    }
    // Every texture is bound with resource type 3 and format 21; the volume cases switch the type
    // to 4 and the format cases change only texture 0.
    for (int i = 0; i < 8; ++i)
        state.textures[i] = {true, 3, 21};
    return state;
}

// core is passed as both of the analysis's last two flags; order matters, since the journal sample
// takes case 3, which is point0.
inline std::vector<VertexCase> VertexCases(bool core)
{
    std::vector<VertexCase> cases;
    auto add = [&](const std::string& name, const FixedFunctionState& state, int spot = 0, int directional = 0,
                   int point = 0) {
        VertexCase c{name, {}};
        c.key.AnalyzeDeviceState(state, spot, directional, point, core, core);
        cases.push_back(c);
    };
    FixedFunctionState plain = BaseState();
    plain.lighting = 0;
    add("unlit", plain);
    // Zero lights makes spot0, directional0 and point0 the same state, differing only in name.
    for (int lights = 0; lights <= 8; ++lights) {
        FixedFunctionState lit = BaseState();
        add("spot" + std::to_string(lights), lit, lights, 0, 0);
        add("directional" + std::to_string(lights), lit, 0, lights, 0);
        add("point" + std::to_string(lights), lit, 0, 0, lights);
    }
    FixedFunctionState mixed = BaseState();
    mixed.localViewer = 1;
    mixed.normalizeNormals = 1;
    add("mixed_lights_local_viewer", mixed, 2, 3, 3);
    FixedFunctionState sources = BaseState();
    sources.ambientMaterialSource = 1;
    sources.emissiveMaterialSource = 2;
    sources.diffuseMaterialSource = 2;
    sources.specularMaterialSource = 1;
    add("material_sources", sources, 0, 1, 0);
    // The key was built when add ran, so changing sources afterwards leaves the previous case as
    // it was.
    sources.colorVertex = 0;
    add("material_sources_no_colorvertex", sources, 0, 1, 0);
    for (std::uint32_t fog = 0; fog < 4; ++fog) {
        FixedFunctionState fogged = BaseState();
        fogged.fogEnable = 1;
        fogged.fogVertexMode = fog;
        add("vertexfog" + std::to_string(fog), fogged, 0, 1, 0);
        fogged.rangeFogEnable = 1;
        add("rangefog" + std::to_string(fog), fogged);
        // Table fog mode is never 0 in the tablefog cases: fog 0 gives mode 1, the others keep
        // their own; range fog stays set from the case before.
        fogged.fogTableMode = fog ? fog : 1;
        add("tablefog" + std::to_string(fog), fogged);
    }
    for (std::uint32_t blend = 0; blend <= 3; ++blend) {
        FixedFunctionState blended = BaseState();
        blended.vertexBlend = blend;
        blended.fogEnable = 1;
        blended.fogVertexMode = 3;
        add("blend" + std::to_string(blend), blended, 1, 1, 1);
        // Sets bits 0 to 5, six planes.
        blended.clipPlaneEnable = 0x3F;
        add("blend_clip" + std::to_string(blend), blended, 0, 1, 0);
    }
    // Names use the decimal mask: clip1, clip5 and clip63.
    for (std::uint32_t planes : {1u, 0x5u, 0x3Fu}) {
        FixedFunctionState clipped = BaseState();
        clipped.clipPlaneEnable = planes;
        add("clip" + std::to_string(planes), clipped, 0, 1, 0);
    }
    FixedFunctionState transformed = BaseState();
    transformed.attributes[0][0] = 9; // POSITIONT
    transformed.fogEnable = 1;
    transformed.fogVertexMode = 2;
    add("pretransformed", transformed, 0, 2, 0);
    // Keeps vertex fog mode 2 and adds table fog mode 3, with no lights.
    transformed.fogTableMode = 3;
    add("pretransformed_tablefog", transformed);
    for (std::uint32_t mode = 1; mode <= 4; ++mode) {
        FixedFunctionState generated = BaseState();
        for (int stage = 0; stage < 3; ++stage) {
            generated.stages[stage].colorOp = kModulate;
            // The generation mode sits in the upper 16 bits and the set, equal to the stage, in
            // the lower: mode 3 at stage 1 gives 0x30001.
            generated.stages[stage].texCoordIndex = (mode << 16) | std::uint32_t(stage);
            generated.stages[stage].textureTransformFlags = stage == 1 ? 2 : 0;
        }
        add("generation" + std::to_string(mode), generated, 0, 1, 0);
    }
    FixedFunctionState sets = BaseState();
    for (int stage = 0; stage < 8; ++stage) {
        sets.stages[stage].colorOp = kModulate;
        // Stage s reads set 7 - s, so stages 0 to 5 name sets the declaration lacks; odd stages
        // carry transform flags 0x102, count 2 with the 256 projection bit.
        sets.stages[stage].texCoordIndex = std::uint32_t(7 - stage);
        sets.stages[stage].textureTransformFlags = stage % 2 ? 0x102 : 0;
    }
    add("coordinate_sets", sets);
    FixedFunctionState bare = BaseState();
    bare.attributeCount = 1;
    add("position_only", bare);
    return cases;
}

inline std::vector<FragmentCase> FragmentCases(bool core)
{
    std::vector<FragmentCase> cases;
    // alpha is passed through as the alpha-test function; it stays 0 in all but the alphatest
    // cases.
    auto add = [&](const std::string& name, const FixedFunctionState& state, bool supported,
                   std::uint32_t alpha = 0) {
        FragmentCase c{name, {}, supported};
        c.key.AnalyzeDeviceState(state, alpha, core, core);
        cases.push_back(c);
    };
    FixedFunctionState base = BaseState();
    base.stages[0].colorOp = kDisable;
    add("disabled", base, true);
    // Each operation from kSelectArg1 to kLerp gives three cases, colour, whole and alpha, in that
    // order, so FragmentCases(false)[5] is whole3.
    for (std::uint32_t op = kSelectArg1; op <= kLerp; ++op) {
        // These three are unsupported in every form, as the alpha and whole flags both require
        // colorSupported.
        bool colorSupported = op != kBlendFactorAlpha && op != kBlendTextureAlphaPM && op != kPremodulate;
        FixedFunctionState state = BaseState();
        state.stages[0].colorOp = op;
        // colorArg0 matters only to the operations that take a third argument.
        state.stages[0].colorArg0 = kSpecular;
        state.stages[0].colorArg1 = kTexture;
        state.stages[0].colorArg2 = kDiffuse;
        state.stages[0].alphaOp = kModulate;
        state.stages[0].alphaArg1 = kTexture;
        state.stages[0].alphaArg2 = kDiffuse;
        state.stages[1].colorOp = kModulate;
        state.stages[1].colorArg1 = kTexture;
        state.stages[1].colorArg2 = kCurrent;
        add("color" + std::to_string(op), state, colorSupported);
        // The whole-vector form: the same operation for colour and alpha.
        state.stages[0].alphaOp = op;
        // Alpha also fails for kBlendDiffuseAlpha, kDotProduct3 and the six values 18 to 23; op 18
        // gives alpha false and whole false, while op 24 gives alpha false yet whole true.
        bool alphaSupported = colorSupported && op != kBlendDiffuseAlpha && op != kDotProduct3 &&
                              !(op >= kModulateAlphaAddColor && op <= kBumpEnvMapLuminance);
        bool wholeSupported = colorSupported && (op == kBlendDiffuseAlpha || op == kDotProduct3 || alphaSupported);
        add("whole" + std::to_string(op), state, wholeSupported);
        // Resetting the colour operation leaves only alphaOp carrying op.
        state.stages[0].colorOp = kModulate;
        add("alpha" + std::to_string(op), state, alphaSupported);
    }
    const std::uint32_t modifiers[] = {0, kComplement, kAlphaReplicate, kComplement | kAlphaReplicate};
    // Seven sources by four modifiers give 28 cases, all expected to generate; names are decimal,
    // so texture with both modifiers is arg2_48.
    for (std::uint32_t source = kDiffuse; source <= kConstant; ++source)
        for (std::uint32_t modifier : modifiers) {
            FixedFunctionState state = BaseState();
            state.stages[0].colorArg1 = source | modifier;
            state.stages[0].colorArg2 = kTexture | modifier;
            state.stages[0].alphaArg1 = source | modifier;
            state.stages[0].alphaOp = kModulate;
            state.stages[1].colorOp = kAdd;
            state.stages[1].colorArg1 = source | modifier;
            state.stages[1].colorArg2 = kCurrent;
            add("arg" + std::to_string(source) + "_" + std::to_string(modifier), state, true);
        }
    // Stage 0 writes its result into the temporary register, which stage 1 then reads for colour
    // and alpha.
    FixedFunctionState temp = BaseState();
    temp.stages[0].resultArg = kTemp;
    temp.stages[1].colorOp = kAdd;
    temp.stages[1].colorArg1 = kTemp;
    temp.stages[1].colorArg2 = kDiffuse;
    temp.stages[1].alphaOp = kSelectArg1;
    temp.stages[1].alphaArg1 = kTemp;
    add("temp_result", temp, true);
    for (std::uint32_t bump : {kBumpEnvMap, kBumpEnvMapLuminance})
        for (int first = 0; first < 2; ++first) {
            FixedFunctionState state = BaseState();
            // With the bump at stage 1, stage 0 passes diffuse through so the bump stage's
            // kCurrent has a value; the stage after the bump always modulates texture with
            // current.
            if (first) {
                state.stages[0].colorOp = kSelectArg2;
                state.stages[0].colorArg2 = kDiffuse;
            }
            state.stages[first].colorOp = bump;
            state.stages[first].colorArg1 = kTexture;
            state.stages[first].colorArg2 = first ? kCurrent : kDiffuse;
            state.stages[first].alphaOp = kSelectArg1;
            state.stages[first].alphaArg1 = kDiffuse;
            state.stages[first + 1].colorOp = kModulate;
            state.stages[first + 1].colorArg1 = kTexture;
            state.stages[first + 1].colorArg2 = kCurrent;
            state.stages[first + 1].alphaOp = kSelectArg1;
            state.stages[first + 1].alphaArg1 = kTexture;
            add("bump" + std::to_string(bump) + "_stage" + std::to_string(first), state, true);
        }
    // Four counts by two projection settings by two resource types give 16 cases; the flags are
    // the count ORed with 256 when projected.
    for (std::uint32_t count = 1; count <= 4; ++count)
        for (std::uint32_t projected : {0u, 256u})
            for (bool volume : {false, true}) {
                FixedFunctionState state = BaseState();
                state.stages[0].textureTransformFlags = count | projected;
                state.textures[0].resourceType = volume ? 4 : 3;
                add("transform" + std::to_string(count) + (projected ? "_projected" : "") + (volume ? "_volume" : ""),
                    state, true);
            }
    for (std::uint32_t format : {28u, 50u, 81u, 51u, 21u}) {
        FixedFunctionState state = BaseState();
        state.textures[0].format = format;
        add("format" + std::to_string(format), state, true);
    }
    FixedFunctionState unbound = BaseState();
    // Even with texture 0 unbound, blending by texture alpha is expected to generate.
    unbound.textures[0].bound = false;
    unbound.stages[0].colorOp = kBlendTextureAlpha;
    add("blendtexturealpha_unbound", unbound, true);
    for (std::uint32_t fog = 0; fog < 4; ++fog) {
        FixedFunctionState state = BaseState();
        state.fogEnable = 1;
        state.fogTableMode = fog;
        // Specular is on for the odd fog modes, so each setting meets two modes.
        state.specularEnable = fog % 2;
        add("fog" + std::to_string(fog), state, true);
    }
    // Eight alpha-test functions, 0x200 to 0x207, each on the base state; names use decimal, so
    // the first is alphatest512.
    for (std::uint32_t function = 0x200; function <= 0x207; ++function)
        add("alphatest" + std::to_string(function), BaseState(), true, function);
    FixedFunctionState all = BaseState();
    // All eight stages chain through kCurrent after stage 0 reads diffuse, and each adds the
    // constant to alpha.
    for (int stage = 0; stage < 8; ++stage) {
        all.stages[stage].colorOp = kModulate;
        all.stages[stage].colorArg1 = kTexture;
        all.stages[stage].colorArg2 = stage ? kCurrent : kDiffuse;
        all.stages[stage].alphaOp = kAdd;
        all.stages[stage].alphaArg1 = kConstant;
        all.stages[stage].alphaArg2 = kCurrent;
    }
    add("eight_stages", all, true);
    return cases;
}

} // namespace ffsweep
