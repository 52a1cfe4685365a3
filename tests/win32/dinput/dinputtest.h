/* What the DirectInput programs share: their own copies of the published
   keyboard and mouse formats (equal in content to the SDK's, at other
   addresses, with GUIDs of their own), a window whose title tells the
   runtime's test driver which phase the program is in, and waiting for
   the input the driver's script sends. */
#ifndef DINPUTTEST_H
#define DINPUTTEST_H

#define COBJMACROS
#include "qincalls.h"

#include <dinput.h>

__attribute__((unused)) static int dit_same_guid(const GUID *a, const GUID *b)
{
    return qintest_same_bytes(a, b, sizeof(GUID));
}

static GUID dit_key, dit_x, dit_y, dit_z;
static DIOBJECTDATAFORMAT dit_keyboard_objects[256];
static DIDATAFORMAT dit_keyboard_format;
static DIOBJECTDATAFORMAT dit_mouse_objects[7];
static DIDATAFORMAT dit_mouse_format;

__attribute__((unused)) static void dit_make_formats(void)
{
    dit_key = GUID_Key;
    dit_x = GUID_XAxis;
    dit_y = GUID_YAxis;
    dit_z = GUID_ZAxis;
    for (DWORD key = 0; key < 256; ++key) {
        DIOBJECTDATAFORMAT object = {&dit_key, key, 0x80000000 | DIDFT_BUTTON | (key << 8), 0};
        dit_keyboard_objects[key] = object;
    }
    DIDATAFORMAT keyboard = {sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), DIDF_RELAXIS, 256, 256,
                             dit_keyboard_objects};
    dit_keyboard_format = keyboard;

    const DWORD axis = DIDFT_AXIS | DIDFT_ANYINSTANCE, button = DIDFT_BUTTON | DIDFT_ANYINSTANCE;
    DIOBJECTDATAFORMAT mouse[7] = {
        {&dit_x, 0, axis, 0},
        {&dit_y, 4, axis, 0},
        {&dit_z, 8, axis | DIDFT_OPTIONAL, 0},
        {NULL, 12, button, 0},
        {NULL, 13, button, 0},
        {NULL, 14, button | DIDFT_OPTIONAL, 0},
        {NULL, 15, button | DIDFT_OPTIONAL, 0},
    };
    for (int i = 0; i < 7; ++i)
        dit_mouse_objects[i] = mouse[i];
    DIDATAFORMAT mouseFormat = {sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), DIDF_RELAXIS, sizeof(DIMOUSESTATE),
                                7, dit_mouse_objects};
    dit_mouse_format = mouseFormat;
}

static HWND dit_window;
static int dit_closed;
/* What reached the window procedure. */
static int dit_key_messages, dit_mouse_messages;

static LRESULT CALLBACK dit_window_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message >= WM_KEYFIRST && message <= WM_KEYLAST)
        ++dit_key_messages;
    if (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST)
        ++dit_mouse_messages;
    if (message == WM_CLOSE) {
        dit_closed = 1;
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

static HWND dit_make_window(const char *title)
{
    WNDCLASSA windowClass = {0};
    windowClass.lpfnWndProc = dit_window_proc;
    windowClass.lpszClassName = "DirectInputTest";
    RegisterClassA(&windowClass);
    dit_window = CreateWindowExA(0, "DirectInputTest", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 320, 240,
                                 NULL, NULL, NULL, NULL);
    return dit_window;
}

static void dit_pump(void)
{
    MSG msg;
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

/* The driver's script waits for the title of the next phase. */
static void dit_phase(const char *title)
{
    SetWindowTextA(dit_window, title);
}

/* Pumps messages until `done` says so, at most 30 seconds. */
static int dit_wait(int (*done)(void *context), void *context)
{
    for (DWORD start = GetTickCount(); qintest_within(start, 30000);) {
        dit_pump();
        if (done(context))
            return 1;
        Sleep(10);
    }
    return 0;
}

__attribute__((unused)) static int dit_window_closed(void *unused)
{
    (void)unused;
    return dit_closed;
}

/* The number of buffered items, without taking them. */
__attribute__((unused)) static DWORD dit_buffered(void *device)
{
    DWORD count = INFINITE;
    if (IDirectInputDevice_GetDeviceData((IDirectInputDeviceA *)device, sizeof(DIDEVICEOBJECTDATA), NULL, &count,
                                         DIGDD_PEEK) < 0)
        return 0;
    return count;
}

#endif
