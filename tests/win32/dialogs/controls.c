/* The built-in controls' window procedures, one table of messages and
   answers, sent to controls made with CreateWindowEx in a window of the
   program's own; the log lines some of them write are checked after the
   run (controls_check.sh). Then the group of automatic radio buttons with
   a hidden and a disabled one, the item functions given NULL, and a
   bitmap whose palette is too small for a picture. */
#include <windows.h>
#include <commctrl.h>

#include "qintest.h"

/* Child controls shared by the test functions. Each is made once in entry before any test runs.
   The message table refers to them through pointers to these variables, so it can be a static
   array even though the handles do not exist yet. */
static HWND gParent, gCheck, gStatic, gCombo, gProgress, gSlider, gEdit, gBitmap, gButton;

/* Makes a visible child of gParent at the top-left corner with the given class, style and ID. The
   ID travels as the menu handle, and GetDlgItem, IsDlgButtonChecked and GetDlgCtrlID later find
   the control by it. Answers NULL if creation fails; entry checks all the handles together. */
static HWND make(const char *className, DWORD style, int id)
{
    return CreateWindowExA(0, className, "&Title", WS_CHILD | WS_VISIBLE | style, 0, 0, 100, 30, gParent,
                           (HMENU)(UINT_PTR)id, GetModuleHandleA(NULL), NULL);
}

/* Filled by the table's PBM_GETRANGE row, whose lParam points here, and checked only after the
   whole table has run. */
static PBRANGE gRange;

/* One row of the table: the message is sent to whatever handle *window holds when the row runs,
   and the answer must equal expected. */
typedef struct {
    const char *name;
    /* A pointer to a handle variable rather than a handle, because the table is built before entry
       has made the controls. */
    HWND *window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT expected;
} MessageCase;

/* Rows run in order and later rows depend on earlier ones, so moving a row changes the answers
   expected after it. Progress trace: the range becomes 0..20, the step 8 and the position 16.
   PBM_STEPIT answers the old 16 and goes past 20 to 0. PBM_DELTAPOS 5 answers 0 and moves to 5.
   PBM_SETPOS 99 answers 5 and stops at 20. */
static const MessageCase kCases[] = {
    {"checkbox-indeterminate-refused", &gCheck, BM_SETCHECK, BST_INDETERMINATE, 0, 0},
    {"checkbox-left-unchecked", &gCheck, BM_GETCHECK, 0, 0, BST_UNCHECKED},
    {"checkbox-unknown-state", &gCheck, BM_SETCHECK, 7, 0, 0},
    {"checkbox-checked", &gCheck, BM_SETCHECK, BST_CHECKED, 0, 0},
    {"checkbox-reads-checked", &gCheck, BM_GETCHECK, 0, 0, BST_CHECKED},
    {"button-unhandled-message", &gButton, WM_SETFONT, 0, 0, 0},
    {"static-text-without-ampersands", &gStatic, WM_SETTEXT, 0, (LPARAM) "&File && E&xit", TRUE},
    {"combo-first-add", &gCombo, CB_ADDSTRING, 0, (LPARAM) "Alpha", 0},
    {"combo-second-add", &gCombo, CB_ADDSTRING, 0, (LPARAM) "Beta", 1},
    {"combo-third-add", &gCombo, CB_ADDSTRING, 0, (LPARAM) "Gamma", 2},
    {"combo-add-null-text", &gCombo, CB_ADDSTRING, 0, 0, CB_ERR},
    {"combo-count", &gCombo, CB_GETCOUNT, 0, 0, 3},
    {"combo-find-case-insensitive-prefix", &gCombo, CB_FINDSTRING, (WPARAM)-1, (LPARAM) "bE", 1},
    {"combo-find-title-prefix-of-text", &gCombo, CB_FINDSTRING, (WPARAM)-1, (LPARAM) "Betamax", 1},
    {"combo-find-wraps-round", &gCombo, CB_FINDSTRING, 1, (LPARAM) "al", 0},
    {"combo-find-none", &gCombo, CB_FINDSTRING, (WPARAM)-1, (LPARAM) "zzz", CB_ERR},
    {"combo-find-null-text", &gCombo, CB_FINDSTRING, (WPARAM)-1, 0, CB_ERR},
    {"combo-select-null-text", &gCombo, CB_SELECTSTRING, (WPARAM)-1, 0, CB_ERR},
    {"combo-no-selection", &gCombo, CB_GETCURSEL, 0, 0, CB_ERR},
    {"combo-select-past-the-items", &gCombo, CB_SETCURSEL, 5, 0, CB_ERR},
    {"combo-select", &gCombo, CB_SETCURSEL, 2, 0, 0},
    {"combo-selected", &gCombo, CB_GETCURSEL, 0, 0, 2},
    {"combo-select-string", &gCombo, CB_SELECTSTRING, (WPARAM)-1, (LPARAM) "alp", 0},
    {"combo-selected-by-string", &gCombo, CB_GETCURSEL, 0, 0, 0},
    {"combo-set-item-data", &gCombo, CB_SETITEMDATA, 1, 0x55, 0},
    {"combo-item-data", &gCombo, CB_GETITEMDATA, 1, 0, 0x55},
    {"combo-item-data-past-the-items", &gCombo, CB_GETITEMDATA, 9, 0, CB_ERR},
    {"combo-reset", &gCombo, CB_RESETCONTENT, 0, 0, 0},
    {"combo-empty", &gCombo, CB_GETCOUNT, 0, 0, 0},
    {"combo-find-in-empty", &gCombo, CB_FINDSTRING, (WPARAM)-1, (LPARAM) "Alpha", CB_ERR},
    {"progress-empty-range-refused", &gProgress, PBM_SETRANGE32, 10, 10, 0},
    {"progress-range-left", &gProgress, PBM_GETRANGE, TRUE, (LPARAM)&gRange, 0},
    {"progress-range-packs-the-previous", &gProgress, PBM_SETRANGE, 0, MAKELPARAM(0, 20), MAKELPARAM(0, 100)},
    {"progress-step", &gProgress, PBM_SETSTEP, 8, 0, 0},
    {"progress-position", &gProgress, PBM_SETPOS, 16, 0, 0},
    {"progress-step-past-the-end", &gProgress, PBM_STEPIT, 0, 0, 16},
    {"progress-wrapped-to-the-start", &gProgress, PBM_GETPOS, 0, 0, 0},
    {"progress-delta", &gProgress, PBM_DELTAPOS, 5, 0, 0},
    {"progress-position-clamped", &gProgress, PBM_SETPOS, 99, 0, 5},
    {"progress-at-the-end", &gProgress, PBM_GETPOS, 0, 0, 20},
    {"progress-maximum", &gProgress, PBM_GETRANGE, FALSE, 0, 20},
    {"progress-step-kept", &gProgress, PBM_GETSTEP, 0, 0, 8},
    {"slider-range", &gSlider, TBM_SETRANGE, TRUE, MAKELPARAM(0, 15), 0},
    {"slider-position", &gSlider, TBM_SETPOS, TRUE, 7, 0},
    {"slider-reads-position", &gSlider, TBM_GETPOS, 0, 0, 7},
    {"slider-position-past-the-end", &gSlider, TBM_SETPOS, TRUE, 99, 0},
    {"slider-clamped", &gSlider, TBM_GETPOS, 0, 0, 15},
    {"edit-set-text", &gEdit, WM_SETTEXT, 0, (LPARAM) "hello", TRUE},
    {"button-set-text", &gButton, WM_SETTEXT, 0, (LPARAM) "&Go", TRUE},
};

/* Sends each row's message and compares the answer as a DWORD, so a CB_ERR of -1 compares as
   0xFFFFFFFF on both sides. gRange is checked after the loop. Only the earlier PBM_GETRANGE row
   writes it, so it keeps the 0..100 read before the range changed to 0..20. */
static void message_table(void)
{
    for (unsigned i = 0; i < sizeof kCases / sizeof kCases[0]; ++i) {
        const MessageCase *c = &kCases[i];
        LRESULT answer = SendMessageA(*c->window, c->message, c->wParam, c->lParam);
        qintest_check_eq((DWORD)answer, (DWORD)c->expected, c->name, "the control answered");
    }
    CHECK(gRange.iLow == 0 && gRange.iHigh == 100, "progress-range-written");
}

/* Wide and narrow WM_GETTEXT never go past the buffer the game gives. */
static void edit_text(void)
{
    /* Filled with '#' markers so that any character written past the count given to WM_GETTEXT
       shows up as a changed marker. */
    WCHAR wide[8];
    for (int i = 0; i < 8; ++i)
        wide[i] = L'#';
    /* A count of 4 leaves room for three characters and the terminator: "hello" comes back as
       "hel" with wide[3] set to 0, and wide[4] must still be '#'. */
    CHECK_EQ(SendMessageW(gEdit, WM_GETTEXT, 4, (LPARAM)wide), 3, "edit-wide-text-cut");
    CHECK(wide[0] == L'h' && wide[2] == L'l' && wide[3] == 0 && wide[4] == L'#', "edit-wide-text-terminated");
    for (int i = 0; i < 8; ++i)
        wide[i] = L'#';
    /* A count of 0 leaves no room even for the terminator, so nothing may be written. */
    CHECK_EQ(SendMessageW(gEdit, WM_GETTEXT, 0, (LPARAM)wide), 0, "edit-wide-text-no-room");
    CHECK(wide[0] == L'#', "edit-wide-text-no-room-untouched");
    char narrow[8] = "#######";
    /* The 8-byte buffer takes "hello" and its terminator; the answer 5 is the length without the
       terminator. */
    CHECK_EQ(SendMessageA(gEdit, WM_GETTEXT, sizeof narrow, (LPARAM)narrow), 5, "edit-narrow-text");
    CHECK(qintest_same(narrow, "hello"), "edit-narrow-text-read");
    /* With room for only 3 bytes, the narrow call is expected to answer 0, unlike the wide call
       above, which gave back the cut text. */
    CHECK_EQ(SendMessageA(gEdit, WM_GETTEXT, 3, (LPARAM)narrow), 0, "edit-narrow-text-does-not-fit");
    /* A NULL buffer with a nonzero count must answer 0 rather than write anything. */
    CHECK_EQ(SendMessageA(gEdit, WM_GETTEXT, 16, 0), 0, "edit-text-into-null");
    /* The combo was created with the caption "&Title", but it is expected to report no caption
       text. */
    CHECK_EQ(GetWindowTextA(gCombo, narrow, sizeof narrow), 0, "control-has-no-caption-text");
}

/* An 8-bit bitmap whose pixels and palette come from a DIB of `colours`
   entries. */
static HBITMAP eight_bit_bitmap(int colours)
{
    /* A header followed by a full 256-entry palette, so the structure always has room for any
       claimed colour count. Only biClrUsed, set to colours, tells SetDIBits how many entries
       count. The header describes a 4 by 4, one-plane, 8-bit BI_RGB picture, and all palette
       entries are zero. */
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD palette[256];
    } info = {{sizeof(BITMAPINFOHEADER), 4, 4, 1, 8, BI_RGB, 0, 0, 0, (DWORD)colours, 0}, {{0}}};
    /* Four rows of four one-byte pixels; each row is already a multiple of 4 bytes, and every
       pixel uses palette index 0. */
    BYTE pixels[16] = {0};
    /* Created empty at 8 bits per pixel, then filled from the DIB. Any answer other than 4 scan
       lines frees the bitmap and makes the function answer NULL. */
    HBITMAP bitmap = CreateBitmap(4, 4, 1, 8, NULL);
    if (bitmap && SetDIBits(NULL, bitmap, 0, 4, pixels, (BITMAPINFO *)&info, DIB_RGB_COLORS) != 4) {
        DeleteObject(bitmap);
        return NULL;
    }
    return bitmap;
}

/* Both bitmaps have the same pixels and differ only in the palette size they declare. STM_SETIMAGE
   answers the image the control held before, so the second call answering 0 means the 16-colour
   bitmap was not kept. */
static void pictures(void)
{
    HBITMAP small = eight_bit_bitmap(16);
    CHECK(small != NULL, "bitmap-with-16-colours-made");
    CHECK_EQ(SendMessageA(gBitmap, STM_SETIMAGE, IMAGE_BITMAP, (LPARAM)small), 0, "bitmap-with-16-colours-no-image");
    HBITMAP full = eight_bit_bitmap(256);
    CHECK(full != NULL, "bitmap-with-256-colours-made");
    CHECK_EQ(SendMessageA(gBitmap, STM_SETIMAGE, IMAGE_BITMAP, (LPARAM)full), 0, "bitmap-with-256-colours");
    /* BM_SETIMAGE with a NULL icon on a plain push button is expected to answer 0. */
    CHECK_EQ(SendMessageA(gButton, BM_SETIMAGE, IMAGE_ICON, 0), 0, "button-icon-refused");
    DeleteObject(small);
    DeleteObject(full);
}

/* A hidden or disabled automatic radio button of the group: turning one
   on turns the others off, whatever they look like. */
static void radio_group(void)
{
    /* Made in this order so that 201, 202 and 203 form one group: WS_GROUP on 201 starts it and
       WS_GROUP on 204 starts the next. */
    HWND first = make("Button", BS_AUTORADIOBUTTON | WS_GROUP, 201);
    HWND disabled = make("Button", BS_AUTORADIOBUTTON | WS_DISABLED, 202);
    /* Created directly instead of through make, because make always adds WS_VISIBLE; it is placed
       below the others. */
    HWND hidden = CreateWindowExA(0, "Button", "Hidden", WS_CHILD | BS_AUTORADIOBUTTON, 0, 40, 100, 30, gParent,
                                  (HMENU)203, GetModuleHandleA(NULL), NULL);
    HWND after = make("Button", BS_AUTORADIOBUTTON | WS_GROUP, 204);
    SendMessageA(first, BM_SETCHECK, BST_CHECKED, 0);
    /* 204 is checked in the next group first; it must stay checked while the first group changes. */
    SendMessageA(after, BM_SETCHECK, BST_CHECKED, 0);
    /* Checking the invisible 203 must still clear 201. */
    SendMessageA(hidden, BM_SETCHECK, BST_CHECKED, 0);
    CHECK(IsDlgButtonChecked(gParent, 203) == BST_CHECKED && !IsDlgButtonChecked(gParent, 201), "hidden-radio-on");
    /* Checking the disabled 202 must in turn clear the hidden 203. */
    SendMessageA(disabled, BM_SETCHECK, BST_CHECKED, 0);
    CHECK(!IsDlgButtonChecked(gParent, 203) && IsDlgButtonChecked(gParent, 202), "disabled-radio-on");
    CHECK(IsDlgButtonChecked(gParent, 204), "next-group-untouched");
    /* The disabled and the hidden one are passed over; the group starts again. */
    CHECK(GetNextDlgGroupItem(gParent, first, FALSE) == first, "group-item-wraps-to-itself");
    CHECK(GetNextDlgGroupItem(gParent, first, TRUE) == NULL, "group-item-backwards-none");
    /* Handles that name no window make GetNextDlgGroupItem answer NULL, whether the bad handle is
       the item or the dialog. */
    CHECK(GetNextDlgGroupItem(gParent, (HWND)0x1234, FALSE) == NULL, "group-item-of-no-item");
    CHECK(GetNextDlgGroupItem((HWND)0x4321, first, FALSE) == NULL, "group-item-of-no-dialog");
    /* CheckDlgButton reaches the disabled 202 by its ID and must answer nonzero. */
    CHECK(CheckDlgButton(gParent, 202, BST_UNCHECKED) && !IsDlgButtonChecked(gParent, 202), "check-dialog-button");
    /* Reads back the ID that make passed as the menu handle. */
    CHECK_EQ(GetDlgCtrlID(after), 204, "control-id");
}

/* 4242 is an ID that no child of gParent has; 104 is the edit field made in entry. */
static void items_with_null(void)
{
    CHECK(GetDlgItem(gParent, 4242) == NULL, "item-missing");
    /* A missing item or a NULL dialog is expected to make SendDlgItemMessageA answer -1, compared
       here as a DWORD. */
    CHECK_EQ(SendDlgItemMessageA(gParent, 4242, WM_SETTEXT, 0, 0), (DWORD)-1, "send-to-missing-item");
    CHECK_EQ(SendDlgItemMessageA(NULL, 1, WM_SETTEXT, 0, 0), (DWORD)-1, "send-to-no-dialog");
    /* Setting NULL text on the edit field must succeed. The reads that follow pass a NULL buffer
       with a count of 16 and must answer 0. */
    CHECK(SetDlgItemTextA(gParent, 104, NULL), "set-item-text-null");
    CHECK_EQ(GetDlgItemTextA(gParent, 104, NULL, 16), 0, "get-item-text-into-null");
    CHECK_EQ(GetDlgItemTextW(gParent, 104, NULL, 16), 0, "get-item-text-wide-into-null");
    CHECK_EQ(GetDlgItemTextA(gParent, 4242, NULL, 16), 0, "get-missing-item-text");
    /* Starts TRUE so that only a write by GetDlgItemInt can make the flag FALSE. */
    BOOL translated = TRUE;
    CHECK(GetDlgItemInt(gParent, 104, &translated, FALSE) == 0 && !translated, "item-int-not-translated");
    /* A NULL flag pointer must be accepted, here with signed parsing. */
    CHECK(GetDlgItemInt(gParent, 104, NULL, TRUE) == 0, "item-int-without-flag");
    CHECK(!SetDlgItemTextW(gParent, 104, L"x"), "set-item-text-wide-answers-false");
}

/* Makes the parent and every control, then runs the tests in a fixed order. message_table puts
   "hello" into the edit field that edit_text reads back. radio_group adds buttons to gParent
   before items_with_null looks items up by ID. */
void entry(void)
{
    /* Registers the common control classes, so the progress and trackbar class names below can be
       created. */
    InitCommonControls();
    /* The fields in order: style, procedure, class and window extra bytes, instance, icon, cursor,
       brush, menu name, class name. The window procedure is plain DefWindowProcA. */
    WNDCLASSA wc = {0, DefWindowProcA, 0, 0, GetModuleHandleA(NULL), NULL, NULL, NULL, NULL, "ControlsParent"};
    RegisterClassA(&wc);
    gParent = CreateWindowExA(0, "ControlsParent", "Controls", WS_OVERLAPPEDWINDOW, 10, 10, 400, 300, NULL, NULL,
                              GetModuleHandleA(NULL), NULL);
    gCheck = make("Button", BS_AUTOCHECKBOX, 101);
    gButton = make("Button", BS_PUSHBUTTON, 102);
    gStatic = make("Static", SS_LEFT, 103);
    gEdit = make("Edit", ES_LEFT | WS_BORDER, 104);
    gCombo = make("ComboBox", CBS_DROPDOWNLIST, 105);
    gProgress = make("msctls_progress32", PBS_SMOOTH, 106);
    gSlider = make("msctls_trackbar32", 0, 107);
    gBitmap = make("Static", SS_BITMAP, 108);
    CHECK(gParent && gCheck && gButton && gStatic && gEdit && gCombo && gProgress && gSlider && gBitmap,
          "controls-made");
    /* Square-stepped, vertical and marquee bars are made as the smooth
       horizontal one, with a line for each (controls_check.sh). */
    HWND other = make("msctls_progress32", PBS_VERTICAL | PBS_MARQUEE, 109);
    /* For the vertical marquee bar, only its creation and the default range maximum of 100 are
       checked here. */
    CHECK(other && SendMessageA(other, PBM_GETRANGE, FALSE, 0) == 100, "progress-of-other-styles-made");
    message_table();
    edit_text();
    pictures();
    radio_group();
    items_with_null();
    /* Destroying the parent also destroys every child control made on it. */
    DestroyWindow(gParent);
    qintest_finish();
}
