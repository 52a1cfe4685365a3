/* The intro movie between a device's frames, driven step by step by
   intro_movie_xvfb.sh: a windowed device at 320x240 presents, then a
   Reset to 400x240 (the second display mode the game sets) plays the
   movie beside the packs over the window until a click skips it, and the
   device presents again at its new size. A key moves each step on. Each
   frame of the game has colours of its own, so a stale picture shows. */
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

/* The back buffer in two halves; the window named after the step. */
static int draw(D3DCOLOR left, D3DCOLOR right, UINT width, UINT height, const char *step)
{
    D3DRECT halves[2] = {{0, 0, (LONG)width / 2, (LONG)height}, {(LONG)width / 2, 0, (LONG)width, (LONG)height}};
    int drawn = gDevice->lpVtbl->Clear(gDevice, 1, &halves[0], D3DCLEAR_TARGET, left, 1.0f, 0) == S_OK &&
                gDevice->lpVtbl->Clear(gDevice, 1, &halves[1], D3DCLEAR_TARGET, right, 1.0f, 0) == S_OK &&
                gDevice->lpVtbl->Present(gDevice, NULL, NULL, NULL, NULL) == S_OK;
    SetWindowTextA(gWindow, step);
    return drawn;
}

void entry(void)
{
    read_lane();
    gWindow = make_window(320, 240);
    SetWindowTextA(gWindow, "intro movie");
    IDirect3D9 *d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp = windowed_parameters(gWindow, 320, 240, D3DFMT_X8R8G8B8);
    CHECK_EQ(d3d->lpVtbl->CreateDevice(d3d, 0, D3DDEVTYPE_HAL, gWindow, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                                       &gDevice),
             S_OK, "device");
    if (!gDevice)
        qintest_finish();
    CHECK(draw(0xFF00FF00, 0xFFFF00FF, 320, 240, "before the movie"), "frame-before-the-movie");
    wait_key();
    /* The movie plays inside the Reset and has ended when it returns. */
    pp = windowed_parameters(gWindow, 400, 240, D3DFMT_X8R8G8B8);
    CHECK_EQ(gDevice->lpVtbl->Reset(gDevice, &pp), S_OK, "reset-with-the-movie");
    CHECK(draw(0xFFFFFF00, 0xFF00FFFF, 400, 240, "after the movie"), "frame-after-the-movie");
    wait_key();
    CHECK_EQ(gDevice->lpVtbl->Release(gDevice), 0, "device-release");
    CHECK_EQ(d3d->lpVtbl->Release(d3d), 0, "direct3d-release");
    qintest_finish();
}
