/* DirectInput 8 as a game uses it: the object and its enumeration, the
   keyboard and the mouse with their formats, buffered items and state,
   exclusive mode, and bad input (property records no larger than their
   header, object counts no device has). The runtime's test driver (dinput8.script)
   presses keys and moves the mouse when the window's title names a phase,
   and records the host pointer (dinput8.records). */
#define DIRECTINPUT_VERSION 0x0800
#include "dinputtest.h"

/* Made in TheObject and used by Create for every device; entry releases it last. */
static IDirectInput8A *gInput;

/* Each caller resets the count before EnumDevices; only the first four records are copied, whole. */
static int gEnumCalls;
static DIDEVICEINSTANCEA gEnumerated[4];

static BOOL CALLBACK CountDevices(LPCDIDEVICEINSTANCEA instance, LPVOID stop)
{
    if (gEnumCalls < 4)
        gEnumerated[gEnumCalls] = *instance;
    ++gEnumCalls;
    return stop ? DIENUM_STOP : DIENUM_CONTINUE;
}

static int gObjectCalls;
/* Holds the first object's name, cut by lstrcpynA to 31 characters and a terminator. */
static char gFirstObject[32];

static BOOL CALLBACK FirstObjectOnly(LPCDIDEVICEOBJECTINSTANCEA object, LPVOID unused)
{
    (void)unused;
    /* The callback stops enumeration on every call, so a device that respects DIENUM_STOP calls it
       exactly once. */
    if (gObjectCalls++ == 0)
        lstrcpynA(gFirstObject, object->tszName, sizeof gFirstObject);
    return DIENUM_STOP;
}

/* device starts as NULL and the result of CreateDevice is not checked, so a failure shows up as a
   NULL pointer that callers test. */
static IDirectInputDevice8A *Create(REFGUID guid)
{
    IDirectInputDevice8A *device = NULL;
    IDirectInput8_CreateDevice(gInput, guid, &device, NULL);
    return device;
}

/* Each refused call starts with out set to a non-null value, so the check can see the call clear
   it. 0x600 is too old for this interface and 0x900 too new; only 0x800 produces gInput. */
static void TheObject(void)
{
    void *out = (void *)1;
    CHECK_EQ(DirectInput8Create(GetModuleHandleA(NULL), 0x0800, &IID_IDirectInput8A, &out, (LPUNKNOWN)&out),
             CLASS_E_NOAGGREGATION, "an-outer-object-is-refused");
    CHECK(out == NULL, "an-outer-object-gives-null");
    out = (void *)1;
    CHECK_EQ(DirectInput8Create(GetModuleHandleA(NULL), 0x0600, &IID_IDirectInput8A, &out, NULL),
             DIERR_BETADIRECTINPUTVERSION, "version-0x600-is-refused");
    CHECK(out == NULL, "version-0x600-gives-null");
    out = (void *)1;
    CHECK_EQ(DirectInput8Create(GetModuleHandleA(NULL), 0x0900, &IID_IDirectInput8A, &out, NULL),
             DIERR_OLDDIRECTINPUTVERSION, "version-0x900-needs-a-newer-directinput");
    CHECK_EQ(DirectInput8Create(GetModuleHandleA(NULL), 0x0800, &IID_IDirectInput8A, (void **)&gInput, NULL), DI_OK,
             "directinput8create");

    IUnknown *unknown = NULL;
    CHECK_EQ(IDirectInput8_QueryInterface(gInput, &IID_IUnknown, (void **)&unknown), S_OK, "object-iunknown");
    CHECK(unknown == (IUnknown *)gInput, "object-iunknown-is-the-object");
    CHECK_EQ(IUnknown_Release(unknown), 1, "object-iunknown-took-a-reference");
    unknown = (IUnknown *)1;
    CHECK_EQ(IDirectInput8_QueryInterface(gInput, &IID_IDirectInputDevice8A, (void **)&unknown), E_NOINTERFACE,
             "object-other-interface");
    CHECK(unknown == NULL, "object-other-interface-gives-null");

    gEnumCalls = 0;
    CHECK_EQ(IDirectInput8_EnumDevices(gInput, DI8DEVCLASS_ALL, CountDevices, NULL, DIEDFL_ATTACHEDONLY), DI_OK,
             "enum-devices");
    CHECK_EQ(gEnumCalls, 2, "enum-devices-keyboard-and-mouse");
    CHECK(gEnumerated[0].dwSize == 580 && dit_same_guid(&gEnumerated[0].guidInstance, &GUID_SysKeyboard) &&
              gEnumerated[0].dwDevType == 0x413 && qintest_same(gEnumerated[0].tszProductName, "Keyboard") &&
              gEnumerated[0].wUsagePage == 1 && gEnumerated[0].wUsage == 6,
          "enum-devices-keyboard-record");
    CHECK(dit_same_guid(&gEnumerated[1].guidInstance, &GUID_SysMouse) && gEnumerated[1].dwDevType == 0x12 &&
              qintest_same(gEnumerated[1].tszInstanceName, "Mouse") && gEnumerated[1].wUsage == 2,
          "enum-devices-mouse-record");
    gEnumCalls = 0;
    /* A non-null context makes CountDevices stop after the first device. */
    IDirectInput8_EnumDevices(gInput, DI8DEVCLASS_ALL, CountDevices, (void *)1, 0);
    CHECK_EQ(gEnumCalls, 1, "enum-devices-stops-when-asked");
    gEnumCalls = 0;
    IDirectInput8_EnumDevices(gInput, DI8DEVTYPE_MOUSE, CountDevices, NULL, 0);
    CHECK(gEnumCalls == 1 && gEnumerated[0].dwDevType == 0x12, "enum-devices-mouse-type-only");
    gEnumCalls = 0;
    IDirectInput8_EnumDevices(gInput, DI8DEVTYPE_GAMEPAD, CountDevices, NULL, 0);
    CHECK_EQ(gEnumCalls, 0, "enum-devices-gamepad-type-none");

    IDirectInputDevice8A *joystick = (IDirectInputDevice8A *)1;
    /* No game controller is expected; the preset pointer must come back NULL. */
    CHECK_EQ(IDirectInput8_CreateDevice(gInput, &GUID_Joystick, &joystick, NULL), REGDB_E_CLASSNOTREG,
             "no-game-controller");
    CHECK(joystick == NULL, "no-game-controller-gives-null");
}

static void KeyboardAnswers(IDirectInputDevice8A *keyboard)
{
    IUnknown *unknown = NULL;
    CHECK_EQ(IDirectInputDevice8_QueryInterface(keyboard, &IID_IUnknown, (void **)&unknown), S_OK, "device-iunknown");
    CHECK(unknown == (IUnknown *)keyboard && IUnknown_Release(unknown) == 1, "device-iunknown-is-the-device");

    DIDEVCAPS caps = {0};
    /* 40 bytes is less than the full DIDEVCAPS, so this call must be refused and the next one,
       with the real size, answered. */
    caps.dwSize = 40;
    CHECK_EQ(IDirectInputDevice8_GetCapabilities(keyboard, &caps), DIERR_INVALIDPARAM, "keyboard-caps-size");
    caps.dwSize = sizeof caps;
    CHECK_EQ(IDirectInputDevice8_GetCapabilities(keyboard, &caps), DI_OK, "keyboard-caps");
    CHECK(caps.dwFlags == 0x0D && caps.dwDevType == 0x413 && caps.dwButtons == 128 && caps.dwAxes == 0,
          "keyboard-caps-values");

    /* Asks for a key name by offset in the 256-byte keyboard packet: 0x10 is the Q key, and 0xC8
       below is the up arrow. */
    DIPROPSTRING name = {{sizeof name, sizeof(DIPROPHEADER), 0x10, DIPH_BYOFFSET}, {0}};
    CHECK_EQ(IDirectInputDevice8_GetProperty(keyboard, DIPROP_KEYNAME, &name.diph), DI_OK, "keyname");
    CHECK(name.wsz[0] == L'q' && name.wsz[1] == 0, "keyname-of-q");
    name.diph.dwObj = 0xC8;
    IDirectInputDevice8_GetProperty(keyboard, DIPROP_KEYNAME, &name.diph);
    CHECK(name.wsz[0] == L' ', "keyname-of-up-is-a-space");

    gObjectCalls = 0;
    /* FirstObjectOnly stops after one call, and Esc must be the first object listed. */
    CHECK_EQ(IDirectInputDevice8_EnumObjects(keyboard, FirstObjectOnly, NULL, DIDFT_ALL), DI_OK, "keyboard-objects");
    CHECK(gObjectCalls == 1 && qintest_same(gFirstObject, "Esc"), "keyboard-objects-stop-after-esc");
    CHECK_EQ(IDirectInputDevice8_EnumObjects(keyboard, NULL, NULL, DIDFT_ALL), DIERR_INVALIDPARAM,
             "keyboard-objects-without-callback");
}

/* NULL, a 20-byte header and 12-byte objects are refused by both devices. */
static void BadFormats(IDirectInputDevice8A *device, const DIDATAFORMAT *good, const char *name)
{
    /* Works on a copy of a format the device accepts, so each bad call differs in one field only.
       dwSize is put back before dwObjSize is changed. */
    DIDATAFORMAT format = *good;
    HRESULT answers[3];
    answers[0] = IDirectInputDevice8_SetDataFormat(device, NULL);
    format.dwSize = 20;
    answers[1] = IDirectInputDevice8_SetDataFormat(device, &format);
    format.dwSize = sizeof format;
    format.dwObjSize = 12;
    answers[2] = IDirectInputDevice8_SetDataFormat(device, &format);
    CHECK(answers[0] == DIERR_INVALIDPARAM && answers[1] == DIERR_INVALIDPARAM && answers[2] == DIERR_INVALIDPARAM,
          name);
}

/* The game's buffer ends where an inaccessible page begins: nothing may be
   written past the size it gives. */
static BYTE *BufferBeforeGuardPage(DWORD size)
{
    /* Commits two pages and makes the second one inaccessible. Answers a pointer size bytes before
       the boundary, so a buffer of exactly size bytes ends where the inaccessible page begins;
       with size 0 the pointer is the boundary itself. Answers NULL if either step fails. */
    BYTE *pages = VirtualAlloc(NULL, 8192, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    DWORD old;
    if (!pages || !VirtualProtect(pages + 4096, 4096, PAGE_NOACCESS, &old))
        return NULL;
    return pages + 4096 - size;
}

/* Uses devices of its own, so gKeyboard and gMouse stay without a format until entry sets one;
   both are released here. */
static void BadInput(void)
{
    IDirectInputDevice8A *keyboard = Create(&GUID_SysKeyboard);
    IDirectInputDevice8A *mouse = Create(&GUID_SysMouse);
    CHECK(keyboard && mouse, "bad-input-devices");
    BadFormats(keyboard, &dit_keyboard_format, "keyboard-refuses-bad-formats");
    BadFormats(mouse, &dit_mouse_format, "mouse-refuses-bad-formats");
    CHECK_EQ(IDirectInputDevice8_EnumObjects(mouse, NULL, NULL, DIDFT_ALL), DIERR_INVALIDPARAM,
             "mouse-objects-without-callback");
    /* Acquire must be refused while no data format is set. */
    CHECK_EQ(IDirectInputDevice8_Acquire(mouse), DIERR_INVALIDPARAM, "mouse-acquire-before-format");

    IDirectInputDevice8_SetDataFormat(keyboard, &dit_keyboard_format);
    IDirectInputDevice8_Acquire(keyboard);
    BYTE *four = BufferBeforeGuardPage(4);
    CHECK(four != NULL, "guard-page");
    /* 4 bytes is less than the 256-byte keyboard format. The call must answer while writing only
       those 4 bytes, since the next byte is the inaccessible page. */
    CHECK_EQ(IDirectInputDevice8_GetDeviceState(keyboard, 4, four), DI_OK, "keyboard-state-smaller-than-the-format");
    CHECK_EQ(IDirectInputDevice8_GetDeviceState(keyboard, 256, NULL), DIERR_INVALIDPARAM, "keyboard-state-null");
    IDirectInputDevice8_Release(keyboard);

    /* X inside the 8-byte packet, Y and a button placed past it. */
    DIOBJECTDATAFORMAT objects[3] = {
        {&GUID_XAxis, 0, DIDFT_RELAXIS | DIDFT_ANYINSTANCE, 0},
        {&GUID_YAxis, 8, DIDFT_RELAXIS | DIDFT_ANYINSTANCE, 0},
        {NULL, 12, DIDFT_BUTTON | DIDFT_ANYINSTANCE, 0},
    };
    /* dwDataSize 8 fixes the packet size that GetDeviceState must be given: 8 is accepted and 7
       refused. The buffer ends at the inaccessible page, so anything written for Y or the button
       would land in it. */
    DIDATAFORMAT outside = {sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), DIDF_RELAXIS, 8, 3, objects};
    CHECK_EQ(IDirectInputDevice8_SetDataFormat(mouse, &outside), DI_OK, "mouse-format-past-its-packet");
    IDirectInputDevice8_Acquire(mouse);
    BYTE *eight = BufferBeforeGuardPage(8);
    CHECK_EQ(IDirectInputDevice8_GetDeviceState(mouse, 8, eight), DI_OK, "mouse-state-writes-inside-the-size");
    CHECK_EQ(IDirectInputDevice8_GetDeviceState(mouse, 7, eight), DIERR_INVALIDPARAM,
             "mouse-state-smaller-than-the-format");
    CHECK_EQ(IDirectInputDevice8_GetDeviceState(mouse, 8, NULL), DIERR_INVALIDPARAM, "mouse-state-null");

    /* dwData 100 is sent for both properties: the range is expected to be unimplemented for the
       mouse, and axis mode is accepted. The same record is then reused to read granularity, which
       overwrites dwData with 1. */
    DIPROPDWORD value = {{sizeof value, sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, 100};
    CHECK_EQ(IDirectInputDevice8_SetProperty(mouse, DIPROP_RANGE, &value.diph), E_NOTIMPL, "mouse-range-not-set");
    CHECK_EQ(IDirectInputDevice8_SetProperty(mouse, DIPROP_AXISMODE, &value.diph), DI_OK, "mouse-axis-mode");
    CHECK_EQ(IDirectInputDevice8_GetProperty(mouse, DIPROP_GRANULARITY, &value.diph), DI_OK, "mouse-granularity");
    CHECK_EQ(value.dwData, 1, "mouse-granularity-is-1");
    IDirectInputDevice8_Release(mouse);
}

/* Property records no larger than their header, placed against an
   inaccessible page: each property the devices answer refuses the record
   whole instead of reading or writing the value past it. */
static void ShortRecords(void)
{
    IDirectInputDevice8A *keyboard = Create(&GUID_SysKeyboard);
    IDirectInputDevice8A *mouse = Create(&GUID_SysMouse);
    /* With size 0, end is the first inaccessible byte; each record is placed so that it ends right
       there. */
    BYTE *end = BufferBeforeGuardPage(0);
    CHECK(keyboard && mouse && end, "short-records-devices");
    if (!keyboard || !mouse || !end)
        return;
    /* Each case names the device, the property, whether to set or get, the size claimed in dwSize,
       dwHeaderSize and dwHow. */
    const struct {
        const char *name;
        IDirectInputDevice8A *device;
        REFGUID property;
        int set;
        DWORD size, headerSize, how;
    } kCases[] = {
        {"keyname-header-only", keyboard, DIPROP_KEYNAME, 0, sizeof(DIPROPHEADER), sizeof(DIPROPHEADER),
         DIPH_BYOFFSET},
        {"keyname-two-characters", keyboard, DIPROP_KEYNAME, 0, sizeof(DIPROPHEADER) + 4, sizeof(DIPROPHEADER),
         DIPH_BYOFFSET},
        {"keyname-header-of-12", keyboard, DIPROP_KEYNAME, 0, sizeof(DIPROPSTRING), 12, DIPH_BYOFFSET},
        {"granularity-header-only", mouse, DIPROP_GRANULARITY, 0, sizeof(DIPROPHEADER), sizeof(DIPROPHEADER),
         DIPH_DEVICE},
        {"keyboard-buffer-size-header-only", keyboard, DIPROP_BUFFERSIZE, 1, sizeof(DIPROPHEADER),
         sizeof(DIPROPHEADER), DIPH_DEVICE},
        {"mouse-buffer-size-header-only", mouse, DIPROP_BUFFERSIZE, 1, sizeof(DIPROPHEADER), sizeof(DIPROPHEADER),
         DIPH_DEVICE},
        {"mouse-range-header-only", mouse, DIPROP_RANGE, 1, sizeof(DIPROPHEADER), sizeof(DIPROPHEADER),
         DIPH_DEVICE},
    };
    for (unsigned i = 0; i < sizeof kCases / sizeof kCases[0]; ++i) {
        /* The record ends where the page does, whatever size it claims. */
        DWORD placed = kCases[i].size < sizeof(DIPROPSTRING) ? kCases[i].size : sizeof(DIPROPHEADER);
        DIPROPHEADER *header = (DIPROPHEADER *)(end - placed);
        header->dwSize = kCases[i].size;
        header->dwHeaderSize = kCases[i].headerSize;
        header->dwObj = 0x10;
        header->dwHow = kCases[i].how;
        HRESULT answer = kCases[i].set ? IDirectInputDevice8_SetProperty(kCases[i].device, kCases[i].property, header)
                                       : IDirectInputDevice8_GetProperty(kCases[i].device, kCases[i].property, header);
        qintest_check(answer == DIERR_INVALIDPARAM, kCases[i].name, "answered", (DWORD)answer);
    }
    /* The devices answer whole records as before. */
    DIPROPSTRING name = {{sizeof name, sizeof(DIPROPHEADER), 0x10, DIPH_BYOFFSET}, {0}};
    /* A full record on the stack reads Q's name again, showing that the refused records left the
       keyboard working. */
    CHECK(IDirectInputDevice8_GetProperty(keyboard, DIPROP_KEYNAME, &name.diph) == DI_OK && name.wsz[0] == L'q',
          "keyname-after-short-records");
    IDirectInputDevice8_Release(keyboard);
    IDirectInputDevice8_Release(mouse);
}

/* Object counts no device has, arrays that cannot be read: refused before
   anything is copied, and the device takes a sound format after. */
static void HugeObjectCounts(void)
{
    IDirectInputDevice8A *devices[2] = {Create(&GUID_SysKeyboard), Create(&GUID_SysMouse)};
    const DIDATAFORMAT *good[2] = {&dit_keyboard_format, &dit_mouse_format};
    static const char *const kDevices[2] = {"keyboard-refuses-huge-counts", "mouse-refuses-huge-counts"};
    BYTE *unreadable = BufferBeforeGuardPage(0);
    CHECK(devices[0] && devices[1] && unreadable, "huge-counts-devices");
    if (!devices[0] || !devices[1] || !unreadable)
        return;
    /* The large counts point at the good format's real, short array; the count of 4 points at the
       guard page or at NULL. With 16-byte DIOBJECTDATAFORMAT entries, 0x10000000 objects make 2^32
       bytes, which wraps a 32-bit size to 0. */
    const struct {
        const char *name;
        DWORD count;
        const void *objects;
    } kCases[] = {
        {"count-0x07000000", 0x07000000, dit_mouse_format.rgodf},
        {"count-0x10000000-wraps", 0x10000000, dit_mouse_format.rgodf},
        {"count-0xffffffff", 0xFFFFFFFF, dit_mouse_format.rgodf},
        {"count-5000", 5000, dit_mouse_format.rgodf},
        {"objects-unreadable", 4, unreadable},
        {"objects-null", 4, NULL},
    };
    for (int d = 0; d < 2; ++d) {
        int wrong = 0;
        for (unsigned i = 0; i < sizeof kCases / sizeof kCases[0]; ++i) {
            DIDATAFORMAT format = *good[d];
            format.dwNumObjs = kCases[i].count;
            format.rgodf = (LPDIOBJECTDATAFORMAT)kCases[i].objects;
            HRESULT answer = IDirectInputDevice8_SetDataFormat(devices[d], &format);
            if (answer != DIERR_INVALIDPARAM) {
                ++wrong;
                qintest_write("  ");
                qintest_write(kCases[i].name);
                qintest_write(" answered ");
                qintest_write_hex((DWORD)answer);
                qintest_write("\n");
            }
        }
        qintest_check(wrong == 0, kDevices[d], "huge counts taken", (DWORD)wrong);
        CHECK(IDirectInputDevice8_SetDataFormat(devices[d], good[d]) == DI_OK &&
                  IDirectInputDevice8_Acquire(devices[d]) == DI_OK,
              "sound-format-after-huge-counts");
        IDirectInputDevice8_Unacquire(devices[d]);
        IDirectInputDevice8_Release(devices[d]);
    }
}

/* Set up in entry and read by the wait predicates below while the script acts. */
static IDirectInputDevice8A *gKeyboard, *gMouse;

/* count points at the number of buffered items to wait for. */
static int KeysArrived(void *count)
{
    return dit_buffered(gKeyboard) >= *(DWORD *)count;
}

/* Keys held by the script: A, Space, Right and Shift, then A let go. */
static void KeyboardItems(void)
{
    /* Five events: four presses, then the release of A. */
    DWORD five = 5;
    CHECK(dit_wait(KeysArrived, &five), "keys-arrived");
    DIDEVICEOBJECTDATA items[8];
    DWORD count = 8;
    /* DIGDD_PEEK copies the items without removing them, which the buffered count of 5 afterwards
       confirms. */
    CHECK_EQ(IDirectInputDevice8_GetDeviceData(gKeyboard, sizeof items[0], items, &count, DIGDD_PEEK), DI_OK,
             "key-items-peeked");
    static const DWORD expected[5][2] = {{0x1E, 0x80}, {0x39, 0x80}, {0xCD, 0x80}, {0x2A, 0x80}, {0x1E, 0}};
    int same = count == 5;
    for (DWORD i = 0; same && i < 5; ++i)
        same = items[i].dwOfs == expected[i][0] && items[i].dwData == expected[i][1] &&
               items[i].dwSequence == items[0].dwSequence + i && items[i].uAppData == 0;
    /* On a mismatch every item is printed, giving offset, data and sequence in hex. */
    if (!same)
        for (DWORD i = 0; i < count; ++i) {
            qintest_write_hex(items[i].dwOfs);
            qintest_write_hex(items[i].dwData);
            qintest_write_hex(items[i].dwSequence);
            qintest_write("\n");
        }
    CHECK(same, "key-items-dik-codes-data-and-one-number-per-event");
    CHECK_EQ(dit_buffered(gKeyboard), 5, "a-peek-leaves-the-buffer");

    BYTE state[256];
    CHECK_EQ(IDirectInputDevice8_GetDeviceState(gKeyboard, sizeof state, state), DI_OK, "key-state");
    /* A (0x1E) has been let go, so its byte is 0; the three keys still held read 0x80. */
    CHECK(state[0x1E] == 0 && state[0x39] == 0x80 && state[0xCD] == 0x80 && state[0x2A] == 0x80, "key-state-bytes");

    /* 16-byte slots take the first four fields; 24-byte slots 20 bytes and
       keep their last four. */
    BYTE slots[48];
    /* Every byte starts as 0xCC so that any untouched byte is visible. */
    for (int i = 0; i < 48; ++i)
        slots[i] = 0xCC;
    count = 2;
    /* Takes two 16-byte items, A's press and Space, removing them. Byte 32, where a third slot
       would begin, must stay 0xCC. */
    IDirectInputDevice8_GetDeviceData(gKeyboard, 16, (DIDEVICEOBJECTDATA *)slots, &count, 0);
    DIDEVICEOBJECTDATA second;
    CopyMemory(&second, slots + 16, 16);
    CHECK(count == 2 && slots[0] == 0x1E && second.dwOfs == 0x39 && second.dwData == 0x80 && slots[32] == 0xCC,
          "item-size-16");
    for (int i = 0; i < 48; ++i)
        slots[i] = 0xCC;
    count = 1;
    /* Takes Right as one 24-byte item: bytes 16 to 19 hold its uAppData of 0, and bytes 20 to 23
       stay 0xCC. */
    IDirectInputDevice8_GetDeviceData(gKeyboard, 24, (DIDEVICEOBJECTDATA *)slots, &count, 0);
    CHECK(count == 1 && slots[0] == 0xCD && slots[16] == 0 && slots[20] == 0xCC && slots[23] == 0xCC,
          "item-size-24");
    /* INFINITE with a NULL array drops everything left, and count comes back as the number
       dropped: 5 - 2 - 1 = 2. */
    count = INFINITE;
    CHECK_EQ(IDirectInputDevice8_GetDeviceData(gKeyboard, sizeof items[0], NULL, &count, 0), DI_OK, "drained");
    CHECK_EQ(count, 2, "a-null-array-drains-what-is-left");
    CHECK_EQ(dit_buffered(gKeyboard), 0, "the-buffer-is-empty");
}

/* Waits on B's state byte being pressed rather than on the buffer, whose count cannot go past
   four. */
static int StateHasB(void *unused)
{
    (void)unused;
    BYTE state[256];
    return IDirectInputDevice8_GetDeviceState(gKeyboard, sizeof state, state) == DI_OK && state[0x30] == 0x80;
}

/* Six key events into a buffer of four. */
static void Overflow(void)
{
    CHECK(dit_wait(StateHasB, NULL), "overflow-keys-arrived");
    DWORD count = INFINITE;
    /* The first drain after the overflow answers DI_BUFFEROVERFLOW with the four items kept; the
       second finds nothing lost since and answers DI_OK. */
    CHECK_EQ(IDirectInputDevice8_GetDeviceData(gKeyboard, sizeof(DIDEVICEOBJECTDATA), NULL, &count, 0),
             DI_BUFFEROVERFLOW, "buffer-overflow");
    CHECK_EQ(count, 4, "buffer-overflow-kept-four");
    count = INFINITE;
    CHECK_EQ(IDirectInputDevice8_GetDeviceData(gKeyboard, sizeof(DIDEVICEOBJECTDATA), NULL, &count, 0), DI_OK,
             "buffer-overflow-said-once");
}

/* Shared with SpaceAndEnterDown while the script presses the keys. */
static IDirectInputDevice8A *gCustom;

static int SpaceAndEnterDown(void *unused)
{
    (void)unused;
    BYTE packet[2] = {0, 0};
    return IDirectInputDevice8_GetDeviceState(gCustom, 2, packet) == DI_OK && packet[0] == 0x80 && packet[1] == 0x80;
}

/* Space at offset 0 and Enter at 1 in a 2-byte packet. */
static void CustomKeyboardFormat(void)
{
    /* The key's scan code goes in the instance bits, shifted left 8: 0x39 is Space and 0x1C is
       Enter. */
    DIOBJECTDATAFORMAT objects[2] = {
        {&GUID_Key, 0, DIDFT_PSHBUTTON | (0x39 << 8), 0},
        {&GUID_Key, 1, DIDFT_PSHBUTTON | (0x1C << 8), 0},
    };
    /* The fields in order: size, object size, flags, a 1-byte packet, 2 objects. A 1-byte packet
       cannot hold the byte at offset 1, so it is refused; setting dwDataSize to 2 then fits both
       keys. */
    DIDATAFORMAT format = {sizeof format, sizeof(DIOBJECTDATAFORMAT), 0, 1, 2, objects};
    gCustom = Create(&GUID_SysKeyboard);
    /* The cooperative level is set before the format; its answer is not checked. */
    IDirectInputDevice8_SetCooperativeLevel(gCustom, dit_window, DISCL_EXCLUSIVE | DISCL_FOREGROUND);
    CHECK_EQ(IDirectInputDevice8_SetDataFormat(gCustom, &format), DIERR_INVALIDPARAM, "custom-format-too-small");
    format.dwDataSize = 2;
    CHECK_EQ(IDirectInputDevice8_SetDataFormat(gCustom, &format), DI_OK, "custom-format");
    CHECK_EQ(IDirectInputDevice8_Acquire(gCustom), DI_OK, "custom-format-acquired");
    dit_phase("dinput8 custom");
    CHECK(dit_wait(SpaceAndEnterDown, NULL), "custom-format-state");
    DIDEVICEOBJECTDATA items[4];
    DWORD count = 4;
    IDirectInputDevice8_GetDeviceData(gCustom, sizeof items[0], items, &count, 0);
    /* Buffered items carry the offsets from the custom format, 0 and 1, not the keys' scan codes. */
    CHECK(count == 2 && items[0].dwOfs == 0 && items[1].dwOfs == 1 && items[0].dwData == 0x80,
          "custom-format-items-at-their-offsets");
    IDirectInputDevice8_Release(gCustom);
}

/* Takes every queued message; counts the WM_KEYDOWN 'K' posted to the
   window and to the thread. */
static void TakeKeyPosts(int *toWindow, int *toThread)
{
    MSG msg;
    *toWindow = *toThread = 0;
    /* Other messages are dispatched so the queue ends up empty. A 'K' key-down is counted by
       whether it came with a window handle, and both counts start at 0 on each call. */
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_KEYDOWN && msg.wParam == 'K')
            ++*(msg.hwnd ? toWindow : toThread);
        else
            DispatchMessageA(&msg);
    }
}

/* The first take empties the queue; then one 'K' is posted to the window and one to the thread.
   While a device holds the window exclusively, the window's post still answers TRUE but must
   arrive nowhere. The thread's post is expected to arrive in both modes. */
static void ExclusivePosting(int exclusive)
{
    int toWindow, toThread;
    TakeKeyPosts(&toWindow, &toThread);
    CHECK(PostMessageA(dit_window, WM_KEYDOWN, 'K', 1), exclusive ? "exclusive-post-answers-true" : "post-answers-true");
    CHECK(PostMessageA(NULL, WM_KEYDOWN, 'K', 1), "thread-post");
    TakeKeyPosts(&toWindow, &toThread);
    CHECK_EQ(toWindow, !exclusive, exclusive ? "exclusive-post-queues-nothing" : "post-queues-again");
    CHECK_EQ(toThread, 1, exclusive ? "exclusive-thread-post-is-queued" : "thread-post-is-queued");
}

/* The lX from the read that ended MouseMoved's wait; a later read would report motion only since
   that read. */
static LONG gLastX;

static int MouseMoved(void *unused)
{
    (void)unused;
    DIMOUSESTATE state;
    if (IDirectInputDevice8_GetDeviceState(gMouse, sizeof state, &state) != DI_OK)
        return 0;
    gLastX = state.lX;
    return state.lX != 0;
}

static int LeftDown(void *unused)
{
    (void)unused;
    DIMOUSESTATE state;
    return IDirectInputDevice8_GetDeviceState(gMouse, sizeof state, &state) == DI_OK && state.rgbButtons[0] == 0x80;
}

static LONG gWheel;

static int WheelTurned(void *unused)
{
    (void)unused;
    DIMOUSESTATE state;
    if (IDirectInputDevice8_GetDeviceState(gMouse, sizeof state, &state) != DI_OK)
        return 0;
    gWheel = state.lZ;
    return state.lZ != 0;
}

/* Reads the two-LONG absolute packet and waits until X differs from 10, the total from the earlier
   move. */
static int AbsoluteMoved(void *unused)
{
    (void)unused;
    LONG axes[2];
    return IDirectInputDevice8_GetDeviceState(gMouse, sizeof axes, axes) == DI_OK && axes[0] != 10;
}

/* Each dit_phase names the next step for the script. The buffered items read afterwards hold the
   events of all the phases, in order. */
static void Mouse(void)
{
    DIMOUSESTATE state;
    CHECK(dit_wait(MouseMoved, NULL), "mouse-moved");
    CHECK_EQ(gLastX, 10, "mouse-moved-10");
    /* The read that ended the wait took the 10 units, so with no motion since, this read reports
       0. */
    IDirectInputDevice8_GetDeviceState(gMouse, sizeof state, &state);
    CHECK_EQ(state.lX, 0, "mouse-moved-0-since");

    dit_phase("dinput8 buttons");
    CHECK(dit_wait(LeftDown, NULL), "mouse-left-button");
    dit_phase("dinput8 wheel");
    CHECK(dit_wait(WheelTurned, NULL), "mouse-wheel");
    CHECK_EQ(gWheel, 120, "mouse-one-notch-is-120");
    IDirectInputDevice8_GetDeviceState(gMouse, sizeof state, &state);
    CHECK_EQ(state.rgbButtons[0], 0, "mouse-left-button-released");

    DIDEVICEOBJECTDATA items[16];
    DWORD count = 16;
    IDirectInputDevice8_GetDeviceData(gMouse, sizeof items[0], items, &count, 0);
    /* Five items in order: X of 10, one at offset 4 for Y, the button's press and release at 12,
       and the wheel at 8. */
    CHECK(count == 5 && items[0].dwOfs == 0 && items[0].dwData == 10 && items[1].dwOfs == 4 && items[2].dwOfs == 12 &&
              items[2].dwData == 0x80 && items[3].dwData == 0 && items[4].dwOfs == 8 && items[4].dwData == 120,
          "mouse-items");

    /* Axes in absolute mode report the totals since the device was made. */
    DIOBJECTDATAFORMAT objects[2] = {
        {&GUID_XAxis, 0, DIDFT_ABSAXIS | DIDFT_ANYINSTANCE, 0},
        {&GUID_YAxis, 4, DIDFT_ABSAXIS | DIDFT_ANYINSTANCE, 0},
    };
    DIDATAFORMAT absolute = {sizeof absolute, sizeof(DIOBJECTDATAFORMAT), DIDF_ABSAXIS, 8, 2, objects};
    /* The format can change only while the device is not acquired, so the mouse is let go, given
       the new format and acquired again. */
    IDirectInputDevice8_Unacquire(gMouse);
    CHECK_EQ(IDirectInputDevice8_SetDataFormat(gMouse, &absolute), DI_OK, "mouse-absolute-format");
    IDirectInputDevice8_Acquire(gMouse);
    dit_phase("dinput8 absolute");
    CHECK(dit_wait(AbsoluteMoved, NULL), "mouse-absolute-moved");
    LONG axes[2];
    IDirectInputDevice8_GetDeviceState(gMouse, sizeof axes, axes);
    /* The total is 15, the earlier 10 plus 5 moved in this phase. */
    CHECK_EQ(axes[0], 15, "mouse-absolute-total");
    count = 16;
    IDirectInputDevice8_GetDeviceData(gMouse, sizeof items[0], items, &count, 0);
    /* Two items are expected; the first is X carrying the total of 15, not the 5 moved. */
    CHECK(count == 2 && items[0].dwOfs == 0 && items[0].dwData == 15, "mouse-absolute-items-carry-totals");
}

static IDirectInputDevice8A *gMarker;

/* The script presses F9 and lets it go on its next turn, which may come
   before the program looks at the state again: the press is looked for
   among the buffered items, which keep it until read. */
static int MarkerPressed(void *unused)
{
    (void)unused;
    DIDEVICEOBJECTDATA items[8];
    DWORD count = 8;
    /* A failed read counts as not yet pressed. Each poll removes up to eight buffered items. */
    if (IDirectInputDevice8_GetDeviceData(gMarker, sizeof items[0], items, &count, 0) < 0)
        return 0;
    for (DWORD i = 0; i < count; ++i)
        if (items[i].dwOfs == DIK_F9 && items[i].dwData == 0x80)
            return 1;
    return 0;
}

void entry(void)
{
    /* The formats must exist first, because BadInput and the tests after it use
       dit_keyboard_format and dit_mouse_format. */
    dit_make_formats();
    CHECK(dit_make_window("dinput8") != NULL, "window");
    TheObject();
    /* The two devices used by the phases; the tests run before the phases make and release devices
       of their own. */
    gKeyboard = Create(&GUID_SysKeyboard);
    gMouse = Create(&GUID_SysMouse);
    CHECK(gKeyboard && gMouse, "devices");
    KeyboardAnswers(gKeyboard);
    BadInput();
    ShortRecords();
    HugeObjectCounts();

    CHECK_EQ(IDirectInputDevice8_SetDataFormat(gKeyboard, &dit_keyboard_format), DI_OK, "keyboard-format");
    /* Exclusive mode needs a window, so a NULL handle answers E_HANDLE. */
    CHECK_EQ(IDirectInputDevice8_SetCooperativeLevel(gKeyboard, NULL, DISCL_EXCLUSIVE), E_HANDLE,
             "cooperative-level-without-window");
    CHECK_EQ(IDirectInputDevice8_SetCooperativeLevel(gKeyboard, dit_window, DISCL_EXCLUSIVE | DISCL_FOREGROUND), DI_OK,
             "keyboard-exclusive");
    CHECK_EQ(IDirectInputDevice8_GetDeviceState(gKeyboard, 256, NULL), DIERR_NOTACQUIRED, "keyboard-not-acquired");
    CHECK_EQ(IDirectInputDevice8_Acquire(gKeyboard), DI_OK, "keyboard-acquired");
    CHECK_EQ(IDirectInputDevice8_Acquire(gKeyboard), S_FALSE, "keyboard-acquired-twice");
    CHECK_EQ(IDirectInputDevice8_SetDataFormat(gMouse, &dit_mouse_format), DI_OK, "mouse-format");
    CHECK_EQ(IDirectInputDevice8_SetCooperativeLevel(gMouse, dit_window, DISCL_EXCLUSIVE | DISCL_FOREGROUND), DI_OK,
             "mouse-exclusive");
    CHECK_EQ(IDirectInputDevice8_Acquire(gMouse), DI_OK, "mouse-acquired");
    /* Both devices are now exclusive on the window, so a key posted to the window must not arrive. */
    ExclusivePosting(1);

    dit_phase("dinput8 keys");
    KeyboardItems();
    /* The buffer size is changed while the device is not acquired. Four items of room make the six
       events of the overflow phase overflow. */
    IDirectInputDevice8_Unacquire(gKeyboard);
    DIPROPDWORD size = {{sizeof size, sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, 4};
    CHECK_EQ(IDirectInputDevice8_SetProperty(gKeyboard, DIPROP_BUFFERSIZE, &size.diph), DI_OK, "buffer-size-4");
    IDirectInputDevice8_Acquire(gKeyboard);
    dit_phase("dinput8 overflow");
    Overflow();
    IDirectInputDevice8_Unacquire(gKeyboard);
    CustomKeyboardFormat();

    dit_phase("dinput8 mouse");
    Mouse();
    /* After pumping the queue, both message counters must still be 0 while the devices are held
       exclusively. */
    dit_pump();
    CHECK_EQ(dit_key_messages, 0, "no-key-messages-while-exclusive");
    CHECK_EQ(dit_mouse_messages, 0, "no-mouse-messages-while-exclusive");

    CHECK_EQ(IDirectInputDevice8_Unacquire(gMouse), DI_OK, "mouse-unacquired");
    CHECK_EQ(IDirectInputDevice8_Unacquire(gMouse), S_FALSE, "mouse-unacquired-twice");
    /* size.dwData, still 4 from the buffer size above, serves as the item count. */
    CHECK_EQ(IDirectInputDevice8_GetDeviceData(gMouse, sizeof(DIDEVICEOBJECTDATA), NULL, &size.dwData, 0),
             DIERR_NOTACQUIRED, "mouse-data-not-acquired");
    /* With the mouse and keyboard no longer acquired, the post to the window must arrive again. */
    ExclusivePosting(0);
    /* The script presses F9 when it has seen the pointer free. */
    gMarker = Create(&GUID_SysKeyboard);
    IDirectInputDevice8_SetDataFormat(gMarker, &dit_keyboard_format);
    /* Sixteen items of room, so the F9 press stays buffered even if its release follows before the
       next poll. */
    DIPROPDWORD markerBuffer = {{sizeof markerBuffer, sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, 16};
    IDirectInputDevice8_SetProperty(gMarker, DIPROP_BUFFERSIZE, &markerBuffer.diph);
    IDirectInputDevice8_Acquire(gMarker);
    dit_phase("dinput8 free");
    CHECK(dit_wait(MarkerPressed, NULL), "script-went-on-after-unacquire");
    dit_pump();
    CHECK(dit_key_messages > 0, "key-messages-flow-again-after-unacquire");
    CHECK(dit_mouse_messages > 0, "mouse-messages-flow-again-after-unacquire");

    /* Released while acquired exclusively, without Unacquire. */
    IDirectInputDevice8A *mouse = Create(&GUID_SysMouse);
    IDirectInputDevice8_SetDataFormat(mouse, &dit_mouse_format);
    IDirectInputDevice8_SetCooperativeLevel(mouse, dit_window, DISCL_EXCLUSIVE | DISCL_FOREGROUND);
    CHECK_EQ(IDirectInputDevice8_Acquire(mouse), DI_OK, "second-mouse-acquired");
    /* Release must answer 0 even though Unacquire was never called. */
    CHECK_EQ(IDirectInputDevice8_Release(mouse), 0, "second-mouse-released");
    dit_phase("dinput8 released");
    CHECK(dit_wait(dit_window_closed, NULL), "script-finished");

    /* Released only after the script has closed the window; gInput can reach 0 only once every
       device made from it is gone. */
    IDirectInputDevice8_Release(gMarker);
    IDirectInputDevice8_Release(gKeyboard);
    IDirectInputDevice8_Release(gMouse);
    CHECK_EQ(IDirectInput8_Release(gInput), 0, "object-released");
    qintest_finish();
}
