#include "d3d9/device/fixedFunctionState.h"

#include "common/comobject.h"
#include "d3d9/direct3dvertexdeclaration9.h"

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
    result.resourceType = Com_Method<D3DRESOURCETYPE(WINAPI*)(void*)>(texture, kSlotGetType)(texture);
    if (result.resourceType == D3DRTYPE_TEXTURE || result.resourceType == D3DRTYPE_VOLUMETEXTURE ||
        result.resourceType == D3DRTYPE_CUBETEXTURE) {
        DWORD description[16] = {};
        if (Com_Method<HRESULT(WINAPI*)(void*, UINT, void*)>(texture, kSlotGetLevelDesc)(texture, 0, description) ==
            D3D_OK)
            result.format = description[0];
    }
    return result;
}

} // namespace

FixedFunctionState Device_FixedFunctionState(const Qin_Direct3DDeviceState& state)
{
    FixedFunctionState out = {};
    const DWORD* rs = state.RenderStates;
    out.lighting = rs[D3DRS_LIGHTING];
    out.localViewer = rs[D3DRS_LOCALVIEWER];
    out.clipPlaneEnable = rs[D3DRS_CLIPPLANEENABLE];
    out.fogEnable = rs[D3DRS_FOGENABLE];
    out.fogTableMode = rs[D3DRS_FOGTABLEMODE];
    out.fogVertexMode = rs[D3DRS_FOGVERTEXMODE];
    out.rangeFogEnable = rs[D3DRS_RANGEFOGENABLE];
    out.normalizeNormals = rs[D3DRS_NORMALIZENORMALS];
    out.colorVertex = rs[D3DRS_COLORVERTEX];
    out.ambientMaterialSource = rs[D3DRS_AMBIENTMATERIALSOURCE];
    out.diffuseMaterialSource = rs[D3DRS_DIFFUSEMATERIALSOURCE];
    out.specularMaterialSource = rs[D3DRS_SPECULARMATERIALSOURCE];
    out.emissiveMaterialSource = rs[D3DRS_EMISSIVEMATERIALSOURCE];
    out.vertexBlend = rs[D3DRS_VERTEXBLEND];
    out.specularEnable = rs[D3DRS_SPECULARENABLE];
    for (int i = 0; i < 8; ++i) {
        const DWORD* stage = state.TextureStageStates[i];
        out.stages[i] = {stage[kStageColorOp],   stage[kStageColorArg0],      stage[kStageColorArg1],
                         stage[kStageColorArg2], stage[kStageAlphaOp],        stage[kStageAlphaArg0],
                         stage[kStageAlphaArg1], stage[kStageAlphaArg2],      stage[kStageResultArg],
                         stage[kStageTexCoordIndex], stage[kStageTextureTransformFlags]};
        out.textures[i] = TextureOf(state.Textures[i]);
    }
    if (state.VertexDeclaration) {
        const auto* declaration = reinterpret_cast<Direct3DVertexDeclaration9*>(state.VertexDeclaration);
        for (const Qin_VertexAttribute& attribute : declaration->GetImplementation().Attributes()) {
            if (out.attributeCount >= 16)
                break;
            out.attributes[out.attributeCount][0] = attribute.usage;
            out.attributes[out.attributeCount][1] = attribute.usageIndex;
            ++out.attributeCount;
        }
    }
    return out;
}
