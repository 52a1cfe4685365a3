// Raw input: the game registers for the keyboard and the mouse and then
// receives WM_INPUT for every host input event, reading each record once
// with GetRawInputData. The host event dispatcher feeds the RawInput_
// operations on the main thread, asking the Need queries first.
#pragma once

#include "common/winrawinput.h"

BOOL WINAPI Qin_RegisterRawInputDevices(const RAWINPUTDEVICE* devices, UINT count, UINT cbSize);
UINT WINAPI Qin_GetRawInputData(HRAWINPUT record, UINT command, void* data, UINT* size, UINT headerSize);

// Nonzero while a registration enables the device.
BOOL NeedRawInputFromMouse();
BOOL NeedRawInputFromKeyboard();
void RawInput_ProcessMouseMoved();
// Button 0 left, 1 right, others by host number; down 1 or 0.
void RawInput_ProcessMouseButton(int button, int down);
// Windows wheel units, 120 a notch.
void RawInput_ProcessMouseWheel(float amount);
void RawInput_ProcessKeyboard(unsigned hostKeyCode, int down);
void RawInput_ReleasePressedFunctionKeys();

// Records waiting to be read; beyond this the oldest is dropped.
constexpr unsigned kMaximumPendingRawInput = 4096;
// The two emulated devices' handles.
constexpr DWORD kRawInputKeyboardHandle = 0xD0DE0000;
constexpr DWORD kRawInputMouseHandle = 0xD0DE0001;
