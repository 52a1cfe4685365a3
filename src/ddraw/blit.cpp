/*
 * Software blitting for surfaces of 1 to 4 bytes per pixel: filling a rectangle with one value,
 * and drawing a source rectangle onto a target with optional source and destination colour keys.
 * Key tests compare values masked by Blit_ColourMask, and the source is read at the target's bytes
 * per pixel. Blit_Draw copies the source first when both surfaces share pixels, then either takes
 * the same-size path (row memcpy, a specialised keyed loop, or a general per-pixel loop) or the
 * stretch path, which samples nearest pixels. A failed allocation through RuntimeAllocation_Try
 * returns false; every other outcome, empty rectangles included, returns true.
 */
#include "ddraw/blit.h"

#include "common/runtimeAllocation.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Size 3 is assembled byte by byte, low byte first, since no 3-byte integer type exists; any size
// above 3 reads 4 bytes. memcpy avoids unaligned access through typed pointers.
std::uint32_t Read(const std::uint8_t* at, int size)
{
    switch (size) {
    case 1: return *at;
    case 2: {
        std::uint16_t value;
        std::memcpy(&value, at, 2);
        return value;
    }
    case 3: return at[0] | (at[1] << 8) | (std::uint32_t(at[2]) << 16);
    default: {
        std::uint32_t value;
        std::memcpy(&value, at, 4);
        return value;
    }
    }
}

// Stores only the low size bytes of value; e.g. 0x12345678 on a 2-byte surface writes 0x5678.
void Write(std::uint8_t* at, int size, std::uint32_t value)
{
    switch (size) {
    case 1: *at = static_cast<std::uint8_t>(value); break;
    case 2: {
        std::uint16_t narrow = static_cast<std::uint16_t>(value);
        std::memcpy(at, &narrow, 2);
        break;
    }
    case 3:
        at[0] = static_cast<std::uint8_t>(value);
        at[1] = static_cast<std::uint8_t>(value >> 8);
        at[2] = static_cast<std::uint8_t>(value >> 16);
        break;
    default: std::memcpy(at, &value, 4); break;
    }
}

// An inclusive range test on masked values; a high below low is raised to low, so low 0x10 with
// high 0x05 matches only 0x10.
bool InKey(const BlitKey& key, std::uint32_t mask, std::uint32_t value)
{
    value &= mask;
    std::uint32_t low = key.low & mask;
    std::uint32_t high = std::max(key.high & mask, low);
    return value >= low && value <= high;
}

// Clips to the surface; the result may be empty, e.g. a rectangle wholly right of the surface ends
// with left greater than right.
BlitRect Inside(BlitRect rect, int width, int height)
{
    return {std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, width),
            std::min(rect.bottom, height)};
}

// A same-size draw of whole rows with a source key on 16- or 32-bit pixels:
// the loop games spend their frames in.
template <class Pixel, std::uint32_t mask>
void KeyedRows(std::uint8_t* to, std::int32_t toPitch, const std::uint8_t* from, std::int32_t fromPitch, int width,
               int height, std::uint32_t low, std::uint32_t high)
{
    // One key value, the usual case. Every pixel is written, the keyed ones
    // with the value they had: a loop without branches, which the compiler
    // turns into vector selects and an emulator runs as one block.
    if (low == high) {
        for (int y = 0; y < height; ++y) {
            Pixel* __restrict out = reinterpret_cast<Pixel*>(to + std::int64_t(y) * toPitch);
            const Pixel* __restrict in = reinterpret_cast<const Pixel*>(from + std::int64_t(y) * fromPitch);
            for (int x = 0; x < width; ++x) {
                Pixel pixel = in[x];
                // low arrives already masked, so only the pixel needs masking here.
                out[x] = Pixel((pixel & mask) != low ? pixel : out[x]);
            }
        }
        return;
    }
    for (int y = 0; y < height; ++y) {
        Pixel* out = reinterpret_cast<Pixel*>(to + std::int64_t(y) * toPitch);
        const Pixel* in = reinterpret_cast<const Pixel*>(from + std::int64_t(y) * fromPitch);
        for (int x = 0; x < width; ++x) {
            std::uint32_t masked = in[x] & mask;
            // One unsigned compare tests low <= masked <= high, since a masked value below low
            // wraps to a huge number. Example low 5, high 9: masked 3 gives 0xFFFFFFFE > 4 and is
            // drawn; masked 7 gives 2 and is keyed out.
            if (masked - low > high - low)
                out[x] = in[x];
        }
    }
}

// The single-key 16-bit draw two pixels at a time, as one 32-bit word: a
// lane equal to the key keeps the target's pixel. No branches and half the
// steps, which matters most where the processor is emulated.
void KeyedRows16(std::uint8_t* to, std::int32_t toPitch, const std::uint8_t* from, std::int32_t fromPitch, int width,
                 int height, std::uint16_t key)
{
    // The key in both 16-bit lanes, e.g. 0xF81F becomes 0xF81FF81F.
    const std::uint32_t keys = key | std::uint32_t(key) << 16;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* out = to + std::int64_t(y) * toPitch;
        const std::uint8_t* in = from + std::int64_t(y) * fromPitch;
        int x = 0;
        for (; x + 2 <= width; x += 2) {
            std::uint32_t pair, old;
            std::memcpy(&pair, in + 2 * x, 4);
            std::memcpy(&old, out + 2 * x, 4);
            std::uint32_t differs = pair ^ keys;
            // Bit 15 of each lane: the lane is not the key.
            std::uint32_t notKey = (((differs & 0x7FFF7FFFu) + 0x7FFF7FFFu) | differs) & 0x80008000u;
            // The shift puts one bit at the bottom of each lane and times 0xFFFF widens it to a
            // full lane: notKey 0x80000000 gives take 0xFFFF0000, drawing only the high pixel.
            std::uint32_t take = (notKey >> 15) * 0xFFFFu;
            std::uint32_t result = (pair & take) | (old & ~take);
            std::memcpy(out + 2 * x, &result, 4);
        }
        // An odd width leaves one last pixel, tested on its own.
        if (x < width) {
            std::uint16_t pixel;
            std::memcpy(&pixel, in + 2 * x, 2);
            if (pixel != key)
                std::memcpy(out + 2 * x, &pixel, 2);
        }
    }
}

} // namespace

// 3- and 4-byte pixels both compare 24 bits, so whatever the top byte of a 4-byte pixel holds
// never affects keying.
std::uint32_t Blit_ColourMask(int bytesPerPixel)
{
    switch (bytesPerPixel) {
    case 1: return 0xFF;
    case 2: return 0xFFFF;
    default: return 0xFFFFFF;
    }
}

bool Blit_Fill(const BlitSurface& surface, BlitRect rect, std::uint32_t value)
{
    rect = Inside(rect, surface.width, surface.height);
    if (rect.Empty())
        return true;
    int size = surface.bytesPerPixel;
    // One row is built once and copied to every line, so Write runs Width times rather than Width
    // × Height.
    std::vector<std::uint8_t> row;
    if (!RuntimeAllocation_Try([&] { row.resize(std::size_t(rect.Width()) * size); }))
        return false;
    for (int x = 0; x < rect.Width(); ++x)
        Write(row.data() + std::size_t(x) * size, size, value);
    for (int y = rect.top; y < rect.bottom; ++y)
        std::memcpy(surface.pixels + std::int64_t(y) * surface.pitch + std::int64_t(rect.left) * size, row.data(),
                    row.size());
    return true;
}

bool Blit_Draw(const BlitSurface& target, BlitRect to, const BlitSurface& source, BlitRect from, BlitKey sourceKey,
               BlitKey destinationKey)
{
    if (to.Empty() || from.Empty())
        return true;
    int size = target.bytesPerPixel;
    std::uint32_t mask = Blit_ColourMask(size);
    // The same surface on both sides: read from a copy of the source
    // rectangle's visible part, so overlapping rectangles draw as if the
    // source were read first.
    std::vector<std::uint8_t> copy;
    BlitSurface reading = source;
    BlitRect visibleSource = Inside(from, source.width, source.height);
    if (visibleSource.Empty())
        return true;
    if (source.pixels == target.pixels) {
        // Only the visible part is copied, tightly packed; e.g. a 10×4 part of a 2-byte surface
        // takes 20-byte rows, 80 bytes in all.
        std::int32_t pitch = visibleSource.Width() * size;
        if (!RuntimeAllocation_Try([&] { copy.resize(std::size_t(pitch) * visibleSource.Height()); }))
            return false;
        for (int y = 0; y < visibleSource.Height(); ++y)
            std::memcpy(copy.data() + std::size_t(y) * pitch,
                        source.pixels + std::int64_t(visibleSource.top + y) * source.pitch
                            + std::int64_t(visibleSource.left) * size,
                        pitch);
        // The pointer is moved back by the visible part's offset so reads keep using source
        // coordinates: row visibleSource.top lands on the copy's first row. Both paths below read
        // only inside visibleSource.
        reading = {copy.data() - std::int64_t(visibleSource.top) * pitch - std::int64_t(visibleSource.left) * size,
                   pitch, source.width, source.height, size};
    }

    // Equal sizes take the unscaled path even when the rectangles sit at different places.
    if (to.Width() == from.Width() && to.Height() == from.Height()) {
        // Trim both rectangles by the same amount on each side.
        int left = std::max({0, -to.left, visibleSource.left - from.left});
        int top = std::max({0, -to.top, visibleSource.top - from.top});
        int right = std::max({0, to.right - target.width, from.right - visibleSource.right});
        int bottom = std::max({0, to.bottom - target.height, from.bottom - visibleSource.bottom});
        // Each side's trim is the larger of what the target and the visible source need; e.g.
        // to.left of -3 with a fully visible source trims 3 columns from both, keeping them
        // aligned pixel for pixel.
        int width = to.Width() - left - right;
        int height = to.Height() - top - bottom;
        if (width <= 0 || height <= 0)
            return true;
        std::uint8_t* out = target.pixels + std::int64_t(to.top + top) * target.pitch + std::int64_t(to.left + left) * size;
        const std::uint8_t* in =
            reading.pixels + std::int64_t(from.top + top) * reading.pitch + std::int64_t(from.left + left) * size;
        // Rows cannot overlap in memcpy here: when both surfaces share pixels, reading points at
        // the copy.
        if (!sourceKey.used && !destinationKey.used) {
            for (int y = 0; y < height; ++y)
                std::memcpy(out + std::int64_t(y) * target.pitch, in + std::int64_t(y) * reading.pitch,
                            std::size_t(width) * size);
            return true;
        }
        // Only a source key on 2- or 4-byte pixels reaches the specialised loops; 1- and 3-byte
        // pixels and any destination key take the general loop below.
        if (sourceKey.used && !destinationKey.used && (size == 2 || size == 4)) {
            // Masked and ordered as InKey does, so the fast loops key out exactly the pixels the
            // general loop would.
            std::uint32_t low = sourceKey.low & mask;
            std::uint32_t high = std::max(sourceKey.high & mask, low);
            if (size == 2 && low == high)
                KeyedRows16(out, target.pitch, in, reading.pitch, width, height, std::uint16_t(low));
            else if (size == 2)
                KeyedRows<std::uint16_t, 0xFFFF>(out, target.pitch, in, reading.pitch, width, height, low, high);
            else
                KeyedRows<std::uint32_t, 0xFFFFFF>(out, target.pitch, in, reading.pitch, width, height, low, high);
            return true;
        }
        // A keyed source pixel is skipped before the target is read; the destination key then
        // draws only onto target pixels inside its range.
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                std::uint32_t pixel = Read(in + std::int64_t(y) * reading.pitch + std::int64_t(x) * size, size);
                if (sourceKey.used && InKey(sourceKey, mask, pixel))
                    continue;
                std::uint8_t* at = out + std::int64_t(y) * target.pitch + std::int64_t(x) * size;
                if (destinationKey.used && !InKey(destinationKey, mask, Read(at, size)))
                    continue;
                Write(at, size, pixel);
            }
        }
        return true;
    }

    // A stretch: destination pixel k samples the source at the centre of
    // its share, (k + 0.5) × source size ÷ destination size.
    BlitRect visible = Inside(to, target.width, target.height);
    if (visible.Empty())
        return true;
    std::vector<int> columns;
    if (!RuntimeAllocation_Try([&] { columns.resize(std::size_t(visible.Width())); }))
        return false;
    // Columns are computed once per target column from the unclipped to, so clipping does not
    // shift sampling; from width 4 into to width 8 gives offsets (2k+1)·4/16 = 0,0,1,1,2,2,3,3.
    for (int x = visible.left; x < visible.right; ++x)
        columns[std::size_t(x - visible.left)] =
            from.left + int((std::int64_t(2 * (x - to.left) + 1) * from.Width()) / (2 * std::int64_t(to.Width())));
    for (int y = visible.top; y < visible.bottom; ++y) {
        int row = from.top + int((std::int64_t(2 * (y - to.top) + 1) * from.Height()) / (2 * std::int64_t(to.Height())));
        // A sample outside the source surface leaves the target pixel unchanged rather than being
        // clamped to the edge.
        if (row < visibleSource.top || row >= visibleSource.bottom)
            continue;
        const std::uint8_t* in = reading.pixels + std::int64_t(row) * reading.pitch;
        std::uint8_t* out = target.pixels + std::int64_t(y) * target.pitch;
        for (int x = visible.left; x < visible.right; ++x) {
            int column = columns[std::size_t(x - visible.left)];
            if (column < visibleSource.left || column >= visibleSource.right)
                continue;
            std::uint32_t pixel = Read(in + std::int64_t(column) * size, size);
            if (sourceKey.used && InKey(sourceKey, mask, pixel))
                continue;
            std::uint8_t* at = out + std::int64_t(x) * size;
            if (destinationKey.used && !InKey(destinationKey, mask, Read(at, size)))
                continue;
            Write(at, size, pixel);
        }
    }
    return true;
}
