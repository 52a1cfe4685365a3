/* The application's commands as the game sees them, driven by
   commands.script: Super+C, Super+V with the left Control key held and
   Super+X reach the window as Control with the letter; the keys of the
   other commands never reach it; Super+H minimizes the window until it is
   restored. Key messages are logged; each key-up a command made (bit 30
   set) is counted in the title ("ups N"), and hiding shows in it too. */
#include "../windows/msglog.h"

static HWND gWindow;
static int gCommandUps;
static int gDestroyed;

static void SetCount(void)
{
    char title[16] = "ups ";
    char *at = title + 4;
    int n = gCommandUps;
    if (n >= 10)
        *at++ = (char)('0' + n / 10);
    *at++ = (char)('0' + n % 10);
    *at = 0;
    SetWindowTextA(gWindow, title);
}

static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_KEYDOWN || message == WM_KEYUP || message == WM_CHAR || message == WM_SYSKEYDOWN ||
        message == WM_SYSKEYUP)
        msglog_message(hwnd, message, wParam, lParam);
    if (message == WM_KEYUP && (lParam & 0x40000000)) {
        ++gCommandUps;
        SetCount();
    }
    if (message == WM_DESTROY) {
        ++gDestroyed;
        PostQuitMessage(0);
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

void entry(void)
{
    WNDCLASSA windowClass = {0};
    windowClass.lpfnWndProc = Proc;
    windowClass.lpszClassName = "CommandsClass";
    CHECK(RegisterClassA(&windowClass), "register-class");
    msglog_creating = "game";
    gWindow = CreateWindowExA(0, "CommandsClass", "Commands", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200,
                              NULL, NULL, GetModuleHandleA(NULL), NULL);
    msglog_tag(gWindow);
    msglog_creating = NULL;
    CHECK(gWindow != NULL, "window-made");

    int iconic = 0, hidden = 0, shownAgain = 0;
    for (;;) {
        MSG msg;
        int quit = 0;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                quit = 1;
                break;
            }
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (quit)
            break;
        int now = IsIconic(gWindow) != 0;
        if (now != iconic) {
            iconic = now;
            hidden += now;
            shownAgain += !now;
            SetWindowTextA(gWindow, now ? "hidden" : "shown");
        }
        MsgWaitForMultipleObjects(0, NULL, FALSE, 50, QS_ALLINPUT);
    }
    CHECK_EQ(gCommandUps, 7, "seven-key-ups-from-commands");
    CHECK(hidden == 1 && shownAgain == 1, "hidden-once-and-shown-again");
    CHECK(gDestroyed == 1, "closing-the-window-ended-the-program");
    qintest_finish();
}
