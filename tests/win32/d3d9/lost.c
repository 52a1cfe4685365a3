/* A Reset that cannot succeed, as a game meets it: presentation parameters
   whose screen buffers cannot be made (a depth format for the back buffer,
   a colour format for the automatic depth-stencil surface). Each answers a
   failure and leaves the device lost: TestCooperativeLevel says it needs a
   Reset, Present presents nothing, there is no back buffer and no
   depth-stencil surface, and calls in between neither fail loudly nor
   crash. A Reset with sound parameters then brings it back: cleared, read
   back and presented at the new size. A device made without a
   depth-stencil surface answers D3DERR_NOTFOUND when asked for one. */
#include "devicetest.h"

enum { kWidth = 96, kHeight = 64 };

static DWORD gPixels[kWidth * kHeight];

static D3DPRESENT_PARAMETERS parameters(HWND window, UINT width, UINT height)
{
    D3DPRESENT_PARAMETERS pp = windowed_parameters(window, width, height, D3DFMT_A8R8G8B8);
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    return pp;
}

static int all_pixels(UINT count, DWORD value)
{
    for (UINT i = 0; i < count; ++i)
        if (gPixels[i] != value)
            return 0;
    return 1;
}

/* The device works at width x height: a clear reads back and presents. */
static void works_at(IDirect3DDevice9 *device, UINT width, UINT height, DWORD colour, const char *name)
{
    IDirect3DSurface9 *back = NULL;
    D3DSURFACE_DESC desc;
    int ok = device->lpVtbl->TestCooperativeLevel(device) == S_OK &&
             device->lpVtbl->GetBackBuffer(device, 0, 0, D3DBACKBUFFER_TYPE_MONO, &back) == S_OK &&
             back->lpVtbl->GetDesc(back, &desc) == S_OK && desc.Width == width && desc.Height == height &&
             device->lpVtbl->Clear(device, 0, NULL, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, colour, 1.0f, 0) == S_OK &&
             read_target(device, back, gPixels) && all_pixels(width * height, colour) &&
             device->lpVtbl->Present(device, NULL, NULL, NULL, NULL) == S_OK;
    qintest_check(ok, name, "the device does not draw at its size", 0);
    if (back)
        back->lpVtbl->Release(back);
}

static void cannot_succeed(IDirect3DDevice9 *device, HWND window)
{
    static const struct {
        const char *name;
        D3DFORMAT backBuffer;
        D3DFORMAT depthStencil;
    } kCases[] = {
        {"depth-format-back-buffer", D3DFMT_D24S8, D3DFMT_D24S8},
        {"colour-format-depth-stencil", D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8},
    };
    for (unsigned i = 0; i < sizeof kCases / sizeof kCases[0]; ++i) {
        const char *name = kCases[i].name;
        D3DPRESENT_PARAMETERS pp = parameters(window, 80, 48);
        pp.BackBufferFormat = kCases[i].backBuffer;
        pp.AutoDepthStencilFormat = kCases[i].depthStencil;
        HRESULT answer = device->lpVtbl->Reset(device, &pp);
        qintest_check(FAILED(answer), name, "Reset answered", (DWORD)answer);

        IDirect3DSurface9 *surface = (IDirect3DSurface9 *)0xBAADF00D;
        int lost = device->lpVtbl->TestCooperativeLevel(device) == D3DERR_DEVICENOTRESET &&
                   device->lpVtbl->Present(device, NULL, NULL, NULL, NULL) == D3DERR_DEVICELOST &&
                   device->lpVtbl->GetBackBuffer(device, 0, 0, D3DBACKBUFFER_TYPE_MONO, &surface) ==
                       D3DERR_INVALIDCALL &&
                   surface == NULL && device->lpVtbl->GetDepthStencilSurface(device, &surface) == D3DERR_NOTFOUND &&
                   surface == NULL;
        qintest_check(lost, name, "the device is not lost", 0);
        /* What a game does between frames goes on without a target. */
        device->lpVtbl->Clear(device, 0, NULL, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        device->lpVtbl->BeginScene(device);
        device->lpVtbl->EndScene(device);
        CHECK_EQ(device->lpVtbl->TestCooperativeLevel(device), D3DERR_DEVICENOTRESET, "still-lost");

        pp = parameters(window, 80 - i * 16, 48);
        CHECK_EQ(device->lpVtbl->Reset(device, &pp), S_OK, "reset-after-failure");
        works_at(device, 80 - i * 16, 48, 0xFF3060A0 + i, "works-after-failure");
    }
}

static void no_depth_stencil(IDirect3D9 *d3d, HWND window)
{
    D3DPRESENT_PARAMETERS pp = windowed_parameters(window, kWidth, kHeight, D3DFMT_A8R8G8B8);
    IDirect3DDevice9 *device = NULL;
    CHECK_EQ(d3d->lpVtbl->CreateDevice(d3d, 0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                                       &device),
             S_OK, "create-without-depth");
    if (!device)
        return;
    IDirect3DSurface9 *surface = (IDirect3DSurface9 *)0xBAADF00D;
    CHECK_EQ(device->lpVtbl->GetDepthStencilSurface(device, &surface), D3DERR_NOTFOUND, "no-depth-stencil");
    CHECK(surface == NULL, "no-depth-stencil-null");
    CHECK_EQ(device->lpVtbl->Release(device), 0, "device-without-depth-release");
}

void entry(void)
{
    read_lane();
    IDirect3D9 *d3d = Direct3DCreate9(D3D_SDK_VERSION);
    HWND window = make_window(kWidth, kHeight);
    D3DPRESENT_PARAMETERS pp = parameters(window, kWidth, kHeight);
    IDirect3DDevice9 *device = NULL;
    CHECK_EQ(d3d->lpVtbl->CreateDevice(d3d, 0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                                       &device),
             S_OK, "create");
    if (device) {
        works_at(device, kWidth, kHeight, 0xFF102030, "works-when-made");
        cannot_succeed(device, window);
        CHECK_EQ(device->lpVtbl->Release(device), 0, "device-release");
    }
    no_depth_stencil(d3d, window);
    d3d->lpVtbl->Release(d3d);
    qintest_finish();
}
