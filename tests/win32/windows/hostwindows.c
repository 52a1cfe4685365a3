/* Game windows as a person at the machine sees them, driven by the
   runtime's test driver (hostwindows.script): the host moves and resizes
   a narrow and a wide window, the program retitles the wide one, and
   closing the other window asks the program to quit with WM_CLOSE, which
   the default procedure turns into its destruction. */
#include "msglog.h"

static HWND gClose, gWide;
static int gClosed, gDestroyed, gNarrowMoves, gWideMoves, gWideSizes;
/* Moves and sizes count from the host's, after the windows are made. */
static int gMade;

static LRESULT CALLBACK NarrowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    msglog_message(hwnd, message, wParam, lParam);
    if (message == WM_CLOSE) {
        ++gClosed;
        gMade = 0;
    }
    if (message == WM_MOVE && gMade)
        ++gNarrowMoves;
    if (message == WM_DESTROY) {
        ++gDestroyed;
        PostQuitMessage(0);
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

static LRESULT CALLBACK WideProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    msglog_message(hwnd, message, wParam, lParam);
    if (message == WM_MOVE && gMade)
        ++gWideMoves;
    if (message == WM_SIZE && gMade && ++gWideSizes == 1)
        SetWindowTextW(hwnd, L"Wide moved \x00e9");
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

void entry(void)
{
    WNDCLASSA narrow = {0};
    narrow.lpfnWndProc = NarrowProc;
    narrow.lpszClassName = "HostNarrow";
    WNDCLASSW wide = {0};
    wide.lpfnWndProc = WideProc;
    wide.lpszClassName = L"HostWide";
    CHECK(RegisterClassA(&narrow) && RegisterClassW(&wide), "register-classes");

    msglog_creating = "close";
    gClose = CreateWindowExA(0, "HostNarrow", "Close Me", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200, NULL,
                             NULL, NULL, NULL);
    msglog_creating = "wide";
    gWide = CreateWindowExW(0, L"HostWide", L"Wide", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 500, 100, 240, 160, NULL, NULL,
                            NULL, NULL);
    msglog_creating = NULL;
    CHECK(gClose && gWide, "windows-made");
    gMade = 1;

    MSG msg;
    while (GetMessageA(&msg, NULL, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    CHECK_EQ(gClosed, 1, "wm-close-reached-the-procedure");
    CHECK(gDestroyed == 1 && !IsWindow(gClose), "the-default-procedure-destroyed-the-window");
    CHECK_EQ(gNarrowMoves, 1, "narrow-window-moved-by-the-host");
    CHECK(gWideMoves == 1 && gWideSizes == 1, "wide-window-moved-and-resized-by-the-host");
    DestroyWindow(gWide);
    qintest_finish();
}
