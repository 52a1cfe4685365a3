/*
 * Reads a DIB header from the game's memory, asking a MemoryProbe before every read, then checks
 * depth, compression and size, and works out row sizes and colour table lengths. The usual path is
 * Dib_ReadFormat, which calls Dib_CheckFormat, then Dib_PaletteEntries and Dib_ReadPalette for the
 * table that follows the header. Sizes are computed in 64 bits because widths and heights come
 * straight from the game.
 */
#include "gdi32/dibFormat.h"

#include <algorithm>
#include <cstring>

namespace {

// BITMAPV5HEADER, the longest header there is.
constexpr std::uint32_t kLongestHeader = 124;

bool Indexed(unsigned depth)
{
    return depth == 1 || depth == 4 || depth == 8;
}

bool KnownDepth(unsigned depth)
{
    return Indexed(depth) || depth == 16 || depth == 24 || depth == 32;
}

// memcpy allows reads at any alignment without breaking the aliasing rules.
template <typename T>
T ReadAt(const std::uint8_t* bytes, std::size_t offset)
{
    T value;
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}

} // namespace

std::int64_t Dib_RowBytes(std::int64_t width, unsigned depth)
{
    switch (depth) {
    case 32: return 4 * width;
    // Rows are padded to 4 bytes. At 24 bits, a width of 5 gives 15 bytes, padded to 16.
    case 24: return (3 * width + 3) / 4 * 4;
    case 15:
    case 16: return (width + 1) / 2 * 4;
    case 8: return (width + 3) / 4 * 4;
    case 4: return (width + 7) / 8 * 4;
    // At 1 bit, a width of 33 needs 2 DWORDs, which is 8 bytes.
    case 1: return (width + 31) / 32 * 4;
    default: return 0;
    }
}

std::int64_t DibFormat::RowBytes() const
{
    return Dib_RowBytes(width, depth);
}

const char* Dib_CheckText(DibCheck check)
{
    switch (check) {
    case DibCheck::Good: return "good";
    case DibCheck::Unreadable: return "the header is not in readable memory";
    case DibCheck::UnknownHeader: return "a header of no known size";
    case DibCheck::NoSize: return "a width or height of 0, or a negative width";
    case DibCheck::TooLarge: return "an image larger than 2 GB";
    case DibCheck::BadDepth: return "a bit count other than 1, 4, 8, 16, 24 or 32";
    case DibCheck::BadCompression: return "a compression other than BI_RGB, or BI_BITFIELDS at 16 or 32 bits";
    }
    return "unknown";
}

DibCheck Dib_CheckFormat(const DibFormat& format)
{
    // The checks run in a fixed order (depth, compression, size), so a header with several faults
    // reports the first.
    if (!KnownDepth(format.depth))
        return DibCheck::BadDepth;
    bool masked = format.compression == kDibCompressionBitfields && (format.depth == 16 || format.depth == 32);
    if (format.compression != kDibCompressionRgb && !masked)
        return DibCheck::BadCompression;
    // Rows() is non-zero after this check, which makes the division below valid. For example, 8
    // bits at width 65536 allows at most 32768 rows.
    if (format.width <= 0 || format.height == 0)
        return DibCheck::NoSize;
    // Rows up to 2^31 of up to 2^33 bytes: divided, never multiplied.
    if (format.RowBytes() > kDibLargestImage / format.Rows())
        return DibCheck::TooLarge;
    return DibCheck::Good;
}

DibCheck Dib_ReadFormat(const void* header, const MemoryProbe& memory, DibFormat* format)
{
    // Only the 4-byte size field is probed first; the full header is probed once its length is
    // known.
    if (!header || !memory.Readable(header, sizeof(std::uint32_t)))
        return DibCheck::Unreadable;
    const auto* bytes = static_cast<const std::uint8_t*>(header);
    std::uint32_t size = ReadAt<std::uint32_t>(bytes, 0);
    // Accepts 12 (core) or any length from 40 to 124.
    if (size != kDibCoreHeaderSize && (size < kDibInfoHeaderSize || size > kLongestHeader))
        return DibCheck::UnknownHeader;
    if (!memory.Readable(header, size))
        return DibCheck::Unreadable;
    DibFormat read;
    read.headerSize = size;
    if (read.Core()) {
        // BITMAPCOREHEADER: 16-bit sizes, never compressed.
        read.width = ReadAt<std::uint16_t>(bytes, 4);
        read.height = ReadAt<std::uint16_t>(bytes, 6);
        read.planes = ReadAt<std::uint16_t>(bytes, 8);
        read.depth = ReadAt<std::uint16_t>(bytes, 10);
        read.compression = kDibCompressionRgb;
    } else {
        read.width = ReadAt<std::int32_t>(bytes, 4);
        read.height = ReadAt<std::int32_t>(bytes, 8);
        read.planes = ReadAt<std::uint16_t>(bytes, 12);
        read.depth = ReadAt<std::uint16_t>(bytes, 14);
        read.compression = ReadAt<std::uint32_t>(bytes, 16);
        // biClrUsed lies at byte 32 of BITMAPINFOHEADER and of every longer header.
        read.coloursUsed = ReadAt<std::uint32_t>(bytes, 32);
    }
    *format = read;
    return Dib_CheckFormat(read);
}

std::uint32_t Dib_PaletteEntries(const DibFormat& format)
{
    if (!Indexed(format.depth))
        return 0;
    std::uint32_t most = 1u << format.depth;
    if (format.Core() || format.coloursUsed == 0)
        return most;
    // Capped at 2^depth: at depth 8, 300 gives 256 and 16 gives 16.
    return std::min(format.coloursUsed, most);
}

bool Dib_ReadPalette(const void* info, const DibFormat& format, const MemoryProbe& memory, DibPalette* palette)
{
    palette->clear();
    std::uint32_t count = Dib_PaletteEntries(format);
    if (count == 0)
        return true;
    // RGBTRIPLE entries follow a core header and RGBQUAD entries follow any other.
    std::size_t entrySize = format.Core() ? 3 : 4;
    const auto* colours = static_cast<const std::uint8_t*>(info) + format.headerSize;
    // The length is computed in 64 bits, and the palette stays empty when the probe fails.
    if (!memory.Readable(colours, std::uint64_t(count) * entrySize))
        return false;
    palette->resize(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* entry = colours + i * entrySize;
        (*palette)[i] = {entry[0], entry[1], entry[2], format.Core() ? std::uint8_t(0) : entry[3]};
    }
    return true;
}
