// Fonts made and deleted on one thread while another draws with a font of
// the same file: FreeType's faces and library are shared, and only the
// font lock keeps them apart.
#include "gdi32/bitmaps.h"
#include "gdi32/deviceContexts.h"
#include "gdi32/gdiObjects.h"
#include "gdi32/text/fontCache.h"
#include "gdi32/text/fonts.h"
#include "gdi32/text/textDrawing.h"
#include "gdi32/text/textMetrics.h"
#include "test_support.h"
#include "thread_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(TextThreads, FontsMadeOnOneThreadWhileAnotherDraws)
{
    EnsureThreadRuntime();
    HDC_DCInitialize();
    ASSERT_TRUE(AddLiberationSansToFontCache()) << "run tools/setup.sh";

    // A 256 × 32 DIB of 32 bits per pixel; the negative height makes it top-down.
    BITMAPINFO info{{sizeof(BITMAPINFOHEADER), 256, -32, 1, 32, BI_RGB, 0, 0, 0, 0, 0}, {}};
    void* bits = nullptr;
    HDC dc = Qin_CreateCompatibleDC(nullptr);
    Qin_SelectObject(dc, Qin_CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    // A negative height asks for a character height of 16 pixels.
    HFONT font = Qin_CreateFontW(-16, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, u"Liberation Sans");
    ASSERT_TRUE(font && bits);
    Qin_SelectObject(dc, font);
    // White text, so drawn glyph pixels can be counted below as 0xFFFFFF.
    Qin_SetTextColor(dc, 0xFFFFFF);

    constexpr int kRounds = 60;
    std::atomic<int> made{0};
    std::thread maker([&] {
        for (int round = 0; round < kRounds; ++round) {
            // Heights cycle through 10 to 21 pixels (round % 12 gives 0 to 11), so fonts of many
            // sizes are made and freed while the main thread draws.
            HFONT other = Qin_CreateFontW(-10 - round % 12, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, u"Liberation Sans");
            if (!other)
                continue;
            HDC measuring = Qin_CreateCompatibleDC(nullptr);
            Qin_SelectObject(measuring, other);
            SIZE size;
            // Only a measurement that succeeded with a nonzero width counts; a round spoiled by
            // the other thread leaves made below kRounds.
            if (Qin_GetTextExtentPoint32W(measuring, u"Loading", 7, &size) && size.cx > 0)
                ++made;
            Qin_DeleteDC(measuring);
            Qin_DeleteObject(other);
        }
    });
    int drawn = 0;
    for (int round = 0; round < kRounds; ++round)
        drawn += Qin_ExtTextOutW(dc, round % 40, 2, 0, nullptr, u"Every frame", 11, nullptr);
    maker.join();
    EXPECT_EQ(made.load(), kRounds);
    EXPECT_EQ(drawn, kRounds);
    auto* pixels = static_cast<DWORD*>(bits);
    // At least one white pixel shows the glyphs really reached the bitmap.
    EXPECT_NE(std::count(pixels, pixels + 256 * 32, DWORD(0xFFFFFF)), 0);
    Qin_DeleteDC(dc);
    Qin_DeleteObject(font);
}

} // namespace
