/* The Direct3D 9 object as a game meets it: counting and interfaces,
   adapters and their modes, the adapter identifier, format and
   multisampling questions, the capability record, device creation's
   refusals, the shader validator and the profiler events. Run on the
   core and on the legacy lane (lane.txt, packed beside it, says which). */
#include "qind3d9.h"
#include "qintest.h"

/* Shared by every section; entry creates it and runs those sections only when it is non-NULL. */
static IDirect3D9 *gD3D;
/* Chooses which answer column of FormatCase format_checks expects. */
static int gLegacy;

/* Fills one byte at a time; every memset call in this file goes through it. */
void *memset(void *destination, int value, size_t size)
{
    unsigned char *d = destination;
    while (size--)
        *d++ = (unsigned char)value;
    return destination;
}

static int same_guid(const GUID *a, const GUID *b)
{
    return qintest_same_bytes(a, b, sizeof(GUID));
}

/* True when a NUL appears within size bytes; since the record is filled with 0xCC first, a string
   written without its terminator fails. */
static int terminated(const char *text, int size)
{
    for (int i = 0; i < size; ++i)
        if (!text[i])
            return 1;
    return 0;
}

/* The count starts at 1; the two answered QueryInterface calls raise it to 3, AddRef to 4, and the
   Releases bring it back to 1. The refused call adds nothing, so AddRef then gives 2, and the
   creation reference is left for the last release in entry. */
static void counting_and_interfaces(void)
{
    /* A sentinel that no successful call would write, so the checks show that the pointer was
       overwritten. */
    void *object = (void *)0xBAADF00D;
    CHECK_EQ(gD3D->lpVtbl->QueryInterface(gD3D, &IID_IDirect3D9, &object), S_OK, "qi-idirect3d9");
    CHECK(object == gD3D, "qi-idirect3d9-same-pointer");
    object = (void *)0xBAADF00D;
    CHECK_EQ(gD3D->lpVtbl->QueryInterface(gD3D, &QIN_IID_IUnknown, &object), S_OK, "qi-iunknown");
    CHECK(object == gD3D, "qi-iunknown-same-pointer");
    /* 1 at creation, one for each answered QueryInterface. */
    CHECK_EQ(gD3D->lpVtbl->AddRef(gD3D), 4, "qi-counts");
    CHECK_EQ(gD3D->lpVtbl->Release(gD3D), 3, "release-after-qi");
    gD3D->lpVtbl->Release(gD3D);
    gD3D->lpVtbl->Release(gD3D);
    object = (void *)0xBAADF00D;
    /* The Direct3D object must not answer the device's identifier, and it must write NULL over the
       sentinel. */
    CHECK_EQ(gD3D->lpVtbl->QueryInterface(gD3D, &IID_IDirect3DDevice9, &object), E_NOINTERFACE, "qi-other");
    CHECK(object == NULL, "qi-other-null");
    CHECK_EQ(gD3D->lpVtbl->AddRef(gD3D), 2, "addref");
    CHECK_EQ(gD3D->lpVtbl->Release(gD3D), 1, "release");
}

static void adapters_and_modes(void)
{
    /* count is one past the last valid adapter index, and it is used below to probe out-of-range
       answers. */
    UINT count = gD3D->lpVtbl->GetAdapterCount(gD3D);
    CHECK(count >= 1, "adapter-count");
    CHECK(gD3D->lpVtbl->GetAdapterMonitor(gD3D, count) == NULL, "monitor-past-count");
    CHECK(gD3D->lpVtbl->GetAdapterMonitor(gD3D, 0) != NULL, "monitor-first");

    UINT modes32 = gD3D->lpVtbl->GetAdapterModeCount(gD3D, 0, D3DFMT_X8R8G8B8);
    UINT modes16 = gD3D->lpVtbl->GetAdapterModeCount(gD3D, 0, D3DFMT_R5G6B5);
    CHECK(modes32 >= 1, "mode-count");
    /* The 16-bit list must be exactly as long as the 32-bit one. */
    CHECK_EQ(modes16, modes32, "mode-count-r5g6b5");
    CHECK_EQ(gD3D->lpVtbl->GetAdapterModeCount(gD3D, count, D3DFMT_X8R8G8B8), 0, "mode-count-past-adapters");

    D3DDISPLAYMODE current;
    CHECK_EQ(gD3D->lpVtbl->GetAdapterDisplayMode(gD3D, 0, &current), S_OK, "display-mode");
    /* The AND flags start true and the OR flag false, so one bad mode clears them and one match
       sets currentListed. */
    int refreshNonZero = 1;
    int r5g6b5Reported = 1;
    int currentListed = 0;
    for (UINT i = 0; i < modes32; ++i) {
        D3DDISPLAYMODE mode;
        /* On a failed enumeration the loop stops, so the checks below see only the modes read so
           far. */
        if (gD3D->lpVtbl->EnumAdapterModes(gD3D, 0, D3DFMT_X8R8G8B8, i, &mode) != S_OK) {
            CHECK(0, "enum-mode");
            break;
        }
        refreshNonZero &= mode.RefreshRate != 0;
        /* Only width and height are compared, so the current mode counts as listed whatever its
           refresh rate. */
        currentListed |= mode.Width == current.Width && mode.Height == current.Height;
        D3DDISPLAYMODE mode16;
        /* The same index in the R5G6B5 list must exist and must report that format. */
        if (gD3D->lpVtbl->EnumAdapterModes(gD3D, 0, D3DFMT_R5G6B5, i, &mode16) != S_OK)
            r5g6b5Reported = 0;
        else
            r5g6b5Reported &= mode16.Format == D3DFMT_R5G6B5;
    }
    CHECK(refreshNonZero, "modes-refresh-not-zero");
    CHECK(r5g6b5Reported, "modes-r5g6b5-format");
    CHECK(currentListed, "display-mode-enumerated");
    CHECK(current.RefreshRate != 0, "display-mode-refresh");

    D3DDISPLAYMODE mode;
    /* An index one past the last mode answers D3DERR_NOTAVAILABLE, while a bad adapter or a NULL
       pointer answers D3DERR_INVALIDCALL. */
    CHECK_EQ(gD3D->lpVtbl->EnumAdapterModes(gD3D, 0, D3DFMT_X8R8G8B8, modes32, &mode), D3DERR_NOTAVAILABLE,
             "enum-past-last");
    CHECK_EQ(gD3D->lpVtbl->EnumAdapterModes(gD3D, count, D3DFMT_X8R8G8B8, 0, &mode), D3DERR_INVALIDCALL,
             "enum-past-adapters");
    CHECK_EQ(gD3D->lpVtbl->EnumAdapterModes(gD3D, 0, D3DFMT_X8R8G8B8, 0, NULL), D3DERR_INVALIDCALL, "enum-null");
    CHECK_EQ(gD3D->lpVtbl->GetAdapterDisplayMode(gD3D, count, &mode), D3DERR_INVALIDCALL, "display-mode-past");
    CHECK_EQ(gD3D->lpVtbl->GetAdapterDisplayMode(gD3D, 0, NULL), D3DERR_INVALIDCALL, "display-mode-null");
}

static void adapter_identifier(void)
{
    static const GUID kAdapter = {0xDEADBEEF, 0xDEAD, 0xBABE, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
    D3DADAPTER_IDENTIFIER9 id;
    /* Filled with 0xCC so that the terminated checks catch any string left unterminated. */
    memset(&id, 0xCC, sizeof id);
    CHECK_EQ(gD3D->lpVtbl->GetAdapterIdentifier(gD3D, 0, 0, &id), S_OK, "identifier");
    CHECK(terminated(id.Driver, sizeof id.Driver), "identifier-driver-terminated");
    CHECK(terminated(id.Description, sizeof id.Description), "identifier-description-terminated");
    CHECK(terminated(id.DeviceName, sizeof id.DeviceName), "identifier-devicename-terminated");
    CHECK(id.Description[0] != 0, "identifier-description");
    /* The driver string must match the expected name exactly. */
    CHECK(qintest_same(id.Driver, "Qin Driver"), "identifier-driver");
    CHECK(same_guid(&id.DeviceIdentifier, &kAdapter), "identifier-guid");
    CHECK_EQ(id.WHQLLevel, 1, "identifier-whql");

    UINT count = gD3D->lpVtbl->GetAdapterCount(gD3D);
    /* Refilled with 0xCC so that a failing call must actively zero every byte, padding included; a
       byte left untouched shows as 0xCC. */
    memset(&id, 0xCC, sizeof id);
    CHECK_EQ(gD3D->lpVtbl->GetAdapterIdentifier(gD3D, count, 0, &id), D3DERR_INVALIDCALL, "identifier-past");
    int zero = 1;
    for (DWORD i = 0; i < sizeof id; ++i)
        zero &= ((BYTE *)&id)[i] == 0;
    CHECK(zero, "identifier-past-zeroed");
    CHECK_EQ(gD3D->lpVtbl->GetAdapterIdentifier(gD3D, 0, 0, NULL), D3DERR_INVALIDCALL, "identifier-null");
}

/* One CheckDeviceFormat question, with the answer expected on each lane. */
struct FormatCase {
    const char *name;
    DWORD usage;
    D3DRESOURCETYPE type;
    D3DFORMAT format;
    HRESULT core;   /* the answer on the core lane */
    HRESULT legacy; /* on the legacy lane (2.1) */
};

static void format_checks(void)
{
    /* Checked against an X8R8G8B8 adapter format on HAL; the two lanes differ only for an L8
       render target. Resource type 8 lies past the last D3DRESOURCETYPE value. */
    static const struct FormatCase kCases[] = {
        {"vertexdata", 0, D3DRTYPE_VERTEXBUFFER, D3DFMT_VERTEXDATA, S_OK, S_OK},
        {"vertexbuffer-index16", 0, D3DRTYPE_VERTEXBUFFER, D3DFMT_INDEX16, D3DERR_NOTAVAILABLE, D3DERR_NOTAVAILABLE},
        {"index16", 0, D3DRTYPE_INDEXBUFFER, D3DFMT_INDEX16, S_OK, S_OK},
        {"index32", 0, D3DRTYPE_INDEXBUFFER, D3DFMT_INDEX32, S_OK, S_OK},
        {"indexbuffer-vertexdata", 0, D3DRTYPE_INDEXBUFFER, D3DFMT_VERTEXDATA, D3DERR_NOTAVAILABLE,
         D3DERR_NOTAVAILABLE},
        {"rendertarget-and-depthstencil", D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_TEXTURE,
         D3DFMT_A8R8G8B8, D3DERR_NOTAVAILABLE, D3DERR_NOTAVAILABLE},
        {"resource-type-8", 0, 8, D3DFMT_A8R8G8B8, D3DERR_NOTAVAILABLE, D3DERR_NOTAVAILABLE},
        {"surface-dxt1", 0, D3DRTYPE_SURFACE, D3DFMT_DXT1, D3DERR_NOTAVAILABLE, D3DERR_NOTAVAILABLE},
        {"surface-a8r8g8b8", 0, D3DRTYPE_SURFACE, D3DFMT_A8R8G8B8, S_OK, S_OK},
        {"texture-dxt1-dynamic", D3DUSAGE_DYNAMIC, D3DRTYPE_TEXTURE, D3DFMT_DXT1, S_OK, S_OK},
        {"texture-a8r8g8b8-rendertarget", D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8, S_OK, S_OK},
        {"cube-a8r8g8b8-rendertarget", D3DUSAGE_RENDERTARGET, D3DRTYPE_CUBETEXTURE, D3DFMT_A8R8G8B8, S_OK, S_OK},
        {"surface-d24s8-depthstencil", D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24S8, S_OK, S_OK},
        {"cube-d24s8-depthstencil", D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_CUBETEXTURE, D3DFMT_D24S8, D3DERR_NOTAVAILABLE,
         D3DERR_NOTAVAILABLE},
        {"texture-a4l4", 0, D3DRTYPE_TEXTURE, D3DFMT_A4L4, D3DERR_NOTAVAILABLE, D3DERR_NOTAVAILABLE},
        {"texture-v8u8", 0, D3DRTYPE_TEXTURE, D3DFMT_V8U8, S_OK, S_OK},
        {"texture-l8", 0, D3DRTYPE_TEXTURE, D3DFMT_L8, S_OK, S_OK},
        {"texture-l8-rendertarget", D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_L8, S_OK, D3DERR_NOTAVAILABLE},
        {"volume-r8g8b8", 0, D3DRTYPE_VOLUMETEXTURE, D3DFMT_R8G8B8, D3DERR_NOTAVAILABLE, D3DERR_NOTAVAILABLE},
        {"volume-a8r8g8b8", 0, D3DRTYPE_VOLUMETEXTURE, D3DFMT_A8R8G8B8, S_OK, S_OK},
        {"plain-volume", 0, D3DRTYPE_VOLUME, D3DFMT_A8R8G8B8, D3DERR_NOTAVAILABLE, D3DERR_NOTAVAILABLE},
        {"texture-unknown-format", 0, D3DRTYPE_TEXTURE, 12345, D3DERR_NOTAVAILABLE, D3DERR_NOTAVAILABLE},
    };
    for (int i = 0; i < (int)(sizeof kCases / sizeof kCases[0]); ++i) {
        const struct FormatCase *c = &kCases[i];
        /* For example, texture-l8-rendertarget expects S_OK on the core and D3DERR_NOTAVAILABLE on
           the legacy lane. */
        HRESULT expected = gLegacy ? c->legacy : c->core;
        CHECK_EQ(gD3D->lpVtbl->CheckDeviceFormat(gD3D, 0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, c->usage, c->type,
                                                 c->format),
                 expected, c->name);
    }
    /* The reference device type is refused even for a format that HAL accepts. */
    CHECK_EQ(gD3D->lpVtbl->CheckDeviceFormat(gD3D, 0, D3DDEVTYPE_REF, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE,
                                             D3DFMT_A8R8G8B8),
             D3DERR_NOTAVAILABLE, "format-ref");
    UINT count = gD3D->lpVtbl->GetAdapterCount(gD3D);
    CHECK_EQ(gD3D->lpVtbl->CheckDeviceFormat(gD3D, count, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE,
                                             D3DFMT_A8R8G8B8),
             D3DERR_INVALIDCALL, "format-past-adapters");
    /* An adapter format that is not recognised gives D3DERR_NOTAVAILABLE, not D3DERR_INVALIDCALL. */
    CHECK_EQ(gD3D->lpVtbl->CheckDeviceFormat(gD3D, 0, D3DDEVTYPE_HAL, 12345, 0, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8),
             D3DERR_NOTAVAILABLE, "format-unknown-adapter-format");
    CHECK_EQ(gD3D->lpVtbl->CheckDeviceType(gD3D, 0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, TRUE), S_OK,
             "device-type-hal");
    CHECK_EQ(gD3D->lpVtbl->CheckDeviceType(gD3D, 0, D3DDEVTYPE_SW, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, TRUE),
             D3DERR_NOTAVAILABLE, "device-type-sw");
    CHECK_EQ(gD3D->lpVtbl->CheckDeviceFormatConversion(gD3D, 0, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8),
             S_OK, "format-conversion");
}

static void multisampling(void)
{
    /* 0xCCCC marks quality as unwritten, so a refusal that touches it shows. */
    DWORD quality = 0xCCCC;
    CHECK_EQ(gD3D->lpVtbl->CheckDeviceMultiSampleType(gD3D, 0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE,
                                                      D3DMULTISAMPLE_NONE, &quality),
             S_OK, "multisample-none");
    /* No multisampling still reports one quality level. */
    CHECK_EQ(quality, 1, "multisample-none-quality");
    quality = 0xCCCC;
    /* 17 is past the 16-sample maximum: refused, with quality left as it was. */
    CHECK_EQ(gD3D->lpVtbl->CheckDeviceMultiSampleType(gD3D, 0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE, 17, &quality),
             D3DERR_NOTAVAILABLE, "multisample-17");
    CHECK_EQ(quality, 0xCCCC, "multisample-17-untouched");
    int supported = 0;
    int qualityTwo = 1;
    /* Each accepted sample count must report exactly 2 quality levels, and each refused count must
       be D3DERR_NOTAVAILABLE with quality untouched. supported counts only the accepted counts
       from 2 to 15. */
    for (DWORD samples = 2; samples <= 16; ++samples) {
        quality = 0xCCCC;
        HRESULT answer = gD3D->lpVtbl->CheckDeviceMultiSampleType(gD3D, 0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE,
                                                                  samples, &quality);
        if (answer == S_OK) {
            qualityTwo &= quality == 2;
            supported += samples <= 15;
        } else {
            qualityTwo &= quality == 0xCCCC && answer == D3DERR_NOTAVAILABLE;
        }
    }
    CHECK(qualityTwo, "multisample-counts-quality");
    quality = 0;
    CHECK_EQ(gD3D->lpVtbl->CheckDeviceMultiSampleType(gD3D, 0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE,
                                                      D3DMULTISAMPLE_NONMASKABLE, &quality),
             S_OK, "multisample-nonmaskable");
    /* For example, if 2, 4 and 8 samples are accepted, supported is 3 and the non-maskable type
       must report 2 + 6 = 8 levels. */
    CHECK_EQ(quality, 2 + 2 * supported, "multisample-nonmaskable-levels");
    /* A NULL quality pointer is allowed and still answers S_OK. */
    CHECK_EQ(gD3D->lpVtbl->CheckDeviceMultiSampleType(gD3D, 0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE,
                                                      D3DMULTISAMPLE_NONE, NULL),
             S_OK, "multisample-null-quality");
    CHECK_EQ(gD3D->lpVtbl->CheckDepthStencilMatch(gD3D, 0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8,
                                                  D3DFMT_D24S8),
             S_OK, "depth-match-a8r8g8b8-d24s8");
    CHECK_EQ(gD3D->lpVtbl->CheckDepthStencilMatch(gD3D, 0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_R8G8B8,
                                                  D3DFMT_D24S8),
             D3DERR_NOTAVAILABLE, "depth-match-r8g8b8");
}

static int is_power_of_two(DWORD value)
{
    /* value & (value - 1) clears the lowest set bit, so it is zero only when a single bit is set;
       2048 & 2047 is 0. The first test keeps 0 out, since 0 & (0 - 1) is also 0. */
    return value && !(value & (value - 1));
}

static void device_caps(void)
{
    D3DCAPS9 caps;
    /* The 0xCC fill, against the 0x55 fill of other below, makes any byte that is never written
       differ between the two. */
    memset(&caps, 0xCC, sizeof caps);
    CHECK_EQ(gD3D->lpVtbl->GetDeviceCaps(gD3D, 0, D3DDEVTYPE_HAL, &caps), S_OK, "caps");
    CHECK_EQ(caps.DeviceType, D3DDEVTYPE_HAL, "caps-device-type");
    CHECK_EQ(caps.AdapterOrdinal, 0, "caps-adapter");
    /* The draws make shader model 3, textures of every kind and hardware
       transform and lighting, a colour cursor and StretchRect's point and
       linear filters. */
    CHECK_EQ(caps.VertexShaderVersion, 0xFFFE0300, "caps-vs-3-0");
    CHECK_EQ(caps.PixelShaderVersion, 0xFFFF0300, "caps-ps-3-0");
    CHECK_EQ(caps.MaxVertexShaderConst, 256, "caps-vs-constants");
    /* perspective, alpha, projected, cube, volume and the three mipmap kinds */
    CHECK_EQ(caps.TextureCaps, 0x0001EC05, "caps-texturing");
    CHECK(!(caps.TextureCaps & 0x00000002), "caps-no-pow2-limit");
    /* A masked compare: every bit of the mask must be set, while bits outside it are free. */
    CHECK((caps.TextureFilterCaps & 0x03030300) == 0x03030300, "caps-point-linear-filters");
    CHECK_EQ(caps.MaxSimultaneousTextures, 8, "caps-simultaneous-textures");
    CHECK(caps.DevCaps & 0x00010000, "caps-hardware-transform");
    CHECK_EQ(caps.VertexProcessingCaps & 0x3B, 0x3B, "caps-vertex-processing");
    CHECK_EQ(caps.CursorCaps, D3DCURSORCAPS_COLOR, "caps-color-cursor");
    CHECK_EQ(caps.StretchRectFilterCaps, 0x03000300, "caps-stretchrect-point-linear");
    CHECK_EQ(caps.NumSimultaneousRTs, 4, "caps-render-targets");
    CHECK(is_power_of_two(caps.MaxTextureWidth) && caps.MaxTextureWidth >= 2048, "caps-max-texture-width");
    CHECK_EQ(caps.MaxTextureHeight, caps.MaxTextureWidth, "caps-max-texture-height");
    /* These features must be reported absent. */
    CHECK(!(caps.StencilCaps & D3DSTENCILCAPS_TWOSIDED), "caps-no-twosided-stencil");
    CHECK(!(caps.VS20Caps.Caps & D3DVS20CAPS_PREDICATION), "caps-no-vs-predication");
    CHECK(!(caps.PS20Caps.Caps & D3DPS20CAPS_PREDICATION), "caps-no-ps-predication");
    CHECK(!(caps.TextureOpCaps & (D3DTEXOPCAPS_BLENDFACTORALPHA | D3DTEXOPCAPS_BLENDTEXTUREALPHAPM)),
          "caps-no-unbuilt-stage-ops");
    CHECK(caps.SrcBlendCaps & D3DPBLENDCAPS_BLENDFACTOR, "caps-blendfactor");
    CHECK(caps.TextureAddressCaps & D3DPTADDRESSCAPS_MIRROR, "caps-mirror");

    D3DCAPS9 other;
    /* An unknown device type answers D3DERR_INVALIDDEVICE, while a bad adapter or a NULL record
       answers D3DERR_INVALIDCALL. */
    CHECK_EQ(gD3D->lpVtbl->GetDeviceCaps(gD3D, 0, 5, &other), D3DERR_INVALIDDEVICE, "caps-device-type-5");
    UINT count = gD3D->lpVtbl->GetAdapterCount(gD3D);
    CHECK_EQ(gD3D->lpVtbl->GetDeviceCaps(gD3D, count, D3DDEVTYPE_HAL, &other), D3DERR_INVALIDCALL, "caps-past");
    CHECK_EQ(gD3D->lpVtbl->GetDeviceCaps(gD3D, 0, D3DDEVTYPE_HAL, NULL), D3DERR_INVALIDCALL, "caps-null");
    memset(&other, 0x55, sizeof other);
    CHECK_EQ(gD3D->lpVtbl->GetDeviceCaps(gD3D, 0, D3DDEVTYPE_REF, &other), S_OK, "caps-again");
    /* AdapterOrdinal is copied across so the compare skips it; every other byte, DeviceType and
       padding included, must match the HAL record. */
    other.AdapterOrdinal = caps.AdapterOrdinal;
    CHECK(qintest_same_bytes(&caps, &other, sizeof caps), "caps-identical");
}

static void device_creation(void)
{
    D3DPRESENT_PARAMETERS parameters;
    memset(&parameters, 0, sizeof parameters);
    parameters.Windowed = TRUE;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    /* The same sentinel as above; a refused creation must leave the pointer untouched, unlike the
       QueryInterface refusals, which write NULL. */
    IDirect3DDevice9 *device = (IDirect3DDevice9 *)0xBAADF00D;
    CHECK_EQ(gD3D->lpVtbl->CreateDevice(gD3D, 0, D3DDEVTYPE_REF, NULL, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                        &parameters, &device),
             D3DERR_NOTAVAILABLE, "create-device-ref");
    CHECK(device == (IDirect3DDevice9 *)0xBAADF00D, "create-device-ref-no-object");
    UINT count = gD3D->lpVtbl->GetAdapterCount(gD3D);
    /* The calls below each break one argument and must all answer D3DERR_INVALIDCALL. */
    CHECK_EQ(gD3D->lpVtbl->CreateDevice(gD3D, count, D3DDEVTYPE_HAL, NULL, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                        &parameters, &device),
             D3DERR_INVALIDCALL, "create-device-past");
    CHECK_EQ(gD3D->lpVtbl->CreateDevice(gD3D, 0, D3DDEVTYPE_HAL, NULL, D3DCREATE_SOFTWARE_VERTEXPROCESSING, NULL,
                                        &device),
             D3DERR_INVALIDCALL, "create-device-null-parameters");
    CHECK_EQ(gD3D->lpVtbl->CreateDevice(gD3D, 0, D3DDEVTYPE_HAL, NULL, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                        &parameters, NULL),
             D3DERR_INVALIDCALL, "create-device-null-device");
}

static void validator_and_events(void)
{
    IDirect3DShaderValidator9 *validator = Direct3DShaderValidatorCreate9();
    CHECK(validator != NULL, "validator");
    if (validator) {
        /* A vertex shader 2.0 version token followed by the end token. */
        static const DWORD kTokens[] = {0xFFFE0200, 0x0000FFFF};
        CHECK_EQ(validator->lpVtbl->Begin(validator, NULL, NULL, 0), S_OK, "validator-begin");
        CHECK_EQ(validator->lpVtbl->Instruction(validator, "shader.vsh", 1, kTokens, 1), S_OK,
                 "validator-instruction");
        CHECK_EQ(validator->lpVtbl->End(validator), S_OK, "validator-end");
        void *object = (void *)0xBAADF00D;
        /* The validator answers no Direct3D identifier and writes NULL. */
        CHECK_EQ(validator->lpVtbl->QueryInterface(validator, &IID_IDirect3D9, &object), E_NOINTERFACE,
                 "validator-qi");
        CHECK(object == NULL, "validator-qi-null");
        CHECK_EQ(validator->lpVtbl->Release(validator), 0, "validator-release");
    }
    /* Each Begin answers the depth its event opens at and each End the depth of the event it
       closes, so the nested pair runs 0, 1, 1, 0. */
    CHECK_EQ(D3DPERF_BeginEvent(0xFFFFFFFF, L"frame"), 0, "perf-begin-first");
    CHECK_EQ(D3DPERF_BeginEvent(0xFFFFFFFF, L"pass"), 1, "perf-begin-nested");
    CHECK_EQ(D3DPERF_EndEvent(), 1, "perf-end-nested");
    CHECK_EQ(D3DPERF_EndEvent(), 0, "perf-end-first");
    CHECK_EQ(D3DPERF_GetStatus(), 0, "perf-status");
    CHECK_EQ(D3DPERF_QueryRepeatFrame(), 0, "perf-repeat-frame");
}

void entry(void)
{
    /* The lane's name, packed beside the program. */
    char lane[16] = "";
    HANDLE file = CreateFileA("lane.txt", GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    DWORD read = 0;
    /* At most 15 bytes are read, so the final byte of lane stays NUL from its initializer. */
    CHECK(file != INVALID_HANDLE_VALUE && ReadFile(file, lane, sizeof lane - 1, &read, NULL), "lane");
    CloseHandle(file);
    /* A file that is missing or reads as anything else leaves gLegacy at 0, the core column. */
    gLegacy = qintest_same(lane, "legacy");
    gD3D = Direct3DCreate9(D3D_SDK_VERSION);
    CHECK(gD3D != NULL, "create");
    if (gD3D) {
        counting_and_interfaces();
        adapters_and_modes();
        adapter_identifier();
        format_checks();
        multisampling();
        device_caps();
        device_creation();
        /* counting_and_interfaces left only the creation reference, so this Release must give 0. */
        CHECK_EQ(gD3D->lpVtbl->Release(gD3D), 0, "last-release");
    }
    /* Needs no Direct3D object, so it runs even when creation failed. */
    validator_and_events();
    qintest_finish();
}
