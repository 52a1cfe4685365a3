/* A Direct3D 9 device on a real X server going to full screen and back,
   driven step by step by window_fullscreen_xvfb.sh, which reads the
   window's pixels after each step and sends a space to go on: windowed,
   Reset to full screen, Reset back to windowed; then one frame presented
   and no more while the player toggles full screen with Alt+Enter twice
   (the runtime shows the picture again each time), moves the focus to
   another window and back (each window it reaches hears WM_ACTIVATE), and
   closes the window (WM_CLOSE reaches the
   program, which ends). Every step clears to colours of its own, so a
   stale picture shows. */
#include "devicetest.h"

static IDirect3DDevice9 *gDevice;
static HWND gWindow;
static int gClosed;
static HWND gOther;
/* WM_ACTIVATE (WA_ACTIVE) for the other window, then for the device's
   window again: the keyboard came back. Losing it the program never hears
   of. */
static int gOtherActivated;
static int gActivatedBack;

static LRESULT WINAPI procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (window == gWindow) {
        if (message == WM_CLOSE) {
            gClosed = 1;
            PostQuitMessage(0);
            return 0;
        }
        if (message == WM_ACTIVATE && LOWORD(wParam) == WA_ACTIVE && gOtherActivated)
            ++gActivatedBack;
    }
    if (window == gOther && message == WM_ACTIVATE && LOWORD(wParam) == WA_ACTIVE)
        ++gOtherActivated;
    return DefWindowProcA(window, message, wParam, lParam);
}

static HWND window(const char *title, int x, int width, int height)
{
    HWND made = CreateWindowExA(0, "QinFullscreenTest", title, WS_POPUP | WS_VISIBLE, x, 40, width, height, NULL,
                                NULL, GetModuleHandleA(NULL), NULL);
    ShowWindow(made, SW_SHOWNORMAL);
    return made;
}

/* Until a space comes, or the window is closed. */
static void wait_space(void)
{
    MSG message;
    while (!gClosed && GetMessageA(&message, NULL, 0, 0) > 0) {
        if (message.message == WM_KEYDOWN && message.wParam == VK_SPACE)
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
    WNDCLASSA windowClass = {0};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleA(NULL);
    windowClass.lpszClassName = "QinFullscreenTest";
    RegisterClassA(&windowClass);
    gWindow = window("window fullscreen", 40, 320, 240);
    gOther = window("window fullscreen other", 600, 120, 90);
    SetForegroundWindow(gWindow);
    IDirect3D9 *d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp = windowed_parameters(gWindow, 320, 240, D3DFMT_X8R8G8B8);
    CHECK_EQ(d3d->lpVtbl->CreateDevice(d3d, 0, D3DDEVTYPE_HAL, gWindow, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                                       &gDevice),
             S_OK, "device");
    if (!gDevice)
        qintest_finish();
    /* Frame 0: windowed; frame 1: full screen (4:3, as the screen); frame
       2: windowed again. */
    CHECK(draw(0xFFFF0000, 0xFF0000FF, 0xFF00FF00, 320, 240), "windowed-frame");
    wait_space();
    CHECK(reset(400, 300, FALSE) && draw(0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF, 400, 300), "fullscreen-frame");
    wait_space();
    CHECK(reset(320, 240, TRUE) && draw(0xFF00FF00, 0xFFFF0000, 0xFF0000FF, 320, 240), "windowed-again-frame");
    wait_space();
    /* Frame 3, and no more from the program: what the window shows next
       the runtime keeps. */
    CHECK(draw(0xFF102030, 0xFFC0C0C0, 0xFFFF8000, 320, 240), "kept-frame");
    wait_space();
    CHECK(gOtherActivated > 0 && gActivatedBack > 0, "wm-activate-on-return");
    wait_space();
    CHECK(gClosed, "wm-close-reached-the-program");
    CHECK_EQ(gDevice->lpVtbl->Release(gDevice), 0, "device-release");
    CHECK_EQ(d3d->lpVtbl->Release(d3d), 0, "direct3d-release");
    qintest_finish();
}
