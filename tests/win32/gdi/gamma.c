/* The display's gamma ramp: all 256 entries of each channel come back as
   set when the host takes a ramp, and the ramp before comes back when it
   is set again; when the host refuses, nothing changes. Prints which case
   it saw ("gamma: the host took the ramp" or "gamma: the host refused the
   ramp") for the script that runs it. Where the host took it, the window
   is named "gamma set" while the ramp is on the display, until a key
   comes, so that gamma_xvfb.sh can read the display's table; and the
   program ends with its ramp still set, for the runtime to give the
   display back. */
#include "gditest.h"

static WORD sBefore[3][256], sRamp[3][256], sAfter[3][256];

static void wait_key(void)
{
    MSG message;
    while (GetMessageA(&message, NULL, 0, 0) > 0) {
        if (message.message == WM_KEYDOWN)
            return;
        DispatchMessageA(&message);
    }
}

void entry(void)
{
    HWND window = make_window("gamma", DefWindowProcA, WS_OVERLAPPEDWINDOW, 200, 150);
    CHECK(window != NULL, "gamma-window");
    SetForegroundWindow(window);
    HDC dc = GetDC(window);

    BOOL had = GetDeviceGammaRamp(dc, sBefore);
    for (int channel = 0; channel < 3; ++channel)
        for (int i = 0; i < 256; ++i)
            sRamp[channel][i] = (WORD)(i * 200 + channel * 7);
    /* The last entry is one the host must keep too. */
    sRamp[0][255] = 0xFFF1;
    sRamp[1][255] = 0xFFF2;
    sRamp[2][255] = 0xFFF3;
    BOOL set = SetDeviceGammaRamp(dc, sRamp);
    BOOL got = GetDeviceGammaRamp(dc, sAfter);
    if (set) {
        qintest_write("gamma: the host took the ramp\n");
        CHECK(got && qintest_same_bytes(sAfter, sRamp, sizeof sRamp), "gamma-256-entries-as-set");
        SetWindowTextA(window, "gamma set");
        wait_key();
        /* And back: the ramp the display had before returns whole. */
        CHECK(had, "gamma-previous-ramp-read");
        CHECK(SetDeviceGammaRamp(dc, sBefore), "gamma-previous-ramp-set-again");
        CHECK(GetDeviceGammaRamp(dc, sAfter) && qintest_same_bytes(sAfter, sBefore, sizeof sBefore),
              "gamma-previous-ramp-restored");
        CHECK(SetDeviceGammaRamp(dc, sRamp), "gamma-ramp-left-set-at-the-end");
    } else {
        qintest_write("gamma: the host refused the ramp\n");
        CHECK(had == got && (!had || qintest_same_bytes(sAfter, sBefore, sizeof sBefore)),
              "gamma-refused-changes-nothing");
    }
    CHECK_EQ(SetDeviceGammaRamp(dc, NULL), 0, "gamma-without-ramp");
    CHECK_EQ(GetDeviceGammaRamp((HDC)0x12345678, sAfter), 0, "gamma-without-dc");
    ReleaseDC(window, dc);
    qintest_finish();
}
