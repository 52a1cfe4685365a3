// The displays the Direct3D 9 object offers as adapters, and their modes,
// from the host's display list.
#pragma once

#include "common/wind3d9.h"

#include <vector>

struct AdapterHostMode {
    int width = 0;
    int height = 0;
    // 32, 16, 8 or 30 as the host's pixel format has them; 0 for others.
    int bitsPerPixel = 0;
    int refreshRate = 0; // 0 when the host does not know
};

// The active displays' identifiers (never 0), at most `room` of them; false
// when the host cannot list its displays.
bool AdapterDisplays_List(DWORD* ids, UINT room, UINT* count);
// Every mode of the display, in the host's order; false without a list.
bool AdapterDisplays_Modes(DWORD display, std::vector<AdapterHostMode>* modes);
// False when the host has no current mode for the display.
bool AdapterDisplays_CurrentMode(DWORD display, AdapterHostMode* mode);

// A host mode as Direct3D describes it: 32-bit modes are X8R8G8B8, 16-bit
// ones X1R5G5B5, palettes R3G3B2, 10-bit channels A2R10G10B10, any other
// D3DFMT_UNKNOWN; an unknown refresh rate is reported as 75 Hz.
D3DDISPLAYMODE AdapterDisplays_ToD3D(const AdapterHostMode& mode);
