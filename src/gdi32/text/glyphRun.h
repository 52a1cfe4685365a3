// Drawing a run of glyphs into 32-bit pixels: each glyph's coverage adds
// the text colour to the pixels under it, channel by channel, saturating at
// full intensity, as GDI's text over a memory DC does.
#pragma once

#include "common/wintext.h"
#include "gdi32/text/fontFace.h"

#include <vector>

// 32-bit pixels, stored as Windows keeps a DIB's: blue, green, red, unused
// (the word 0x00RRGGBB). (x, y) counts from the top left of the image.
struct TextSurface {
    BYTE* bits = nullptr;
    LONG width = 0;
    LONG height = 0;
    LONG stride = 0;
    bool bottomUp = false;

    DWORD* Row(LONG y) const
    {
        return reinterpret_cast<DWORD*>(bits + std::size_t(bottomUp ? height - 1 - y : y) * std::size_t(stride));
    }
};

// The pixel word of a COLORREF (0x00BBGGRR).
inline DWORD GlyphRun_Pixel(COLORREF colour)
{
    return (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
}

// Adds a colour to a pixel channel by channel, each staying at most 0xFF;
// the fourth byte is kept.
inline DWORD GlyphRun_AddSaturating(DWORD pixel, DWORD add)
{
    DWORD result = pixel & 0xFF000000;
    for (unsigned shift = 0; shift < 24; shift += 8) {
        DWORD channel = (pixel >> shift & 0xFF) + (add >> shift & 0xFF);
        result |= (channel < 0xFF ? channel : 0xFF) << shift;
    }
    return result;
}

// Fills a rectangle, clipped to the surface, with a pixel word.
void GlyphRun_Fill(const TextSurface& surface, RECT box, DWORD pixel);

// Measures glyphs as the extent functions do: positions[i] gets the running
// advance after glyph i. False when a glyph cannot be loaded.
bool GlyphRun_Measure(FontFace& face, const UINT* glyphs, int count, std::vector<LONG>* positions);

struct GlyphRunStyle {
    COLORREF textColour = 0;
    // Painted under the glyphs' boxes where they cover nothing.
    bool paintBackground = false;
    DWORD backgroundPixel = 0;
};

// Draws glyphs with their pen positions at x + the running advances of the
// glyphs before them and their baseline at `baseline`. Pixels outside the
// surface are skipped. False as soon as a glyph cannot be rendered.
bool GlyphRun_Draw(FontFace& face, const TextSurface& surface, const UINT* glyphs, const LONG* positions, int count,
                   LONG x, LONG baseline, const GlyphRunStyle& style);
