// The device's record of every state the game sets through
// IDirect3DDevice9, in Direct3D terms: render, texture stage and sampler
// states, textures, transforms, viewport and scissor, material, enabled
// lights, clip planes, streams, indices, shaders, declaration and shader
// constants. The device's setters write it, state blocks record from it,
// and draw-time code and the fixed-function analysis read it. Pointer
// fields hold COM wrappers, each with one reference its setter took.
#pragma once

#include "common/wind3d9.h"

#include <array>

constexpr int kDeviceMaxLights = 8;
constexpr int kDeviceMaxClipPlanes = 6;
constexpr int kDeviceRenderStates = 256;
constexpr int kDeviceSamplerSlots = 20;
constexpr int kDeviceSamplerStates = 13;
constexpr int kDeviceTextureStages = 8;
constexpr int kDeviceTextureStageStates = 18;
constexpr int kDeviceStreams = 16;
constexpr int kDeviceWorldMatrices = 256;
constexpr int kDeviceFloatConstants = 256;
constexpr int kDeviceIntConstants = 16;
constexpr int kDeviceBoolConstants = 16;
// Pixel B, F, I and vertex B, F, I.
constexpr int kDeviceConstantFiles = 6;

// What an unset render state holds.
constexpr DWORD kRenderStateUnset = 0xBAADCAFE;

// The order of one stage's values in TextureStageStates.
enum TextureStageSlot {
    kStageColorOp,
    kStageColorArg0,
    kStageColorArg1,
    kStageColorArg2,
    kStageAlphaOp,
    kStageAlphaArg0,
    kStageAlphaArg1,
    kStageAlphaArg2,
    kStageResultArg,
    kStageBumpEnvMat00,
    kStageBumpEnvMat01,
    kStageBumpEnvMat10,
    kStageBumpEnvMat11,
    kStageBumpEnvLScale,
    kStageBumpEnvLOffset,
    kStageTexCoordIndex,
    kStageTextureTransformFlags,
    kStageConstant,
};

struct Qin_ActiveLight {
    DWORD InUse;
    D3DLIGHT9 Light;
};
static_assert(sizeof(Qin_ActiveLight) == 108);

struct Qin_StreamSource {
    IDirect3DVertexBuffer9* Buffer;
    DWORD Offset;
    DWORD Stride;
    // The whole SetStreamSourceFreq value, its instancing flags included.
    DWORD Divider;
};
static_assert(sizeof(Qin_StreamSource) == 16);

struct Qin_Direct3DDeviceState {
    Qin_ActiveLight ActiveLights[kDeviceMaxLights];
    float ClipPlanes[kDeviceMaxClipPlanes][4];
    // Float-valued states hold the float's bits.
    DWORD RenderStates[kDeviceRenderStates];
    DWORD CurrentTexturePalette;
    IDirect3DIndexBuffer9* IndexBuffer;
    D3DMATERIAL9 Material;
    float NPatchMode;
    IDirect3DPixelShader9* PixelShader;
    IDirect3DVertexShader9* VertexShader;
    // [sampler slot][D3DSAMPLERSTATETYPE - 1]
    DWORD SamplerStates[kDeviceSamplerSlots][kDeviceSamplerStates];
    RECT ScissorRect;
    Qin_StreamSource StreamSources[kDeviceStreams];
    IDirect3DBaseTexture9* Textures[kDeviceSamplerSlots];
    // [stage][TextureStageSlot]; the bump-mapping values hold float bits.
    DWORD TextureStageStates[kDeviceTextureStages][kDeviceTextureStageStates];
    D3DMATRIX ViewTransform;
    D3DMATRIX ProjectionTransform;
    D3DMATRIX TextureTransforms[kDeviceTextureStages];
    // Entry 0 is D3DTS_WORLD.
    D3DMATRIX WorldTransforms[kDeviceWorldMatrices];
    D3DVIEWPORT9 Viewport;
    IDirect3DVertexDeclaration9* VertexDeclaration;
    float PixelShaderConstantF[kDeviceFloatConstants][4];
    INT PixelShaderConstantI[kDeviceIntConstants][4];
    BOOL PixelShaderConstantB[kDeviceBoolConstants];
    float VertexShaderConstantF[kDeviceFloatConstants][4];
    INT VertexShaderConstantI[kDeviceIntConstants][4];
    BOOL VertexShaderConstantB[kDeviceBoolConstants];

    // Every initial value, before the device's first use of the record.
    void SetInitialState();
    // Whether SetRenderState and GetRenderState accept the state.
    static bool IsValidRenderState(DWORD state);
    // The record's slot of a sampler number: 0-15 the pixel samplers,
    // 16-19 the vertex-texture samplers 257-260; -1 for any other number
    // (D3DDMAPSAMPLER included).
    static int SamplerSlot(DWORD sampler);
    // The position of a D3DTEXTURESTAGESTATETYPE within one stage's values;
    // -1 for types the record has no field for.
    static int TextureStageSlotOf(DWORD type);
};

// One flag per render state: the states the device accepts.
extern const std::array<bool, kDeviceRenderStates> ValidRenderStates;
