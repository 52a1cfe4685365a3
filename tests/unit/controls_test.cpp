// The pieces the built-in controls draw with: pictures of game bitmaps
// (rows from the top whichever way the bitmap is stored, every pixel
// opaque), mnemonics in titles, and the flag text InitCommonControlsEx
// logs.
#include "comctl32/commonControls.h"
#include "gdi32/bitmaps.h"
#include "gdi32/gdiObjects.h"
#include "memory_test_support.h"
#include "user32/controls/controlCanvas.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A 2x2 DIB section: top row red, green; bottom row blue, white.
HBITMAP Section(WORD depth, bool bottomUp)
{
    // The sign of the height picks the storage order: 2 means bottom-up rows and -2 means
    // top-down. BI_RGB at the given depth means no palette.
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 2, bottomUp ? 2 : -2, 1, depth, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = Qin_CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap)
        return nullptr;
    const std::uint32_t top[2] = {0xFF0000, 0x00FF00};
    const std::uint32_t bottom[2] = {0x0000FF, 0xFFFFFF};
    // At 24 bits a row of two pixels is 6 bytes padded to 8, and at 32 bits it is exactly 8, so
    // one stride serves both depths.
    int stride = 8; // two pixels of three or four bytes, rounded up to four
    auto* bytes = static_cast<BYTE*>(bits);
    for (int row = 0; row < 2; ++row) {
        // Stored row 0 holds the top picture row only for a top-down bitmap. For example, with
        // bottomUp true and row 0 the test is (true) == (false), which is false, so the bottom
        // colours go first.
        const std::uint32_t* colours = (row == 0) == !bottomUp ? top : bottom;
        for (int x = 0; x < 2; ++x) {
            // Bytes are written blue, green, red. The fourth byte of a 32-bit pixel is never
            // written here, so the opaque 0xFF alpha expected below must come from the conversion.
            BYTE* pixel = bytes + row * stride + x * (depth / 8);
            pixel[0] = BYTE(colours[x]);
            pixel[1] = BYTE(colours[x] >> 8);
            pixel[2] = BYTE(colours[x] >> 16);
        }
    }
    return bitmap;
}

TEST(ControlImages, RowsFromTheTopWhicheverWayTheBitmapIsStored)
{
    PrepareMemoryManagers();
    for (WORD depth : {WORD(24), WORD(32)}) {
        for (bool bottomUp : {true, false}) {
            HBITMAP bitmap = Section(depth, bottomUp);
            ASSERT_NE(bitmap, nullptr);
            ControlImage image = Qin_Int_CreateImageFromHBITMAP(bitmap);
            ASSERT_EQ(image.width, 2) << depth << (bottomUp ? " bottom-up" : " top-down");
            ASSERT_EQ(image.height, 2);
            // The expected pixels are 0xAARRGGBB, top row first, and are the same for all four
            // depth and storage-order combinations.
            EXPECT_EQ(image.pixels, (std::vector<std::uint32_t>{0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF}))
                << depth << (bottomUp ? " bottom-up" : " top-down");
            Qin_DeleteObject(bitmap);
        }
    }
}

TEST(ControlImages, WhatIsNoUsableBitmapGivesNoPicture)
{
    PrepareMemoryManagers();
    // A 1-bit and a 16-bit bitmap, a brush and a null handle are each expected to give an empty
    // image.
    HBITMAP mono = Qin_CreateBitmap(4, 4, 1, 1, nullptr);
    HBITMAP sixteen = Qin_CreateBitmap(4, 4, 1, 16, nullptr);
    HBRUSH brush = Qin_CreateSolidBrush(0x123456);
    for (HGDIOBJ object : {HGDIOBJ(mono), HGDIOBJ(sixteen), HGDIOBJ(brush), HGDIOBJ(nullptr)})
        EXPECT_TRUE(Qin_Int_CreateImageFromHBITMAP(static_cast<HBITMAP>(object)).Empty());
    // A handle the registry never gave out.
    EXPECT_TRUE(Qin_Int_CreateImageFromHBITMAP(reinterpret_cast<HBITMAP>(0x7654321)).Empty());
    // Null is left out here because only the three created objects are deleted.
    for (HGDIOBJ object : {HGDIOBJ(mono), HGDIOBJ(sixteen), HGDIOBJ(brush)})
        Qin_DeleteObject(object);
}

TEST(ControlTitles, MnemonicsAreUnderlinedAndDoubleAmpersandsKept)
{
    // `underlined` is the index in the stripped text of the character after a lone ampersand, or
    // -1 if there is none. "&&" collapses to one literal ampersand, so "&&&Edit" gives "&Edit"
    // with index 1. A trailing ampersand is dropped and underlines nothing.
    struct Case {
        std::u16string title;
        std::u16string text;
        int underlined;
    } cases[] = {
        {u"&File", u"File", 0},
        {u"Save &As", u"Save As", 5},
        {u"R&&D", u"R&D", -1},
        {u"&&&Edit", u"&Edit", 1},
        {u"Trailing&", u"Trailing", -1},
        {u"", u"", -1},
    };
    for (const Case& c : cases) {
        Mnemonic parsed = Control_ParseMnemonic(c.title);
        EXPECT_EQ(parsed.text, c.text);
        // The title is narrowed unit by unit only to label a failure, which is enough for these
        // ASCII titles.
        EXPECT_EQ(parsed.underlined, c.underlined) << std::string(c.title.begin(), c.title.end());
    }
}

TEST(CommonControls, FlagTextNamesEachClassAndTheWindows95Set)
{
    // Zero flags leave just the prefix. Bit 0x4 and the 0x20|0x4000 pair also print
    // ICC_WIN95_CLASSES, while 0x8100 names only the date and link classes, so the Win95 name
    // appears only for some bits.
    struct Case {
        DWORD flags;
        const char* text;
    } cases[] = {
        {0, "Flags:"},
        {0x4, "Flags: ICC_BAR_CLASSES ICC_WIN95_CLASSES"},
        {0x20 | 0x4000, "Flags: ICC_PROGRESS_CLASS ICC_WIN95_CLASSES ICC_STANDARD_CLASSES"},
        {0x8100, "Flags: ICC_DATE_CLASSES ICC_LINK_CLASS"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CommonControls_FlagsText(c.flags), c.text) << std::hex << c.flags;
}

} // namespace
