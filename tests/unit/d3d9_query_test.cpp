// Queries on an in-process device: occlusion counts of known quads, the
// occlusion and event state machines as a game polls them, the sizes
// GetData takes, and the GL names of queries and textures released on
// another thread, each deleted in the context that owns it.
#include "d3d9/device/deviceContexts.h"
#include "d3d9/resources/query9.h"
#include "d3d9/resources/texture9.h"
#include "d3d9_device_support.h"
#include "d3d9_gl_support.h"
#include "host/glcontext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

using d3dtest::WithDevice;

constexpr DWORD kFVFScreenDiffuse = 0x004 | 0x040; // D3DFVF_XYZRHW | D3DFVF_DIFFUSE
constexpr D3DPRIMITIVETYPE D3DPT_TRIANGLESTRIP = 5;

struct ScreenVertex {
    float x, y, z, rhw;
    DWORD colour;
};

// A screen-space rectangle at depth `z`, drawn with the depth test on.
void DrawRectangle(Direct3DDevice9Imp& device, float left, float top, float right, float bottom, float z)
{
    const ScreenVertex quad[] = {{left, top, z, 1, 0xFFFFFFFF},
                                 {right, top, z, 1, 0xFFFFFFFF},
                                 {left, bottom, z, 1, 0xFFFFFFFF},
                                 {right, bottom, z, 1, 0xFFFFFFFF}};
    ASSERT_EQ(device.DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ScreenVertex)), S_OK);
}

void PrepareScreenDraws(Direct3DDevice9Imp& device)
{
    ASSERT_EQ(device.SetFVF(kFVFScreenDiffuse), S_OK);
    ASSERT_EQ(device.SetRenderState(D3DRS_LIGHTING, 0), S_OK);
    ASSERT_EQ(device.SetRenderState(D3DRS_ZENABLE, 1), S_OK);
    ASSERT_EQ(device.SetRenderState(D3DRS_CULLMODE, 1), S_OK); // D3DCULL_NONE
    ASSERT_EQ(device.Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), S_OK);
}

// Polls GetData with D3DGETDATA_FLUSH until it answers S_OK (bounded by
// time as a hang guard only).
HRESULT PollUntilDone(IDirect3DQuery9* query, void* data, DWORD size)
{
    std::uint64_t start = NowMs();
    HRESULT answer;
    while ((answer = query->GetData(data, size, D3DGETDATA_FLUSH)) == S_FALSE && NowMs() - start < 60000)
        std::this_thread::yield();
    return answer;
}

IDirect3DQuery9* MakeQuery(Direct3DDevice9Imp& device, D3DQUERYTYPE type)
{
    IDirect3DQuery9* query = nullptr;
    EXPECT_EQ(device.CreateQuery(type, &query), S_OK);
    return query;
}

} // namespace

TEST(D3D9GL, OcclusionQueriesCountTheSamplesThatPassTheDepthTest)
{
    WithDevice("OcclusionCounts", [](Direct3DDevice9Imp& device, HWND) {
        IDirect3DQuery9* query = MakeQuery(device, D3DQUERYTYPE_OCCLUSION);
        ASSERT_NE(query, nullptr);
        EXPECT_LT(reinterpret_cast<uintptr_t>(query), 0x80000000u);
        PrepareScreenDraws(device);
        ASSERT_EQ(device.BeginScene(), S_OK);

        struct Case {
            const char* name;
            bool occluder;
            DWORD samples;
        } cases[] = {{"fully visible 20x10", false, 200}, {"half behind a nearer quad", true, 100}};
        for (const Case& c : cases) {
            ASSERT_EQ(device.Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), S_OK);
            if (c.occluder)
                DrawRectangle(device, 10, 10, 20, 20, 0.2f);
            ASSERT_EQ(query->Issue(D3DISSUE_BEGIN), S_OK);
            DrawRectangle(device, 10, 10, 30, 20, 0.5f);
            ASSERT_EQ(query->Issue(D3DISSUE_END), S_OK);
            DWORD samples = 0xCDCDCDCD;
            EXPECT_EQ(PollUntilDone(query, &samples, sizeof samples), S_OK) << c.name;
            EXPECT_EQ(samples, c.samples) << c.name;
        }
        ASSERT_EQ(device.EndScene(), S_OK);
        EXPECT_EQ(Com_Release(query), 0u);
    });
}

TEST(D3D9GL, QueryStateMachinesAnswerAsGamesPollThem)
{
    WithDevice("QueryStates", [](Direct3DDevice9Imp& device, HWND) {
        IDirect3DQuery9* occlusion = MakeQuery(device, D3DQUERYTYPE_OCCLUSION);
        IDirect3DQuery9* event = MakeQuery(device, D3DQUERYTYPE_EVENT);
        ASSERT_NE(occlusion, nullptr);
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(occlusion->GetDataSize(), 4u);
        EXPECT_EQ(event->GetDataSize(), 4u);
        EXPECT_EQ(occlusion->GetType(), D3DQUERYTYPE_OCCLUSION);

        DWORD value = 0xCDCDCDCD;
        EXPECT_EQ(occlusion->GetData(&value, 4, 0), S_OK);
        EXPECT_EQ(value, 0u) << "never issued";
        EXPECT_EQ(occlusion->Issue(D3DISSUE_END), S_OK);
        EXPECT_EQ(occlusion->GetData(&value, 4, 0), S_OK);
        EXPECT_EQ(value, 1u) << "END without BEGIN";

        // Sizes: nothing written past what the game gave, nothing at all
        // when it is too small; polling without a buffer is fine.
        unsigned char bytes[8];
        for (DWORD size : {0u, 2u}) {
            std::memset(bytes, 0xAB, sizeof bytes);
            EXPECT_EQ(occlusion->GetData(bytes, size, 0), D3DERR_INVALIDCALL) << size;
            EXPECT_EQ(event->GetData(bytes, size, 0), D3DERR_INVALIDCALL) << size;
            for (unsigned char byte : bytes)
                EXPECT_EQ(byte, 0xAB);
        }
        EXPECT_EQ(occlusion->GetData(nullptr, 0, 0), S_OK);

        ASSERT_EQ(occlusion->Issue(D3DISSUE_BEGIN), S_OK);
        EXPECT_EQ(occlusion->GetData(&value, 4, 0), D3DERR_INVALIDCALL) << "between BEGIN and END";
        ASSERT_EQ(occlusion->Issue(D3DISSUE_END), S_OK);
        EXPECT_EQ(PollUntilDone(occlusion, nullptr, 0), S_OK);

        EXPECT_EQ(event->GetData(nullptr, 0, 0), S_OK) << "never issued";
        EXPECT_EQ(event->Issue(D3DISSUE_BEGIN), D3DERR_INVALIDCALL);
        ASSERT_EQ(device.Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), S_OK);
        ASSERT_EQ(event->Issue(D3DISSUE_END), S_OK);
        BOOL passed = FALSE_;
        EXPECT_EQ(PollUntilDone(event, &passed, sizeof passed), S_OK);
        EXPECT_EQ(passed, TRUE_);

        IDirect3DQuery9* manager = MakeQuery(device, D3DQUERYTYPE_RESOURCEMANAGER);
        std::vector<unsigned char> info(kD3DResourceManagerInfoBytes + 4, 0xAB);
        EXPECT_EQ(manager->Issue(D3DISSUE_END), S_OK);
        EXPECT_EQ(manager->GetData(info.data(), kD3DResourceManagerInfoBytes, 0), S_OK);
        EXPECT_EQ(info[0], 0);
        EXPECT_EQ(info[kD3DResourceManagerInfoBytes - 1], 0);
        EXPECT_EQ(info[kD3DResourceManagerInfoBytes], 0xAB);

        EXPECT_EQ(Com_Release(manager), 0u);
        EXPECT_EQ(Com_Release(event), 0u);
        EXPECT_EQ(Com_Release(occlusion), 0u);
    });
}

// Queries belong to the context that made them and textures to the share
// group: released on another thread, every name is deleted in a context
// that may delete it, and none is left once the owner has presented.
TEST(D3D9GL, QueriesAndTexturesReleasedOnAnotherThreadLeaveNoName)
{
    WithDevice("QueryNames", [](Direct3DDevice9Imp& device, HWND) {
        // Ten thousand of each; a thousand under qemu-i386, where ten
        // thousand fill the address space of a lane's process.
        const int kObjects = UnderEmulator() ? 1000 : 10000;
        const int kTextures = kObjects;
        std::vector<IDirect3DQuery9*> queries;
        std::vector<IDirect3DTexture9*> textures;
        std::vector<GLuint> queryNames, textureNames;
        for (int i = 0; i < kObjects; ++i) {
            IDirect3DQuery9* query = MakeQuery(device, D3DQUERYTYPE_OCCLUSION);
            ASSERT_NE(query, nullptr);
            ASSERT_EQ(query->Issue(D3DISSUE_BEGIN), S_OK);
            ASSERT_EQ(query->Issue(D3DISSUE_END), S_OK);
            queryNames.push_back(static_cast<Direct3DQuery9*>(query)->GetImplementation().GLName());
            queries.push_back(query);
            if (i >= kTextures)
                continue;
            IDirect3DTexture9* texture = nullptr;
            ASSERT_EQ(device.CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture, nullptr), S_OK);
            textures.push_back(texture);
            textureNames.push_back(static_cast<Direct3DTexture9*>(texture)->GetImplementation().MakeSureOpenGLTextureExists(0));
        }
        OpenGLContextCache* mine = device.Contexts()->GetContextCacheForThisThread();
        ASSERT_NE(mine, nullptr);
        const D3DGLFunctions& gl = mine->GL();

        RunOnEmulatedThread([&] {
            for (IDirect3DQuery9* query : queries)
                EXPECT_EQ(Com_Release(query), 0u);
            for (IDirect3DTexture9* texture : textures)
                EXPECT_EQ(Com_Release(texture), 0u);
            // The textures' names went in a context of this thread's own.
            host::GLContext::ClearCurrent();
        });
        EXPECT_EQ(device.Contexts()->QueuedQueryNames(), size_t(kObjects));

        ASSERT_EQ(device.Present(nullptr, nullptr, nullptr, nullptr), S_OK);
        EXPECT_EQ(device.Contexts()->QueuedQueryNames(), 0u);
        ASSERT_EQ(device.Contexts()->GetContextCacheForThisThread(), mine);
        int queriesLeft = 0, texturesLeft = 0;
        for (GLuint name : queryNames)
            queriesLeft += gl.IsQuery(name) ? 1 : 0;
        for (GLuint name : textureNames)
            texturesLeft += gl.IsTexture(name) ? 1 : 0;
        EXPECT_EQ(queriesLeft, 0);
        EXPECT_EQ(texturesLeft, 0);
    });
}
