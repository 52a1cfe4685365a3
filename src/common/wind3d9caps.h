// Direct3D 9's capability record, as GetDeviceCaps fills it for the game,
// and the capability bits the runtime names.
#pragma once

#include "common/wind3d9.h"

#pragma pack(push, 4)

// 16 bytes, embedded in D3DCAPS9 at offset 248.
struct D3DVSHADERCAPS2_0 {
    DWORD Caps;
    INT DynamicFlowControlDepth;
    INT NumTemps;
    INT StaticFlowControlDepth;
};
static_assert(sizeof(D3DVSHADERCAPS2_0) == 16);

// 20 bytes, embedded in D3DCAPS9 at offset 264.
struct D3DPSHADERCAPS2_0 {
    DWORD Caps;
    INT DynamicFlowControlDepth;
    INT NumTemps;
    INT StaticFlowControlDepth;
    INT NumInstructionSlots;
};
static_assert(sizeof(D3DPSHADERCAPS2_0) == 20);

// Every field is 4 bytes, so a field's offset is four times its index. MaxTextureWidth is the 23rd
// field and so sits at 88. Direct3D 8 reads only the leading kD3DCaps8Size bytes.
struct D3DCAPS9 {
    D3DDEVTYPE DeviceType;
    UINT AdapterOrdinal;
    DWORD Caps;
    DWORD Caps2;
    DWORD Caps3;
    DWORD PresentationIntervals;
    DWORD CursorCaps;
    DWORD DevCaps;
    DWORD PrimitiveMiscCaps;
    DWORD RasterCaps;
    DWORD ZCmpCaps;
    DWORD SrcBlendCaps;
    DWORD DestBlendCaps;
    DWORD AlphaCmpCaps;
    DWORD ShadeCaps;
    DWORD TextureCaps;
    DWORD TextureFilterCaps;
    DWORD CubeTextureFilterCaps;
    DWORD VolumeTextureFilterCaps;
    DWORD TextureAddressCaps;
    DWORD VolumeTextureAddressCaps;
    DWORD LineCaps;
    DWORD MaxTextureWidth;
    DWORD MaxTextureHeight;
    DWORD MaxVolumeExtent;
    DWORD MaxTextureRepeat;
    DWORD MaxTextureAspectRatio;
    DWORD MaxAnisotropy;
    float MaxVertexW;
    float GuardBandLeft;
    float GuardBandTop;
    float GuardBandRight;
    float GuardBandBottom;
    float ExtentsAdjust;
    DWORD StencilCaps;
    DWORD FVFCaps;
    DWORD TextureOpCaps;
    DWORD MaxTextureBlendStages;
    DWORD MaxSimultaneousTextures;
    DWORD VertexProcessingCaps;
    DWORD MaxActiveLights;
    DWORD MaxUserClipPlanes;
    DWORD MaxVertexBlendMatrices;
    DWORD MaxVertexBlendMatrixIndex;
    float MaxPointSize;
    DWORD MaxPrimitiveCount;
    DWORD MaxVertexIndex;
    DWORD MaxStreams;
    DWORD MaxStreamStride;
    DWORD VertexShaderVersion;
    DWORD MaxVertexShaderConst;
    DWORD PixelShaderVersion;
    float PixelShader1xMaxValue;
    DWORD DevCaps2;
    float MaxNpatchTessellationLevel;
    DWORD Reserved5;
    UINT MasterAdapterOrdinal;
    UINT AdapterOrdinalInGroup;
    UINT NumberOfAdaptersInGroup;
    DWORD DeclTypes;
    DWORD NumSimultaneousRTs;
    DWORD StretchRectFilterCaps;
    D3DVSHADERCAPS2_0 VS20Caps;
    D3DPSHADERCAPS2_0 PS20Caps;
    DWORD VertexTextureFilterCaps;
    DWORD MaxVShaderInstructionsExecuted;
    DWORD MaxPShaderInstructionsExecuted;
    DWORD MaxVertexShader30InstructionSlots;
    DWORD MaxPixelShader30InstructionSlots;
};
// 76 four-byte fields. The offset checks below pin points across the record, so an added or
// missing field fails to compile.
static_assert(sizeof(D3DCAPS9) == 304);
static_assert(offsetof(D3DCAPS9, MaxTextureWidth) == 88);
static_assert(offsetof(D3DCAPS9, MaxVertexW) == 112);
static_assert(offsetof(D3DCAPS9, StencilCaps) == 136);
static_assert(offsetof(D3DCAPS9, VertexShaderVersion) == 196);
static_assert(offsetof(D3DCAPS9, NumSimultaneousRTs) == 240);
static_assert(offsetof(D3DCAPS9, VS20Caps) == 248);
static_assert(offsetof(D3DCAPS9, PS20Caps) == 264);
static_assert(offsetof(D3DCAPS9, VertexTextureFilterCaps) == 284);

#pragma pack(pop)

// Single bits, each tested with & against its own caps field.
constexpr DWORD D3DPBLENDCAPS_BLENDFACTOR = 0x00002000;
constexpr DWORD D3DPTADDRESSCAPS_MIRROR = 0x00000002;
constexpr DWORD D3DPTADDRESSCAPS_MIRRORONCE = 0x00000020;
constexpr DWORD D3DSTENCILCAPS_TWOSIDED = 0x00000100;
constexpr DWORD D3DTEXOPCAPS_BLENDFACTORALPHA = 0x00002000;
constexpr DWORD D3DTEXOPCAPS_BLENDTEXTUREALPHAPM = 0x00004000;
// Predication is bit 0 in VS20Caps.Caps but bit 2 in PS20Caps.Caps, so test each against its own
// member.
constexpr DWORD D3DVS20CAPS_PREDICATION = 0x00000001;
constexpr DWORD D3DPS20CAPS_PREDICATION = 0x00000004;
