/* Damaged dialog templates (make_dialog_fuzz.py, from a fixed seed)
   through DialogBoxParamA: each is refused (-1), not made (0), or opens,
   is shown and ends through its own loop (5); the process lives
   through all of them. A crash ends the run early: dialogfuzz_check.sh
   names the case that was open, for a run of its seed alone. */
#include <windows.h>

#include "qintest.h"

#define FIRST_ID 1000

static INT_PTR CALLBACK EndThroughTheLoop(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    (void)wParam, (void)lParam;
    if (message == WM_INITDIALOG)
        PostMessageA(dialog, WM_APP, 0, 0);
    else if (message == WM_APP)
        EndDialog(dialog, 5);
    return FALSE;
}

void entry(void)
{
    HINSTANCE instance = GetModuleHandleA(NULL);
    DWORD cases = 0, opened = 0, refused = 0, unmade = 0, other = 0, firstOther = 0;
    for (WORD id = FIRST_ID; FindResourceA(instance, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(5)); ++id) {
        INT_PTR answer = DialogBoxParamA(instance, MAKEINTRESOURCEA(id), NULL, EndThroughTheLoop, 0);
        ++cases;
        if (answer == 5)
            ++opened;
        else if (answer == -1)
            ++refused;
        else if (answer == 0)
            ++unmade;
        else if (other++ == 0)
            firstOther = id - FIRST_ID;
    }
    qintest_write("dialog fuzz: ");
    qintest_write_int((LONG)cases);
    qintest_write(" templates, ");
    qintest_write_int((LONG)opened);
    qintest_write(" opened, ");
    qintest_write_int((LONG)refused);
    qintest_write(" refused as damaged, ");
    qintest_write_int((LONG)unmade);
    qintest_write(" not made\n");
    CHECK(cases >= 100, "dialog-fuzz-ran-its-cases");
    qintest_check(other == 0, "dialog-fuzz-answers", "first case with another answer", firstOther);
    CHECK(opened > 0 && refused > 0, "dialog-fuzz-opens-some-and-refuses-some");
    qintest_finish();
}
