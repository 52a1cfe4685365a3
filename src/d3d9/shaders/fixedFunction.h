// The fixed-function pipeline as GLSL: the device state a draw without
// shaders uses reduces to two small keys, and each program text is a pure
// function of its key. Keys are trivially copyable and compared and hashed
// as bytes, so the shader cache and the precompiled-shader file keep them
// as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

// What the key analysis reads of the device, in Direct3D's own values.
// The device fills it before a draw; tests fill it by hand.
struct FixedFunctionStage {
    std::uint32_t colorOp;
    std::uint32_t colorArg0;
    std::uint32_t colorArg1;
    std::uint32_t colorArg2;
    std::uint32_t alphaOp;
    std::uint32_t alphaArg0;
    std::uint32_t alphaArg1;
    std::uint32_t alphaArg2;
    std::uint32_t resultArg;
    std::uint32_t texCoordIndex;
    std::uint32_t textureTransformFlags;
};

struct FixedFunctionTexture {
    bool bound;
    std::uint32_t resourceType; // D3DRESOURCETYPE
    std::uint32_t format;       // D3DFORMAT
};

struct FixedFunctionState {
    std::uint32_t lighting;
    std::uint32_t localViewer;
    std::uint32_t clipPlaneEnable;
    std::uint32_t fogEnable;
    std::uint32_t fogTableMode;
    std::uint32_t fogVertexMode;
    std::uint32_t rangeFogEnable;
    std::uint32_t normalizeNormals;
    std::uint32_t colorVertex;
    std::uint32_t ambientMaterialSource;
    std::uint32_t diffuseMaterialSource;
    std::uint32_t specularMaterialSource;
    std::uint32_t emissiveMaterialSource;
    std::uint32_t vertexBlend;
    std::uint32_t specularEnable;
    FixedFunctionStage stages[8];
    FixedFunctionTexture textures[8];
    // The current vertex declaration's attributes as {usage, usage index}.
    std::uint8_t attributes[16][2];
    int attributeCount;

    // Direct3D's initial states: lighting on, colour vertex on, materials
    // from the vertex colours, stage 0 modulating its texture with the
    // diffuse colour, the other stages off, each stage on its own set.
    static FixedFunctionState Defaults();
};

// Word 0 of the vertex key.
enum VertexKeyFlag : std::uint32_t {
    kVertexKeyLighting = 1u << 0,
    kVertexKeyLocalViewer = 1u << 1,
    kVertexKeyClipPlaneShift = 2, // 3 bits
    kVertexKeyFog = 1u << 5,
    kVertexKeyNormalize = 1u << 6,
    kVertexKeyHasNormal = 1u << 7,
    kVertexKeyPositionT = 1u << 8,
    kVertexKeyDiffuse = 1u << 9,
    kVertexKeySpecular = 1u << 10,
    kVertexKeyRangeFog = 1u << 11,
    kVertexKeyFogModeShift = 12, // 2 bits
    kVertexKeyTableFog = 1u << 14,
    kVertexKeyColorVertex = 1u << 15,
    kVertexKeyOwnVaryings = 1u << 16,
    kVertexKeyCore = 1u << 17,
};

constexpr std::uint32_t kCoordinateSourceNone = 15;
constexpr std::uint32_t kCoordinateSourceCameraNormal = 9;
constexpr std::uint32_t kCoordinateSourceCameraPosition = 10;
constexpr std::uint32_t kCoordinateSourceReflection = 11;
constexpr std::uint32_t kCoordinateSourceSphereMap = 12;

struct VertexShaderConfig {
    std::uint32_t flags;
    std::uint8_t textureTransformMask;
    std::uint8_t vertexBlend;
    std::uint8_t zero[2];
    // Stage i in bits 4i to 4i + 3: a coordinate set 0-7, 8 + a generation
    // mode, or kCoordinateSourceNone.
    std::uint32_t coordinateSources;
    // Zero unless lighting: material sources (2 bits each: ambient,
    // diffuse, emissive, specular), then the spot, directional and point
    // light counts (4 bits each) from bit 8.
    std::uint32_t lights;

    void AnalyzeDeviceState(const FixedFunctionState& state, int spotLights, int directionalLights, int pointLights,
                            bool ownVaryings, bool core);
    std::uint32_t CoordinateSource(int stage) const { return (coordinateSources >> (4 * stage)) & 15; }
    // Whether the program reads the world matrices: blended positions do,
    // and so do core clip distances, which test planes in world space.
    bool ReadsWorldTransforms() const;
    bool operator==(const VertexShaderConfig& other) const;
};
static_assert(sizeof(VertexShaderConfig) == 16);
static_assert(std::is_trivially_copyable_v<VertexShaderConfig>);

// Byte 0 of the fragment key.
enum FragmentKeyFlag : std::uint8_t {
    kFragmentKeyFog = 1u << 0,
    kFragmentKeyDiffuse = 1u << 1,
    kFragmentKeySpecular = 1u << 2,
    kFragmentKeyTableFogShift = 3, // 2 bits
    kFragmentKeyOwnVaryings = 1u << 5,
    kFragmentKeyCore = 1u << 6,
};

// The texture settings byte of a stage.
enum TextureSettings : std::uint8_t {
    kTextureCountMask = 0x03,
    kTextureProjected = 0x04,
    kTextureTransformed = 0x08,
    kTextureSampled = 0x10,
    kTextureVolume = 0x20,
    kTextureFormatShift = 6,
};

struct FragmentStageKey {
    std::uint8_t colorOp;
    std::uint8_t alphaOp;
    std::uint8_t colorArg1;
    std::uint8_t colorArg2;
    std::uint8_t colorArg0;
    std::uint8_t alphaArg1;
    std::uint8_t alphaArg2;
    std::uint8_t alphaArg0;
    std::uint8_t resultArg;
    std::uint8_t textureSettings;
};
static_assert(sizeof(FragmentStageKey) == 10);

struct FragmentShaderConfig {
    std::uint8_t flags;
    FragmentStageKey stages[8];
    std::uint8_t zero[3];
    // The OpenGL comparison of the alpha test run in the program, else 0.
    std::uint32_t alphaFunction;

    void AnalyzeDeviceState(const FixedFunctionState& state, std::uint32_t alphaFunction, bool ownVaryings,
                            bool core);
    bool operator==(const FragmentShaderConfig& other) const;
};
static_assert(sizeof(FragmentShaderConfig) == 88);
static_assert(offsetof(FragmentShaderConfig, alphaFunction) == 84);
static_assert(std::is_trivially_copyable_v<FragmentShaderConfig>);

// h = 5h + w over the key's 32-bit words.
std::uint32_t FixedFunction_Hash(const void* key, std::size_t bytes);

struct VertexShaderConfigHash {
    std::size_t operator()(const VertexShaderConfig& key) const { return FixedFunction_Hash(&key, sizeof key); }
};
struct FragmentShaderConfigHash {
    std::size_t operator()(const FragmentShaderConfig& key) const { return FixedFunction_Hash(&key, sizeof key); }
};

// The program of a vertex key; any key gives a text.
class VertexShaderCompiler {
public:
    static std::string GenerateProgram(const VertexShaderConfig& key);
};

// The program of a fragment key; empty, with the reason logged, when the
// key asks for an operation or argument the generator does not build.
class FragmentShaderCompiler {
public:
    static std::string GenerateProgram(const FragmentShaderConfig& key);
};
