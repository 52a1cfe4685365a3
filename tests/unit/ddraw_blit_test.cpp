#include "allocation_failure.h"
#include "ddraw/blit.h"
#include "ddraw/surface.h"
#include "memory_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// A small surface of `Pixel`s, filled from a list of rows.
template <class Pixel>
struct Grid {
    Grid(int w, int h, Pixel fill = 0) : width(w), height(h), pixels(std::size_t(w) * h, fill) {}
    Grid(int w, int h, std::vector<Pixel> values) : width(w), height(h), pixels(std::move(values)) {}
    BlitSurface Surface()
    {
        return {reinterpret_cast<std::uint8_t*>(pixels.data()), std::int32_t(width * sizeof(Pixel)), width, height,
                int(sizeof(Pixel))};
    }
    int width;
    int height;
    std::vector<Pixel> pixels;
};

BlitKey Key(std::uint32_t value)
{
    return {true, value, value};
}

struct SameSizeCase {
    const char* name;
    BlitRect to;
    BlitRect from;
    std::vector<std::uint16_t> expected; // the 4 × 2 destination afterwards
};

// A 4 × 2 source of distinct pixels drawn into a 4 × 2 destination of 0s.
TEST(DirectDrawBlit, SameSizeRectanglesAreTrimmedTogether)
{
    const SameSizeCase cases[] = {
        {"whole", {0, 0, 4, 2}, {0, 0, 4, 2}, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"half off the left", {-2, 0, 2, 2}, {0, 0, 4, 2}, {3, 4, 0, 0, 7, 8, 0, 0}},
        {"half off the right", {2, 0, 6, 2}, {0, 0, 4, 2}, {0, 0, 1, 2, 0, 0, 5, 6}},
        {"half off the top", {0, -1, 4, 1}, {0, 0, 4, 2}, {5, 6, 7, 8, 0, 0, 0, 0}},
        {"half off the bottom", {0, 1, 4, 3}, {0, 0, 4, 2}, {0, 0, 0, 0, 1, 2, 3, 4}},
        {"source past its left edge", {0, 0, 2, 1}, {-1, 0, 1, 1}, {0, 1, 0, 0, 0, 0, 0, 0}},
        {"source past its bottom", {1, 0, 3, 2}, {2, 1, 4, 3}, {0, 7, 8, 0, 0, 0, 0, 0}},
        {"wholly outside", {10, 10, 14, 12}, {0, 0, 4, 2}, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const SameSizeCase& c : cases) {
        Grid<std::uint16_t> source(4, 2, {1, 2, 3, 4, 5, 6, 7, 8});
        Grid<std::uint16_t> target(4, 2);
        Blit_Draw(target.Surface(), c.to, source.Surface(), c.from, {}, {});
        EXPECT_EQ(target.pixels, c.expected) << c.name;
    }
}

TEST(DirectDrawBlit, SourceKeysCompareTheColourBitsAtEveryDepth)
{
    // 32 bits: the key's and the pixels' alpha bytes do not take part.
    Grid<std::uint32_t> source32(3, 1, {0xFFFF00FF, 0x00123456, 0x80FF00FF});
    Grid<std::uint32_t> target32(3, 1, 0x11111111);
    Blit_Draw(target32.Surface(), {0, 0, 3, 1}, source32.Surface(), {0, 0, 3, 1}, Key(0x00FF00FF), {});
    EXPECT_EQ(target32.pixels, (std::vector<std::uint32_t>{0x11111111, 0x00123456, 0x11111111}));

    Grid<std::uint16_t> source16(3, 1, {0xF81F, 0x1234, 0xF81F});
    Grid<std::uint16_t> target16(3, 1, 0x7777);
    Blit_Draw(target16.Surface(), {0, 0, 3, 1}, source16.Surface(), {0, 0, 3, 1}, Key(0xF81F), {});
    EXPECT_EQ(target16.pixels, (std::vector<std::uint16_t>{0x7777, 0x1234, 0x7777}));

    Grid<std::uint8_t> source8(3, 1, {0, 9, 0});
    Grid<std::uint8_t> target8(3, 1, 5);
    Blit_Draw(target8.Surface(), {0, 0, 3, 1}, source8.Surface(), {0, 0, 3, 1}, Key(0), {});
    EXPECT_EQ(target8.pixels, (std::vector<std::uint8_t>{5, 9, 5}));

    // A key range: every value from low to high is transparent.
    Grid<std::uint16_t> ranged(4, 1, {1, 2, 3, 4});
    Grid<std::uint16_t> under(4, 1, 0);
    Blit_Draw(under.Surface(), {0, 0, 4, 1}, ranged.Surface(), {0, 0, 4, 1}, {true, 2, 3}, {});
    EXPECT_EQ(under.pixels, (std::vector<std::uint16_t>{1, 0, 0, 4}));
}

// The 16-bit single-key draw works on pixel pairs: each pixel of a pair is
// judged alone, whatever its neighbour and the rectangle's odd width or
// position, with keys and pixels that differ only in their top or bottom bit.
TEST(DirectDrawBlit, SixteenBitKeysJudgeEveryPixelOfAPairAlone)
{
    for (std::uint16_t key : {std::uint16_t(0x0000), std::uint16_t(0xF81F), std::uint16_t(0x8000),
                              std::uint16_t(0x7FFF), std::uint16_t(0xFFFF)}) {
        const std::uint16_t near[] = {key, std::uint16_t(key ^ 0x8000), std::uint16_t(key ^ 0x0001),
                                      std::uint16_t(key ^ 0x0100), key, key, std::uint16_t(key ^ 0xFFFF)};
        constexpr int width = 7;
        Grid<std::uint16_t> source(width, 2, 0);
        for (int x = 0; x < width; ++x) {
            source.pixels[std::size_t(x)] = near[x];
            source.pixels[std::size_t(width + x)] = near[width - 1 - x];
        }
        for (int left : {0, 1}) {
            Grid<std::uint16_t> target(width + 1, 2, 0x5A5A);
            Blit_Draw(target.Surface(), {left, 0, left + width, 2}, source.Surface(), {0, 0, width, 2}, Key(key), {});
            for (int y = 0; y < 2; ++y) {
                for (int x = 0; x < width + 1; ++x) {
                    int from = x - left;
                    std::uint16_t drawn = from >= 0 && from < width ? source.pixels[std::size_t(y * width + from)] : key;
                    std::uint16_t expected = drawn == key ? 0x5A5A : drawn;
                    EXPECT_EQ(target.pixels[std::size_t(y * (width + 1) + x)], expected)
                        << "key " << key << " at " << x << "," << y << " from " << left;
                }
            }
        }
    }
}

TEST(DirectDrawBlit, DestinationKeysWriteOnlyOverTheKey)
{
    Grid<std::uint32_t> source(4, 1, {1, 2, 3, 4});
    Grid<std::uint32_t> target(4, 1, {0xFF0000FF, 7, 0x000000FF, 7});
    Blit_Draw(target.Surface(), {0, 0, 4, 1}, source.Surface(), {0, 0, 4, 1}, {}, Key(0xFF));
    EXPECT_EQ(target.pixels, (std::vector<std::uint32_t>{1, 7, 3, 7}));

    Grid<std::uint16_t> source16(2, 1, {1, 2});
    Grid<std::uint16_t> target16(2, 1, {0x001F, 9});
    Blit_Draw(target16.Surface(), {0, 0, 2, 1}, source16.Surface(), {0, 0, 2, 1}, {}, Key(0x001F));
    EXPECT_EQ(target16.pixels, (std::vector<std::uint16_t>{1, 9}));
}

TEST(DirectDrawBlit, StretchesSampleTheSourceRectangleOnly)
{
    // A 4 × 4 sheet; its middle 2 × 2 doubled into a 4 × 4 target.
    std::vector<std::uint32_t> sheet(16);
    for (int i = 0; i < 16; ++i)
        sheet[std::size_t(i)] = std::uint32_t(i);
    Grid<std::uint32_t> source(4, 4, sheet);
    Grid<std::uint32_t> target(4, 4, 0xEE);
    Blit_Draw(target.Surface(), {0, 0, 4, 4}, source.Surface(), {1, 1, 3, 3}, {}, {});
    EXPECT_EQ(target.pixels, (std::vector<std::uint32_t>{5, 5, 6, 6, 5, 5, 6, 6, 9, 9, 10, 10, 9, 9, 10, 10}));

    // Half off the right edge: the visible half holds the left half of
    // the stretched picture, not the whole of it squeezed.
    Grid<std::uint32_t> clipped(3, 1, 0xEE);
    Grid<std::uint32_t> row(2, 1, {1, 2});
    Blit_Draw(clipped.Surface(), {1, 0, 5, 1}, row.Surface(), {0, 0, 2, 1}, {}, {});
    EXPECT_EQ(clipped.pixels, (std::vector<std::uint32_t>{0xEE, 1, 1}));

    // Shrinking by two takes every second pixel, keys still apply.
    Grid<std::uint16_t> wide(4, 1, {1, 2, 3, 4});
    Grid<std::uint16_t> narrow(2, 1, 0);
    Blit_Draw(narrow.Surface(), {0, 0, 2, 1}, wide.Surface(), {0, 0, 4, 1}, Key(4), {});
    EXPECT_EQ(narrow.pixels, (std::vector<std::uint16_t>{2, 0}));
}

TEST(DirectDrawBlit, OverlappingRectanglesOfOneSurfaceReadTheSourceFirst)
{
    Grid<std::uint16_t> strip(5, 1, {1, 2, 3, 4, 5});
    Blit_Draw(strip.Surface(), {1, 0, 5, 1}, strip.Surface(), {0, 0, 4, 1}, {}, {});
    EXPECT_EQ(strip.pixels, (std::vector<std::uint16_t>{1, 1, 2, 3, 4}));
    Grid<std::uint16_t> back(5, 1, {1, 2, 3, 4, 5});
    Blit_Draw(back.Surface(), {0, 0, 4, 1}, back.Surface(), {1, 0, 5, 1}, {}, {});
    EXPECT_EQ(back.pixels, (std::vector<std::uint16_t>{2, 3, 4, 5, 5}));
}

TEST(DirectDrawBlit, FillsTrimToTheSurfaceAtEveryDepth)
{
    Grid<std::uint8_t> g8(3, 2, 0);
    Blit_Fill(g8.Surface(), {-5, 1, 2, 9}, 0xAB);
    EXPECT_EQ(g8.pixels, (std::vector<std::uint8_t>{0, 0, 0, 0xAB, 0xAB, 0}));
    Grid<std::uint16_t> g16(2, 2, 0);
    Blit_Fill(g16.Surface(), {1, 0, 2, 2}, 0xF800);
    EXPECT_EQ(g16.pixels, (std::vector<std::uint16_t>{0, 0xF800, 0, 0xF800}));
    Grid<std::uint32_t> g32(2, 1, 0);
    Blit_Fill(g32.Surface(), {0, 0, 2, 1}, 0x00FF8040);
    EXPECT_EQ(g32.pixels, (std::vector<std::uint32_t>{0x00FF8040, 0x00FF8040}));
    // A 24-bit row: three bytes a pixel, nothing past the rectangle.
    std::vector<std::uint8_t> g24(9, 0);
    Blit_Fill({g24.data(), 9, 3, 1, 3}, {1, 0, 2, 1}, 0x112233);
    EXPECT_EQ(g24, (std::vector<std::uint8_t>{0, 0, 0, 0x33, 0x22, 0x11, 0, 0, 0}));
}

// What the runtime copies for a draw is as large as the rectangles the
// game names: when its heap cannot give that, the draw does nothing and
// says so, and the same draw goes through once memory is there.
struct StarvedDrawCase {
    const char* name;
    bool (*draw)(Grid<std::uint32_t>& strip, Grid<std::uint32_t>& other);
};

TEST(DirectDrawBlit, ADrawTheRuntimeHasNoMemoryForLeavesThePixelsAsTheyWere)
{
    // A strip wide enough that its copy, its fill row and a stretch's
    // sample table each pass the limit below.
    constexpr int kWidth = 40000;
    constexpr std::size_t kLimit = 64 * 1024;
    const StarvedDrawCase cases[] = {
        {"fill", [](Grid<std::uint32_t>& strip, Grid<std::uint32_t>&) {
             return Blit_Fill(strip.Surface(), {0, 0, kWidth, 2}, 0x00ABCDEF);
         }},
        {"overlapping copy", [](Grid<std::uint32_t>& strip, Grid<std::uint32_t>&) {
             return Blit_Draw(strip.Surface(), {1, 0, kWidth, 2}, strip.Surface(), {0, 0, kWidth - 1, 2}, {}, {});
         }},
        {"overlapping stretch", [](Grid<std::uint32_t>& strip, Grid<std::uint32_t>&) {
             return Blit_Draw(strip.Surface(), {0, 0, kWidth, 2}, strip.Surface(), {0, 0, kWidth / 2, 1}, {}, {});
         }},
        {"stretch from another surface", [](Grid<std::uint32_t>& strip, Grid<std::uint32_t>& other) {
             return Blit_Draw(strip.Surface(), {0, 0, kWidth, 2}, other.Surface(), {0, 0, 2, 1}, {}, {});
         }},
    };
    for (const StarvedDrawCase& c : cases) {
        std::vector<std::uint32_t> before(std::size_t(kWidth) * 2);
        for (std::size_t i = 0; i < before.size(); ++i)
            before[i] = std::uint32_t(i);
        Grid<std::uint32_t> strip(kWidth, 2, before);
        Grid<std::uint32_t> other(2, 1, {0x00111111, 0x00222222});
        bool drawn;
        unsigned refused;
        {
            AllocationLimit limit(kLimit);
            drawn = c.draw(strip, other);
            refused = limit.Refused();
        }
        EXPECT_FALSE(drawn) << c.name;
        EXPECT_GT(refused, 0u) << c.name;
        EXPECT_TRUE(strip.pixels == before) << c.name << ": pixels changed";
        EXPECT_TRUE(c.draw(strip, other)) << c.name;
        EXPECT_FALSE(strip.pixels == before) << c.name << ": the draw did nothing once memory was there";
    }
}

// An offscreen surface of the game's, blitted onto itself: Blt answers
// DDERR_OUTOFMEMORY with the surface unchanged, and the next Blt works.
TEST(DirectDrawBlit, BltWithoutMemoryForItsCopyAnswersOutOfMemory)
{
    PrepareMemoryManagers();
    auto* surface = new DirectDrawSurface7();
    ASSERT_NE(surface, nullptr);
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.dwWidth = 256;
    desc.dwHeight = 256;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    desc.ddpfPixelFormat = {sizeof(DDPIXELFORMAT), DDPF_RGB, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0};
    ASSERT_EQ(surface->GetImplementation().Initialize(nullptr, &desc), DD_OK);
    BlitSurface pixels = surface->GetImplementation().Pixels();
    auto* words = reinterpret_cast<std::uint32_t*>(pixels.pixels);
    for (std::uint32_t i = 0; i < 256 * 256; ++i)
        words[i] = i;
    std::vector<std::uint32_t> before(words, words + 256 * 256);

    RECT to{0, 1, 256, 256};
    RECT from{0, 0, 256, 255};
    HRESULT starved;
    unsigned refused;
    {
        AllocationLimit limit(64 * 1024);
        starved = surface->Blt(&to, surface, &from, 0, nullptr);
        refused = limit.Refused();
    }
    EXPECT_EQ(starved, DDERR_OUTOFMEMORY);
    EXPECT_GT(refused, 0u);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), words)) << "the surface changed";

    EXPECT_EQ(surface->Blt(&to, surface, &from, 0, nullptr), DD_OK);
    EXPECT_EQ(words[256], 0u) << "row 1 holds what row 0 held";
    EXPECT_EQ(words[255 * 256], 254u * 256);
    surface->Release();
}

} // namespace

#include "ddraw/diagnostics.h"

namespace {

TEST(DirectDrawDiagnostics, FlagNamesJoinAndStayInTheirBuffer)
{
    char text[256];
    DDraw_LockFlagNames(0x1 | 0x20, text, sizeof text);
    EXPECT_STREQ(text, "DDLOCK_WAIT|DDLOCK_WRITEONLY");
    DDraw_ColorKeyFlagNames(0, text, sizeof text);
    EXPECT_STREQ(text, "0");
    // Each interval name when any of its bits is set.
    DDraw_FlipFlagNames(0x2000000 | 0x1, text, sizeof text);
    EXPECT_STREQ(text, "DDFLIP_INTERVAL2|DDFLIP_INTERVAL3|DDFLIP_WAIT");
    DDraw_SurfaceCaps2Names(0x200 | 0x400, text, sizeof text);
    EXPECT_STREQ(text, "DDSCAPS2_CUBEMAP|DDSCAPS2_CUBEMAP_POSITIVEX|DDSCAPS2_CUBEMAP_ALLFACES");
    // A small buffer is filled and terminated, never overrun.
    char small[12];
    std::memset(small, 'x', sizeof small);
    DDraw_SurfaceCapsNames(0x200 | 0x800, small, sizeof small - 2);
    EXPECT_EQ(std::strlen(small), sizeof small - 3);
    EXPECT_EQ(small[sizeof small - 2], 'x');
}

} // namespace

#include "ddraw/presenter.h"

namespace {

TEST(DirectDrawPresentation, ThePictureKeepsItsShapeBetweenBars)
{
    struct Case {
        int viewWidth, viewHeight, width, height;
        PictureRect expected;
    } cases[] = {
        // Wider view: bars left and right (1.875 times the picture).
        {1440, 900, 640, 480, {120, 0, 1200, 900}},
        // Taller view: bars above and below.
        {640, 600, 640, 480, {0, 60, 640, 480}},
        // The same shape fills the view, at any scale.
        {640, 480, 640, 480, {0, 0, 640, 480}},
        {1280, 960, 640, 480, {0, 0, 1280, 960}},
        // An odd margin leaves the extra line at the top.
        {320, 241, 320, 240, {0, 1, 320, 240}},
        // No view: nothing to fit.
        {0, 0, 640, 480, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        PictureRect got = DirectDraw_PictureRect(c.viewWidth, c.viewHeight, c.width, c.height);
        EXPECT_EQ(got.x, c.expected.x) << c.viewWidth << "x" << c.viewHeight;
        EXPECT_EQ(got.y, c.expected.y) << c.viewWidth << "x" << c.viewHeight;
        EXPECT_EQ(got.width, c.expected.width) << c.viewWidth << "x" << c.viewHeight;
        EXPECT_EQ(got.height, c.expected.height) << c.viewWidth << "x" << c.viewHeight;
    }
}

TEST(DirectDrawPresentation, PixelsOfEveryDepthBecomeTheColoursShown)
{
    // 16-bit 5-6-5 widens by repeating its top bits, so white stays white.
    const std::uint16_t wide[2] = {0xF800, 0xFFFF};
    std::uint32_t out[2];
    std::uint32_t palette[256] = {};
    DirectDraw_ExpandPixels(reinterpret_cast<const std::uint8_t*>(wide), 4, 2, 1, 2, palette, out);
    EXPECT_EQ(out[0], 0xFF0000u);
    EXPECT_EQ(out[1], 0xFFFFFFu);
    // 32-bit pixels lose their unused byte; 8-bit ones go through the palette.
    const std::uint32_t full[1] = {0xAB00FF00};
    DirectDraw_ExpandPixels(reinterpret_cast<const std::uint8_t*>(full), 4, 1, 1, 4, palette, out);
    EXPECT_EQ(out[0], 0x00FF00u);
    palette[7] = 0x123456;
    const std::uint8_t indices[2] = {7, 8};
    DirectDraw_ExpandPixels(indices, 2, 2, 1, 1, palette, out);
    EXPECT_EQ(out[0], 0x123456u);
    EXPECT_EQ(out[1], 0u);
}

} // namespace
