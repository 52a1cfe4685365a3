/* Window state and queries: one table of cases over a top-level window
   ("main"), a child of it ("child"), a captionless child ("kid") and a
   window of another thread. Each case returns whether it held. */
#include "qintest.h"

// The four windows every case works on: gMain, gChild and gKid are made by entry on this thread,
// and gOther by OtherThread, which keeps it alive until gOtherDone is set. Every case in kCases
// therefore runs while all four exist.
static HWND gMain, gChild, gKid, gOther;
// The atom from the first registration of "StateClass" in entry. RegisteringAgainGivesTheSameAtom
// and MenuNameOnlyForTheNarrowQuery compare their answers with it.
static ATOM gAtom;

/* What the procedure saw, newest last. */
typedef struct {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
} Seen;
// Holds at most 64 entries; once full, later messages are dropped by the check in RecordingProc.
// Cases that search it call Forget first, so the indices Find returns belong to that case's own
// calls.
static Seen gSeen[64];
static int gSeenCount;

// Only the count is reset; old entries stay in the array, but Find never reads at or past
// gSeenCount.
static void Forget(void)
{
    gSeenCount = 0;
}

/* The index of the first message of that kind for that window, or -1. */
static int Find(HWND hwnd, UINT message, int from)
{
    // A linear scan starting at from; every caller shown passes 0, so the first match in the whole
    // recording wins.
    for (int i = from; i < gSeenCount; ++i)
        if (gSeen[i].hwnd == hwnd && gSeen[i].message == message)
            return i;
    return -1;
}

// A by-value copy of the CREATESTRUCTA of the latest WM_CREATE seen by RecordingProc.
// CreationGeometry reads the position and size the runtime chose from it after CreateWindowExA has
// returned.
static CREATESTRUCTA gLastCreate;

// The procedure of "StateClass", so all four windows and the windows made in CreationGeometry use
// it. It records only seven message kinds, so other traffic cannot fill the 64 slots. It always
// forwards to DefWindowProcA, so the default behaviour the cases test still happens.
static LRESULT CALLBACK RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Copied before the capacity check, so geometry is still captured when the recording is full.
    if (message == WM_CREATE)
        gLastCreate = *(const CREATESTRUCTA *)lParam;
    if (gSeenCount < 64) {
        Seen seen = {hwnd, message, wParam, lParam};
        // Only these kinds are kept: moves, sizes, capture, focus, the two style messages and
        // WM_WINDOWPOSCHANGED.
        if (message == WM_MOVE || message == WM_SIZE || message == WM_CAPTURECHANGED || message == WM_SETFOCUS ||
            message == WM_STYLECHANGING || message == WM_STYLECHANGED || message == WM_WINDOWPOSCHANGED)
            gSeen[gSeenCount++] = seen;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Counts WM_CREATE messages that reach SecondProc, which only "TempClass" uses after its
// re-registration. UnregisterThenRegisterUsesTheNewClass expects exactly 1, so it can run only
// once per process.
static volatile LONG gSecondProcCreates;
static LRESULT CALLBACK SecondProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CREATE)
        InterlockedIncrement(&gSecondProcCreates);
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

static HWND gRefusedWindow;
// Refuses creation by answering -1 to WM_CREATE. It keeps the handle it was given first, so the
// case can show that handle no longer names a window.
static LRESULT CALLBACK RefusingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CREATE) {
        gRefusedWindow = hwnd;
        return -1;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Fills only the procedure, instance, class name and menu name; every other class field stays
// zero. It returns RegisterClassA's atom, which is 0 on failure.
static ATOM Register(const char *name, WNDPROC proc, const char *menu)
{
    WNDCLASSA wc = {0};
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.lpszClassName = name;
    wc.lpszMenuName = menu;
    return RegisterClassA(&wc);
}

// No extended style, no menu or ID and no creation data. The child with ID 7 is therefore made in
// entry with CreateWindowExA directly.
static HWND Make(const char *className, const char *name, DWORD style, int x, int y, int width, int height,
                 HWND parent)
{
    return CreateWindowExA(0, className, name, style, x, y, width, height, parent, NULL, GetModuleHandleA(NULL), NULL);
}

/* --- The cases --------------------------------------------------------------- */

static int RegisterWithSize44Fails(void)
{
    WNDCLASSEXA wc = {0};
    // A cbSize that is not the structure's size. The case holds only when registration fails with
    // ERROR_INVALID_PARAMETER (87).
    wc.cbSize = 44;
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = "Size44";
    // Cleared first, so an error left by an earlier call cannot satisfy the check.
    SetLastError(0);
    return RegisterClassExA(&wc) == 0 && GetLastError() == ERROR_INVALID_PARAMETER;
}

static int RegisteringAgainGivesTheSameAtom(void)
{
    // Registering the same name for the same module a second time is expected to succeed and
    // return the original atom, not fail.
    return Register("StateClass", RecordingProc, "StateMenu") == gAtom;
}

static int UnregisterThenRegisterUsesTheNewClass(void)
{
    // Unregistering must succeed before "TempClass" is registered again with SecondProc. A window
    // of it then has to reach SecondProc, which shows the new registration replaced the old one.
    if (!Register("TempClass", RecordingProc, NULL) || !UnregisterClassA("TempClass", GetModuleHandleA(NULL)))
        return 0;
    if (!Register("TempClass", SecondProc, NULL))
        return 0;
    HWND window = Make("TempClass", "temp", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, NULL);
    int ok = window && gSecondProcCreates == 1;
    DestroyWindow(window);
    return ok;
}

static int MenuNameOnlyForTheNarrowQuery(void)
{
    // The narrow query must yield a pointer to the "StateMenu" string given in entry, while the
    // wide query answers 0. GCW_ATOM must still give gAtom.
    const char *menu = (const char *)GetClassLongA(gMain, GCL_MENUNAME);
    return GetClassLongW(gMain, GCL_MENUNAME) == 0 && menu && qintest_same(menu, "StateMenu") &&
           GetClassLongA(gMain, GCW_ATOM) == gAtom;
}

static int CreateAnsweredMinusOneLeavesNoWindow(void)
{
    if (!Register("RefuseClass", RefusingProc, NULL))
        return 0;
    HWND window = Make("RefuseClass", "refused", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, NULL);
    // A non-null gRefusedWindow shows WM_CREATE was delivered with a real handle. IsWindow being
    // false shows that handle was torn down after the refusal.
    return window == NULL && gRefusedWindow != NULL && !IsWindow(gRefusedWindow);
}

static int WindowLongsKeepTheirValues(void)
{
    // Values written through user data and index 0 must read back unchanged.
    SetWindowLongA(gMain, GWL_USERDATA, 1234);
    SetWindowLongA(gMain, 0, 99);
    // SetWindowLongA answers the previous ID, 7 from entry. The child's ID stays 8 for the rest of
    // the run.
    LONG previousId = SetWindowLongA(gChild, GWL_ID, 8);
    // The LONG casts compare handles and procedure pointers as 32-bit values.
    return GetWindowLongA(gMain, GWL_USERDATA) == 1234 && GetWindowLongA(gMain, 0) == 99 && previousId == 7 &&
           GetWindowLongW(gChild, GWL_ID) == 8 && GetWindowLongA(gChild, GWL_HWNDPARENT) == (LONG)gMain &&
           GetWindowLongA(gMain, GWL_WNDPROC) == (LONG)RecordingProc;
}

static int StyleChangeSendsBothMessagesAndAddsClipSiblings(void)
{
    // Cleared so that Find sees only the messages this style change produces.
    Forget();
    LONG old = GetWindowLongA(gMain, GWL_STYLE);
    // The runtime is expected to keep WS_CLIPSIBLINGS on a top-level window. It must also send
    // WM_STYLECHANGING before WM_STYLECHANGED, with wParam GWL_STYLE.
    LONG previous = SetWindowLongA(gMain, GWL_STYLE, WS_OVERLAPPED);
    LONG now = GetWindowLongA(gMain, GWL_STYLE);
    int changing = Find(gMain, WM_STYLECHANGING, 0);
    int changed = Find(gMain, WM_STYLECHANGED, 0);
    // Restores the original style so later cases see main as entry made it.
    SetWindowLongA(gMain, GWL_STYLE, old);
    return previous == old && now == (LONG)(WS_OVERLAPPED | WS_CLIPSIBLINGS) && changing >= 0 &&
           changed > changing && gSeen[changing].wParam == (WPARAM)GWL_STYLE;
}

static int TopmostIsNotSetThroughTheExtendedStyle(void)
{
    // Writing WS_EX_TOPMOST through GWL_EXSTYLE is expected not to set it, so there is nothing to
    // restore.
    SetWindowLongA(gMain, GWL_EXSTYLE, WS_EX_TOPMOST);
    return (GetWindowLongA(gMain, GWL_EXSTYLE) & WS_EX_TOPMOST) == 0;
}

static int UnhandledIndicesAnswerZero(void)
{
    // Writes to index 4 and to GWL_HINSTANCE answer 0, and the instance still reads as the module
    // handle.
    return SetWindowLongA(gMain, 4, 5) == 0 && SetWindowLongA(gMain, GWL_HINSTANCE, 5) == 0 &&
           GetWindowLongA(gMain, GWL_HINSTANCE) == (LONG)GetModuleHandleA(NULL);
}

static int CaptionlessWindowsReadAsEmpty(void)
{
    // Preset so that read == 0 reflects GetWindowTextA's answer. The case expects that answer to
    // be 0 even though WM_GETTEXT itself yields "Kid" with length 3.
    char text[16] = "unchanged";
    int read = GetWindowTextA(gKid, text, sizeof text);
    char asked[16];
    LRESULT length = SendMessageA(gKid, WM_GETTEXT, sizeof asked, (LPARAM)asked);
    return read == 0 && length == 3 && qintest_same(asked, "Kid");
}

static int TextOfACaptionedWindow(void)
{
    char text[32];
    WCHAR wide[32];
    // "StateMain" has 9 characters. The 5-character buffer at 255 takes 4 of them plus the
    // terminator ("Stat"), and the wide read gives all 9.
    int narrow = GetWindowTextA(gMain, text, sizeof text);
    int cut = GetWindowTextA(gMain, text, 5);
    int wideLength = GetWindowTextW(gMain, wide, 32);
    return narrow == 9 && cut == 4 && qintest_same(text, "Stat") && wideLength == 9 &&
           qintest_same_wide(wide, L"StateMain");
}

static int DefaultProcedureCutsText(void)
{
    char text[16];
    // Changed only for this case and put back to the caption entry gave main. With a limit of 5,
    // the default procedure copies 4 characters ("Wind") and answers 4.
    SetWindowTextA(gMain, "Window");
    LRESULT length = DefWindowProcA(gMain, WM_GETTEXT, 5, (LPARAM)text);
    int ok = length == 4 && qintest_same(text, "Wind");
    SetWindowTextA(gMain, "StateMain");
    return ok;
}

static int PropertiesByNameAndByAtom(void)
{
    // A property set through the atom can also be read by the atom's string name. Properties
    // belong to one window, so gChild sees none. RemovePropA answers the removed value. The wide
    // SetPropW is expected to fail and store nothing.
    ATOM atom = GlobalAddAtomA("AtomProp");
    if (!SetPropA(gMain, "Prop", (HANDLE)42) || !SetPropA(gMain, MAKEINTATOM(atom), (HANDLE)7))
        return 0;
    int ok = GetPropA(gMain, "Prop") == (HANDLE)42 && GetPropA(gMain, "AtomProp") == (HANDLE)7 &&
             GetPropA(gMain, MAKEINTATOM(atom)) == (HANDLE)7 && GetPropA(gChild, "Prop") == NULL;
    ok = ok && RemovePropA(gMain, "Prop") == (HANDLE)42 && GetPropA(gMain, "Prop") == NULL;
    return ok && SetPropW(gMain, L"Wide", (HANDLE)1) == FALSE && GetPropW(gMain, L"Wide") == NULL;
}

static int CaptureChangesArePaired(void)
{
    Forget();
    // With no capture yet, the first SetCapture answers NULL. The second answers gMain and sends
    // gMain WM_CAPTURECHANGED with lParam gChild. ReleaseCapture then sends gChild the same
    // message with lParam 0.
    HWND first = SetCapture(gMain);
    HWND second = SetCapture(gChild);
    int toMain = Find(gMain, WM_CAPTURECHANGED, 0);
    BOOL released = ReleaseCapture();
    int toChild = Find(gChild, WM_CAPTURECHANGED, 0);
    return first == NULL && second == gMain && toMain >= 0 && gSeen[toMain].lParam == (LPARAM)gChild && released &&
           toChild >= 0 && gSeen[toChild].lParam == 0 && GetCapture() == NULL;
}

static int FocusMovesWithinTheThread(void)
{
    Forget();
    // Focus is set to main first so the previous focus that SetFocus(gChild) answers is known.
    SetFocus(gMain);
    HWND previous = SetFocus(gChild);
    return previous == gMain && GetFocus() == gChild && Find(gChild, WM_SETFOCUS, 0) >= 0;
}

static int FocusOnAnotherThreadsWindowIsRefused(void)
{
    HWND before = GetFocus();
    // gOther belongs to OtherThread, so SetFocus is expected to answer NULL and leave focus where
    // it was.
    return SetFocus(gOther) == NULL && GetFocus() == before;
}

static int gEnumerated;
static HWND gEnumeratedWindows[16];
// Stores at most 16 handles. When lParam is 0 it returns TRUE and enumeration continues; when it
// is 1 it returns FALSE, stopping after the first window.
static BOOL CALLBACK Collect(HWND hwnd, LPARAM stopAfterFirst)
{
    if (gEnumerated < 16)
        gEnumeratedWindows[gEnumerated++] = hwnd;
    return !stopAfterFirst;
}

static int Enumerated(HWND hwnd)
{
    for (int i = 0; i < gEnumerated; ++i)
        if (gEnumeratedWindows[i] == hwnd)
            return 1;
    return 0;
}

static int EnumWindowsListsTopLevelWindowsOnly(void)
{
    gEnumerated = 0;
    BOOL all = EnumWindows(Collect, 0);
    // A full run answers TRUE and includes both threads' top-level windows but neither child. The
    // stopped run answers FALSE with exactly one window collected.
    int ok = all && Enumerated(gMain) && Enumerated(gOther) && !Enumerated(gChild) && !Enumerated(gKid);
    gEnumerated = 0;
    BOOL stopped = EnumWindows(Collect, 1);
    return ok && !stopped && gEnumerated == 1;
}

static int WindowFromPointFindsTheDeepestWindow(void)
{
    /* main's client area starts one caption (22) below its top at 100, 100;
       child is 10, 10 into it. */
    POINT inChild = {100 + 10 + 5, 100 + 22 + 10 + 5};
    // (400, 372) lies inside main, which spans 100..500 by 100..400. It is outside kid, whose
    // screen rectangle is 300..420 by 222..262. The point at 2, 2 is outside every window, gOther
    // included. inChild works out as (115, 137), inside child's 110..260 by 132..182.
    POINT inMain = {100 + 300, 100 + 22 + 250};
    POINT outside = {2, 2};
    return WindowFromPoint(inChild) == gChild && WindowFromPoint(inMain) == gMain && WindowFromPoint(outside) == NULL;
}

static int KeptAnswers(void)
{
    // The fixed answers this case pins down: IsWindow(NULL) and IsZoomed(gMain) are true, and
    // SetClassLongA on GCL_STYLE answers 0 and changes nothing. GetDesktopWindow answers NULL.
    DWORD style = GetClassLongA(gMain, GCL_STYLE);
    return IsWindow(NULL) && IsZoomed(gMain) && SetClassLongA(gMain, GCL_STYLE, 5) == 0 &&
           GetClassLongA(gMain, GCL_STYLE) == style && GetDesktopWindow() == NULL;
}

static int DefaultProcedureTurnsPositionsIntoMovesAndSizes(void)
{
    Forget();
    // Asks the default procedure for position (1, 2) and size 300 x 200. It must answer 1, then
    // send WM_MOVE with (1, 2) and WM_SIZE with the client size. With the 22-pixel caption used in
    // WindowFromPointFindsTheDeepestWindow, that client size is (300, 178). A null lParam, or a
    // WINDOWPOS naming another window, answers 0.
    WINDOWPOS pos = {gMain, NULL, 1, 2, 300, 200, SWP_NOZORDER};
    LRESULT answered = DefWindowProcA(gMain, WM_WINDOWPOSCHANGED, 0, (LPARAM)&pos);
    int move = Find(gMain, WM_MOVE, 0);
    int size = Find(gMain, WM_SIZE, 0);
    WINDOWPOS other = {gChild, NULL, 1, 2, 3, 4, 0};
    return answered == 1 && move >= 0 && gSeen[move].lParam == MAKELPARAM(1, 2) && size > move &&
           gSeen[size].lParam == MAKELPARAM(300, 200 - GetSystemMetrics(SM_CYCAPTION)) &&
           DefWindowProcA(gMain, WM_WINDOWPOSCHANGED, 0, 0) == 0 &&
           DefWindowProcA(gMain, WM_WINDOWPOSCHANGED, 0, (LPARAM)&other) == 0;
}

static int InternalMessageWithForeignValuesIsIgnored(void)
{
    Forget();
    // Message number 0x80000000, sent narrow with a plain number and wide with a pointer into
    // gSeen. Both sends must answer 0 and record no WM_WINDOWPOSCHANGED.
    LRESULT narrow = SendMessageA(gMain, 0x80000000, 0, 0x1234);
    LRESULT wide = SendMessageW(gMain, 0x80000000, 0, (LPARAM)&gSeen[0]);
    return narrow == 0 && wide == 0 && Find(gMain, WM_WINDOWPOSCHANGED, 0) < 0;
}

// Starts at -1 so a hook that never ran cannot pass as HC_ACTION (0).
static volatile int gHookCode = -1;
static volatile WPARAM gHookKey;
static LRESULT CALLBACK KeyHook(int code, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    gHookCode = code;
    gHookKey = wParam;
    return 0;
}

static int KeyboardHookSeesKeysAndOnlyItsOwnRecords(void)
{
    // A thread keyboard hook. The WM_KEYDOWN posted to main and removed by PeekMessageA must reach
    // it with HC_ACTION and the key.
    HHOOK hook = SetWindowsHookExA(WH_KEYBOARD, KeyHook, NULL, GetCurrentThreadId());
    if (!hook)
        return 0;
    MSG msg;
    PostMessageA(gMain, WM_KEYDOWN, 'Q', 0x10);
    BOOL got = PeekMessageA(&msg, gMain, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE);
    int ok = got && gHookCode == HC_ACTION && gHookKey == 'Q';
    // With no further hook in the chain, CallNextHookEx answers 0.
    ok = ok && CallNextHookEx(hook, HC_ACTION, 'Q', 0) == 0;
    int garbage[4] = {0x1111, 0x2222, 0x3333, 0x4444};
    // The address of a local array stands in as a hook handle. CallNextHookEx must answer 0 for it
    // and unhooking it must fail.
    ok = ok && CallNextHookEx((HHOOK)garbage, HC_ACTION, 0, 0) == 0 && !UnhookWindowsHookEx((HHOOK)garbage);
    // Unhooking a handle a second time must fail.
    ok = ok && UnhookWindowsHookEx(hook) && !UnhookWindowsHookEx(hook);
    HHOOK mouse = SetWindowsHookExA(WH_MOUSE, (HOOKPROC)KeyHook, NULL, 0);
    // A global mouse hook (thread 0) is expected to be given this exact handle value and to unhook
    // successfully.
    return ok && mouse == (HHOOK)0xDEADBABE && UnhookWindowsHookEx(mouse);
}

static int TranslateMessageOnlyForKeys(void)
{
    // The MSG fields in order: hwnd, message, wParam, lParam, time and point. Only the key-down is
    // expected to translate.
    MSG key = {gMain, WM_KEYDOWN, 'A', 0, 0, {0, 0}};
    MSG character = {gMain, WM_CHAR, 'a', 0, 0, {0, 0}};
    return TranslateMessage(&key) && !TranslateMessage(&character);
}

static int UnknownClassesFailWith1407(void)
{
    SetLastError(0);
    // An unknown name and an unknown integer atom must both fail with ERROR_CANNOT_FIND_WND_CLASS
    // (1407). The owner-drawn button must fail, with its error left unchecked. The class name
    // "#123" must be refused with ERROR_INVALID_PARAMETER. Each error is cleared first so it
    // belongs to its own call.
    HWND named = Make("NoSuchClass", "x", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, NULL);
    DWORD namedError = GetLastError();
    SetLastError(0);
    HWND integer = Make((LPCSTR)12345, "x", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, NULL);
    DWORD integerError = GetLastError();
    /* A button of a kind the runtime does not make (owner-drawn). */
    HWND button = Make("Button", "x", WS_CHILD | BS_OWNERDRAW, 0, 0, 100, 100, gMain);
    SetLastError(0);
    ATOM digits = Register("#123", RecordingProc, NULL);
    DWORD digitsError = GetLastError();
    return !named && namedError == ERROR_CANNOT_FIND_WND_CLASS && !integer &&
           integerError == ERROR_CANNOT_FIND_WND_CLASS && !button && digits == 0 &&
           digitsError == ERROR_INVALID_PARAMETER;
}

static int RelationsOfTheChildren(void)
{
    // gKid, made after gChild in entry, must be the top child of main. SetParent must answer NULL
    // both for making main a child of its own child and for moving the child under HWND_MESSAGE,
    // and the child's parent must remain gMain.
    return GetParent(gChild) == gMain && GetParent(gMain) == NULL && GetAncestor(gChild, GA_ROOT) == gMain &&
           GetAncestor(gChild, GA_PARENT) == gMain && GetAncestor(gMain, GA_PARENT) == NULL &&
           IsChild(gMain, gChild) && !IsChild(gChild, gMain) && GetTopWindow(gMain) == gKid &&
           GetWindow(gMain, GW_CHILD) == gKid && SetParent(gMain, gChild) == NULL &&
           SetParent(gChild, HWND_MESSAGE) == NULL && GetParent(gChild) == gMain;
}

static int EnablingAWindow(void)
{
    // The case expects a nonzero answer from disabling. After re-enabling, WS_DISABLED must be
    // gone from the style again.
    BOOL disabled = EnableWindow(gChild, FALSE);
    BOOL whileDisabled = IsWindowEnabled(gChild);
    EnableWindow(gChild, TRUE);
    return disabled && !whileDisabled && IsWindowEnabled(gChild) &&
           (GetWindowLongA(gChild, GWL_STYLE) & WS_DISABLED) == 0;
}

static int OwnerThreadAndProcess(void)
{
    DWORD process = 0;
    // gMain was made by entry, so its thread and process must be this thread and this process.
    return GetWindowThreadProcessId(gMain, &process) == GetCurrentThreadId() && process == GetCurrentProcessId();
}

static int InvalidationPostsAPaint(void)
{
    MSG msg;
    // Removes any WM_PAINT already pending for main, so the peek at 458 can only find the one
    // caused by this invalidation.
    while (PeekMessageA(&msg, gMain, WM_PAINT, WM_PAINT, PM_REMOVE))
        ;
    // Preset to a rectangle unlike any client rectangle, so 'covered' cannot hold unless
    // GetUpdateRect wrote it.
    RECT update = {1, 1, 1, 1};
    BOOL invalidated = InvalidateRect(gMain, NULL, FALSE);
    // Removing the WM_PAINT does not validate anything, so the update region must still cover the
    // whole client area. It is cleared only once ValidateRect has run.
    BOOL updated = UpdateWindow(gMain);
    BOOL painted = PeekMessageA(&msg, gMain, WM_PAINT, WM_PAINT, PM_REMOVE);
    // The update rectangle stays until the window validates it.
    RECT client;
    GetClientRect(gMain, &client);
    BOOL dirty = GetUpdateRect(gMain, &update, FALSE);
    BOOL covered = update.left == client.left && update.top == client.top && update.right == client.right &&
                   update.bottom == client.bottom;
    BOOL validated = ValidateRect(gMain, NULL);
    BOOL stillDirty = GetUpdateRect(gMain, &update, FALSE);
    return invalidated && updated && painted && dirty && covered && validated && !stillDirty;
}

static int ClassNames(void)
{
    char name[32];
    WCHAR wide[32];
    // "StateClass" has 10 characters. The 5-character buffer yields "Stat" and 4.
    int whole = GetClassNameA(gMain, name, sizeof name);
    int wholeOk = whole == 10 && qintest_same(name, "StateClass");
    int cut = GetClassNameA(gMain, name, 5);
    int wideLength = GetClassNameW(gMain, wide, 32);
    return wholeOk && cut == 4 && qintest_same(name, "Stat") && wideLength == 10 &&
           qintest_same_wide(wide, L"StateClass");
}

static int CursorPositionRoundTrips(void)
{
    RECT clip = {0, 0, 10, 10};
    // Main must become the foreground window before the cursor is moved; if either call fails, the
    // case fails at once.
    if (!SetForegroundWindow(gMain) || !SetCursorPos(150, 200))
        return 0;
    POINT at = {0, 0};
    GetCursorPos(&at);
    BOOL again = SetCursorPos(150, 200);
    POINT still = {0, 0};
    GetCursorPos(&still);
    // Setting the same position twice must succeed. ClipCursor(NULL) must succeed, while clipping
    // to the 10 x 10 rectangle must be refused.
    return at.x == 150 && at.y == 200 && again && still.x == 150 && still.y == 200 && ClipCursor(NULL) &&
           !ClipCursor(&clip);
}

/* Where windows land on the 1024 x 768 screen of the offscreen driver. */
static int CreationGeometry(void)
{
    // Each row gives the requested style and geometry, whether gMain is the parent, and the x, y,
    // cx, cy WM_CREATE must carry. On 1024 x 768, a 400 x 300 window centres at ((1024-400)/2,
    // (768-300)/2) = (312, 234). The popup's 600 becomes 622 with a 22-pixel caption. When x is
    // CW_USEDEFAULT, the y of SW_SHOWMAXIMIZED is not taken as a position.
    static const struct {
        const char *name;
        DWORD style;
        int x, y, width, height;
        int parented;
        int expected[4];
    } kPlaces[] = {
        {"nonsensical x is centred", WS_OVERLAPPEDWINDOW, 20000, 100, 400, 300, 0, {312, 234, 400, 300}},
        {"default x centres, y is the show command", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, SW_SHOWMAXIMIZED, 400, 300, 0,
         {312, 234, 400, 300}},
        {"popup gains a caption", WS_POPUP, 100, 100, 200, 600, 0, {100, 100, 200, 622}},
        {"default child is the smallest window", WS_CHILD, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
         1, {0, 0, 112, 27}},
        {"everything default stays on the screen", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
         CW_USEDEFAULT, 0, {512, 384, 512, 384}},
    };
    int ok = 1;
    for (unsigned i = 0; i < sizeof kPlaces / sizeof kPlaces[0]; ++i) {
        // Each window is checked through gLastCreate, which RecordingProc fills, and destroyed
        // before the next row. A NULL window fails the row through the 'window &&' test.
        HWND window = Make("StateClass", "placed", kPlaces[i].style, kPlaces[i].x, kPlaces[i].y, kPlaces[i].width,
                           kPlaces[i].height, kPlaces[i].parented ? gMain : NULL);
        int placed = window && gLastCreate.x == kPlaces[i].expected[0] && gLastCreate.y == kPlaces[i].expected[1] &&
                     gLastCreate.cx == kPlaces[i].expected[2] && gLastCreate.cy == kPlaces[i].expected[3];
        qintest_check(placed, kPlaces[i].name, "created elsewhere", (DWORD)gLastCreate.x);
        ok = ok && placed;
        DestroyWindow(window);
    }
    return ok;
}

// entry runs each case once, in this order, and passes its 1 or 0 to qintest_check along with the
// index. Some cases rely on state from entry, such as ID 7 and the caption "StateMain".
static const struct {
    const char *name;
    int (*run)(void);
} kCases[] = {
    {"register-size-44-fails-with-87", RegisterWithSize44Fails},
    {"register-again-same-atom", RegisteringAgainGivesTheSameAtom},
    {"unregister-then-register-uses-the-new-class", UnregisterThenRegisterUsesTheNewClass},
    {"menu-name-only-for-the-narrow-query", MenuNameOnlyForTheNarrowQuery},
    {"create-answered-minus-one-leaves-no-window", CreateAnsweredMinusOneLeavesNoWindow},
    {"window-longs", WindowLongsKeepTheirValues},
    {"style-change-messages-and-clip-siblings", StyleChangeSendsBothMessagesAndAddsClipSiblings},
    {"topmost-not-set-through-the-extended-style", TopmostIsNotSetThroughTheExtendedStyle},
    {"unhandled-long-indices-answer-0", UnhandledIndicesAnswerZero},
    {"captionless-window-text-reads-empty", CaptionlessWindowsReadAsEmpty},
    {"text-of-a-captioned-window", TextOfACaptionedWindow},
    {"default-procedure-cuts-text", DefaultProcedureCutsText},
    {"properties-by-name-and-by-atom", PropertiesByNameAndByAtom},
    {"capture-changes-are-paired", CaptureChangesArePaired},
    {"focus-moves-within-the-thread", FocusMovesWithinTheThread},
    {"focus-on-another-threads-window-refused", FocusOnAnotherThreadsWindowIsRefused},
    {"enum-windows-top-level-only", EnumWindowsListsTopLevelWindowsOnly},
    {"window-from-point", WindowFromPointFindsTheDeepestWindow},
    {"kept-answers", KeptAnswers},
    {"default-procedure-moves-and-sizes", DefaultProcedureTurnsPositionsIntoMovesAndSizes},
    {"internal-message-with-foreign-values-ignored", InternalMessageWithForeignValuesIsIgnored},
    {"keyboard-hook-chain", KeyboardHookSeesKeysAndOnlyItsOwnRecords},
    {"translate-message-only-for-keys", TranslateMessageOnlyForKeys},
    {"unknown-classes-fail-with-1407", UnknownClassesFailWith1407},
    {"relations-of-the-children", RelationsOfTheChildren},
    {"enabling-a-window", EnablingAWindow},
    {"owner-thread-and-process", OwnerThreadAndProcess},
    {"invalidation-posts-a-paint", InvalidationPostsAPaint},
    {"class-names", ClassNames},
    {"cursor-position-round-trips", CursorPositionRoundTrips},
    {"creation-geometry", CreationGeometry},
};

// Manual-reset events. gOtherReady is set once gOther exists; gOtherDone tells OtherThread to
// destroy its window and return.
static HANDLE gOtherReady, gOtherDone;
static DWORD WINAPI OtherThread(LPVOID unused)
{
    (void)unused;
    // Made on this thread so it is owned by another thread than the cases'. It is destroyed here,
    // on the thread that made it.
    gOther = Make("StateClass", "other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 600, 500, 200, 100, NULL);
    SetEvent(gOtherReady);
    WaitForSingleObject(gOtherDone, INFINITE);
    DestroyWindow(gOther);
    return 0;
}

void entry(void)
{
    gAtom = Register("StateClass", RecordingProc, "StateMenu");
    // String atoms lie in 0xC000..0xFFFF, so a registered class name must receive an atom in that
    // range.
    CHECK(gAtom >= 0xC000, "register-state-class");
    gMain = Make("StateClass", "StateMain", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300, NULL);
    // Made directly because Make passes no menu; the (HMENU)7 becomes the child's ID, which
    // WindowLongsKeepTheirValues expects to find.
    gChild = CreateWindowExA(0, "StateClass", "child", WS_CHILD | WS_VISIBLE, 10, 10, 150, 50, gMain, (HMENU)7,
                             GetModuleHandleA(NULL), NULL);
    gKid = Make("StateClass", "Kid", WS_CHILD | WS_VISIBLE, 200, 100, 120, 40, gMain);
    CHECK(gMain && gChild && gKid, "windows-made");
    gOtherReady = CreateEventA(NULL, TRUE, FALSE, NULL);
    gOtherDone = CreateEventA(NULL, TRUE, FALSE, NULL);
    HANDLE other = CreateThread(NULL, 0, OtherThread, NULL, 0, NULL);
    // Waits for gOther, which the focus and enumeration cases need.
    WaitForSingleObject(gOtherReady, INFINITE);

    for (unsigned i = 0; i < sizeof kCases / sizeof kCases[0]; ++i)
        qintest_check(kCases[i].run(), kCases[i].name, "the case did not hold", i);

    SetEvent(gOtherDone);
    // The other thread is given at most 10 seconds. Destroying gMain afterwards also removes its
    // children.
    WaitForSingleObject(other, 10000);
    DestroyWindow(gMain);
    qintest_finish();
}
