/* Present as the user sees it, through the frame capture (the after-run
   script present_check.py decodes the PNG files and compares each with the
   image it works out itself): frames whose colours are a function of the
   frame number at the window's size, a back buffer of half the window's
   size scaled up, and full screen with a back buffer of another aspect
   than the display's, letterboxed between black bars; a switch to full
   screen shows the picture the game last drew at once, before the game
   draws again. The frames' order is the script's plan. */
#include "devicetest.h"

static IDirect3D9 *gD3D;

static D3DCOLOR base_color(int n)
{
    return 0xFF000000u | (DWORD)((n * 37) & 255) << 16 | (DWORD)((n * 91 + 17) & 255) << 8 |
           (DWORD)((200 - n * 23) & 255);
}

static D3DCOLOR inverse(D3DCOLOR color)
{
    return 0xFF000000u | (~color & 0x00FFFFFFu);
}

static IDirect3DDevice9 *make_device(HWND window, D3DPRESENT_PARAMETERS *pp, const char *name)
{
    IDirect3DDevice9 *device = NULL;
    CHECK_EQ(gD3D->lpVtbl->CreateDevice(gD3D, 0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, pp,
                                        &device),
             S_OK, name);
    return device;
}

/* Plan A: 6 frames at 160 x 120, the back buffer as large as the window. */
static void frames_at_window_size(void)
{
    HWND window = make_window(160, 120);
    D3DPRESENT_PARAMETERS pp = windowed_parameters(window, 160, 120, D3DFMT_X8R8G8B8);
    IDirect3DDevice9 *device = make_device(window, &pp, "window-size-device");
    if (!device)
        return;
    for (int n = 0; n < 6; ++n) {
        D3DRECT square = {4 + n * 20, 6 + n * 12, 40 + n * 20, 50 + n * 12};
        device->lpVtbl->Clear(device, 0, NULL, D3DCLEAR_TARGET, base_color(n), 1.0f, 0);
        device->lpVtbl->Clear(device, 1, &square, D3DCLEAR_TARGET, inverse(base_color(n)), 1.0f, 0);
        CHECK_EQ(device->lpVtbl->Present(device, NULL, NULL, NULL, NULL), S_OK, "window-size-present");
    }
    CHECK_EQ(device->lpVtbl->Release(device), 0, "window-size-release");
    DestroyWindow(window);
}

/* Plan B: 3 frames of an 80 x 60 back buffer in a 160 x 120 window, left
   half and right half in two colours. */
static void half_size_back_buffer(void)
{
    HWND window = make_window(160, 120);
    D3DPRESENT_PARAMETERS pp = windowed_parameters(window, 80, 60, D3DFMT_X8R8G8B8);
    IDirect3DDevice9 *device = make_device(window, &pp, "half-size-device");
    if (!device)
        return;
    for (int n = 0; n < 3; ++n) {
        D3DRECT left = {0, 0, 40, 60};
        D3DRECT right = {40, 0, 80, 60};
        device->lpVtbl->Clear(device, 1, &left, D3DCLEAR_TARGET, base_color(10 + n), 1.0f, 0);
        device->lpVtbl->Clear(device, 1, &right, D3DCLEAR_TARGET, inverse(base_color(10 + n)), 1.0f, 0);
        CHECK_EQ(device->lpVtbl->Present(device, NULL, NULL, NULL, NULL), S_OK, "half-size-present");
    }
    CHECK_EQ(device->lpVtbl->Release(device), 0, "half-size-release");
    DestroyWindow(window);
}

/* Plan C: 2 full-screen frames of a 160 x 60 back buffer (8:3) on the
   display, one colour. */
static void full_screen(void)
{
    int width = GetSystemMetrics(SM_CXSCREEN);
    int height = GetSystemMetrics(SM_CYSCREEN);
    HWND window = make_window(width, height);
    D3DPRESENT_PARAMETERS pp = windowed_parameters(window, 160, 60, D3DFMT_X8R8G8B8);
    pp.Windowed = FALSE;
    IDirect3DDevice9 *device = make_device(window, &pp, "full-screen-device");
    if (!device)
        return;
    for (int n = 0; n < 2; ++n) {
        device->lpVtbl->Clear(device, 0, NULL, D3DCLEAR_TARGET, 0xFF30C050, 1.0f, 0);
        CHECK_EQ(device->lpVtbl->Present(device, NULL, NULL, NULL, NULL), S_OK, "full-screen-present");
    }
    D3DDISPLAYMODE mode;
    CHECK(device->lpVtbl->GetDisplayMode(device, 0, &mode) == S_OK && mode.Width == 160 && mode.Height == 60,
          "full-screen-mode");
    CHECK_EQ(device->lpVtbl->Release(device), 0, "full-screen-release");
    DestroyWindow(window);
}

/* Plan D: a 160 x 60 window's frame of one colour; a Reset to full screen
   at the same size shows that picture at once, letterboxed; then the
   game's next full-screen frame of another colour. */
static void switch_keeps_the_picture(void)
{
    HWND window = make_window(160, 60);
    D3DPRESENT_PARAMETERS pp = windowed_parameters(window, 160, 60, D3DFMT_X8R8G8B8);
    IDirect3DDevice9 *device = make_device(window, &pp, "switch-device");
    if (!device)
        return;
    device->lpVtbl->Clear(device, 0, NULL, D3DCLEAR_TARGET, 0xFFC03070, 1.0f, 0);
    CHECK_EQ(device->lpVtbl->Present(device, NULL, NULL, NULL, NULL), S_OK, "switch-windowed-present");
    pp = windowed_parameters(window, 160, 60, D3DFMT_X8R8G8B8);
    pp.Windowed = FALSE;
    CHECK_EQ(device->lpVtbl->Reset(device, &pp), S_OK, "switch-reset-to-full-screen");
    device->lpVtbl->Clear(device, 0, NULL, D3DCLEAR_TARGET, 0xFF30C050, 1.0f, 0);
    CHECK_EQ(device->lpVtbl->Present(device, NULL, NULL, NULL, NULL), S_OK, "switch-full-screen-present");
    CHECK_EQ(device->lpVtbl->Release(device), 0, "switch-release");
    DestroyWindow(window);
}

void entry(void)
{
    read_lane();
    gD3D = Direct3DCreate9(D3D_SDK_VERSION);
    frames_at_window_size();
    half_size_back_buffer();
    full_screen();
    switch_keeps_the_picture();
    gD3D->lpVtbl->Release(gD3D);
    qintest_finish();
}
