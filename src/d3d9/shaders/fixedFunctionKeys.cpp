// The two fixed-function keys from the device state a draw uses.
#include "d3d9/shaders/fixedFunction.h"
#include "d3d9/shaders/fixedFunctionNames.h"

#include <cstring>

using namespace fixedfunction;

namespace {

// Index -1 matches an attribute of that usage at any usage index; a non-negative index must match
// exactly, so {colour, 1} satisfies (kUsageColor, 1) and (kUsageColor, -1) but not (kUsageColor,
// 0).
bool DeclarationHas(const FixedFunctionState& state, std::uint8_t usage, int index)
{
    // The count is clamped to 0..16 so that a negative or oversized attributeCount never reads
    // past the 16 rows of attributes.
    int count = state.attributeCount < 0 ? 0 : (state.attributeCount > 16 ? 16 : state.attributeCount);
    for (int i = 0; i < count; ++i)
        if (state.attributes[i][0] == usage && (index < 0 || state.attributes[i][1] == index))
            return true;
    return false;
}

std::uint32_t Low4(int count)
{
    // The result fills a 4-bit light-count field of the key; counts 0 to 15 pass through
    // unchanged.
    return std::uint32_t(count) & 15;
}

// Whether the vertex side must hand the stage coordinates it cannot find in
// the declaration: the stage samples its texture.
bool StageReadsTexture(const FixedFunctionStage& stage)
{
    // The argument is compared as a whole value, so only the plain texture argument counts here.
    auto isTexture = [](std::uint32_t arg) { return arg == kArgTexture; };
    // A texture argument counts only when the operation reads it: SelectArg2 ignores argument 1
    // and SelectArg1 ignores argument 2. BlendTextureAlpha reads the texture's alpha whatever its
    // arguments are. For example, colorOp SelectArg2 with colorArg1 texture and every other
    // argument non-texture gives false.
    return (isTexture(stage.colorArg1) && stage.colorOp != kOpSelectArg2) ||
           (isTexture(stage.colorArg2) && stage.colorOp != kOpSelectArg1) ||
           (isTexture(stage.alphaArg1) && stage.alphaOp != kOpSelectArg2) ||
           (isTexture(stage.alphaArg2) && stage.alphaOp != kOpSelectArg1) || stage.colorOp == kOpBlendTextureAlpha ||
           stage.alphaOp == kOpBlendTextureAlpha;
}

} // namespace

FixedFunctionState FixedFunctionState::Defaults()
{
    FixedFunctionState state;
    // Zeroing first gives 0 to every state not set below and leaves each texture unbound with
    // attributeCount 0. It also zeroes padding, so byte comparisons of copies stay stable.
    std::memset(&state, 0, sizeof state);
    state.lighting = 1;
    state.colorVertex = 1;
    // Material source 1 is the value MaterialSource in the vertex generator maps to the vertex's
    // diffuse colour, and source 2 to its specular colour.
    state.diffuseMaterialSource = 1;
    state.specularMaterialSource = 2;
    for (int i = 0; i < 8; ++i) {
        FixedFunctionStage& stage = state.stages[i];
        stage.colorOp = i == 0 ? kOpModulate : kOpDisable;
        stage.alphaOp = i == 0 ? kOpSelectArg1 : kOpDisable;
        // Arguments are filled on every stage, disabled ones included, so enabling a later stage
        // only needs its operations set.
        stage.colorArg1 = stage.alphaArg1 = kArgTexture;
        stage.colorArg2 = stage.alphaArg2 = kArgCurrent;
        stage.colorArg0 = stage.alphaArg0 = stage.resultArg = kArgCurrent;
        stage.texCoordIndex = std::uint32_t(i);
    }
    return state;
}

bool VertexShaderConfig::operator==(const VertexShaderConfig& other) const
{
    // A byte comparison is sound only because AnalyzeDeviceState zeroes the whole key, padding and
    // the zero bytes included, before filling it. A key built any other way must be zeroed the
    // same way.
    return std::memcmp(this, &other, sizeof *this) == 0;
}

bool VertexShaderConfig::ReadsWorldTransforms() const
{
    // Pre-transformed positions never pass through the world matrices, so neither blending nor
    // clip distances read them.
    if (flags & kVertexKeyPositionT)
        return false;
    // Only the core dialect writes clip distances from a world-space position; the legacy dialect
    // uses gl_ClipVertex.
    bool clipDistances = (flags & kVertexKeyCore) && ((flags >> kVertexKeyClipPlaneShift) & 7) != 0;
    return vertexBlend != 0 || clipDistances;
}

bool FragmentShaderConfig::operator==(const FragmentShaderConfig& other) const
{
    return std::memcmp(this, &other, sizeof *this) == 0;
}

std::uint32_t FixedFunction_Hash(const void* key, std::size_t bytes)
{
    const auto* data = static_cast<const std::uint8_t*>(key);
    std::uint32_t hash = 0;
    // Only whole 4-byte words are hashed and any tail is ignored; both keys (16 and 88 bytes) are
    // multiples of 4.
    for (std::size_t i = 0; i + 4 <= bytes; i += 4) {
        // Words are assembled little-endian from the bytes, so the hash is the same on any host.
        // For example, words 1 then 2 give (0*5 + 1)*5 + 2 = 7.
        std::uint32_t word = std::uint32_t(data[i]) | std::uint32_t(data[i + 1]) << 8 |
                             std::uint32_t(data[i + 2]) << 16 | std::uint32_t(data[i + 3]) << 24;
        hash = hash * 5 + word;
    }
    return hash;
}

void VertexShaderConfig::AnalyzeDeviceState(const FixedFunctionState& state, int spotLights, int directionalLights,
                                            int pointLights, bool ownVaryings, bool core)
{
    // Starting from all zeros makes unset fields, the zero bytes and coordinateSources' unused
    // bits compare and hash equal.
    std::memset(this, 0, sizeof *this);
    if (ownVaryings)
        flags |= kVertexKeyOwnVaryings;
    if (core)
        flags |= kVertexKeyCore;
    if (state.lighting) {
        flags |= kVertexKeyLighting;
        // Each material source keeps 2 bits and each light count 4. For example, ambient 0,
        // diffuse 1, emissive 0, specular 2 with one directional light gives 4 + 128 + 4096 =
        // 4228.
        lights = (state.ambientMaterialSource & 3) | (state.diffuseMaterialSource & 3) << 2 |
                 (state.emissiveMaterialSource & 3) << 4 | (state.specularMaterialSource & 3) << 6 |
                 Low4(spotLights) << 8 | Low4(directionalLights) << 12 | Low4(pointLights) << 16;
    }
    if (state.colorVertex)
        flags |= kVertexKeyColorVertex;
    if (state.localViewer)
        flags |= kVertexKeyLocalViewer;
    // Only the number of enabled planes among the first six is kept, not which ones, so enable
    // masks 0x5 and 0x3 both store 2 in bits 2 to 4.
    flags |= std::uint32_t(__builtin_popcount(state.clipPlaneEnable & 0x3F)) << kVertexKeyClipPlaneShift;
    if (state.fogEnable) {
        flags |= kVertexKeyFog;
        // Table fog takes precedence, and the vertex fog mode and range flag are then left out of
        // the key.
        if (state.fogTableMode != kFogNone) {
            flags |= kVertexKeyTableFog;
        } else {
            if (state.rangeFogEnable)
                flags |= kVertexKeyRangeFog;
            flags |= (state.fogVertexMode & 3) << kVertexKeyFogModeShift;
        }
    }
    if (state.normalizeNormals)
        flags |= kVertexKeyNormalize;
    // The whole low byte is stored; VertexWriter clamps it to 3 matrices' worth of weights.
    vertexBlend = std::uint8_t(state.vertexBlend & 0xFF);

    bool sets[8] = {};
    // Normals and pre-transformed positions match at any usage index; colours are told apart by
    // index, with 0 as diffuse and 1 as specular.
    if (DeclarationHas(state, kUsageNormal, -1))
        flags |= kVertexKeyHasNormal;
    if (DeclarationHas(state, kUsagePositionT, -1))
        flags |= kVertexKeyPositionT;
    if (DeclarationHas(state, kUsageColor, 0))
        flags |= kVertexKeyDiffuse;
    if (DeclarationHas(state, kUsageColor, 1))
        flags |= kVertexKeySpecular;
    for (int set = 0; set < 8; ++set)
        sets[set] = DeclarationHas(state, kUsageTexcoord, set);

    // Once a stage's colour operation is disable, that stage and every later one count as
    // disabled.
    bool disabledSoFar = false;
    for (int i = 0; i < 8; ++i) {
        const FixedFunctionStage& stage = state.stages[i];
        disabledSoFar = disabledSoFar || stage.colorOp == kOpDisable;
        std::uint32_t index = stage.texCoordIndex;
        std::uint32_t source;
        // Indices from 0x10000 upward carry a generation mode in bits 16 to 18, stored as 8 +
        // mode. For example, 0x20000 gives 10, kCoordinateSourceCameraPosition.
        if (index >= 0x10000)
            source = 8 + ((index >> 16) & 7);
        else if (sets[index & 7])
            source = index & 7;
        else if (!ownVaryings || disabledSoFar || !StageReadsTexture(stage))
            source = kCoordinateSourceNone;
        else
            source = index & 7;
        // coordinateSources starts at zero, so each stage's nibble can simply be ORed in.
        coordinateSources |= source << (4 * i);
        // The texture-transform bit is set only for stages that actually receive coordinates.
        if (source != kCoordinateSourceNone && stage.textureTransformFlags != 0)
            textureTransformMask |= std::uint8_t(1u << i);
    }
}

void FragmentShaderConfig::AnalyzeDeviceState(const FixedFunctionState& state, std::uint32_t alphaTest,
                                              bool ownVaryings, bool core)
{
    // Zeroing first makes every unused stage and argument 0, so keys differing only in state the
    // program never reads are byte-equal.
    std::memset(this, 0, sizeof *this);
    alphaFunction = alphaTest;
    if (ownVaryings)
        flags |= kFragmentKeyOwnVaryings;
    if (core)
        flags |= kFragmentKeyCore;
    if (state.fogEnable)
        flags |= kFragmentKeyFog | std::uint8_t((state.fogTableMode & 3) << kFragmentKeyTableFogShift);
    if (state.specularEnable)
        flags |= kFragmentKeySpecular;
    // The fragment key's specular flag comes from specularEnable, while its diffuse flag comes
    // from the declaration.
    if (DeclarationHas(state, kUsageColor, 0))
        flags |= kFragmentKeyDiffuse;

    for (int i = 0; i < 8; ++i) {
        const FixedFunctionStage& stage = state.stages[i];
        FragmentStageKey& key = stages[i];
        // colorOp is stored before the break, so the first disabled stage records disable and
        // every later stage stays all zero.
        key.colorOp = std::uint8_t(stage.colorOp);
        if (stage.colorOp == kOpDisable)
            break;
        bool bump = stage.colorOp == kOpBumpEnvMap || stage.colorOp == kOpBumpEnvMapLuminance;
        // Only the arguments an operation reads are copied; the rest stay 0.
        switch (stage.colorOp) {
        case kOpSelectArg1: key.colorArg1 = std::uint8_t(stage.colorArg1); break;
        case kOpSelectArg2: key.colorArg2 = std::uint8_t(stage.colorArg2); break;
        case kOpMultiplyAdd:
        case kOpLerp:
            key.colorArg0 = std::uint8_t(stage.colorArg0);
            key.colorArg1 = std::uint8_t(stage.colorArg1);
            key.colorArg2 = std::uint8_t(stage.colorArg2);
            break;
        // These four operations also read the alpha argument 1, so it is copied into the key even
        // when the alpha switch below would not.
        case kOpModulateAlphaAddColor:
        case kOpModulateColorAddAlpha:
        case kOpModulateInvAlphaAddColor:
        case kOpModulateInvColorAddAlpha:
            key.colorArg1 = std::uint8_t(stage.colorArg1);
            key.colorArg2 = std::uint8_t(stage.colorArg2);
            key.alphaArg1 = std::uint8_t(stage.alphaArg1);
            break;
        case kOpBumpEnvMap:
        case kOpBumpEnvMapLuminance:
            // Bump mapping always samples its own stage's texture, whatever colorArg1 says.
            key.colorArg1 = kArgTexture;
            key.colorArg2 = std::uint8_t(stage.colorArg2);
            break;
        default:
            key.colorArg1 = std::uint8_t(stage.colorArg1);
            key.colorArg2 = std::uint8_t(stage.colorArg2);
            break;
        }
        key.resultArg = std::uint8_t(stage.resultArg);
        key.alphaOp = std::uint8_t(stage.alphaOp);
        switch (stage.alphaOp) {
        case kOpDisable: break;
        case kOpSelectArg1: key.alphaArg1 = std::uint8_t(stage.alphaArg1); break;
        case kOpSelectArg2: key.alphaArg2 = std::uint8_t(stage.alphaArg2); break;
        case kOpMultiplyAdd:
        case kOpLerp:
            key.alphaArg0 = std::uint8_t(stage.alphaArg0);
            key.alphaArg1 = std::uint8_t(stage.alphaArg1);
            key.alphaArg2 = std::uint8_t(stage.alphaArg2);
            break;
        default:
            key.alphaArg1 = std::uint8_t(stage.alphaArg1);
            key.alphaArg2 = std::uint8_t(stage.alphaArg2);
            break;
        }
        // Only the arguments kept above are scanned, so an argument the operation ignores never
        // marks the texture as used.
        const std::uint8_t args[] = {key.colorArg0, key.colorArg1, key.colorArg2,
                                     key.alphaArg0, key.alphaArg1, key.alphaArg2};
        bool usesTexture = bump || stage.colorOp == kOpBlendTextureAlpha || stage.alphaOp == kOpBlendTextureAlpha;
        for (std::uint8_t arg : args)
            usesTexture = usesTexture || arg == kArgTexture;
        const FixedFunctionTexture& texture = state.textures[i];
        // A stage whose texture is unused or unbound keeps textureSettings 0.
        if (!usesTexture || !texture.bound)
            continue;
        std::uint8_t settings = kTextureSampled;
        std::uint32_t transform = stage.textureTransformFlags;
        // A transform with any bits besides the projected flag counts as transformed; the
        // coordinate count is stored minus one in the low 2 bits. For example, 259 (count 3,
        // projected) gives 0x10 | 0x08 | 0x04 | 2 = 0x1E.
        if (transform & ~kTransformProjected) {
            std::uint32_t count = transform & 7;
            settings |= kTextureTransformed | ((transform & kTransformProjected) ? kTextureProjected : 0) |
                        std::uint8_t((count - 1) & kTextureCountMask);
        }
        if (texture.resourceType == kResourceVolumeTexture)
            settings |= kTextureVolume;
        // The format class occupies bits 6 and 7 and is recorded only in the core dialect: A8 is
        // 1, L8 and L16 are 2, A8L8 is 3, and every other format is 0.
        if (core) {
            std::uint8_t formatClass = texture.format == kFormatA8                                   ? 1
                                       : texture.format == kFormatL8 || texture.format == kFormatL16 ? 2
                                       : texture.format == kFormatA8L8                               ? 3
                                                                                                     : 0;
            settings |= std::uint8_t(formatClass << kTextureFormatShift);
        }
        key.textureSettings = settings;
    }
}
