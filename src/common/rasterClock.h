// The display's refresh as games see it: 60 Hz, whatever the host's screen
// does, with a frame of the visible lines plus a vertical blank of a
// twentieth of them and one line more. Direct3D's raster status and
// DirectDraw's and DXGI's vertical-blank calls read this one clock, so a
// game pacing itself on either sees the same refreshes.
#pragma once

#include <cstdint>

constexpr unsigned kRasterRefreshHz = 60;
constexpr std::uint64_t kRasterFrameNanoseconds = 1000000000ull / kRasterRefreshHz;

struct RasterPosition {
    bool inVerticalBlank;
    // The line being scanned; 0 during the blank.
    unsigned scanLine;
    // The beam's line counting the blank's lines after the visible ones,
    // below `lines`.
    unsigned line;
    unsigned lines;
};

// Where the beam is now on a display of `visibleLines` (480 when 0).
RasterPosition RasterClock_Position(unsigned visibleLines);
// The number of the refresh under way, counted from an arbitrary start.
std::uint64_t RasterClock_Refresh();
// Blocks until the next refresh starts and answers its number.
std::uint64_t RasterClock_WaitForNextRefresh();
