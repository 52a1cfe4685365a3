/*
 * Computes how a surface's system copy is laid out and does the rectangle arithmetic that uses
 * that layout. SurfaceLayout_Compute fills in the pitch and size once. The other three functions
 * then use that layout to find a rectangle's start, check a lock rectangle, or widen a rectangle,
 * working in 4x4 blocks when the layout is compressed.
 */
#include "d3d9/resources/surfaceLayout.h"

#include "d3d9/resources/pixelSizes.h"

#include <algorithm>

SurfaceLayoutResult SurfaceLayout_Compute(D3DFORMAT format, UINT width, UINT height, bool compressed,
                                          SurfaceLayout* layout)
{
    // A zero answer means the format has no known size. Every failure returns before `layout` is
    // touched, so a caller's old layout survives a refused format or size.
    DWORD bytes = DetermineBytesPerPixel(format);
    if (bytes == 0)
        return SurfaceLayoutResult::UnknownSize;
    uint64_t pitch;
    uint64_t rows;
    if (compressed) {
        // One row of 4x4 blocks; a 1x1 or 2x2 level is still a whole block.
        pitch = uint64_t(bytes) * ((uint64_t(width) + 3) / 4 * 4);
        rows = (uint64_t(height) + 3) / 4;
    } else {
        pitch = uint64_t(bytes) * width;
        rows = height;
    }
    // The sums are done in 64 bits so that a product past 2^31-1 is refused rather than wrapped;
    // 65536 x 65536 at 4 bytes gives TooLarge.
    uint64_t size = pitch * rows;
    if (size > 0x7FFFFFFFu)
        return SurfaceLayoutResult::TooLarge;
    layout->bytesPerPixel = bytes;
    layout->pitch = DWORD(pitch);
    layout->size = DWORD(size);
    layout->compressed = compressed;
    return SurfaceLayoutResult::Ok;
}

uint32_t SurfaceLayout_Offset(const SurfaceLayout& layout, LONG left, LONG top)
{
    if (layout.compressed)
        return layout.pitch * uint32_t(top / 4) + 4 * layout.bytesPerPixel * uint32_t(left / 4);
    return layout.pitch * uint32_t(top) + layout.bytesPerPixel * uint32_t(left);
}

bool SurfaceLayout_LockRectValid(const SurfaceLayout& layout, UINT width, UINT height, const RECT& rect)
{
    // Negative, empty and inverted rectangles are refused first, so the UINT casts below never see
    // a negative value.
    if (rect.left < 0 || rect.top < 0 || rect.left >= rect.right || rect.top >= rect.bottom)
        return false;
    if (UINT(rect.right) > width || UINT(rect.bottom) > height)
        return false;
    if (!layout.compressed)
        return true;
    // For example, on a 10x6 compressed surface, (4,0)-(10,6) passes because its right and bottom
    // edges are the surface's own. (4,0)-(9,4) fails because 9 is off the grid.
    return rect.left % 4 == 0 && rect.top % 4 == 0 && (rect.right % 4 == 0 || UINT(rect.right) == width) &&
           (rect.bottom % 4 == 0 || UINT(rect.bottom) == height);
}

RECT SurfaceLayout_WholeBlocks(UINT width, UINT height, const RECT& rect)
{
    RECT blocks;
    // Left and top round down to a multiple of 4, and right and bottom round up, clamped to the
    // level; negative edges count as 0. On a 10x6 level, (5,1)-(7,3) becomes (4,0)-(8,4), and
    // (9,5)-(10,6) becomes (8,4)-(10,6).
    blocks.left = std::max<LONG>(0, rect.left) & ~3;
    blocks.top = std::max<LONG>(0, rect.top) & ~3;
    // The rounding is done in 64 bits so that adding 3 to an edge near LONG's maximum cannot
    // overflow before the clamp.
    blocks.right = LONG(std::min<uint64_t>(width, (uint64_t(std::max<LONG>(0, rect.right)) + 3) & ~uint64_t(3)));
    blocks.bottom = LONG(std::min<uint64_t>(height, (uint64_t(std::max<LONG>(0, rect.bottom)) + 3) & ~uint64_t(3)));
    return blocks;
}
