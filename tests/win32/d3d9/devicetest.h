/* What the device test programs share: the lane (lane.txt, packed beside
   the program), a top-level window of an exact client size made through
   user32, presentation parameters, and the read-back of a render target
   into a system-memory surface. */
#ifndef DEVICETEST_H
#define DEVICETEST_H

#include "qincalls.h"
#include "qind3d9.h"

static int gLegacy;

static void read_lane(void)
{
    char lane[16] = "";
    HANDLE file = CreateFileA("lane.txt", GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    DWORD read = 0;
    CHECK(file != INVALID_HANDLE_VALUE && ReadFile(file, lane, sizeof lane - 1, &read, NULL), "lane");
    CloseHandle(file);
    gLegacy = qintest_same(lane, "legacy");
}

static LRESULT WINAPI test_window_procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

/* A shown popup window whose client area is width x height. */
static HWND make_window(int width, int height)
{
    static int registered;
    if (!registered) {
        WNDCLASSA windowClass = {0};
        windowClass.lpfnWndProc = test_window_procedure;
        windowClass.hInstance = GetModuleHandleA(NULL);
        windowClass.lpszClassName = "QinDeviceTest";
        RegisterClassA(&windowClass);
        registered = 1;
    }
    HWND window = CreateWindowExA(0, "QinDeviceTest", "device test", WS_POPUP | WS_VISIBLE, 40, 40, width, height,
                                  NULL, NULL, GetModuleHandleA(NULL), NULL);
    ShowWindow(window, SW_SHOWNORMAL);
    return window;
}

static D3DPRESENT_PARAMETERS windowed_parameters(HWND window, UINT width, UINT height, D3DFORMAT format)
{
    D3DPRESENT_PARAMETERS pp;
    memset(&pp, 0, sizeof pp);
    pp.BackBufferWidth = width;
    pp.BackBufferHeight = height;
    pp.BackBufferFormat = format;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = window;
    pp.Windowed = TRUE;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    return pp;
}

/* The pixels of a 32-bit target as 32-bit values, rows from the top, into
   `pixels` (width * height entries), through a system-memory surface of
   its own format; 0 when the read-back failed. */
__attribute__((unused)) static int read_target(IDirect3DDevice9 *device, IDirect3DSurface9 *target, DWORD *pixels)
{
    D3DSURFACE_DESC desc;
    if (target->lpVtbl->GetDesc(target, &desc) != S_OK)
        return 0;
    IDirect3DSurface9 *copy = NULL;
    if (device->lpVtbl->CreateOffscreenPlainSurface(device, desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM,
                                                    &copy, NULL) != S_OK)
        return 0;
    int ok = 0;
    D3DLOCKED_RECT locked;
    if (device->lpVtbl->GetRenderTargetData(device, target, copy) == S_OK &&
        copy->lpVtbl->LockRect(copy, &locked, NULL, D3DLOCK_READONLY) == S_OK) {
        for (UINT y = 0; y < desc.Height; ++y) {
            const DWORD *row = (const DWORD *)((const BYTE *)locked.pBits + y * locked.Pitch);
            for (UINT x = 0; x < desc.Width; ++x)
                pixels[y * desc.Width + x] = row[x];
        }
        copy->lpVtbl->UnlockRect(copy);
        ok = 1;
    }
    copy->lpVtbl->Release(copy);
    return ok;
}

/* A windowed device of width x height with a D24S8 depth-stencil surface,
   on a window of its own; null (a failed check) when it cannot be made. */
__attribute__((unused)) static IDirect3DDevice9 *make_depth_device(IDirect3D9 *d3d, int width, int height)
{
    HWND window = make_window(width, height);
    D3DPRESENT_PARAMETERS pp = windowed_parameters(window, width, height, D3DFMT_A8R8G8B8);
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    IDirect3DDevice9 *device = NULL;
    CHECK_EQ(d3d->lpVtbl->CreateDevice(d3d, 0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                                       &device),
             S_OK, "create-device");
    return device;
}

/* A device program's whole run: the lane, a 64 x 48 device with a
   depth-stencil surface, `body`, every reference given back, the end. */
__attribute__((unused)) static void run_device_program(void (*body)(IDirect3DDevice9 *device))
{
    read_lane();
    IDirect3D9 *d3d = Direct3DCreate9(D3D_SDK_VERSION);
    IDirect3DDevice9 *device = make_depth_device(d3d, 64, 48);
    if (device) {
        body(device);
        CHECK_EQ(device->lpVtbl->Release(device), 0, "device-release");
    }
    CHECK_EQ(d3d->lpVtbl->Release(d3d), 0, "direct3d-release");
    qintest_finish();
}

/* The object's reference count, left as it was. */
__attribute__((unused)) static ULONG ref_count(void *object)
{
    typedef ULONG(WINAPI * Count)(void *self);
    Count *table = *(Count **)object; /* IUnknown: QueryInterface, AddRef, Release */
    table[1](object);
    return table[2](object);
}

__attribute__((unused)) static DWORD float_bits(float value)
{
    DWORD bits;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

#endif
