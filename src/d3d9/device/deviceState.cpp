/*
 * Builds the device's default state. A compile-time table marks which render-state numbers are
 * valid. SetInitialState zeroes the whole state block, then writes render, sampler and
 * texture-stage defaults, identity transforms and a placeholder viewport. IsValidRenderState,
 * SamplerSlot and TextureStageSlotOf turn API numbers into indices into the state arrays,
 * answering false or -1 when a number has no place.
 */
#include "d3d9/device/deviceState.h"

#include <array>
#include <bit>
#include <cstring>

namespace {

// Valid render-state numbers as inclusive ranges. A number in no range, such as 164, is invalid.
constexpr bool ValidStateTable(DWORD state)
{
    struct Range {
        DWORD first;
        DWORD last;
    };
    constexpr Range kRanges[] = {{0, 0},     {7, 9},     {14, 16},   {19, 20},   {22, 29},   {34, 38},
                                 {40, 40},   {42, 42},   {47, 48},   {50, 50},   {52, 63},   {96, 143},
                                 {145, 152}, {154, 163}, {165, 195}, {198, 255}};
    for (const Range& range : kRanges)
        if (state >= range.first && state <= range.last)
            return true;
    return false;
}

// Runs at compile time to fill ValidRenderStates, so a validity test is one array read instead of
// a walk over the ranges.
constexpr std::array<bool, kDeviceRenderStates> BuildValidStates()
{
    std::array<bool, kDeviceRenderStates> table{};
    for (DWORD state = 0; state < kDeviceRenderStates; ++state)
        table[state] = ValidStateTable(state);
    return table;
}

// Float render states are stored as their bit pattern in a DWORD, so the initial table holds them
// beside integer states.
DWORD Bits(float value)
{
    return std::bit_cast<DWORD>(value);
}

D3DMATRIX Identity()
{
    D3DMATRIX matrix = {};
    for (int i = 0; i < 4; ++i)
        matrix.m[i][i] = 1.0f;
    return matrix;
}

// A render-state number and the value SetInitialState writes at that index.
struct StateValue {
    DWORD state;
    DWORD value;
};

// The initial render states; every other entry keeps kRenderStateUnset.
const StateValue kInitialRenderStates[] = {
    {D3DRS_ZENABLE, 0},
    {D3DRS_FILLMODE, 3},
    {D3DRS_SHADEMODE, 2},
    {D3DRS_ZWRITEENABLE, 1},
    {D3DRS_ALPHATESTENABLE, 0},
    {D3DRS_LASTPIXEL, 1},
    {D3DRS_SRCBLEND, 2},
    {D3DRS_DESTBLEND, 1},
    {D3DRS_CULLMODE, 3},
    {D3DRS_ZFUNC, 4},
    {D3DRS_ALPHAREF, 0},
    {D3DRS_ALPHAFUNC, 8},
    {D3DRS_DITHERENABLE, 0},
    {D3DRS_ALPHABLENDENABLE, 0},
    {D3DRS_FOGENABLE, 0},
    {D3DRS_SPECULARENABLE, 0},
    {D3DRS_FOGCOLOR, 0},
    {D3DRS_FOGTABLEMODE, 0},
    {D3DRS_FOGSTART, Bits(0.0f)},
    {D3DRS_FOGEND, Bits(1.0f)},
    {D3DRS_FOGDENSITY, Bits(1.0f)},
    {40, 0},
    {D3DRS_RANGEFOGENABLE, 0},
    {D3DRS_STENCILENABLE, 0},
    {D3DRS_STENCILFAIL, 1},
    {D3DRS_STENCILZFAIL, 1},
    {D3DRS_STENCILPASS, 1},
    {D3DRS_STENCILFUNC, 8},
    {D3DRS_STENCILREF, 0},
    {D3DRS_STENCILMASK, 0xFFFFFFFF},
    {D3DRS_STENCILWRITEMASK, 0xFFFFFFFF},
    {D3DRS_TEXTUREFACTOR, 0xFFFFFFFF},
    {D3DRS_CLIPPING, 1},
    {D3DRS_LIGHTING, 1},
    {D3DRS_AMBIENT, 0},
    {D3DRS_FOGVERTEXMODE, 0},
    {D3DRS_COLORVERTEX, 1},
    {D3DRS_LOCALVIEWER, 1},
    {D3DRS_NORMALIZENORMALS, 0},
    {D3DRS_DIFFUSEMATERIALSOURCE, 1},
    {D3DRS_SPECULARMATERIALSOURCE, 2},
    {D3DRS_AMBIENTMATERIALSOURCE, 0},
    {D3DRS_EMISSIVEMATERIALSOURCE, 0},
    {D3DRS_VERTEXBLEND, 0},
    {D3DRS_CLIPPLANEENABLE, 0},
    {D3DRS_POINTSIZE, Bits(1.0f)},
    {D3DRS_POINTSIZE_MIN, Bits(1.0f)},
    {D3DRS_POINTSPRITEENABLE, 0},
    {D3DRS_POINTSCALEENABLE, 0},
    {D3DRS_POINTSCALE_A, Bits(1.0f)},
    {D3DRS_POINTSCALE_B, Bits(0.0f)},
    {D3DRS_POINTSCALE_C, Bits(0.0f)},
    {D3DRS_MULTISAMPLEANTIALIAS, 1},
    {D3DRS_MULTISAMPLEMASK, 0xFFFFFFFF},
    {D3DRS_PATCHEDGESTYLE, 0},
    // The patch segments of Direct3D 8: held, but no longer a valid state.
    {164, Bits(1.0f)},
    {D3DRS_DEBUGMONITORTOKEN, kRenderStateUnset},
    // Games draw point sprites larger than Direct3D's documented 64.
    {D3DRS_POINTSIZE_MAX, Bits(8192.0f)},
    {D3DRS_INDEXEDVERTEXBLENDENABLE, 0},
    {D3DRS_COLORWRITEENABLE, 15},
    {D3DRS_TWEENFACTOR, Bits(0.0f)},
    {D3DRS_BLENDOP, 1},
    {D3DRS_POSITIONDEGREE, 3},
    {D3DRS_NORMALDEGREE, 1},
    {D3DRS_SCISSORTESTENABLE, 0},
    {D3DRS_SLOPESCALEDEPTHBIAS, Bits(0.0f)},
    {D3DRS_ANTIALIASEDLINEENABLE, 0},
    {D3DRS_MINTESSELLATIONLEVEL, Bits(1.0f)},
    {D3DRS_MAXTESSELLATIONLEVEL, Bits(1.0f)},
    {D3DRS_ADAPTIVETESS_X, Bits(0.0f)},
    {D3DRS_ADAPTIVETESS_Y, Bits(0.0f)},
    {D3DRS_ADAPTIVETESS_Z, Bits(1.0f)},
    {D3DRS_ADAPTIVETESS_W, Bits(0.0f)},
    {D3DRS_ENABLEADAPTIVETESSELLATION, 0},
    {D3DRS_TWOSIDEDSTENCILMODE, 0},
    {D3DRS_CCW_STENCILFAIL, 1},
    {D3DRS_CCW_STENCILZFAIL, 1},
    {D3DRS_CCW_STENCILPASS, 1},
    {D3DRS_CCW_STENCILFUNC, 8},
    {D3DRS_COLORWRITEENABLE1, 15},
    {D3DRS_COLORWRITEENABLE2, 15},
    {D3DRS_COLORWRITEENABLE3, 15},
    {D3DRS_BLENDFACTOR, 0xFFFFFFFF},
    {D3DRS_SRGBWRITEENABLE, 0},
    {D3DRS_DEPTHBIAS, Bits(0.0f)},
    {D3DRS_SEPARATEALPHABLENDENABLE, 0},
    {D3DRS_SRCBLENDALPHA, 2},
    {D3DRS_DESTBLENDALPHA, 1},
    {D3DRS_BLENDOPALPHA, 1},
};

// One sampler's states, ADDRESSU first.
constexpr DWORD kInitialSamplerStates[kDeviceSamplerStates] = {1, 1, 1, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0};

// The sizes the viewport and scissor rectangle have until a render target
// is bound.
constexpr DWORD kUnboundTargetWidth = 1900;
// These sizes appear in the initial viewport and scissor rectangle only.
constexpr DWORD kUnboundTargetHeight = 1024;

} // namespace

// Filled at compile time from ValidStateTable and read only by IsValidRenderState.
constexpr std::array<bool, kDeviceRenderStates> ValidRenderStates = BuildValidStates();

void Qin_Direct3DDeviceState::SetInitialState()
{
    // Zeroing first gives 0 to every member not written below, such as a stream source's fields
    // other than its divider, and the stage entries the loop skips.
    std::memset(this, 0, sizeof *this);
    for (DWORD& state : RenderStates)
        state = kRenderStateUnset;
    // Every entry is set to kRenderStateUnset before the table is applied, so each index the table
    // names is overwritten. The table also fills index 164, which IsValidRenderState refuses.
    for (const StateValue& initial : kInitialRenderStates)
        RenderStates[initial.state] = initial.value;
    // The wrap states are not in the table and are cleared here, after it. It takes two runs
    // because WRAP8..WRAP15 are numbered apart from WRAP0..WRAP7.
    for (DWORD wrap = D3DRS_WRAP0; wrap <= D3DRS_WRAP7; ++wrap)
        RenderStates[wrap] = 0;
    for (DWORD wrap = D3DRS_WRAP8; wrap <= D3DRS_WRAP15; ++wrap)
        RenderStates[wrap] = 0;

    // Each sampler slot gets its own copy of the same kDeviceSamplerStates values.
    for (auto& sampler : SamplerStates)
        std::memcpy(sampler, kInitialSamplerStates, sizeof kInitialSamplerStates);

    // Stage 0 has its own colour and alpha operations, and the later stages share another pair.
    // Each stage's coordinate index is its own number, so stage 3 reads coordinate set 3.
    // Bump-environment, transform-flag and constant entries keep the 0 from the memset.
    for (int stage = 0; stage < kDeviceTextureStages; ++stage) {
        DWORD* values = TextureStageStates[stage];
        values[kStageColorOp] = stage == 0 ? 4 : 1;
        values[kStageColorArg0] = 1;
        values[kStageColorArg1] = 2;
        values[kStageColorArg2] = 1;
        values[kStageAlphaOp] = stage == 0 ? 2 : 1;
        values[kStageAlphaArg0] = 1;
        values[kStageAlphaArg1] = 2;
        values[kStageAlphaArg2] = 1;
        values[kStageResultArg] = 1;
        values[kStageTexCoordIndex] = DWORD(stage);
    }

    ViewTransform = Identity();
    ProjectionTransform = Identity();
    for (D3DMATRIX& matrix : TextureTransforms)
        matrix = Identity();
    for (D3DMATRIX& matrix : WorldTransforms)
        matrix = Identity();

    // The viewport covers the placeholder size with a depth range of 0 to 1, and the scissor
    // rectangle covers the same area.
    Viewport = {0, 0, kUnboundTargetWidth, kUnboundTargetHeight, 0.0f, 1.0f};
    ScissorRect = {0, 0, LONG(kUnboundTargetWidth), LONG(kUnboundTargetHeight)};
    // Stream dividers start at 1, not the 0 the memset left.
    for (Qin_StreamSource& stream : StreamSources)
        stream.Divider = 1;
    CurrentTexturePalette = 0xFFFF;
}

bool Qin_Direct3DDeviceState::IsValidRenderState(DWORD state)
{
    // The bound test comes first, so a number past the table never indexes ValidRenderStates.
    return state < kDeviceRenderStates && ValidRenderStates[state];
}

int Qin_Direct3DDeviceState::SamplerSlot(DWORD sampler)
{
    // Samplers 0-15 map to themselves. D3DVERTEXTEXTURESAMPLER0..3, which Direct3D 9 numbers
    // 257..260, map to slots 16..19. Any other number, the displacement-map sampler's 256
    // included, gives -1.
    if (sampler < 16)
        return int(sampler);
    if (sampler >= D3DVERTEXTEXTURESAMPLER0 && sampler <= D3DVERTEXTEXTURESAMPLER3)
        return int(sampler - 241);
    return -1;
}

int Qin_Direct3DDeviceState::TextureStageSlotOf(DWORD type)
{
    // Maps each stage state held here to its slot in a stage's value array. A type not listed
    // returns -1, which is no slot.
    switch (type) {
    case D3DTSS_COLOROP: return kStageColorOp;
    case D3DTSS_COLORARG0: return kStageColorArg0;
    case D3DTSS_COLORARG1: return kStageColorArg1;
    case D3DTSS_COLORARG2: return kStageColorArg2;
    case D3DTSS_ALPHAOP: return kStageAlphaOp;
    case D3DTSS_ALPHAARG0: return kStageAlphaArg0;
    case D3DTSS_ALPHAARG1: return kStageAlphaArg1;
    case D3DTSS_ALPHAARG2: return kStageAlphaArg2;
    case D3DTSS_RESULTARG: return kStageResultArg;
    case D3DTSS_BUMPENVMAT00: return kStageBumpEnvMat00;
    case D3DTSS_BUMPENVMAT01: return kStageBumpEnvMat01;
    case D3DTSS_BUMPENVMAT10: return kStageBumpEnvMat10;
    case D3DTSS_BUMPENVMAT11: return kStageBumpEnvMat11;
    case D3DTSS_BUMPENVLSCALE: return kStageBumpEnvLScale;
    case D3DTSS_BUMPENVLOFFSET: return kStageBumpEnvLOffset;
    case D3DTSS_TEXCOORDINDEX: return kStageTexCoordIndex;
    case D3DTSS_TEXTURETRANSFORMFLAGS: return kStageTextureTransformFlags;
    case D3DTSS_CONSTANT: return kStageConstant;
    default: return -1;
    }
}
