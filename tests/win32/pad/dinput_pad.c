/* The DirectInput game controller as games use it, with a plain pad of 3
   axes, 12 buttons and a hat the runtime's test driver plugs in: the
   enumeration, creating the device for any GUID, the state packet in the
   joystick format and in a game's own, ranges and dead zones, unplugging
   and plugging back, capabilities, objects, effects, the joystick
   configuration, bad arguments, and every object below 2 GB. */
#include "../dinput/dinputtest.h"

#include <dinputd.h>

/* These masks accept any instance of the kind. OPTIONAL lets SetDataFormat succeed when the pad
   lacks an object, such as the Rx axis on this 3 axis pad. */
#define ANY_AXIS (DIDFT_AXIS | DIDFT_ANYINSTANCE | DIDFT_OPTIONAL)
#define ANY_POV (DIDFT_POV | DIDFT_ANYINSTANCE | DIDFT_OPTIONAL)
#define ANY_BUTTON (DIDFT_BUTTON | DIDFT_ANYINSTANCE | DIDFT_OPTIONAL)
/* The device types the plain pad and the game pad are expected to report. */
#define PLAIN_PAD_TYPE 0x10114
#define GAME_PAD_TYPE 0x10115

/* The program's own copy of the joystick format (DIJOYSTATE). */
static GUID guids[8];
/* 44 entries: 8 axes, 4 hats and 32 buttons, laid out as in DIJOYSTATE. */
static DIOBJECTDATAFORMAT joystick_objects[44];
static DIDATAFORMAT joystick_format;

/* The axes sit at 4 * i, so 0 to 28 covers lX through the second slider. The hats sit at 32 to 44
   and the buttons at bytes 48 to 79, which ends at sizeof(DIJOYSTATE), 80. */
static void make_joystick_format(void)
{
    /* Both sliders use GUID_Slider. They are told apart only by their offsets. */
    const GUID *axes[8] = {&GUID_XAxis, &GUID_YAxis, &GUID_ZAxis, &GUID_RxAxis,
                           &GUID_RyAxis, &GUID_RzAxis, &GUID_Slider, &GUID_Slider};
    int n = 0;
    for (int i = 0; i < 8; ++i) {
        /* The GUIDs are copied into static storage because the format keeps pointers to them after
           this function returns. */
        guids[i] = *axes[i];
        DIOBJECTDATAFORMAT axis = {&guids[i], 4 * i, ANY_AXIS, DIDOI_ASPECTPOSITION};
        joystick_objects[n++] = axis;
    }
    static GUID pov;
    pov = GUID_POV;
    for (int i = 0; i < 4; ++i) {
        DIOBJECTDATAFORMAT hat = {&pov, 32 + 4 * i, ANY_POV, 0};
        joystick_objects[n++] = hat;
    }
    for (int i = 0; i < 32; ++i) {
        /* A NULL GUID lets a button entry match a button of any kind. */
        DIOBJECTDATAFORMAT button = {NULL, 48 + i, ANY_BUTTON, 0};
        joystick_objects[n++] = button;
    }
    DIDATAFORMAT format = {sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), DIDF_ABSAXIS, sizeof(DIJOYSTATE), 44,
                           joystick_objects};
    joystick_format = format;
}

/* A game's own format: Y, then X, then Z two bytes before the next object
   (no room for its value), then two buttons, the last one past the packet. */
static GUID own_y, own_x, own_z;
/* Y fills bytes 0 to 3 and X bytes 4 to 7. Z starts at 8 with only bytes 8 and 9 before the button
   at 10, and the second button is at 11. */
static DIOBJECTDATAFORMAT own_objects[5];
static DIDATAFORMAT own_format;
#define OWN_SIZE 12

static void make_own_format(void)
{
    /* Copied to statics for the same reason as the joystick format's GUIDs. */
    own_y = GUID_YAxis;
    own_x = GUID_XAxis;
    own_z = GUID_ZAxis;
    DIOBJECTDATAFORMAT objects[5] = {
        {&own_y, 0, ANY_AXIS, 0},  {&own_x, 4, ANY_AXIS, 0},  {&own_z, 8, ANY_AXIS, 0},
        {NULL, 10, ANY_BUTTON, 0}, {NULL, 11, ANY_BUTTON, 0},
    };
    for (int i = 0; i < 5; ++i)
        own_objects[i] = objects[i];
    DIDATAFORMAT format = {sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), DIDF_ABSAXIS, OWN_SIZE, 5, own_objects};
    own_format = format;
}

/* An axis of the plain pad (-32768..32767) in the game's range, computed as
   DirectInput documents its scaling: single precision, the dead zone a
   share of the half range in eight-thousandths. */
static LONG expected_axis(LONG v, LONG lo, LONG hi, DWORD deadZone)
{
    /* For the range -1000..1000, r is 2000 and the scale is 2000 / 65536. v = 32767 gives s = 1999
       and c = 1000, hence 999. v = -32768 gives s = 0, hence -1000. v = 30000 gives s = 1915, so d
       = 0.915 is above a zone of 4000 / 8000 and the result is 915. */
    const LONG m = 32768;
    /* volatile makes each value be stored, and so rounded, as a float rather than kept at a wider
       precision. */
    volatile float r = (float)(hi - lo);
    volatile float scale = r / (float)(2 * m);
    LONG s = (LONG)((float)(v + m) * scale);
    LONG c = (LONG)(r / 2);
    float d = (float)(s > c ? s - c : c - s) / (r * 0.5f);
    return lo + (d > (float)deadZone / 8000.0f ? s : c);
}

/* Single precision may round either way by one on another processor. */
static int close_to(LONG actual, LONG expected)
{
    return actual - expected <= 1 && expected - actual <= 1;
}

static int below_2gb(const void *p)
{
    return (DWORD)(UINT_PTR)p < 0x80000000u;
}

static IDirectInput8A *di;
static IDirectInputDevice8A *pad;

/* EnumDevices as the callbacks saw it. */
struct seen {
    /* count grows on every call, even beyond the four records that are kept. */
    int count;
    DWORD types[4];
    GUID instances[4];
    /* The product name is taken from the first device listed. */
    char productName[64];
    /* When stop is set, the first call returns DIENUM_STOP. */
    int stop;
};

static BOOL CALLBACK record_device(const DIDEVICEINSTANCEA *device, void *context)
{
    struct seen *seen = context;
    if (seen->count < 4) {
        seen->types[seen->count] = device->dwDevType;
        seen->instances[seen->count] = device->guidInstance;
    }
    if (seen->count == 0)
        lstrcpynA(seen->productName, device->tszProductName, sizeof seen->productName);
    ++seen->count;
    return seen->stop ? DIENUM_STOP : DIENUM_CONTINUE;
}

static struct seen enumerate(int stop)
{
    struct seen seen;
    memset(&seen, 0, sizeof seen);
    seen.stop = stop;
    IDirectInput8_EnumDevices(di, DI8DEVCLASS_ALL, record_device, &seen, DIEDFL_ATTACHEDONLY);
    return seen;
}

/* What the last poll saw that matters most, for a failure's line. */
static DWORD last_seen;

/* This is a poll for dit_wait. It succeeds when three devices are listed with the controller of
   the given type first. The first type goes into last_seen for the failure line. */
static int controller_listed(void *type)
{
    struct seen seen = enumerate(0);
    last_seen = seen.count >= 1 ? seen.types[0] : 0;
    return seen.count == 3 && seen.types[0] == *(DWORD *)type;
}

/* The packet the last poll read. */
static DIJOYSTATE state;
/* The result of the last GetDeviceState in read_state. */
static HRESULT state_result;

static void read_state(void)
{
    /* The 0xCC fill makes any field the call leaves unwritten differ from every expected value. */
    memset(&state, 0xCC, sizeof state);
    state_result = IDirectInputDevice8_GetDeviceState(pad, sizeof state, &state);
}

static int buttons_and_hat(void *hat)
{
    read_state();
    last_seen = state.rgdwPOV[0];
    /* Buttons 0 and 11 must read 0x80 (pressed) and button 1 must read 0. The check also requires
       the second hat, which the pad lacks, to read 0. */
    return state_result == DI_OK && state.rgbButtons[0] == 0x80 && state.rgbButtons[11] == 0x80 &&
           state.rgbButtons[1] == 0 && state.rgdwPOV[0] == *(DWORD *)hat && state.rgdwPOV[1] == 0;
}

struct axes {
    LONG x, y, z;
};

static int axes_read(void *context)
{
    const struct axes *e = context;
    read_state();
    last_seen = state.lX;
    return state_result == DI_OK && close_to(state.lX, e->x) && close_to(state.lY, e->y) && close_to(state.lZ, e->z);
}

static int input_lost(void *unused)
{
    (void)unused;
    BYTE packet[OWN_SIZE];
    /* The packet size matches the own format, which is the format in place when this poll runs. */
    return IDirectInputDevice8_GetDeviceState(pad, sizeof packet, packet) == DIERR_INPUTLOST;
}

/* Four guard bytes follow the 12 byte packet. */
static BYTE own_packet[OWN_SIZE + 4];

static int own_packet_read(void *button)
{
    /* The 0xAB fill shows which bytes the call wrote. */
    memset(own_packet, 0xAB, sizeof own_packet);
    return IDirectInputDevice8_GetDeviceState(pad, OWN_SIZE, own_packet) == DI_OK &&
           own_packet[10] == *(BYTE *)button;
}

/* The step's name is announced with dit_phase, and done is polled through dit_wait. last_seen is
   reset first, so a failure line shows what this step last saw. */
static void wait_for(const char *step, int (*done)(void *), void *context, const char *name)
{
    dit_phase(step);
    last_seen = 0;
    qintest_check(dit_wait(done, context), name, "never arrived, last seen", last_seen);
}

static void no_pad(void)
{
    struct seen seen = enumerate(0);
    /* This runs before the "pad attach" step is announced, while only the keyboard and the mouse
       are listed. */
    CHECK_EQ(seen.count, 2, "without a pad only the keyboard and the mouse");
    /* The pointer is preset to a value that is not NULL. Only the result code is checked. */
    IDirectInputDevice8A *device = (IDirectInputDevice8A *)0x1234;
    CHECK_EQ(IDirectInput8_CreateDevice(di, &GUID_Joystick, &device, NULL), REGDB_E_CLASSNOTREG,
             "no controller to create");
}

static BOOL CALLBACK count_object(const DIDEVICEOBJECTINSTANCEA *object, void *context)
{
    DWORD *counts = context;
    /* Each object counts once, tested as a button first, then an axis, then a hat. Anything else
       lands in counts[3], which must stay 0. */
    if (object->dwType & DIDFT_BUTTON)
        ++counts[0];
    else if (object->dwType & DIDFT_AXIS)
        ++counts[1];
    else if (object->dwType & DIDFT_POV)
        ++counts[2];
    else
        ++counts[3];
    return DIENUM_CONTINUE;
}

static void objects(void)
{
    static const struct {
        DWORD flags;
        DWORD buttons, axes, povs;
        const char *name;
    } cases[] = {
        {DIDFT_BUTTON, 12, 0, 0, "EnumObjects buttons"},
        {DIDFT_AXIS, 0, 3, 0, "EnumObjects axes"},
        {DIDFT_POV, 0, 0, 1, "EnumObjects hat switches"},
        {DIDFT_ALL, 12, 3, 1, "EnumObjects everything"},
    };
    for (int i = 0; i < (int)(sizeof cases / sizeof cases[0]); ++i) {
        DWORD counts[4] = {0, 0, 0, 0};
        CHECK_EQ(IDirectInputDevice8_EnumObjects(pad, count_object, counts, cases[i].flags), DI_OK, cases[i].name);
        CHECK(counts[0] == cases[i].buttons && counts[1] == cases[i].axes && counts[2] == cases[i].povs &&
                  counts[3] == 0,
              cases[i].name);
    }
    CHECK_EQ(IDirectInputDevice8_EnumObjects(pad, NULL, NULL, 0), DIERR_INVALIDPARAM, "EnumObjects without a callback");

    /* By ID, axis instance 2 is the third axis, Z. Offset 12 of the buttons names a button past
       the pad's twelve, numbered 0 to 11. */
    static const struct {
        DWORD id, how;
        HRESULT result;
        const char *name;
    } infos[] = {
        {DIJOFS_Y, DIPH_BYOFFSET, DI_OK, "Y Axis"},
        {DIJOFS_BUTTON(11), DIPH_BYOFFSET, DI_OK, "Button 11"},
        {DIDFT_BUTTON | DIDFT_MAKEINSTANCE(2), DIPH_BYID, DI_OK, "Button 2"},
        {DIDFT_AXIS | DIDFT_MAKEINSTANCE(2), DIPH_BYID, DI_OK, "Z Axis"},
        {DIJOFS_POV(0), DIPH_BYOFFSET, DI_OK, "POV Switch"},
        {DIJOFS_BUTTON(12), DIPH_BYOFFSET, DIERR_OBJECTNOTFOUND, NULL},
    };
    for (int i = 0; i < (int)(sizeof infos / sizeof infos[0]); ++i) {
        DIDEVICEOBJECTINSTANCEA info;
        memset(&info, 0, sizeof info);
        info.dwSize = sizeof info;
        CHECK_EQ(IDirectInputDevice8_GetObjectInfo(pad, &info, infos[i].id, infos[i].how), infos[i].result,
                 "GetObjectInfo");
        /* Names are compared only for objects that should be found. A wrong name logs its offset. */
        if (infos[i].name)
            qintest_check(qintest_same(info.tszName, infos[i].name), infos[i].name, "object named otherwise",
                          info.dwOfs);
    }
}

static void capabilities(void)
{
    /* DirectInput 3's record, 24 bytes, and guard bytes behind it. */
    BYTE record[sizeof(DIDEVCAPS)];
    /* The record has 44 bytes, filled with 0xEE. With dwSize 24, bytes 24 to 43 act as guards that
       must stay untouched. */
    memset(record, 0xEE, sizeof record);
    DIDEVCAPS *caps = (DIDEVCAPS *)record;
    caps->dwSize = 24;
    CHECK_EQ(IDirectInputDevice8_GetCapabilities(pad, caps), DI_OK, "capabilities, DirectInput 3's record");
    CHECK_EQ(caps->dwDevType, PLAIN_PAD_TYPE, "capabilities: a joystick");
    CHECK(caps->dwAxes == 3 && caps->dwButtons == 12 && caps->dwPOVs == 1, "capabilities counted");
    CHECK(record[24] == 0xEE && record[43] == 0xEE, "nothing written past 24 bytes");

    DIDEVCAPS full;
    memset(&full, 0xEE, sizeof full);
    full.dwSize = sizeof full;
    CHECK_EQ(IDirectInputDevice8_GetCapabilities(pad, &full), DI_OK, "capabilities, the whole record");
    /* The firmware and force feedback fields lie past the 24 bytes, so they show the full record
       was written. */
    CHECK(full.dwFirmwareRevision == 1 && full.dwFFDriverVersion == 0 && full.dwSize == sizeof full,
          "the whole record written");
    DIDEVICEINSTANCEA info;
    memset(&info, 0xEE, sizeof info);
    info.dwSize = sizeof info;
    CHECK_EQ(IDirectInputDevice8_GetDeviceInfo(pad, &info), DI_OK, "device information");
    CHECK(qintest_same(info.tszProductName, "Plain Pad") && info.dwDevType == PLAIN_PAD_TYPE &&
              dit_same_guid(&info.guidInstance, &GUID_Joystick) && info.wUsage == 4,
          "device information written");
    /* 100 matches no record size GetDeviceInfo accepts. */
    info.dwSize = 100;
    CHECK_EQ(IDirectInputDevice8_GetDeviceInfo(pad, &info), DIERR_INVALIDPARAM, "device information of another size");
    /* 30 is neither 24 nor the full record's size. */
    full.dwSize = 30;
    CHECK_EQ(IDirectInputDevice8_GetCapabilities(pad, &full), DIERR_INVALIDPARAM, "capabilities of another size");
    CHECK_EQ(IDirectInputDevice8_GetCapabilities(pad, NULL), DIERR_INVALIDPARAM, "capabilities into nothing");
}

/* The size parameter lets a caller put a wrong dwSize in the header. */
static HRESULT set_range(DWORD how, DWORD object, LONG lo, LONG hi, DWORD size)
{
    DIPROPRANGE range;
    range.diph.dwSize = size;
    range.diph.dwHeaderSize = sizeof range.diph;
    range.diph.dwObj = object;
    range.diph.dwHow = how;
    range.lMin = lo;
    range.lMax = hi;
    return IDirectInputDevice8_SetProperty(pad, DIPROP_RANGE, &range.diph);
}

static HRESULT set_dead_zone(DWORD object, DWORD value)
{
    DIPROPDWORD zone;
    zone.diph.dwSize = sizeof zone;
    zone.diph.dwHeaderSize = sizeof zone.diph;
    zone.diph.dwObj = object;
    zone.diph.dwHow = DIPH_BYOFFSET;
    zone.dwData = value;
    return IDirectInputDevice8_SetProperty(pad, DIPROP_DEADZONE, &zone.diph);
}

static void bad_arguments(void)
{
    CHECK_EQ(IDirectInputDevice8_GetDeviceState(pad, sizeof state, NULL), DIERR_INVALIDPARAM, "state into nothing");
    /* Object 0 by offset is the X axis. */
    CHECK_EQ(set_range(DIPH_BYOFFSET, 0, 1000, -1000, sizeof(DIPROPRANGE)), DIERR_INVALIDPARAM, "range min > max");
    CHECK_EQ(set_range(DIPH_BYOFFSET, 0, 5, 5, sizeof(DIPROPRANGE)), DIERR_INVALIDPARAM, "empty range");
    /* This dwSize is the smaller DIPROPDWORD record while the property is a range, so the call
       must fail. */
    CHECK_EQ(set_range(DIPH_BYOFFSET, 0, -1, 1, sizeof(DIPROPDWORD)), DIERR_INVALIDPARAM,
             "range header shorter than its record");
    /* Dead zones run from 0 to 10000, so 10001 is one too many. */
    CHECK_EQ(set_dead_zone(0, 10001), DIERR_INVALIDPARAM, "dead zone above 10000");
    CHECK_EQ(IDirectInputDevice8_SetProperty(pad, DIPROP_RANGE, NULL), DIERR_INVALIDPARAM, "property without record");
    CHECK_EQ(IDirectInputDevice8_CreateEffect(pad, &GUID_ConstantForce, NULL, NULL, NULL), DIERR_INVALIDPARAM,
             "effect into nothing");
}

static void effects_and_configuration(void)
{
    IDirectInputEffect *effect = NULL;
    /* Without parameters the effect is made unset. The pad reports no force feedback driver, yet
       the effect is made. */
    CHECK_EQ(IDirectInputDevice8_CreateEffect(pad, &GUID_ConstantForce, NULL, &effect, NULL), DI_OK, "effect made");
    if (effect) {
        CHECK(below_2gb(effect), "effect below 2 GB");
        /* The preset shows whether GetEffectStatus writes; the status must come back 0. */
        DWORD status = 0xEEEEEEEE;
        CHECK_EQ(IDirectInputEffect_GetEffectStatus(effect, &status), DI_OK, "effect status");
        CHECK_EQ(status, 0, "effect status written");
        GUID guid;
        memset(&guid, 0, sizeof guid);
        CHECK_EQ(IDirectInputEffect_GetEffectGuid(effect, &guid), DI_OK, "effect GUID");
        CHECK(dit_same_guid(&guid, &GUID_ConstantForce), "effect GUID is its own");
        CHECK_EQ(IDirectInputEffect_Start(effect, 1, 0), DI_OK, "effect started");
        /* Release must return a reference count of 0. */
        CHECK_EQ(IDirectInputEffect_Release(effect), 0, "effect released");
    }

    IDirectInputJoyConfig8 *first = NULL, *second = NULL;
    CHECK_EQ(IDirectInput8_QueryInterface(di, &IID_IDirectInputJoyConfig8, (void **)&first), S_OK,
             "joystick configuration");
    CHECK_EQ(IDirectInput8_QueryInterface(di, &IID_IDirectInputJoyConfig8, (void **)&second), S_OK,
             "joystick configuration again");
    /* Each QueryInterface must hand out a new object. */
    CHECK(first && second && first != second, "two configuration objects");
    if (first) {
        CHECK(below_2gb(first), "configuration below 2 GB");
        /* As games list configurations: until the answer is not DI_OK. */
        DIJOYCONFIG config;
        UINT id = 0;
        /* The loop is bounded by one second so that a GetConfig that always succeeded could not
           hang the test. id counts the successes. */
        for (DWORD start = GetTickCount(); qintest_within(start, 1000); ++id) {
            memset(&config, 0, sizeof config);
            config.dwSize = sizeof config;
            if (IDirectInputJoyConfig8_GetConfig(first, id, &config, DIJC_REGHWCONFIGTYPE) != DI_OK)
                break;
        }
        /* 0 means the very first GetConfig already failed. */
        CHECK_EQ(id, 0, "the configuration loop ends at once");
        CHECK_EQ(IDirectInputJoyConfig8_GetConfig(first, 0, &config, DIJC_REGHWCONFIGTYPE), DIERR_NOMOREITEMS,
                 "no configurations");
        DIJOYTYPEINFO info;
        memset(&info, 0, sizeof info);
        info.dwSize = sizeof info;
        CHECK_EQ(IDirectInputJoyConfig8_GetTypeInfo(first, L"pad", &info, DITC_DISPLAYNAME), DIERR_NOTFOUND,
                 "no type information");
        CHECK_EQ(IDirectInputJoyConfig8_Acquire(first), DI_OK, "configuration acquired");
        IDirectInputJoyConfig8_Release(first);
    }
    if (second)
        IDirectInputJoyConfig8_Release(second);
}

void entry(void)
{
    make_joystick_format();
    make_own_format();
    dit_make_window("pad start");
    HRESULT made = DirectInput8Create(GetModuleHandleA(NULL), DIRECTINPUT_VERSION, &IID_IDirectInput8A, (void **)&di,
                                      NULL);
    CHECK_EQ(made, DI_OK, "DirectInput8Create");
    if (made != DI_OK)
        qintest_finish();
    no_pad();

    DWORD plain = PLAIN_PAD_TYPE;
    wait_for("pad attach", controller_listed, &plain, "the plain pad is listed");
    struct seen seen = enumerate(0);
    CHECK(seen.types[1] == 0x413 && seen.types[2] == 0x12, "then the keyboard and the mouse");
    CHECK(qintest_same(seen.productName, "Plain Pad"), "the pad's name");
    CHECK(dit_same_guid(&seen.instances[0], &GUID_Joystick), "the controller's instance GUID");
    CHECK_EQ(enumerate(1).count, 1, "a callback that stops is not called again");

    static const GUID random = {0x12345678, 0x9abc, 0xdef0, {1, 2, 3, 4, 5, 6, 7, 8}};
    /* The class GUID, the listed instance and a GUID of no device must all create the controller. */
    const GUID *creators[3] = {&GUID_Joystick, &seen.instances[0], &random};
    for (int i = 0; i < 3; ++i) {
        IDirectInputDevice8A *device = NULL;
        CHECK_EQ(IDirectInput8_CreateDevice(di, creators[i], &device, NULL), DI_OK, "the controller created");
        if (device) {
            CHECK(below_2gb(device), "the controller below 2 GB");
            /* The first device made is kept as pad; the others are released. */
            if (!pad)
                pad = device;
            else
                IDirectInputDevice8_Release(device);
        }
    }
    if (!pad)
        qintest_finish();
    capabilities();
    objects();
    bad_arguments();
    effects_and_configuration();
    /* The format is set before Acquire and before any GetDeviceState. */
    CHECK_EQ(IDirectInputDevice8_SetDataFormat(pad, &joystick_format), DI_OK, "the joystick format");
    CHECK_EQ(IDirectInputDevice8_Acquire(pad), DI_OK, "acquired");
    /* A second Acquire on an acquired device answers S_FALSE. */
    CHECK_EQ(IDirectInputDevice8_Acquire(pad), S_FALSE, "acquired already");

    /* Buttons 0 and 11 down; the hat through its eight directions, then
       centred. */
    DWORD hat = 0;
    wait_for("pad buttons", buttons_and_hat, &hat, "buttons and the hat up");
    static const char *hat_steps[8] = {NULL, "pad hat 1", "pad hat 2", "pad hat 3",
                                       "pad hat 4", "pad hat 5", "pad hat 6", "pad hat 7"};
    for (DWORD direction = 1; direction < 8; ++direction) {
        /* Directions are in hundredths of degrees, so 3 gives 13500. */
        hat = direction * 4500;
        wait_for(hat_steps[direction], buttons_and_hat, &hat, "the hat's direction in hundredths of degrees");
    }
    /* 0xFFFFFFFF is the value a centred hat reports. */
    hat = 0xFFFFFFFF;
    wait_for("pad hat centred", buttons_and_hat, &hat, "the hat centred");

    /* The default range, then -1000..1000 by offset. */
    struct axes ends = {expected_axis(-32768, 0, 0xFFFF, 0), expected_axis(32767, 0, 0xFFFF, 0),
                        expected_axis(0, 0, 0xFFFF, 0)};
    /* These are the expected values in the default range 0..0xFFFF, with no dead zone. */
    wait_for("pad axes", axes_read, &ends, "axes at their ends and centre");
    CHECK_EQ(set_range(DIPH_BYOFFSET, DIJOFS_X, -1000, 1000, sizeof(DIPROPRANGE)), DI_OK, "range on X");
    CHECK_EQ(set_range(DIPH_BYOFFSET, DIJOFS_Y, -1000, 1000, sizeof(DIPROPRANGE)), DI_OK, "range on Y");
    DIPROPRANGE range;
    memset(&range, 0, sizeof range);
    range.diph.dwSize = sizeof range;
    range.diph.dwHeaderSize = sizeof range.diph;
    range.diph.dwObj = DIJOFS_X;
    range.diph.dwHow = DIPH_BYOFFSET;
    CHECK_EQ(IDirectInputDevice8_GetProperty(pad, DIPROP_RANGE, &range.diph), DI_OK, "range read back");
    CHECK(range.lMin == -1000 && range.lMax == 1000, "the range set");
    /* The pad has no second slider, so there is no range to read. */
    range.diph.dwObj = DIJOFS_SLIDER(1);
    CHECK_EQ(IDirectInputDevice8_GetProperty(pad, DIPROP_RANGE, &range.diph), DIERR_OBJECTNOTFOUND,
             "no range of an object the pad lacks");
    struct axes ranged = {expected_axis(-32768, -1000, 1000, 0), expected_axis(32767, -1000, 1000, 0), ends.z};
    read_state();
    CHECK(axes_read(&ranged), "axes in the game's range");
    /* As traced in expected_axis, the ends come out as -1000 and 999. */
    CHECK(ranged.x == -1000 && ranged.y >= 998, "the range's ends");

    /* A small move inside the dead zone reads the centre; a large one its
       place. */
    CHECK_EQ(set_dead_zone(DIJOFS_X, 4000), DI_OK, "dead zone on X");
    /* Within the dead zone X reads lo + c, which is -1000 + 1000 = 0. */
    struct axes inside = {0, ranged.y, ends.z};
    wait_for("pad small move", axes_read, &inside, "a small move is the centre");
    /* 5000 maps to -1000 + 1152 = 152. That is far enough from the centre that reading 0 can only
       come from the dead zone. */
    CHECK(expected_axis(5000, -1000, 1000, 0) > 100, "the small move away from the centre");
    /* 30000 maps to 915, outside the dead zone. */
    struct axes outside = {expected_axis(30000, -1000, 1000, 4000), ranged.y, ends.z};
    wait_for("pad large move", axes_read, &outside, "a large move outside the dead zone");

    /* A second format maps anew: Y, X, no room for Z, button 0 at 10 and
       nothing written at 11 or past the packet. */
    CHECK_EQ(IDirectInputDevice8_SetDataFormat(pad, &own_format), DI_OK, "a game's own format");
    /* 0x80 is the byte a pressed button reads. */
    BYTE pressed = 0x80;
    qintest_check(own_packet_read(&pressed), "the own format read", "button 0 not at 10", own_packet[10]);
    LONG y, x;
    memcpy(&y, own_packet, 4);
    memcpy(&x, own_packet + 4, 4);
    /* The check expects the new format to bring back the default range 0..0xFFFF, with X still at
       the large move's 30000. */
    CHECK(close_to(y, expected_axis(32767, 0, 0xFFFF, 0)) && close_to(x, expected_axis(30000, 0, 0xFFFF, 0)),
          "Y and X where the format places them, in the default range");
    CHECK(own_packet[8] == 0 && own_packet[9] == 0, "no value where four bytes do not fit");
    CHECK(own_packet[11] == 0, "the last button has no room");
    /* Bytes 12 and 15, the guards' first and last, must keep their fill. */
    CHECK(own_packet[12] == 0xAB && own_packet[15] == 0xAB, "nothing past the packet");

    /* Unplugged: input lost; plugged back, the state flows again through
       the same format. */
    wait_for("pad unplug", input_lost, NULL, "the unplugged pad's input is lost");
    /* No format is set again: the one that was in place before unplugging must still serve. */
    wait_for("pad replug", own_packet_read, &pressed, "the pad plugged back reads without a new format");

    /* A pad SDL knows as a game controller is a game pad. */
    DWORD gamePad = GAME_PAD_TYPE;
    wait_for("pad game controller", controller_listed, &gamePad, "a game controller is a game pad");

    /* The device is unacquired and released before the DirectInput object that made it. */
    CHECK_EQ(IDirectInputDevice8_Unacquire(pad), DI_OK, "unacquired");
    IDirectInputDevice8_Release(pad);
    IDirectInput8_Release(di);
    dit_phase("pad done");
    qintest_finish();
}
