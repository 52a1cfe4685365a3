// The processor's drawing into DirectDraw surfaces: fills, copies and
// stretches of 8-, 16- and 32-bit pixels with source and destination
// colour keys. Every rectangle is trimmed to its surface here, so a sprite
// half off an edge draws its visible half; the destination and source are
// trimmed together, pixel for pixel.
#pragma once

#include <cstdint>

struct BlitRect {
    int left, top, right, bottom;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool Empty() const { return left >= right || top >= bottom; }
};

struct BlitSurface {
    std::uint8_t* pixels;
    std::int32_t pitch;
    int width;
    int height;
    int bytesPerPixel; // 1, 2, 3 or 4
};

// A colour key as DirectDraw gives it: a range of values, compared on the
// colour bits of the pixel (the alpha byte of a 32-bit pixel is not).
struct BlitKey {
    bool used = false;
    std::uint32_t low = 0;
    std::uint32_t high = 0;
};

// The bits a key compares at a pixel size.
std::uint32_t Blit_ColourMask(int bytesPerPixel);

// Fills the part of `rect` inside the surface with the pixel value.
// False, with nothing filled, when the runtime has no memory for the row
// it repeats.
bool Blit_Fill(const BlitSurface& surface, BlitRect rect, std::uint32_t value);

// Draws `source`'s rectangle `from` into `target`'s rectangle `to`,
// stretching by nearest sample when their sizes differ. Only destination
// pixels inside the target whose sample lies inside the source are
// written. A source key skips source pixels in its range, a destination
// key writes only over destination pixels in its range. Both surfaces have
// the same pixel size; they may be the same surface. False, with nothing
// drawn, when the runtime has no memory for the copy an overlapping
// source is read from or for a stretch's sample table.
bool Blit_Draw(const BlitSurface& target, BlitRect to, const BlitSurface& source, BlitRect from, BlitKey sourceKey,
               BlitKey destinationKey);
