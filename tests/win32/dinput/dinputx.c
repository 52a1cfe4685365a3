/* The exclusive keyboard and mouse under a real X server: keys and
   relative motion sent by xdotool arrive as items while the host holds the
   pointer in relative mode, and after Unacquire keys reach the window
   again. xvfb_dinput.sh drives it; the runtime's test driver records the
   host pointer (dinputx.script) and lets the program go on with F9. */
#define DIRECTINPUT_VERSION 0x0800
#include "dinputtest.h"

static IDirectInputDevice8A *gKeyboard, *gMouse;
static LONG gMovedX;
static int gSawA, gSawF9;
static UINT gLastKey;

static LRESULT CALLBACK XWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_KEYDOWN)
        gLastKey = (UINT)wParam;
    return dit_window_proc(hwnd, message, wParam, lParam);
}

static void TakeKeys(void)
{
    DIDEVICEOBJECTDATA items[32];
    DWORD count = 32;
    if (IDirectInputDevice8_GetDeviceData(gKeyboard, sizeof items[0], items, &count, 0) < 0)
        return;
    for (DWORD i = 0; i < count; ++i) {
        gSawA |= items[i].dwOfs == DIK_A && items[i].dwData == 0x80;
        gSawF9 |= items[i].dwOfs == DIK_F9 && items[i].dwData == 0x80;
    }
}

static int KeyAndMotionArrived(void *unused)
{
    (void)unused;
    TakeKeys();
    DIMOUSESTATE state;
    if (IDirectInputDevice8_GetDeviceState(gMouse, sizeof state, &state) == DI_OK)
        gMovedX += state.lX;
    return gSawA && gMovedX >= 30;
}

static int DriverSaidGo(void *unused)
{
    (void)unused;
    TakeKeys();
    return gSawF9;
}

static int QPressed(void *unused)
{
    (void)unused;
    return gLastKey == 'Q';
}

void entry(void)
{
    CHECK(dit_make_window("dinputx") != NULL, "window");
    SetWindowLongPtrA(dit_window, GWLP_WNDPROC, (LONG_PTR)XWindowProc);
    dit_make_formats();
    IDirectInput8A *input = NULL;
    CHECK_EQ(DirectInput8Create(GetModuleHandleA(NULL), 0x0800, &IID_IDirectInput8A, (void **)&input, NULL), DI_OK,
             "directinput8create");
    IDirectInput8_CreateDevice(input, &GUID_SysKeyboard, &gKeyboard, NULL);
    IDirectInput8_CreateDevice(input, &GUID_SysMouse, &gMouse, NULL);
    IDirectInputDevice8_SetDataFormat(gKeyboard, &dit_keyboard_format);
    IDirectInputDevice8_SetDataFormat(gMouse, &dit_mouse_format);
    IDirectInputDevice8_SetCooperativeLevel(gKeyboard, dit_window, DISCL_EXCLUSIVE | DISCL_FOREGROUND);
    IDirectInputDevice8_SetCooperativeLevel(gMouse, dit_window, DISCL_EXCLUSIVE | DISCL_FOREGROUND);
    CHECK(IDirectInputDevice8_Acquire(gKeyboard) == DI_OK && IDirectInputDevice8_Acquire(gMouse) == DI_OK,
          "devices-acquired");

    dit_phase("dinputx ready");
    CHECK(dit_wait(KeyAndMotionArrived, NULL), "x-key-and-relative-motion-arrived");
    dit_phase("dinputx seen");
    CHECK(dit_wait(DriverSaidGo, NULL), "driver-recorded-the-pointer");

    IDirectInputDevice8_Unacquire(gMouse);
    IDirectInputDevice8_Unacquire(gKeyboard);
    dit_phase("dinputx free");
    CHECK(dit_wait(QPressed, NULL), "keys-reach-the-window-after-unacquire");

    IDirectInputDevice8_Release(gKeyboard);
    IDirectInputDevice8_Release(gMouse);
    IDirectInput8_Release(input);
    qintest_finish();
}
