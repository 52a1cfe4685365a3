// How a surface's pixels lie in its system copy: bytes per row and in all,
// and where a locked rectangle starts. Block-compressed formats lay out
// rows of 4x4 blocks: a row of blocks is the pitch, and rectangles step in
// whole blocks.
#pragma once

#include "common/wind3d9resources.h"

#include <cstdint>

struct SurfaceLayout {
    DWORD bytesPerPixel = 0;
    DWORD pitch = 0;
    DWORD size = 0;
    bool compressed = false;
};

enum class SurfaceLayoutResult {
    Ok,
    UnknownSize, // the format has no known pixel size
    TooLarge,    // the copy's size does not fit the address space
};

// The layout of a Width x Height surface of `format`; `compressed` comes
// from the format's OpenGL description.
SurfaceLayoutResult SurfaceLayout_Compute(D3DFORMAT format, UINT width, UINT height, bool compressed,
                                          SurfaceLayout* layout);
// Byte offset of the rectangle's top-left corner in the copy.
uint32_t SurfaceLayout_Offset(const SurfaceLayout& layout, LONG left, LONG top);
// Whether a game's lock rectangle lies inside the surface, is not empty
// and, on block-compressed surfaces, has its edges on block boundaries (or
// on the surface's own right and bottom edges).
bool SurfaceLayout_LockRectValid(const SurfaceLayout& layout, UINT width, UINT height, const RECT& rect);
// A compressed rectangle widened to whole blocks, clamped to the level.
RECT SurfaceLayout_WholeBlocks(UINT width, UINT height, const RECT& rect);
