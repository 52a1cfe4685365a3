// Cursor files and animation as the cursor layer reads them: which frame
// an elapsed time shows (rates, sequence and the wrap), palette images of
// every depth, and animated files whose counts and chunks disagree.
#include "user32/cursors/cursor.h"
#include "user32/cursors/cursorFiles.h"
#include "memory_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

void Put16(Bytes& bytes, std::uint16_t value)
{
    bytes.push_back(std::uint8_t(value));
    bytes.push_back(std::uint8_t(value >> 8));
}

void Put32(Bytes& bytes, std::uint32_t value)
{
    Put16(bytes, std::uint16_t(value));
    Put16(bytes, std::uint16_t(value >> 16));
}

// A one-image cursor group of `bits` per pixel: palette entry i is
// (i, 2i, 3i); pixel x of every row has index x % colours; the mask hides
// column 0.
Bytes CursorGroup(int width, int height, int bits)
{
    Bytes group;
    Put16(group, 0);
    Put16(group, 2);
    Put16(group, 1);
    group.push_back(std::uint8_t(width));
    group.push_back(std::uint8_t(height));
    group.push_back(0);
    group.push_back(0);
    Put16(group, 1);
    Put16(group, 2);
    Put32(group, 0);
    Put32(group, 22);
    Put32(group, 40);
    Put32(group, std::uint32_t(width));
    Put32(group, std::uint32_t(2 * height));
    Put16(group, 1);
    Put16(group, std::uint16_t(bits));
    for (int i = 0; i < 6; ++i)
        Put32(group, 0);
    int colours = 1 << bits;
    for (int i = 0; i < colours; ++i)
        group.insert(group.end(), {std::uint8_t(3 * i), std::uint8_t(2 * i), std::uint8_t(i), 0});
    std::size_t colourRow = 4 * ((std::size_t(bits) * width + 31) / 32);
    for (int y = 0; y < height; ++y) {
        Bytes row(colourRow, 0);
        for (int x = 0; x < width; ++x) {
            int index = x % colours;
            int bit = x * bits;
            row[std::size_t(bit / 8)] |= std::uint8_t(index << (8 - bits - bit % 8));
        }
        group.insert(group.end(), row.begin(), row.end());
    }
    std::size_t maskRow = 4 * ((std::size_t(width) + 31) / 32);
    for (int y = 0; y < height; ++y) {
        Bytes row(maskRow, 0);
        row[0] = 0x80;
        group.insert(group.end(), row.begin(), row.end());
    }
    return group;
}

TEST(CursorAnimation, TheFrameAnElapsedTimeShows)
{
    // Rates of 10, 20 and 30 jiffies make a cycle of 1000 ms. A time at the
    // end of a step still shows it; the cycle wraps; the sequence picks the
    // frame; without rates every step lasts the display rate.
    const std::vector<std::uint32_t> rates = {10, 20, 30};
    const std::vector<std::int32_t> sequence = {2, 0, 1};
    struct Case {
        bool withRates;
        bool withSequence;
        std::uint64_t elapsed;
        int frame;
    } cases[] = {
        {true, false, 0, 0},     {true, false, 170, 0},  {true, false, 200, 1},  {true, false, 700, 2},
        {true, false, 1200, 1},  {true, true, 200, 0},   {true, true, 1170, 2},  {false, false, 170, 1},
        {false, false, 100, 0},  {false, true, 450, 1},  {false, false, 500, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rates " << c.withRates << " sequence " << c.withSequence << " at "
                                        << c.elapsed);
        std::uint32_t length = c.withRates ? 1000 : 3 * 10 * 50 / 3;
        EXPECT_EQ(CursorAnimation_FrameAt(c.withRates ? rates : std::vector<std::uint32_t>{},
                                          c.withSequence ? sequence : std::vector<std::int32_t>{}, 3, 10, length,
                                          c.elapsed),
                  c.frame);
    }
    // A cycle of no length stays on its first frame.
    EXPECT_EQ(CursorAnimation_FrameAt({0, 0}, {}, 2, 0, 0, 12345), 0);
}

TEST(CursorFiles, PaletteImagesOfEveryDepthConvertThroughTheirPalette)
{
    for (int bits : {1, 2, 4, 8}) {
        SCOPED_TRACE(bits);
        Bytes group = CursorGroup(8, 4, bits);
        CursorPicture picture;
        ASSERT_TRUE(CursorFile_ReadGroup(group.data(), std::uint32_t(group.size()), 0, 0, &picture));
        ASSERT_EQ(picture.width, 8);
        ASSERT_EQ(picture.height, 4);
        EXPECT_EQ(picture.hotX, 1);
        EXPECT_EQ(picture.hotY, 2);
        int colours = 1 << bits;
        for (int x = 0; x < 8; ++x) {
            const std::uint8_t* pixel = picture.bgra.data() + 4 * x;
            int index = x % colours;
            if (x == 0)
                EXPECT_EQ(std::memcmp(pixel, "\0\0\0\0", 4), 0) << "the mask hides column 0";
            else
                EXPECT_EQ(Bytes(pixel, pixel + 4), (Bytes{std::uint8_t(3 * index), std::uint8_t(2 * index),
                                                          std::uint8_t(index), 255}))
                    << x;
        }
        // Every byte is needed: one fewer refuses the file.
        EXPECT_FALSE(CursorFile_ReadGroup(group.data(), std::uint32_t(group.size() - 1), 0, 0, &picture));
    }
}

Bytes Chunk(const char* id, const Bytes& data)
{
    Bytes chunk(id, id + 4);
    Put32(chunk, std::uint32_t(data.size()));
    chunk.insert(chunk.end(), data.begin(), data.end());
    if (data.size() % 2)
        chunk.push_back(0);
    return chunk;
}

Bytes Animation(std::uint32_t frames, std::uint32_t steps, int framesPresent, const Bytes& extra)
{
    Bytes header;
    for (std::uint32_t value : {36u, frames, steps, 0u, 0u, 0u, 0u, 10u, 1u})
        Put32(header, value);
    Bytes list = {'f', 'r', 'a', 'm'};
    for (int i = 0; i < framesPresent; ++i) {
        Bytes frame = Chunk("icon", CursorGroup(8, 4, 1));
        list.insert(list.end(), frame.begin(), frame.end());
    }
    Bytes body = Chunk("anih", header);
    body.insert(body.end(), extra.begin(), extra.end());
    Bytes listChunk = Chunk("LIST", list);
    body.insert(body.end(), listChunk.begin(), listChunk.end());
    Bytes file = {'R', 'I', 'F', 'F'};
    Put32(file, std::uint32_t(body.size() + 4));
    file.insert(file.end(), {'A', 'C', 'O', 'N'});
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

TEST(CursorFiles, AnimatedCountsAreCappedByTheirChunks)
{
    // Five frames claimed, three present; a sequence of two for four steps;
    // an odd INFO list before the frames.
    Bytes sequence;
    Put32(sequence, 2);
    Put32(sequence, 1);
    Bytes info = Chunk("LIST", {'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 3, 0, 0, 0, 'a', 'b', 'c', 0});
    Bytes extra = Chunk("seq ", sequence);
    extra.insert(extra.end(), info.begin(), info.end());
    Bytes file = Animation(5, 4, 3, extra);
    CursorAnimation animation;
    ASSERT_TRUE(CursorFile_ReadAnimation(file.data(), std::uint32_t(file.size()), 0, 0, &animation));
    EXPECT_EQ(animation.frames.size(), 3u);
    EXPECT_EQ(animation.steps, 2u);
    EXPECT_EQ(animation.sequence, (std::vector<std::int32_t>{2, 1}));
    EXPECT_EQ(animation.length, 2u * 10 * 50 / 3);

    // A sequence entry past the frames, and a file cut inside its frames.
    Bytes past;
    Put32(past, 3);
    Bytes bad = Animation(3, 1, 3, Chunk("seq ", past));
    EXPECT_FALSE(CursorFile_ReadAnimation(bad.data(), std::uint32_t(bad.size()), 0, 0, &animation));
    EXPECT_FALSE(CursorFile_ReadAnimation(file.data(), std::uint32_t(file.size() - 20), 0, 0, &animation));
}

TEST(CursorFiles, ArgbPixelsBecomeOneFrameTopRowFirst)
{
    PrepareMemoryManagers();
    // 2 x 2 pixels in rows of 12 bytes (padded); a pixel of alpha 0 is
    // all zero whatever its colour.
    const std::uint8_t pixels[24] = {1, 2, 3, 255, 4, 5, 6, 0,   9, 9, 9, 9,
                                     7, 8, 9, 128, 10, 11, 12, 1, 9, 9, 9, 9};
    auto* cursor = new Qin_Cursor;
    ASSERT_NE(cursor, nullptr);
    EXPECT_LT(reinterpret_cast<std::uintptr_t>(cursor), 0x80000000u);
    ASSERT_TRUE(cursor->CreateFromARGBData(pixels, 12, 2, 2, 1, 0));
    ASSERT_EQ(cursor->FrameCount(), 1);
    const CursorPicture& picture = cursor->Picture(0);
    EXPECT_EQ(picture.hotX, 1);
    EXPECT_EQ(picture.bgra, (Bytes{1, 2, 3, 255, 0, 0, 0, 0, 7, 8, 9, 128, 10, 11, 12, 1}));
    EXPECT_TRUE(CursorRegistry_IsCursor(cursor));
    EXPECT_FALSE(cursor->CreateFromARGBData(pixels, 4, 2, 2, 0, 0)) << "a pitch shorter than a row";
    delete cursor;
    EXPECT_FALSE(CursorRegistry_IsCursor(cursor));
}

} // namespace
