// The host's displays and their modes, for the questions games ask about
// the screen, and the gamma ramp of the main display or the game's window.
// Readable from any thread; the screen saver switch and a window's gamma
// ramp run on the main thread.
#pragma once

#include "host/geometry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace host {

// Red, then green, then blue, 256 entries each.
using GammaRamp = std::uint16_t[3][256];

struct DisplayMode {
    int width = 0;
    int height = 0;
    // 32 for 8-bit channels in 4 bytes, 16 for 555 and 565, 30 for
    // 2101010, 8 for palettes; 0 when the host's format is none of these.
    int bitsPerPixel = 0;
    // In hertz; 0 when the host does not know.
    int refreshRate = 0;
};

class Display {
public:
    // The displays the host knows; the first is the main one.
    static int Count();
    static Display Main();
    static Display At(int index);

    bool IsValid() const { return mIndex >= 0; }
    bool IsMain() const { return mIndex == 0; }
    int Index() const { return mIndex; }
    // A value that names the display as long as the process runs; never 0.
    std::uint32_t Id() const { return std::uint32_t(mIndex) + 1; }
    static Display FromId(std::uint32_t id);

    // On the main screen's coordinates: origin bottom left, y up.
    Rect Bounds() const;
    // The part windows may use.
    Rect UsableBounds() const;
    // UTF-8; empty when the host has none.
    std::string Name() const;
    // Every mode, as the host lists them (largest first).
    std::vector<DisplayMode> Modes() const;
    bool CurrentMode(DisplayMode* mode) const;
    // Dots per inch across and down; false when the host cannot tell.
    bool PixelDensity(float* horizontal, float* vertical) const;

    // Keeps the display awake while disabled.
    static void SetScreenSaverEnabled(bool enabled);
    static bool IsScreenSaverEnabled();

    // On an X server whose main display has a gamma table, that table;
    // elsewhere the ramp of the window with the keyboard (else the main or
    // front window). False when there is neither or the host refuses the
    // ramp.
    static bool SetGammaRamp(const GammaRamp& ramp);
    static bool GetGammaRamp(GammaRamp* ramp);
    // Puts back the ramp the display or the window had before the first
    // SetGammaRamp; nothing when none was set. Called as the process ends.
    static void RestoreGamma();

private:
    explicit Display(int index) : mIndex(index) {}
    int mIndex = -1;
};

} // namespace host
