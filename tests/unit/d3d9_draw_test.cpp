// The draw calls on an in-process device: what they refuse before OpenGL
// sees anything, what they leave in the context cache, and the GL calls a
// repeated draw makes (none of state, when nothing changed).
#include "d3d9/device/stateBlock9.h"
#include "d3d9/resources/buffer9.h"
#include "d3d9_device_support.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using d3dtest::CountingGL;
using d3dtest::WithDevice;

constexpr DWORD kFVFXYZDiffuse = 0x002 | 0x040; // D3DFVF_XYZ | D3DFVF_DIFFUSE
constexpr D3DPRIMITIVETYPE D3DPT_TRIANGLELIST = 4;
constexpr D3DVERTEXELEMENT9 kEnd = {0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0};

struct ColouredVertex {
    float x, y, z;
    DWORD colour;
};

// A vertex buffer of `count` coloured vertices around the origin, filled
// through a lock, and a 16-bit index buffer of `indices` indices cycling
// through them; both released with the object.
struct Geometry {
    Geometry(Direct3DDevice9Imp& device, UINT count, UINT indexCount)
    {
        EXPECT_EQ(device.CreateVertexBuffer(count * sizeof(ColouredVertex), 0, kFVFXYZDiffuse, D3DPOOL_MANAGED,
                                            &vertices, nullptr),
                  S_OK);
        void* data = nullptr;
        if (vertices && vertices->Lock(0, 0, &data, 0) == S_OK) {
            auto* out = static_cast<ColouredVertex*>(data);
            for (UINT i = 0; i < count; ++i)
                out[i] = {float(i % 3) * 0.5f - 0.5f, float(i % 2) * 0.5f - 0.25f, 0.5f, 0xFF000000u | i};
            vertices->Unlock();
        }
        if (indexCount) {
            EXPECT_EQ(device.CreateIndexBuffer(indexCount * 2, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr),
                      S_OK);
            if (indices && indices->Lock(0, 0, &data, 0) == S_OK) {
                auto* out = static_cast<WORD*>(data);
                for (UINT i = 0; i < indexCount; ++i)
                    out[i] = WORD(i % count);
                indices->Unlock();
            }
        }
    }
    ~Geometry()
    {
        if (indices)
            Com_Release(indices);
        if (vertices)
            Com_Release(vertices);
    }
    Geometry(const Geometry&) = delete;
    Geometry& operator=(const Geometry&) = delete;

    IDirect3DVertexBuffer9* vertices = nullptr;
    IDirect3DIndexBuffer9* indices = nullptr;
};

// The device drawing `geometry` with the coloured FVF, lighting off.
void DrawWith(Direct3DDevice9Imp& device, Geometry& geometry)
{
    ASSERT_EQ(device.SetFVF(kFVFXYZDiffuse), S_OK);
    ASSERT_EQ(device.SetStreamSource(0, geometry.vertices, 0, sizeof(ColouredVertex)), S_OK);
    ASSERT_EQ(device.SetIndices(geometry.indices), S_OK);
    ASSERT_EQ(device.SetRenderState(D3DRS_LIGHTING, 0), S_OK);
}

// GL calls that change state: not the draws themselves, queries, or the
// fences the buffer strategies that need them set after each draw.
int StateCalls()
{
    int calls = 0;
    for (const auto& [name, count] : d3dtest::Calls())
        if (name.rfind("Draw", 0) != 0 && name.rfind("Get", 0) != 0 && name.find("Sync") == std::string::npos)
            calls += count;
    return calls;
}

std::string CallList()
{
    std::string list;
    for (const auto& [name, count] : d3dtest::Calls())
        list += name + "=" + std::to_string(count) + " ";
    return list;
}

// Once a draw has set everything up, the same draw again makes the draw
// call and nothing else: no state call, no uniform block upload; and the
// cache agrees with OpenGL after either.
TEST(D3D9GL, ASecondDrawWithUnchangedStateMakesNoStateCall)
{
    WithDevice("DrawRepeatTest", [](Direct3DDevice9Imp& device, HWND) {
        OpenGLContextCache* cache = device.Contexts()->GetContextCacheForThisThread();
        ASSERT_NE(cache, nullptr);
        Geometry geometry(device, 12, 36);
        DrawWith(device, geometry);
        struct Draw {
            const char* name;
            std::function<HRESULT()> call;
            const char* glDraw;
        } draws[] = {
            {"DrawPrimitive", [&] { return device.DrawPrimitive(D3DPT_TRIANGLELIST, 0, 4); }, "DrawArrays"},
            {"DrawIndexedPrimitive", [&] { return device.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 12, 0, 12); },
             "DrawRangeElements"},
        };
        for (Draw& draw : draws) {
            SCOPED_TRACE(draw.name);
            ASSERT_EQ(draw.call(), S_OK);
            EXPECT_EQ(cache->CheckCacheIntegrity(), 0);
            CountingGL gl;
            ASSERT_EQ(draw.call(), S_OK);
            EXPECT_EQ(StateCalls(), 0) << CallList();
            EXPECT_EQ(gl["BufferSubData"] + gl["BufferData"] + gl["MapBufferRange"], 0) << CallList();
            EXPECT_EQ(gl[draw.glDraw], 1) << CallList();
            EXPECT_EQ(cache->CheckCacheIntegrity(), 0);
        }
    });
}

// A draw with another base vertex points the attribute arrays anew; one
// with the same base does not.
TEST(D3D9GL, AChangedBaseVertexRespecifiesTheArrays)
{
    WithDevice("DrawBaseVertexTest", [](Direct3DDevice9Imp& device, HWND) {
        Geometry geometry(device, 24, 12);
        DrawWith(device, geometry);
        ASSERT_EQ(device.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 12, 0, 4), S_OK);
        CountingGL gl;
        ASSERT_EQ(device.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 12, 0, 4), S_OK);
        EXPECT_EQ(gl["VertexAttribPointer"], 0);
        gl.Reset();
        ASSERT_EQ(device.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 6, 0, 12, 0, 4), S_OK);
        EXPECT_EQ(gl["VertexAttribPointer"], 2) << CallList(); // position and colour
        EXPECT_EQ(device.Contexts()->GetContextCacheForThisThread()->CheckCacheIntegrity(), 0);
    });
}

// Bad draws and constant ranges answer D3DERR_INVALIDCALL before OpenGL
// sees them, and the next valid draw is drawn.
TEST(D3D9GL, BadDrawsAndConstantRangesAreRefused)
{
    WithDevice("DrawRefusalTest", [](Direct3DDevice9Imp& device, HWND) {
        Geometry geometry(device, 12, 36);
        IDirect3DVertexBuffer9* neverUnlocked = nullptr;
        ASSERT_EQ(device.CreateVertexBuffer(12 * sizeof(ColouredVertex), 0, kFVFXYZDiffuse, D3DPOOL_DEFAULT,
                                            &neverUnlocked, nullptr),
                  S_OK);
        ColouredVertex user[3] = {};
        float floats[4 * 16] = {};
        int ints[4 * 16] = {};
        BOOL bools[16] = {};
        struct Case {
            const char* name;
            std::function<HRESULT()> call;
        } cases[] = {
            {"draw-past-the-vertex-buffer", [&] { return device.DrawPrimitive(D3DPT_TRIANGLELIST, 3, 4); }},
            {"draw-overflowing-count", [&] { return device.DrawPrimitive(D3DPT_TRIANGLELIST, 0, 0x7FFFFFFF); }},
            {"indices-past-the-index-buffer",
             [&] { return device.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 12, 30, 3); }},
            {"base-vertex-before-the-vertex-buffer",
             [&] { return device.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, -20, 0, 12, 0, 3); }},
            {"primitive-type-9", [&] { return device.DrawPrimitive(D3DPRIMITIVETYPE(9), 0, 1); }},
            {"stream-16", [&] { return device.SetStreamSource(16, geometry.vertices, 0, sizeof(ColouredVertex)); }},
            {"up-null", [&] { return device.DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, nullptr, 16); }},
            {"up-past-4-gb", [&] { return device.DrawPrimitiveUP(D3DPT_TRIANGLELIST, 0x1000000, user, 256); }},
            {"indexed-up-null-indices",
             [&] {
                 return device.DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 3, 1, nullptr, D3DFMT_INDEX16, user,
                                                      sizeof(ColouredVertex));
             }},
            {"never-unlocked-buffer",
             [&] {
                 device.SetStreamSource(0, neverUnlocked, 0, sizeof(ColouredVertex));
                 HRESULT answer = device.DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
                 device.SetStreamSource(0, geometry.vertices, 0, sizeof(ColouredVertex));
                 return answer;
             }},
            {"vs-float-250-10", [&] { return device.SetVertexShaderConstantF(250, floats, 10); }},
            {"vs-float-wrapping", [&] { return device.SetVertexShaderConstantF(0xFFFFFFF0u, floats, 0x20); }},
            {"ps-float-250-10", [&] { return device.SetPixelShaderConstantF(250, floats, 10); }},
            {"vs-int-10-10", [&] { return device.SetVertexShaderConstantI(10, ints, 10); }},
            {"ps-int-wrapping", [&] { return device.SetPixelShaderConstantI(0xFFFFFFF0u, ints, 0x20); }},
            {"vs-bool-10-10", [&] { return device.SetVertexShaderConstantB(10, bools, 10); }},
            {"get-vs-float-250-10", [&] { return device.GetVertexShaderConstantF(250, floats, 10); }},
            {"get-ps-bool-wrapping", [&] { return device.GetPixelShaderConstantB(0xFFFFFFF0u, bools, 0x20); }},
        };
        DrawWith(device, geometry);
        float marker[4] = {1, 2, 3, 4};
        ASSERT_EQ(device.SetVertexShaderConstantF(255, marker, 1), S_OK);
        for (Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(c.call(), D3DERR_INVALIDCALL);
            EXPECT_EQ(device.DrawPrimitive(D3DPT_TRIANGLELIST, 0, 4), S_OK);
        }
        // Nothing refused was written: register 255 still holds the marker.
        float read[4] = {};
        ASSERT_EQ(device.GetVertexShaderConstantF(255, read, 1), S_OK);
        EXPECT_EQ(std::memcmp(read, marker, sizeof read), 0);
        EXPECT_EQ(device.Contexts()->GetContextCacheForThisThread()->CheckCacheIntegrity(), 0);
        Com_Release(neverUnlocked);
    });
}

// A stream of stride 0 feeds a constant attribute (OpenGL would take the
// stride as tightly packed and read past the vertex); an input the
// declaration does not feed, position included, reads zeros with its
// array disabled, whatever an earlier draw enabled.
TEST(D3D9GL, StreamsWithoutArraysFeedConstantAttributes)
{
    WithDevice("DrawConstantAttributeTest", [](Direct3DDevice9Imp& device, HWND) {
        OpenGLContextCache* cache = device.Contexts()->GetContextCacheForThisThread();
        ASSERT_NE(cache, nullptr);
        Geometry geometry(device, 12, 0);
        const D3DVERTEXELEMENT9 split[] = {
            {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
            {1, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
            kEnd};
        const D3DVERTEXELEMENT9 colourOnly[] = {
            {1, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0}, kEnd};
        IDirect3DVertexDeclaration9* withPosition = nullptr;
        IDirect3DVertexDeclaration9* withoutPosition = nullptr;
        ASSERT_EQ(device.CreateVertexDeclaration(split, &withPosition), S_OK);
        ASSERT_EQ(device.CreateVertexDeclaration(colourOnly, &withoutPosition), S_OK);
        ASSERT_EQ(device.SetRenderState(D3DRS_LIGHTING, 0), S_OK);
        ASSERT_EQ(device.SetStreamSource(0, geometry.vertices, 0, sizeof(ColouredVertex)), S_OK);

        // Both streams as arrays first, so that the next draws have arrays
        // to disable.
        ASSERT_EQ(device.SetStreamSource(1, geometry.vertices, 0, sizeof(ColouredVertex)), S_OK);
        ASSERT_EQ(device.SetVertexDeclaration(withPosition), S_OK);
        ASSERT_EQ(device.DrawPrimitive(D3DPT_TRIANGLELIST, 0, 4), S_OK);
        EXPECT_EQ(std::popcount(unsigned(cache->mEnabledArrays)), 2);

        ASSERT_EQ(device.SetStreamSource(1, geometry.vertices, 0, 0), S_OK);
        {
            CountingGL gl;
            ASSERT_EQ(device.DrawPrimitive(D3DPT_TRIANGLELIST, 0, 4), S_OK);
            EXPECT_EQ(gl["VertexAttribPointer"], 1) << CallList(); // the position only
            EXPECT_GE(gl["VertexAttrib4f"], 1) << CallList();
        }
        EXPECT_EQ(std::popcount(unsigned(cache->mEnabledArrays)), 1);
        EXPECT_EQ(cache->CheckCacheIntegrity(), 0);

        ASSERT_EQ(device.SetStreamSource(1, geometry.vertices, 0, sizeof(ColouredVertex)), S_OK);
        ASSERT_EQ(device.SetVertexDeclaration(withoutPosition), S_OK);
        {
            CountingGL gl;
            ASSERT_EQ(device.DrawPrimitive(D3DPT_TRIANGLELIST, 0, 4), S_OK);
            EXPECT_GE(gl["VertexAttrib4f"], 1) << CallList(); // position reads zeros
        }
        EXPECT_EQ(std::popcount(unsigned(cache->mEnabledArrays)), 1);
        EXPECT_EQ(cache->CheckCacheIntegrity(), 0);
        ASSERT_EQ(device.SetVertexDeclaration(nullptr), S_OK);
        Com_Release(withPosition);
        Com_Release(withoutPosition);
    });
}

// The fixed-function programs are kept while what chooses them stays: a
// change of any input the keys read picks another program, and undoing it
// the first again; a texture of another format and kind counts, another
// texture of the same one does not.
TEST(D3D9GL, FixedFunctionProgramsFollowTheirInputs)
{
    WithDevice("DrawFixedFunctionKeyTest", [](Direct3DDevice9Imp& device, HWND) {
        Geometry geometry(device, 12, 36);
        DrawWith(device, geometry);
        auto program = [&] {
            EXPECT_EQ(device.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 12, 0, 12), S_OK);
            return device.LinkedProgram() ? device.LinkedProgram()->program : 0u;
        };
        IDirect3DTexture9* first = nullptr;
        IDirect3DTexture9* second = nullptr;
        IDirect3DVolumeTexture9* volume = nullptr;
        ASSERT_EQ(device.CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &first, nullptr), S_OK);
        ASSERT_EQ(device.CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &second, nullptr), S_OK);
        ASSERT_EQ(device.CreateVolumeTexture(4, 4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &volume, nullptr), S_OK);
        ASSERT_EQ(device.SetTexture(0, first), S_OK);
        D3DLIGHT9 light = {};
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Direction = {0.0f, 0.0f, 1.0f};
        ASSERT_EQ(device.SetLight(0, &light), S_OK);
        ASSERT_EQ(device.SetLight(1, &light), S_OK);
        ASSERT_EQ(device.LightEnable(0, 1), S_OK);
        struct Change {
            const char* name;
            std::function<void()> make;
            std::function<void()> undo;
        } changes[] = {
            {"colour operation", [&] { device.SetTextureStageState(0, D3DTSS_COLOROP, 3); },
             [&] { device.SetTextureStageState(0, D3DTSS_COLOROP, 4); }},
            {"fog", [&] { device.SetRenderState(D3DRS_FOGENABLE, 1); },
             [&] { device.SetRenderState(D3DRS_FOGENABLE, 0); }},
            {"lighting", [&] { device.SetRenderState(D3DRS_LIGHTING, 1); },
             [&] { device.SetRenderState(D3DRS_LIGHTING, 0); }},
            {"volume texture", [&] { device.SetTexture(0, reinterpret_cast<IDirect3DBaseTexture9*>(volume)); }, [&] { device.SetTexture(0, first); }},
            {"no texture", [&] { device.SetTexture(0, nullptr); }, [&] { device.SetTexture(0, first); }},
            {"pre-transformed vertices", [&] { device.SetFVF(0x004 | 0x040); }, [&] { device.SetFVF(kFVFXYZDiffuse); }},
        };
        GLuint plain = program();
        ASSERT_NE(plain, 0u);
        for (Change& change : changes) {
            SCOPED_TRACE(change.name);
            change.make();
            EXPECT_NE(program(), plain);
            change.undo();
            EXPECT_EQ(program(), plain);
        }

        ASSERT_EQ(device.SetTexture(0, second), S_OK);
        EXPECT_EQ(program(), plain);

        // A second light of the same kind changes the lit program's counts.
        ASSERT_EQ(device.SetRenderState(D3DRS_LIGHTING, 1), S_OK);
        GLuint oneLight = program();
        ASSERT_EQ(device.LightEnable(1, 1), S_OK);
        EXPECT_NE(program(), oneLight);
        ASSERT_EQ(device.LightEnable(1, 0), S_OK);
        EXPECT_EQ(program(), oneLight);
        ASSERT_EQ(device.SetRenderState(D3DRS_LIGHTING, 0), S_OK);

        // A declaration that goes and another with a normal at its address
        // (where the heap hands the same block back): the second's program.
        // The normal reads the position's bytes; without it, the colour
        // follows the position directly.
        const D3DVERTEXELEMENT9 normalElements[] = {
            {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
            {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
            {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0}, kEnd};
        const D3DVERTEXELEMENT9* plainElements = normalElements + 1;
        // Each declaration is drawn with, then let go (the device switched
        // away first), so that the next may come at its address.
        auto programOf = [&](const D3DVERTEXELEMENT9* elements) {
            IDirect3DVertexDeclaration9* declaration = nullptr;
            EXPECT_EQ(device.CreateVertexDeclaration(elements, &declaration), S_OK);
            EXPECT_EQ(device.SetVertexDeclaration(declaration), S_OK);
            GLuint drawn = program();
            EXPECT_EQ(device.SetFVF(kFVFXYZDiffuse), S_OK);
            if (declaration)
                Com_Release(declaration);
            return drawn;
        };
        GLuint normalProgram = programOf(normalElements);
        EXPECT_NE(normalProgram, plain);
        EXPECT_EQ(programOf(plainElements), plain);
        EXPECT_EQ(programOf(normalElements), normalProgram);

        ASSERT_EQ(device.SetTexture(0, nullptr), S_OK);
        Com_Release(volume);
        Com_Release(second);
        Com_Release(first);
    });
}

// The attribute divisors of the last instanced draw, by location.
std::vector<std::pair<GLuint, GLuint>>& Divisors()
{
    static std::vector<std::pair<GLuint, GLuint>> divisors;
    return divisors;
}
PFNGLVERTEXATTRIBDIVISORPROC gRealVertexAttribDivisor = nullptr;
void RecordingVertexAttribDivisor(GLuint location, GLuint divisor)
{
    Divisors().emplace_back(location, divisor);
    gRealVertexAttribDivisor(location, divisor);
}

// Instance data advances once every divider's count of instances: the
// divisor is the divider. Where the context cannot draw instances, the
// draw is made once, without them.
TEST(D3D9GL, InstanceDataFollowsItsDivider)
{
    WithDevice("DrawInstancingTest", [](Direct3DDevice9Imp& device, HWND) {
        Geometry geometry(device, 12, 12);
        const D3DVERTEXELEMENT9 elements[] = {
            {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
            {1, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
            kEnd};
        IDirect3DVertexDeclaration9* declaration = nullptr;
        ASSERT_EQ(device.CreateVertexDeclaration(elements, &declaration), S_OK);
        ASSERT_EQ(device.SetRenderState(D3DRS_LIGHTING, 0), S_OK);
        ASSERT_EQ(device.SetVertexDeclaration(declaration), S_OK);
        ASSERT_EQ(device.SetStreamSource(0, geometry.vertices, 0, sizeof(ColouredVertex)), S_OK);
        ASSERT_EQ(device.SetStreamSource(1, geometry.vertices, 0, sizeof(ColouredVertex)), S_OK);
        ASSERT_EQ(device.SetIndices(geometry.indices), S_OK);
        constexpr UINT kIndexedData = 0x40000000u, kInstanceData = 0x80000000u;
        ASSERT_EQ(device.SetStreamSourceFreq(0, kIndexedData | 4), S_OK);
        ASSERT_EQ(device.SetStreamSourceFreq(1, kInstanceData | 2), S_OK);

        D3DGLFunctions& table = D3DGL_MutableProfile(d3dtest::Lane())->functions;
        bool instancing = device.Contexts()->Capabilities()->instancedArrays;
        CountingGL gl;
        gRealVertexAttribDivisor = table.VertexAttribDivisor;
        if (gRealVertexAttribDivisor)
            table.VertexAttribDivisor = &RecordingVertexAttribDivisor;
        Divisors().clear();
        EXPECT_EQ(device.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 12, 0, 4), S_OK);
        table.VertexAttribDivisor = gRealVertexAttribDivisor;
        if (instancing) {
            EXPECT_EQ(gl["DrawElementsInstanced"], 1) << CallList();
            ASSERT_EQ(Divisors().size(), 1u); // the colour only; the position stays per vertex
            EXPECT_EQ(Divisors()[0].second, 2u);
        } else {
            EXPECT_EQ(gl["DrawElementsInstanced"], 0) << CallList();
            EXPECT_EQ(gl["DrawRangeElements"] + gl["DrawElements"], 1) << CallList();
        }
        EXPECT_EQ(device.Contexts()->GetContextCacheForThisThread()->CheckCacheIntegrity(), 0);

        // Instancing asked of DrawPrimitive: drawn once, without it.
        gl.Reset();
        EXPECT_EQ(device.DrawPrimitive(D3DPT_TRIANGLELIST, 0, 4), S_OK);
        EXPECT_EQ(gl["DrawArrays"], 1) << CallList();
        ASSERT_EQ(device.SetStreamSourceFreq(0, 1), S_OK);
        ASSERT_EQ(device.SetStreamSourceFreq(1, 1), S_OK);
        ASSERT_EQ(device.SetVertexDeclaration(nullptr), S_OK);
        Com_Release(declaration);
    });
}

// A D3DSBT_ALL block on a device without lights records every state of
// the device, the draw path's streams, indices, declaration, shaders and
// constant files included.
TEST(D3D9GL, AnAllStateBlockRecordsTheWholeDevice)
{
    WithDevice("AllStateBlockTest", [](Direct3DDevice9Imp& device, HWND) {
        IDirect3DStateBlock9* block = nullptr;
        ASSERT_EQ(device.CreateStateBlock(D3DSBT_ALL, &block), S_OK);
        Direct3DStateBlock9Imp& records = Direct3DStateBlock9_Imp(block);
        EXPECT_EQ(records.RecordCount(), 583u);
        EXPECT_EQ(records.RecordedBytes(), 18544u);
        Com_Release(block);
    });
}

} // namespace
