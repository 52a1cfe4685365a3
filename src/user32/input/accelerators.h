// Keyboard accelerator tables from the game's resources: a key-down that
// matches an entry becomes a WM_COMMAND. Tables made at run time are not
// supported.
#pragma once

#include "common/winuser.h"

using HACCEL = void*;

constexpr BYTE FVIRTKEY = 0x01;
constexpr BYTE FNOINVERT = 0x02;
constexpr BYTE FSHIFT = 0x04;
constexpr BYTE FCONTROL = 0x08;
constexpr BYTE FALT = 0x10;
constexpr BYTE kAcceleratorLast = 0x80;

struct ACCEL {
    BYTE fVirt;
    WORD key;
    WORD cmd;
};
static_assert(sizeof(ACCEL) == 6);

HACCEL WINAPI Qin_LoadAcceleratorsA(HINSTANCE module, LPCSTR name);
HACCEL WINAPI Qin_LoadAcceleratorsW(HINSTANCE module, LPCWSTR name);
int WINAPI Qin_TranslateAcceleratorA(HWND window, HACCEL table, MSG* message);
int WINAPI Qin_TranslateAcceleratorW(HWND window, HACCEL table, MSG* message);
HACCEL WINAPI Qin_CreateAcceleratorTableA(const ACCEL* entries, int count);
HACCEL WINAPI Qin_CreateAcceleratorTableW(const ACCEL* entries, int count);
int WINAPI Qin_CopyAcceleratorTableA(HACCEL table, ACCEL* entries, int count);
int WINAPI Qin_CopyAcceleratorTableW(HACCEL table, ACCEL* entries, int count);
BOOL WINAPI Qin_DestroyAcceleratorTable(HACCEL table);
