/* DirectInput 7 as an older game uses it: DirectInputCreateA, the object's
   enumeration, the keyboard and the mouse with their fixed packets, and the
   cursor left as it was found. The runtime's test driver (dinput7.script)
   clicks and turns the wheel when the title says so. */
#define DIRECTINPUT_VERSION 0x0700
#include "dinputtest.h"

/* dinput.h declares it only for DirectInput 8 programs. */
HRESULT WINAPI DirectInput8Create(HINSTANCE instance, DWORD version, REFIID riid, LPVOID *out, LPUNKNOWN outer);

/* The number of devices Devices has been given since Enumerate last reset it. Only the first four
   types are stored in gTypes. */
static int gCalls;
static DWORD gTypes[4];

/* The context pointer acts as a stop flag: a non-null value ends enumeration after the first
   device. */
static BOOL CALLBACK Devices(LPCDIDEVICEINSTANCEA instance, LPVOID stop)
{
    if (gCalls < 4)
        gTypes[gCalls] = instance->dwDevType;
    ++gCalls;
    return stop ? DIENUM_STOP : DIENUM_CONTINUE;
}

/* Answers how many devices the callback saw; the EnumDevices result itself is not checked. */
static int Enumerate(IDirectInput7A *input, DWORD devType, int stop)
{
    gCalls = 0;
    IDirectInput7_EnumDevices(input, devType, Devices, stop ? (LPVOID)1 : NULL, 0);
    return gCalls;
}

/* The display count, left as it was. */
static int CursorCount(void)
{
    /* ShowCursor answers the new display count, so raising it and subtracting one gives the count
       as it was, and the matching ShowCursor(FALSE) restores it. Example: a count of -1 makes
       ShowCursor(TRUE) answer 0, and the function answers -1. */
    int count = ShowCursor(TRUE) - 1;
    ShowCursor(FALSE);
    return count;
}

/* Shared with ClickAndWheelArrived, which dit_wait calls repeatedly while the script acts. */
static IDirectInputDevice7A *gMouse;

static int ClickAndWheelArrived(void *unused)
{
    (void)unused;
    /* Two buffered items are expected: the click and the wheel notch. */
    return dit_buffered(gMouse) >= 2;
}

/* The cursor count is taken before the device exists, and every later count is measured against
   it. Creating the mouse hides the cursor once, acquiring it hides it once more, and the final
   Release must give both back. */
static void Mouse(IDirectInput7A *input)
{
    int start = CursorCount();
    CHECK_EQ(IDirectInput7_CreateDevice(input, &GUID_SysMouse, (IDirectInputDeviceA **)&gMouse, NULL), DI_OK,
             "mouse-made");
    CHECK_EQ(CursorCount(), start - 1, "mouse-hides-the-cursor");
    IDirectInputDevice7A *second = NULL;
    /* Asking for the older device interface must return the same pointer with an added reference;
       the Release answering 1 shows that reference. */
    CHECK_EQ(IDirectInputDevice7_QueryInterface(gMouse, &IID_IDirectInputDevice2A, (void **)&second), S_OK,
             "mouse-device2a");
    CHECK(second == gMouse, "mouse-device2a-is-the-same-wrapper");
    CHECK_EQ(IDirectInputDevice7_Release(second), 1, "mouse-device2a-raised-the-count");
    CHECK_EQ(IDirectInputDevice7_SetDataFormat(gMouse, &c_dfDIMouse), DI_OK, "mouse-format");
    CHECK_EQ(IDirectInputDevice7_SetCooperativeLevel(gMouse, dit_window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), DI_OK,
             "mouse-cooperative-level");
    CHECK_EQ(IDirectInputDevice7_Acquire(gMouse), DI_OK, "mouse-acquired");
    CHECK_EQ(IDirectInputDevice7_Acquire(gMouse), S_FALSE, "mouse-acquired-twice");

    DIMOUSESTATE state;
    /* 15 bytes is one short of the 16-byte DIMOUSESTATE. */
    CHECK_EQ(IDirectInputDevice7_GetDeviceState(gMouse, 15, &state), DIERR_INVALIDPARAM, "mouse-state-too-small");
    CHECK_EQ(IDirectInputDevice7_GetDeviceState(gMouse, sizeof state, NULL), DIERR_INVALIDPARAM, "mouse-state-null");
    /* Read once before the phase is announced; the answer is not checked. */
    IDirectInputDevice7_GetDeviceState(gMouse, sizeof state, &state);

    dit_phase("dinput7 mouse");
    CHECK(dit_wait(ClickAndWheelArrived, NULL), "click-and-wheel-arrived");
    CHECK_EQ(IDirectInputDevice7_GetDeviceState(gMouse, sizeof state, &state), DI_OK, "mouse-state");
    /* 0x80 marks a pressed button and 120 is one wheel notch; lX of 0 means no motion came with
       them. */
    CHECK(state.rgbButtons[0] == 0x80 && state.lZ == 120 && state.lX == 0, "mouse-state-left-down-one-notch");
    DIDEVICEOBJECTDATA items[4];
    DWORD count = 4;
    IDirectInputDevice7_GetDeviceData(gMouse, sizeof items[0], items, &count, 0);
    /* In the c_dfDIMouse layout the first button is at offset 12 and the wheel at offset 8. */
    CHECK(count == 2 && items[0].dwOfs == 12 && items[0].dwData == 0x80 && items[0].dwSequence == 0 &&
              items[1].dwOfs == 8 && items[1].dwData == 120 && items[1].dwSequence == 0,
          "mouse-button-and-wheel-items-carry-no-sequence");
    CHECK_EQ(CursorCount(), start - 2, "acquired-mouse-hides-the-cursor-again");

    /* Released while acquired. */
    CHECK_EQ(IDirectInputDevice7_Release(gMouse), 0, "mouse-released");
    CHECK_EQ(CursorCount(), start, "cursor-count-back-to-its-start");
}

void entry(void)
{
    CHECK(dit_make_window("dinput7") != NULL, "window");
    /* Preset to a non-null value, so the check can see that the refused call set it to NULL. */
    IDirectInputA *outer = (IDirectInputA *)1;
    /* Passing an outer unknown asks for aggregation, which must be refused. */
    CHECK_EQ(DirectInputCreateA(GetModuleHandleA(NULL), 0x0700, &outer, (LPUNKNOWN)&outer), CLASS_E_NOAGGREGATION,
             "an-outer-object-is-refused");
    CHECK(outer == NULL, "an-outer-object-gives-null");
    IDirectInput7A *input = NULL;
    /* The object is requested with version 0x500 and then used through the version 7 interface. */
    CHECK_EQ(DirectInputCreateA(GetModuleHandleA(NULL), 0x0500, (IDirectInputA **)&input, NULL), DI_OK,
             "version-0x500-works");
    IUnknown *unknown = NULL;
    CHECK(IDirectInput7_QueryInterface(input, &IID_IUnknown, (void **)&unknown) == S_OK &&
              unknown == (IUnknown *)input && IUnknown_Release(unknown) == 1,
          "object-iunknown-is-the-object");

    IDirectInputDeviceA *joystick = (IDirectInputDeviceA *)1;
    CHECK_EQ(IDirectInput7_CreateDevice(input, &GUID_Joystick, &joystick, NULL), DIERR_INVALIDPARAM, "no-joystick");
    CHECK(joystick == NULL, "no-joystick-gives-null");

    /* With no type filter both devices are listed, keyboard first. The filtered calls below
       confirm which type belongs to which device. */
    CHECK(Enumerate(input, 0, 0) == 2 && gTypes[0] == 0x13 && gTypes[1] == 0x12, "enum-all");
    CHECK(Enumerate(input, DIDEVTYPE_MOUSE, 0) == 1 && gTypes[0] == 0x12, "enum-mouse-only");
    CHECK(Enumerate(input, DIDEVTYPE_KEYBOARD, 0) == 1 && gTypes[0] == 0x13, "enum-keyboard-only");
    CHECK_EQ(Enumerate(input, 0, 1), 1, "enum-stops-when-asked");

    IDirectInputDevice7A *keyboard = NULL;
    CHECK_EQ(IDirectInput7_CreateDevice(input, &GUID_SysKeyboard, (IDirectInputDeviceA **)&keyboard, NULL), DI_OK,
             "keyboard-made");
    /* Unacquire on a device that was never acquired answers DI_OK, and so does a second call. */
    CHECK_EQ(IDirectInputDevice7_Unacquire(keyboard), DI_OK, "keyboard-unacquired-unacquired");
    CHECK_EQ(IDirectInputDevice7_Unacquire(keyboard), DI_OK, "keyboard-unacquired-twice");
    BYTE keys[256];
    /* The keyboard packet holds 256 bytes, one per key, so 255 is refused. */
    CHECK_EQ(IDirectInputDevice7_GetDeviceState(keyboard, 255, keys), DIERR_INVALIDPARAM, "keyboard-state-too-small");
    CHECK_EQ(IDirectInputDevice7_GetDeviceState(keyboard, 256, keys), DI_OK, "keyboard-state");
    IDirectInputDevice7_Release(keyboard);

    Mouse(input);
    /* The object must reach a count of 0 once the keyboard and the mouse have both been released. */
    CHECK_EQ(IDirectInput7_Release(input), 0, "object-released");

    /* DirectInput8Create hands out the same object for version 0x700. */
    IDirectInput7A *through8 = NULL;
    CHECK_EQ(DirectInput8Create(GetModuleHandleA(NULL), 0x0700, &IID_IDirectInput7A, (void **)&through8, NULL), DI_OK,
             "directinput8create-0x700");
    IUnknown *seven = NULL;
    CHECK(IDirectInput7_QueryInterface(through8, &IID_IDirectInput7A, (void **)&seven) == S_OK &&
              seven == (IUnknown *)through8,
          "directinput8create-0x700-is-directinput7");
    IUnknown_Release(seven);
    IDirectInput7_Release(through8);

    dit_phase("dinput7 done");
    CHECK(dit_wait(dit_window_closed, NULL), "script-finished");
    qintest_finish();
}
