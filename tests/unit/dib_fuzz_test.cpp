// DIB headers, colour tables and rows as games hand them in, damaged and at
// odds with the bitmap, through the code every gdi32 function that takes a
// BITMAPINFO runs (the header and colour-table reading, GetDIBits' and
// SetDIBits' transfers, StretchDIBits' copy, BitBlt's rectangles): a seeded
// run of a few thousand cases. The game's buffers are blocks of exactly
// their size that may be touched only where the probe was asked; on the
// build machine's sanitizer build any other access ends the run, naming
// its seed and case.
#include "fuzz_support.h"
#include "gdi32/dibFormat.h"
#include "gdi32/pixelRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr unsigned kDepths[] = {1, 4, 8, 16, 24, 32};
constexpr int kCases = 4000;

// Pixels of the runtime's own (a bitmap's), not the game's: exactly their
// size all the same.
struct Image {
    std::vector<std::uint8_t> pixels;
    PixelSurface surface;
};

Image RandomImage(std::mt19937& random, unsigned depth)
{
    Image image;
    auto width = std::int32_t(1 + random() % 70);
    auto height = std::int32_t(1 + random() % 70);
    // From the tightest row to a padded one, as plain bitmaps, DIB
    // sections and window bitmaps have them.
    auto stride = std::int32_t((std::int64_t(width) * depth + 7) / 8 + random() % 4);
    image.pixels.resize(std::size_t(stride) * std::size_t(height));
    for (std::uint8_t& byte : image.pixels)
        byte = std::uint8_t(random());
    image.surface = {image.pixels.data(), width, height, stride, std::uint16_t(depth), (random() & 1) != 0};
    return image;
}

void Put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value)
{
    std::memcpy(bytes.data() + at, &value, 4);
}

void Put16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t value)
{
    std::memcpy(bytes.data() + at, &value, 2);
}

// A BITMAPINFO: a header that is mostly sound with a field or two made
// hostile, and a colour table of about the length it asks for, sometimes
// shorter, sometimes cut inside the header itself.
std::vector<std::uint8_t> RandomInfo(std::mt19937& random)
{
    static const std::uint32_t kSizes[] = {12, 40, 40, 40, 40, 52, 56, 108, 124};
    std::int64_t size = kSizes[random() % std::size(kSizes)];
    std::int64_t width = 1 + random() % 80;
    std::int64_t height = std::int64_t(1 + random() % 80) * (random() & 1 ? -1 : 1);
    // 24 and 32 bits, the depths games draw with, come more often.
    static const unsigned kHeaderDepths[] = {1, 4, 8, 16, 24, 24, 32, 32, 32};
    std::int64_t depth = kHeaderDepths[random() % std::size(kHeaderDepths)];
    std::int64_t compression = random() % 6 == 0 ? 3 : 0;
    std::int64_t used = random() % 3 == 0 ? random() % 300 : 0;
    int hostile = int(random() % 3);
    for (int i = 0; i < hostile; ++i) {
        switch (random() % 6) {
        case 0: size = fuzz::HostileNumber(random, size); break;
        case 1: width = fuzz::HostileNumber(random, width); break;
        case 2: height = fuzz::HostileNumber(random, height); break;
        case 3: depth = random() % 2 ? random() % 40 : fuzz::HostileNumber(random, depth); break;
        case 4: compression = random() % 2 ? random() % 8 : fuzz::HostileNumber(random, compression); break;
        default: used = fuzz::HostileNumber(random, used); break;
        }
    }
    bool core = size == 12;
    std::size_t headerBytes = core ? 12 : std::size_t(std::clamp<std::int64_t>(size, 40, 124));
    std::vector<std::uint8_t> bytes(headerBytes, 0);
    Put32(bytes, 0, std::uint32_t(size));
    if (core) {
        Put16(bytes, 4, std::uint16_t(width));
        Put16(bytes, 6, std::uint16_t(height));
        Put16(bytes, 8, 1);
        Put16(bytes, 10, std::uint16_t(depth));
    } else {
        Put32(bytes, 4, std::uint32_t(width));
        Put32(bytes, 8, std::uint32_t(height));
        Put16(bytes, 12, 1);
        Put16(bytes, 14, std::uint16_t(depth));
        Put32(bytes, 16, std::uint32_t(compression));
        Put32(bytes, 32, std::uint32_t(used));
    }
    // The table the header asks for (as the game might count it), more or
    // less; BI_BITFIELDS' masks come along with it.
    auto bits = std::uint16_t(depth);
    std::int64_t entries = bits <= 8 ? std::int64_t(1) << bits : 3;
    if (used && std::uint32_t(used) < entries)
        entries = std::uint32_t(used);
    std::int64_t tableBytes = entries * (core ? 3 : 4);
    switch (random() % 4) {
    case 0: tableBytes = random() % 1100; break;
    case 1: tableBytes = std::max<std::int64_t>(0, tableBytes - 1 - random() % 8); break;
    default: break;
    }
    for (std::int64_t i = 0; i < tableBytes; ++i)
        bytes.push_back(std::uint8_t(random()));
    if (random() % 10 == 0)
        bytes.resize(random() % (headerBytes + 1));
    return bytes;
}

// Bytes of the game's rows: the whole image, a part of it, or any length.
std::vector<std::uint8_t> RandomRows(std::mt19937& random, const DibFormat& format)
{
    std::int64_t rowBytes = std::max<std::int64_t>(format.RowBytes(), 0);
    std::int64_t whole = std::min<std::int64_t>(rowBytes * std::min<std::int64_t>(format.Rows(), 200), 1 << 16);
    std::int64_t size;
    switch (random() % 4) {
    case 0: size = random() % 2048; break;
    case 1: size = std::max<std::int64_t>(0, whole - 1 - random() % 16); break;
    default: size = whole; break;
    }
    std::vector<std::uint8_t> bytes(std::size_t(std::max<std::int64_t>(size, 0)));
    for (std::uint8_t& byte : bytes)
        byte = std::uint8_t(random());
    return bytes;
}

// A scan line or a count of them: mostly within the images, sometimes far.
std::uint32_t RandomLine(std::mt19937& random, std::uint32_t usual)
{
    return random() % 4 == 0 ? std::uint32_t(fuzz::HostileNumber(random, 10)) : std::uint32_t(random() % usual);
}

// A place (around the images) and an extent, sometimes far or negative.
std::int32_t RandomPlace(std::mt19937& random)
{
    if (random() % 8 == 0)
        return std::int32_t(fuzz::HostileNumber(random, 0));
    return std::int32_t(random() % 40) - (random() % 4 == 0 ? 40 : 0);
}

std::int32_t RandomExtent(std::mt19937& random)
{
    return random() % 8 == 0 ? std::int32_t(fuzz::HostileNumber(random, 0)) : std::int32_t(1 + random() % 100);
}

// Lines a transfer may move: from `start`, within the lines asked, the
// DIB's rows and the bitmap's.
void ExpectWithinBounds(const DibTransfer& moved, std::uint32_t start, std::uint32_t lines, const DibFormat& format,
                        const PixelSurface& bitmap)
{
    EXPECT_LE(moved.lines, lines);
    if (moved.lines) {
        EXPECT_LE(std::int64_t(start) + moved.lines, format.Rows());
        EXPECT_LE(std::int64_t(start) + moved.lines, bitmap.height);
    }
    if (moved.refused) {
        EXPECT_EQ(moved.lines, 0u);
    }
}

TEST(DibFuzz, HostileInfoAndRowsStayWithinWhatTheGameGave)
{
    fuzz::Run run("DibFuzz", 20261215, kCases);
    int readable = 0, copiedOut = 0, copiedIn = 0, drawn = 0;
    for (int index = run.First(); index < run.End(); ++index) {
        std::mt19937 random = run.Case(index);
        SCOPED_TRACE(run.Where());
        fuzz::Memory memory;
        const std::uint8_t* info = memory.Add(RandomInfo(random), false);
        DibFormat format;
        if (Dib_ReadFormat(info, memory, &format) != DibCheck::Good)
            continue;
        ++readable;
        EXPECT_LE(format.Rows() * format.RowBytes(), kDibLargestImage);
        DibPalette table;
        bool tableRead = Dib_ReadPalette(info, format, memory, &table);
        EXPECT_LE(table.size(), format.depth <= 8 ? std::size_t(1) << format.depth : 0);
        if (!tableRead) {
            EXPECT_TRUE(table.empty());
        }

        Image bitmap = RandomImage(random, kDepths[random() % std::size(kDepths)]);
        DibPalette bitmapTable(random() % 257);
        for (DibColour& colour : bitmapTable)
            colour = {std::uint8_t(random()), std::uint8_t(random()), std::uint8_t(random()), 0};
        std::uint32_t start = RandomLine(random, 12), lines = RandomLine(random, 90);

        // GetDIBits into the game's buffer.
        std::vector<std::uint8_t> outBefore = RandomRows(random, format);
        std::uint8_t* out = memory.Add(outBefore, random() % 8 != 0);
        DibTransfer moved = Dib_CopyFromBitmap(bitmap.surface, bitmapTable, format, start, lines, out, memory);
        ExpectWithinBounds(moved, start, lines, format, bitmap.surface);
        if (moved.refused) {
            EXPECT_EQ(memory.Contents(out), outBefore);
        }
        copiedOut += moved.lines > 0;

        // SetDIBits from the game's rows, with the table it read.
        const std::uint8_t* rows = memory.Add(RandomRows(random, format), false);
        if (tableRead) {
            std::vector<std::uint8_t> pixelsBefore = bitmap.pixels;
            moved = Dib_CopyToBitmap(rows, format, table, start, lines, bitmap.surface, memory);
            ExpectWithinBounds(moved, start, lines, format, bitmap.surface);
            if (moved.refused) {
                EXPECT_EQ(bitmap.pixels, pixelsBefore);
            }
            copiedIn += moved.lines > 0;
        }

        // StretchDIBits into a 32-bit image, and BitBlt between images.
        Image canvas = RandomImage(random, 32);
        std::vector<std::uint8_t> canvasBefore = canvas.pixels;
        std::int32_t x = RandomPlace(random), y = RandomPlace(random);
        std::int32_t width = RandomExtent(random), height = RandomExtent(random);
        DibTransfer painted = Dib_Draw(rows, format, canvas.surface, x, y, width, height, RandomPlace(random),
                                       RandomPlace(random), memory);
        if (painted.refused) {
            EXPECT_EQ(canvas.pixels, canvasBefore);
        }
        drawn += !painted.refused && canvas.pixels != canvasBefore;
        Image other = RandomImage(random, random() & 1 ? 24 : 32);
        Pixels_CopyRect(other.surface, RandomPlace(random), RandomPlace(random), canvas.surface, x, y,
                        width, height);
        Pixels_CopyRect(canvas.surface, RandomPlace(random), RandomPlace(random), canvas.surface, x, y,
                        width, height);
        if (other.surface.depth == 32)
            Pixels_CopyRect(canvas.surface, x, y, other.surface, RandomPlace(random), RandomPlace(random),
                            width, height);
    }
    // The run reaches past the header into every transfer, often.
    if (run.End() - run.First() == kCases) {
        EXPECT_GT(readable, kCases / 4);
        EXPECT_GT(copiedOut, kCases / 20);
        EXPECT_GT(copiedIn, kCases / 20);
        EXPECT_GT(drawn, kCases / 200);
    }
    std::printf("%d readable headers; transfers out %d, in %d, drawn %d\n", readable, copiedOut, copiedIn, drawn);
}

} // namespace
