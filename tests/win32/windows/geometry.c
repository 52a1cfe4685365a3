/* Window geometry and visibility: show commands, SetWindowPos flags,
   SC_MAXIMIZE, point conversions, rectangles, placement and window info,
   bad input, and the update rectangle behind WM_PAINT. After the steps
   that change what the host shows, the driver script (geometry.script)
   records the host window (frame, visibility, title), which is compared
   with geometry.records. */
#include "driverstep.h"

/* The window under test and the visible window whose title names each step for the driver. */
static HWND gWindow, gOther;
/* WM_SHOWWINDOW, WM_WINDOWPOSCHANGING and WM_WINDOWPOSCHANGED reaching gWindow, in order, up to 32
   entries. */
static UINT gSeen[32];
static int gSeenCount;
/* When nonzero, every WM_WINDOWPOSCHANGING of any window of the class has its cx rewritten to this
   width. */
static int gWidenTo;
/* 0xFFFF means no WM_SIZE has come since the sentinel was last set. */
static WPARAM gLastSizeType = 0xFFFF;

static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (hwnd == gWindow && gSeenCount < 32 &&
        (message == WM_SHOWWINDOW || message == WM_WINDOWPOSCHANGING || message == WM_WINDOWPOSCHANGED))
        gSeen[gSeenCount++] = message;
    if (hwnd == gWindow && message == WM_SIZE)
        gLastSizeType = wParam;
    /* The width is changed in the WINDOWPOS before it returns, so the change applies to the move
       being made. */
    if (message == WM_WINDOWPOSCHANGING && gWidenTo)
        ((WINDOWPOS *)lParam)->cx = gWidenTo;
    /* Only gOther counts the script's Space answers, because driverstep_record names steps in its
       title. */
    if (hwnd == gOther)
        driverstep_key(message, wParam);
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

/* The host shows the step's result: the other window takes the step's
   name as its title, the script records the host window and answers with
   Space. */
static void Record(const char *step)
{
    driverstep_record(gOther, step);
}

static void Forget(void)
{
    gSeenCount = 0;
}

/* Checks the exact sequence since the last Forget: two messages in order, one, or none when both
   arguments are zero. */
static int Sent(UINT first, UINT second)
{
    if (second)
        return gSeenCount == 2 && gSeen[0] == first && gSeen[1] == second;
    if (first)
        return gSeenCount == 1 && gSeen[0] == first;
    return gSeenCount == 0;
}

static int Width(HWND hwnd)
{
    RECT rect;
    GetWindowRect(hwnd, &rect);
    return rect.right - rect.left;
}

static void ShowCommands(void)
{
    const struct {
        const char *name;
        int command;
        BOOL visibleAfter;
        const char *record;
    } rows[] = {
        {"sw-hide-hides", SW_HIDE, FALSE, NULL},
        {"sw-restore-shows", SW_RESTORE, TRUE, "step 2"},
        {"sw-hide-again", SW_HIDE, FALSE, NULL},
        {"sw-showmaximized-shows", SW_SHOWMAXIMIZED, TRUE, NULL},
        {"sw-minimize-hides", SW_MINIMIZE, FALSE, "step 3"},
        {"sw-shownoactivate-shows", SW_SHOWNOACTIVATE, TRUE, NULL},
        {"sw-hide-third", SW_HIDE, FALSE, NULL},
        {"sw-showna-shows", SW_SHOWNA, TRUE, "step 4"},
        {"sw-show-keeps-it-shown", SW_SHOW, TRUE, NULL},
    };
    /* For each row, ShowWindow must return the old visibility, leave the expected visibility and
       send exactly WM_SHOWWINDOW then WM_WINDOWPOSCHANGED, even when the window was already shown. */
    for (unsigned i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        BOOL before = IsWindowVisible(gWindow);
        Forget();
        BOOL previous = ShowWindow(gWindow, rows[i].command);
        BOOL after = IsWindowVisible(gWindow) != 0;
        /* The two values are negated so that any nonzero return matches TRUE. */
        qintest_check(!previous == !before && after == rows[i].visibleAfter &&
                          Sent(WM_SHOWWINDOW, WM_WINDOWPOSCHANGED),
                      rows[i].name, "visibility or messages", (DWORD)after);
        /* Only some rows stop for the driver to record how the host shows the window. */
        if (rows[i].record)
            Record(rows[i].record);
    }
    /* SW_RESTORE is kept as SW_SHOW (5): a resize then reports the size
       type show state 5 gives (3), not SIZE_RESTORED (0). */
    ShowWindow(gWindow, SW_SHOWNORMAL);
    ShowWindow(gWindow, SW_RESTORE);
    /* The sentinel is reset so the check sees only the WM_SIZE sent by the resize on the next
       line. */
    gLastSizeType = 0xFFFF;
    SetWindowPos(gWindow, NULL, 0, 0, 310, 200, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    CHECK_EQ(gLastSizeType, 3, "sw-restore-stores-5");
    /* Puts the window back to 300 by 200 for the steps that follow. */
    SetWindowPos(gWindow, NULL, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    /* 0x4321 is not a window handle made by this program, so it stands for a handle that does not
       exist. */
    CHECK(!ShowWindow(NULL, SW_SHOW) && !ShowWindow((HWND)0x4321, SW_SHOW), "show-refuses-bad-handles");
    CHECK(!IsWindowVisible(NULL) && !IsWindowVisible((HWND)0x4321), "visible-refuses-bad-handles");
}

static void PlacingFlags(void)
{
    Forget();
    /* With no size, move or z-order change, SetWindowPos still sends WM_WINDOWPOSCHANGING but not
       WM_WINDOWPOSCHANGED. */
    CHECK(SetWindowPos(gWindow, NULL, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE) &&
              Sent(WM_WINDOWPOSCHANGING, 0),
          "no-size-move-zorder-sends-only-changing");
    Forget();
    /* Adding SWP_NOSENDCHANGING drops the one message left, so no message at all reaches the
       procedure. */
    SetWindowPos(gWindow, NULL, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOSENDCHANGING | SWP_NOACTIVATE);
    CHECK(Sent(0, 0), "no-send-changing-sends-nothing");
    Forget();
    /* The call asks for 250 pixels but the procedure rewrites it to 333, while position 120,110
       and height 180 are kept. */
    gWidenTo = 333;
    SetWindowPos(gWindow, NULL, 120, 110, 250, 180, SWP_NOZORDER | SWP_NOACTIVATE);
    /* Cleared at once, because the hook rewrites every window's width, and the later moves must
       keep their own sizes. */
    gWidenTo = 0;
    CHECK(Sent(WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED) && Width(gWindow) == 333, "cx-changed-in-changing-applies");
    RECT rect;
    CHECK(GetWindowRect(gWindow, &rect) && rect.left == 120 && rect.top == 110 && rect.bottom - rect.top == 180,
          "window-rect-follows-set-window-pos");
    Record("step 5");
    /* 140 left plus 300 wide gives the right edge 440. */
    CHECK(MoveWindow(gWindow, 140, 130, 300, 200, TRUE) && GetWindowRect(gWindow, &rect) && rect.left == 140 &&
              rect.right == 440,
          "move-window");
    Record("step 6");
    CHECK(SetWindowPos(gWindow, NULL, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE |
                                                       SWP_HIDEWINDOW) &&
              !IsWindowVisible(gWindow),
          "swp-hidewindow-hides");
    Record("step 7");
    CHECK(SetWindowPos(gWindow, NULL, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE |
                                                       SWP_SHOWWINDOW) &&
              IsWindowVisible(gWindow),
          "swp-showwindow-shows");
    /* Record retitles only gOther, so this new title stays on gWindow for the host to record at
       step 8. */
    CHECK(SetWindowTextA(gWindow, "Geometry renamed"), "retitled");
    Record("step 8");
    CHECK(!SetWindowPos(NULL, NULL, 0, 0, 1, 1, 0) && !SetWindowPos((HWND)0x4321, NULL, 0, 0, 1, 1, 0),
          "set-window-pos-refuses-bad-handles");
}

/* SC_MAXIMIZE through either default procedure: the window takes the
   whole main screen from its top left corner and hears of its new size;
   the host window follows (step 9). */
static void Maximizing(void)
{
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    const struct {
        const char *name;
        int wide;
    } rows[] = {{"sc-maximize-narrow", 0}, {"sc-maximize-wide", 1}};
    for (unsigned i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        /* Each row starts from the same small window at 30,40, so a maximize that did nothing
           would fail the rectangle check. */
        SetWindowPos(gWindow, NULL, 30, 40, 200, 100, SWP_NOZORDER | SWP_NOACTIVATE);
        gLastSizeType = 0xFFFF;
        /* The wide row runs the same system command through DefWindowProcW, to show that both
           default procedures maximize. */
        if (rows[i].wide)
            DefWindowProcW(gWindow, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
        else
            DefWindowProcA(gWindow, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
        RECT rect;
        qintest_check(GetWindowRect(gWindow, &rect) && rect.left == 0 && rect.top == 0 && rect.right == width &&
                          rect.bottom == height && gLastSizeType != 0xFFFF,
                      rows[i].name, "width", (DWORD)(rect.right - rect.left));
    }
    Record("step 9");
    /* Returns to the size and place of step 6 for the conversions and placement checks that
       follow. */
    MoveWindow(gWindow, 140, 130, 300, 200, TRUE);
}

static void Conversions(void)
{
    POINT point = {17, 23};
    /* The client area's origin lies somewhere on the screen other than 0,0, so the converted point
       must change. */
    CHECK(ClientToScreen(gWindow, &point) && (point.x != 17 || point.y != 23), "client-to-screen-moves");
    CHECK(ScreenToClient(gWindow, &point) && point.x == 17 && point.y == 23, "round-trip-returns");
    RECT client;
    CHECK(GetClientRect(gWindow, &client) && client.left == 0 && client.top == 0 && client.right > 0,
          "client-rect-at-origin");
    RECT adjusted = {0, 0, 100, 100};
    /* The test expects the width to stay 100, with no side borders, and only the caption height to
       be added. */
    CHECK(AdjustWindowRectEx(&adjusted, WS_OVERLAPPEDWINDOW, FALSE, 0) && adjusted.right - adjusted.left == 100 &&
              adjusted.bottom - adjusted.top == 100 + GetSystemMetrics(SM_CYCAPTION),
          "adjust-adds-the-caption");
    POINT points[2] = {{5, 6}, {7, 8}};
    POINT origin = {0, 0};
    /* The screen position of the client origin is the offset MapWindowPoints must add to each
       point. */
    ClientToScreen(gWindow, &origin);
    /* The return packs the offset into one value: x in the low word and y in the high word, so an
       origin at 150,170 gives 150 + 170 * 65536 = 11141270. */
    int moved = MapWindowPoints(gWindow, NULL, points, 2);
    CHECK(points[0].x == 5 + origin.x && points[1].y == 8 + origin.y &&
              moved == (int)((origin.x & 0xFFFF) | (origin.y << 16)),
          "map-points-to-the-screen");
    /* The error is cleared first, so the check sees the 0xFFFFFFFF that the failing mapping sets
       and not an older value. */
    SetLastError(0);
    CHECK(MapWindowPoints(gWindow, gOther, points, 2) == 0 && GetLastError() == 0xFFFFFFFF,
          "map-between-two-windows-fails");
    /* A refused conversion must leave the point as it was. */
    POINT untouched = {1, 2};
    CHECK(!ClientToScreen((HWND)0x4321, &untouched) && untouched.x == 1, "convert-refuses-bad-handle");
    CHECK(!ClientToScreen(gWindow, NULL) && !ScreenToClient(gWindow, NULL), "convert-refuses-null-point");
    CHECK(!GetWindowRect(gWindow, NULL) && !GetClientRect(gWindow, NULL) && !AdjustWindowRectEx(NULL, 0, 0, 0),
          "rects-refuse-null");
    RECT kept = {9, 9, 9, 9};
    CHECK(!GetWindowRect((HWND)0x4321, &kept) && kept.left == 9, "window-rect-refuses-bad-handle");
}

static void PlacementAndInfo(void)
{
    WINDOWPLACEMENT placement;
    /* The test expects WINDOWPLACEMENT to be 44 bytes, and only that length is accepted. */
    placement.length = sizeof placement;
    RECT rect;
    GetWindowRect(gWindow, &rect);
    /* The normal position must match the current window rectangle, and ptMinPosition.x is expected
       to be -1. */
    CHECK(placement.length == 44 && GetWindowPlacement(gWindow, &placement) &&
              placement.rcNormalPosition.left == rect.left && placement.rcNormalPosition.bottom == rect.bottom &&
              placement.ptMinPosition.x == -1,
          "placement-of-length-44");
    placement.length = 0;
    CHECK(!GetWindowPlacement(gWindow, &placement), "placement-of-length-0-fails");
    CHECK(!GetWindowPlacement(gWindow, NULL), "placement-null-fails");
    WINDOWINFO info;
    info.cbSize = sizeof info;
    /* The window has no border width, and its client rectangle is expected to start at 0. */
    CHECK(info.cbSize == 60 && GetWindowInfo(gWindow, &info) && info.wCreatorVersion == 0x0100 &&
              info.cxWindowBorders == 0 && info.rcWindow.left == rect.left && info.rcClient.left == 0,
          "window-info-of-size-60");
    /* One byte short of the 60-byte size is refused. */
    info.cbSize = 59;
    CHECK(!GetWindowInfo(gWindow, &info) && !GetWindowInfo(gWindow, NULL), "window-info-refusals");
    CHECK(!IsIconic(NULL) && !IsIconic((HWND)0x4321), "iconic-refuses-bad-handles");
}

/* Two invalidations before the queue is read: one WM_PAINT, whose update
   rectangle covers both, and none after ValidateRect. */
static void Painting(void)
{
    MSG msg;
    /* Clears any pending update and removes any queued WM_PAINT, so the count below starts from
       nothing. */
    ValidateRect(gWindow, NULL);
    while (PeekMessageA(&msg, gWindow, WM_PAINT, WM_PAINT, PM_REMOVE))
        ;
    RECT a = {10, 10, 20, 20}, b = {50, 40, 60, 45};
    /* FALSE leaves the background alone, so only the update rectangle is tested. */
    InvalidateRect(gWindow, &a, FALSE);
    InvalidateRect(gWindow, &b, FALSE);
    int paints = 0;
    /* Removing the WM_PAINT does not validate the window, so GetUpdateRect below still finds the
       area to paint. */
    while (PeekMessageA(&msg, gWindow, WM_PAINT, WM_PAINT, PM_REMOVE))
        ++paints;
    RECT update;
    /* The update rectangle is the box around both: left and top from a (10,10), right and bottom
       from b (60,45). */
    CHECK(paints == 1 && GetUpdateRect(gWindow, &update, FALSE) && update.left == 10 && update.top == 10 &&
              update.right == 60 && update.bottom == 45,
          "two-invalidations-one-paint-covering-both");
    ValidateRect(gWindow, NULL);
    CHECK(!GetUpdateRect(gWindow, &update, FALSE), "validated-window-has-nothing-to-paint");
    /* Pumps every message for one second and counts any WM_PAINT for gWindow that comes after
       validation. */
    DWORD start = GetTickCount();
    int later = 0;
    while (GetTickCount() - start < 1000) {
        MsgWaitForMultipleObjects(0, NULL, FALSE, 100, QS_ALLINPUT);
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
            later += msg.message == WM_PAINT && msg.hwnd == gWindow;
    }
    CHECK_EQ(later, 0, "no-paint-after-validate");
}

void entry(void)
{
    /* The three windows share this class and so Proc; gWindow starts hidden, while gOther is
       visible because it carries the step names. */
    WNDCLASSA windowClass = {0};
    windowClass.lpfnWndProc = Proc;
    windowClass.lpszClassName = "GeometryClass";
    RegisterClassA(&windowClass);
    gWindow = CreateWindowExA(0, "GeometryClass", "Geometry", WS_OVERLAPPEDWINDOW, 100, 100, 300, 200, NULL, NULL,
                              GetModuleHandleA(NULL), NULL);
    gOther = CreateWindowExA(0, "GeometryClass", "Other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 500, 300, 200, 100, NULL,
                             NULL, GetModuleHandleA(NULL), NULL);
    /* With x as CW_USEDEFAULT, the y argument carries SW_SHOWMAXIMIZED, and the window still needs
       the ShowWindow below to appear. */
    HWND maximized = CreateWindowExA(0, "GeometryClass", "Maximized", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                     SW_SHOWMAXIMIZED, 200, 100, NULL, NULL, GetModuleHandleA(NULL), NULL);
    CHECK(gWindow && gOther && maximized, "windows-made");
    /* Step 1 records the starting state before any show command runs. */
    Record("step 1");
    ShowWindow(maximized, SW_SHOWMAXIMIZED);
    CHECK(IsWindowVisible(maximized), "cw-usedefault-with-showmaximized-is-visible");
    ShowCommands();
    PlacingFlags();
    Maximizing();
    Conversions();
    PlacementAndInfo();
    Painting();
    DestroyWindow(maximized);
    DestroyWindow(gOther);
    DestroyWindow(gWindow);
    qintest_finish();
}
