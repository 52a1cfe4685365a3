/* Direct3D 9 frames on a real X server from a thread other than the one
   that made the device, and from two devices of one process, driven step
   by step by window_threads_xvfb.sh, which reads each window's pixels
   after a step and sends a key to go on: a device made by this thread
   presents from a second thread; this thread presents again after it;
   then a second device in a second window and the first one each present
   colours of their own. */
#include "devicetest.h"

static IDirect3DDevice9 *gDevice;

/* Each step waits for a key of its own: a key the server reports again
   (as focus moves to a new window) must not end the next step too. */
static void wait_key(WPARAM key)
{
    MSG message;
    while (GetMessageA(&message, NULL, 0, 0) > 0) {
        if (message.message == WM_KEYDOWN && message.wParam == key)
            return;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

/* The back buffer in two halves, with a block in the top left quarter. */
static int draw(IDirect3DDevice9 *device, D3DCOLOR left, D3DCOLOR right, D3DCOLOR block, UINT width, UINT height)
{
    D3DRECT halves[2] = {{0, 0, (LONG)width / 2, (LONG)height}, {(LONG)width / 2, 0, (LONG)width, (LONG)height}};
    D3DRECT corner = {(LONG)width / 8, (LONG)height / 8, (LONG)width / 4, (LONG)height / 4};
    return device->lpVtbl->Clear(device, 1, &halves[0], D3DCLEAR_TARGET, left, 1.0f, 0) == S_OK &&
           device->lpVtbl->Clear(device, 1, &halves[1], D3DCLEAR_TARGET, right, 1.0f, 0) == S_OK &&
           device->lpVtbl->Clear(device, 1, &corner, D3DCLEAR_TARGET, block, 1.0f, 0) == S_OK &&
           device->lpVtbl->Present(device, NULL, NULL, NULL, NULL) == S_OK;
}

static DWORD WINAPI draw_from_thread(void *unused)
{
    (void)unused;
    return (DWORD)draw(gDevice, 0xFFFF0000, 0xFF0000FF, 0xFF00FF00, 320, 240);
}

static IDirect3DDevice9 *make_device(IDirect3D9 *d3d, HWND window, UINT width, UINT height, const char *name)
{
    D3DPRESENT_PARAMETERS pp = windowed_parameters(window, width, height, D3DFMT_X8R8G8B8);
    IDirect3DDevice9 *device = NULL;
    CHECK_EQ(d3d->lpVtbl->CreateDevice(d3d, 0, D3DDEVTYPE_HAL, window,
                                       D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED, &pp, &device),
             S_OK, name);
    return device;
}

void entry(void)
{
    read_lane();
    HWND window = make_window(320, 240);
    SetWindowTextA(window, "window threads");
    IDirect3D9 *d3d = Direct3DCreate9(D3D_SDK_VERSION);
    gDevice = make_device(d3d, window, 320, 240, "device");
    if (!gDevice)
        qintest_finish();
    /* Frame 0, from a second thread. */
    HANDLE thread = CreateThread(NULL, 0, draw_from_thread, NULL, 0, NULL);
    DWORD drawn = 0;
    CHECK(thread && WaitForSingleObject(thread, INFINITE) == WAIT_OBJECT_0 && GetExitCodeThread(thread, &drawn) &&
              drawn == 1,
          "second-thread-frame");
    CloseHandle(thread);
    wait_key('1');
    /* Frame 1, from the thread that made the device, after the other. */
    CHECK(draw(gDevice, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF, 320, 240), "making-thread-frame");
    wait_key('2');
    /* Frames 2 and 3: a second device in a second window, then the first. */
    HWND other = make_window(200, 150);
    SetWindowTextA(other, "window threads two");
    SetWindowPos(other, NULL, 400, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    IDirect3DDevice9 *second = make_device(d3d, other, 200, 150, "second-device");
    CHECK(second && draw(second, 0xFF00FF00, 0xFFFF0000, 0xFF0000FF, 200, 150), "second-device-frame");
    CHECK(draw(gDevice, 0xFF102030, 0xFFC0C0C0, 0xFFFF8000, 320, 240), "first-device-frame");
    wait_key('3');
    if (second)
        CHECK_EQ(second->lpVtbl->Release(second), 0, "second-device-release");
    CHECK_EQ(gDevice->lpVtbl->Release(gDevice), 0, "device-release");
    CHECK_EQ(d3d->lpVtbl->Release(d3d), 0, "direct3d-release");
    qintest_finish();
}
