/* Modal dialogs from templates, operated by the test driver's script
   (dialog.script) as a person would: radio buttons, the combo box's list,
   the slider, typing into the edit field, a nested dialog ended by Return,
   then OK. The dialog procedures log what they are told ("MSG" lines,
   compared with dialog.golden); dialog_check.py judges the picture the
   script captured. The standard template of the same content must give
   the same child rectangles. */
#include <windows.h>
#include <commctrl.h>

#include "qintest.h"

/* Control IDs used by the templates: kGroup to kProgress run 1000 to 1008 in order, and kNested is
   fixed at 1010. */
enum { kGroup = 1000, kOne, kTwo, kThree, kCheck, kCombo, kSlider, kEdit, kProgress, kNested = 1010 };

/* Also the index order of both rectangle arrays: index 2 is kTwo and index 5 is kCombo, which
   entry reads directly. */
static const int kItems[] = {kGroup, kOne, kTwo, kThree, kCheck, kCombo, kSlider, kEdit, kProgress, kNested,
                             IDOK, IDCANCEL};
#define ITEM_COUNT (int)(sizeof kItems / sizeof kItems[0])

/* Filled when the outer dialog initialises and compared later by StandardProc, so the outer dialog
   must run before the standard template. */
static RECT gExtendedRects[ITEM_COUNT];
static RECT gExtendedClient;
/* Kept after the outer dialog ends, so entry can check that its window no longer exists. */
static HWND gOuter;

/* One line of the message log: "MSG <dialog> <what> <first> <second>". */
static void log_line(const char *dialog, const char *what, LONG first, const char *second)
{
    qintest_write("MSG ");
    qintest_write(dialog);
    qintest_write(" ");
    qintest_write(what);
    qintest_write(" ");
    qintest_write_int(first);
    /* second is optional; NULL ends the line right after the number. */
    if (second) {
        qintest_write(" ");
        qintest_write(second);
    }
    qintest_write("\n");
}

/* Gives the notification code a name for the log. CBN_ names are used only for kCombo; every other
   ID is named only for BN_CLICKED, and anything else logs "other". */
static const char *command_name(int id, int code)
{
    if (id == kCombo)
        return code == CBN_SELENDOK ? "CBN_SELENDOK" : code == CBN_SELCHANGE ? "CBN_SELCHANGE" : "other";
    return code == BN_CLICKED ? "BN_CLICKED" : "other";
}

static const char *scroll_name(int code)
{
    switch (code) {
    case TB_THUMBTRACK: return "TB_THUMBTRACK";
    case TB_THUMBPOSITION: return "TB_THUMBPOSITION";
    case TB_ENDTRACK: return "TB_ENDTRACK";
    default: return "other";
    }
}

/* The dialog's title tells the script that what came before is handled. */
static void set_title(HWND dialog, const char *title)
{
    SetWindowTextA(dialog, title);
}

/* Converts each item's screen rectangle into the dialog's client coordinates, one corner at a
   time. A missing item, or one whose rectangle cannot be read, keeps -1 in all four fields. Such
   an entry matches the other template's only if that item is missing there too. */
static void child_rects(HWND dialog, RECT *rects)
{
    for (int i = 0; i < ITEM_COUNT; ++i) {
        HWND item = GetDlgItem(dialog, kItems[i]);
        RECT rect = {-1, -1, -1, -1};
        if (item && GetWindowRect(item, &rect)) {
            POINT corners[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
            ScreenToClient(dialog, &corners[0]);
            ScreenToClient(dialog, &corners[1]);
            rect.left = corners[0].x;
            rect.top = corners[0].y;
            rect.right = corners[1].x;
            rect.bottom = corners[1].y;
        }
        rects[i] = rect;
    }
}

/* Logs every command, but ends only on ID 7, which then becomes the answer of the DialogBoxParamA
   call in outer_command. */
static INT_PTR CALLBACK NestedProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    switch (message) {
    case WM_INITDIALOG: log_line("nested", "WM_INITDIALOG", 0, NULL); return TRUE;
    case WM_COMMAND:
        log_line("nested", "WM_COMMAND", LOWORD(wParam), command_name(LOWORD(wParam), HIWORD(wParam)));
        if (LOWORD(wParam) == 7)
            EndDialog(dialog, 7);
        return TRUE;
    default: return FALSE;
    }
}

/* Runs once for the outer dialog; the 0x1234 that entry passes arrives as lParam and is logged.
   The rectangles are saved before the script acts. The timer and the title come last, so the
   script sees "Controls" only once the combo is filled. */
static void outer_init(HWND dialog, LPARAM lParam)
{
    gOuter = dialog;
    log_line("outer", "WM_INITDIALOG", (LONG)lParam, NULL);
    /* kOne starts checked, so the states logged when kTwo is clicked show the check moving. */
    CheckDlgButton(dialog, kOne, BST_CHECKED);
    static const char *const colours[] = {"Red", "Green", "Blue"};
    for (int i = 0; i < 3; ++i)
        CHECK_EQ(SendDlgItemMessageA(dialog, kCombo, CB_ADDSTRING, 0, (LPARAM)colours[i]), i, "combo-adds");
    SendDlgItemMessageA(dialog, kProgress, PBM_SETPOS, 50, 0);
    GetClientRect(dialog, &gExtendedClient);
    child_rects(dialog, gExtendedRects);
    /* Neither ends the dialog. */
    PostMessageA(dialog, WM_NULL, 0, 0);
    PostThreadMessageA(GetCurrentThreadId(), WM_NULL, 0, 0);
    /* A handle that names no dialog must make EndDialog answer FALSE. */
    CHECK(!EndDialog((HWND)0x12345678, 3), "end-dialog-of-no-dialog");
    /* Typing is watched: the title tells the script once "abc" is there. */
    SetTimer(dialog, 1, 20, NULL);
    set_title(dialog, "Controls");
}

/* Logs every command, but only four IDs act. Each of them sets a title that the script waits for
   before its next step. */
static void outer_command(HWND dialog, int id, int code)
{
    log_line("outer", "WM_COMMAND", id, command_name(id, code));
    if (id == kTwo) {
        char states[16] = "";
        /* Builds "a b c" from the three BM_GETCHECK answers, for example "0 1 0" when only kTwo is
           checked. The last byte written is the terminator, so 6 of the 16 bytes are used. */
        for (int item = kOne, at = 0; item <= kThree; ++item) {
            states[at++] = (char)('0' + SendDlgItemMessageA(dialog, item, BM_GETCHECK, 0, 0));
            states[at++] = item < kThree ? ' ' : 0;
        }
        log_line("outer", "checks", 3, states);
        set_title(dialog, "Controls: radio");
    } else if (id == kCombo && code == CBN_SELCHANGE) {
        log_line("outer", "cursel", (LONG)SendDlgItemMessageA(dialog, kCombo, CB_GETCURSEL, 0, 0), NULL);
        set_title(dialog, "Controls: combo");
    } else if (id == kNested) {
        /* Runs the nested dialog from inside this command. The outer procedure returns only after
           NestedProc ends it, and the nested dialog's answer is logged. */
        INT_PTR nested = DialogBoxParamA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(102), dialog, NestedProc, 0);
        log_line("outer", "nested-ended", (LONG)nested, NULL);
        set_title(dialog, "Controls: nested");
    } else if (id == IDOK) {
        char text[16] = "";
        WCHAR wide[16] = L"";
        UINT length = GetDlgItemTextA(dialog, kEdit, text, sizeof text);
        /* Reads the same text in wide form with room for 16 characters; it is expected to answer 3
           for "abc". */
        LRESULT wideLength = SendDlgItemMessageW(dialog, kEdit, WM_GETTEXT, 16, (LPARAM)wide);
        log_line("outer", "edit", (LONG)length, text);
        CHECK(wideLength == 3 && qintest_same_wide(wide, L"abc"), "edit-wide-text");
        log_line("outer", "slider", (LONG)SendDlgItemMessageA(dialog, kSlider, TBM_GETPOS, 0, 0), NULL);
        /* Becomes the answer of entry's first DialogBoxParamA call. */
        EndDialog(dialog, 1);
    }
}

static INT_PTR CALLBACK OuterProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: outer_init(dialog, lParam); return TRUE;
    case WM_COMMAND: outer_command(dialog, LOWORD(wParam), HIWORD(wParam)); return TRUE;
    case WM_NOTIFY: {
        const NMHDR *header = (const NMHDR *)lParam;
        /* ok needs both things: the notification came from the slider's window, and its idFrom
           matches the wParam it arrived with. */
        int ok = header->hwndFrom == GetDlgItem(dialog, kSlider) && header->idFrom == wParam;
        log_line("outer", "WM_NOTIFY", (LONG)wParam,
                 ok && header->code == (UINT)NM_RELEASEDCAPTURE ? "NM_RELEASEDCAPTURE" : "other");
        return TRUE;
    }
    case WM_HSCROLL:
        CHECK((HWND)lParam == GetDlgItem(dialog, kSlider), "scroll-names-the-slider");
        /* The thumb position is in the high word and the scroll code in the low word. */
        log_line("outer", "WM_HSCROLL", HIWORD(wParam), scroll_name(LOWORD(wParam)));
        if (LOWORD(wParam) == TB_ENDTRACK)
            set_title(dialog, "Controls: slider");
        return TRUE;
    /* Polls the edit field every 20 ms until it reads "abc", then kills the timer so that the
       title changes only once. */
    case WM_TIMER: {
        char text[16] = "";
        GetDlgItemTextA(dialog, kEdit, text, sizeof text);
        if (qintest_same(text, "abc")) {
            KillTimer(dialog, 1);
            set_title(dialog, "Controls: typed");
        }
        return TRUE;
    }
    case WM_SETTEXT:
        /* The dialog's own procedure passes its title on. */
        return DefWindowProcA(dialog, message, wParam, lParam);
    default: return FALSE;
    }
}

/* Compares the second template's client size and child rectangles with those saved from the outer
   dialog. It then ends at once with 5, which entry expects. */
static INT_PTR CALLBACK StandardProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    (void)wParam, (void)lParam;
    if (message != WM_INITDIALOG)
        return FALSE;
    RECT rects[ITEM_COUNT];
    RECT client;
    child_rects(dialog, rects);
    GetClientRect(dialog, &client);
    /* Only right and bottom are compared, because a client rectangle's left and top are 0. */
    int same = client.right == gExtendedClient.right && client.bottom == gExtendedClient.bottom;
    for (int i = 0; i < ITEM_COUNT; ++i)
        same = same && EqualRect(&rects[i], &gExtendedRects[i]);
    CHECK(same, "standard-template-same-rectangles");
    EndDialog(dialog, 5);
    return TRUE;
}

void entry(void)
{
    /* Registers the progress and trackbar classes used by the templates' controls. */
    INITCOMMONCONTROLSEX init = {sizeof init, ICC_PROGRESS_CLASS | ICC_BAR_CLASSES};
    CHECK(InitCommonControlsEx(&init), "init-common-controls");
    HINSTANCE instance = GetModuleHandleA(NULL);

    /* 0x1234 reaches outer_init as its lParam. */
    INT_PTR result = DialogBoxParamA(instance, MAKEINTRESOURCEA(100), NULL, OuterProc, 0x1234);
    CHECK_EQ(result, 1, "dialog-answers-end-dialog-result");
    /* DialogBoxParamA returns only after the dialog's window has been destroyed. */
    CHECK(!IsWindow(gOuter), "dialog-destroyed-before-it-answers");
    CHECK(gExtendedClient.right == 400 && gExtendedClient.bottom == 200, "client-area-twice-the-units");
    RECT radio = gExtendedRects[2];
    /* On failure the four edges are reported packed into one number, one byte each with left in
       the top byte; the expected 20, 60, 160 and 84 each fit in a byte. */
    qintest_check(radio.left == 20 && radio.top == 60 && radio.right == 160 && radio.bottom == 84,
                  "radio-two-rectangle", "left, top, right, bottom packed in bytes",
                  (DWORD)(radio.left << 24 | radio.top << 16 | radio.right << 8 | radio.bottom));
    RECT combo = gExtendedRects[5];
    CHECK(combo.left == 200 && combo.top == 40 && combo.right == 320 && combo.bottom == 64, "combo-field-height");

    CHECK_EQ(DialogBoxParamA(instance, MAKEINTRESOURCEA(101), NULL, StandardProc, 0), 5, "standard-template");
    /* Resource 999 is expected to be absent, so the call answers -1, compared here as a DWORD. */
    CHECK_EQ(DialogBoxParamA(instance, MAKEINTRESOURCEA(999), NULL, StandardProc, 0), (DWORD)-1,
             "missing-template-answers-minus-one");
    qintest_finish();
}
