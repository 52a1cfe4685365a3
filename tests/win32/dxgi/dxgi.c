/* DXGI as a game probes the hardware with it: one factory, one adapter,
   one output, described as Direct3D 9 describes the same adapter and
   display (run with QIN_TEXTURE_MEMORY_MB=384), the output's modes those of
   IDirect3D9::EnumAdapterModes, no Direct3D 10 interface offered; bad input
   refused with outputs written or untouched as documented, and every object
   below 2 GB. */
#define COBJMACROS
#include "qincalls.h"

#include <initguid.h>
#include <d3d9.h>
#include <dxgi.h>

/* Counts the non-null object pointers passed to note() that lie in the upper 2 GB; entry()
   requires it to be zero once every object has been checked. */
static DWORD gHigh;

/* A pointer counts as high when its address, read as a 32-bit value, is 0x80000000 or more. Null
   pointers from failed calls are skipped, because those failures are already reported by their own
   checks. */
static void note(const void *pointer)
{
    if (pointer && (DWORD)pointer >= 0x80000000u)
        ++gHigh;
}

/* Widens each narrow byte as an unsigned char and compares it with the wide character at the same
   place. It is true only when both strings end together: L"ab" against "ab" gives 1, while L"abc"
   against "ab" stops with *wide == 'c' and gives 0. */
static int same_wide_narrow(const WCHAR *wide, const char *narrow)
{
    while (*narrow && *wide == (WCHAR)(unsigned char)*narrow)
        ++wide, ++narrow;
    return *wide == 0 && *narrow == 0;
}

static void factory_rows(void)
{
    /* Seeded with a non-null value so the next check proves that the refused call wrote NULL,
       rather than leaving the out pointer alone. */
    IDXGIFactory *factory = (IDXGIFactory *)0x1234;
    CHECK_EQ(CreateDXGIFactory(&IID_IDXGIFactory1, (void **)&factory), DXGI_ERROR_UNSUPPORTED, "factory1-refused");
    CHECK(factory == NULL, "factory1-null-written");
    CHECK_EQ(CreateDXGIFactory(&IID_IDXGIFactory, NULL), DXGI_ERROR_INVALID_CALL, "factory-null-out");
}

/* Every reference this function obtains is released before it returns. The final Release calls
   expect a count of 0, so any reference left behind makes the output, adapter or factory checks
   fail. */
static void adapter_rows(IDXGIFactory *factory, IDirect3D9 *d3d)
{
    IDXGIAdapter *adapter = NULL;
    /* Non-null seed, for the same reason as in factory_rows: index 1 must be refused and its out
       pointer cleared. */
    IDXGIAdapter *second = (IDXGIAdapter *)0x1234;
    CHECK_EQ(IDXGIFactory_EnumAdapters(factory, 0, &adapter), S_OK, "adapter-0");
    note(adapter);
    CHECK_EQ(IDXGIFactory_EnumAdapters(factory, 1, &second), DXGI_ERROR_NOT_FOUND, "adapter-1-not-found");
    CHECK(second == NULL, "adapter-1-null-written");
    CHECK_EQ(IDXGIFactory_EnumAdapters(factory, 0, NULL), DXGI_ERROR_INVALID_CALL, "adapter-null-out");
    /* The checks above have already recorded a failed enumeration, so without an adapter there is
       nothing further to test. */
    if (!adapter)
        return;

    D3DADAPTER_IDENTIFIER9 identifier;
    CHECK_EQ(IDirect3D9_GetAdapterIdentifier(d3d, 0, 0, &identifier), D3D_OK, "d3d9-identifier");
    DXGI_ADAPTER_DESC desc;
    /* Filling with a non-zero byte means the zero-memory and ID checks pass only if GetDesc
       actually wrote those fields, not because the stack happened to hold zeros. */
    FillMemory(&desc, sizeof desc, 0xAB);
    CHECK_EQ(IDXGIAdapter_GetDesc(adapter, &desc), S_OK, "adapter-desc");
    CHECK(same_wide_narrow(desc.Description, identifier.Description), "adapter-description-is-d3d9s");
    CHECK(desc.VendorId == identifier.VendorId && desc.DeviceId == identifier.DeviceId
              && desc.SubSysId == identifier.SubSysId && desc.Revision == identifier.Revision,
          "adapter-ids-are-d3d9s");
    /* 384u << 20 is 384 × 1048576 = 402653184 bytes. */
    CHECK_EQ(desc.DedicatedVideoMemory, 384u << 20, "adapter-memory-configured");
    /* The OR of the two sizes is zero only when both are zero. */
    CHECK_EQ(desc.DedicatedSystemMemory | desc.SharedSystemMemory, 0, "adapter-other-memory-zero");
    CHECK_EQ(IDXGIAdapter_GetDesc(adapter, NULL), DXGI_ERROR_INVALID_CALL, "adapter-desc-null");

    LARGE_INTEGER version;
    /* A recognisable value, so the check after the refused call detects any write to the version,
       even a partial one. */
    version.QuadPart = 0x1122334455667788LL;
    CHECK_EQ(IDXGIAdapter_CheckInterfaceSupport(adapter, &IID_IDXGIDevice, &version), DXGI_ERROR_UNSUPPORTED,
             "check-interface-refused");
    CHECK(version.QuadPart == 0x1122334455667788LL, "check-interface-version-untouched");

    /* The parent of the adapter is the factory that made it. */
    IDXGIFactory *parent = NULL;
    /* GetParent adds a reference, which is released at once so the factory's final Release can
       still reach 0. */
    CHECK_EQ(IDXGIAdapter_GetParent(adapter, &IID_IDXGIFactory, (void **)&parent), S_OK, "adapter-parent");
    CHECK(parent == factory, "adapter-parent-is-factory");
    if (parent)
        IDXGIFactory_Release(parent);
    void *none = (void *)0x1234;
    /* The factory has no parent. The call must fail and also clear the non-null seed. */
    CHECK_EQ(IDXGIFactory_GetParent(factory, &IID_IUnknown, &none), E_NOINTERFACE, "factory-no-parent");
    CHECK(none == NULL, "factory-parent-null-written");
    IDXGIObject *object = NULL;
    /* The adapter must answer for its IDXGIObject base interface; the extra reference is dropped
       straight away. */
    CHECK_EQ(IDXGIAdapter_QueryInterface(adapter, &IID_IDXGIObject, (void **)&object), S_OK, "adapter-is-object");
    if (object)
        IDXGIObject_Release(object);
    void *swapChain = (void *)0x1234;
    /* The description is NULL, yet the expected result is DXGI_ERROR_UNSUPPORTED rather than
       DXGI_ERROR_INVALID_CALL, so the refusal must come whatever the arguments are. */
    CHECK_EQ(IDXGIFactory_CreateSwapChain(factory, (IUnknown *)adapter, NULL, (IDXGISwapChain **)&swapChain),
             DXGI_ERROR_UNSUPPORTED, "swap-chain-refused");
    CHECK(swapChain == NULL, "swap-chain-null-written");

    /* Private data: a round trip, a short buffer, an unknown name. */
    static const GUID name = {0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
    /* other differs from name only in its first 32 bits, so looking up other finds nothing only if
       the whole GUID is compared. */
    static const GUID other = {0x87654321, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
    /* The array holds the terminator too, so 6 bytes are stored and 6 is the size expected back. */
    const char data[6] = "hello";
    char back[16];
    /* size is in/out: the buffer's capacity on the way in, and the stored length (or the length
       needed) on the way out. */
    UINT size = sizeof back;
    CHECK_EQ(IDXGIAdapter_SetPrivateData(adapter, &name, sizeof data, data), S_OK, "private-set");
    CHECK_EQ(IDXGIAdapter_GetPrivateData(adapter, &name, &size, back), S_OK, "private-get");
    CHECK(size == sizeof data && qintest_same(back, "hello"), "private-round-trip");
    /* A capacity of 2 is smaller than the 6 bytes stored, so the call reports DXGI_ERROR_MORE_DATA
       and raises size to 6. */
    size = 2;
    CHECK_EQ(IDXGIAdapter_GetPrivateData(adapter, &name, &size, back), DXGI_ERROR_MORE_DATA, "private-short");
    CHECK_EQ(size, sizeof data, "private-short-size");
    /* Reset to the full buffer, because the short call left size at 6. */
    size = sizeof back;
    CHECK_EQ(IDXGIAdapter_GetPrivateData(adapter, &other, &size, back), DXGI_ERROR_NOT_FOUND, "private-unknown");
    /* An unknown name both fails and zeroes the size. */
    CHECK_EQ(size, 0, "private-unknown-size");

    IDXGIOutput *output = NULL;
    IDXGIOutput *secondOutput = (IDXGIOutput *)0x1234;
    CHECK_EQ(IDXGIAdapter_EnumOutputs(adapter, 0, &output), S_OK, "output-0");
    note(output);
    /* Only one output exists, so index 1 is refused and the non-null seed must be cleared. */
    CHECK_EQ(IDXGIAdapter_EnumOutputs(adapter, 1, &secondOutput), DXGI_ERROR_NOT_FOUND, "output-1-not-found");
    CHECK(secondOutput == NULL, "output-1-null-written");
    if (output) {
        D3DDISPLAYMODE current;
        /* The Direct3D 9 display mode is the reference: the output's desktop rectangle must run
           from (0,0) to this mode's width and height. */
        IDirect3D9_GetAdapterDisplayMode(d3d, 0, &current);
        DXGI_OUTPUT_DESC outputDesc;
        CHECK_EQ(IDXGIOutput_GetDesc(output, &outputDesc), S_OK, "output-desc");
        CHECK(outputDesc.DesktopCoordinates.left == 0 && outputDesc.DesktopCoordinates.top == 0
                  && outputDesc.DesktopCoordinates.right == (LONG)current.Width
                  && outputDesc.DesktopCoordinates.bottom == (LONG)current.Height,
              "output-desktop-is-display");
        /* The same rectangle is also checked against the system metrics, so DXGI, Direct3D 9 and
           GetSystemMetrics must all report one screen size. */
        CHECK(outputDesc.DesktopCoordinates.right == GetSystemMetrics(SM_CXSCREEN)
                  && outputDesc.DesktopCoordinates.bottom == GetSystemMetrics(SM_CYSCREEN),
              "output-desktop-is-screen");
        CHECK(outputDesc.AttachedToDesktop && outputDesc.Rotation == DXGI_MODE_ROTATION_IDENTITY,
              "output-attached");

        /* The mode list: a count first, then the modes, equal to Direct3D 9's. */
        UINT count = 0;
        /* A NULL mode array asks only for the count. The DXGI format R8G8B8A8_UNORM is compared
           with Direct3D 9's X8R8G8B8 list. */
        CHECK_EQ(IDXGIOutput_GetDisplayModeList(output, DXGI_FORMAT_R8G8B8A8_UNORM, 0, &count, NULL), S_OK,
                 "modes-count");
        UINT expected = IDirect3D9_GetAdapterModeCount(d3d, 0, D3DFMT_X8R8G8B8);
        CHECK_EQ(count, expected, "modes-count-is-d3d9s");
        CHECK(count > 0, "modes-some");
        DXGI_MODE_DESC modes[256];
        /* room is the smaller of count and 256. With 40 modes room is 40 and the call returns
           S_OK; with 300 modes room is 256 and the expected result is DXGI_ERROR_MORE_DATA. */
        UINT room = count < 256 ? count : 256;
        CHECK_EQ(IDXGIOutput_GetDisplayModeList(output, DXGI_FORMAT_R8G8B8A8_UNORM, 0, &room, modes),
                 count <= 256 ? S_OK : DXGI_ERROR_MORE_DATA, "modes-list");
        int same = 1;
        /* Each returned mode is matched with the Direct3D 9 mode of the same index, so the order
           must agree as well as the set. Refresh rates must be whole hertz over a denominator of
           1. */
        for (UINT i = 0; i < room; ++i) {
            D3DDISPLAYMODE mode;
            IDirect3D9_EnumAdapterModes(d3d, 0, D3DFMT_X8R8G8B8, i, &mode);
            same = same && modes[i].Width == mode.Width && modes[i].Height == mode.Height
                   && modes[i].RefreshRate.Numerator == mode.RefreshRate
                   && modes[i].RefreshRate.Denominator == 1 && modes[i].Format == DXGI_FORMAT_R8G8B8A8_UNORM;
        }
        CHECK(same, "modes-are-d3d9s");
        if (count > 1) {
            DXGI_MODE_DESC guard[2];
            /* Two entries are filled with 0xCD but only one is offered, so anything written past
               the first entry would show in guard[1]. */
            FillMemory(guard, sizeof guard, 0xCD);
            UINT one = 1;
            CHECK_EQ(IDXGIOutput_GetDisplayModeList(output, DXGI_FORMAT_R8G8B8A8_UNORM, 0, &one, guard),
                     DXGI_ERROR_MORE_DATA, "modes-short");
            /* guard[1].Width, a UINT, still reads as four 0xCD bytes only if the call wrote no
               more than one mode. */
            CHECK(one == 1 && guard[1].Width == 0xCDCDCDCD, "modes-short-no-write-outside");
        }
        /* Seeded with 5, so the check proves the call reset the count to 0 for a format with no
           modes. */
        UINT none16 = 5;
        CHECK_EQ(IDXGIOutput_GetDisplayModeList(output, DXGI_FORMAT_B5G6R5_UNORM, 0, &none16, NULL), S_OK,
                 "modes-other-format");
        CHECK_EQ(none16, 0, "modes-other-format-none");
        CHECK_EQ(IDXGIOutput_GetDisplayModeList(output, DXGI_FORMAT_R8G8B8A8_UNORM, 0, NULL, NULL),
                 DXGI_ERROR_INVALID_CALL, "modes-null-count");
        /* Guards the read of modes[0] when the list came back empty. */
        if (count > 0) {
            DXGI_MODE_DESC wanted;
            ZeroMemory(&wanted, sizeof wanted);
            /* One pixel wider than the first listed mode. If that mode is 640×480, the request is
               641×480 and the closest match must be 640×480. Every field not set here is left at
               zero. */
            wanted.Width = modes[0].Width + 1;
            wanted.Height = modes[0].Height;
            wanted.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
            DXGI_MODE_DESC closest;
            CHECK_EQ(IDXGIOutput_FindClosestMatchingMode(output, &wanted, &closest, NULL), S_OK, "closest-mode");
            CHECK(closest.Width == modes[0].Width && closest.Height == modes[0].Height, "closest-mode-size");
        }
        CHECK_EQ(IDXGIOutput_GetDesc(output, NULL), DXGI_ERROR_INVALID_CALL, "output-desc-null");
        IDXGIAdapter *outputParent = NULL;
        CHECK_EQ(IDXGIOutput_GetParent(output, &IID_IDXGIAdapter, (void **)&outputParent), S_OK, "output-parent");
        CHECK(outputParent == adapter, "output-parent-is-adapter");
        if (outputParent)
            IDXGIAdapter_Release(outputParent);
        /* Release returns the references left. 0 means the GetParent reference was returned and
           nothing else holds the output. */
        CHECK_EQ(IDXGIOutput_Release(output), 0, "output-released");
    }
    /* Released after the output, so the adapter count can reach 0 only once the output's
       references are gone. */
    CHECK_EQ(IDXGIAdapter_Release(adapter), 0, "adapter-released");
}

/* Runs the factory refusals first, then the adapter and output checks against Direct3D 9, releases
   everything, and only then reads gHigh, after every note() call has been made. */
void entry(void)
{
    factory_rows();
    IDXGIFactory *factory = NULL;
    CHECK_EQ(CreateDXGIFactory(&IID_IDXGIFactory, (void **)&factory), S_OK, "factory");
    note(factory);
    /* The Direct3D 9 object is the reference that the DXGI answers are compared against. */
    IDirect3D9 *d3d = Direct3DCreate9(D3D_SDK_VERSION);
    CHECK(d3d != NULL, "d3d9");
    if (factory && d3d)
        adapter_rows(factory, d3d);
    if (d3d)
        IDirect3D9_Release(d3d);
    if (factory)
        CHECK_EQ(IDXGIFactory_Release(factory), 0, "factory-released");
    /* Must come after every note() call, or a high object would go uncounted. */
    CHECK_EQ(gHigh, 0, "objects-below-2gb");
    qintest_finish();
}
