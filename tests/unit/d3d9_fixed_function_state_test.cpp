// The fixed-function keys from the device's own state record: its initial
// states, a vertex declaration the device made and a texture asked for its
// type and format through its COM interface.
#include "d3d9/device/fixedFunctionState.h"
#include "d3d9/direct3dvertexdeclaration9.h"
#include "memory_test_support.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A texture as the analysis sees one: its table's GetType (slot 10) and
// GetLevelDesc (slot 17), whose description begins with the format.
struct FakeTexture {
    static D3DRESOURCETYPE WINAPI GetType(void* self) { return static_cast<FakeTexture*>(self)->type; }
    static HRESULT WINAPI GetLevelDesc(void* self, UINT, void* description)
    {
        *static_cast<DWORD*>(description) = static_cast<FakeTexture*>(self)->format;
        return D3D_OK;
    }
    FakeTexture(D3DRESOURCETYPE kind, D3DFORMAT textureFormat) : type(kind), format(textureFormat)
    {
        table[10] = reinterpret_cast<void*>(&GetType);
        table[17] = reinterpret_cast<void*>(&GetLevelDesc);
    }
    void** vtable = table;
    D3DRESOURCETYPE type;
    D3DFORMAT format;
    void* table[18] = {};
};

TEST(DeviceFixedFunction, KeysFollowTheStateRecordTheDeclarationAndTheTextures)
{
    auto state = std::make_unique<Qin_Direct3DDeviceState>();
    state->SetInitialState();
    PrepareMemoryManagers();
    auto* declaration = new Direct3DVertexDeclaration9();
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
        {0, 24, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
        {0, 28, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
        {0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0}};
    ASSERT_EQ(declaration->GetImplementation().Initialize(ResourceDevice{}, elements), D3D_OK);
    state->VertexDeclaration = reinterpret_cast<IDirect3DVertexDeclaration9*>(declaration);
    FakeTexture volume(D3DRTYPE_VOLUMETEXTURE, D3DFMT_L8);
    state->Textures[0] = reinterpret_cast<IDirect3DBaseTexture9*>(&volume);

    FixedFunctionState input = Device_FixedFunctionState(*state);
    VertexShaderConfig vertex;
    vertex.AnalyzeDeviceState(input, 0, 1, 0, true, true);
    // Direct3D starts with lighting and colour vertex on, materials from
    // the vertex colours, stage 0 on its own coordinate set.
    EXPECT_TRUE(vertex.flags & kVertexKeyLighting);
    EXPECT_TRUE(vertex.flags & kVertexKeyColorVertex);
    EXPECT_TRUE(vertex.flags & kVertexKeyHasNormal);
    EXPECT_TRUE(vertex.flags & kVertexKeyDiffuse);
    EXPECT_FALSE(vertex.flags & kVertexKeySpecular);
    EXPECT_EQ(vertex.CoordinateSource(0), 0u);
    EXPECT_EQ((vertex.lights >> 2) & 3, 1u) << "diffuse from colour 1";
    EXPECT_EQ(vertex.lights >> 12 & 15, 1u);

    FragmentShaderConfig fragment;
    fragment.AnalyzeDeviceState(input, 0, true, true);
    EXPECT_EQ(fragment.stages[0].colorOp, 4) << "MODULATE";
    EXPECT_EQ(fragment.stages[0].colorArg1, 2) << "TEXTURE";
    EXPECT_EQ(fragment.stages[1].colorOp, 1) << "DISABLE";
    EXPECT_EQ(fragment.stages[0].textureSettings, kTextureSampled | kTextureVolume | (2 << kTextureFormatShift));
    EXPECT_FALSE(FragmentShaderCompiler::GenerateProgram(fragment).empty());

    state->VertexDeclaration = nullptr;
    state->Textures[0] = nullptr;
    declaration->Release();
}

} // namespace
