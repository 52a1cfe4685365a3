/*
 * Summarises the device state that fixed-function shading depends on: fifteen render states, the
 * texture stage states, each bound texture's resource type and format, and the vertex
 * declaration's attribute usages. Device_FixedFunctionInputsHeld compares the current state
 * against a cached copy and refreshes that copy on any difference. Device_FixedFunctionState
 * builds the full description. Texture details come from direct vtable-slot calls on the bound COM
 * objects.
 */
#include "d3d9/device/fixedFunctionState.h"

#include "common/comobject.h"
#include "d3d9/direct3dvertexdeclaration9.h"

#include <cstring>

namespace {

// IDirect3DResource9::GetType, and GetLevelDesc of the texture kinds,
// whose descriptions all begin with the format.
constexpr int kSlotGetType = 10;
constexpr int kSlotGetLevelDesc = 17;

FixedFunctionTexture TextureOf(IDirect3DBaseTexture9* texture)
{
    FixedFunctionTexture result = {};
    if (!texture)
        return result;
    result.bound = true;
    // GetType is called through its vtable slot. Only the three texture kinds then have their
    // level-0 format queried; any other type keeps format 0.
    result.resourceType = Com_Method<D3DRESOURCETYPE(WINAPI*)(void*)>(texture, kSlotGetType)(texture);
    if (result.resourceType == D3DRTYPE_TEXTURE || result.resourceType == D3DRTYPE_VOLUMETEXTURE ||
        result.resourceType == D3DRTYPE_CUBETEXTURE) {
        DWORD description[16] = {};
        // If GetLevelDesc fails, format stays 0 while bound and resourceType are still set.
        if (Com_Method<HRESULT(WINAPI*)(void*, UINT, void*)>(texture, kSlotGetLevelDesc)(texture, 0, description) ==
            D3D_OK)
            result.format = description[0];
    }
    return result;
}

// The render states the keys read, in FixedFunctionState's order.
constexpr D3DRENDERSTATETYPE kKeyRenderStates[15] = {
    D3DRS_LIGHTING,          D3DRS_LOCALVIEWER,           D3DRS_CLIPPLANEENABLE,        D3DRS_FOGENABLE,
    D3DRS_FOGTABLEMODE,      D3DRS_FOGVERTEXMODE,         D3DRS_RANGEFOGENABLE,         D3DRS_NORMALIZENORMALS,
    D3DRS_COLORVERTEX,       D3DRS_AMBIENTMATERIALSOURCE, D3DRS_DIFFUSEMATERIALSOURCE, D3DRS_SPECULARMATERIALSOURCE,
    D3DRS_EMISSIVEMATERIALSOURCE, D3DRS_VERTEXBLEND,      D3DRS_SPECULARENABLE};

bool SameTexture(const FixedFunctionTexture& a, const FixedFunctionTexture& b)
{
    return a.bound == b.bound && a.resourceType == b.resourceType && a.format == b.format;
}

} // namespace

bool Device_FixedFunctionInputsHeld(const Qin_Direct3DDeviceState& state, FixedFunctionInputs* held)
{
    // A mismatch short-circuits the later comparisons, but textures are still queried on every
    // call so the refresh below can reuse them.
    bool same = held->valid && held->declaration == state.VertexDeclaration;
    for (int i = 0; same && i < 15; ++i)
        same = held->renderStates[i] == state.RenderStates[kKeyRenderStates[i]];
    // The bytewise comparison covers sizeof held->stages bytes of the device's stage-state table,
    // starting at its first stage.
    same = same && std::memcmp(held->stages, state.TextureStageStates, sizeof held->stages) == 0;
    FixedFunctionTexture textures[kDeviceTextureStages];
    for (int i = 0; i < kDeviceTextureStages; ++i) {
        textures[i] = state.Textures[i] ? TextureOf(state.Textures[i]) : FixedFunctionTexture{};
        same = same && SameTexture(textures[i], held->textures[i]);
    }
    // Returns true only when nothing changed. Otherwise the cache is rewritten and false reports
    // the change, so an immediate second call with the same state returns true.
    if (same)
        return true;
    held->valid = true;
    held->declaration = state.VertexDeclaration;
    for (int i = 0; i < 15; ++i)
        held->renderStates[i] = state.RenderStates[kKeyRenderStates[i]];
    std::memcpy(held->stages, state.TextureStageStates, sizeof held->stages);
    for (int i = 0; i < kDeviceTextureStages; ++i)
        held->textures[i] = textures[i];
    return false;
}

FixedFunctionState Device_FixedFunctionState(const Qin_Direct3DDeviceState& state)
{
    FixedFunctionState out = {};
    const DWORD* rs = state.RenderStates;
    // The pointers follow the order of kKeyRenderStates, so entry i receives the render state at
    // kKeyRenderStates[i]; for example, values[3] gets D3DRS_FOGENABLE.
    std::uint32_t* values[15] = {&out.lighting,
                                 &out.localViewer,
                                 &out.clipPlaneEnable,
                                 &out.fogEnable,
                                 &out.fogTableMode,
                                 &out.fogVertexMode,
                                 &out.rangeFogEnable,
                                 &out.normalizeNormals,
                                 &out.colorVertex,
                                 &out.ambientMaterialSource,
                                 &out.diffuseMaterialSource,
                                 &out.specularMaterialSource,
                                 &out.emissiveMaterialSource,
                                 &out.vertexBlend,
                                 &out.specularEnable};
    for (int i = 0; i < 15; ++i)
        *values[i] = rs[kKeyRenderStates[i]];
    // Only the first eight stages are described, and each takes eleven named entries from its
    // stage-state row.
    for (int i = 0; i < 8; ++i) {
        const DWORD* stage = state.TextureStageStates[i];
        out.stages[i] = {stage[kStageColorOp],   stage[kStageColorArg0],      stage[kStageColorArg1],
                         stage[kStageColorArg2], stage[kStageAlphaOp],        stage[kStageAlphaArg0],
                         stage[kStageAlphaArg1], stage[kStageAlphaArg2],      stage[kStageResultArg],
                         stage[kStageTexCoordIndex], stage[kStageTextureTransformFlags]};
        // TextureOf returns an all-zero, unbound entry for a null texture.
        out.textures[i] = TextureOf(state.Textures[i]);
    }
    if (state.VertexDeclaration) {
        const auto* declaration = reinterpret_cast<Direct3DVertexDeclaration9*>(state.VertexDeclaration);
        for (const Qin_VertexAttribute& attribute : declaration->GetImplementation().Attributes()) {
            // Attributes beyond the sixteenth are dropped, and each kept one records only its
            // usage and usage index. With no declaration, attributeCount stays 0.
            if (out.attributeCount >= 16)
                break;
            out.attributes[out.attributeCount][0] = attribute.usage;
            out.attributes[out.attributeCount][1] = attribute.usageIndex;
            ++out.attributeCount;
        }
    }
    return out;
}
