/* Bad input to the window functions: a destroyed window, HWND_BROADCAST,
   a pointer to arbitrary memory and NULL given to every function that
   takes a window; sizes no buffer has and buffers that are NULL given to
   the good window, and DCs of every kind to WindowFromDC; the runtime's
   own message posted with a foreign value;
   a queue posted full; a window procedure that faults inside
   DispatchMessage under the program's own handler. */
#include "../seh/sehtest.h"

#define WM_FAULT (WM_USER + 9)
#define WM_FLOOD (WM_USER + 7)

static HWND gMain;
static volatile LONG gInternalSeen;
static volatile LRESULT gInternalAnswer = -1;
static volatile LONG gPositionsSeen;

/* Window procedure shared by every test; the globals it updates are read by the tests after
   dispatching. */
static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    /* Deliberate write through a null pointer, so that dispatching WM_FAULT raises an access
       violation inside DispatchMessage. */
    if (message == WM_FAULT)
        *(volatile int *)0 = 1;
    if (message == WM_WINDOWPOSCHANGED)
        InterlockedIncrement(&gPositionsSeen);
    /* The default procedure runs for every message, before the special cases, so its answer to
       0x80000000 can be recorded; WM_USER's 0x77 then replaces whatever it returned. */
    LRESULT answer = DefWindowProcA(hwnd, message, wParam, lParam);
    /* 0x80000000 is treated here as the runtime's own message; the count and the default
       procedure's answer are kept for InternalMessageWithGarbage. */
    if (message == 0x80000000) {
        InterlockedIncrement(&gInternalSeen);
        gInternalAnswer = answer;
    }
    if (message == WM_USER)
        return 0x77;
    return answer;
}

/* --- Every function that takes a window ----------------------------------------- */

static HWND gBad;
/* Static, so DispatchMessageA sees every field other than hwnd and message as zero. */
static MSG gBadMsg;
static char gText[32];

/* Each wrapper casts its function's result to DWORD, so that the table below can compare every
   answer against one expected value. */
static DWORD Call_SendMessageA(void) { return SendMessageA(gBad, WM_USER, 0, 0); }
static DWORD Call_SendMessageW(void) { return SendMessageW(gBad, WM_USER, 0, 0); }
static DWORD Call_PostMessageA(void) { return PostMessageA(gBad, WM_USER + 1, 0, 0); }
static DWORD Call_DefWindowProcA(void) { return DefWindowProcA(gBad, WM_GETTEXTLENGTH, 0, 0); }
static DWORD Call_DefWindowProcW(void) { return DefWindowProcW(gBad, WM_GETTEXTLENGTH, 0, 0); }
static DWORD Call_DispatchMessageA(void)
{
    gBadMsg.hwnd = gBad;
    gBadMsg.message = WM_USER;
    return DispatchMessageA(&gBadMsg);
}
/* A NULL procedure as well as a bad window, so CallWindowProcA has nothing valid to call. */
static DWORD Call_CallWindowProcA(void) { return CallWindowProcA(NULL, gBad, WM_GETTEXTLENGTH, 0, 0); }
static DWORD Call_DestroyWindow(void) { return DestroyWindow(gBad); }
static DWORD Call_IsWindow(void) { return IsWindow(gBad); }
static DWORD Call_IsWindowEnabled(void) { return IsWindowEnabled(gBad); }
static DWORD Call_EnableWindow(void) { return EnableWindow(gBad, TRUE); }
static DWORD Call_GetWindowLongA(void) { return GetWindowLongA(gBad, GWL_STYLE); }
static DWORD Call_SetWindowLongA(void) { return SetWindowLongA(gBad, GWL_USERDATA, 5); }
static DWORD Call_GetParent(void) { return (DWORD)GetParent(gBad); }
/* SetParent is tried in both directions: the bad window as child here, and as the new parent of
   the good window next. */
static DWORD Call_SetParent(void) { return (DWORD)SetParent(gBad, gMain); }
static DWORD Call_SetParentTo(void) { return (DWORD)SetParent(gMain, gBad); }
static DWORD Call_GetAncestor(void) { return (DWORD)GetAncestor(gBad, GA_ROOT); }
static DWORD Call_IsChild(void) { return IsChild(gMain, gBad); }
static DWORD Call_GetWindow(void) { return (DWORD)GetWindow(gBad, GW_HWNDNEXT); }
static DWORD Call_GetWindowTextA(void) { return GetWindowTextA(gBad, gText, sizeof gText); }
static DWORD Call_SetWindowTextA(void) { return SetWindowTextA(gBad, "text"); }
static DWORD Call_GetClassNameA(void) { return GetClassNameA(gBad, gText, sizeof gText); }
static DWORD Call_GetClassLongA(void) { return GetClassLongA(gBad, GCW_ATOM); }
static DWORD Call_SetPropA(void) { return SetPropA(gBad, "p", (HANDLE)1); }
static DWORD Call_GetPropA(void) { return (DWORD)GetPropA(gBad, "p"); }
static DWORD Call_RemovePropA(void) { return (DWORD)RemovePropA(gBad, "p"); }
static DWORD Call_SetFocus(void) { return (DWORD)SetFocus(gBad); }
static DWORD Call_SetForegroundWindow(void) { return SetForegroundWindow(gBad); }
static DWORD Call_SetActiveWindow(void) { return (DWORD)SetActiveWindow(gBad); }
/* The process out-parameter starts at a sentinel; any write to it turns the result into
   0x12345678, which matches no expected entry, so the write counts as a failure. */
static DWORD Call_GetWindowThreadProcessId(void)
{
    DWORD process = 0x5A5A;
    DWORD thread = GetWindowThreadProcessId(gBad, &process);
    return process == 0x5A5A ? thread : 0x12345678;
}
static DWORD Call_InvalidateRect(void) { return InvalidateRect(gBad, NULL, FALSE); }
static DWORD Call_UpdateWindow(void) { return UpdateWindow(gBad); }
static DWORD Call_GetUpdateRect(void)
{
    RECT rect;
    return GetUpdateRect(gBad, &rect, FALSE);
}
static DWORD Call_ChildWindowFromPointEx(void)
{
    POINT point = {1, 1};
    return (DWORD)ChildWindowFromPointEx(gBad, point, 0);
}
static DWORD Call_SetCapture(void) { return (DWORD)SetCapture(gBad); }
/* Creating a child whose parent is the bad window must fail and return no handle. */
static DWORD Call_CreateChild(void)
{
    return (DWORD)CreateWindowExA(0, "BadClass", "child", WS_CHILD, 0, 0, 10, 10, gBad, NULL, NULL, NULL);
}

#define ANY 0xA5A5A5A5 /* the NULL case answers otherwise, and is not judged */
/* failure is judged for a freed, broadcast or arbitrary handle, forNull for NULL; for example
   PostMessageA fails on a bad window but succeeds for NULL, which posts to the thread's queue. */
static const struct {
    const char *name;
    DWORD (*call)(void);
    DWORD failure;
    DWORD forNull;
} kFunctions[] = {
    {"SendMessageA", Call_SendMessageA, 0, 0},
    {"SendMessageW", Call_SendMessageW, 0, 0},
    {"PostMessageA", Call_PostMessageA, FALSE, TRUE},
    {"DefWindowProcA", Call_DefWindowProcA, 0, 0},
    {"DefWindowProcW", Call_DefWindowProcW, 0, 0},
    {"DispatchMessageA", Call_DispatchMessageA, 0, 0},
    {"CallWindowProcA", Call_CallWindowProcA, 0, 0},
    {"DestroyWindow", Call_DestroyWindow, FALSE, FALSE},
    {"IsWindow", Call_IsWindow, FALSE, TRUE},
    {"IsWindowEnabled", Call_IsWindowEnabled, FALSE, FALSE},
    {"EnableWindow", Call_EnableWindow, FALSE, FALSE},
    {"GetWindowLongA", Call_GetWindowLongA, 0, 0},
    {"SetWindowLongA", Call_SetWindowLongA, 0, 0},
    {"GetParent", Call_GetParent, 0, 0},
    {"SetParent", Call_SetParent, 0, 0},
    {"SetParent-to", Call_SetParentTo, 0, 0},
    {"GetAncestor", Call_GetAncestor, 0, 0},
    {"IsChild", Call_IsChild, FALSE, FALSE},
    {"GetWindow", Call_GetWindow, 0, 0},
    {"GetWindowTextA", Call_GetWindowTextA, 0, 0},
    {"SetWindowTextA", Call_SetWindowTextA, FALSE, FALSE},
    {"GetClassNameA", Call_GetClassNameA, 0, 0},
    {"GetClassLongA", Call_GetClassLongA, 0, 0},
    {"SetPropA", Call_SetPropA, FALSE, FALSE},
    {"GetPropA", Call_GetPropA, 0, 0},
    {"RemovePropA", Call_RemovePropA, 0, 0},
    {"SetFocus", Call_SetFocus, 0, 0},
    {"SetForegroundWindow", Call_SetForegroundWindow, FALSE, FALSE},
    {"SetActiveWindow", Call_SetActiveWindow, 0, 0},
    {"GetWindowThreadProcessId", Call_GetWindowThreadProcessId, 0xFFFFFFFF, 0xFFFFFFFF},
    {"InvalidateRect", Call_InvalidateRect, FALSE, TRUE},
    {"UpdateWindow", Call_UpdateWindow, FALSE, FALSE},
    {"GetUpdateRect", Call_GetUpdateRect, FALSE, FALSE},
    {"ChildWindowFromPointEx", Call_ChildWindowFromPointEx, 0, 0},
    {"SetCapture", Call_SetCapture, 0, ANY},
    {"CreateWindowEx-child-of", Call_CreateChild, 0, ANY},
};

/* Removes queued messages without dispatching them, so what one test posted, such as
   PostMessageA's WM_USER + 1 to NULL, never reaches a later test. */
static void Drain(void)
{
    MSG msg;
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
        ;
}

static void EveryFunctionRefusesBadWindows(void)
{
    /* Created and destroyed at once, so its handle no longer names a window. */
    HWND freed = CreateWindowExA(0, "BadClass", "freed", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, NULL, NULL, NULL, NULL);
    DestroyWindow(freed);
    /* Memory that is no window but reads like one. */
    static DWORD arbitrary[64];
    /* Filled with a fixed non-zero pattern, so the memory has no zero fields a function could take
       as an empty window. */
    for (int i = 0; i < 64; ++i)
        arbitrary[i] = 0x41414141;
    static const struct {
        const char *name;
        HWND hwnd;
    } kBad[] = {
        {"freed", NULL}, {"broadcast", (HWND)0xFFFF}, {"arbitrary", (HWND)arbitrary}, {"null", NULL},
    };
    /* Row 0's handle is only known at run time, so it is taken from freed rather than from the
       static table. */
    for (unsigned b = 0; b < 4; ++b) {
        gBad = b == 0 ? freed : kBad[b].hwnd;
        /* A NULL handle switches every function to its forNull column. */
        int isNull = gBad == NULL;
        int failures = 0;
        for (unsigned f = 0; f < sizeof kFunctions / sizeof kFunctions[0]; ++f) {
            DWORD expected = isNull ? kFunctions[f].forNull : kFunctions[f].failure;
            DWORD result = kFunctions[f].call();
            /* ANY skips judging; any other mismatch is counted and printed with the function's
               name and its answer in hex. */
            if (expected == ANY || result == expected)
                continue;
            ++failures;
            qintest_write("  ");
            qintest_write(kBad[b].name);
            qintest_write(" to ");
            qintest_write(kFunctions[f].name);
            qintest_write(" answered ");
            qintest_write_hex(result);
            qintest_write("\n");
        }
        /* Clears anything the calls posted before the next bad handle is tried. */
        Drain();
        qintest_check(failures == 0, kBad[b].name, "functions answered other than their failure value",
                      (DWORD)failures);
    }
    /* After all four handle kinds, the real window must still reach Proc and get its 0x77. */
    CHECK_EQ(SendMessageA(gMain, WM_USER, 0, 0), 0x77, "the-good-window-still-answers");
}

/* --- Sizes and buffers given to the good window --------------------------------------- */

static WCHAR gWide[32];
static HDC gMemoryDC;

/* Sizes far past the 32-element buffers: the answer must be the class name's real length, 8 for
   "BadClass", with nothing written beyond it. */
static DWORD Call_GetClassNameWHuge(void) { return GetClassNameW(gMain, gWide, 0x7FFFFFF0); }
static DWORD Call_GetClassNameWHugeNoWindow(void) { return GetClassNameW((HWND)0x12345678, gWide, 0x7FFFFFF0); }
static DWORD Call_GetClassNameAHuge(void) { return GetClassNameA(gMain, gText, 0x7FFFFFF0); }
/* A negative size must write nothing and answer 0. */
static DWORD Call_GetClassNameWNegative(void) { return GetClassNameW(gMain, gWide, -5); }
/* A size of 100 with a NULL buffer in lParam must be refused with 0, not written through. */
static DWORD Call_DefGetTextANull(void) { return DefWindowProcA(gMain, WM_GETTEXT, 100, 0); }
static DWORD Call_DefGetTextWNull(void) { return DefWindowProcW(gMain, WM_GETTEXT, 100, 0); }
static DWORD Call_SendGetTextNull(void) { return SendMessageA(gMain, WM_GETTEXT, 100, 0); }
/* The answer 4 is the length of the title "main" given to gMain in entry. */
static DWORD Call_DefGetTextWHuge(void) { return DefWindowProcW(gMain, WM_GETTEXT, 0x7FFFFFF0, (LPARAM)gWide); }
/* A DC from GetDC on gMain must map back to gMain. */
static DWORD Call_WindowFromOwnDC(void)
{
    HDC dc = GetDC(gMain);
    HWND found = WindowFromDC(dc);
    ReleaseDC(gMain, dc);
    return (DWORD)found;
}
static DWORD Call_WindowFromScreenDC(void)
{
    HDC dc = GetDC(NULL);
    HWND found = WindowFromDC(dc);
    ReleaseDC(NULL, dc);
    return (DWORD)found;
}
static DWORD Call_WindowFromMemoryDC(void) { return (DWORD)WindowFromDC(gMemoryDC); }
/* A value that is no DC at all must map to no window. */
static DWORD Call_WindowFromNoDC(void) { return (DWORD)WindowFromDC((HDC)0x41414141); }

/* Each answers as Windows would, without a fault and without taking the
   size at its word; the window still answers afterwards. */
static void SizesAndBuffers(void)
{
    gMemoryDC = CreateCompatibleDC(NULL);
    /* Not static, because the own-DC row's answer is gMain's handle, known only at run time. */
    const struct {
        const char *name;
        DWORD (*call)(void);
        DWORD answer;
    } kCases[] = {
        {"class-name-w-huge-size", Call_GetClassNameWHuge, 8},
        {"class-name-w-huge-size-no-window", Call_GetClassNameWHugeNoWindow, 0},
        {"class-name-a-huge-size", Call_GetClassNameAHuge, 8},
        {"class-name-w-negative-size", Call_GetClassNameWNegative, 0},
        {"default-get-text-a-null-buffer", Call_DefGetTextANull, 0},
        {"default-get-text-w-null-buffer", Call_DefGetTextWNull, 0},
        {"sent-get-text-null-buffer", Call_SendGetTextNull, 0},
        {"default-get-text-w-huge-size", Call_DefGetTextWHuge, 4},
        {"window-from-own-dc", Call_WindowFromOwnDC, (DWORD)gMain},
        {"window-from-screen-dc", Call_WindowFromScreenDC, 0},
        {"window-from-memory-dc", Call_WindowFromMemoryDC, 0},
        {"window-from-no-dc", Call_WindowFromNoDC, 0},
    };
    for (unsigned i = 0; i < sizeof kCases / sizeof kCases[0]; ++i) {
        DWORD answer = kCases[i].call();
        qintest_check(answer == kCases[i].answer, kCases[i].name, "answered", answer);
    }
    /* Checks the buffer's contents as well, since the earlier huge-size calls judged only the
       returned length. */
    CHECK(GetClassNameW(gMain, gWide, 0x7FFFFFF0) == 8 && qintest_same_wide(gWide, L"BadClass"),
          "class-name-w-written");
    DeleteDC(gMemoryDC);
    CHECK_EQ(SendMessageA(gMain, WM_USER, 0, 0), 0x77, "the-window-still-answers-after-sizes");
}

/* --- The runtime's own message with a foreign value -------------------------------- */

static void InternalMessageWithGarbage(void)
{
    /* Drain first, so only the two messages posted below are dispatched and counted. */
    Drain();
    gPositionsSeen = 0;
    /* Static, so its contents can be checked after dispatch to show that the pointer passed as
       lParam was neither written nor freed. */
    static DWORD garbage[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    CHECK(PostMessageA(gMain, 0x80000000, 0, 0xDEADBEEF), "internal-posted-with-garbage");
    CHECK(PostMessageA(gMain, 0x80000000, 0, (LPARAM)garbage), "internal-posted-with-a-pointer");
    MSG msg;
    /* Dispatching is what takes the messages to Proc, which counts them. */
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
        DispatchMessageA(&msg);
    /* Both posts, the plain value and the pointer, must reach Proc: gInternalSeen reaches 2. */
    CHECK_EQ(gInternalSeen, 2, "internal-reaches-the-procedure");
    CHECK_EQ(gInternalAnswer, 0, "internal-ignored-by-the-default-procedure");
    /* A default procedure that took the message as a position change would raise gPositionsSeen
       through WM_WINDOWPOSCHANGED. */
    CHECK_EQ(gPositionsSeen, 0, "no-position-change-made-of-it");
    CHECK(garbage[0] == 1 && garbage[7] == 8, "nothing-written-or-freed");
}

/* --- A queue posted full -------------------------------------------------------------- */

static void QueueFills(void)
{
    Drain();
    /* 0xFFFFFFFF in firstRefused means no post has been refused yet. */
    DWORD accepted = 0, firstRefused = 0xFFFFFFFF, error = 0, refusedLater = 0;
    /* Twice the expected limit: 10000 accepted, post 10000 refused first, and the other 20000 -
       10000 - 1 = 9999 refused later. */
    for (DWORD i = 0; i < 20000; ++i) {
        if (PostMessageA(gMain, WM_FLOOD, i, 0)) {
            ++accepted;
            continue;
        }
        if (firstRefused == 0xFFFFFFFF) {
            firstRefused = i;
            error = GetLastError();
        } else {
            ++refusedLater;
        }
    }
    CHECK_EQ(accepted, 10000, "ten-thousand-accepted");
    CHECK_EQ(firstRefused, 10000, "the-ten-thousand-and-first-refused");
    CHECK_EQ(error, ERROR_NOT_ENOUGH_QUOTA, "refused-with-1816");
    CHECK_EQ(refusedLater, 9999, "the-rest-refused");
    MSG msg;
    DWORD expected = 0, inOrder = 1;
    /* Only WM_FLOOD is read back; wParam carries each post's index, so it must run 0, 1, 2 … 9999
       in step with expected. */
    while (PeekMessageA(&msg, gMain, WM_FLOOD, WM_FLOOD, PM_REMOVE)) {
        if (msg.wParam != expected)
            inOrder = 0;
        ++expected;
    }
    CHECK(inOrder && expected == 10000, "the-first-ten-thousand-arrive-in-order");
    /* Once the queue has been read empty, a post must be accepted again. */
    CHECK(PostMessageA(gMain, WM_FLOOD, 0, 0), "posting-works-once-read");
    Drain();
}

/* --- A procedure that faults inside DispatchMessage -------------------------------------- */

static MSG gFaulting;
/* Takes no arguments, so the message to dispatch is passed through the static gFaulting. */
static GUARDED void DispatchFaulting(void)
{
    DispatchMessageA(&gFaulting);
}

/* Posts from a second thread, so a queue lock left held by the fault would block it and the wait
   below would time out. */
static DWORD WINAPI PostFromAnotherThread(LPVOID unused)
{
    (void)unused;
    PostMessageA(gMain, WM_USER + 3, 33, 0);
    return 0;
}

static void FaultInAProcedureIsCaught(void)
{
    /* Drain first, so the WM_FAULT peeked below is the one posted here. */
    Drain();
    PostMessageA(gMain, WM_FAULT, 0, 0);
    CHECK(PeekMessageA(&gFaulting, gMain, WM_FAULT, WM_FAULT, PM_REMOVE), "faulting-message-taken");
    /* run_caught must report the fault as caught, and seen.code must then hold the access
       violation raised in Proc. */
    CHECK(run_caught(DispatchFaulting), "fault-caught-by-the-programs-handler");
    CHECK_EQ(seen.code, EXCEPTION_ACCESS_VIOLATION, "access-violation-seen");
    /* Another thread can still post: no queue lock was left held. */
    HANDLE thread = CreateThread(NULL, 0, PostFromAnotherThread, NULL, 0, NULL);
    /* Ten seconds at most for the other thread to post and end. */
    CHECK_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0, "other-thread-posts-after-the-fault");
    CloseHandle(thread);
    MSG msg;
    /* The other thread's message, with its wParam of 33, must still be readable from this thread's
       queue. */
    CHECK(PeekMessageA(&msg, gMain, WM_USER + 3, WM_USER + 3, PM_REMOVE) && msg.wParam == 33, "the-loop-goes-on");
    CHECK_EQ(SendMessageA(gMain, WM_USER, 0, 0), 0x77, "the-window-still-answers");
}

void entry(void)
{
    /* Zeroed, so every class field but the procedure and the name is left at its default. */
    WNDCLASSA wc = {0};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = "BadClass";
    CHECK(RegisterClassA(&wc) != 0, "register-class");
    /* The title "main" is what the huge-size WM_GETTEXT case measures as 4. */
    gMain = CreateWindowExA(0, "BadClass", "main", WS_OVERLAPPEDWINDOW, 50, 50, 300, 200, NULL, NULL, NULL, NULL);
    CHECK(gMain != NULL, "window-made");
    /* Run in this order on one window, each test after the first relying on the window still
       answering as the one before leaves it. */
    EveryFunctionRefusesBadWindows();
    SizesAndBuffers();
    InternalMessageWithGarbage();
    QueueFills();
    FaultInAProcedureIsCaught();
    DestroyWindow(gMain);
    qintest_finish();
}
