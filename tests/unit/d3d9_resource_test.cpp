// The resource base: private data keyed by identifier value, priority in
// the managed pool only, the device pool lists, the Direct3D 8 deletion
// callback, and the size table of system copies.
#include "common/comobject.h"
#include "d3d9/device/deviceResources.h"
#include "d3d9/formats/openGLFormats.h"
#include "d3d9/formats/formatNames.h"
#include "d3d9/resources/resource9.h"
#include "d3d9_gl_support.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A COM object of the test's own that counts its references.
class Counted : public IUnknownQIN {
public:
    // Refuses every interface. AddRef and Release only move `count`, which starts at 1 for the
    // test's own hold, and nothing is ever deleted, so objects on the stack can be stored as
    // private data.
    HRESULT WINAPI QueryInterface(const IID*, void**) override { return E_NOINTERFACE; }
    ULONG WINAPI AddRef() override { return ULONG(++count); }
    ULONG WINAPI Release() override { return ULONG(--count); }
    int count = 1;
};

// Two distinct identifiers, used as private-data keys.
constexpr GUID kFirst = {0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr GUID kSecond = {0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 9}};

// GetDevice must give back `deviceWrapper`. `pools` records which pool each resource sits in. The
// address of `wrapperStandIn` goes to the constructor and comes back as the deletion callback's
// argument.
struct ResourceFixture : ::testing::Test {
    Counted deviceWrapper;
    DeviceResources pools;
    int wrapperStandIn = 0;

    // Registers the resource in `pools` under the given pool. The tests delete it directly, and
    // deletion removes it from that list.
    Direct3DResource9Imp* Make(D3DPOOL pool)
    {
        auto* resource = new Direct3DResource9Imp("TestResource", &wrapperStandIn, D3DRTYPE_TEXTURE);
        resource->SetDevice(ResourceDevice{reinterpret_cast<IDirect3DDevice9*>(&deviceWrapper), &pools, nullptr});
        resource->InitializeInDevicePool(pool);
        return resource;
    }
};

TEST_F(ResourceFixture, PrivateDataIsKeyedByIdentifierValue)
{
    Direct3DResource9Imp* resource = Make(D3DPOOL_MANAGED);
    const DWORD value = 0xCAFEF00D;
    Counted first, second;

    // An interface stored with a size other than 4, null data, or a zero size are each refused,
    // and none of them takes a reference.
    EXPECT_EQ(resource->SetPrivateData(&kFirst, &first, 8, D3DSPD_IUNKNOWN), D3DERR_INVALIDCALL);
    EXPECT_EQ(resource->SetPrivateData(&kFirst, nullptr, 4, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(resource->SetPrivateData(&kFirst, &value, 0, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(first.count, 1);

    // An interface replaced under the same identifier is released once.
    ASSERT_EQ(resource->SetPrivateData(&kFirst, &first, 4, D3DSPD_IUNKNOWN), S_OK);
    EXPECT_EQ(first.count, 2);
    // A copy at another address still names the same key. Storing `second` under it releases
    // `first` (2 to 1) and takes a reference on `second` (1 to 2).
    GUID sameContents = kFirst;
    ASSERT_EQ(resource->SetPrivateData(&sameContents, &second, 4, D3DSPD_IUNKNOWN), S_OK);
    EXPECT_EQ(first.count, 1);
    EXPECT_EQ(second.count, 2);
    void* got = nullptr;
    DWORD size = sizeof(got);
    ASSERT_EQ(resource->GetPrivateData(&kFirst, &got, &size), S_OK);
    EXPECT_EQ(got, &second);
    // The count is reset by hand to drop the reference that GetPrivateData gave, without calling
    // Release.
    EXPECT_EQ(second.count, 3) << "the interface handed out carries a reference";
    second.count = 2;

    // Plain bytes: the size query, a short buffer, a copy.
    ASSERT_EQ(resource->SetPrivateData(&kSecond, &value, 4, 0), S_OK);
    size = 0;
    // A null buffer answers S_OK and reports the stored size.
    EXPECT_EQ(resource->GetPrivateData(&kSecond, nullptr, &size), S_OK);
    EXPECT_EQ(size, 4u);
    unsigned char bytes[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    size = 1;
    // A one-byte buffer gets D3DERR_MOREDATA and the needed size, 4, and no byte is written.
    EXPECT_EQ(resource->GetPrivateData(&kSecond, bytes, &size), D3DERR_MOREDATA);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(bytes[0], 0xEE);
    size = 8;
    ASSERT_EQ(resource->GetPrivateData(&kSecond, bytes, &size), S_OK);
    EXPECT_EQ(size, 8u) << "the size is left as it was on success";
    EXPECT_EQ(std::memcmp(bytes, &value, 4), 0);
    EXPECT_EQ(bytes[4], 0xEE);
    // A null size pointer is refused even when a buffer is given.
    EXPECT_EQ(resource->GetPrivateData(&kSecond, bytes, nullptr), D3DERR_INVALIDCALL);

    EXPECT_EQ(resource->FreePrivateData(&kSecond), S_OK);
    // Freeing the same key twice fails the second time, and reading a freed key fails too.
    EXPECT_EQ(resource->FreePrivateData(&kSecond), D3DERR_NOTFOUND);
    size = 4;
    EXPECT_EQ(resource->GetPrivateData(&kSecond, bytes, &size), D3DERR_NOTFOUND);

    // Destruction releases what is left and leaves the pool.
    EXPECT_EQ(pools.ResourcesInPool(D3DPOOL_MANAGED), 1u);
    // `second` is still held under kFirst, so deletion releases it (2 to 1).
    delete resource;
    EXPECT_EQ(second.count, 1);
    EXPECT_EQ(pools.ResourcesInPool(D3DPOOL_MANAGED), 0u);
}

TEST_F(ResourceFixture, PriorityDeviceAndDeletionCallback)
{
    Direct3DResource9Imp* managed = Make(D3DPOOL_MANAGED);
    Direct3DResource9Imp* plain = Make(D3DPOOL_DEFAULT);
    // Outside the managed pool, SetPriority answers 0 and stores nothing. In the managed pool it
    // answers the previous priority.
    EXPECT_EQ(plain->SetPriority(5), 0u);
    EXPECT_EQ(plain->GetPriority(), 0u);
    EXPECT_EQ(managed->SetPriority(5), 0u);
    EXPECT_EQ(managed->SetPriority(7), 5u);
    EXPECT_EQ(managed->GetPriority(), 7u);
    EXPECT_EQ(managed->GetType(), D3DRTYPE_TEXTURE);

    IDirect3DDevice9* device = nullptr;
    // GetDevice hands out the device given to SetDevice and adds a reference to it (1 to 2).
    ASSERT_EQ(managed->GetDevice(&device), S_OK);
    EXPECT_EQ(static_cast<void*>(device), static_cast<void*>(&deviceWrapper));
    EXPECT_EQ(deviceWrapper.count, 2);

    // The callback is a capture-less lambda, so it can only report through a static.
    static void* sNotified = nullptr;
    managed->Deletion().Set([](void* wrapper) { sNotified = wrapper; });
    EXPECT_TRUE(pools.IsInPool(managed, D3DPOOL_MANAGED));
    delete managed;
    EXPECT_EQ(sNotified, static_cast<void*>(&wrapperStandIn));
    EXPECT_EQ(pools.ResourcesInPool(D3DPOOL_MANAGED), 0u);
    // Only the managed resource left its pool, so the default pool still holds `plain`.
    EXPECT_EQ(pools.ResourcesInPool(D3DPOOL_DEFAULT), 1u);
    delete plain;
}

TEST(ResourceNames, TypesAndPixelSizes)
{
    EXPECT_STREQ(Qin_Int_GetD3DResourceType(D3DRTYPE_SURFACE), "D3DRTYPE_SURFACE");
    EXPECT_STREQ(Qin_Int_GetD3DResourceType(D3DRTYPE_INDEXBUFFER), "D3DRTYPE_INDEXBUFFER");
    // 0 and 8 both fall outside the named resource types.
    EXPECT_STREQ(Qin_Int_GetD3DResourceType(0), "!!!UNKNOWNTYPE!!!");
    EXPECT_STREQ(Qin_Int_GetD3DResourceType(8), "!!!UNKNOWNTYPE!!!");

    // A format the size table does not cover answers 0, as D3DFMT_NULL, D3DFMT_DXT2,
    // D3DFMT_A8R3G3B2 and D3DFMT_P8 show.
    const struct {
        D3DFORMAT format;
        DWORD bytes;
    } cases[] = {
        {D3DFMT_R3G3B2, 1},  {D3DFMT_X4R4G4B4, 2},      {D3DFMT_D16_LOCKABLE, 2}, {D3DFMT_A2R10G10B10, 4},
        {D3DFMT_A2B10G10R10, 4}, {D3DFMT_D32F_LOCKABLE, 4}, {D3DFMT_DXT1, 2},   {D3DFMT_DXT5, 4},
        {D3DFMT_R8G8B8, 3},  {D3DFMT_A32B32G32R32F, 16}, {D3DFMT_NULL, 0},      {D3DFMT_DXT2, 0},
        {D3DFMT_A8R3G3B2, 0}, {D3DFMT_P8, 0},
    };
    for (const auto& test : cases)
        EXPECT_EQ(DetermineBytesPerPixel(test.format), test.bytes) << Qin_Int_GetD3DFormatName(test.format);

    // A format without a size is said in the log; 'NULL', which has no
    // pixels, is not.
    d3dtest::LogWatch log;
    DetermineBytesPerPixel(D3DFMT_NULL);
    EXPECT_EQ(log.Lines(), 0);
    DetermineBytesPerPixel(D3DFMT_A8R3G3B2);
    EXPECT_EQ(log.Count("Unknown D3DFORMAT ( D3DFMT_A8R3G3B2 ) - can't determine pixel size!"), 1);
}

// A surface of a format OpenGL can hold must have a size in system memory,
// or its system copy would be too small for what LockRect hands out.
TEST(ResourceNames, EveryFormatOpenGLHoldsHasAPixelSize)
{
    // Two format contexts that differ only in their first field.
    const OpenGLFormatContext contexts[] = {{true, true, true}, {false, true, true}};
    for (D3DFORMAT format : Qin_Int_NamedD3DFormats()) {
        // D3DFMT_NULL is skipped because its size is 0 by design.
        if (format == D3DFMT_NULL)
            continue;
        for (const OpenGLFormatContext& context : contexts) {
            for (bool renderTarget : {false, true}) {
                OpenGLFormatInfo info;
                // A format needs a size only if GetOpenGLInfo accepts it, as a render target or
                // not, in either context.
                if (GetOpenGLInfo(format, renderTarget, context, &info)) {
                    EXPECT_NE(DetermineBytesPerPixel(format), 0u) << Qin_Int_GetD3DFormatName(format);
                }
            }
        }
    }
}

} // namespace
