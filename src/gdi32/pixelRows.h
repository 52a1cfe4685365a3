// What the pixel functions share: the reading of a BITMAPINFO the game
// hands in, and the conversion of one row of pixels between depths.
#pragma once

#include "common/wingdi.h"

#include <vector>

// A DIB's header, from a BITMAPCOREHEADER or a BITMAPINFOHEADER (or one of
// its longer successors).
struct DibFormat {
    DWORD headerSize = 0;
    LONG width = 0;
    // Negative: top-down rows.
    LONG height = 0;
    WORD planes = 0;
    WORD depth = 0;
    DWORD compression = 0;
    DWORD coloursUsed = 0;

    bool Core() const { return headerSize == sizeof(BITMAPCOREHEADER); }
    bool BottomUp() const { return height > 0; }
};

// False for a header of no known size (the longest known is 124 bytes).
bool Dib_ReadFormat(const void* header, DibFormat* format);
// The colour table after the header of an indexed DIB (8 bits or fewer),
// at most 256 entries; empty for deeper DIBs.
std::vector<RGBQUAD> Dib_ReadPalette(const BITMAPINFO* info, const DibFormat& format);

// Converts `width` pixels of one row. Indexed sources (1, 4, 8 bits) go
// through `palette` (an index past its end gives black); 24 to 32 bits
// sets the fourth byte to 0xFF. False, writing nothing, for a pair without
// a rule: the same depth, indexed to 24 or 32, 24 and 32 either way.
bool Pixels_ConvertRow(const BYTE* from, unsigned fromDepth, BYTE* to, unsigned toDepth, LONG width,
                       const std::vector<RGBQUAD>& palette);
bool Pixels_CanConvert(unsigned fromDepth, unsigned toDepth);
