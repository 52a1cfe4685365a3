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

#endif
