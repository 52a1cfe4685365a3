// Raw input's structures and constants as 32-bit Windows code sees them.
#pragma once

#include "common/wintypes.h"

#include <cstddef>

using HRAWINPUT = void*;

// 2 + 2 + 4 + 4 make 12 bytes, so hwndTarget is a 4-byte handle here.
struct RAWINPUTDEVICE {
    WORD usUsagePage;
    WORD usUsage;
    DWORD dwFlags;
    HWND hwndTarget;
};
static_assert(sizeof(RAWINPUTDEVICE) == 12);

// With a 4-byte HANDLE and WPARAM the header is 16 bytes; dwSize counts the bytes of the whole
// record, header included.
struct RAWINPUTHEADER {
    DWORD dwType;
    DWORD dwSize;
    HANDLE hDevice;
    WPARAM wParam;
};
static_assert(sizeof(RAWINPUTHEADER) == 16);

// usButtonData has to be read as a signed 16-bit number: a raw 0xFF88 is a wheel amount of -120.
struct RAWMOUSE {
    WORD usFlags;
    WORD usReserved;
    WORD usButtonFlags;
    WORD usButtonData; // the wheel amount, a signed value
    ULONG ulRawButtons;
    LONG lLastX;
    LONG lLastY;
    ULONG ulExtraInformation;
};
static_assert(sizeof(RAWMOUSE) == 24);
static_assert(offsetof(RAWMOUSE, usButtonFlags) == 4 && offsetof(RAWMOUSE, lLastX) == 12);

struct RAWKEYBOARD {
    WORD MakeCode;
    WORD Flags;
    WORD Reserved;
    WORD VKey;
    UINT Message;
    ULONG ExtraInformation;
};
static_assert(sizeof(RAWKEYBOARD) == 16);

// data starts right after the 16-byte header. The union takes the size of the larger RAWMOUSE
// (24), making 40; a keyboard record uses only the first 16 bytes of data.
struct RAWINPUT {
    RAWINPUTHEADER header;
    union {
        RAWMOUSE mouse;
        RAWKEYBOARD keyboard;
    } data;
};
static_assert(sizeof(RAWINPUT) == 40);
static_assert(offsetof(RAWINPUT, data) == 16);

// dwType in the header chooses which member of data is valid.
constexpr DWORD RIM_TYPEMOUSE = 0;
constexpr DWORD RIM_TYPEKEYBOARD = 1;
constexpr WPARAM RIM_INPUT = 0;

constexpr DWORD RIDEV_REMOVE = 0x00000001;
constexpr DWORD RIDEV_EXCLUDE = 0x00000010;
constexpr DWORD RIDEV_PAGEONLY = 0x00000020;
constexpr DWORD RIDEV_INPUTSINK = 0x00000100;

// Commands for reading a record: RID_HEADER copies only the 16-byte header, and RID_INPUT copies
// the whole record.
constexpr UINT RID_INPUT = 0x10000003;
constexpr UINT RID_HEADER = 0x10000005;

constexpr WORD MOUSE_MOVE_RELATIVE = 0;
// The RI_MOUSE_ values are bits of usButtonFlags, and the RI_KEY_ values are bits of
// RAWKEYBOARD::Flags. RI_KEY_MAKE is zero, so a key-down is recognised by (Flags & RI_KEY_BREAK)
// == 0, not by testing a bit.
constexpr WORD RI_MOUSE_LEFT_BUTTON_DOWN = 0x0001;
constexpr WORD RI_MOUSE_LEFT_BUTTON_UP = 0x0002;
constexpr WORD RI_MOUSE_WHEEL = 0x0400;
constexpr WORD RI_KEY_MAKE = 0;
constexpr WORD RI_KEY_BREAK = 1;
constexpr WORD RI_KEY_E0 = 2;
