/* A windowed Direct3D 9 device on a real X server, driven step by step by
   window_pixels_xvfb.sh, which reads the window's pixels after each step
   and sends a key to go on: windowed at 320x240, the window made 400x300
   and the device Reset to it, Reset again to 320x240, then frames
   presented on and on while the host resizes the window, until a key
   comes. Every step clears to colours of its own, so a stale picture
   shows. */
#include "devicetest.h"

static IDirect3DDevice9 *gDevice;
static HWND gWindow;

static void wait_key(void)
{
    MSG message;
    while (GetMessageA(&message, NULL, 0, 0) > 0) {
        if (message.message == WM_KEYDOWN)
            return;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

/* The back buffer in two halves, with a block in the top left quarter. */
static int draw(D3DCOLOR left, D3DCOLOR right, D3DCOLOR block, UINT width, UINT height)
{
    D3DRECT halves[2] = {{0, 0, (LONG)width / 2, (LONG)height}, {(LONG)width / 2, 0, (LONG)width, (LONG)height}};
    D3DRECT corner = {(LONG)width / 8, (LONG)height / 8, (LONG)width / 4, (LONG)height / 4};
    return gDevice->lpVtbl->Clear(gDevice, 1, &halves[0], D3DCLEAR_TARGET, left, 1.0f, 0) == S_OK &&
           gDevice->lpVtbl->Clear(gDevice, 1, &halves[1], D3DCLEAR_TARGET, right, 1.0f, 0) == S_OK &&
           gDevice->lpVtbl->Clear(gDevice, 1, &corner, D3DCLEAR_TARGET, block, 1.0f, 0) == S_OK &&
           gDevice->lpVtbl->Present(gDevice, NULL, NULL, NULL, NULL) == S_OK;
}

static int reset(UINT width, UINT height, BOOL windowed)
{
    D3DPRESENT_PARAMETERS pp = windowed_parameters(gWindow, width, height, D3DFMT_X8R8G8B8);
    pp.Windowed = windowed;
    return gDevice->lpVtbl->Reset(gDevice, &pp) == S_OK;
}

void entry(void)
{
    read_lane();
    gWindow = make_window(320, 240);
    SetWindowTextA(gWindow, "window pixels");
    IDirect3D9 *d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp = windowed_parameters(gWindow, 320, 240, D3DFMT_X8R8G8B8);
    CHECK_EQ(d3d->lpVtbl->CreateDevice(d3d, 0, D3DDEVTYPE_HAL, gWindow, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                                       &gDevice),
             S_OK, "device");
    if (!gDevice)
        qintest_finish();
    CHECK(draw(0xFFFF0000, 0xFF0000FF, 0xFF00FF00, 320, 240), "windowed-frame");
    wait_key();
    SetWindowPos(gWindow, NULL, 0, 0, 400, 300, SWP_NOMOVE | SWP_NOZORDER);
    CHECK(reset(400, 300, TRUE) && draw(0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF, 400, 300), "reset-frame");
    wait_key();
    CHECK(reset(320, 240, TRUE) && draw(0xFF00FF00, 0xFFFF0000, 0xFF0000FF, 320, 240), "reset-back-frame");
    wait_key();
    /* Frames on and on while the host resizes the window. */
    for (;;) {
        MSG message;
        int ended = 0;
        while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) {
            if (message.message == WM_KEYDOWN)
                ended = 1;
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        if (ended)
            break;
        if (!draw(0xFF102030, 0xFFC0C0C0, 0xFFFF8000, 320, 240)) {
            CHECK(0, "resized-frames");
            break;
        }
    }
    CHECK_EQ(gDevice->lpVtbl->Release(gDevice), 0, "device-release");
    CHECK_EQ(d3d->lpVtbl->Release(d3d), 0, "direct3d-release");
    qintest_finish();
}
