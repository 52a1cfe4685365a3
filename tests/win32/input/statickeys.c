/* A main window of the built-in "Static" class, as some DirectDraw
   programs make theirs: a key typed into it reaches GetMessage as WM_KEYDOWN,
   WM_CHAR and WM_KEYUP for that window, which holds the focus then. The
   key is 'a', typed by statickeys.script offscreen and by xdotool on a
   real X server (statickeys_xvfb.sh). A run where no key ever comes ends
   after three minutes. */
#include "qintest.h"

void entry(void)
{
    HWND window = CreateWindowExA(0, "STATIC", "Static Keys", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 320, 240,
                                  NULL, NULL, NULL, NULL);
    CHECK(window != NULL, "window-made");
    /* A thread timer wakes GetMessage while no key comes. */
    SetTimer(NULL, 0, 250, NULL);
    WPARAM down = 0, character = 0, up = 0;
    HWND focus = NULL, other = NULL;
    DWORD start = GetTickCount();
    MSG msg;
    while (!up && qintest_within(start, 180000) && GetMessageA(&msg, NULL, 0, 0) > 0) {
        if (msg.message == WM_KEYDOWN || msg.message == WM_CHAR || msg.message == WM_KEYUP) {
            if (msg.hwnd != window)
                other = msg.hwnd;
            else if (msg.message == WM_KEYDOWN && !down)
                down = msg.wParam, focus = GetFocus();
            else if (msg.message == WM_CHAR && !character)
                character = msg.wParam;
            else if (msg.message == WM_KEYUP && msg.wParam == 'A')
                up = msg.wParam;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    CHECK_EQ(down, 'A', "key-down-reaches-the-static-window");
    CHECK_EQ(character, 'a', "character-reaches-the-static-window");
    CHECK_EQ(up, 'A', "key-up-reaches-the-static-window");
    CHECK_EQ(focus, window, "the-static-window-holds-the-focus");
    CHECK_EQ(other, NULL, "no-key-for-another-window");
    qintest_finish();
}
