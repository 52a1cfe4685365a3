// The main display: its current mode, its pixel density and the gamma
// ramp of the game's window. Safe from any thread; what must run on the
// main thread is sent there.
#pragma once

#include <cstdint>

namespace host {

struct DisplayMode {
    int width = 0;
    int height = 0;
    // Hz; 0 when the host does not say.
    int refreshRate = 0;
    // 32 for 8-bit channels in 4 bytes, 16 for 555 and 565, 30 for
    // 2101010, 8 for indexed modes; 32 for any other layout.
    int bitsPerPixel = 0;
};

// Red, then green, then blue, 256 entries each.
using GammaRamp = std::uint16_t[3][256];

class Display {
public:
    // False when there is no display to ask.
    static bool CurrentMode(DisplayMode* mode);
    // Dots per inch across and down; false when the host cannot tell.
    static bool PixelDensity(float* horizontal, float* vertical);

    // On the window with the keyboard (else the main or front window).
    // False when there is no such window or the host refuses gamma.
    static bool SetGammaRamp(const GammaRamp& ramp);
    static bool GetGammaRamp(GammaRamp* ramp);
    // Puts back the ramp the window had before the first SetGammaRamp;
    // nothing when none was set. Called as the process ends.
    static void RestoreGamma();
};

} // namespace host
