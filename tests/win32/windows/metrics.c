/* What the game learns about the screen: system metrics, the display mode,
   monitors, devices, system parameters and colours, and their refusals;
   and, where the test driver plays metrics.script (driven.txt beside the
   program), the screen saver the game turns off and on as the host has
   it. */
#include "driverstep.h"

/* No C runtime: a byte loop the compiler cannot turn into memset. */
static void Fill(void *target, DWORD size, BYTE value)
{
    /* Stores through a volatile pointer, so each byte is written one at a time. */
    volatile BYTE *bytes = target;
    for (DWORD i = 0; i < size; ++i)
        bytes[i] = value;
}

/* Counts callback calls and keeps the bounds from the last one. */
static int gMonitorCalls;
static RECT gMonitorBounds;
static BOOL CALLBACK CountMonitor(HMONITOR monitor, HDC dc, LPRECT bounds, LPARAM data)
{
    (void)monitor;
    (void)dc;
    ++gMonitorCalls;
    gMonitorBounds = *bounds;
    return data == 42;
}

static void ScreenAgrees(void)
{
    DEVMODEA mode;
    /* The record is zeroed before dmSize is set, so every field the call leaves alone reads 0. */
    Fill(&mode, sizeof mode, 0);
    mode.dmSize = sizeof mode;
    CHECK(EnumDisplaySettingsA(NULL, ENUM_CURRENT_SETTINGS, &mode), "current-mode");
    int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    qintest_check(width > 0 && (DWORD)width == mode.dmPelsWidth && (DWORD)height == mode.dmPelsHeight,
                  "screen-size-is-the-current-mode", "width", (DWORD)width);
    /* The test expects dmSize 156 back, the size of the narrow record. */
    CHECK(mode.dmBitsPerPel == 32 && mode.dmDisplayFrequency > 0 && mode.dmSize == 156, "current-mode-fields");
    /* A run on a known screen names its width (Expect\width.txt). */
    char expected[16];
    if (qintest_read_text("Expect\\width.txt", expected, sizeof expected) > 0) {
        DWORD known = 0;
        /* Reads only the leading digits and stops at the first other character, so "1280" followed
           by a line end gives 1280. */
        for (const char *c = expected; *c >= '0' && *c <= '9'; ++c)
            known = known * 10 + (DWORD)(*c - '0');
        CHECK_EQ(width, known, "screen-width-is-the-known-one");
    }
    MONITORINFOEXA info;
    info.cbSize = sizeof info;
    /* The primary monitor, whose rectangle must be the whole screen from 0,0. */
    HMONITOR monitor = MonitorFromWindow(NULL, MONITOR_DEFAULTTOPRIMARY);
    CHECK(monitor && GetMonitorInfoA(monitor, (MONITORINFO *)&info), "monitor-info");
    CHECK(info.rcMonitor.left == 0 && info.rcMonitor.top == 0 && info.rcMonitor.right == width &&
              info.rcMonitor.bottom == height && (info.dwFlags & MONITORINFOF_PRIMARY),
          "monitor-rectangle-is-the-screen");
    POINT origin = {0, 0};
    /* With flags 0, the point 0,0 must map to the same monitor handle. */
    CHECK(MonitorFromPoint(origin, 0) == monitor, "one-monitor-for-every-question");
    /* One callback call shows there is one monitor, and its bounds must be the screen. */
    CHECK(EnumDisplayMonitors(NULL, NULL, CountMonitor, 42) && gMonitorCalls == 1 &&
              gMonitorBounds.right == width && gMonitorBounds.bottom == height,
          "enum-monitors-once-with-the-bounds");
    /* The test expects the largest tracking size to be the screen size plus 12 in each direction. */
    CHECK_EQ(GetSystemMetrics(SM_CXMAXTRACK), width + 12, "max-track-is-width-plus-12");
    CHECK_EQ(GetSystemMetrics(SM_CYMAXTRACK), height + 12, "max-track-is-height-plus-12");
    DEVMODEW wide;
    wide.dmSize = sizeof wide;
    /* The wide record is 220 bytes and must report the same mode as the narrow one. */
    CHECK(EnumDisplaySettingsW(NULL, ENUM_CURRENT_SETTINGS, &wide) && wide.dmSize == 220 &&
              wide.dmPelsWidth == mode.dmPelsWidth && wide.dmBitsPerPel == 32,
          "wide-current-mode");
    DEVMODEA first;
    first.dmSize = sizeof first;
    CHECK(EnumDisplaySettingsA(NULL, 0, &first) && first.dmPelsWidth > 0, "first-listed-mode");
    /* Index 100000 lies past the end of the mode list, so the call fails. */
    CHECK(!EnumDisplaySettingsA(NULL, 100000, &first), "mode-past-the-list");
    RECT work;
    /* The work area must have a width and lie within the screen height. */
    CHECK(SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0) && work.right > work.left && work.bottom <= height,
          "work-area");
}

static void MetricsTable(void)
{
    /* Each row is a metric index and the value expected; the last three rows use raw indexes, each
       expected to give 0. */
    const struct {
        int index, expected;
    } rows[] = {
        {SM_CXICON, 32}, {SM_MOUSEPRESENT, 1}, {SM_CXMINTRACK, 112}, {SM_CYMINTRACK, 27}, {SM_CXDOUBLECLK, 4},
        {SM_CXSMICON, 16}, {SM_CYMENUCHECK, 13}, {SM_CXBORDER, 0}, {SM_SWAPBUTTON, 0}, {80, 0}, {0x1000, 0},
        {-1, 0},
    };
    for (unsigned i = 0; i < sizeof rows / sizeof rows[0]; ++i)
        qintest_check(GetSystemMetrics(rows[i].index) == rows[i].expected, "system-metric-row", "wrong value", i);
    CHECK(GetSystemMetrics(SM_CYCAPTION) > 0, "caption-height-is-the-title-bar");
    /* Index 32 is expected to give 0. */
    CHECK(GetSysColor(COLOR_WINDOW) == 0xFFFFFF && GetSysColor(COLOR_BTNFACE) == 0xC8D0D4 && GetSysColor(32) == 0,
          "system-colours");
    CHECK_EQ(GetDoubleClickTime(), 500, "double-click-time");
}

static void DisplayRefusals(void)
{
    DEVMODEA mode;
    /* The fill pattern shows which fields a failing call writes: registry settings fail, but
       dmSize is still set to 156. */
    Fill(&mode, sizeof mode, 0x5A);
    CHECK(!EnumDisplaySettingsA(NULL, ENUM_REGISTRY_SETTINGS, &mode) && mode.dmSize == 156,
          "registry-settings-fail-after-the-header");
    Fill(&mode, sizeof mode, 0x5A);
    /* The second display fails before anything is written, so dmSize keeps two fill bytes, 0x5A5A. */
    CHECK(!EnumDisplaySettingsA("\\\\.\\DISPLAY2", ENUM_CURRENT_SETTINGS, &mode) && mode.dmSize == 0x5A5A,
          "second-display-leaves-the-record");
    CHECK(!EnumDisplaySettingsA(NULL, ENUM_CURRENT_SETTINGS, NULL), "null-devmode-fails");
    CHECK(EnumDisplaySettingsA("\\\\.\\DISPLAY1", ENUM_CURRENT_SETTINGS, &mode), "first-display-by-name");
    CHECK(!GetMonitorInfoA(MonitorFromWindow(NULL, 0), NULL), "null-monitor-info-fails");
    MONITORINFO small;
    /* A cbSize of 20 matches neither structure, so the call is refused. */
    small.cbSize = 20;
    CHECK(!GetMonitorInfoA(MonitorFromWindow(NULL, 0), &small), "wrong-monitor-info-size-fails");
    CHECK_EQ(ChangeDisplaySettingsA(&mode, 0), DISP_CHANGE_SUCCESSFUL, "change-display-settings-answers-success");
    DISPLAY_DEVICEA device;
    device.cb = sizeof device;
    /* The first device must be named DISPLAY1, and the test expects StateFlags 5. */
    CHECK(EnumDisplayDevicesA(NULL, 0, &device, 0) && qintest_same(device.DeviceName, "\\\\.\\DISPLAY1") &&
              device.StateFlags == 5,
          "first-display-device");
    CHECK(!EnumDisplayDevicesA(NULL, 1, &device, 0), "no-second-display-device");
}

static void Parameters(void)
{
    /* dwFlags starts as 0xFFFF, so the check sees that the call wrote 0. */
    STICKYKEYS sticky = {sizeof sticky, 0xFFFF};
    CHECK(SystemParametersInfoA(SPI_GETSTICKYKEYS, sizeof sticky, &sticky, 0) && sticky.dwFlags == 0,
          "sticky-keys-read");
    /* The size inside the structure decides: 12 is refused although uiParam still gives the full
       size. */
    sticky.cbSize = 12;
    CHECK(!SystemParametersInfoA(SPI_GETSTICKYKEYS, sizeof sticky, &sticky, 0), "sticky-keys-size-12-fails");
    /* Each of these actions fails when its output pointer is NULL, and the action is reported on
       failure. */
    const UINT gets[] = {SPI_GETKEYBOARDSPEED, SPI_GETWHEELSCROLLLINES, SPI_GETWORKAREA, SPI_GETSCREENSAVEACTIVE,
                         SPI_GETNONCLIENTMETRICS, SPI_GETICONTITLELOGFONT};
    for (unsigned i = 0; i < sizeof gets / sizeof gets[0]; ++i)
        qintest_check(!SystemParametersInfoA(gets[i], 0, NULL, 0), "null-parameter-output-fails", "action", gets[i]);
    UINT lines = 0;
    CHECK(SystemParametersInfoA(SPI_GETWHEELSCROLLLINES, 0, &lines, 0) && lines == 3, "wheel-scroll-lines");
    NONCLIENTMETRICSA metrics;
    metrics.cbSize = sizeof metrics;
    /* Caption height 18, a bold caption font at weight 700 and Tahoma as the message font are
       expected. */
    CHECK(SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0) && metrics.iCaptionHeight == 18 &&
              metrics.lfCaptionFont.lfWeight == 700 && qintest_same(metrics.lfMessageFont.lfFaceName, "Tahoma"),
          "non-client-metrics");
    CHECK(!SystemParametersInfoA(0x7777, 0, &lines, 0), "unknown-action-fails");
    USEROBJECTFLAGS flags;
    DWORD needed = 0;
    /* The flags must read 1, and the call reports 12 bytes needed. */
    CHECK(GetUserObjectInformationA(GetProcessWindowStation(), UOI_FLAGS, &flags, sizeof flags, &needed) &&
              flags.dwFlags == 1 && needed == 12,
          "window-station-flags");
}

/* Procedure of the screen saver window, counting the script's Space answers for driverstep_record. */
static LRESULT CALLBACK AcknowledgingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    driverstep_key(message, wParam);
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

/* The screen saver off twice, then on: the host keeps it off after each
   "off" and lets it start again after the one "on" (metrics.records). */
static void ScreenSaver(void)
{
    WNDCLASSA windowClass = {0};
    windowClass.lpfnWndProc = AcknowledgingProc;
    windowClass.lpszClassName = "MetricsClass";
    RegisterClassA(&windowClass);
    HWND window = CreateWindowExA(0, "MetricsClass", "metrics", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 60, 60, 200, 100,
                                  NULL, NULL, GetModuleHandleA(NULL), NULL);
    CHECK(window != NULL, "screen-saver-window");
    /* Each change is followed by a recorded step, so the host's state after it is captured before
       the next change. */
    CHECK(SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, FALSE, NULL, 0), "screen-saver-off");
    driverstep_record(window, "saver off once");
    CHECK(SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, FALSE, NULL, 0), "screen-saver-off-again");
    driverstep_record(window, "saver off twice");
    CHECK(SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, TRUE, NULL, 0), "screen-saver-on");
    driverstep_record(window, "saver on");
    DestroyWindow(window);
}

void entry(void)
{
    ScreenAgrees();
    MetricsTable();
    DisplayRefusals();
    Parameters();
    char driven[32];
    /* The driver places driven.txt beside the program, and the screen saver steps run only when it
       has content, since without the driver each step would wait for an answer. */
    if (qintest_read_text("driven.txt", driven, sizeof driven) > 0)
        ScreenSaver();
    qintest_finish();
}
