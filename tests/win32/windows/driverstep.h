/* A step of a window program that the runtime's test driver records: the
   program names the step in a window's title, the driver script waits for
   that title, records what it is told to and answers with Space, which the
   window's procedure counts with driverstep_key. */
#ifndef DRIVERSTEP_H
#define DRIVERSTEP_H

#include "qintest.h"

static volatile int driverstep_answers;

/* For the procedure of the window that names the steps. */
static void driverstep_key(UINT message, WPARAM wParam)
{
    if (message == WM_KEYUP && wParam == VK_SPACE)
        ++driverstep_answers;
}

/* Names the step and serves messages until the script answers (two
   minutes at most, a guard against hangs). */
static void driverstep_record(HWND window, const char *step)
{
    int before = driverstep_answers;
    SetWindowTextA(window, step);
    DWORD start = GetTickCount();
    while (driverstep_answers == before && GetTickCount() - start < 120000) {
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        MsgWaitForMultipleObjects(0, NULL, FALSE, 50, QS_ALLINPUT);
    }
    qintest_check(driverstep_answers > before, "script-recorded-the-step", step, 0);
}

#endif
