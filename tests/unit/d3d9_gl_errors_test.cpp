// A lost context answers every glGetError with an error, for ever. Each
// device call that clears OpenGL's pending errors before reading its own
// must give up after a few and go on, on a device whose glGetError never
// clears: the call returns, having asked glGetError a bounded number of
// times.
#include "d3d9/resources/buffer9.h"
#include "d3d9/resources/query9.h"
#include "d3d9/resources/texture9.h"
#include "d3d9_device_support.h"
#include "d3d9_gl_support.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using d3dtest::WithDevice;

constexpr GLenum kContextLost = 0x0507;
// Past this many answers the lost context "comes back", so that a drain
// without a bound ends too and the test can report it.
constexpr long kLostAnswers = 200000;
// Every drain takes at most kGLErrorsDrained errors; a call makes a few
// drains and reads.
constexpr long kBoundedAsks = 40 * kGLErrorsDrained;

long sAsked = 0;

GLenum APIENTRY LostContextError()
{
    return ++sAsked <= kLostAnswers ? kContextLost : GL_NO_ERROR;
}

// glGetError of the lane's table answers as a lost context while it lives.
class LostContext {
public:
    LostContext() : mTable(D3DGL_MutableProfile(d3dtest::Lane())->functions), mReal(mTable.GetError)
    {
        sAsked = 0;
        mTable.GetError = LostContextError;
    }
    ~LostContext() { mTable.GetError = mReal; }
    LostContext(const LostContext&) = delete;
    LostContext& operator=(const LostContext&) = delete;

private:
    D3DGLFunctions& mTable;
    PFNGLGETERRORPROC mReal;
};

} // namespace

TEST(D3D9GL, DeviceCallsOnALostContextStopAskingForErrors)
{
    WithDevice("LostContextErrors", [](Direct3DDevice9Imp& device, HWND) {
        IDirect3DSurface9* target = nullptr;
        IDirect3DSurface9* other = nullptr;
        IDirect3DSurface9* copy = nullptr;
        IDirect3DTexture9* texture = nullptr;
        IDirect3DQuery9* query = nullptr;
        ASSERT_EQ(device.CreateRenderTarget(32, 32, D3DFMT_A8R8G8B8, 0, 0, FALSE_, &target, nullptr), S_OK);
        ASSERT_EQ(device.CreateRenderTarget(32, 32, D3DFMT_A8R8G8B8, 0, 0, FALSE_, &other, nullptr), S_OK);
        ASSERT_EQ(device.CreateOffscreenPlainSurface(32, 32, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr), S_OK);
        ASSERT_EQ(device.CreateTexture(32, 32, 0, D3DUSAGE_AUTOGENMIPMAP, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture,
                                       nullptr),
                  S_OK);
        ASSERT_NE(texture, nullptr);
        device.CreateQuery(D3DQUERYTYPE_OCCLUSION, &query);

        struct Case {
            const char* name;
            std::function<void()> call;
        };
        const Case cases[] = {
            {"render target made", [&] {
                 IDirect3DSurface9* made = nullptr;
                 if (device.CreateRenderTarget(16, 16, D3DFMT_A8R8G8B8, 0, 0, FALSE_, &made, nullptr) == S_OK)
                     Com_Release(made);
             }},
            {"render target read back", [&] { device.GetRenderTargetData(target, copy); }},
            {"surface copy", [&] { device.StretchRect(target, nullptr, other, nullptr, D3DTEXF_NONE); }},
            {"vertex buffer filled", [&] {
                 IDirect3DVertexBuffer9* buffer = nullptr;
                 if (device.CreateVertexBuffer(256, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &buffer, nullptr) != S_OK)
                     return;
                 void* data = nullptr;
                 Direct3DVertexBuffer9Imp& imp = Direct3DVertexBuffer9_Imp(buffer);
                 if (imp.Lock(0, 0, &data, 0) == S_OK)
                     imp.Unlock();
                 device.SetStreamSource(0, buffer, 0, 16);
                 device.SetStreamSource(0, nullptr, 0, 0);
                 Com_Release(buffer);
             }},
            {"mipmaps made", [&] {
                 device.SetTexture(0, texture);
                 device.SetTexture(0, nullptr);
                 texture->GenerateMipSubLevels();
             }},
            {"occlusion query polled", [&] {
                 if (!query)
                     return;
                 DWORD samples = 0;
                 query->Issue(D3DISSUE_BEGIN);
                 query->Issue(D3DISSUE_END);
                 query->GetData(&samples, sizeof samples, D3DGETDATA_FLUSH);
             }},
            {"present", [&] { device.Present(nullptr, nullptr, nullptr, nullptr); }},
        };
        for (const Case& c : cases) {
            long asked = 0;
            {
                LostContext lost;
                c.call();
                asked = sAsked;
            }
            EXPECT_LT(asked, kBoundedAsks) << c.name;
        }
        if (query)
            Com_Release(query);
        Com_Release(texture);
        Com_Release(copy);
        Com_Release(other);
        Com_Release(target);
    });
}
