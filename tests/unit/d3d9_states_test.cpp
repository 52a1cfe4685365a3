// The states' OpenGL translations as the device keeps them for its draws:
// each setter's value against the member it writes, the fall-backs of
// values outside the tables, the counts that tell draws to upload again,
// and the record's bounds.
#include "d3d9/device/stateBlock9.h"
#include "d3d9/resources/texture9.h"
#include "d3d9/shaders/shaderData.h"
#include "d3d9_device_support.h"
#include "d3d9_gl_support.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

namespace {

using d3dtest::WithDevice;

// Reinterprets a float's bits as the DWORD that float-valued states take; for example, Bits(0.5f)
// is 0x3F000000 under IEEE 754.
DWORD Bits(float value)
{
    return std::bit_cast<DWORD>(value);
}

} // namespace

// Each row sets one render state and reads back the OpenGL member it drives. Rows run in order on
// one device, so a value with no translation of its own is checked against whatever the earlier
// rows left behind.
TEST(D3D9GL, RenderStatesTranslateIntoTheDevicesOpenGLValues)
{
    WithDevice("StateTables", [](Direct3DDevice9Imp& device, HWND) {
        // A reference to the device's live record. The lambdas below read it after each setter, so
        // they see what that setter wrote.
        const Qin_OpenGLRenderState& gl = device.OpenGLRenderState();
        struct Case {
            D3DRENDERSTATETYPE state;
            DWORD value;
            // The member is read only after the setter runs; a GLenum captured when the table is
            // built would hold the value from before the call.
            std::function<GLenum()> member;
            GLenum expected;
        };
        auto src = [&] { return gl.SrcBlend; };
        // Only the alpha destination factor is read. Its rows set D3DRS_DESTBLENDALPHA, and value
        // 2 there reads GL_ONE.
        auto dest = [&] { return gl.DestBlendAlpha; };
        auto depth = [&] { return gl.DepthFunc; };
        auto alpha = [&] { return gl.AlphaFunc; };
        auto stencilFunc = [&] { return gl.StencilFunc; };
        auto stencilPass = [&] { return gl.StencilPass; };
        auto equation = [&] { return gl.BlendEquationAlpha; };
        auto fill = [&] { return gl.PolygonMode; };
        auto shade = [&] { return gl.ShadeModel; };
        // Folds the enable flag into the value. When a cull mode turns culling off, this reads 0,
        // as CULLMODE 1 expects, instead of the face last kept.
        auto cull = [&] { return device.CullEnabled() ? device.CullFace() : GLenum(0); };
        // Values outside the tables go two ways. SRCBLEND 16 and BLENDOPALPHA 6 read what the row
        // before left. ZFUNC 9 reads GL_LESS after GL_ALWAYS, STENCILFUNC 0 reads GL_ALWAYS,
        // STENCILPASS 9 reads GL_KEEP, and FILLMODE 7 reads GL_FILL, each differing from its
        // predecessor.
        const Case cases[] = {
            {D3DRS_SRCBLEND, 1, src, GL_ZERO},
            {D3DRS_SRCBLEND, 3, src, GL_SRC_COLOR},
            {D3DRS_SRCBLEND, 4, src, GL_ONE_MINUS_SRC_COLOR},
            {D3DRS_SRCBLEND, 5, src, GL_SRC_ALPHA},
            {D3DRS_SRCBLEND, 6, src, GL_ONE_MINUS_SRC_ALPHA},
            {D3DRS_SRCBLEND, 7, src, GL_DST_ALPHA},
            {D3DRS_SRCBLEND, 8, src, GL_ONE_MINUS_DST_ALPHA},
            {D3DRS_SRCBLEND, 9, src, GL_DST_COLOR},
            {D3DRS_SRCBLEND, 10, src, GL_ONE_MINUS_DST_COLOR},
            {D3DRS_SRCBLEND, 11, src, GL_SRC_ALPHA_SATURATE},
            // BOTHSRCALPHA and an unknown factor keep what was there.
            {D3DRS_SRCBLEND, 12, src, GL_SRC_ALPHA_SATURATE},
            {D3DRS_SRCBLEND, 14, src, GL_CONSTANT_COLOR},
            {D3DRS_SRCBLEND, 16, src, GL_CONSTANT_COLOR},
            {D3DRS_DESTBLENDALPHA, 15, dest, GL_ONE_MINUS_CONSTANT_COLOR},
            {D3DRS_DESTBLENDALPHA, 2, dest, GL_ONE},
            {D3DRS_ZFUNC, 1, depth, GL_NEVER},
            {D3DRS_ZFUNC, 2, depth, GL_LESS},
            {D3DRS_ZFUNC, 3, depth, GL_EQUAL},
            {D3DRS_ZFUNC, 5, depth, GL_GREATER},
            {D3DRS_ZFUNC, 6, depth, GL_NOTEQUAL},
            {D3DRS_ZFUNC, 7, depth, GL_GEQUAL},
            {D3DRS_ZFUNC, 8, depth, GL_ALWAYS},
            {D3DRS_ZFUNC, 9, depth, GL_LESS},
            {D3DRS_ALPHAFUNC, 4, alpha, GL_LEQUAL},
            {D3DRS_ALPHAFUNC, 0, alpha, GL_LEQUAL}, // refused, kept
            {D3DRS_STENCILFUNC, 6, stencilFunc, GL_NOTEQUAL},
            {D3DRS_STENCILFUNC, 0, stencilFunc, GL_ALWAYS},
            {D3DRS_STENCILPASS, 2, stencilPass, GL_ZERO},
            {D3DRS_STENCILPASS, 3, stencilPass, GL_REPLACE},
            {D3DRS_STENCILPASS, 4, stencilPass, GL_INCR},
            {D3DRS_STENCILPASS, 5, stencilPass, GL_DECR},
            {D3DRS_STENCILPASS, 6, stencilPass, GL_INVERT},
            {D3DRS_STENCILPASS, 7, stencilPass, GL_INCR_WRAP},
            {D3DRS_STENCILPASS, 8, stencilPass, GL_DECR_WRAP},
            {D3DRS_STENCILPASS, 9, stencilPass, GL_KEEP},
            {D3DRS_BLENDOPALPHA, 2, equation, GL_FUNC_SUBTRACT},
            {D3DRS_BLENDOPALPHA, 3, equation, GL_FUNC_REVERSE_SUBTRACT},
            {D3DRS_BLENDOPALPHA, 4, equation, GL_MIN},
            {D3DRS_BLENDOPALPHA, 5, equation, GL_MAX},
            {D3DRS_BLENDOPALPHA, 6, equation, GL_MAX},
            {D3DRS_FILLMODE, 1, fill, GL_POINT},
            {D3DRS_FILLMODE, 2, fill, GL_LINE},
            {D3DRS_FILLMODE, 7, fill, GL_FILL},
            {D3DRS_SHADEMODE, 1, shade, kGLFlat},
            {D3DRS_SHADEMODE, 3, shade, kGLSmooth},
            {D3DRS_CULLMODE, 2, cull, GL_BACK},
            {D3DRS_CULLMODE, 1, cull, 0},
            {D3DRS_CULLMODE, 3, cull, GL_FRONT},
            {D3DRS_CULLMODE, 9, cull, GL_FRONT},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.state) + " = " + std::to_string(c.value));
            HRESULT answer = device.SetRenderState(c.state, c.value);
            // ALPHAFUNC 0 is the only row answered with D3DERR_INVALIDCALL; every other value,
            // even an untranslatable one, returns S_OK.
            bool refused = c.state == D3DRS_ALPHAFUNC && c.value == 0;
            EXPECT_EQ(answer, refused ? D3DERR_INVALIDCALL : S_OK);
            EXPECT_EQ(c.member(), c.expected);
            DWORD stored = 0;
            // GetRenderState returns the raw DWORD, separate from the translated member.
            device.GetRenderState(c.state, &stored);
            // A refused value's storage is left unchecked; only accepted values must read back
            // exactly.
            if (!refused) {
                EXPECT_EQ(stored, c.value) << "unsupported values are stored all the same";
            }
        }
    });
}

// Sampler numbers map to slots: 0 to 15 map to themselves, and 257 upward map to 16 upward (257 to
// 16, 260 to 19). The numbers 256 and 0x7FFFFFFF, and state type 14, are refused.
TEST(D3D9GL, SamplerStatesTranslateIntoTheSlotsTextureParameters)
{
    WithDevice("SamplerTables", [](Direct3DDevice9Imp& device, HWND) {
        // Address mode 5 becomes GL_MIRROR_CLAMP_TO_EDGE only when the context reports it, and
        // GL_REPEAT otherwise. The expected value is therefore chosen from this capability.
        const bool mirrorOnce = device.Capabilities().textureMirrorOnce;
        struct Case {
            DWORD sampler;
            DWORD type;
            DWORD value;
            int slot;
            std::function<GLenum(const D3DSamplerState&)> member;
            GLenum expected;
        };
        auto wrapS = [](const D3DSamplerState& s) { return s.WrapS; };
        auto wrapT = [](const D3DSamplerState& s) { return s.WrapT; };
        auto wrapR = [](const D3DSamplerState& s) { return s.WrapR; };
        auto mag = [](const D3DSamplerState& s) { return s.MagFilter; };
        auto min = [](const D3DSamplerState& s) { return s.MinFilter; };
        auto mip = [](const D3DSamplerState& s) { return s.MipFilter; };
        // Anisotropy and the highest mip level are numbers, not enums; the cast lets them share
        // the GLenum column. So MAXANISOTROPY 8 reads 8, and MAXMIPLEVEL 2 becomes MinLod 2.
        auto anisotropy = [](const D3DSamplerState& s) { return GLenum(s.MaxAnisotropy); };
        auto minLod = [](const D3DSamplerState& s) { return GLenum(s.MinLod); };
        // ADDRESSU 77 after mode 1 still reads GL_REPEAT. MIPFILTER 0 stores 0 rather than a GL
        // filter, where 1 and 2 give GL_NEAREST and GL_LINEAR.
        const Case cases[] = {
            {0, D3DSAMP_ADDRESSU, 2, 0, wrapS, GL_MIRRORED_REPEAT},
            {0, D3DSAMP_ADDRESSU, 3, 0, wrapS, GL_CLAMP_TO_EDGE},
            {0, D3DSAMP_ADDRESSU, 4, 0, wrapS, GL_CLAMP_TO_BORDER},
            {0, D3DSAMP_ADDRESSU, 5, 0, wrapS, mirrorOnce ? GLenum(GL_MIRROR_CLAMP_TO_EDGE) : GLenum(GL_REPEAT)},
            {0, D3DSAMP_ADDRESSU, 1, 0, wrapS, GL_REPEAT},
            {0, D3DSAMP_ADDRESSU, 77, 0, wrapS, GL_REPEAT},
            {15, D3DSAMP_ADDRESSV, 3, 15, wrapT, GL_CLAMP_TO_EDGE},
            {257, D3DSAMP_ADDRESSW, 2, 16, wrapR, GL_MIRRORED_REPEAT},
            {260, D3DSAMP_MAGFILTER, 2, 19, mag, GL_LINEAR},
            {260, D3DSAMP_MAGFILTER, 1, 19, mag, GL_NEAREST},
            {3, D3DSAMP_MINFILTER, 3, 3, min, GL_LINEAR},
            {3, D3DSAMP_MIPFILTER, 1, 3, mip, GL_NEAREST},
            {3, D3DSAMP_MIPFILTER, 2, 3, mip, GL_LINEAR},
            {3, D3DSAMP_MIPFILTER, 0, 3, mip, 0},
            {4, D3DSAMP_MAXANISOTROPY, 8, 4, anisotropy, 8},
            {4, D3DSAMP_MAXMIPLEVEL, 2, 4, minLod, 2},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.sampler) + "/" + std::to_string(c.type) + " = " + std::to_string(c.value));
            EXPECT_EQ(device.SetSamplerState(c.sampler, D3DSAMPLERSTATETYPE(c.type), c.value), S_OK);
            // OpenGLSamplerState is indexed by slot, not by the D3D sampler number, hence the
            // separate slot column.
            EXPECT_EQ(c.member(device.OpenGLSamplerState(c.slot)), c.expected);
        }
        EXPECT_EQ(device.SetSamplerState(256, D3DSAMP_ADDRESSU, 3), D3DERR_INVALIDCALL);
        EXPECT_EQ(device.SetSamplerState(0x7FFFFFFF, D3DSAMP_ADDRESSU, 3), D3DERR_INVALIDCALL);
        EXPECT_EQ(device.SetSamplerState(0, D3DSAMPLERSTATETYPE(14), 3), D3DERR_INVALIDCALL);

        // The border colour arrives as ARGB bytes and is kept as RGBA floats. For 0x80FF4000, red
        // 0xFF gives 1.0, green 0x40 gives 64/255, blue 0 gives 0, and alpha 0x80 gives 128/255.
        device.SetSamplerState(5, D3DSAMP_BORDERCOLOR, 0x80FF4000);
        const float* border = device.OpenGLSamplerState(5).BorderColor;
        EXPECT_EQ(border[0], 1.0f);
        EXPECT_EQ(border[1], 64.0f / 255.0f);
        EXPECT_EQ(border[2], 0.0f);
        EXPECT_EQ(border[3], 128.0f / 255.0f);
        // The LOD bias travels as float bits and comes back as the same float, sign included.
        device.SetSamplerState(5, D3DSAMP_MIPMAPLODBIAS, Bits(-1.5f));
        EXPECT_EQ(device.OpenGLSamplerState(5).LodBias, -1.5f);
    });
}

// Fog, alpha reference, colours and clip planes feed the programs' blocks;
// each change moves its count, a repeated value moves nothing.
TEST(D3D9GL, StatesFeedingTheProgramsMoveTheirCounts)
{
    WithDevice("StateCounts", [](Direct3DDevice9Imp& device, HWND) {
        const CommonVariablesValues& common = device.CommonVariables();
        const DeviceChangeCounts& counts = device.ChangeCounts();

        struct Fog {
            float start;
            float end;
        };
        // With end 10, the scale is 1/(end - start): 0.1, then 0.125, and for start 20 the
        // negative -0.1. Start equal to end would divide by zero, so the scale is set to FLT_MAX
        // there instead.
        const Fog fogs[] = {{0.0f, 10.0f}, {2.0f, 10.0f}, {10.0f, 10.0f}, {20.0f, 10.0f}};
        for (const Fog& fog : fogs) {
            SCOPED_TRACE(std::to_string(fog.start) + " to " + std::to_string(fog.end));
            device.SetRenderState(D3DRS_FOGEND, Bits(fog.end));
            device.SetRenderState(D3DRS_FOGSTART, Bits(fog.start));
            // Checked for every pair, the equal one included, where a plain division would give
            // infinity.
            EXPECT_TRUE(std::isfinite(common.GlFogscale));
            EXPECT_EQ(common.GlFogend, fog.end);
            if (fog.start != fog.end) {
                EXPECT_FLOAT_EQ(common.GlFogscale, 1.0f / (fog.end - fog.start));
            } else { // a step at the end: a depth past it is all fog, one before it none
                EXPECT_EQ(common.GlFogscale, FLT_MAX);
            }
        }

        // Each block takes a count first and compares differences, so calls made earlier on this
        // device don't matter.
        unsigned before = counts.commonVariables;
        // ALPHAREF 51 divides by 255 to 0.2 and lands in both the programs' common block and the
        // GL state record.
        EXPECT_EQ(device.SetRenderState(D3DRS_ALPHAREF, 51), S_OK);
        EXPECT_FLOAT_EQ(common.AlphaRef, 0.2f);
        EXPECT_FLOAT_EQ(device.OpenGLRenderState().AlphaRef, 0.2f);
        EXPECT_EQ(counts.commonVariables, before + 1);
        // Repeating 51 leaves the count alone. The fog colour that follows is the second move, and
        // 0xFF00FF00 puts 1.0 in green, index 1.
        device.SetRenderState(D3DRS_ALPHAREF, 51);
        device.SetRenderState(D3DRS_FOGCOLOR, 0xFF00FF00);
        EXPECT_EQ(counts.commonVariables, before + 2);
        EXPECT_EQ(common.GlFogcolor[1], 1.0f);

        before = counts.pixelOnlyUniforms;
        // TEXTUREFACTOR is ARGB: 0x00FF0000 gives red [0] = 1.0, and its zero alpha byte gives [3]
        // = 0.0.
        device.SetRenderState(D3DRS_TEXTUREFACTOR, 0x00FF0000);
        EXPECT_EQ(device.PixelOnlyValues().TextureFactor[0], 1.0f);
        EXPECT_EQ(device.PixelOnlyValues().TextureFactor[3], 0.0f);
        // Stage 2's constant 0xFF0000FF puts blue 0xFF at index 2 as 1.0.
        device.SetTextureStageState(2, D3DTSS_CONSTANT, 0xFF0000FF);
        EXPECT_EQ(device.PixelOnlyValues().TextureStageConstant[2][2], 1.0f);
        device.SetTextureStageState(2, D3DTSS_BUMPENVLOFFSET, Bits(0.5f));
        EXPECT_EQ(device.PixelOnlyValues().LuminanceScaleOffset[2][1], 0.5f);
        // Three distinct pixel-only changes move the one shared counter three times.
        EXPECT_EQ(counts.pixelOnlyUniforms, before + 3);
        // -0.0 over +0.0 is no change; a NaN always is one.
        device.SetTextureStageState(3, D3DTSS_BUMPENVLSCALE, Bits(-0.0f));
        EXPECT_EQ(counts.pixelOnlyUniforms, before + 3);
        device.SetTextureStageState(3, D3DTSS_BUMPENVLSCALE, Bits(std::numeric_limits<float>::quiet_NaN()));
        device.SetTextureStageState(3, D3DTSS_BUMPENVLSCALE, Bits(std::numeric_limits<float>::quiet_NaN()));
        // NaN compares unequal even to itself, so both identical NaN writes count, taking +3 to
        // +5.
        EXPECT_EQ(counts.pixelOnlyUniforms, before + 5);

        before = counts.ambient;
        // Each channel of 0x80 of 255 gives AmbientColor[0] = 128/255.
        device.SetRenderState(D3DRS_AMBIENT, 0xFF808080);
        EXPECT_EQ(counts.ambient, before + 1);
        EXPECT_FLOAT_EQ(device.OpenGLRenderState().AmbientColor[0], 128.0f / 255.0f);

        // 0x3F sets the low six bits. On the core profile the device counts six planes, and 0x40
        // alone, a seventh bit, counts none.
        device.SetRenderState(D3DRS_CLIPPLANEENABLE, 0x3F);
        if (device.UsingOpenGL32Core()) {
            EXPECT_EQ(device.NumEnabledClipPlanes(), 6u);
            device.SetRenderState(D3DRS_CLIPPLANEENABLE, 0x40);
            EXPECT_EQ(device.NumEnabledClipPlanes(), 0u);
        }
        const float plane[4] = {1.0f, 0.5f, 0.25f, -2.0f};
        before = counts.clipPlaneUniforms;
        // The plane is kept in double precision; -2.0 converts exactly.
        EXPECT_EQ(device.SetClipPlane(4, plane), S_OK);
        EXPECT_EQ(device.ClipPlaneDouble(4)[3], -2.0);
        // The identical plane again does not move clipPlaneUniforms.
        device.SetClipPlane(4, plane);
        EXPECT_EQ(counts.clipPlaneUniforms, before + 1);
    });
}

// Each kind of transform moves only its own count, and a value equal to the stored one moves none.
// Enabled lights take the lowest free slot.
TEST(D3D9GL, TransformsAndLightsMoveTheirOwnCounts)
{
    WithDevice("TransformCounts", [](Direct3DDevice9Imp& device, HWND) {
        const DeviceChangeCounts& counts = device.ChangeCounts();
        // A uniform scale by 2, w included, so every diagonal entry is 2 wherever the matrix
        // lands, which the m[2][2] check relies on.
        D3DMATRIX scale = {};
        for (int i = 0; i < 4; ++i)
            scale.m[i][i] = 2.0f;
        // A copy of every count, taken by value, so later comparisons measure only this test's
        // calls.
        DeviceChangeCounts before = counts;
        // WORLDMATRIX(1) is a blend matrix: it moves blendMatrices and leaves the world count
        // unchanged.
        EXPECT_EQ(device.SetTransform(D3DTS_WORLDMATRIX(1), &scale), S_OK);
        EXPECT_EQ(counts.blendMatrices, before.blendMatrices + 1);
        EXPECT_EQ(counts.world, before.world);
        EXPECT_EQ(device.SetTransform(D3DTS_VIEW, &scale), S_OK);
        // The second identical view is no change; the one real view change also moves the lights
        // count by one.
        EXPECT_EQ(device.SetTransform(D3DTS_VIEW, &scale), S_OK);
        EXPECT_EQ(counts.view, before.view + 1);
        EXPECT_EQ(counts.lights, before.lights + 1);
        EXPECT_EQ(device.SetTransform(D3DTS_PROJECTION, &scale), S_OK);
        EXPECT_EQ(device.VertexValues().ProjectionMatrix.m[2][2], 2.0f);
        EXPECT_EQ(device.SetTransform(D3DTS_TEXTURE0 + 3, &scale), S_OK);
        EXPECT_EQ(counts.textureMatrices, before.textureMatrices + 1);
        if (device.UsingOpenGL32Core()) {
            // Only the core profile is checked for the uploaded texture matrix.
            EXPECT_EQ(device.VertexValues().TextureMatrix[3].m[0][0], 2.0f);
        }

        // MultiplyTransform goes through SetTransform: the count moves.
        EXPECT_EQ(device.MultiplyTransform(D3DTS_WORLD, &scale), S_OK);
        EXPECT_EQ(counts.world, before.world + 1);

        // A light with a NaN direction at index 0xFFFFFFFF is just a light.
        D3DLIGHT9 light = D3D9_DefaultLight();
        light.Direction.x = std::numeric_limits<float>::quiet_NaN();
        // The lights count is sampled after SetLight, and the next check shows it moving with
        // LightEnable.
        EXPECT_EQ(device.SetLight(0xFFFFFFFF, &light), S_OK);
        unsigned lights = counts.lights;
        EXPECT_EQ(device.LightEnable(0xFFFFFFFF, TRUE_), S_OK);
        EXPECT_EQ(counts.lights, lights + 1);
        // The first light enabled takes slot 0 of ActiveLights.
        EXPECT_EQ(device.State().ActiveLights[0].InUse, 1u);
        light.Diffuse.r = 0.5f;
        // Changing an enabled light rewrites its slot and moves the count again, to +2.
        EXPECT_EQ(device.SetLight(0xFFFFFFFF, &light), S_OK);
        EXPECT_EQ(device.State().ActiveLights[0].Light.Diffuse.r, 0.5f) << "an enabled light's slot follows it";
        EXPECT_EQ(counts.lights, lights + 2);

        // Lights take the lowest free slot in the order they are enabled.
        for (DWORD index : {3u, 1u, 2u})
            EXPECT_EQ(device.LightEnable(index, TRUE_), S_OK);
        // A reference to the live map, so it reflects the later enables and disables too.
        const auto& map = device.LightMap();
        EXPECT_EQ(map.at(3).Slot, 1);
        EXPECT_EQ(map.at(1).Slot, 2);
        EXPECT_EQ(map.at(2).Slot, 3);
        // Disabling the light at 0xFFFFFFFF frees slot 0. Its entry stays in the map with Slot -1.
        EXPECT_EQ(device.LightEnable(0xFFFFFFFF, FALSE_), S_OK);
        EXPECT_EQ(device.LightEnable(7, TRUE_), S_OK);
        EXPECT_EQ(map.at(7).Slot, 0) << "the freed slot 0";
        EXPECT_EQ(map.at(0xFFFFFFFF).Slot, -1);

        D3DMATERIAL9 material = {};
        material.Power = 4.0f;
        unsigned materials = counts.material;
        device.SetMaterial(&material);
        // The same material twice moves the count once.
        device.SetMaterial(&material);
        EXPECT_EQ(counts.material, materials + 1);
    });
}

// A constant record past its register file is refused, a full one takes
// the whole file; the buffer grows by itself past its first 30000 bytes.
TEST(D3D9GL, StateBlockRecordsStayWithinTheirRegisterFiles)
{
    WithDevice("BlockBounds", [](Direct3DDevice9Imp& device, HWND) {
        ASSERT_EQ(device.BeginStateBlock(), S_OK);
        // AddCallToBuffer is reached on the recording block itself, bypassing the device's
        // setters.
        Direct3DStateBlock9Imp& block = Direct3DStateBlock9_Imp(device.RecordingStateBlock());
        // Static storage zero-fills 256 four-float registers (4096 bytes) and keeps them off the
        // lambda's stack.
        static float registers[256][4] = {};
        struct Case {
            DWORD kind;
            DWORD start;
            DWORD count;
            DWORD full;
            HRESULT answer;
            // Bytes the record adds: 16 for the call plus the register data, or 0 when refused.
            size_t bytes;
        };
        const Case cases[] = {
            {kRecordVertexShaderConstantF, 0, 256, 0, S_OK, 16 + 4096},
            {kRecordVertexShaderConstantF, 250, 6, 0, S_OK, 16 + 96},
            {kRecordVertexShaderConstantF, 250, 7, 0, D3DERR_INVALIDCALL, 0},
            {kRecordVertexShaderConstantF, 0xFFFFFFF0, 0x20, 0, D3DERR_INVALIDCALL, 0},
            {kRecordPixelShaderConstantB, 0, 2, 1, S_OK, 16 + 64},
            {kRecordPixelShaderConstantI, 15, 2, 0, D3DERR_INVALIDCALL, 0},
            {kRecordPixelShaderConstantI, 3, 4, 1, S_OK, 16 + 256},
            {kRecordCurrentTexturePalette, 0, 0, 0, D3DERR_INVALIDCALL, 0},
            {26, 0, 0, 0, D3DERR_INVALIDCALL, 0},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.kind) + ": " + std::to_string(c.start) + "+" + std::to_string(c.count));
            // Sizes are measured as differences, so each row stands alone.
            size_t before = block.RecordedBytes();
            EXPECT_EQ(block.AddCallToBuffer(c.kind, c.start, c.count, c.full, registers), c.answer);
            EXPECT_EQ(block.RecordedBytes() - before, c.bytes);
        }
        // Twenty records with full set must together pass 30000 bytes, where the buffer has to
        // grow.
        for (int i = 0; i < 20; ++i)
            ASSERT_EQ(block.AddCallToBuffer(kRecordVertexShaderConstantF, 0, 0, 1, registers), S_OK);
        EXPECT_GT(block.RecordedBytes(), 30000u);
        // Four table rows were accepted, plus the twenty.
        EXPECT_EQ(block.RecordCount(), 4u + 20u);
        IDirect3DStateBlock9* recorded = nullptr;
        ASSERT_EQ(device.EndStateBlock(&recorded), S_OK);
        // EndStateBlock hands the block out, and a single release is expected to bring it to 0.
        EXPECT_EQ(Com_Release(recorded), 0u);
    });
}

// The per-draw key of a translated pixel program: each sampler's kind and,
// on the core profile, its format's channel class; specular; the fog mode
// only with fog on; the alpha comparison only where the program tests it.
TEST(D3D9GL, TheFragmentKeyFollowsTexturesAndStates)
{
    WithDevice("FragmentKey", [](Direct3DDevice9Imp& device, HWND) {
        const bool core = device.UsingOpenGL32Core();
        FragmentShaderCompileArgs args;
        // The 0xEE fill makes any field the call leaves unwritten fail the zero and kind checks
        // below.
        std::memset(&args, 0xEE, sizeof args);
        device.GetCurrentFragmentCompileArgs(&args);
        for (int sampler = 0; sampler < 16; ++sampler)
            EXPECT_EQ(args.samplers[sampler], kSamplerKind2D) << sampler;
        EXPECT_EQ(args.specularEnable, 0);
        EXPECT_EQ(args.fogMode, kFogOff);
        EXPECT_EQ(args.alphaFunction, 0);

        IDirect3DTexture9* alpha = nullptr;
        IDirect3DTexture9* depth = nullptr;
        ASSERT_EQ(device.CreateTexture(4, 4, 1, 0, D3DFMT_A8, D3DPOOL_MANAGED, &alpha, nullptr), S_OK);
        // The renderer may refuse a depth texture, so the depth checks run only when creation
        // succeeded.
        HRESULT madeDepth = device.CreateTexture(4, 4, 1, D3DUSAGE_DEPTHSTENCIL, D3DFMT_D24S8, D3DPOOL_DEFAULT,
                                                 &depth, nullptr);
        device.SetTexture(3, reinterpret_cast<IDirect3DBaseTexture9*>(alpha));
        if (madeDepth == S_OK)
            device.SetTexture(4, reinterpret_cast<IDirect3DBaseTexture9*>(depth));
        device.SetRenderState(D3DRS_SPECULARENABLE, 1);
        device.SetRenderState(D3DRS_FOGTABLEMODE, 3);
        device.SetRenderState(D3DRS_ALPHATESTENABLE, 1);
        device.SetRenderState(D3DRS_ALPHAFUNC, 5);
        device.GetCurrentFragmentCompileArgs(&args);
        // On the core profile, the A8 format adds the channel-class bit 1 << 3 to the kind; the
        // legacy profile keeps the plain 2D kind.
        EXPECT_EQ(args.samplers[3], core ? kSamplerKind2D | 1 << 3 : kSamplerKind2D) << "alpha-only format";
        if (madeDepth == S_OK) {
            EXPECT_EQ(args.samplers[4], kSamplerKindDepth2D);
        }
        EXPECT_EQ(args.specularEnable, 1);
        // FOGTABLEMODE 3 stays out of the key while FOGENABLE is 0, and enters only once fog is
        // enabled.
        EXPECT_EQ(args.fogMode, kFogOff) << "fog is off";
        // ALPHAFUNC 5 appears as GL_GREATER in the core key; the legacy key leaves it 0.
        EXPECT_EQ(args.alphaFunction, core ? GL_GREATER : 0);
        device.SetRenderState(D3DRS_FOGENABLE, 1);
        device.GetCurrentFragmentCompileArgs(&args);
        EXPECT_EQ(args.fogMode, 3);

        // Both slots are emptied first; each release is then expected to leave no reference.
        device.SetTexture(3, nullptr);
        device.SetTexture(4, nullptr);
        EXPECT_EQ(Com_Release(alpha), 0u);
        // depth stays null when creation failed, so only a texture that was made is released.
        if (depth) {
            EXPECT_EQ(Com_Release(depth), 0u);
        }
    });
}
