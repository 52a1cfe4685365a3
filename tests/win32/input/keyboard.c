/* Keyboard services: key states while the driver script holds keys, the
   MapVirtualKey tables, key names, and characters through the host layout:
   German, with its dead circumflex, unless Expect\layout.txt in the
   game's folder says "us" (an X server's default layout). */
#include "qintest.h"

/* Its title is set to "checked" between the wait for held keys and the wait for their release. */
static HWND gWindow;

/* Serves the window until `done` holds or 20 s pass. */
static int PumpUntil(int (*done)(void))
{
    /* The unsigned difference stays correct across a GetTickCount wraparound, so the 20000 ms
       bound holds. */
    DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > 20000)
            return 0;
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        /* Sleeps until input arrives or 20 ms pass, so the loop re-tests `done` without spinning. */
        MsgWaitForMultipleObjects(0, NULL, FALSE, 20, QS_ALLINPUT);
    }
    return 1;
}

/* The script presses VK_OEM_3 last and releases 'A' last. */
static int AllHeld(void)
{
    return (GetAsyncKeyState(VK_OEM_3) & 0x8000) != 0;
}
static int AllReleased(void)
{
    /* Comparing with zero also needs the low bit clear, not only the down bit: a key pressed since
       the last call still reads nonzero. */
    return GetAsyncKeyState('A') == 0 && GetAsyncKeyState(VK_SHIFT) == 0;
}

/* One expectation: a virtual key and whether the script holds it while KeyStates checks. */
typedef struct {
    int virtualKey;
    int held;
} KeyRow;

static void KeyStates(void)
{
    const KeyRow rows[] = {
        {'A', 1}, {'B', 0}, {VK_UP, 1}, {VK_DOWN, 0}, {VK_SHIFT, 1}, {VK_CONTROL, 0}, {VK_OEM_3, 1},
        {VK_OEM_1, 0}, {VK_NUMLOCK, 0}, {VK_LBUTTON, 0},
    };
    CHECK(PumpUntil(AllHeld), "script-holds-the-keys");
    BYTE state[256];
    /* The snapshot is taken once, before any row is queried, and `held` counts every key marked
       down in it. */
    CHECK(GetKeyboardState(state), "keyboard-state");
    int held = 0;
    for (int vk = 0; vk < 256; ++vk)
        held += (state[vk] & 0x80) != 0;
    for (unsigned i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        int vk = rows[i].virtualKey;
        SHORT async = GetAsyncKeyState(vk);
        SHORT now = GetKeyState(vk);
        int expected = rows[i].held ? 0x80 : 0;
        /* For a held row such as 'A', the asynchronous state must be exactly 0x8000 (hence the
           WORD cast, since the SHORT is negative), GetKeyState must return the same value, and the
           snapshot byte must have 0x80 set; for an unheld row all three are zero. */
        int ok = (WORD)async == (rows[i].held ? 0x8000 : 0) && now == async && (state[vk] & 0x80) == expected;
        qintest_check(ok, "key-state-of-a-table-row", "async, GetKeyState and GetKeyboardState disagree",
                      (DWORD)vk);
    }
    /* A, Up, Shift (the key and VK_SHIFT), VK_OEM_3: nothing else. */
    CHECK_EQ(held, 4, "only-the-held-keys-are-marked");
    SetWindowTextA(gWindow, "checked");
    CHECK(PumpUntil(AllReleased), "script-releases-the-keys");
    CHECK(GetKeyboardState(state) && !(state['A'] & 0x80) && !(state[VK_OEM_3] & 0x80), "released-keys-clear");
    CHECK(!GetKeyboardState(NULL), "keyboard-state-null-fails");
}

static void MapVirtualKeys(void)
{
    const struct {
        /* Each row is checked through both the A and W forms, and a failure reports the row's
           index. */
        UINT code, type, expected;
    } rows[] = {
        {0x41, 0, 0x1E}, {0x1E, 1, 0x41}, {0x0E, 1, VK_BACK}, {300, 0, 0}, {VK_UP, 2, 0x48},
        {0x48, 3, VK_UP}, {VK_OEM_3, 0, 0x29}, {0x55, 1, 0},
    };
    for (unsigned i = 0; i < sizeof rows / sizeof rows[0]; ++i)
        qintest_check(MapVirtualKeyA(rows[i].code, rows[i].type) == rows[i].expected &&
                          MapVirtualKeyW(rows[i].code, rows[i].type) == rows[i].expected,
                      "map-virtual-key-row", "wrong answer", i);
}

static void KeyNames(void)
{
    WCHAR name[16];
    const WCHAR up[] = {'U', 'p', 0};
    const WCHAR num8[] = {'N', 'u', 'm', ' ', '8', 0};
    /* Bits 16 to 23 of the argument hold the scan code and bit 24 the extended flag: 0x01480000 is
       scan 0x48 extended ("Up"), while 0x00480000 is the same scan without it ("Num 8"). The count
       excludes the terminator. */
    CHECK(GetKeyNameTextW(0x01480000, name, 16) == 2 && qintest_same_wide(name, up), "extended-scan-48-is-up");
    CHECK(GetKeyNameTextW(0x00480000, name, 16) == 5 && qintest_same_wide(name, num8), "scan-48-is-num-8");
    name[0] = 'x';
    /* "Up" needs three characters with its terminator, so a size of 2 must fail and leave the
       preset 'x' untouched. */
    CHECK(GetKeyNameTextW(0x01480000, name, 2) == 0 && name[0] == 'x', "size-2-too-small-for-up");
    CHECK(GetKeyNameTextW(0x01480000, name, 0) == 0 && name[0] == 'x', "size-0-writes-nothing");
    CHECK(GetKeyNameTextW(0x01480000, name, -1) == 0 && name[0] == 'x', "negative-size-writes-nothing");
    CHECK(GetKeyNameTextW(0x00550000, name, 16) == 0, "unnamed-scan-code");
}

static void Characters(void)
{
    BYTE state[256] = {0};
    WCHAR out[4] = {0};
    char layout[8];
    /* A missing file gives -1 and an empty one 0; both fall through to the German expectations. */
    if (qintest_read_text("Expect\\layout.txt", layout, sizeof layout) > 0 && qintest_same(layout, "us")) {
        /* US layout: the key left of 1 types a grave accent at once. */
        int grave = ToUnicodeEx(VK_OEM_3, 0x29, state, out, 4, 0, GetKeyboardLayout(0));
        CHECK(grave == 1 && out[0] == '`', "us-grave-key-types-a-grave");
        CHECK(ToUnicode('E', 0x12, state, out, 4, 0) == 1 && out[0] == 'e', "us-e-stays-plain");
        CHECK(ToUnicode('Z', 0x2C, state, out, 4, 0) == 1 && out[0] == 'z', "us-z-key-types-z");
    } else {
        /* German layout: the key left of 1 is a dead circumflex. */
        int dead = ToUnicodeEx(VK_OEM_3, 0x29, state, out, 4, 0, GetKeyboardLayout(0));
        /* The zeroed state array is shared, so the dead key pending from the call above must
           combine with 'E' into U+00EA. */
        int accented = ToUnicodeEx('E', 0x12, state, out, 4, 0, GetKeyboardLayout(0));
        CHECK(dead == 0 && accented == 1 && out[0] == 0xEA, "dead-circumflex-then-e-gives-e-circumflex");
        CHECK(ToUnicode('Z', 0x2C, state, out, 4, 0) == 1 && out[0] == 'y', "german-z-key-types-y");
    }
    /* A set high bit in the state array marks Shift as down for this one call. */
    state[VK_SHIFT] = 0x80;
    CHECK(ToUnicode('A', 0x1E, state, out, 4, 0) == 1 && out[0] == 'A', "shift-gives-the-capital");
    state[VK_SHIFT] = 0;
    CHECK(ToUnicode(VK_F5, 0x3F, state, out, 4, 0) == 0, "key-without-a-character-gives-0");
    CHECK(ToUnicode('A', 0x1E, state, out, 0, 0) == 0, "size-0-gives-0");
    /* 0x7777 is a sentinel: only the low byte is compared for the letter, and the F5 case requires
       the whole word to survive. */
    WORD ascii = 0x7777;
    CHECK(ToAscii('Q', 0x10, state, &ascii, 0) == 1 && (ascii & 0xFF) == 'q', "to-ascii-of-a-letter");
    ascii = 0x7777;
    CHECK(ToAscii(VK_F5, 0x3F, state, &ascii, 0) == 0 && ascii == 0x7777, "to-ascii-of-f5-writes-nothing");
    char name[16];
    CHECK(GetKeyboardLayoutNameA(name) && qintest_same(name, "00000452"), "layout-name");
    /* Type 2 asks for the number of function keys. */
    CHECK_EQ(GetKeyboardType(2), 12, "function-keys");
}

void entry(void)
{
    WNDCLASSA windowClass = {0};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.lpszClassName = "KeyboardClass";
    RegisterClassA(&windowClass);
    gWindow = CreateWindowExA(0, "KeyboardClass", "Keyboard", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200,
                              NULL, NULL, GetModuleHandleA(NULL), NULL);
    CHECK(gWindow != NULL, "window-made");
    /* These three need no script; KeyStates runs last because it waits up to 20 s each for the
       held and released keys. */
    MapVirtualKeys();
    KeyNames();
    Characters();
    KeyStates();
    DestroyWindow(gWindow);
    qintest_finish();
}
