/* The person closes the game's window while the game is still busy with
   what it was sent before. Built twice from this source:
   closebusy.exe has more than the runtime's five-second answer time of
   work queued ahead of the request, each message a tenth of a second,
   and must be left to reach WM_CLOSE and end by itself with its own
   status; closestuck.exe takes no message after the request arrives, and
   the runtime must end it (status 0). Each waits until the request is in
   its queue, without taking anything, before it starts. */
#include "qintest.h"

#define WORK_MESSAGES 60
#define WORK_MILLISECONDS 100
#define ANSWER_MILLISECONDS 5000

static int gWorkDone;
static int gWorkDoneAtClose = -1;
static DWORD gRequestSeenAt;
static DWORD gClosedAfter;
static int gDestroyed;

static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_APP:
        Sleep(WORK_MILLISECONDS);
        ++gWorkDone;
        return 0;
    case WM_CLOSE:
        gWorkDoneAtClose = gWorkDone;
        gClosedAfter = GetTickCount() - gRequestSeenAt;
        break;
    case WM_DESTROY:
        ++gDestroyed;
        PostQuitMessage(0);
        break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

/* Whether this is the build that never answers. */
static int IsStuck(void)
{
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(NULL, path, sizeof(path));
    const char *name = path + length;
    while (name > path && name[-1] != '\\')
        --name;
    return qintest_same(name, "closestuck.exe");
}

void entry(void)
{
    WNDCLASSA windowClass = {0};
    windowClass.lpfnWndProc = Proc;
    windowClass.lpszClassName = "CloseRequestClass";
    CHECK(RegisterClassA(&windowClass), "register-class");
    HWND window = CreateWindowExA(0, "CloseRequestClass", "Close Request", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40,
                                  240, 160, NULL, NULL, GetModuleHandleA(NULL), NULL);
    CHECK(window != NULL, "window-made");
    int stuck = IsStuck();
    if (!stuck)
        for (int i = 0; i < WORK_MESSAGES; ++i)
            PostMessageA(window, WM_APP, 0, 0);

    /* Two minutes at most: a guard against a request that never comes. */
    MSG msg;
    DWORD start = GetTickCount();
    while (!PeekMessageA(&msg, window, WM_CLOSE, WM_CLOSE, PM_NOREMOVE) && GetTickCount() - start < 120000)
        Sleep(10);
    gRequestSeenAt = GetTickCount();
    CHECK(msg.message == WM_CLOSE, "the-request-arrived");

    if (stuck) {
        /* Takes nothing more: the runtime ends the process. */
        while (GetTickCount() - gRequestSeenAt < 120000)
            Sleep(100);
        qintest_write("FAIL the-runtime-ended-the-game: still running after two minutes\n");
        ExitProcess(1);
    }

    while (GetMessageA(&msg, NULL, 0, 0) > 0)
        DispatchMessageA(&msg);
    CHECK_EQ(gWorkDoneAtClose, WORK_MESSAGES, "the-work-queued-first-came-first");
    CHECK(gClosedAfter > ANSWER_MILLISECONDS, "the-queue-held-more-than-the-answer-time");
    CHECK(gDestroyed == 1 && !IsWindow(window), "the-game-ended-itself");
    qintest_finish();
}
