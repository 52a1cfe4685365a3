/* Direct3D 8 devices presenting every way a game presents, each going on
   after its frames as a game ends: state calls, refused calls with handles
   it never got, its release, ExitProcess. The ways: windowed and full
   screen, every swap effect, no and several back buffers, a window sized by
   the device, Present with source and destination rectangles and another
   window, an additional swap chain asked for, Reset after Present (to
   another size, to full screen and back), two devices at once, and a device
   made on a window that another thread made and serves. The program must
   end with its own status, whatever the road. */
#define COBJMACROS
#include "qincalls.h"

#include <d3d8.h>

/* The back-buffer size every device here asks for unless a case overrides it; make_window also
   sizes its windows with it, which the window-sized device below relies on. */
enum { kWidth = 128, kHeight = 96 };

static LRESULT WINAPI window_procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

static HWND make_window(int width, int height)
{
    /* Registration happens once per process; the atom stays zero if RegisterClassA fails, so the
       next call tries again. */
    static ATOM registered;
    if (!registered) {
        WNDCLASSA windowClass = {0};
        windowClass.lpfnWndProc = window_procedure;
        windowClass.hInstance = GetModuleHandleA(NULL);
        windowClass.lpszClassName = "QinD3D8Presenting";
        registered = RegisterClassA(&windowClass);
    }
    /* A popup with no border or caption has no non-client area, so its client rectangle is exactly
       width by height. */
    return CreateWindowExA(0, "QinD3D8Presenting", "d3d8 presenting", WS_POPUP | WS_VISIBLE, 20, 20, width, height,
                           NULL, NULL, GetModuleHandleA(NULL), NULL);
}

static void pump(void)
{
    MSG message;
    /* Drains every message already queued for the calling thread without waiting, so a destroyed
       window's messages are handled before the next section starts. */
    while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

static D3DPRESENT_PARAMETERS parameters(HWND window, BOOL windowed, D3DSWAPEFFECT effect, UINT backBuffers)
{
    D3DPRESENT_PARAMETERS pp;
    /* Zeroing first leaves every field not set below, such as refresh rate, multisampling and
       flags, at zero. */
    FillMemory(&pp, sizeof pp, 0);
    pp.BackBufferWidth = kWidth;
    pp.BackBufferHeight = kHeight;
    /* Windowed devices get an alpha back buffer; full-screen ones get the alpha-less X8R8G8B8. */
    pp.BackBufferFormat = windowed ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    pp.BackBufferCount = backBuffers;
    pp.SwapEffect = effect;
    pp.hDeviceWindow = window;
    pp.Windowed = windowed;
    /* Every device gets a depth-stencil buffer, so the Clear in frames can clear the Z buffer as
       well as the target. */
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    return pp;
}

/* What a game does after its frames, as the program that first showed the
   fault did: state calls, calls with handles it never got, refused. */
static void after_frames(IDirect3DDevice8 *device, const char *name)
{
    /* Triple braces because the sixteen floats sit inside D3DMATRIX's union, inside its outer
       struct. */
    D3DMATRIX identity = {{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}};
    /* State calls whose answers are not checked; they only have to go through after the frames. */
    IDirect3DDevice8_SetTransform(device, D3DTS_VIEW, &identity);
    IDirect3DDevice8_SetRenderState(device, D3DRS_LIGHTING, FALSE);
    IDirect3DDevice8_SetRenderState(device, D3DRS_ZBIAS, 2);
    IDirect3DDevice8_SetTextureStageState(device, 0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    IDirect3DDevice8_SetVertexShader(device, D3DFVF_XYZ | D3DFVF_DIFFUSE);
    /* Handles the device never handed out; each goes to six calls per pass, 24 calls in all. */
    static const DWORD invented[] = {0, 0xFFFFFFFF, 0x12345678, 0xF7000000};
    /* Starts true and is cleared by any one call not answering D3DERR_INVALIDCALL; the loop still
       makes every remaining call after such a failure. */
    int refused = 1;
    for (int i = 0; i < 4; ++i) {
        refused &= IDirect3DDevice8_ApplyStateBlock(device, invented[i]) == D3DERR_INVALIDCALL;
        refused &= IDirect3DDevice8_CaptureStateBlock(device, invented[i]) == D3DERR_INVALIDCALL;
        refused &= IDirect3DDevice8_DeleteStateBlock(device, invented[i]) == D3DERR_INVALIDCALL;
        /* A zero pixel-shader handle means no pixel shader and is a valid call, so the zero entry
           is replaced by 7 here. */
        refused &= IDirect3DDevice8_SetPixelShader(device, invented[i] ? invented[i] : 7) == D3DERR_INVALIDCALL;
        refused &= IDirect3DDevice8_DeletePixelShader(device, invented[i]) == D3DERR_INVALIDCALL;
        /* ORing in the top four bits makes every value nonzero: 0 becomes 0xF0000000 and
           0x12345678 becomes 0xF2345678. */
        refused &= IDirect3DDevice8_DeleteVertexShader(device, invented[i] | 0xF0000000u) == D3DERR_INVALIDCALL;
    }
    /* One combined check for all 24 calls, so its message does not say which call or handle was
       accepted. */
    qintest_check(refused, name, "a call with an invented handle was not refused", 0);
}

/* Frames of one colour each; the back buffer reads the last one. */
static int frames(IDirect3DDevice8 *device, int count)
{
    /* Every step of every frame runs even after a failure; ok only records whether all of them
       answered S_OK. */
    int ok = 1;
    for (int n = 0; n < count; ++n) {
        /* Each frame clears to its own colour, the low byte counting up: frame 0 is 0xFF204060,
           frame 1 is 0xFF204061. */
        ok &= IDirect3DDevice8_Clear(device, 0, NULL, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF204060 + n, 1.0f, 0) ==
              S_OK;
        ok &= IDirect3DDevice8_BeginScene(device) == S_OK;
        ok &= IDirect3DDevice8_EndScene(device) == S_OK;
        ok &= IDirect3DDevice8_Present(device, NULL, NULL, NULL, NULL) == S_OK;
    }
    return ok;
}

static IDirect3DDevice8 *make_device(IDirect3D8 *d3d, HWND window, D3DPRESENT_PARAMETERS *pp, const char *name)
{
    IDirect3DDevice8 *device = NULL;
    /* Adapter 0, the hardware device type and software vertex processing, the same for every
       device in this file. */
    HRESULT made =
        IDirect3D8_CreateDevice(d3d, 0, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, pp, &device);
    /* The HRESULT goes along as the check's detail, so a failure shows what CreateDevice answered. */
    qintest_check(made == S_OK && device, name, "CreateDevice answered", (DWORD)made);
    /* NULL on any failure, which every caller uses to skip its frames and its release. */
    return made == S_OK ? device : NULL;
}

static void release_device(IDirect3DDevice8 *device, const char *name)
{
    /* Zero is expected because every surface this file takes from a device is released before the
       device is. */
    ULONG left = IDirect3DDevice8_Release(device);
    qintest_check(left == 0, name, "the device's count after its release", left);
}

/* Every swap effect and back-buffer count, windowed and full screen. */
static void swap_roads(IDirect3D8 *d3d)
{
    /* Nine cases, six windowed and three full screen, with back-buffer counts from zero up to
       three. */
    static const struct {
        const char *name;
        BOOL windowed;
        D3DSWAPEFFECT effect;
        UINT backBuffers;
    } kCases[] = {
        {"windowed-discard-0", TRUE, D3DSWAPEFFECT_DISCARD, 0},
        {"windowed-discard-2", TRUE, D3DSWAPEFFECT_DISCARD, 2},
        {"windowed-flip-1", TRUE, D3DSWAPEFFECT_FLIP, 1},
        {"windowed-flip-3", TRUE, D3DSWAPEFFECT_FLIP, 3},
        {"windowed-copy-1", TRUE, D3DSWAPEFFECT_COPY, 1},
        {"windowed-copy-vsync-1", TRUE, D3DSWAPEFFECT_COPY_VSYNC, 1},
        {"full-screen-discard-1", FALSE, D3DSWAPEFFECT_DISCARD, 1},
        {"full-screen-flip-2", FALSE, D3DSWAPEFFECT_FLIP, 2},
        {"full-screen-copy-1", FALSE, D3DSWAPEFFECT_COPY, 1},
    };
    /* Every case gets its own window and device, and both are gone, with the queue drained, before
       the next case starts. */
    for (unsigned i = 0; i < sizeof kCases / sizeof kCases[0]; ++i) {
        const char *name = kCases[i].name;
        HWND window = make_window(kWidth, kHeight);
        D3DPRESENT_PARAMETERS pp = parameters(window, kCases[i].windowed, kCases[i].effect, kCases[i].backBuffers);
        IDirect3DDevice8 *device = make_device(d3d, window, &pp, name);
        /* A failed CreateDevice has already been reported by make_device; the window is still
           destroyed below. */
        if (device) {
            qintest_check(frames(device, 1), name, "a frame was not drawn and presented", 0);
            after_frames(device, name);
            release_device(device, name);
        }
        DestroyWindow(window);
        pump();
    }
}

/* A windowed device whose back buffer takes the window's size, presenting
   parts of its picture, into another window, with a dirty region. */
static void present_arguments(IDirect3D8 *d3d)
{
    HWND window = make_window(kWidth, kHeight);
    /* A second window of 64 x 48 that only receives a present and is named in the additional swap
       chain request. */
    HWND other = make_window(kWidth / 2, kHeight / 2);
    D3DPRESENT_PARAMETERS pp = parameters(window, TRUE, D3DSWAPEFFECT_COPY, 1);
    /* A zero width and height make the device take its back-buffer size from the window, which the
       check below requires to be 128 x 96. */
    pp.BackBufferWidth = 0;
    pp.BackBufferHeight = 0;
    IDirect3DDevice8 *device = make_device(d3d, window, &pp, "window-sized-device");
    if (device) {
        IDirect3DSurface8 *back = NULL;
        D3DSURFACE_DESC desc;
        /* The surface and its description must both be obtained; the surface is released in any
           case so the device's count can still reach zero. */
        CHECK(IDirect3DDevice8_GetBackBuffer(device, 0, D3DBACKBUFFER_TYPE_MONO, &back) == S_OK &&
                  IDirect3DSurface8_GetDesc(back, &desc) == S_OK && desc.Width == kWidth && desc.Height == kHeight,
              "window-sized-back-buffer");
        if (back)
            IDirect3DSurface8_Release(back);
        /* The picture is made once by a clear; the presents below send it without any scene in
           between. */
        IDirect3DDevice8_Clear(device, 0, NULL, D3DCLEAR_TARGET, 0xFF406080, 1.0f, 0);
        /* Source is the top-left quarter, 64 x 48; the destination is the window inset 4 pixels on
           each side, (4, 4) to (124, 92). */
        RECT source = {0, 0, kWidth / 2, kHeight / 2};
        RECT dest = {4, 4, kWidth - 4, kHeight - 4};
        /* The layout RGNDATA expects, a header followed by its rectangles: the header's size, the
           rectangle type, one rectangle, the rectangles' byte size and a bounding rectangle equal
           to that one rectangle. */
        struct {
            RGNDATAHEADER header;
            RECT rect;
        } dirty = {{sizeof(RGNDATAHEADER), RDH_RECTANGLES, 1, sizeof(RECT), {0, 0, 8, 8}}, {0, 0, 8, 8}};
        CHECK_EQ(IDirect3DDevice8_Present(device, &source, NULL, NULL, NULL), S_OK, "present-source-rect");
        CHECK_EQ(IDirect3DDevice8_Present(device, NULL, &dest, NULL, NULL), S_OK, "present-dest-rect");
        /* Both rectangles at once, with the picture sent to the other window instead of the
           device's own. */
        CHECK_EQ(IDirect3DDevice8_Present(device, &source, &dest, other, NULL), S_OK, "present-other-window");
        /* No rectangles, the device's own window named explicitly, and the dirty region passed
           through a one-rectangle RGNDATA. */
        CHECK_EQ(IDirect3DDevice8_Present(device, NULL, NULL, window, (const RGNDATA *)&dirty), S_OK,
                 "present-dirty-region");
        /* Preset to a non-null value so the check can tell that the failing call also wrote NULL
           back. */
        IDirect3DSwapChain8 *chain = (IDirect3DSwapChain8 *)0x1234;
        D3DPRESENT_PARAMETERS more = parameters(other, TRUE, D3DSWAPEFFECT_COPY, 1);
        HRESULT answer = IDirect3DDevice8_CreateAdditionalSwapChain(device, &more, &chain);
        /* The request must fail and clear the pointer; the device is then still required to draw
           and present a frame. */
        CHECK(FAILED(answer) && chain == NULL, "additional-swap-chain-refused");
        CHECK(frames(device, 1), "present-after-arguments");
        after_frames(device, "present-arguments-after");
        release_device(device, "present-arguments-release");
    }
    DestroyWindow(other);
    DestroyWindow(window);
    pump();
}

/* Reset after Present: to another size, to full screen and back. */
static void reset_roads(IDirect3D8 *d3d)
{
    HWND window = make_window(kWidth, kHeight);
    D3DPRESENT_PARAMETERS pp = parameters(window, TRUE, D3DSWAPEFFECT_DISCARD, 1);
    IDirect3DDevice8 *device = make_device(d3d, window, &pp, "reset-device");
    if (device) {
        /* One frame before any Reset, so every Reset follows a Present. */
        CHECK(frames(device, 1), "reset-first-frame");
        /* Applied in order to one device: 32 x 24 windowed, then 128 x 96 full screen, then 128 x
           96 windowed again. */
        static const struct {
            const char *name;
            BOOL windowed;
            UINT width, height;
        } kSteps[] = {
            {"reset-smaller", TRUE, 32, 24},
            {"reset-full-screen", FALSE, kWidth, kHeight},
            {"reset-windowed-again", TRUE, kWidth, kHeight},
        };
        for (unsigned i = 0; i < sizeof kSteps / sizeof kSteps[0]; ++i) {
            /* Rebuilt from scratch for each step so nothing the previous Reset used carries over,
               then the size is overridden. */
            pp = parameters(window, kSteps[i].windowed, D3DSWAPEFFECT_DISCARD, 1);
            pp.BackBufferWidth = kSteps[i].width;
            pp.BackBufferHeight = kSteps[i].height;
            HRESULT answer = IDirect3DDevice8_Reset(device, &pp);
            /* A failed Reset is reported, but the step goes on to its size check and frame. */
            qintest_check(answer == S_OK, kSteps[i].name, "Reset answered", (DWORD)answer);
            IDirect3DSurface8 *back = NULL;
            D3DSURFACE_DESC desc;
            /* The back buffer must have exactly the requested size; after the first step its
               description has to read 32 x 24. */
            int sized = IDirect3DDevice8_GetBackBuffer(device, 0, D3DBACKBUFFER_TYPE_MONO, &back) == S_OK &&
                        IDirect3DSurface8_GetDesc(back, &desc) == S_OK && desc.Width == kSteps[i].width &&
                        desc.Height == kSteps[i].height;
            if (back)
                IDirect3DSurface8_Release(back);
            /* The && short-circuits, so no frame is drawn when the size is wrong, and both
               failures give the same message. */
            qintest_check(sized && frames(device, 1), kSteps[i].name, "the reset device does not present", 0);
        }
        after_frames(device, "reset-after");
        release_device(device, "reset-release");
    }
    DestroyWindow(window);
    pump();
}

/* Two devices at once, each presenting into its own window, released in
   the order they were made. */
static void two_devices(IDirect3D8 *d3d)
{
    HWND first = make_window(kWidth, kHeight);
    HWND second = make_window(kWidth, kHeight);
    D3DPRESENT_PARAMETERS pp1 = parameters(first, TRUE, D3DSWAPEFFECT_DISCARD, 1);
    D3DPRESENT_PARAMETERS pp2 = parameters(second, TRUE, D3DSWAPEFFECT_COPY, 1);
    /* Both are created before either presents, so the two devices exist at once. */
    IDirect3DDevice8 *one = make_device(d3d, first, &pp1, "first-of-two");
    IDirect3DDevice8 *two = make_device(d3d, second, &pp2, "second-of-two");
    if (one && two) {
        /* Presents alternate first, second, first, and stop at the first failing one. */
        CHECK(frames(one, 1) && frames(two, 1) && frames(one, 1), "two-devices-present");
        after_frames(one, "first-of-two-after");
    }
    /* Each device is released on its own, so one is still released if the other could not be made. */
    if (one)
        release_device(one, "first-of-two-release");
    if (two) {
        /* The second device must still present after the first one is gone. */
        CHECK(frames(two, 1), "second-presents-after-first-released");
        after_frames(two, "second-of-two-after");
        release_device(two, "second-of-two-release");
    }
    /* Windows are destroyed in reverse order of creation, only after both devices. */
    DestroyWindow(second);
    DestroyWindow(first);
    pump();
}

/* A window made and served by another thread, as a game whose window
   thread is not its drawing thread. */
static HWND gThreadWindow;
/* gThreadWindow is written by the window thread before it sets gWindowReady and is read here only
   after that event; both events are manual-reset, so once set each stays signalled for any later
   wait. */
static HANDLE gWindowReady, gStopWindow;

static DWORD WINAPI window_thread(void *unused)
{
    (void)unused;
    /* The window belongs to this thread, so only the loop below dispatches its messages. */
    gThreadWindow = make_window(kWidth, kHeight);
    SetEvent(gWindowReady);
    /* Wakes when the stop event is set, answering WAIT_OBJECT_0, or when input arrives for this
       thread, which is then pumped; messages sent to the window from the main thread are answered
       here while that thread drives the device. */
    while (MsgWaitForMultipleObjects(1, &gStopWindow, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0)
        pump();
    /* Destroyed on its own thread, since only the thread that created a window can destroy it. */
    DestroyWindow(gThreadWindow);
    return 0;
}

static void window_of_another_thread(IDirect3D8 *d3d)
{
    gWindowReady = CreateEventA(NULL, TRUE, FALSE, NULL);
    gStopWindow = CreateEventA(NULL, TRUE, FALSE, NULL);
    HANDLE thread = CreateThread(NULL, 0, window_thread, NULL, 0, NULL);
    /* The && stops at a failed CreateThread, so the wait is only made for a running thread. */
    CHECK(thread && WaitForSingleObject(gWindowReady, INFINITE) == WAIT_OBJECT_0 && gThreadWindow,
          "other-thread-window");
    if (thread && gThreadWindow) {
        D3DPRESENT_PARAMETERS pp = parameters(gThreadWindow, TRUE, D3DSWAPEFFECT_DISCARD, 1);
        IDirect3DDevice8 *device = make_device(d3d, gThreadWindow, &pp, "other-thread-window-device");
        if (device) {
            CHECK(frames(device, 2), "other-thread-window-present");
            /* The Reset keeps the other thread's window; only the width changes, to 32, the height
               staying kHeight. */
            pp = parameters(gThreadWindow, TRUE, D3DSWAPEFFECT_DISCARD, 1);
            pp.BackBufferWidth = 32;
            CHECK(IDirect3DDevice8_Reset(device, &pp) == S_OK && frames(device, 1), "other-thread-window-reset");
            after_frames(device, "other-thread-window-after");
            release_device(device, "other-thread-window-release");
        }
    }
    /* Set on every path, including a failed window, so the thread leaves its loop and the wait
       below returns. */
    SetEvent(gStopWindow);
    if (thread) {
        /* Waiting for the thread before closing its handle means its window is destroyed before
           this section returns. */
        CHECK_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0, "other-thread-window-ends");
        CloseHandle(thread);
    }
}

void entry(void)
{
    /* One IDirect3D8 object is shared by all sections; each section makes and releases its own
       windows and devices. */
    IDirect3D8 *d3d = Direct3DCreate8(D3D_SDK_VERSION);
    CHECK(d3d != NULL, "direct3d-create");
    /* Without the object no section runs and the program goes straight to qintest_finish. */
    if (!d3d)
        qintest_finish();
    /* Sections run in order: swap effects, Present arguments, Reset, two devices, then the other
       thread's window. */
    swap_roads(d3d);
    present_arguments(d3d);
    reset_roads(d3d);
    two_devices(d3d);
    window_of_another_thread(d3d);
    /* A count of zero means no device or other reference still holds the object. */
    CHECK_EQ(IDirect3D8_Release(d3d), 0, "direct3d-release");
    qintest_finish();
}
