/* A Windows program's message loop: a class, a top-level window with a
   child and an owned window, posted messages through GetMessage and
   DispatchMessage, destruction of the parent and PostQuitMessage. The
   procedure logs every message it sees; msgloop.golden holds the log. */
#include "msglog.h"

static LRESULT CALLBACK LoggingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    msglog_message(hwnd, message, wParam, lParam);
    /* Answered here, so that the log shows what the runtime sends and not
       the moves and sizes the default procedure makes of it. */
    if (message == WM_WINDOWPOSCHANGED)
        return 0;
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

static HWND Make(const char *tag, DWORD exStyle, DWORD style, int x, int y, int width, int height, HWND parent,
                 HMENU menu)
{
    msglog_creating = tag;
    HWND hwnd = CreateWindowExA(exStyle, "MsgLoopClass", tag, style, x, y, width, height, parent, menu,
                                GetModuleHandleA(NULL), NULL);
    msglog_creating = NULL;
    return hwnd;
}

void entry(void)
{
    WNDCLASSA wc = {0};
    wc.lpfnWndProc = LoggingProc;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.lpszClassName = "MsgLoopClass";
    ATOM atom = RegisterClassA(&wc);
    CHECK(atom >= 0xC000, "register-class");

    qintest_write("--- creation\n");
    HWND main = Make("main", 0, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300, NULL, NULL);
    CHECK(main != NULL, "create-main");
    HWND child = Make("child", 0, WS_CHILD | WS_VISIBLE, 10, 10, 150, 50, main, (HMENU)7);
    CHECK(child != NULL, "create-child");
    HWND owned = Make("owned", 0, WS_POPUP | WS_CAPTION | WS_VISIBLE, 150, 150, 200, 100, main, NULL);
    CHECK(owned != NULL, "create-owned");
    CHECK(GetParent(child) == main, "child-parent");
    CHECK_EQ(GetWindowLongA(child, GWL_ID), 7, "child-id");

    qintest_write("--- loop\n");
    PostMessageA(main, WM_USER + 1, 11, 12);
    PostMessageA(child, WM_USER + 2, 21, 22);
    PostMessageA(NULL, WM_USER + 3, 31, 32);
    PostMessageA(owned, WM_USER + 4, 41, 42);
    MSG msg;
    int taken = 0;
    while (taken < 4 && GetMessageA(&msg, NULL, 0, 0) > 0) {
        ++taken;
        if (!msg.hwnd) {
            qintest_write("thread message ");
            msglog_write_name(msg.message);
            qintest_write("\n");
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    CHECK_EQ(taken, 4, "four-messages-taken");

    qintest_write("--- destruction\n");
    CHECK(DestroyWindow(main), "destroy-main");
    CHECK(!IsWindow(main) && !IsWindow(child) && !IsWindow(owned), "all-gone");

    qintest_write("--- quit\n");
    PostQuitMessage(3);
    PostMessageA(NULL, WM_USER + 5, 0, 0);
    BOOL result = GetMessageA(&msg, NULL, 0, 0);
    CHECK_EQ(result, 0, "getmessage-answers-0-for-quit");
    CHECK_EQ(msg.message, WM_QUIT, "quit-message-filled");
    CHECK_EQ(msg.wParam, 3, "quit-code");
    CHECK(msg.hwnd == NULL, "quit-without-window");
    qintest_finish();
}
