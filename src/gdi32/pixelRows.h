// Pixels moved between bitmaps and between a bitmap and the game's DIB
// rows: the conversion of one row between depths, rectangle copies clipped
// to both sides, and the transfers of Set/GetDIBits and StretchDIBits,
// bounded by the lines asked, the DIB's header and the bitmap. Plain C++
// without the Windows headers, like dibFormat.
#pragma once

#include "gdi32/dibFormat.h"

#include <cstddef>
#include <cstdint>

// Where (x, y) of an image lies in memory, (0, 0) its top left.
struct PixelSurface {
    std::uint8_t* bits = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t stride = 0;
    std::uint16_t depth = 0;
    bool bottomUp = false;

    std::uint8_t* Row(std::int32_t y) const
    {
        return bits + std::size_t(bottomUp ? height - 1 - y : y) * std::size_t(stride);
    }
};

// Converts `width` pixels of one row. Indexed sources (1, 4, 8 bits) go
// through `palette` (an index past its end gives black); 24 to 32 bits
// sets the fourth byte to 0xFF. False, writing nothing, for a pair without
// a rule: the same depth, indexed to 24 or 32, 24 and 32 either way.
bool Pixels_ConvertRow(const std::uint8_t* from, unsigned fromDepth, std::uint8_t* to, unsigned toDepth,
                       std::int32_t width, const DibPalette& palette);
bool Pixels_CanConvert(unsigned fromDepth, unsigned toDepth);

// Copies the rectangle of `width` × `height` pixels at (sx, sy) of `from`
// to (dx, dy) of `to`, clipped to both images. The depths are the same (24
// or 32), or 24 to 32. Both may be the same image: rows then go in the
// order that reads each before it is overwritten.
void Pixels_CopyRect(const PixelSurface& from, std::int64_t sx, std::int64_t sy, const PixelSurface& to,
                     std::int64_t dx, std::int64_t dy, std::int64_t width, std::int64_t height);

// What a transfer between a bitmap and the game's DIB rows did.
struct DibTransfer {
    std::uint32_t lines = 0;
    // Why nothing was moved (for the log); null when the transfer went.
    const char* refused = nullptr;
};

// Scan lines count from the DIB's first row in memory (its bottom row when
// bottom-up) and name the bitmap's row at the same place; `bits` holds the
// lines from scan line `start` on, at the DIB's row size. The lines moved
// stop at the lines asked, the DIB's rows and the bitmap's rows; the span
// of the game's rows they cover must lie in readable (for the copy into the
// bitmap) or writable (for the copy out) memory, else nothing moves.
DibTransfer Dib_CopyToBitmap(const void* bits, const DibFormat& format, const DibPalette& palette,
                             std::uint32_t start, std::uint32_t lines, const PixelSurface& to,
                             const MemoryProbe& memory);
DibTransfer Dib_CopyFromBitmap(const PixelSurface& from, const DibPalette& palette, const DibFormat& format,
                               std::uint32_t start, std::uint32_t lines, void* bits, const MemoryProbe& memory);

// StretchDIBits' unscaled copy of a 32-bit DIB into a 32-bit image: the
// `width` × `height` rectangle at (xSource, ySource) of the DIB, counted
// from its origin (its bottom left when bottom-up), lands upright at
// (x, y), clipped to both. The DIB's whole image must be readable.
DibTransfer Dib_Draw(const void* bits, const DibFormat& format, const PixelSurface& to, std::int32_t x,
                     std::int32_t y, std::int32_t width, std::int32_t height, std::int32_t xSource,
                     std::int32_t ySource, const MemoryProbe& memory);
