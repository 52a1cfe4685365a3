/*
 * Moves pixels between images, and between an image and a DIB's rows, always clipped to what both
 * sides hold. Pixels_CanConvert decides which depth pairs have a row rule, and Pixels_ConvertRow
 * applies that rule one row at a time. The Set/GetDIBits transfers first bound the lines with
 * PlanLines and check the DIB's byte span through the MemoryProbe. They then convert row by row,
 * mapping each scan line to a bitmap row with BitmapRow. Dib_Draw wraps the DIB's own memory in a
 * PixelSurface and hands the rectangle to Pixels_CopyRect, which orders its rows so a copy within
 * one image reads each row before overwriting it.
 */
#include "gdi32/pixelRows.h"

#include <algorithm>
#include <cstring>

namespace {

// Only these depths go through a palette; 16 bits is never indexed.
bool Indexed(unsigned depth)
{
    return depth == 1 || depth == 4 || depth == 8;
}

// The part of a run of `length` pixels starting at `a` on one side and `b`
// on the other that lies inside [0, limitA) and [0, limitB): its offset
// into the run and its length (0: nothing).
struct Span {
    // Index of the first pixel of the run that is inside both limits.
    std::int64_t offset;
    std::int64_t length;
};

// The start is pushed past any negative coordinate and the end pulled back to either limit. For
// example, with a=-2, limitA=10, b=0, limitB=8 and length=6: first=2, end=min(6,12,8)=6, so the
// span is offset 2, length 4.
Span Clip(std::int64_t a, std::int64_t limitA, std::int64_t b, std::int64_t limitB, std::int64_t length)
{
    std::int64_t first = std::max({std::int64_t(0), -a, -b});
    std::int64_t end = std::min({length, limitA - a, limitB - b});
    return {first, std::max<std::int64_t>(0, end - first)};
}

// Rows `count` long from `start` that both the DIB and the bitmap have.
std::uint32_t LinesWithin(std::uint32_t start, std::uint32_t lines, std::int64_t dibRows, std::int64_t bitmapRows)
{
    // Sums run in 64 bits, so start+lines cannot wrap; a start at or past either row count gives
    // 0.
    std::int64_t end = std::min({std::int64_t(start) + lines, dibRows, bitmapRows});
    return end > start ? std::uint32_t(end - start) : 0;
}

// The bytes `lines` DIB rows take, or -1 when they cannot be counted.
std::int64_t RowsSpan(const DibFormat& format, std::uint32_t lines)
{
    std::int64_t rowBytes = format.RowBytes();
    // The division keeps rowBytes×lines from passing kDibLargestImage without overflowing; zero
    // lines skip the test and give a span of 0.
    if (rowBytes <= 0 || (lines && rowBytes > kDibLargestImage / lines))
        return -1;
    return rowBytes * lines;
}

// The lines a transfer between `format`'s rows and `bitmap` moves from
// `start`; why it cannot go, or null.
const char* PlanLines(unsigned fromDepth, unsigned toDepth, const DibFormat& format, std::uint32_t start,
                      std::uint32_t lines, const PixelSurface& bitmap, std::uint32_t* count)
{
    // The depth pair is checked before any line is counted, so a refused pair leaves *count
    // untouched.
    if (!Pixels_CanConvert(fromDepth, toDepth))
        return "no conversion between these depths";
    *count = LinesWithin(start, lines, format.Rows(), bitmap.height);
    // A count of 0 still passes here when rows have a size, and the caller then moves nothing.
    if (RowsSpan(format, *count) < 0)
        return "rows of no size";
    return nullptr;
}

std::int32_t BitmapRow(const DibFormat& format, const PixelSurface& bitmap, std::uint32_t scan)
{
    // For a bottom-up DIB, scan 0 (its first row in memory) is the bitmap's bottom row: with
    // height 100, scan 3 lands on top-down row 96.
    return format.BottomUp() ? bitmap.height - 1 - std::int32_t(scan) : std::int32_t(scan);
}

} // namespace

bool Pixels_CanConvert(unsigned fromDepth, unsigned toDepth)
{
    // The same depth is a plain byte copy, so 16 bits is allowed only to 16.
    if (fromDepth == toDepth)
        return Indexed(fromDepth) || fromDepth == 16 || fromDepth == 24 || fromDepth == 32;
    // A conversion across depths only ever produces 24 or 32 bits, from an indexed, 24- or 32-bit
    // source.
    if (toDepth != 24 && toDepth != 32)
        return false;
    return Indexed(fromDepth) || fromDepth == 24 || fromDepth == 32;
}

bool Pixels_ConvertRow(const std::uint8_t* from, unsigned fromDepth, std::uint8_t* to, unsigned toDepth,
                       std::int32_t width, const DibPalette& palette)
{
    if (!Pixels_CanConvert(fromDepth, toDepth) || width <= 0)
        return false;
    if (fromDepth == toDepth) {
        // The byte count rounds partial bytes up: 10 pixels at 4 bits copy (40+7)/8 = 5 bytes.
        std::memcpy(to, from, (std::size_t(width) * fromDepth + 7) / 8);
        return true;
    }
    unsigned step = toDepth / 8;
    if (Indexed(fromDepth)) {
        // Indexed pixels are packed with the first pixel in the high bits of each byte.
        unsigned perByte = 8 / fromDepth;
        unsigned mask = (1u << fromDepth) - 1;
        for (std::int32_t x = 0; x < width; ++x) {
            // For 4 bits, x=0 takes the high nibble (shift 4) and x=1 the low one (shift 0); for 1
            // bit, x=0 shifts by 7.
            unsigned shift = 8 - fromDepth * (unsigned(x) % perByte + 1);
            unsigned index = from[unsigned(x) / perByte] >> shift & mask;
            // With a 32-bit target, the palette entry's reserved byte becomes the fourth byte.
            DibColour colour = index < palette.size() ? palette[index] : DibColour{0, 0, 0, 0};
            std::uint8_t* pixel = to + std::size_t(x) * step;
            pixel[0] = colour.blue;
            pixel[1] = colour.green;
            pixel[2] = colour.red;
            if (step == 4)
                pixel[3] = colour.reserved;
        }
        return true;
    }
    // 24 to 32 and 32 to 24 arrive here, since the same depth was copied above; only the first
    // three bytes of each source pixel are read.
    unsigned fromStep = fromDepth / 8;
    for (std::int32_t x = 0; x < width; ++x) {
        const std::uint8_t* source = from + std::size_t(x) * fromStep;
        std::uint8_t* pixel = to + std::size_t(x) * step;
        pixel[0] = source[0];
        pixel[1] = source[1];
        pixel[2] = source[2];
        if (step == 4)
            pixel[3] = 0xFF;
    }
    return true;
}

void Pixels_CopyRect(const PixelSurface& from, std::int64_t sx, std::int64_t sy, const PixelSurface& to,
                     std::int64_t dx, std::int64_t dy, std::int64_t width, std::int64_t height)
{
    Span columns = Clip(sx, from.width, dx, to.width, width);
    Span rows = Clip(sy, from.height, dy, to.height, height);
    if (columns.length <= 0 || rows.length <= 0)
        return;
    // Steps are whole bytes per pixel, so the rectangle copy works only at 24 or 32 bits.
    const std::size_t fromStep = from.depth / 8;
    const std::size_t toStep = to.depth / 8;
    const auto fromX = std::size_t(sx + columns.offset);
    const auto toX = std::size_t(dx + columns.offset);
    const auto fromY = std::int32_t(sy + rows.offset);
    const auto toY = std::int32_t(dy + rows.offset);
    const auto count = std::size_t(columns.length);
    auto copyRow = [&](std::int32_t r) {
        const std::uint8_t* source = from.Row(fromY + r) + fromX * fromStep;
        std::uint8_t* target = to.Row(toY + r) + toX * toStep;
        if (fromStep == toStep) {
            // memmove covers a row that overlaps itself when both surfaces share memory.
            if (from.bits == to.bits)
                std::memmove(target, source, count * toStep);
            else
                std::memcpy(target, source, count * toStep);
            return;
        }
        // 24 to 32 bits: the fourth byte of each pixel is set.
        for (std::size_t x = 0; x < count; ++x, source += 3, target += 4) {
            target[0] = source[0];
            target[1] = source[1];
            target[2] = source[2];
            target[3] = 0xFF;
        }
    };
    // When the target row lies above the source in memory, going from the last row down reads
    // every source row before it is overwritten. A bottom-up layout reverses how r moves through
    // memory, hence the flipped test below.
    bool backwards = from.bits == to.bits && to.Row(toY) > from.Row(fromY);
    if (from.bottomUp)
        backwards = from.bits == to.bits && to.Row(toY) < from.Row(fromY);
    auto lines = std::int32_t(rows.length);
    if (!backwards) {
        for (std::int32_t r = 0; r < lines; ++r)
            copyRow(r);
    } else {
        for (std::int32_t r = lines; r-- > 0;)
            copyRow(r);
    }
}

DibTransfer Dib_CopyToBitmap(const void* bits, const DibFormat& format, const DibPalette& palette,
                             std::uint32_t start, std::uint32_t lines, const PixelSurface& to,
                             const MemoryProbe& memory)
{
    std::uint32_t count = 0;
    if (const char* refused = PlanLines(format.depth, to.depth, format, start, lines, to, &count))
        return {0, refused};
    if (!memory.Readable(bits, std::uint64_t(format.RowBytes()) * count))
        return {0, "the rows are not in readable memory"};
    // Only the columns both sides have are converted; the rest of each bitmap row is left as it
    // was.
    std::int32_t width = std::min(format.width, to.width);
    const auto* source = static_cast<const std::uint8_t*>(bits);
    const auto rowBytes = std::size_t(format.RowBytes());
    // Row i of the game's memory is scan line start+i.
    for (std::uint32_t i = 0; i < count; ++i)
        Pixels_ConvertRow(source + i * rowBytes, format.depth, to.Row(BitmapRow(format, to, start + i)), to.depth,
                          width, palette);
    return {count, nullptr};
}

DibTransfer Dib_CopyFromBitmap(const PixelSurface& from, const DibPalette& palette, const DibFormat& format,
                               std::uint32_t start, std::uint32_t lines, void* bits, const MemoryProbe& memory)
{
    std::uint32_t count = 0;
    if (const char* refused = PlanLines(from.depth, format.depth, format, start, lines, from, &count))
        return {0, refused};
    if (!memory.Writable(bits, std::uint64_t(format.RowBytes()) * count))
        return {0, "the rows are not in writable memory"};
    std::int32_t width = std::min(format.width, from.width);
    auto* target = static_cast<std::uint8_t*>(bits);
    const auto rowBytes = std::size_t(format.RowBytes());
    for (std::uint32_t i = 0; i < count; ++i)
        Pixels_ConvertRow(from.Row(BitmapRow(format, from, start + i)), from.depth, target + i * rowBytes,
                          format.depth, width, palette);
    return {count, nullptr};
}

DibTransfer Dib_Draw(const void* bits, const DibFormat& format, const PixelSurface& to, std::int32_t x,
                     std::int32_t y, std::int32_t width, std::int32_t height, std::int32_t xSource,
                     std::int32_t ySource, const MemoryProbe& memory)
{
    // Only this pair reaches Pixels_CopyRect here, so no row conversion is needed.
    if (format.depth != 32 || to.depth != 32)
        return {0, "only 32-bit pixels into 32-bit images"};
    std::int64_t rows = format.Rows();
    // The whole header-sized image is checked for readability, not only the rows the rectangle
    // touches; the row count is capped to 32 bits for RowsSpan.
    std::int64_t span = RowsSpan(format, std::uint32_t(std::min<std::int64_t>(rows, 0xFFFFFFFF)));
    if (span < 0)
        return {0, "rows of no size"};
    if (!memory.Readable(bits, std::uint64_t(span)))
        return {0, "the image is not in readable memory"};
    // The DIB's rows at the stride of its own width, as many as its header
    // says; a bottom-up DIB counts ySource from its bottom row.
    PixelSurface source{const_cast<std::uint8_t*>(static_cast<const std::uint8_t*>(bits)), format.width,
                        std::int32_t(rows), std::int32_t(format.RowBytes()), 32, format.BottomUp()};
    // Converts ySource counted from the bottom into a top-down row: with 100 rows, ySource 10 and
    // height 20, the copy starts at row 70 and covers rows 70 to 89.
    std::int64_t sourceTop = format.BottomUp() ? rows - ySource - height : ySource;
    Pixels_CopyRect(source, xSource, sourceTop, to, x, y, width, height);
    // The count is the height asked, with a negative height giving 0.
    return {std::uint32_t(std::max(height, 0)), nullptr};
}
