/* The person closes the game's window: what the game is doing then
   decides whether it ends itself or the runtime ends it. One source, built
   under six names, the name saying what the game does:
   - closebusy.exe has more than the runtime's five-second answer time of
     work queued ahead of the request, each message a tenth of a second,
     and must be left to reach WM_CLOSE and end by itself with its own
     status;
   - closeslow.exe answers at once, while the runtime's own work for the
     closing window takes longer than the answer time (the script makes
     it slow): the game still ends by itself;
   - closestuck.exe takes no message after the request arrives, and the
     runtime must end it (status 0);
   - closehang.exe takes one message queued before the request and hangs
     in it: the runtime must end it soon after the answer time;
   - closeother.exe keeps taking its own messages and never the request:
     the runtime must let it run past the answer time and end it at its
     bound;
   - closeforeground.exe does as closeother.exe while two more threads
     keep asking the main thread to bring its window to the front, so
     that some thread of the game always waits for the main thread: the
     runtime must still end it at its bound.
   Each queues what it has before its window shows, and waits until the
   request is in its queue, without taking anything, before it starts. */
#include "qintest.h"

#define WORK_MESSAGES 60
#define WORK_MILLISECONDS 100
#define ANSWER_MILLISECONDS 5000
#define BOUND_MILLISECONDS 30000
#define WM_HANG (WM_APP + 1)
#define WM_OTHER (WM_APP + 2)

static int gWorkDone;
static int gWorkDoneAtClose = -1;
static DWORD gRequestSeenAt;
static DWORD gClosedAfter;
static int gDestroyed;

/* Runs until the runtime ends the process; `most` milliseconds after the
   request at most. */
static void WaitToBeEnded(DWORD most, const char *what)
{
    while (GetTickCount() - gRequestSeenAt < most)
        Sleep(100);
    qintest_write("FAIL the-runtime-ended-the-game: ");
    qintest_write(what);
    qintest_write("\n");
    ExitProcess(1);
}

static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_APP:
        Sleep(WORK_MILLISECONDS);
        ++gWorkDone;
        return 0;
    case WM_HANG:
        qintest_write("PASS the-hang-began\n");
        /* Well before the bound: the runtime must not wait for it. */
        WaitToBeEnded(ANSWER_MILLISECONDS + 20000, "still hanging twenty seconds past the answer time");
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

static int Named(const char *name)
{
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(NULL, path, sizeof(path));
    const char *file = path + length;
    while (file > path && file[-1] != '\\')
        --file;
    return qintest_same(file, name);
}

/* Asks the main thread for the window's front place for as long as the
   game runs. */
static DWORD WINAPI BringToFront(LPVOID window)
{
    for (;;)
        SetForegroundWindow((HWND)window);
    return 0;
}

/* Takes only its own messages, never the request. */
static void TakeOnlyOtherMessages(HWND window)
{
    int reported = 0;
    for (;;) {
        MSG msg;
        PostMessageA(window, WM_OTHER, 0, 0);
        while (PeekMessageA(&msg, window, WM_OTHER, WM_OTHER, PM_REMOVE))
            ;
        DWORD since = GetTickCount() - gRequestSeenAt;
        if (!reported && since > 2 * ANSWER_MILLISECONDS) {
            qintest_write("PASS still-running-past-the-answer-time\n");
            reported = 1;
        }
        if (since > BOUND_MILLISECONDS + 30000)
            WaitToBeEnded(0, "still running thirty seconds past the bound");
        Sleep(20);
    }
}

void entry(void)
{
    WNDCLASSA windowClass = {0};
    windowClass.lpfnWndProc = Proc;
    windowClass.lpszClassName = "CloseRequestClass";
    CHECK(RegisterClassA(&windowClass), "register-class");
    HWND window = CreateWindowExA(0, "CloseRequestClass", "Close Request", WS_OVERLAPPEDWINDOW, 40, 40, 240, 160,
                                  NULL, NULL, GetModuleHandleA(NULL), NULL);
    CHECK(window != NULL, "window-made");
    int busy = Named("closebusy.exe");
    int slow = Named("closeslow.exe");
    /* Queued before the window shows: the script closes it as soon as it
       does. */
    if (busy)
        for (int i = 0; i < WORK_MESSAGES; ++i)
            PostMessageA(window, WM_APP, 0, 0);
    if (Named("closehang.exe"))
        PostMessageA(window, WM_HANG, 0, 0);
    ShowWindow(window, SW_SHOW);

    /* Two minutes at most: a guard against a request that never comes. */
    MSG msg;
    DWORD start = GetTickCount();
    while (!PeekMessageA(&msg, window, WM_CLOSE, WM_CLOSE, PM_NOREMOVE) && GetTickCount() - start < 120000)
        Sleep(10);
    gRequestSeenAt = GetTickCount();
    CHECK(msg.message == WM_CLOSE, "the-request-arrived");

    if (Named("closestuck.exe"))
        WaitToBeEnded(120000, "still running after two minutes");
    if (Named("closeforeground.exe"))
        for (int i = 0; i < 2; ++i)
            CHECK(CreateThread(NULL, 0, BringToFront, window, 0, NULL) != NULL, "thread-made");
    if (Named("closeother.exe") || Named("closeforeground.exe"))
        TakeOnlyOtherMessages(window);

    DWORD closing = 0;
    while (GetMessageA(&msg, NULL, 0, 0) > 0) {
        if (msg.message == WM_CLOSE)
            closing = GetTickCount();
        DispatchMessageA(&msg);
    }
    if (busy) {
        CHECK_EQ(gWorkDoneAtClose, WORK_MESSAGES, "the-work-queued-first-came-first");
        CHECK(gClosedAfter > ANSWER_MILLISECONDS, "the-queue-held-more-than-the-answer-time");
    }
    if (slow)
        CHECK(GetTickCount() - closing > ANSWER_MILLISECONDS, "closing-took-the-runtime-longer-than-the-answer-time");
    CHECK(gDestroyed == 1 && !IsWindow(window), "the-game-ended-itself");
    qintest_finish();
}
