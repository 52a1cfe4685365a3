/* A window procedure that faults inside DispatchMessage with no handler of
   the program's: the process ends with the exception's code (its low
   byte, 5), and the runtime says so in its log. */
#include "qintest.h"

static LRESULT CALLBACK FaultingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_USER + 9)
        *(volatile int *)0 = 1;
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

void entry(void)
{
    WNDCLASSA wc = {0};
    wc.lpfnWndProc = FaultingProc;
    wc.lpszClassName = "FaultClass";
    RegisterClassA(&wc);
    HWND window = CreateWindowExA(0, "FaultClass", "fault", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, NULL, NULL, NULL,
                                  NULL);
    PostMessageA(window, WM_USER + 9, 0, 0);
    MSG msg;
    if (GetMessageA(&msg, NULL, 0, 0) > 0)
        DispatchMessageA(&msg);
    qintest_write("FAIL stops-at-the-fault: the program went on\n");
    ExitProcess(77);
}
