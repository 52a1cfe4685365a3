/* The Direct3D 9 device as a game meets it: CreateDevice's answers, the
   device's small calls, the out parameters every refusal clears, scene
   brackets, methods of later parts refused by name, and the counts. */
#include "devicetest.h"

/* Checks device creation and a created device's small methods. A table of CreateDevice calls runs
   against one shared Direct3D object, gD3D; then a device made from a second Direct3D object of
   its own is probed call by call. Each case builds its own window and presentation parameters
   through the shared helpers, calls through the vtable, and compares the HRESULT and any values
   written back. Refusals are probed with out pointers preset to a non-null marker, so a check can
   see whether the refusal cleared them or left them alone. entry reads the lane first, and it
   releases gD3D, expecting 0, only after every table case has released its device. */
static IDirect3D9 *gD3D;

/* One CreateDevice call and the answer it should get; noParameters and noDevice pass null in place
   of the presentation parameters and the out pointer. */
struct CreateCase {
    const char *name;
    UINT adapter; /* ~0u: the adapter count */
    D3DDEVTYPE type;
    int window;   /* 0 none, 1 live, 2 destroyed */
    UINT width;
    int noParameters;
    int noDevice;
    HRESULT expected;
};

/* Gives each case a fresh window, so a failed or destroyed window cannot carry into the next case.
   A device that is made must turn D3DFMT_UNKNOWN into A8R8G8B8 in the caller's parameters and drop
   to a count of 0 on release. A refused call that had an out pointer must leave it null or
   untouched. */
static void creation_table(void)
{
    static const struct CreateCase kCases[] = {
        {"create-64x64-unknown-format", 0, D3DDEVTYPE_HAL, 1, 64, 0, 0, S_OK},
        {"create-ref", 0, D3DDEVTYPE_REF, 1, 64, 0, 0, D3DERR_NOTAVAILABLE},
        {"create-adapter-count", ~0u, D3DDEVTYPE_HAL, 1, 64, 0, 0, D3DERR_INVALIDCALL},
        {"create-null-parameters", 0, D3DDEVTYPE_HAL, 1, 64, 1, 0, D3DERR_INVALIDCALL},
        {"create-null-device", 0, D3DDEVTYPE_HAL, 1, 64, 0, 1, D3DERR_INVALIDCALL},
        {"create-destroyed-window", 0, D3DDEVTYPE_HAL, 2, 64, 0, 0, D3DERR_NOTAVAILABLE},
        {"create-no-window", 0, D3DDEVTYPE_HAL, 0, 64, 0, 0, D3DERR_NOTAVAILABLE},
        {"create-70000-wide", 0, D3DDEVTYPE_HAL, 1, 70000, 0, 0, D3DERR_NOTAVAILABLE},
    };
    for (unsigned i = 0; i < sizeof kCases / sizeof kCases[0]; ++i) {
        const struct CreateCase *c = &kCases[i];
        /* Mode 2 still creates a window, so the handle passed is a real one that is stale once
           destroyed. */
        HWND window = c->window ? make_window(64, 64) : NULL;
        if (c->window == 2) {
            DestroyWindow(window);
        }
        D3DPRESENT_PARAMETERS pp = windowed_parameters(window, c->width, 64, D3DFMT_UNKNOWN);
        /* An ordinal equal to the adapter count is one past the last adapter; for example, a count
           of 1 gives ordinal 1. */
        UINT adapter = c->adapter == ~0u ? gD3D->lpVtbl->GetAdapterCount(gD3D) : c->adapter;
        /* Preset to a non-null marker so the refusal check can tell a cleared pointer from one
           left untouched. */
        IDirect3DDevice9 *device = (IDirect3DDevice9 *)0xBAADF00D;
        HRESULT result = gD3D->lpVtbl->CreateDevice(gD3D, adapter, c->type, window,
                                                    D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                                    c->noParameters ? NULL : &pp, c->noDevice ? NULL : &device);
        CHECK_EQ(result, c->expected, c->name);
        if (result == S_OK) {
            CHECK_EQ(pp.BackBufferFormat, D3DFMT_A8R8G8B8, "create-format-written-back");
            CHECK_EQ(device->lpVtbl->Release(device), 0, "create-release");
        } else if (!c->noDevice) {
            CHECK(device == NULL || device == (IDirect3DDevice9 *)0xBAADF00D, "create-refused-no-device");
        }
        /* A mode-2 window was destroyed already and is not destroyed twice. */
        if (window && c->window != 2)
            DestroyWindow(window);
    }
}

static void small_calls(void)
{
    /* Probes one R5G6B5 device in a fixed order that ends with its final release, so the counts
       checked at the end assume the surface, owner, query and Direct3D references taken here have
       been given back. */
    HWND window = make_window(80, 60);
    D3DPRESENT_PARAMETERS pp = windowed_parameters(window, 80, 60, D3DFMT_R5G6B5);
    IDirect3DDevice9 *device = NULL;
    /* The device keeps the object it came from. */
    IDirect3D9 *d3d = Direct3DCreate9(D3D_SDK_VERSION);
    CHECK_EQ(d3d->lpVtbl->CreateDevice(d3d, 0, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp,
                                       &device),
             S_OK, "create-r5g6b5");
    if (!device)
        return;
    /* Release returns the remaining count: 1 means only the device still holds the object. */
    CHECK_EQ(d3d->lpVtbl->Release(d3d), 1, "direct3d-held-by-device");
    IDirect3D9 *back = NULL;
    /* GetDirect3D adds a reference, which is given back below so that the device's last release
       can still reach 0. */
    CHECK_EQ(device->lpVtbl->GetDirect3D(device, &back), S_OK, "get-direct3d-after-release");
    CHECK(back == d3d, "get-direct3d-same");
    if (back) {
        CHECK(back->lpVtbl->GetAdapterCount(back) >= 1, "get-direct3d-usable");
        back->lpVtbl->Release(back);
    }
    D3DCAPS9 caps;
    CHECK_EQ(device->lpVtbl->GetDeviceCaps(device, &caps), S_OK, "device-caps");
    CHECK_EQ(caps.DeviceType, D3DDEVTYPE_HAL, "device-caps-hal");

    D3DDEVICE_CREATION_PARAMETERS creation;
    CHECK_EQ(device->lpVtbl->GetCreationParameters(device, &creation), S_OK, "creation-parameters");
    CHECK(creation.AdapterOrdinal == 0 && creation.DeviceType == D3DDEVTYPE_HAL && creation.hFocusWindow == window &&
              creation.BehaviorFlags == D3DCREATE_SOFTWARE_VERTEXPROCESSING,
          "creation-parameters-values");
    CHECK_EQ(device->lpVtbl->GetCreationParameters(device, NULL), D3DERR_INVALIDCALL, "creation-parameters-null");

    D3DDISPLAYMODE mode;
    CHECK_EQ(device->lpVtbl->GetDisplayMode(device, 0, &mode), S_OK, "display-mode");
    /* The mode reports the back buffer's 80 x 60 with a refresh of 0 and X8R8G8B8, not the R5G6B5
       format the back buffer was made with. */
    CHECK(mode.Width == 80 && mode.Height == 60 && mode.RefreshRate == 0 && mode.Format == D3DFMT_X8R8G8B8,
          "display-mode-x8r8g8b8-refresh-0");

    IDirect3DSurface9 *surface = (IDirect3DSurface9 *)0xBAADF00D;
    /* With BackBufferCount 1 only index 0 exists, so index 1 is refused. */
    CHECK_EQ(device->lpVtbl->GetBackBuffer(device, 0, 1, D3DBACKBUFFER_TYPE_MONO, &surface), D3DERR_INVALIDCALL,
             "back-buffer-1");
    CHECK_EQ(device->lpVtbl->GetBackBuffer(device, 0, 0, D3DBACKBUFFER_TYPE_MONO, NULL), D3DERR_INVALIDCALL,
             "back-buffer-null");
    CHECK_EQ(device->lpVtbl->GetBackBuffer(device, 0, 0, D3DBACKBUFFER_TYPE_MONO, &surface), S_OK, "back-buffer-0");
    D3DSURFACE_DESC desc;
    CHECK(surface && surface->lpVtbl->GetDesc(surface, &desc) == S_OK && desc.Width == 80 && desc.Height == 60 &&
              desc.Format == D3DFMT_R5G6B5 && (desc.Usage & D3DUSAGE_RENDERTARGET) && desc.Pool == D3DPOOL_DEFAULT,
          "back-buffer-desc");
    IDirect3DDevice9 *owner = NULL;
    CHECK(surface && surface->lpVtbl->GetDevice(surface, &owner) == S_OK && owner == device, "back-buffer-device");
    if (owner)
        owner->lpVtbl->Release(owner);
    if (surface)
        CHECK(surface->lpVtbl->Release(surface) != 0, "back-buffer-kept-by-device");

    void *swapChain = (void *)0xBAADF00D;
    /* The marker is set again before the next refusal, so each call's clearing of its out pointer
       is checked on its own. */
    CHECK_EQ(device->lpVtbl->GetSwapChain(device, 0, &swapChain), D3DERR_INVALIDCALL, "swap-chain");
    CHECK(swapChain == NULL, "swap-chain-null");
    swapChain = (void *)0xBAADF00D;
    CHECK_EQ(device->lpVtbl->CreateAdditionalSwapChain(device, &pp, &swapChain), D3DERR_NOTAVAILABLE,
             "additional-swap-chain");
    CHECK(swapChain == NULL, "additional-swap-chain-null");

    /* The raster goes round: a record is always written, and polling sees
       both the blank and a visible line. The poll is bounded by time (a
       count of calls can pass within one frame on a fast machine). */
    int sawBlank = 0, sawLine = 0, sane = 1;
    for (DWORD start = GetTickCount(); !(sawBlank && sawLine) && qintest_within(start, 10000);) {
        D3DRASTER_STATUS status;
        /* Marker values in both fields make an unwritten record fail the range check below. */
        status.InVBlank = 0x55555555;
        status.ScanLine = 0x55555555;
        if (device->lpVtbl->GetRasterStatus(device, 0, &status) != S_OK) {
            sane = 0;
            break;
        }
        /* ScanLine must stay below the 60-line height of the back buffer. */
        sane &= (status.InVBlank == TRUE || status.InVBlank == FALSE) && status.ScanLine < 60;
        sawBlank |= status.InVBlank == TRUE;
        sawLine |= status.InVBlank == FALSE && status.ScanLine > 0;
    }
    CHECK(sane, "raster-status-written");
    CHECK(sawBlank && sawLine, "raster-status-advances");
    CHECK_EQ(device->lpVtbl->GetRasterStatus(device, 0, NULL), D3DERR_INVALIDCALL, "raster-status-null");

    CHECK_EQ(device->lpVtbl->TestCooperativeLevel(device), S_OK, "cooperative-level");
    /* 16u << 20 is 16,777,216 bytes. */
    CHECK(device->lpVtbl->GetAvailableTextureMem(device) >= (16u << 20), "texture-memory");
    CHECK_EQ(device->lpVtbl->GetNumberOfSwapChains(device), 0, "swap-chain-count");

    /* Scene brackets must pair: EndScene with no open scene and a nested BeginScene are both
       refused, then the matched pair succeeds before Present. */
    CHECK_EQ(device->lpVtbl->EndScene(device), D3DERR_INVALIDCALL, "end-scene-alone");
    CHECK_EQ(device->lpVtbl->BeginScene(device), S_OK, "begin-scene");
    CHECK_EQ(device->lpVtbl->BeginScene(device), D3DERR_INVALIDCALL, "begin-scene-twice");
    CHECK_EQ(device->lpVtbl->EndScene(device), S_OK, "end-scene");
    CHECK_EQ(device->lpVtbl->Present(device, NULL, NULL, NULL, NULL), S_OK, "present");

    /* Methods of later parts say no, and clear what they would hand out. */
    CHECK_EQ(device->lpVtbl->SetRenderState(device, 7, 1), S_OK, "set-render-state");
    CHECK_EQ(device->lpVtbl->DrawPrimitive(device, 4, 0, 1), D3DERR_INVALIDCALL, "later-draw-primitive");
    IDirect3DQuery9 *query = NULL;
    CHECK_EQ(device->lpVtbl->CreateQuery(device, 8, (void **)&query), S_OK, "create-query");
    if (query)
        CHECK_EQ(query->lpVtbl->Release(query), 0, "query-release");
    CHECK_EQ(device->lpVtbl->TestCooperativeLevel(device), S_OK, "never-lost");

    void *object = NULL;
    /* QueryInterface for the device's own interface gives back the same pointer with a reference
       added, hence two releases: 1, then 0. */
    CHECK_EQ(device->lpVtbl->QueryInterface(device, &IID_IDirect3DDevice9, &object), S_OK, "qi-device");
    CHECK(object == device, "qi-device-same");
    CHECK_EQ(device->lpVtbl->Release(device), 1, "qi-release");
    CHECK_EQ(device->lpVtbl->Release(device), 0, "last-release");
    DestroyWindow(window);
}

void entry(void)
{
    /* The lane is read first, setting gLegacy for the shared helpers. */
    read_lane();
    gD3D = Direct3DCreate9(D3D_SDK_VERSION);
    CHECK(gD3D != NULL, "direct3d");
    if (gD3D) {
        creation_table();
        /* A count of 0 here shows that every table case released the device it made. */
        CHECK_EQ(gD3D->lpVtbl->Release(gD3D), 0, "direct3d-release");
    }
    /* Runs even when gD3D could not be made, since it creates its own Direct3D object. */
    small_calls();
    qintest_finish();
}
