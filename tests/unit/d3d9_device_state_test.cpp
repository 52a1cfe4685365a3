// The device state record as the device finds it after construction, and
// which render states, samplers and stage states it has room for.
#include "d3d9/device/deviceState.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <memory>

namespace {

// Float render states hold their raw 32-bit pattern, so expectations compare patterns: Bits(1.0f)
// is the word holding 1.0f, not the integer 1.
DWORD Bits(float value)
{
    return std::bit_cast<DWORD>(value);
}

class DeviceState : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The value-initialised object is overwritten by the memset below, so nothing zeroed here
        // can make a test pass.
        mState = std::make_unique<Qin_Direct3DDeviceState>();
        // Whatever the memory held before must not survive.
        std::memset(mState.get(), 0x5A, sizeof *mState);
        // SetInitialState has to write every field the tests read; any field it skips keeps the
        // fill bytes and fails its expectation.
        mState->SetInitialState();
    }

    std::unique_ptr<Qin_Direct3DDeviceState> mState;
};

TEST_F(DeviceState, RenderStatesStartAsDirect3DLeavesThem)
{
    // Each pair is an index into RenderStates and the word expected there; indices 0, 210 and 255,
    // and D3DRS_DEBUGMONITORTOKEN, are expected at kRenderStateUnset rather than a default.
    const std::pair<DWORD, DWORD> cases[] = {
        {D3DRS_POINTSIZE_MAX, Bits(8192.0f)},
        {D3DRS_DEBUGMONITORTOKEN, kRenderStateUnset},
        {0, kRenderStateUnset},
        {210, kRenderStateUnset},
        {40, 0},
        {164, Bits(1.0f)},
        {D3DRS_CULLMODE, 3},
        {D3DRS_FOGEND, Bits(1.0f)},
        {D3DRS_STENCILMASK, 0xFFFFFFFF},
        {D3DRS_WRAP0, 0},
        {D3DRS_WRAP15, 0},
        {D3DRS_COLORWRITEENABLE3, 15},
        {D3DRS_ADAPTIVETESS_Z, Bits(1.0f)},
        {D3DRS_BLENDOPALPHA, 1},
        {255, kRenderStateUnset},
    };
    for (const auto& [state, value] : cases)
        EXPECT_EQ(mState->RenderStates[state], value) << "state " << state;
}

TEST_F(DeviceState, OnlyTheDirect3D9StatesAreValid)
{
    // IsValidRenderState is static and needs no record; indices past the table, 256 and
    // 0xFFFFFFFF, must be rejected too.
    for (DWORD state : {1u, 6u, 10u, 13u, 64u, 95u, 144u, 153u, 164u, 196u, 197u, 256u, 0xFFFFFFFFu})
        EXPECT_FALSE(Qin_Direct3DDeviceState::IsValidRenderState(state)) << state;
    for (DWORD state : {0u, 7u, 40u, 42u, 47u, 50u, 63u, 96u, 165u, 195u, 198u, 255u})
        EXPECT_TRUE(Qin_Direct3DDeviceState::IsValidRenderState(state)) << state;
}

TEST_F(DeviceState, SamplersStagesAndTransforms)
{
    // SamplerSlot puts samplers 0 to 15 in rows 0 to 15 and the four vertex texture samplers after
    // them, so D3DVERTEXTEXTURESAMPLER3 lands in row 16 + 3 = 19; numbers outside both ranges give
    // -1.
    int vertexSlot = Qin_Direct3DDeviceState::SamplerSlot(D3DVERTEXTEXTURESAMPLER0);
    ASSERT_EQ(vertexSlot, 16);
    // Sampler state columns are the state type minus 1, since D3DSAMPLERSTATETYPE values start at
    // 1.
    EXPECT_EQ(mState->SamplerStates[vertexSlot][D3DSAMP_ADDRESSU - 1], 1u);
    EXPECT_EQ(mState->SamplerStates[19][D3DSAMP_MAXANISOTROPY - 1], 1u);
    EXPECT_EQ(Qin_Direct3DDeviceState::SamplerSlot(D3DVERTEXTEXTURESAMPLER3), 19);
    EXPECT_EQ(Qin_Direct3DDeviceState::SamplerSlot(15), 15);
    for (DWORD sampler : {16u, 256u, 261u})
        EXPECT_EQ(Qin_Direct3DDeviceState::SamplerSlot(sampler), -1) << sampler;

    auto stage = [&](int n, DWORD type) {
        // Columns are TextureStageSlotOf's packed slots, not raw D3DTSS values; the -1 it gives
        // unused types would index before the row, so only valid types are passed.
        return mState->TextureStageStates[n][Qin_Direct3DDeviceState::TextureStageSlotOf(type)];
    };
    // The texture coordinate index starts equal to the stage number, and only stage 0 starts with
    // colour operation 4.
    EXPECT_EQ(stage(3, D3DTSS_TEXCOORDINDEX), 3u);
    EXPECT_EQ(stage(0, D3DTSS_COLOROP), 4u);
    EXPECT_EQ(stage(1, D3DTSS_COLOROP), 1u);
    EXPECT_EQ(stage(0, D3DTSS_ALPHAOP), 2u);
    EXPECT_EQ(stage(7, D3DTSS_ALPHAARG1), 2u);
    for (DWORD type : {12u, 21u, 25u, 29u, 31u, 33u})
        EXPECT_EQ(Qin_Direct3DDeviceState::TextureStageSlotOf(type), -1) << type;

    // The world matrices, through index 255, and the stage texture matrices start as identity.
    EXPECT_EQ(mState->WorldTransforms[255].m[3][3], 1.0f);
    EXPECT_EQ(mState->WorldTransforms[255].m[0][1], 0.0f);
    EXPECT_EQ(mState->TextureTransforms[7].m[2][2], 1.0f);
}

TEST_F(DeviceState, ViewportAndTheRestBeforeATargetIsBound)
{
    const D3DVIEWPORT9& viewport = mState->Viewport;
    EXPECT_EQ(viewport.X, 0u);
    EXPECT_EQ(viewport.Width, 1900u);
    EXPECT_EQ(viewport.Height, 1024u);
    EXPECT_EQ(viewport.MinZ, 0.0f);
    EXPECT_EQ(viewport.MaxZ, 1.0f);
    EXPECT_EQ(mState->ScissorRect.right, 1900);
    EXPECT_EQ(mState->ScissorRect.bottom, 1024);
    for (const Qin_StreamSource& stream : mState->StreamSources) {
        EXPECT_EQ(stream.Buffer, nullptr);
        EXPECT_EQ(stream.Divider, 1u);
    }
    EXPECT_EQ(mState->CurrentTexturePalette, 0xFFFFu);
    EXPECT_EQ(mState->ActiveLights[7].InUse, 0u);
    EXPECT_EQ(mState->Textures[19], nullptr);
    EXPECT_EQ(mState->VertexDeclaration, nullptr);
    EXPECT_EQ(mState->VertexShaderConstantF[255][3], 0.0f);
    EXPECT_EQ(mState->NPatchMode, 0.0f);
}

} // namespace
