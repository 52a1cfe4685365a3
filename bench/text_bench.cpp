// Games that draw their text with GDI do it every frame: ExtTextOutW of a
// 64-character line at -16 pixels into a 32-bit DIB section, 10,000 times,
// against the same glyphs loaded and rendered by FreeType directly
// (FT_Load_Glyph, FT_Render_Glyph and the same per-pixel add) into the same
// buffer, in one run. An argument replaces the 10,000.
#include "benchTiming.h"
#include "gdi32/bitmaps.h"
#include "gdi32/deviceContexts.h"
#include "gdi32/gdiObjects.h"
#include "gdi32/text/fontCache.h"
#include "gdi32/text/fonts.h"
#include "gdi32/text/glyphRun.h"
#include "gdi32/text/textDrawing.h"
#include "kernel32/memory/memoryVirtual.h"
#include "kernel32/process/kernel32.h"
#include "kernel32/threads/synchronisationPrimitives.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The DIB is 640 by 32 pixels, room for the 64-character line; DrawWithFreeType skips any pixel
// outside these bounds instead of writing past the buffer.
constexpr int kWidth = 640;
constexpr int kHeight = 32;
// Each side is timed this many times, in turns, and only its best time is kept.
constexpr int kRuns = 3;
const char16_t kLine[] = u"The quick brown fox jumps over the lazy dog. 0123456789 ABCDEFGH";
// The ExtTextOutW call passes a count of 64, so this check ties that count to the string's length
// without its terminator.
static_assert(sizeof(kLine) / sizeof(kLine[0]) - 1 == 64);
const char* const kFontFile = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";

// The same line straight through FreeType into the same pixels.
void DrawWithFreeType(FT_Face face, DWORD* pixels, int x, int baseline, COLORREF colour)
{
    // A COLORREF holds red in its low byte (0x00BBGGRR), while a 32-bit DIB pixel holds red at
    // bits 16 to 23, so the channels are pulled apart here and repacked below.
    unsigned red = colour & 0xFF, green = colour >> 8 & 0xFF, blue = colour >> 16 & 0xFF;
    int pen = x;
    for (const char16_t* c = kLine; *c; ++c) {
        FT_UInt glyph = FT_Get_Char_Index(face, *c);
        // A glyph that fails to load or render is skipped without moving the pen.
        if (FT_Load_Glyph(face, glyph, FT_LOAD_DEFAULT) || FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL))
            continue;
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        int left = pen + face->glyph->bitmap_left;
        // bitmap_top counts upward from the baseline, so it is subtracted to get the bitmap's top
        // row in the DIB.
        int top = baseline - face->glyph->bitmap_top;
        for (unsigned row = 0; row < bitmap.rows; ++row) {
            int y = top + int(row);
            if (y < 0 || y >= kHeight)
                continue;
            // Rows are stepped by pitch rather than width, because FreeType may pad each bitmap
            // row.
            const BYTE* source = bitmap.buffer + row * unsigned(bitmap.pitch);
            DWORD* target = pixels + y * kWidth;
            for (unsigned column = 0; column < bitmap.width; ++column) {
                int px = left + int(column);
                BYTE coverage = source[column];
                if (px < 0 || px >= kWidth || !coverage)
                    continue;
                // A coverage of 128 gives f of about 0.502, so a channel value of 255 adds 128.
                float f = float(coverage) / 255.0f;
                DWORD add = DWORD(int(float(red) * f)) << 16 | DWORD(int(float(green) * f)) << 8 |
                            DWORD(int(float(blue) * f));
                target[px] = GlyphRun_AddSaturating(target[px], add);
            }
        }
        // horiAdvance is in 26.6 fixed point; adding 63 and shifting right by 6 rounds up to whole
        // pixels (577 becomes 640 >> 6 = 10).
        pen += int((face->glyph->metrics.horiAdvance + 63) >> 6);
    }
}

} // namespace

int main(int argc, char** argv)
{
    int lines = argc > 1 ? std::atoi(argv[1]) : 10000;
    VirtualMemoryManager_Initialize();
    Synchronisation_Initialize();
    InitKernel32();
    HDC_DCInitialize();

    std::ifstream file(kFontFile, std::ios::binary);
    std::vector<BYTE> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.empty() || !FontCache_AddFontResource(bytes.data(), bytes.size())) {
        std::fprintf(stderr, "%s cannot be read: run tools/setup.sh\n", kFontFile);
        return 1;
    }
    // In GDI a negative height asks for a character height of 16 pixels; a weight of 400 is normal
    // weight.
    HFONT font = Qin_CreateFontW(-16, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, u"Liberation Sans");
    // The negative height makes the DIB top-down, so row y starts at pixels + y * kWidth, as
    // DrawWithFreeType assumes.
    BITMAPINFO info{{sizeof(BITMAPINFOHEADER), kWidth, -kHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0}, {}};
    void* bits = nullptr;
    HBITMAP section = Qin_CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC dc = Qin_CreateCompatibleDC(nullptr);
    if (!font || !section || !dc) {
        std::fprintf(stderr, "the font, section or DC could not be made\n");
        return 1;
    }
    Qin_SelectObject(dc, section);
    Qin_SelectObject(dc, font);
    // A transparent background and white text mean ExtTextOutW touches only glyph pixels, the same
    // work the FreeType path does.
    Qin_SetBkMode(dc, TRANSPARENT);
    Qin_SetTextColor(dc, 0x00FFFFFF);
    auto* pixels = static_cast<DWORD*>(bits);

    FT_Face face = nullptr;
    // FT_New_Memory_Face reads the font from bytes without copying it, so bytes must outlive the
    // face; it lives until main returns.
    if (FT_New_Memory_Face(FontCache::Instance().Library(), bytes.data(), FT_Long(bytes.size()), 0, &face) ||
        FT_Select_Charmap(face, FT_ENCODING_UNICODE) || FT_Set_Char_Size(face, 0, 16 * 64 * 72 / 96, 0, 96)) {
        std::fprintf(stderr, "FreeType cannot open the font\n");
        return 1;
    }

    double ours = 1e30, freetype = 1e30;
    for (int run = 0; run < kRuns; ++run) {
        ours = std::min(ours, BestSeconds(1, [&] {
                            for (int line = 0; line < lines; ++line)
                                Qin_ExtTextOutW(dc, 2, 4, 0, nullptr, kLine, 64, nullptr);
                        }));
        freetype = std::min(freetype, BestSeconds(1, [&] {
                                for (int line = 0; line < lines; ++line)
                                    DrawWithFreeType(face, pixels, 2, 4 + 15, 0x00FFFFFF);
                            }));
    }
    FT_Done_Face(face);
    std::printf("ExtTextOutW: %d lines of 64 characters in %.3f s (%.1f us a line)\n", lines, ours,
                ours * 1e6 / lines);
    std::printf("FreeType directly: %.3f s (%.1f us a line)\n", freetype, freetype * 1e6 / lines);
    // A ratio above 1 means ExtTextOutW took longer than FreeType alone.
    std::printf("exttextout_vs_freetype=%.2f\n", ours / freetype);
    return 0;
}
