/* The device cursor as the user sees it: a 32 x 32 image becomes the host
   cursor, a 16 x 16 one is drawn over the presented frame at the cursor
   position less its hot spot, clipped at the edge and gone once hidden;
   refused images change nothing. Each step presents a frame, names the
   window after itself and goes on when the test driver's script
   (cursor.script) presses Space; the script records the host cursor and
   captures the frames, and cursor_check.py judges them after the run
   against the images it works out from the same pattern. What the program
   sees directly is checked here. */
#include "devicetest.h"

#define BACKGROUND 0xFF2040A0u

static HWND sWindow;

/* The pattern cursor_check.py works out too: an opaque gradient on the
   left half, a transparent quarter, a half-covering white quarter. */
static DWORD cursor_pixel(UINT x, UINT y, UINT width)
{
    if (x < width / 2)
        return 0xFF000040u | (x * 8 & 0xFF) << 16 | (y * 8 & 0xFF) << 8;
    if (x < width * 3 / 4)
        return 0x00FFFFFFu;
    return 0x80FFFFFFu;
}

static IDirect3DSurface9 *make_image(IDirect3DDevice9 *device, UINT width, UINT height, D3DFORMAT format)
{
    IDirect3DSurface9 *image = NULL;
    D3DLOCKED_RECT locked;
    if (device->lpVtbl->CreateOffscreenPlainSurface(device, width, height, format, D3DPOOL_SYSTEMMEM, &image, NULL) !=
            S_OK ||
        image->lpVtbl->LockRect(image, &locked, NULL, 0) != S_OK) {
        CHECK(0, "image");
        return image;
    }
    for (UINT y = 0; y < height; ++y)
        for (UINT x = 0; x < width; ++x)
            ((DWORD *)((BYTE *)locked.pBits + y * locked.Pitch))[x] = cursor_pixel(x, y, width);
    image->lpVtbl->UnlockRect(image);
    return image;
}

/* Presents a frame of the background, names the step, then waits for the
   script's Space. */
static void step(IDirect3DDevice9 *device, const char *name)
{
    MSG message;
    device->lpVtbl->Clear(device, 0, NULL, D3DCLEAR_TARGET, BACKGROUND, 1.0f, 0);
    CHECK_EQ(device->lpVtbl->Present(device, NULL, NULL, NULL, NULL), S_OK, "present");
    SetWindowTextA(sWindow, name);
    while (GetMessageA(&message, NULL, 0, 0) > 0) {
        DispatchMessageA(&message);
        if (message.message == WM_KEYDOWN && message.wParam == VK_SPACE)
            return;
    }
}

static void run(IDirect3DDevice9 *device)
{
    D3DCAPS9 caps;
    CHECK_EQ(device->lpVtbl->GetDeviceCaps(device, &caps), S_OK, "caps");
    CHECK_EQ(caps.CursorCaps, D3DCURSORCAPS_COLOR, "caps-color-cursor");

    IDirect3DSurface9 *host = make_image(device, 32, 32, D3DFMT_A8R8G8B8);
    IDirect3DSurface9 *opaque = make_image(device, 32, 32, D3DFMT_X8R8G8B8);
    IDirect3DSurface9 *huge = make_image(device, 1024, 1024, D3DFMT_A8R8G8B8);
    IDirect3DSurface9 *drawn = make_image(device, 16, 16, D3DFMT_A8R8G8B8);
    if (!host || !opaque || !huge || !drawn)
        return;
    CHECK((DWORD)(ULONG_PTR)host < 0x80000000u, "image-below-2gb");

    /* Before any image the device has no cursor to show. */
    CHECK_EQ(device->lpVtbl->ShowCursor(device, TRUE), FALSE, "showcursor-before-any-image");
    CHECK_EQ(device->lpVtbl->SetCursorProperties(device, 4, 6, host), S_OK, "host-cursor");
    CHECK_EQ(device->lpVtbl->ShowCursor(device, TRUE), TRUE, "host-cursor-shown");
    step(device, "host");

    CHECK_EQ(device->lpVtbl->SetCursorProperties(device, 0, 0, opaque), D3DERR_INVALIDCALL, "x8r8g8b8-refused");
    CHECK_EQ(device->lpVtbl->SetCursorProperties(device, 0, 0, huge), D3DERR_INVALIDCALL,
             "larger-than-the-back-buffer-refused");
    CHECK_EQ(device->lpVtbl->SetCursorProperties(device, 32, 0, host), D3DERR_INVALIDCALL,
             "hot-spot-outside-refused");
    step(device, "kept");

    CHECK_EQ(device->lpVtbl->SetCursorProperties(device, 3, 2, drawn), S_OK, "drawn-cursor");
    CHECK_EQ(device->lpVtbl->ShowCursor(device, TRUE), TRUE, "drawn-cursor-shown");
    device->lpVtbl->SetCursorPosition(device, 50, 40, 0);
    step(device, "drawn");

    /* The cursor is drawn over the picture, never into the game's back buffer. */
    IDirect3DSurface9 *back = NULL;
    static DWORD pixels[640 * 480];
    int untouched = 0;
    if (device->lpVtbl->GetBackBuffer(device, 0, 0, D3DBACKBUFFER_TYPE_MONO, &back) == S_OK &&
        read_target(device, back, pixels)) {
        untouched = 1;
        for (int at = 0; at < 640 * 480; ++at)
            untouched &= (pixels[at] | 0xFF000000u) == BACKGROUND;
    }
    CHECK(untouched, "back-buffer-without-the-cursor");
    if (back)
        back->lpVtbl->Release(back);

    device->lpVtbl->SetCursorPosition(device, -10, -10, D3DCURSOR_IMMEDIATE_UPDATE);
    step(device, "clipped");

    CHECK_EQ(device->lpVtbl->ShowCursor(device, FALSE), TRUE, "showcursor-false");
    step(device, "hidden");

    host->lpVtbl->Release(host);
    opaque->lpVtbl->Release(opaque);
    huge->lpVtbl->Release(huge);
    drawn->lpVtbl->Release(drawn);
}

void entry(void)
{
    read_lane();
    IDirect3D9 *d3d = Direct3DCreate9(D3D_SDK_VERSION);
    IDirect3DDevice9 *device = make_depth_device(d3d, 640, 480);
    D3DDEVICE_CREATION_PARAMETERS creation;
    if (device && device->lpVtbl->GetCreationParameters(device, &creation) == S_OK) {
        sWindow = creation.hFocusWindow;
        run(device);
    }
    if (device)
        CHECK_EQ(device->lpVtbl->Release(device), 0, "device-release");
    CHECK_EQ(d3d->lpVtbl->Release(d3d), 0, "direct3d-release");
    qintest_finish();
}
