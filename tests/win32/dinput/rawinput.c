/* Raw input as a game uses it: registrations, WM_INPUT for the keyboard and
   the mouse, and GetRawInputData reading each record once. The runtime's
   test driver (rawinput.script) sends the input when the window's title
   names a phase. */
#include "dinputtest.h"

/* Handles in the order WM_INPUT brought them. */
static HRAWINPUT gHandles[256];
static int gHandleCount;

/* Installed over the window's procedure in entry; it notes each WM_INPUT handle in arrival order
   before passing the message on, so handles are captured whenever the window's messages are
   dispatched. Past 256 handles further WM_INPUT messages still reach dit_window_proc but are not
   recorded. */
static LRESULT CALLBACK RawWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INPUT && gHandleCount < 256)
        gHandles[gHandleCount++] = (HRAWINPUT)lParam;
    return dit_window_proc(hwnd, message, wParam, lParam);
}

/* The records of the handles from `first` on, read in order. */
static RAWINPUT gRecords[256];
/* Index of the next handle to read. Every slot below it has been read or marked failed. Tests move
   it ahead to leave handles unread: KeyboardOnly skips the first, and Racing skips all of its own. */
static int gRead;

/* Reads each handle from gRead up to gHandleCount exactly once, in arrival order. A read that does
   not return sizeof(RAWINPUT) stamps dwType 0xFFFFFFFF, so IsKey and CountMouseRecords treat the
   slot as neither keyboard nor mouse. */
static void ReadRecords(void)
{
    for (; gRead < gHandleCount; ++gRead) {
        /* Passed by pointer, so it is reset for every handle. */
        UINT size = sizeof(RAWINPUT);
        if (GetRawInputData(gHandles[gRead], RID_INPUT, &gRecords[gRead], &size, sizeof(RAWINPUTHEADER)) !=
            sizeof(RAWINPUT))
            gRecords[gRead].header.dwType = 0xFFFFFFFF;
    }
}

/* Flags must match exactly, so an awaited key has to name RI_KEY_E0 itself when it is extended.
   The Up arrow and keypad 8 share make code 0x48 and differ only there. */
static int IsKey(const RAWINPUT *record, WORD makeCode, WORD flags)
{
    return record->header.dwType == RIM_TYPEKEYBOARD && record->data.keyboard.MakeCode == makeCode &&
           record->data.keyboard.Flags == flags;
}

/* Waits until the key record arrived; the index of its record. */
static WORD gAwaitedCode, gAwaitedFlags;
static int gFound;

/* Polled by dit_wait. It reads any new records, then scans every read record from index 0, and the
   first match by index becomes gFound. */
static int KeyArrived(void *unused)
{
    (void)unused;
    ReadRecords();
    for (int i = 0; i < gRead; ++i) {
        if (IsKey(&gRecords[i], gAwaitedCode, gAwaitedFlags)) {
            gFound = i;
            return 1;
        }
    }
    return 0;
}

/* Returns the index in gRecords of the matching record, or -1 if dit_wait gave up first. */
static int AwaitKey(WORD makeCode, WORD flags)
{
    gAwaitedCode = makeCode;
    gAwaitedFlags = flags;
    gFound = -1;
    dit_wait(KeyArrived, NULL);
    return gFound;
}

/* Counts mouse records in the half-open range [from, to). */
static int CountMouseRecords(int from, int to)
{
    int count = 0;
    for (int i = from; i < to; ++i)
        count += gRecords[i].header.dwType == RIM_TYPEMOUSE;
    return count;
}

/* Fields in RAWINPUTDEVICE order: usage page, usage, flags, target window. The tests use page 1
   with usage 2 for the mouse and usage 6 for the keyboard. */
static RAWINPUTDEVICE Device(USHORT page, USHORT usage, DWORD flags, HWND target)
{
    RAWINPUTDEVICE device = {page, usage, flags, target};
    return device;
}

/* The sizes GetRawInputData checks, on one record, which it then reads
   into `record` once. */
static void Reading(HRAWINPUT handle, RAWINPUT *out)
{
    RAWINPUT record;
    UINT size = 0;
    /* With a NULL buffer the call returns 0 and only writes the needed size. */
    CHECK_EQ(GetRawInputData(handle, RID_INPUT, NULL, &size, sizeof(RAWINPUTHEADER)), 0, "read-size-only");
    CHECK_EQ(size, 40, "read-size-is-40");
    size = 39;
    /* One byte short of that size is refused with (UINT)-1. */
    CHECK_EQ(GetRawInputData(handle, RID_INPUT, &record, &size, sizeof(RAWINPUTHEADER)), (UINT)-1, "read-39-bytes");
    size = 40;
    /* A header size other than sizeof(RAWINPUTHEADER) is refused even with enough room. */
    CHECK_EQ(GetRawInputData(handle, RID_INPUT, &record, &size, 15), (UINT)-1, "read-header-size-15");
    CHECK_EQ(GetRawInputData(handle, RID_INPUT, &record, &size, sizeof(RAWINPUTHEADER)), 40, "read-40-bytes");
    CHECK(record.header.dwSize == 40 && record.header.wParam == RIM_INPUT, "read-record-header");
    *out = record;
    /* The record is consumed by the successful read, so a second read of the same handle fails. */
    CHECK_EQ(GetRawInputData(handle, RID_INPUT, &record, &size, sizeof(RAWINPUTHEADER)), (UINT)-1,
             "read-the-same-record-again");
    CHECK_EQ(GetRawInputData((HRAWINPUT)0x1234, RID_INPUT, &record, &size, sizeof(RAWINPUTHEADER)), (UINT)-1,
             "read-a-random-handle");
}

/* Two threads read one record at once: one copy, one refusal. */
static HRAWINPUT gRaced;
/* Volatile so that each reader's spin loop re-reads it and both calls start together. */
static volatile LONG gStart;
static UINT gRaceAnswers[2];

/* Each thread writes its answer into the slot given by its thread parameter (0 or 1). */
static DWORD WINAPI RaceReader(LPVOID slot)
{
    RAWINPUT record;
    UINT size = sizeof record;
    while (!gStart)
        ;
    gRaceAnswers[(int)(INT_PTR)slot] = GetRawInputData(gRaced, RID_INPUT, &record, &size, sizeof(RAWINPUTHEADER));
    return 0;
}

/* True only when exactly one reader got the 40-byte record and the other got (UINT)-1, in either
   order. */
static int TwoReaders(HRAWINPUT handle)
{
    gRaced = handle;
    /* Cleared before the threads exist, so neither can start reading early. */
    gStart = 0;
    HANDLE threads[2];
    for (int i = 0; i < 2; ++i)
        threads[i] = CreateThread(NULL, 0, RaceReader, (LPVOID)(INT_PTR)i, 0, NULL);
    gStart = 1;
    WaitForMultipleObjects(2, threads, TRUE, INFINITE);
    CloseHandle(threads[0]);
    CloseHandle(threads[1]);
    UINT a = gRaceAnswers[0], b = gRaceAnswers[1];
    return (a == 40 && b == (UINT)-1) || (a == (UINT)-1 && b == 40);
}

/* The script moved the mouse, then pressed and let go of A: only the
   keyboard is registered. */
static void KeyboardOnly(void)
{
    /* The second entry removes with a target window, and the test expects the whole two-entry call
       to fail. */
    RAWINPUTDEVICE refused[2] = {Device(1, 2, 0, dit_window), Device(1, 2, RIDEV_REMOVE, dit_window)};
    CHECK(!RegisterRawInputDevices(refused, 2, sizeof(RAWINPUTDEVICE)), "remove-with-a-target-is-refused");
    CHECK(!RegisterRawInputDevices(NULL, 2, sizeof(RAWINPUTDEVICE)), "null-registrations-are-refused");
    /* A count of zero succeeds even with a NULL array; a NULL array with a count of 2 does not. */
    CHECK(RegisterRawInputDevices(NULL, 0, sizeof(RAWINPUTDEVICE)), "no-registrations-is-fine");
    /* Only the keyboard is registered, so the mouse movement the script sends must leave no
       records. */
    RAWINPUTDEVICE keyboard = Device(1, 6, 0, dit_window);
    CHECK(RegisterRawInputDevices(&keyboard, 1, sizeof keyboard), "keyboard-registered");

    dit_phase("rawinput keyboard");
    /* The first record is left to Reading. */
    gRead = 1;
    int up = AwaitKey(0x1E, RI_KEY_BREAK);
    /* Being above 0 also makes up - 1 a valid index, for the press of A. */
    CHECK(up > 0, "keyboard-records-arrived");
    /* Handle 0 was skipped by gRead = 1, so this is its first and only read, and the copy lands in
       gRecords[0]. */
    Reading(gHandles[0], &gRecords[0]);
    /* Starts at 1 because gRecords[0] is filled by Reading rather than by ReadRecords. */
    CHECK_EQ(CountMouseRecords(1, gRead), 0, "the-mouse-moved-unregistered");
    CHECK(IsKey(&gRecords[up - 1], 0x1E, RI_KEY_MAKE) && gRecords[up].data.keyboard.VKey == 'A' &&
              gRecords[up].data.keyboard.Message == WM_KEYUP && gRecords[up - 1].data.keyboard.Message == WM_KEYDOWN &&
              gRecords[up].header.hDevice == (HANDLE)0xD0DE0000,
          "keyboard-record-of-a");
}

static int gPageStart;

/* A usage of 0 with RIDEV_PAGEONLY registers all of page 1, mouse included. A NULL target means
   input follows the focus window. */
static void WholePage(void)
{
    RAWINPUTDEVICE page = Device(1, 0, RIDEV_PAGEONLY, NULL);
    CHECK(RegisterRawInputDevices(&page, 1, sizeof page), "page-registered");
    RAWINPUTDEVICE wrongPage = Device(1, 2, RIDEV_PAGEONLY, NULL);
    CHECK(!RegisterRawInputDevices(&wrongPage, 1, sizeof wrongPage), "page-with-a-usage-is-refused");
    /* The page phase's first record is expected to be at this index. */
    gPageStart = gRead;
    dit_phase("rawinput page");
    /* The script: a move, a click, the wheel 60 + 60 and -130 - 115, Up,
       keypad 8, Return, and F5 held while the Function key goes up and
       down. */
    int f5 = AwaitKey(0x3F, RI_KEY_BREAK);
    CHECK(f5 > 0, "page-records-arrived");
    const RAWINPUT *r = &gRecords[gPageStart];
    CHECK(r[0].header.dwType == RIM_TYPEMOUSE && r[0].header.hDevice == (HANDLE)0xD0DE0001 &&
              r[0].data.mouse.lLastX == 5 && r[0].data.mouse.lLastY == 3 && r[0].data.mouse.usButtonFlags == 0,
          "mouse-move-record");
    CHECK(r[1].data.mouse.usButtonFlags == RI_MOUSE_LEFT_BUTTON_DOWN && r[2].data.mouse.usButtonFlags ==
              RI_MOUSE_LEFT_BUTTON_UP && r[1].data.mouse.lLastX == 0,
          "mouse-button-records");
    /* Two turns of 60 add up to one record of 120. */
    CHECK(r[3].data.mouse.usButtonFlags == RI_MOUSE_WHEEL && (SHORT)r[3].data.mouse.usButtonData == 120,
          "wheel-60-and-60-is-one-notch");
    /* A turn of -130 gives one notch of -120 and keeps -10. */
    CHECK((SHORT)r[4].data.mouse.usButtonData == -120, "wheel-minus-130-is-one-notch");
    /* The next turn of -115 plus the kept -10 makes -125. That gives another -120 notch and keeps
       -5. */
    CHECK(r[5].data.mouse.usButtonFlags == RI_MOUSE_WHEEL && (SHORT)r[5].data.mouse.usButtonData == -120,
          "wheel-keeps-minus-10-for-the-next-turn");
    CHECK(IsKey(&r[6], 0x48, RI_KEY_MAKE | RI_KEY_E0) && r[6].data.keyboard.VKey == VK_UP, "up-is-extended");
    CHECK(IsKey(&r[8], 0x48, RI_KEY_MAKE) && r[8].data.keyboard.VKey == VK_NUMPAD8, "keypad-8-is-not");
    CHECK(IsKey(&r[10], 0x1C, RI_KEY_MAKE) && r[10].data.keyboard.VKey == VK_RETURN, "return");
    /* Records 0 to 13 are move, down, up, three wheel records, then a make and break for each of
       four keys. The F5 break at exactly gPageStart + 13 shows the Function key going up and down
       added no records in between. */
    CHECK(IsKey(&r[12], 0x3F, RI_KEY_MAKE) && gRecords[f5].data.keyboard.Message == WM_KEYUP && f5 == gPageStart + 13,
          "function-key-released-with-the-function-modifier");
}

static void Excluded(void)
{
    /* Excludes the mouse usage from the page registration, which stays in place. */
    RAWINPUTDEVICE exclude = Device(1, 2, RIDEV_EXCLUDE, NULL);
    CHECK(RegisterRawInputDevices(&exclude, 1, sizeof exclude), "mouse-excluded");
    int start = gRead;
    dit_phase("rawinput excluded");
    int b = AwaitKey(0x30, RI_KEY_MAKE);
    CHECK(b >= 0, "excluded-key-arrived");
    CHECK_EQ(CountMouseRecords(start, b), 0, "excluded-mouse-moved-without-records");
    /* Waiting for the break consumes that record, so the next phase's start index comes after it. */
    AwaitKey(0x30, RI_KEY_BREAK);

    /* Removing the excluded usage returns the mouse to the page registration. */
    RAWINPUTDEVICE removal = Device(1, 2, RIDEV_REMOVE, NULL);
    CHECK(RegisterRawInputDevices(&removal, 1, sizeof removal), "exclusion-removed");
    start = gRead;
    dit_phase("rawinput removed");
    int c = AwaitKey(0x2E, RI_KEY_MAKE);
    /* Exactly one mouse record, directly before the key, with lLastX 7. */
    CHECK(c >= 0 && CountMouseRecords(start, c) == 1 && gRecords[c - 1].data.mouse.lLastX == 7,
          "mouse-records-again-after-the-exclusion-went");
    /* The phase ends with its last record. */
    AwaitKey(0x2E, RI_KEY_BREAK);
}

/* Without a target and without a focus window, keys make no records. */
static void Unfocused(void)
{
    int start = gRead;
    dit_phase("rawinput unfocused");
    int y = AwaitKey(0x15, RI_KEY_MAKE);
    /* Passes only when the awaited key is the first record of the phase, so keys pressed while no
       window had focus left nothing before it. */
    CHECK(y == start, "no-records-without-a-focus-window");
}

/* Key records the wndproc queued but nobody read, read by two threads. */
static void Racing(void)
{
    int from = gHandleCount;
    dit_phase("rawinput race");
    int all = 1;
    /* Only pumps messages and does not read, so the eight new handles stay unread for the race. It
       waits up to 30000 ms. */
    for (DWORD start = GetTickCount(); gHandleCount < from + 8 && qintest_within(start, 30000);) {
        dit_pump();
        Sleep(10);
    }
    CHECK(gHandleCount >= from + 8, "race-records-arrived");
    for (int i = from; i < from + 8; ++i)
        all &= TwoReaders(gHandles[i]);
    CHECK(all, "two-readers-one-copy");
    /* Marks the raced handles as read, so ReadRecords never reads them again. */
    gRead = gHandleCount;
}

void entry(void)
{
    CHECK(dit_make_window("rawinput") != NULL, "window");
    /* Must be in place before the first phase, or WM_INPUT handles would be missed. */
    SetWindowLongPtrA(dit_window, GWLP_WNDPROC, (LONG_PTR)RawWindowProc);
    /* Order matters: the registrations build up from keyboard, to the whole page, to the exclusion
       and its removal. */
    KeyboardOnly();
    WholePage();
    Excluded();
    Unfocused();
    Racing();
    dit_phase("rawinput done");
    CHECK(dit_wait(dit_window_closed, NULL), "script-finished");
    qintest_finish();
}
