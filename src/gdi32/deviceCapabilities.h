// What a DC tells of the display behind it: its capabilities from the
// main display's current mode and size, and the gamma ramp.
#pragma once

#include "common/wingdi.h"

int WINAPI Qin_GetDeviceCaps(HDC hdc, int index);
BOOL WINAPI Qin_SetDeviceGammaRamp(HDC hdc, const void* ramp);
BOOL WINAPI Qin_GetDeviceGammaRamp(HDC hdc, void* ramp);
