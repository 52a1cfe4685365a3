/* A windowed Direct3D 9 device on a real X server with a window manager,
   minimised and restored by the host twice, driven by
   window_minimize_xvfb.sh. The window's title tells the script what the
   program sees: "window minimize iconic N" once IsIconic says TRUE for the
   Nth time, "window minimize restored N" once it says FALSE again. One
   frame is presented before the first minimise and none after it, so the
   picture the window shows once restored is the runtime's own; during the
   second minimise the program presents another frame, which the window
   must show once restored. Each activation after a restore must say
   WA_ACTIVE without the minimised flag. A space ends the program. */
#include "devicetest.h"

enum { kRounds = 2 };

static IDirect3DDevice9 *gDevice;
static HWND gWindow;
static int gRound;     /* minimises seen so far */
static int gIconic;    /* IsIconic's last answer */
static int gEnded;
/* The first WM_ACTIVATE's wParam after each minimise; -1 before one came. */
static LONG gActivation[kRounds + 1];

static LRESULT WINAPI procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (window == gWindow && message == WM_ACTIVATE && gRound > 0 && gRound <= kRounds &&
        gActivation[gRound] == -1)
        gActivation[gRound] = (LONG)wParam;
    return DefWindowProcA(window, message, wParam, lParam);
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

static void title(const char *state, int round)
{
    char text[64];
    wsprintfA(text, "window minimize %s %d", state, round);
    SetWindowTextA(gWindow, text);
}

/* IsIconic's answer, followed as it changes. */
static void follow_iconic(void)
{
    int now = IsIconic(gWindow) != 0;
    if (now == gIconic)
        return;
    gIconic = now;
    if (now) {
        ++gRound;
        /* A game that goes on presenting while its window is away. */
        if (gRound == 2)
            CHECK(draw(0xFF00FFFF, 0xFF800080, 0xFFFFFF00, 320, 240), "frame-presented-while-minimised");
        title("iconic", gRound);
    } else {
        title("restored", gRound);
    }
}

void entry(void)
{
    read_lane();
    for (int i = 0; i <= kRounds; ++i)
        gActivation[i] = -1;
    WNDCLASSA windowClass = {0};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleA(NULL);
    windowClass.lpszClassName = "QinMinimizeTest";
    RegisterClassA(&windowClass);
    gWindow = CreateWindowExA(0, "QinMinimizeTest", "window minimize", WS_POPUP | WS_VISIBLE, 40, 40, 320, 240, NULL,
                              NULL, GetModuleHandleA(NULL), NULL);
    ShowWindow(gWindow, SW_SHOWNORMAL);
    CHECK(!IsIconic(gWindow), "not-iconic-at-first");
    IDirect3D9 *d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp = windowed_parameters(gWindow, 320, 240, D3DFMT_X8R8G8B8);
    CHECK_EQ(d3d->lpVtbl->CreateDevice(d3d, 0, D3DDEVTYPE_HAL, gWindow, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                                       &gDevice),
             S_OK, "device");
    if (!gDevice)
        qintest_finish();
    CHECK(draw(0xFFFF0000, 0xFF0000FF, 0xFF00FF00, 320, 240), "first-frame");
    title("shown", 0);
    while (!gEnded) {
        MSG message;
        while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) {
            if (message.message == WM_KEYDOWN && message.wParam == VK_SPACE)
                gEnded = 1;
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        follow_iconic();
        MsgWaitForMultipleObjects(0, NULL, FALSE, 50, QS_ALLINPUT);
    }
    CHECK_EQ(gRound, kRounds, "minimised-twice");
    CHECK(!IsIconic(gWindow), "not-iconic-at-the-end");
    for (int round = 1; round <= kRounds; ++round) {
        char name[48];
        wsprintfA(name, "activated-after-restore-%d", round);
        CHECK_EQ(gActivation[round], WA_ACTIVE, name);
    }
    CHECK_EQ(gDevice->lpVtbl->Release(gDevice), 0, "device-release");
    CHECK_EQ(d3d->lpVtbl->Release(d3d), 0, "direct3d-release");
    qintest_finish();
}
