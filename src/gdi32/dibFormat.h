// The DIB descriptions games hand in: a BITMAPINFO's header (core, info or
// one of the info header's longer successors) and its colour table, read
// from the game's memory and checked before any pixel is touched. Every
// read of the game's bytes is asked of a MemoryProbe first. Plain C++
// without the Windows headers, so that the build machine's sanitizer
// tests run this very code.
#pragma once

#include "common/memoryProbe.h"

#include <cstdint>
#include <vector>

// An RGBQUAD.
struct DibColour {
    std::uint8_t blue;
    std::uint8_t green;
    std::uint8_t red;
    std::uint8_t reserved;
};
using DibPalette = std::vector<DibColour>;

constexpr std::uint32_t kDibCoreHeaderSize = 12;
constexpr std::uint32_t kDibInfoHeaderSize = 40;
constexpr std::uint32_t kDibCompressionRgb = 0;
constexpr std::uint32_t kDibCompressionBitfields = 3;
// The largest image a header may describe, in bytes.
constexpr std::int64_t kDibLargestImage = std::int64_t(1) << 31;

struct DibFormat {
    std::uint32_t headerSize = 0;
    std::int32_t width = 0;
    // Negative: top-down rows.
    std::int32_t height = 0;
    std::uint16_t planes = 0;
    std::uint16_t depth = 0;
    std::uint32_t compression = 0;
    std::uint32_t coloursUsed = 0;

    bool Core() const { return headerSize == kDibCoreHeaderSize; }
    bool BottomUp() const { return height > 0; }
    std::int64_t Rows() const { return height < 0 ? -std::int64_t(height) : std::int64_t(height); }
    // DWORD-aligned; 0 for a depth without a rule.
    std::int64_t RowBytes() const;
};

// Bytes per DIB row (DWORD-aligned), in 64 bits: widths come from the game.
// 0 for a depth without a rule.
std::int64_t Dib_RowBytes(std::int64_t width, unsigned depth);

enum class DibCheck {
    Good,
    Unreadable,     // the header is not in readable memory
    UnknownHeader,  // a header size of no known header
    NoSize,         // a width or height of 0, or a negative width
    TooLarge,       // rows × row size beyond kDibLargestImage
    BadDepth,       // a bit count other than 1, 4, 8, 16, 24, 32
    BadCompression, // neither BI_RGB nor BI_BITFIELDS at 16 or 32 bits
};
// Why a check failed, for the log.
const char* Dib_CheckText(DibCheck check);

// Whether a format describes an image that can be: its size fields, bit
// count and compression.
DibCheck Dib_CheckFormat(const DibFormat& format);
// Reads the header at `header` and checks it. `format` receives what was
// read even when the check fails (not when the header is unreadable or of
// no known size).
DibCheck Dib_ReadFormat(const void* header, const MemoryProbe& memory, DibFormat* format);

// The colour table an indexed DIB (8 bits or fewer) carries after its
// header: 2^depth RGBTRIPLEs after a core header; after a longer header
// biClrUsed RGBQUADs (2^depth when 0), never more than 2^depth. Empty for
// deeper DIBs.
std::uint32_t Dib_PaletteEntries(const DibFormat& format);
// False, reading nothing, when the table does not lie in readable memory.
bool Dib_ReadPalette(const void* info, const DibFormat& format, const MemoryProbe& memory, DibPalette* palette);
