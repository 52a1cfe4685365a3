/* CreateDevice on a window whose drawable another thread's OpenGL context
   holds current: the device cannot draw there, so none is handed out
   (and the refusal is one line in the log, busywindow_check.sh); once the
   other thread lets the window go, a device made on the same window
   clears and presents. */
#include "devicetest.h"

/* Tests that CreateDevice refuses a window while another thread has an OpenGL context current on
   that window's device context, and that the same window works once that context is gone. The
   window handle and the two events are globals, shared by the main thread and hold_window. The
   order matters: the holder must signal gHeld before the first CreateDevice, and the main thread
   must signal gRelease and wait for the holder to exit before the second attempt. */
static HWND gWindow;
static HANDLE gHeld;
static HANDLE gRelease;

/* Runs on the second thread. It gives the window's DC a pixel format, makes a context current on
   it, signals gHeld and then blocks on gRelease, so the window stays held for the whole first
   CreateDevice. */
static DWORD WINAPI hold_window(void *unused)
{
    (void)unused;
    HDC dc = GetDC(gWindow);
    PIXELFORMATDESCRIPTOR descriptor;
    memset(&descriptor, 0, sizeof descriptor);
    descriptor.nSize = sizeof descriptor;
    descriptor.nVersion = 1;
    descriptor.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    descriptor.iPixelType = PFD_TYPE_RGBA;
    descriptor.cColorBits = 32;
    descriptor.cDepthBits = 24;
    int format = ChoosePixelFormat(dc, &descriptor);
    /* SetPixelFormat is called only when ChoosePixelFormat returned a nonzero format. Any failure
       leaves context null, so the check below fails. */
    HGLRC context = format && SetPixelFormat(dc, format, &descriptor) ? wglCreateContext(dc) : NULL;
    CHECK(context && wglMakeCurrent(dc, context), "other-thread-holds-the-window");
    SetEvent(gHeld);
    WaitForSingleObject(gRelease, INFINITE);
    wglMakeCurrent(NULL, NULL);
    if (context)
        wglDeleteContext(context);
    ReleaseDC(gWindow, dc);
    return 0;
}

void entry(void)
{
    read_lane();
    gWindow = make_window(64, 48);
    /* Both events are manual-reset and start unsignalled, so a signal stays set for whichever
       thread waits on it later. */
    gHeld = CreateEventA(NULL, TRUE, FALSE, NULL);
    gRelease = CreateEventA(NULL, TRUE, FALSE, NULL);
    HANDLE holder = CreateThread(NULL, 0, hold_window, NULL, 0, NULL);
    CHECK(holder && WaitForSingleObject(gHeld, INFINITE) == WAIT_OBJECT_0, "holder-started");
    IDirect3D9 *d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp = windowed_parameters(gWindow, 64, 48, D3DFMT_X8R8G8B8);
    /* The out pointer starts non-null, so the check proves that a refusal writes null into it. */
    IDirect3DDevice9 *device = (IDirect3DDevice9 *)1;
    HRESULT refused = d3d->lpVtbl->CreateDevice(d3d, 0, D3DDEVTYPE_HAL, gWindow,
                                                D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device);
    CHECK(refused != S_OK && device == NULL, "busy-window-refused");
    SetEvent(gRelease);
    /* Waiting for the holder thread to end makes sure the context was released before the second
       CreateDevice. */
    WaitForSingleObject(holder, INFINITE);
    device = NULL;
    /* The parameters are rebuilt because CreateDevice takes pp as in/out, so the second call
       starts from the same values as the first. */
    pp = windowed_parameters(gWindow, 64, 48, D3DFMT_X8R8G8B8);
    CHECK_EQ(d3d->lpVtbl->CreateDevice(d3d, 0, D3DDEVTYPE_HAL, gWindow, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                                       &device),
             S_OK, "free-window-made");
    if (device) {
        CHECK_EQ(device->lpVtbl->Clear(device, 0, NULL, D3DCLEAR_TARGET, 0xFF2040C0, 1.0f, 0), S_OK,
                 "free-window-clear");
        CHECK_EQ(device->lpVtbl->Present(device, NULL, NULL, NULL, NULL), S_OK, "free-window-present");
        CHECK_EQ(device->lpVtbl->Release(device), 0, "device-release");
    }
    CHECK_EQ(d3d->lpVtbl->Release(d3d), 0, "direct3d-release");
    qintest_finish();
}
