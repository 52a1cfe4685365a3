/* Reset as a game uses it: identical parameters keep the back buffer and
   clear it to 0; a new size gives new screen buffers of that size, read
   back and presented at that size once the game has made its window's
   client area as large (shrunk to 96 x 48, then grown past the size the
   window was made with); a second thread's Reset is refused and changes
   nothing; surfaces the game holds across a resizing Reset stay valid
   objects (the old back buffer answers GetDesc, an offscreen target can
   still be set, cleared and read back) and die only on the game's last
   Release. The window has a title bar, and each resizing Reset takes the
   size WM_SIZE reported, as a game does: a frame presented at that size is
   the client area's, pixel for pixel. The presented frames are captured
   and checked after the run by reset_check.py, which knows the plan below. */
#include "devicetest.h"

enum { kWidth = 160, kHeight = 120 };

static DWORD gPixels[kWidth * kHeight];
static IDirect3DDevice9 *gDevice;
static HRESULT gThreadAnswer;

static int all_pixels(UINT count, DWORD value)
{
    for (UINT i = 0; i < count; ++i)
        if (gPixels[i] != value)
            return 0;
    return 1;
}

static D3DPRESENT_PARAMETERS parameters(HWND window, UINT width, UINT height)
{
    D3DPRESENT_PARAMETERS pp = windowed_parameters(window, width, height, D3DFMT_A8R8G8B8);
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    return pp;
}

static HWND gWindow;
static UINT gSizeWidth, gSizeHeight;

static LRESULT WINAPI sized_window_procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_SIZE) {
        gSizeWidth = LOWORD(lParam);
        gSizeHeight = HIWORD(lParam);
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

/* A shown window with a title bar whose client area is width x height. */
static HWND make_titled_window(int width, int height)
{
    WNDCLASSA windowClass = {0};
    windowClass.lpfnWndProc = sized_window_procedure;
    windowClass.hInstance = GetModuleHandleA(NULL);
    windowClass.lpszClassName = "QinResetTest";
    RegisterClassA(&windowClass);
    RECT rect = {0, 0, width, height};
    AdjustWindowRect(&rect, WS_OVERLAPPEDWINDOW, FALSE);
    return CreateWindowExA(0, "QinResetTest", "reset test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40,
                           rect.right - rect.left, rect.bottom - rect.top, NULL, NULL, GetModuleHandleA(NULL), NULL);
}

/* The window's client area becomes width x height, as a game sizes its
   window for a new mode; WM_SIZE tells the size it got. */
static int size_client_area(HWND window, int width, int height)
{
    RECT rect = {0, 0, width, height};
    AdjustWindowRect(&rect, (DWORD)GetWindowLongA(window, GWL_STYLE), FALSE);
    RECT client;
    gSizeWidth = gSizeHeight = 0;
    return MoveWindow(window, 40, 40, rect.right - rect.left, rect.bottom - rect.top, TRUE) &&
           GetClientRect(window, &client) && client.right == width && client.bottom == height;
}

/* Rows 10 to 19 and columns 10 to 19 of a width-wide target hold `inside`,
   the rest `outside`. */
static int square_at_10(UINT width, UINT height, DWORD inside, DWORD outside)
{
    for (UINT y = 0; y < height; ++y)
        for (UINT x = 0; x < width; ++x) {
            DWORD want = x >= 10 && x < 20 && y >= 10 && y < 20 ? inside : outside;
            if (gPixels[y * width + x] != want)
                return 0;
        }
    return 1;
}

static DWORD WINAPI reset_from_thread(void *unused)
{
    (void)unused;
    D3DPRESENT_PARAMETERS pp = parameters(gWindow, 64, 64);
    gThreadAnswer = gDevice->lpVtbl->Reset(gDevice, &pp);
    return 0;
}

void entry(void)
{
    read_lane();
    IDirect3D9 *d3d = Direct3DCreate9(D3D_SDK_VERSION);
    gWindow = make_titled_window(kWidth, kHeight);
    D3DPRESENT_PARAMETERS pp = parameters(gWindow, kWidth, kHeight);
    CHECK_EQ(d3d->lpVtbl->CreateDevice(d3d, 0, D3DDEVTYPE_HAL, gWindow, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                                       &gDevice),
             S_OK, "create");
    if (!gDevice)
        qintest_finish();
    IDirect3DDevice9 *device = gDevice;

    IDirect3DSurface9 *first = NULL, *same = NULL;
    device->lpVtbl->GetBackBuffer(device, 0, 0, D3DBACKBUFFER_TYPE_MONO, &first);
    device->lpVtbl->Clear(device, 0, NULL, D3DCLEAR_TARGET, 0xFF123456, 1.0f, 0);
    CHECK(read_target(device, first, gPixels) && all_pixels(kWidth * kHeight, 0xFF123456), "cleared-before-reset");
    /* Captured frame 0: the window's size. */
    CHECK_EQ(device->lpVtbl->Present(device, NULL, NULL, NULL, NULL), S_OK, "present-before-reset");

    CHECK_EQ(device->lpVtbl->Reset(device, NULL), D3DERR_INVALIDCALL, "reset-null");
    pp = parameters(gWindow, kWidth, kHeight);
    CHECK_EQ(device->lpVtbl->Reset(device, &pp), S_OK, "reset-identical");
    CHECK(pp.BackBufferWidth == 0 && pp.BackBufferHeight == 0 && pp.BackBufferCount == 0 &&
              pp.BackBufferFormat == D3DFMT_UNKNOWN,
          "reset-parameters-written-back");
    device->lpVtbl->GetBackBuffer(device, 0, 0, D3DBACKBUFFER_TYPE_MONO, &same);
    CHECK(same == first, "reset-identical-keeps-back-buffer");
    CHECK(read_target(device, first, gPixels) && all_pixels(kWidth * kHeight, 0x00000000), "reset-clears-to-0");
    if (same)
        same->lpVtbl->Release(same);

    /* An offscreen target the game holds across a resizing Reset. */
    IDirect3DSurface9 *offscreen = NULL;
    CHECK_EQ(device->lpVtbl->CreateRenderTarget(device, kWidth, kHeight, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0,
                                                FALSE, &offscreen, NULL),
             S_OK, "render-target");

    CHECK(size_client_area(gWindow, 96, 48), "window-96x48");
    CHECK(gSizeWidth == 96 && gSizeHeight == 48, "wm-size-96x48");
    pp = parameters(gWindow, gSizeWidth, gSizeHeight);
    CHECK_EQ(device->lpVtbl->Reset(device, &pp), S_OK, "reset-96x48");
    IDirect3DSurface9 *resized = NULL;
    device->lpVtbl->GetBackBuffer(device, 0, 0, D3DBACKBUFFER_TYPE_MONO, &resized);
    D3DSURFACE_DESC desc;
    CHECK(resized && resized != first && resized->lpVtbl->GetDesc(resized, &desc) == S_OK && desc.Width == 96 &&
              desc.Height == 48,
          "reset-96x48-back-buffer");
    D3DDISPLAYMODE mode;
    CHECK(device->lpVtbl->GetDisplayMode(device, 0, &mode) == S_OK && mode.Width == 96 && mode.Height == 48,
          "reset-96x48-mode");
    D3DVIEWPORT9 viewport;
    CHECK(device->lpVtbl->GetViewport(device, &viewport) == S_OK && viewport.Width == 96 && viewport.Height == 48,
          "reset-96x48-viewport");
    device->lpVtbl->Clear(device, 0, NULL, D3DCLEAR_TARGET, 0xFF00FF80, 1.0f, 0);
    CHECK(read_target(device, resized, gPixels) && all_pixels(96 * 48, 0xFF00FF80), "reset-96x48-read-back");
    D3DRECT square = {10, 10, 20, 20};
    device->lpVtbl->Clear(device, 1, &square, D3DCLEAR_TARGET, 0xFFFF2000, 1.0f, 0);
    CHECK(read_target(device, resized, gPixels) && square_at_10(96, 48, 0xFFFF2000, 0xFF00FF80),
          "reset-96x48-square-read-back");
    /* Captured frame 1: 96 x 48 with the square. */
    CHECK_EQ(device->lpVtbl->Present(device, NULL, NULL, NULL, NULL), S_OK, "reset-96x48-present");

    /* The old back buffer is still an object the game can ask. */
    CHECK(first && first->lpVtbl->GetDesc(first, &desc) == S_OK && desc.Width == kWidth && desc.Height == kHeight,
          "old-back-buffer-answers");
    if (first)
        CHECK_EQ(first->lpVtbl->Release(first), 0, "old-back-buffer-last-release");

    if (offscreen) {
        CHECK_EQ(device->lpVtbl->SetRenderTarget(device, 0, offscreen), S_OK, "offscreen-set");
        CHECK_EQ(device->lpVtbl->Clear(device, 0, NULL, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFA0B0C0, 1.0f, 0),
                 S_OK, "offscreen-clear");
        CHECK(read_target(device, offscreen, gPixels) && all_pixels(kWidth * kHeight, 0xFFA0B0C0),
              "offscreen-read-back");
        device->lpVtbl->SetRenderTarget(device, 0, resized);
        CHECK_EQ(offscreen->lpVtbl->Release(offscreen), 0, "offscreen-last-release");
    }

    /* Only the thread that made the device may reset it. */
    HANDLE thread = CreateThread(NULL, 0, reset_from_thread, NULL, 0, NULL);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    CHECK_EQ(gThreadAnswer, D3DERR_DRIVERINTERNALERROR, "reset-other-thread");
    IDirect3DSurface9 *after = NULL;
    device->lpVtbl->GetBackBuffer(device, 0, 0, D3DBACKBUFFER_TYPE_MONO, &after);
    CHECK(after == resized && after->lpVtbl->GetDesc(after, &desc) == S_OK && desc.Width == 96,
          "reset-other-thread-changes-nothing");
    if (after)
        after->lpVtbl->Release(after);
    if (resized)
        resized->lpVtbl->Release(resized);

    /* Grown past the window's first size: captured frame 2 is 200 x 150. */
    CHECK(size_client_area(gWindow, 200, 150), "window-200x150");
    CHECK(gSizeWidth == 200 && gSizeHeight == 150, "wm-size-200x150");
    pp = parameters(gWindow, gSizeWidth, gSizeHeight);
    CHECK_EQ(device->lpVtbl->Reset(device, &pp), S_OK, "reset-200x150");
    device->lpVtbl->Clear(device, 0, NULL, D3DCLEAR_TARGET, 0xFF2080E0, 1.0f, 0);
    device->lpVtbl->Clear(device, 1, &square, D3DCLEAR_TARGET, 0xFFFF2000, 1.0f, 0);
    CHECK_EQ(device->lpVtbl->Present(device, NULL, NULL, NULL, NULL), S_OK, "reset-200x150-present");
    CHECK_EQ(device->lpVtbl->Release(device), 0, "device-release");
    d3d->lpVtbl->Release(d3d);
    qintest_finish();
}
