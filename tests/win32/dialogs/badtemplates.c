/* Damaged and unusual dialog templates (make_bad_templates.py): each
   answers its failure value, or makes its dialog without the items that
   cannot be made, or shows what of a huge one a view can; never a crash. The log lines are checked after the run
   (badtemplates_check.sh). */
#include <windows.h>

#include "qintest.h"

static INT_PTR CALLBACK CheckItems(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    (void)wParam, (void)lParam;
    if (message != WM_INITDIALOG)
        return FALSE;
    CHECK(GetDlgItem(dialog, 11) == NULL, "list-box-left-out");
    CHECK(GetDlgItem(dialog, 12) == NULL, "unknown-ordinal-left-out");
    CHECK(GetDlgItem(dialog, 13) != NULL, "button-made");
    EndDialog(dialog, 9);
    return TRUE;
}

static INT_PTR CALLBACK EndAtOnce(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    (void)wParam, (void)lParam;
    if (message == WM_INITDIALOG)
        EndDialog(dialog, 4);
    return FALSE;
}

/* The dialog opens and is shown before it ends: its end comes through its
   loop, after the controls were drawn. */
static INT_PTR CALLBACK EndThroughTheLoop(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    (void)wParam, (void)lParam;
    if (message == WM_INITDIALOG)
        PostMessageA(dialog, WM_APP, 0, 0);
    else if (message == WM_APP)
        EndDialog(dialog, 5);
    return FALSE;
}

static const struct {
    const char *name;
    WORD resource;
    DLGPROC procedure;
    INT_PTR expected;
} kCases[] = {
    {"item-count-past-the-resource", 300, EndAtOnce, -1},
    {"title-unterminated", 301, EndAtOnce, -1},
    {"item-class-unterminated", 302, EndAtOnce, -1},
    {"creation-data-past-the-resource", 303, EndAtOnce, -1},
    {"header-cut-short", 304, EndAtOnce, -1},
    {"extended-items-missing", 305, EndAtOnce, -1},
    {"menu-not-made", 306, EndAtOnce, 0},
    {"unmakeable-items-left-out", 307, CheckItems, 9},
    {"unknown-dialog-class", 308, EndAtOnce, 0},
    {"missing-resource", 399, EndAtOnce, -1},
    {"huge-group-box", 310, EndThroughTheLoop, 5},
    {"huge-push-button", 311, EndThroughTheLoop, 5},
    {"huge-static", 312, EndThroughTheLoop, 5},
    {"huge-check-box", 313, EndThroughTheLoop, 5},
    {"huge-wide-dialog", 314, EndThroughTheLoop, 5},
    {"huge-tall-dialog", 315, EndThroughTheLoop, 5},
    {"huge-dialog", 316, EndThroughTheLoop, 5},
    {"negative-dialog", 317, EndThroughTheLoop, 5},
    {"huge-edit-in-wide-dialog", 318, EndThroughTheLoop, 5},
    {"huge-combo-in-tall-dialog", 319, EndThroughTheLoop, 5},
};

void entry(void)
{
    HINSTANCE instance = GetModuleHandleA(NULL);
    for (unsigned i = 0; i < sizeof kCases / sizeof kCases[0]; ++i) {
        INT_PTR answer = DialogBoxParamA(instance, MAKEINTRESOURCEA(kCases[i].resource), NULL, kCases[i].procedure, 0);
        qintest_check_eq((DWORD)answer, (DWORD)kCases[i].expected, kCases[i].name, "DialogBoxParamA answered");
    }
    /* Windows that are no running dialog, and the dialogs' constant answers. */
    CHECK(!EndDialog(NULL, 1), "end-dialog-null");
    CHECK(!EndDialog((HWND)0x7FFF0000, 1), "end-dialog-random-value");
    CHECK_EQ(DialogBoxParamW(instance, MAKEINTRESOURCEW(307), NULL, EndAtOnce, 0), (DWORD)-1, "wide-dialog-refused");
    CHECK(CreateDialogParamA(instance, MAKEINTRESOURCEA(307), NULL, EndAtOnce, 0) == NULL, "modeless-refused");
    CHECK_EQ(GetDialogBaseUnits(), 0x00100008, "base-units");
    MSG msg = {0};
    CHECK(!IsDialogMessageA(NULL, &msg), "is-dialog-message");
    qintest_finish();
}
