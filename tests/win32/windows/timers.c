/* Window timers: ids, replacement, interval clamping, delivery to a thread
   blocked in GetMessage, TIMERPROC calls (a slow one leaves room for posted
   messages), waits that end for a due timer,
   a thread's timers taken through the window -1, and the silence of a
   destroyed window's timers. */
#include "qintest.h"

static HWND MakeWindow(void)
{
    return CreateWindowExA(0, "TimerClass", "timers", WS_OVERLAPPEDWINDOW, 10, 10, 200, 100, NULL, NULL,
                           GetModuleHandleA(NULL), NULL);
}

/* Takes the WM_TIMER messages of `hwnd` and `id` for `milliseconds`;
   their count, the lParam of the first in *firstElapsed. */
static int CountTimers(HWND hwnd, UINT_PTR id, DWORD milliseconds, DWORD *firstElapsed)
{
    int count = 0;
    DWORD start = GetTickCount();
    for (;;) {
        DWORD spent = GetTickCount() - start;
        if (spent >= milliseconds)
            return count;
        MsgWaitForMultipleObjects(0, NULL, FALSE, milliseconds - spent, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_TIMER && msg.hwnd == hwnd && msg.wParam == id) {
                if (count == 0 && firstElapsed)
                    *firstElapsed = (DWORD)msg.lParam;
                ++count;
            }
        }
    }
}

static void NewIds(void)
{
    UINT_PTR first = SetTimer(NULL, 0, 100000, NULL);
    UINT_PTR second = SetTimer(NULL, 0, 100000, NULL);
    /* A NULL window's id names an existing timer of it, or none. */
    UINT_PTR unknown = SetTimer(NULL, 5, 100000, NULL);
    UINT_PTR again = SetTimer(NULL, first, 100000, NULL);
    CHECK_EQ(first, 0x40000001, "first-new-id");
    CHECK_EQ(second, 0x40000002, "second-new-id");
    CHECK_EQ(unknown, 0x40000003, "null-window-unknown-id-gets-a-new-one");
    CHECK_EQ(again, first, "null-window-known-id-is-kept");
    KillTimer(NULL, first);
    KillTimer(NULL, second);
    KillTimer(NULL, unknown);
}

static void ReplacedAndClamped(HWND hwnd)
{
    UINT_PTR id = SetTimer(hwnd, 7, 5, NULL);
    UINT_PTR replaced = SetTimer(hwnd, 7, 5, NULL);
    CHECK(id == 7 && replaced == 7, "window-timer-keeps-its-id");
    DWORD start = GetTickCount();
    int count = CountTimers(hwnd, 7, 200, NULL);
    DWORD spent = GetTickCount() - start;
    /* One timer at 10 ms at most: a second one, or 5 ms, would give more. */
    CHECK(count >= 1 && (DWORD)count <= spent / 10 + 1, "short-interval-runs-at-10-ms-once");
    CHECK(KillTimer(hwnd, 7), "kill-window-timer");
    CHECK_EQ(CountTimers(hwnd, 7, 50, NULL), 0, "killed-timer-is-silent");
}

static volatile LONG gProcCalls;
static volatile UINT_PTR gProcId;
static VOID CALLBACK TimerProc(HWND hwnd, UINT message, UINT_PTR id, DWORD elapsed)
{
    (void)hwnd;
    (void)elapsed;
    if (message == WM_TIMER) {
        gProcId = id;
        InterlockedIncrement(&gProcCalls);
    }
}

static void CallsTheTimerProc(void)
{
    UINT_PTR id = SetTimer(NULL, 0, 10, TimerProc);
    DWORD start = GetTickCount();
    MSG msg;
    while (!gProcCalls && GetTickCount() - start < 5000) {
        MsgWaitForMultipleObjects(0, NULL, FALSE, 100, QS_ALLINPUT);
        PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE);
    }
    CHECK(gProcCalls > 0 && gProcId == id, "timerproc-is-called");
    KillTimer(NULL, id);
}

static void WaitEndsForATimer(void)
{
    UINT_PTR id = SetTimer(NULL, 0, 20, NULL);
    DWORD woke = MsgWaitForMultipleObjects(0, NULL, FALSE, 10000, QS_TIMER);
    MSG msg;
    BOOL taken = PeekMessageA(&msg, NULL, WM_TIMER, WM_TIMER, PM_REMOVE);
    CHECK(woke == WAIT_OBJECT_0 && taken && msg.wParam == id && msg.hwnd == NULL, "message-wait-ends-for-a-due-timer");
    /* Outside the filter the timer stays where it is. */
    Sleep(30);
    BOOL filtered = PeekMessageA(&msg, NULL, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE);
    BOOL kept = PeekMessageA(&msg, NULL, 0, 0, PM_NOREMOVE) && msg.message == WM_TIMER;
    CHECK(!filtered && kept, "filtered-peek-leaves-the-timer");
    KillTimer(NULL, id);
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
        ;
}

/* PeekMessage with the window -1 takes what has no window: the thread's
   own timer comes through it, a window's timer does not and is still
   there for the window. */
static void ThreadTimersThroughMinusOne(HWND hwnd)
{
    MSG msg;
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
        ;
    UINT_PTR windowId = SetTimer(hwnd, 21, 10, NULL);
    UINT_PTR threadId = SetTimer(NULL, 0, 10, NULL);
    int threadTimer = 0, windowTimer = 0;
    DWORD start = GetTickCount();
    while (!threadTimer && GetTickCount() - start < 10000) {
        MsgWaitForMultipleObjects(0, NULL, FALSE, 100, QS_TIMER);
        while (PeekMessageA(&msg, (HWND)-1, 0, 0, PM_REMOVE)) {
            if (msg.message != WM_TIMER)
                continue;
            threadTimer |= msg.hwnd == NULL && msg.wParam == threadId;
            windowTimer |= msg.hwnd != NULL;
        }
    }
    CHECK(threadTimer, "minus-one-takes-the-thread-timer");
    CHECK(!windowTimer, "minus-one-leaves-window-timers");
    KillTimer(NULL, threadId);
    int forWindow = 0;
    start = GetTickCount();
    while (!forWindow && GetTickCount() - start < 10000) {
        MsgWaitForMultipleObjects(0, NULL, FALSE, 100, QS_TIMER);
        while (PeekMessageA(&msg, hwnd, WM_TIMER, WM_TIMER, PM_REMOVE))
            forWindow |= msg.wParam == windowId;
    }
    CHECK(forWindow, "window-timer-still-for-the-window");
    KillTimer(hwnd, windowId);
}

/* A game thread blocked in GetMessage gets its timer messages, and never
   faster than their interval. How many arrive in a fixed time depends on how
   busy the machine is, so the thread waits for five of them instead. */
static DWORD gThreadCount, gThreadFirst, gThreadSpent;
static DWORD WINAPI BlockedThread(LPVOID unused)
{
    (void)unused;
    UINT_PTR id = SetTimer(NULL, 0, 100, NULL);
    DWORD start = GetTickCount();
    MSG msg;
    while (gThreadCount < 5 && GetTickCount() - start < 20000 && GetMessageA(&msg, NULL, 0, 0) > 0) {
        if (msg.message == WM_TIMER && msg.wParam == id) {
            if (gThreadCount == 0)
                gThreadFirst = (DWORD)msg.lParam;
            ++gThreadCount;
        }
    }
    gThreadSpent = GetTickCount() - start;
    KillTimer(NULL, id);
    return 0;
}

static void BlockedInGetMessage(void)
{
    HANDLE thread = CreateThread(NULL, 0, BlockedThread, NULL, 0, NULL);
    WaitForSingleObject(thread, 30000);
    CloseHandle(thread);
    qintest_check(gThreadCount == 5, "getmessage-thread-gets-its-timers", "timer count", gThreadCount);
    qintest_check(gThreadSpent >= 500, "timers-come-no-faster-than-their-interval", "ms for five", gThreadSpent);
    CHECK(gThreadFirst >= 100, "first-lparam-is-the-elapsed-time");
}

/* A TIMERPROC that sleeps past its interval is due again when it returns;
   the thread's GetMessage must still hand out what was posted meanwhile,
   one timer per retrieval. The procedure posts input and WM_QUIT on its
   first run and stops its timer after a bound, so a thread whose GetMessage
   starves still ends and reports how many runs it took. */
static volatile LONG gSlowCalls;
static UINT_PTR gSlowId;
static const LONG kSlowCallBound = 20;
static VOID CALLBACK SlowTimerProc(HWND hwnd, UINT message, UINT_PTR id, DWORD elapsed)
{
    (void)hwnd;
    (void)message;
    (void)elapsed;
    LONG calls = InterlockedIncrement(&gSlowCalls);
    if (calls == 1) {
        PostThreadMessageA(GetCurrentThreadId(), WM_USER + 5, 0, 0);
        PostQuitMessage(9);
    }
    if (calls >= kSlowCallBound)
        KillTimer(NULL, id);
    Sleep(30);
}

static LONG gCallsAtInput = -1, gCallsAtQuit = -1;
static DWORD gQuitCode;
static DWORD WINAPI SlowTimerThread(LPVOID unused)
{
    (void)unused;
    gSlowId = SetTimer(NULL, 0, 10, SlowTimerProc);
    MSG msg;
    for (;;) {
        BOOL got = GetMessageA(&msg, NULL, 0, 0);
        if (got <= 0) {
            gCallsAtQuit = gSlowCalls;
            gQuitCode = (DWORD)msg.wParam;
            break;
        }
        if (msg.message == WM_USER + 5)
            gCallsAtInput = gSlowCalls;
    }
    KillTimer(NULL, gSlowId);
    return 0;
}

static void SlowTimerProcLetsMessagesThrough(void)
{
    HANDLE thread = CreateThread(NULL, 0, SlowTimerThread, NULL, 0, NULL);
    DWORD waited = WaitForSingleObject(thread, 60000);
    CloseHandle(thread);
    CHECK_EQ(waited, WAIT_OBJECT_0, "slow-timerproc-thread-ends");
    qintest_check(gCallsAtInput == 1, "posted-input-comes-between-slow-timerprocs", "timerproc runs before it",
                  (DWORD)gCallsAtInput);
    qintest_check(gCallsAtQuit == 1 && gQuitCode == 9, "wm-quit-comes-between-slow-timerprocs",
                  "timerproc runs before it", (DWORD)gCallsAtQuit);
}

static void DestroyedWindowIsSilent(void)
{
    HWND hwnd = MakeWindow();
    UINT_PTR id = SetTimer(hwnd, 3, 10, NULL);
    DestroyWindow(hwnd);
    CHECK_EQ(id, 3, "timer-of-a-doomed-window");
    CHECK_EQ(CountTimers(hwnd, 3, 100, NULL), 0, "destroyed-window-timer-is-silent");
    CHECK(KillTimer(hwnd, 3), "kill-after-destroy-answers-true");
}

static void BadInput(HWND hwnd)
{
    CHECK(!KillTimer(hwnd, 0), "kill-timer-id-0-fails");
    CHECK(!SetTimer((HWND)0x1234, 1, 10, NULL), "set-timer-on-invalid-window-fails");
    /* 0 ms runs at the shortest interval; 0xFFFFFFFF ms is taken, not run soon. */
    UINT_PTR fast = SetTimer(hwnd, 11, 0, NULL);
    UINT_PTR slow = SetTimer(hwnd, 12, 0xFFFFFFFF, NULL);
    CHECK(fast == 11 && slow == 12, "extreme-intervals-are-accepted");
    CHECK(CountTimers(hwnd, 11, 100, NULL) >= 1, "zero-interval-timer-runs");
    CHECK_EQ(CountTimers(hwnd, 12, 50, NULL), 0, "longest-interval-timer-waits");
    KillTimer(hwnd, 11);
    KillTimer(hwnd, 12);
}

void entry(void)
{
    WNDCLASSA windowClass = {0};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.lpszClassName = "TimerClass";
    CHECK(RegisterClassA(&windowClass), "register-class");
    HWND hwnd = MakeWindow();
    CHECK(hwnd != NULL, "window-made");

    NewIds();
    ReplacedAndClamped(hwnd);
    CallsTheTimerProc();
    WaitEndsForATimer();
    ThreadTimersThroughMinusOne(hwnd);
    BlockedInGetMessage();
    SlowTimerProcLetsMessagesThrough();
    DestroyedWindowIsSilent();
    BadInput(hwnd);

    DestroyWindow(hwnd);
    qintest_finish();
}
