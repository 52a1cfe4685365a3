/* The clipboard and its mirror of the host's. By default the test
   driver's script (clipboard.script) stands for the host side; with
   Mode\x.txt in its data the X server's clipboard is worked by xclip
   (clipboard_xvfb.sh). The
   program says where it is by its window's title and waits for the
   script's keys with GetAsyncKeyState; every wait is bounded by a minute
   (a guard against hangs only). */
#include <windows.h>

#include "qintest.h"

static HWND gWindow;
static int gDestroyed;
static int gDrawn;

static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROYCLIPBOARD)
        ++gDestroyed;
    if (message == WM_DRAWCLIPBOARD)
        ++gDrawn;
    return DefWindowProcA(window, message, wParam, lParam);
}

static void pump(void)
{
    MSG msg;
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

static void say(const char *title)
{
    SetWindowTextA(gWindow, title);
}

/* Pumps messages until the key is down, says so in the title (the script
   holds the key until then), and waits for its release; FALSE after a
   minute. */
static BOOL wait_for_key(int key, const char *seen)
{
    DWORD start = GetTickCount();
    while (!(GetAsyncKeyState(key) & 0x8000)) {
        if (GetTickCount() - start > 60000)
            return FALSE;
        pump();
        Sleep(5);
    }
    say(seen);
    while (GetAsyncKeyState(key) & 0x8000) {
        if (GetTickCount() - start > 60000)
            return FALSE;
        pump();
        Sleep(5);
    }
    return TRUE;
}

/* Whether the clipboard's text equals `expected`, read as the game reads it. */
static BOOL holds(const WCHAR *expected)
{
    BOOL same = FALSE;
    if (!OpenClipboard(gWindow))
        return FALSE;
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    const WCHAR *text = data ? GlobalLock(data) : NULL;
    if (text) {
        same = qintest_same_wide(text, expected);
        GlobalUnlock(data);
    }
    CloseClipboard();
    return same;
}

/* Pumps messages until the clipboard holds the text; FALSE after a minute. */
static BOOL wait_for_text(const WCHAR *expected)
{
    DWORD start = GetTickCount();
    while (!holds(expected)) {
        if (GetTickCount() - start > 60000)
            return FALSE;
        pump();
        Sleep(5);
    }
    return TRUE;
}

static HGLOBAL text_handle(const WCHAR *text, SIZE_T units)
{
    HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE, units * sizeof(WCHAR));
    WCHAR *copy = GlobalLock(handle);
    for (SIZE_T i = 0; i < units; ++i)
        copy[i] = text[i];
    GlobalUnlock(handle);
    return handle;
}

/* The game owns the clipboard and puts `units` units of text on it. */
static HANDLE put(const WCHAR *text, SIZE_T units)
{
    HANDLE set = NULL;
    if (OpenClipboard(gWindow)) {
        EmptyClipboard();
        set = SetClipboardData(CF_UNICODETEXT, text_handle(text, units));
        CloseClipboard();
    }
    return set;
}

static void paint(void)
{
    HDC dc = GetDC(gWindow);
    RECT client;
    GetClientRect(gWindow, &client);
    FillRect(dc, &client, (HBRUSH)GetStockObject(GRAY_BRUSH));
    ReleaseDC(gWindow, dc);
}

static DWORD WINAPI CloseFromAnotherThread(void *unused)
{
    (void)unused;
    SetLastError(0);
    BOOL closed = CloseClipboard();
    return closed ? 1 : GetLastError();
}

/* What needs no host: opening twice, the formats refused, handles that are
   none, freeing what the clipboard held, and the viewer chain. */
static void without_the_host(void)
{
    CHECK(OpenClipboard(gWindow), "open");
    CHECK(!OpenClipboard(gWindow) && !OpenClipboard(NULL), "second-open-refused");
    CHECK(GetOpenClipboardWindow() == gWindow, "open-window");
    HANDLE thread = CreateThread(NULL, 0, CloseFromAnotherThread, NULL, 0, NULL);
    WaitForSingleObject(thread, 60000);
    DWORD closed = 0;
    GetExitCodeThread(thread, &closed);
    CloseHandle(thread);
    CHECK_EQ(closed, ERROR_CLIPBOARD_NOT_OPEN, "close-from-another-thread-refused");
    CHECK(GetOpenClipboardWindow() == gWindow, "still-open-after-foreign-close");
    CHECK(EmptyClipboard(), "empty");
    HGLOBAL text = text_handle(L"x", 2);
    CHECK(SetClipboardData(CF_TEXT, text) == NULL, "narrow-text-refused");
    CHECK(SetClipboardData(CF_UNICODETEXT, (HANDLE)0x7FFF1230) == NULL, "random-handle-refused");
    HGLOBAL freed = text_handle(L"y", 2);
    GlobalFree(freed);
    CHECK(SetClipboardData(CF_UNICODETEXT, freed) == NULL, "freed-handle-refused");
    CHECK(SetClipboardData(CF_UNICODETEXT, NULL) == NULL, "null-handle-refused");
    CHECK(SetClipboardData(CF_UNICODETEXT, text) == text, "text-taken");
    CHECK((UINT_PTR)GlobalLock(text) < 0x80000000, "handle-memory-below-2gb");
    GlobalUnlock(text);
    HGLOBAL replacement = text_handle(L"z", 2);
    CHECK(SetClipboardData(CF_UNICODETEXT, replacement) == replacement && GlobalSize(text) == 0,
          "replaced-text-freed");
    CHECK(EmptyClipboard() && GlobalSize(replacement) == 0 && !IsClipboardFormatAvailable(CF_UNICODETEXT),
          "empty-frees-the-text");
    CHECK(CloseClipboard() && !CloseClipboard(), "close-once");
    CHECK(GetClipboardData(CF_UNICODETEXT) == NULL && GetLastError() == ERROR_CLIPBOARD_NOT_OPEN, "get-when-closed");
    CHECK(!IsClipboardFormatAvailable(CF_TEXT), "narrow-text-never-available");
    UINT format = RegisterClipboardFormatA("Qin Format");
    CHECK(format >= 0xC000 && RegisterClipboardFormatW(L"qin format") == format &&
              RegisterClipboardFormatA("Other Format") == format + 1,
          "registered-formats");
    CHECK(SetClipboardViewer(gWindow) == NULL && gDrawn == 1, "viewer-told-at-once");
    CHECK(ChangeClipboardChain(gWindow, NULL), "viewer-leaves-the-chain");
}

/* Host side by the test driver (clipboard.script). */
static void with_the_driver(void)
{
    /* The game's text, unterminated in its block, reaches the host and
       does not come back: the game keeps its own handle and owner. */
    static const WCHAR kGame[] = {'g', 'a', 'm', 'e'};
    HANDLE mine = put(kGame, 4);
    CHECK(mine != NULL, "game-text-set");
    /* The game's own EmptyClipboard told its window, the owner before. */
    gDestroyed = 0;
    say("set");
    CHECK(wait_for_key(VK_F1, "F1 seen"), "script-read-the-host");
    CHECK(OpenClipboard(gWindow), "open-after-the-script-read");
    HANDLE still = GetClipboardData(CF_UNICODETEXT);
    CloseClipboard();
    qintest_check(still == mine && !gDestroyed, "game-text-not-brought-back", "handle, or the owner was told",
                  (DWORD)gDestroyed);

    /* The host's text comes in on a later idle turn. */
    say("host");
    CHECK(wait_for_text(L"abc"), "host-text-arrives");
    CHECK(OpenClipboard(gWindow), "open-after-host-text");
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    const WCHAR *text = GlobalLock(data);
    CHECK(GlobalSize(data) == 8 && text && text[0] == 'a' && text[2] == 'c' && text[3] == 0 &&
              (UINT_PTR)text < 0x80000000,
          "host-text-is-an-8-byte-handle");
    GlobalUnlock(data);
    CHECK(IsClipboardFormatAvailable(CF_UNICODETEXT), "host-text-available");
    CloseClipboard();
    pump();
    CHECK(gDestroyed == 1, "previous-owner-told");

    /* Nothing comes in while the game holds the clipboard open. */
    CHECK(OpenClipboard(gWindow), "hold-open");
    say("open");
    CHECK(wait_for_key(VK_F2, "F2 seen"), "script-changed-the-host");
    data = GetClipboardData(CF_UNICODETEXT);
    text = GlobalLock(data);
    CHECK(text && qintest_same_wide(text, L"abc"), "nothing-arrives-while-open");
    GlobalUnlock(data);
    CloseClipboard();
    CHECK(wait_for_text(L"xyz"), "arrives-once-closed");

    /* A game thread busy while the host text changes: the main loop goes
       on presenting, and tells the game's window once it listens again. */
    put(L"mine", 5);
    pump();
    gDestroyed = 0;
    paint();
    say("busy");
    DWORD start = GetTickCount();
    while (!(GetAsyncKeyState(VK_F3) & 0x8000) && GetTickCount() - start < 60000)
        ;
    CHECK(GetTickCount() - start < 60000, "capture-made-while-busy");
    say("F3 seen");
    CHECK(wait_for_text(L"busy"), "host-text-while-busy");
    pump();
    CHECK(gDestroyed == 1, "owner-told-after-busy");
}

/* Host side by xclip on an X server (clipboard_xvfb.sh). */
static void with_x(void)
{
    CHECK(wait_for_text(L"from x"), "x-text-at-start");
    CHECK(put(L"game text", 10) != NULL, "game-text-to-x");
    say("set");
    CHECK(wait_for_text(L"from x again"), "x-text-arrives");
    say("got");
    CHECK(wait_for_key(VK_F1, "F1 seen"), "reads-counted");
}

void entry(void)
{
    WNDCLASSA wc = {0, Procedure, 0, 0, GetModuleHandleA(NULL), NULL, NULL, NULL, NULL, "ClipboardTest"};
    RegisterClassA(&wc);
    gWindow = CreateWindowExA(0, "ClipboardTest", "Clipboard", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 200, 100,
                              NULL, NULL, GetModuleHandleA(NULL), NULL);
    /* Mode\x.txt in the data: the host side is an X server's clipboard. */
    if (GetFileAttributesA("Mode\\x.txt") != INVALID_FILE_ATTRIBUTES) {
        with_x();
    } else {
        without_the_host();
        with_the_driver();
    }
    DestroyWindow(gWindow);
    qintest_finish();
}
