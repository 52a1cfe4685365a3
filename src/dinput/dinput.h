// dinput.dll: DirectInputCreateA, which hands out the DirectInput 7 object
// dinput8/ makes (dinput8.dll hands out the same object for version 0x700).
#pragma once

#include "common/wintypes.h"

HRESULT WINAPI Qin_DirectInputCreateA(HINSTANCE instance, DWORD version, void** out, void* outer);
