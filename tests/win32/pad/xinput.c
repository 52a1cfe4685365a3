/* XInput and hid.dll as games use them, with pads the runtime's test
   driver plugs in: Microsoft's pad (vendor 0x045E) read with the Xbox 360
   layout and another maker's with the generic one, packet numbers, the
   slots kept by serial across unplugging, XInputEnable, capabilities, bad
   arguments and hid.dll's fixed answers. */
#include "../dinput/dinputtest.h"

#include <hidsdi.h>
#include <xinput.h>

#define BAD_ARGUMENTS 0xA0
#define NOT_CONNECTED 0x48F

static XINPUT_STATE states[4];
static DWORD results[4];

static void read_all(void)
{
    for (DWORD user = 0; user < 4; ++user)
        results[user] = XInputGetState(user, &states[user]);
}

/* A step's expectation: what the two first users must read. */
struct expectation {
    DWORD result0, result1;
    WORD buttons0, buttons1;
    /* Checked unless ANY. */
    int leftTrigger1;
    int thumbRX0;
    int thumbRY0;
};
#define ANY 100000

static int reads(void *context)
{
    const struct expectation *e = context;
    read_all();
    if (results[0] != e->result0 || results[1] != e->result1)
        return 0;
    if (e->result0 == ERROR_SUCCESS && states[0].Gamepad.wButtons != e->buttons0)
        return 0;
    if (e->result1 == ERROR_SUCCESS && states[1].Gamepad.wButtons != e->buttons1)
        return 0;
    if (e->leftTrigger1 != ANY && states[1].Gamepad.bLeftTrigger != e->leftTrigger1)
        return 0;
    if (e->thumbRX0 != ANY && states[0].Gamepad.sThumbRX != e->thumbRX0)
        return 0;
    if (e->thumbRY0 != ANY && states[0].Gamepad.sThumbRY != e->thumbRY0)
        return 0;
    return 1;
}

static int arrives(const char *step, struct expectation e, const char *name)
{
    dit_phase(step);
    int ok = dit_wait(reads, &e);
    qintest_check(ok, name, "the expected state never arrived, user 0 result", results[0]);
    return ok;
}

static struct expectation expect(DWORD result0, WORD buttons0, DWORD result1, WORD buttons1)
{
    struct expectation e = {result0, result1, buttons0, buttons1, ANY, ANY, ANY};
    return e;
}

static void bad_arguments(void)
{
    XINPUT_STATE state;
    memset(&state, 0xCC, sizeof state);
    CHECK_EQ(XInputGetState(4, &state), BAD_ARGUMENTS, "user 4");
    CHECK_EQ(XInputGetState(0xFFFFFFFF, &state), BAD_ARGUMENTS, "user 0xFFFFFFFF");
    CHECK_EQ(XInputGetState(0, NULL), BAD_ARGUMENTS, "null state");
    CHECK_EQ(state.dwPacketNumber, 0xCCCCCCCC, "a refused state is not written");
    XINPUT_CAPABILITIES caps;
    memset(&caps, 0xCC, sizeof caps);
    CHECK_EQ(XInputGetCapabilities(0, 2, &caps), BAD_ARGUMENTS, "capabilities flags 2");
    CHECK_EQ(XInputGetCapabilities(4, 0, &caps), BAD_ARGUMENTS, "capabilities user 4");
    CHECK_EQ(XInputGetCapabilities(0, 0, NULL), BAD_ARGUMENTS, "null capabilities");
    CHECK_EQ(caps.Type, 0xCC, "refused capabilities are not written");
    CHECK_EQ(XInputGetState(0, &state), NOT_CONNECTED, "an empty slot");
    CHECK_EQ(XInputGetCapabilities(0, XINPUT_FLAG_GAMEPAD, &caps), NOT_CONNECTED, "capabilities of an empty slot");
    XINPUT_VIBRATION vibration = {1000, 2000};
    CHECK_EQ(XInputSetState(0, &vibration), ERROR_SUCCESS, "vibration accepted");
}

static void hid_answers(void)
{
    static const GUID hidGuid = {0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
    GUID guid;
    memset(&guid, 0, sizeof guid);
    HidD_GetHidGuid(&guid);
    CHECK(qintest_same_bytes(&guid, &hidGuid, sizeof guid), "HidD_GetHidGuid");
    HidD_GetHidGuid(NULL);
    HIDD_ATTRIBUTES attributes;
    memset(&attributes, 0xCC, sizeof attributes);
    CHECK_EQ(HidD_GetAttributes(NULL, &attributes), FALSE, "HidD_GetAttributes fails");
    CHECK_EQ(attributes.VendorID, 0xCCCC, "HidD_GetAttributes writes nothing");
    char buffer[16];
    CHECK_EQ(HidD_GetFeature(NULL, buffer, sizeof buffer), FALSE, "HidD_GetFeature fails");
    CHECK_EQ(HidD_SetFeature(NULL, buffer, sizeof buffer), FALSE, "HidD_SetFeature fails");
    CHECK_EQ(HidD_GetProductString(NULL, buffer, sizeof buffer), FALSE, "HidD_GetProductString fails");
    PHIDP_PREPARSED_DATA data = NULL;
    CHECK_EQ(HidD_GetPreparsedData(NULL, &data), FALSE, "HidD_GetPreparsedData fails");
    HIDP_CAPS caps;
    CHECK_EQ(HidP_GetCaps(data, &caps), 0xC0110001, "HidP_GetCaps");
    USAGE usage = 1;
    ULONG count = 1;
    CHECK_EQ(HidP_SetUsages(HidP_Output, 1, 0, &usage, &count, data, buffer, sizeof buffer), 0xC0110004,
             "HidP_SetUsages");
    CHECK_EQ(HidP_SetUsageValue(HidP_Output, 1, 0, 0x30, 5, data, buffer, sizeof buffer), 0xC0110004,
             "HidP_SetUsageValue");
}

static void capabilities(void)
{
    XINPUT_CAPABILITIES caps;
    memset(&caps, 0xCC, sizeof caps);
    CHECK_EQ(XInputGetCapabilities(0, XINPUT_FLAG_GAMEPAD, &caps), ERROR_SUCCESS, "capabilities");
    CHECK_EQ(caps.Type, XINPUT_DEVTYPE_GAMEPAD, "capabilities type");
    CHECK_EQ(caps.SubType, XINPUT_DEVSUBTYPE_GAMEPAD, "capabilities subtype");
    CHECK_EQ(caps.Flags, 0, "capabilities flags");
    CHECK_EQ(caps.Gamepad.wButtons, 0xF3FF, "capabilities buttons");
    CHECK_EQ(caps.Gamepad.bLeftTrigger, 0xFF, "capabilities left trigger");
    CHECK_EQ(caps.Gamepad.bRightTrigger, 0xFF, "capabilities right trigger");
    CHECK_EQ((WORD)caps.Gamepad.sThumbLX, 0xFFFF, "capabilities left stick");
    CHECK_EQ((WORD)caps.Gamepad.sThumbRY, 0xFFFF, "capabilities right stick");
    CHECK_EQ(caps.Vibration.wLeftMotorSpeed, 0, "capabilities vibration");
}

void entry(void)
{
    dit_make_window("xinput start");
    bad_arguments();
    hid_answers();

    /* Microsoft's pad first, so it takes user 0; the other maker's user 1. */
    if (arrives("xinput attach", expect(ERROR_SUCCESS, 0, ERROR_SUCCESS, 0), "both pads arrive")) {
        capabilities();
        CHECK_EQ(results[2], NOT_CONNECTED, "user 2 is empty");
    }

    /* Button 1 of each: A on Microsoft's pad, X on the other. */
    arrives("xinput buttons", expect(ERROR_SUCCESS, 0x1000, ERROR_SUCCESS, 0x4000), "button 1 by layout");

    /* The generic pad's button 7 is its left trigger; the hat at 3 is down
       and right; sticks and the trigger of Microsoft's pad. */
    struct expectation moved = expect(ERROR_SUCCESS, 0x000A, ERROR_SUCCESS, 0);
    moved.leftTrigger1 = 255;
    /* The script's last move for this step. */
    moved.thumbRY0 = -12346;
    if (arrives("xinput move", moved, "hat, sticks and triggers")) {
        XINPUT_GAMEPAD *pad = &states[0].Gamepad;
        CHECK_EQ((WORD)pad->sThumbLX, (WORD)-32768, "left stick left");
        CHECK_EQ(pad->sThumbLY, 32767, "left stick up");
        CHECK_EQ(pad->bLeftTrigger, 255, "left trigger");
        CHECK_EQ(pad->bRightTrigger, 0, "right trigger at rest");
    }

    /* Unchanged input keeps the packet number; one change adds one. */
    read_all();
    DWORD packet = states[0].dwPacketNumber;
    read_all();
    CHECK_EQ(states[0].dwPacketNumber, packet, "unchanged input, same packet");
    struct expectation nudged = expect(ERROR_SUCCESS, 0x000A, ERROR_SUCCESS, 0);
    nudged.thumbRX0 = 5;
    if (arrives("xinput packet", nudged, "right stick nudged"))
        CHECK_EQ(states[0].dwPacketNumber, packet + 1, "a change, one more packet");

    /* Unplugged and plugged back: the same slot. */
    arrives("xinput unplug", expect(NOT_CONNECTED, 0, NOT_CONNECTED, 0), "both pads unplugged");
    arrives("xinput replug", expect(ERROR_SUCCESS, 0, NOT_CONNECTED, 0), "Microsoft's pad back in user 0");

    /* A third pad plugged in while Microsoft's is away takes user 0;
       Microsoft's comes back in user 1, which held the other maker's pad,
       and is read with its own layout at once. */
    arrives("xinput away", expect(NOT_CONNECTED, 0, NOT_CONNECTED, 0), "Microsoft's pad away");
    arrives("xinput third", expect(ERROR_SUCCESS, 0, NOT_CONNECTED, 0), "a third pad takes user 0");
    arrives("xinput back", expect(ERROR_SUCCESS, 0, ERROR_SUCCESS, 0x1000), "Microsoft's pad back in user 1");

    XInputEnable(FALSE);
    read_all();
    CHECK_EQ(results[1], ERROR_SUCCESS, "disabled, still connected");
    CHECK_EQ(states[1].Gamepad.wButtons, 0, "disabled reads a zero pad");
    XInputEnable(TRUE);
    read_all();
    CHECK_EQ(states[1].Gamepad.wButtons, 0x1000, "enabled again");

    dit_phase("xinput done");
    qintest_finish();
}
