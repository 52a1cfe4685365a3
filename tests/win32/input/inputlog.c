/* Host input as window messages: a window of a CS_DBLCLKS class logs every
   message it gets, with wParam and lParam, while a driver script types,
   clicks, turns the wheel, moves and resizes it and gives it the keyboard
   (inputlog.script offscreen, xvfb_input.sh on a real X server). Closing
   the window, or Escape (an X server without a window manager has no one
   to ask a window to close), ends the program. WM_PAINT is answered but
   not logged: how many arrive depends on when the program reads its
   queue. */
#include "../windows/msglog.h"

static int gDestroyed;

static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        BeginPaint(hwnd, &paint);
        EndPaint(hwnd, &paint);
        return 0;
    }
    msglog_message(hwnd, message, wParam, lParam);
    if (message == WM_KEYDOWN && wParam == VK_ESCAPE)
        DestroyWindow(hwnd);
    if (message == WM_DESTROY) {
        ++gDestroyed;
        PostQuitMessage(0);
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

void entry(void)
{
    WNDCLASSA windowClass = {0};
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = Proc;
    windowClass.lpszClassName = "InputLogClass";
    CHECK(RegisterClassA(&windowClass), "register-class");
    /* At the screen's left edge, so that a pointer left of the window has
       a negative screen x. */
    msglog_creating = "log";
    HWND window = CreateWindowExA(0, "InputLogClass", "Input Log", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 100, 300,
                                  200, NULL, NULL, GetModuleHandleA(NULL), NULL);
    msglog_creating = NULL;
    CHECK(window != NULL, "window-made");
    /* The window holds the keyboard before the script clicks: clicks then
       move no focus. */
    SetFocus(window);

    MSG msg;
    while (GetMessageA(&msg, NULL, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    CHECK(gDestroyed == 1 && !IsWindow(window), "closing-the-window-ended-the-program");
    qintest_finish();
}
