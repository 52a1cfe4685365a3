// xinput1_3.dll: up to four controllers read from the host's HID game
// controllers. A controller keeps its user index across unplugging by its
// serial; Microsoft's pads are read with the Xbox 360 layout, every other
// maker's with a generic one. Vibration is accepted and ignored.
#pragma once

#include "common/wintypes.h"

struct XINPUT_GAMEPAD {
    WORD wButtons;
    BYTE bLeftTrigger;
    BYTE bRightTrigger;
    SHORT sThumbLX;
    SHORT sThumbLY;
    SHORT sThumbRX;
    SHORT sThumbRY;
};
static_assert(sizeof(XINPUT_GAMEPAD) == 12);
static_assert(offsetof(XINPUT_GAMEPAD, sThumbLX) == 4);

struct XINPUT_STATE {
    DWORD dwPacketNumber;
    XINPUT_GAMEPAD Gamepad;
};
static_assert(sizeof(XINPUT_STATE) == 16);

struct XINPUT_VIBRATION {
    WORD wLeftMotorSpeed;
    WORD wRightMotorSpeed;
};
static_assert(sizeof(XINPUT_VIBRATION) == 4);

struct XINPUT_CAPABILITIES {
    BYTE Type;
    BYTE SubType;
    WORD Flags;
    XINPUT_GAMEPAD Gamepad;
    XINPUT_VIBRATION Vibration;
};
static_assert(sizeof(XINPUT_CAPABILITIES) == 20);
static_assert(offsetof(XINPUT_CAPABILITIES, Vibration) == 16);

DWORD WINAPI Qin_XInputGetState(DWORD user, XINPUT_STATE* state);
DWORD WINAPI Qin_XInputSetState(DWORD user, XINPUT_VIBRATION* vibration);
DWORD WINAPI Qin_XInputGetCapabilities(DWORD user, DWORD flags, XINPUT_CAPABILITIES* capabilities);
void WINAPI Qin_XInputEnable(BOOL enable);

// Without callers in the game's reach: the preparation, the hot-plug step
// and the move of hot-plug notifications to another run loop.
void PrepareHIDStructures();
void Tick_RebuildDeviceList();
void ReassignHIDDeviceListBuildingToNewRunLoop(void* runLoop, const void* mode);
