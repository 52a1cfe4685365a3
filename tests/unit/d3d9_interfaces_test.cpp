// QueryInterface on every kind of object the device makes: each answers
// IID_IUnknown, its own interface and its bases with itself and a
// reference, and anything else with E_NOINTERFACE and null.
#include "common/guids.h"
#include "d3d9/resources/query9.h"
#include "d3d9/resources/volume9.h"
#include "d3d9_device_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using d3dtest::WithDevice;

// One object under test: a label for failure messages, the object itself, and the identifiers it
// must answer. Every identifier in kAll that is not in `answered` must be refused.
struct Object {
    const char* name;
    void* object;
    std::vector<const IID*> answered;
};

// Every identifier is asked of every object. No object in the table lists
// IID_IDirect3DVertexDeclaration9 or IID_IDirect3DDevice9, so every object must refuse both.
const IID* const kAll[] = {&IID_IUnknown,
                           &IID_IDirect3DResource9,
                           &IID_IDirect3DBaseTexture9,
                           &IID_IDirect3DTexture9,
                           &IID_IDirect3DCubeTexture9,
                           &IID_IDirect3DVolumeTexture9,
                           &IID_IDirect3DSurface9,
                           &IID_IDirect3DVolume9,
                           &IID_IDirect3DVertexBuffer9,
                           &IID_IDirect3DIndexBuffer9,
                           &IID_IDirect3DStateBlock9,
                           &IID_IDirect3DQuery9,
                           &IID_IDirect3DVertexDeclaration9,
                           &IID_IDirect3DDevice9};

// Compares GUID values rather than pointers, so two entries match even when they point to
// different copies of the same identifier. An empty list answers false, which makes every query a
// refusal.
bool Among(const IID* iid, const std::vector<const IID*>& answered)
{
    for (const IID* each : answered)
        if (*each == *iid)
            return true;
    return false;
}

} // namespace

TEST(D3D9GL, EveryObjectAnswersItsInterfacesAndBasesWithItself)
{
    WithDevice("InterfaceTable", [](Direct3DDevice9Imp& device, HWND) {
        IDirect3DTexture9* texture = nullptr;
        IDirect3DCubeTexture9* cube = nullptr;
        IDirect3DVolumeTexture9* volumeTexture = nullptr;
        IDirect3DVertexBuffer9* vertices = nullptr;
        IDirect3DIndexBuffer9* indices = nullptr;
        IDirect3DStateBlock9* block = nullptr;
        IDirect3DQuery9* query = nullptr;
        IDirect3DSurface9* surface = nullptr;
        IDirect3DVolume9* volume = nullptr;
        // All buffers and textures go in the managed pool. A failed creation returns from the
        // lambda before any object is queried.
        ASSERT_EQ(device.CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), S_OK);
        ASSERT_EQ(device.CreateCubeTexture(8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr), S_OK);
        ASSERT_EQ(device.CreateVolumeTexture(4, 4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &volumeTexture, nullptr),
                  S_OK);
        ASSERT_EQ(device.CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &vertices, nullptr), S_OK);
        ASSERT_EQ(device.CreateIndexBuffer(64, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr), S_OK);
        ASSERT_EQ(device.CreateStateBlock(D3DSBT_ALL, &block), S_OK);
        ASSERT_EQ(device.CreateQuery(D3DQUERYTYPE_OCCLUSION, &query), S_OK);
        // The surface and the volume are levels of the texture and the volume texture. Each comes
        // with a reference of its own and is released on its own at the end.
        ASSERT_EQ(texture->GetSurfaceLevel(0, &surface), S_OK);
        ASSERT_EQ(volumeTexture->GetVolumeLevel(0, &volume), S_OK);

        // The volume, the state block and the query do not list IID_IDirect3DResource9, so asking
        // them for it must give E_NOINTERFACE.
        const Object objects[] = {
            {"texture", texture,
             {&IID_IUnknown, &IID_IDirect3DResource9, &IID_IDirect3DBaseTexture9, &IID_IDirect3DTexture9}},
            {"cube texture", cube,
             {&IID_IUnknown, &IID_IDirect3DResource9, &IID_IDirect3DBaseTexture9, &IID_IDirect3DCubeTexture9}},
            {"volume texture", volumeTexture,
             {&IID_IUnknown, &IID_IDirect3DResource9, &IID_IDirect3DBaseTexture9, &IID_IDirect3DVolumeTexture9}},
            {"surface", surface, {&IID_IUnknown, &IID_IDirect3DResource9, &IID_IDirect3DSurface9}},
            {"volume", volume, {&IID_IUnknown, &IID_IDirect3DVolume9}},
            {"vertex buffer", vertices, {&IID_IUnknown, &IID_IDirect3DResource9, &IID_IDirect3DVertexBuffer9}},
            {"index buffer", indices, {&IID_IUnknown, &IID_IDirect3DResource9, &IID_IDirect3DIndexBuffer9}},
            {"state block", block, {&IID_IUnknown, &IID_IDirect3DStateBlock9}},
            {"query", query, {&IID_IUnknown, &IID_IDirect3DQuery9}},
        };
        for (const Object& object : objects) {
            // A failed assertion here returns from the lambda, so no later object is checked.
            ASSERT_LT(reinterpret_cast<uintptr_t>(object.object), 0x80000000u) << object.name;
            for (const IID* iid : kAll) {
                char text[64];
                Qin_GUID_To_Text(iid, text);
                // The out pointer starts as 1, not null, so a refusal that leaves it unwritten
                // fails the null check below.
                void* answer = reinterpret_cast<void*>(1);
                HRESULT result = Com_QueryInterface(object.object, iid, &answer);
                if (Among(iid, object.answered)) {
                    EXPECT_EQ(result, S_OK) << object.name << " " << text;
                    // Every accepted identifier must give back the very pointer queried, whether
                    // it names the object's own interface, a base or IID_IUnknown.
                    EXPECT_EQ(answer, object.object) << object.name << " " << text;
                    // The reference is released only when one was given. This keeps the counts
                    // balanced, so the created objects can reach zero at the end.
                    if (result == S_OK)
                        Com_Release(answer);
                } else {
                    EXPECT_EQ(result, E_NOINTERFACE) << object.name << " " << text;
                    EXPECT_EQ(answer, nullptr) << object.name << " " << text;
                }
            }
        }
        // The levels are released first and their counts are not checked. Each created object must
        // then reach zero, which proves that no successful QueryInterface left a reference behind.
        Com_Release(volume);
        Com_Release(surface);
        EXPECT_EQ(Com_Release(query), 0u);
        EXPECT_EQ(Com_Release(block), 0u);
        EXPECT_EQ(Com_Release(indices), 0u);
        EXPECT_EQ(Com_Release(vertices), 0u);
        EXPECT_EQ(Com_Release(volumeTexture), 0u);
        EXPECT_EQ(Com_Release(cube), 0u);
        EXPECT_EQ(Com_Release(texture), 0u);
    });
}
