/* Message queues across threads: windows of two threads sending to each
   other at once, a cross-thread send's answer, a GetMessage whose filter
   takes nothing sleeping until a matching post, the filters of
   PeekMessage, MsgWaitForMultipleObjects and PostThreadMessage. */
#include "qintest.h"

/* WM_UNWANTED lies below WM_WANTED, so the one-message filter WM_WANTED..WM_WANTED excludes it. */
#define WM_PING (WM_USER + 1)
#define WM_WANTED (WM_USER + 10)
#define WM_UNWANTED (WM_USER + 5)

static LRESULT CALLBACK AnsweringProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    /* Encodes both the wParam and the thread that ran the procedure: 0x1000 + wParam + thread id *
       0x10000. For example, thread 5 answering wParam 1 gives 0x51001. The 0x1000 keeps the answer
       nonzero. */
    if (message == WM_PING)
        return (LRESULT)(0x1000 + wParam + GetCurrentThreadId() * 0x10000);
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

static HWND MakeWindow(void)
{
    /* The window belongs to the calling thread, so sends to it are handled on that thread. */
    return CreateWindowExA(0, "ThreadsClass", "threads", WS_OVERLAPPEDWINDOW, 10, 10, 200, 150, NULL, NULL,
                           GetModuleHandleA(NULL), NULL);
}

/* --- Two threads sending to each other's windows at once ----------------- */

typedef struct {
    /* mine is the peer's window and theirs is the main thread's window. ready is set once mine
       exists, go releases the peer's send, and answer receives that send's result. */
    HWND mine;
    HWND theirs;
    HANDLE ready;
    HANDLE go;
    LRESULT answer;
} Sender;

static volatile HWND gPeerWindow;

static DWORD WINAPI PeerThread(LPVOID argument)
{
    Sender *sender = (Sender *)argument;
    sender->mine = MakeWindow();
    gPeerWindow = sender->mine;
    SetEvent(sender->ready);
    WaitForSingleObject(sender->go, INFINITE);
    /* Blocks until the main thread handles the send. The main thread can only do so while it is
       inside its own SendMessageA or its PeekMessageA loop. */
    sender->answer = SendMessageA(sender->theirs, WM_PING, 2, 0);
    /* Keep answering until the main thread has its answer too. */
    MSG msg;
    /* Keeps handling the main thread's send to mine until the WM_QUIT posted by SendToEachOther
       makes GetMessageA answer 0. */
    while (GetMessageA(&msg, NULL, 0, 0) > 0)
        DispatchMessageA(&msg);
    DestroyWindow(sender->mine);
    return 0;
}

static void SendToEachOther(void)
{
    HWND mine = MakeWindow();
    CHECK(mine != NULL, "window-of-main-thread");
    Sender peer = {0};
    peer.theirs = mine;
    peer.ready = CreateEventA(NULL, TRUE, FALSE, NULL);
    peer.go = CreateEventA(NULL, TRUE, FALSE, NULL);
    DWORD peerId;
    HANDLE thread = CreateThread(NULL, 0, PeerThread, &peer, 0, &peerId);
    WaitForSingleObject(peer.ready, INFINITE);
    SetEvent(peer.go);
    /* Both sends are in flight at once. The peer's procedure answers wParam 1 as 0x1001 + peerId *
       0x10000. */
    LRESULT answer = SendMessageA(peer.mine, WM_PING, 1, 0);
    CHECK_EQ(answer, 0x1001 + peerId * 0x10000, "cross-thread-send-returns-the-receivers-value");
    /* The peer's send waits for this thread, which answers in its own
       sends and waits. */
    DWORD waited = WAIT_TIMEOUT;
    /* Polls for up to 5 seconds. PeekMessageA lets the peer's pending send to mine be handled
       here, and answer turns nonzero once that send returns. */
    for (DWORD start = GetTickCount(); waited == WAIT_TIMEOUT && qintest_within(start, 5000);) {
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        if (peer.answer)
            waited = WAIT_OBJECT_0;
        else
            Sleep(10);
    }
    CHECK_EQ(peer.answer, 0x1002 + GetCurrentThreadId() * 0x10000, "both-sends-complete");
    /* WM_QUIT ends the peer's GetMessageA loop so it can destroy its window and exit. */
    PostThreadMessageA(peerId, WM_QUIT, 0, 0);
    CHECK_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0, "peer-ends");
    CloseHandle(thread);
    DestroyWindow(mine);
}

/* --- A GetMessage whose filter takes nothing ------------------------------- */

typedef struct {
    HANDLE ready;
    MSG got;
    BOOL result;
} Getter;

static DWORD WINAPI FilteredGetter(LPVOID argument)
{
    Getter *getter = (Getter *)argument;
    MSG msg;
    PeekMessageA(&msg, NULL, 0, 0, PM_NOREMOVE); /* makes the queue */
    SetEvent(getter->ready);
    /* Only WM_WANTED passes this filter, so the two WM_UNWANTED posts must leave the call waiting. */
    getter->result = GetMessageA(&getter->got, NULL, WM_WANTED, WM_WANTED);
    return 0;
}

/* Kernel plus user time, in 100-nanosecond units; all ones if the times cannot be read. */
static ULONGLONG CpuTime(HANDLE thread)
{
    FILETIME creation, exit, kernel, user;
    if (!GetThreadTimes(thread, &creation, &exit, &kernel, &user))
        return ~0ull;
    return ((ULONGLONG)kernel.dwHighDateTime << 32 | kernel.dwLowDateTime) +
           ((ULONGLONG)user.dwHighDateTime << 32 | user.dwLowDateTime);
}

static void FilteredGetMessageSleeps(void)
{
    Getter getter = {0};
    getter.ready = CreateEventA(NULL, TRUE, FALSE, NULL);
    DWORD id;
    HANDLE thread = CreateThread(NULL, 0, FilteredGetter, &getter, 0, &id);
    WaitForSingleObject(getter.ready, INFINITE);
    /* Gives the getter time to enter GetMessageA before the baseline is taken. */
    Sleep(100);
    ULONGLONG before = CpuTime(thread);
    PostThreadMessageA(id, WM_UNWANTED, 0, 0);
    PostThreadMessageA(id, WM_UNWANTED, 1, 0);
    /* The 500 ms wait must time out. used must stay under 1,000,000 units, which is 100 ms. */
    CHECK_EQ(WaitForSingleObject(thread, 500), WAIT_TIMEOUT, "filtered-getmessage-does-not-return");
    ULONGLONG used = CpuTime(thread) - before;
    /* 500 ms of spinning would show as hundreds of ms; a few wake-ups as almost nothing. */
    CHECK(used < 1000000, "filtered-getmessage-does-not-spin");
    if (used >= 1000000)
        qintest_check(0, "cpu-time-used", "100 ns units", (DWORD)used);
    /* The matching post must end the wait with the message and its wParam of 7. */
    PostThreadMessageA(id, WM_WANTED, 7, 8);
    CHECK_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0, "matching-post-ends-the-wait");
    CHECK(getter.result == TRUE && getter.got.message == WM_WANTED && getter.got.wParam == 7,
          "the-matching-message-is-taken");
    CloseHandle(thread);
}

/* --- Filters of PeekMessage ----------------------------------------------------------- */

static void Drain(void)
{
    /* Removes everything pending for this thread, for every window. */
    MSG msg;
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
        ;
}

static void PeekFilters(void)
{
    HWND window = MakeWindow();
    MSG msg;
    Drain();

    /* The quit code is 5. WM_QUIT is expected to pass a range that excludes it, but not a window
       filter or a PM_QS_INPUT filter. Removing it yields wParam 5. */
    PostQuitMessage(5);
    CHECK(PeekMessageA(&msg, NULL, WM_USER, WM_USER, PM_NOREMOVE) && msg.message == WM_QUIT,
          "quit-passes-every-range");
    CHECK(!PeekMessageA(&msg, window, 0, 0, PM_NOREMOVE), "quit-fails-a-window-filter");
    CHECK(!PeekMessageA(&msg, NULL, 0, 0, PM_NOREMOVE | PM_QS_INPUT), "quit-fails-a-qs-filter");
    CHECK(PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE) && msg.message == WM_QUIT && msg.wParam == 5, "quit-taken");

    PostMessageA(window, WM_USER + 1, 0, 0);
    PostMessageA(NULL, WM_USER + 2, 0, 0);
    /* (HWND)-1 selects only messages with no window. WM_USER + 2 is therefore taken even though
       WM_USER + 1 was posted first. */
    CHECK(PeekMessageA(&msg, (HWND)-1, 0, 0, PM_REMOVE) && msg.message == WM_USER + 2 && !msg.hwnd,
          "hwnd-minus-one-takes-thread-messages");
    CHECK(!PeekMessageA(&msg, (HWND)-1, 0, 0, PM_REMOVE), "hwnd-minus-one-leaves-window-messages");
    CHECK(PeekMessageA(&msg, window, 0, 0, PM_REMOVE) && msg.message == WM_USER + 1, "window-filter");

    PostMessageA(NULL, WM_USER + 3, 'A', 0);
    PostMessageA(NULL, WM_USER + 4, 'B', 0);
    /* The filtered removal takes 'B' out of order, and 'A' is still next for an unfiltered peek. */
    CHECK(PeekMessageA(&msg, NULL, WM_USER + 4, WM_USER + 4, PM_REMOVE) && msg.wParam == 'B', "filtered-removal");
    CHECK(PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE) && msg.wParam == 'A', "fifo-after-filtered-removal");

    /* Pointer motion for the window of the last message replaces it. */
    PostMessageA(window, WM_MOUSEMOVE, 0, MAKELPARAM(1, 1));
    /* Replaces the (1, 1) move because it is the last message queued for that window. The (3, 3)
       move follows another message, so the queue reads (2, 2), WM_USER + 7, (3, 3). */
    PostMessageA(window, WM_MOUSEMOVE, 0, MAKELPARAM(2, 2));
    PostMessageA(NULL, WM_USER + 7, 0, 0);
    PostMessageA(window, WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
    CHECK(PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE) && msg.message == WM_MOUSEMOVE && msg.lParam == MAKELPARAM(2, 2),
          "mouse-move-replaces-the-last-one");
    CHECK(PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE) && msg.message == WM_USER + 7, "other-messages-stay-between");
    CHECK(PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE) && msg.lParam == MAKELPARAM(3, 3),
          "mouse-move-after-another-message-is-kept");

    PostMessageA(window, WM_USER + 6, 0, 0);
    PostMessageA(window, WM_KEYDOWN, 'K', 0);
    /* PM_QS_INPUT reaches past WM_USER + 6 to the key. The PM_QS_POSTMESSAGE peek is expected to
       find nothing, and an unfiltered peek takes WM_USER + 6 first. */
    CHECK(PeekMessageA(&msg, NULL, 0, 0, PM_NOREMOVE | PM_QS_INPUT) && msg.message == WM_KEYDOWN,
          "qs-input-selects-keys");
    CHECK(!PeekMessageA(&msg, NULL, 0, 0, PM_NOREMOVE | PM_QS_POSTMESSAGE), "qs-postmessage-selects-nothing");
    CHECK(PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE) && msg.message == WM_USER + 6, "unfiltered-takes-the-first");
    Drain();
    DestroyWindow(window);
}

/* --- MsgWaitForMultipleObjects and PostThreadMessage -------------------------------------- */

typedef struct {
    /* event and ready are auto-reset. ready is set twice, once before each wait; results holds the
       answers of the two waits. */
    HANDLE event;
    HANDLE ready;
    DWORD results[2];
} Waiter;

static DWORD WINAPI MsgWaiter(LPVOID argument)
{
    Waiter *waiter = (Waiter *)argument;
    MSG msg;
    /* Gives the waiter a queue before it signals ready, so the PostThreadMessageA in Waits can
       succeed. */
    PeekMessageA(&msg, NULL, 0, 0, PM_NOREMOVE);
    SetEvent(waiter->ready);
    /* The post should wake this wait with WAIT_OBJECT_0 + 1. The post is then removed so it cannot
       wake the second wait, which must end on the event with WAIT_OBJECT_0. */
    waiter->results[0] = MsgWaitForMultipleObjects(1, &waiter->event, FALSE, 10000, QS_POSTMESSAGE);
    PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE);
    SetEvent(waiter->ready);
    waiter->results[1] = MsgWaitForMultipleObjects(1, &waiter->event, FALSE, 10000, QS_POSTMESSAGE);
    return 0;
}

/* Never calls a message function, so this thread has no queue to post to. */
static DWORD WINAPI Quiet(LPVOID argument)
{
    WaitForSingleObject((HANDLE)argument, INFINITE);
    return 0;
}

static void Waits(void)
{
    Waiter waiter = {0};
    waiter.event = CreateEventA(NULL, FALSE, FALSE, NULL);
    waiter.ready = CreateEventA(NULL, FALSE, FALSE, NULL);
    DWORD id;
    HANDLE thread = CreateThread(NULL, 0, MsgWaiter, &waiter, 0, &id);
    WaitForSingleObject(waiter.ready, INFINITE);
    /* Each 50 ms pause lets the waiter enter its wait before the post, and before the event is
       set. */
    Sleep(50);
    CHECK(PostThreadMessageA(id, WM_USER, 0, 0), "post-to-a-thread-with-a-queue");
    WaitForSingleObject(waiter.ready, INFINITE);
    Sleep(50);
    SetEvent(waiter.event);
    CHECK_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0, "waiter-ends");
    CHECK_EQ(waiter.results[0], WAIT_OBJECT_0 + 1, "msgwait-wakes-on-a-post");
    CHECK_EQ(waiter.results[1], WAIT_OBJECT_0, "msgwait-wakes-on-the-event");
    CloseHandle(thread);

    HANDLE stop = CreateEventA(NULL, TRUE, FALSE, NULL);
    HANDLE quiet = CreateThread(NULL, 0, Quiet, stop, 0, &id);
    SetLastError(0);
    /* Posting to a thread without a queue must fail with ERROR_INVALID_THREAD_ID (1444). */
    CHECK(!PostThreadMessageA(id, WM_USER, 0, 0), "post-to-a-thread-without-a-queue-fails");
    CHECK_EQ(GetLastError(), ERROR_INVALID_THREAD_ID, "error-1444");
    SetEvent(stop);
    WaitForSingleObject(quiet, 10000);
    CloseHandle(quiet);
}

void entry(void)
{
    WNDCLASSA wc = {0};
    wc.lpfnWndProc = AnsweringProc;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.lpszClassName = "ThreadsClass";
    /* Every window in this program uses this class and its answering procedure. */
    CHECK(RegisterClassA(&wc) != 0, "register-class");
    MSG msg;
    /* Checked before this thread has removed any message. */
    CHECK_EQ(GetMessagePos(), 0, "message-pos-before-any-removal");
    /* Gives this thread a queue before the sections below run. */
    PeekMessageA(&msg, NULL, 0, 0, PM_NOREMOVE);
    SendToEachOther();
    FilteredGetMessageSleeps();
    PeekFilters();
    Waits();
    qintest_finish();
}
