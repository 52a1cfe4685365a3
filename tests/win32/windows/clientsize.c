/* The client area as a game measures it: WM_SIZE carries the same size as
   GetClientRect after the window is made, resized and maximised, for
   windows with and without a title bar (a bare popup gets one, around
   the size it asked for); and AdjustWindowRect, the frame
   metrics and the gap between GetWindowRect and GetClientRect all tell the
   same frame. */
#include "qintest.h"

static HWND gWindow;
static LONG gSizeWidth = -1, gSizeHeight = -1;

static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    /* Messages sent while CreateWindowEx runs come before gWindow is set. */
    if (message == WM_SIZE && (!gWindow || hwnd == gWindow)) {
        gSizeWidth = LOWORD(lParam);
        gSizeHeight = HIWORD(lParam);
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

/* WM_SIZE's last size is GetClientRect's. */
static int SizeIsClient(HWND window)
{
    RECT client;
    return GetClientRect(window, &client) && client.left == 0 && client.top == 0 &&
           client.right == gSizeWidth && client.bottom == gSizeHeight;
}

/* The outer rectangle less the client area is the frame AdjustWindowRect
   adds for the window's style, and the frame metrics add up to it. */
static int FrameAgrees(HWND window)
{
    DWORD style = (DWORD)GetWindowLongA(window, GWL_STYLE);
    RECT outer, client;
    if (!GetWindowRect(window, &outer) || !GetClientRect(window, &client))
        return 0;
    RECT adjusted = client;
    if (!AdjustWindowRect(&adjusted, style, FALSE))
        return 0;
    LONG frameWidth = (outer.right - outer.left) - client.right;
    LONG frameHeight = (outer.bottom - outer.top) - client.bottom;
    int thick = (style & WS_THICKFRAME) != 0;
    int titled = (style & WS_CAPTION) == WS_CAPTION;
    LONG side = thick ? GetSystemMetrics(SM_CXSIZEFRAME) : titled ? GetSystemMetrics(SM_CXFIXEDFRAME) : 0;
    LONG edge = thick ? GetSystemMetrics(SM_CYSIZEFRAME) : titled ? GetSystemMetrics(SM_CYFIXEDFRAME) : 0;
    LONG caption = titled ? GetSystemMetrics(SM_CYCAPTION) : 0;
    return adjusted.right - adjusted.left == client.right + frameWidth &&
           adjusted.bottom - adjusted.top == client.bottom + frameHeight && frameWidth == 2 * side &&
           frameHeight == caption + 2 * edge;
}

void entry(void)
{
    WNDCLASSA windowClass = {0};
    windowClass.lpfnWndProc = Proc;
    windowClass.lpszClassName = "ClientSize";
    CHECK(RegisterClassA(&windowClass), "register-class");

    static const struct {
        const char *name;
        DWORD style;
    } kCases[] = {
        {"overlapped", WS_OVERLAPPEDWINDOW},
        {"caption", WS_CAPTION | WS_SYSMENU},
        {"popup", WS_POPUP},
        {"popup-border", WS_POPUP | WS_BORDER},
    };
    for (int i = 0; i < (int)(sizeof kCases / sizeof kCases[0]); ++i) {
        const char *name = kCases[i].name;
        DWORD style = kCases[i].style;
        gWindow = NULL;
        gSizeWidth = gSizeHeight = -1;
        HWND window = CreateWindowExA(0, "ClientSize", name, style | WS_VISIBLE, 60, 60, 300, 200, NULL, NULL,
                                      GetModuleHandleA(NULL), NULL);
        gWindow = window;
        if (!window) {
            qintest_check(0, name, "no window", GetLastError());
            continue;
        }
        qintest_write(name);
        qintest_write(":\n");
        CHECK(SizeIsClient(window), "  size-after-create");
        CHECK(FrameAgrees(window), "  frame-after-create");

        /* A client area of 240 x 130 asked for through AdjustWindowRect,
           with the style the window got. */
        RECT wanted = {0, 0, 240, 130};
        AdjustWindowRect(&wanted, (DWORD)GetWindowLongA(window, GWL_STYLE), FALSE);
        gSizeWidth = gSizeHeight = -1;
        CHECK(SetWindowPos(window, NULL, 0, 0, wanted.right - wanted.left, wanted.bottom - wanted.top,
                           SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE),
              "  resize");
        CHECK(gSizeWidth == 240 && gSizeHeight == 130, "  size-after-resize-is-the-asked-client-area");
        CHECK(SizeIsClient(window), "  size-after-resize");
        CHECK(FrameAgrees(window), "  frame-after-resize");

        gSizeWidth = gSizeHeight = -1;
        SendMessageA(window, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
        CHECK(gSizeWidth > 0 && SizeIsClient(window), "  size-after-maximise");
        CHECK(FrameAgrees(window), "  frame-after-maximise");
        DestroyWindow(window);
    }
    qintest_finish();
}
