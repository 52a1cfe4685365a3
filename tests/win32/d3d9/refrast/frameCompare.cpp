/*
 * Compares a captured frame with a reference frame pixel by pixel over the reference's width x
 * height. For each pixel it first scores covered area, meaning pixels unlike the clear colour
 * under the mask, for an intersection over union. It then skips pixels that NearEdge marks and
 * flags the rest whose largest channel difference exceeds the tolerance, unless WithinBounds
 * accepts them.
 */
#include "frameCompare.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Every channel within [lowest - tolerance, highest + tolerance].
bool WithinBounds(uint32_t p, uint32_t lowest, uint32_t highest, int tolerance, uint32_t mask)
{
    // Channels the mask leaves out are skipped; for example, tolerance 2 with low 100 and high 110
    // accepts 98 to 112.
    for (int shift = 0; shift < 32; shift += 8) {
        if (!(mask >> shift & 0xFF))
            continue;
        int c = (int)(p >> shift & 0xFF), low = (int)(lowest >> shift & 0xFF), high = (int)(highest >> shift & 0xFF);
        if (c < low - tolerance || c > high + tolerance)
            return false;
    }
    return true;
}

bool NearEdge(const RefFrame& reference, int x, int y)
{
    int here = reference.coverage[(size_t)y * reference.width + x];
    // A pixel is near an edge when any in-bounds neighbour in its 3 x 3 block has a different
    // coverage value; neighbours outside the frame are ignored.
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            int nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= reference.width || ny >= reference.height)
                continue;
            if (reference.coverage[(size_t)ny * reference.width + nx] != here)
                return true;
        }
    return false;
}

}  // namespace

// With mask 0x00FFFFFF, 0x00102030 against 0x00122A30 gives channel differences 2, 10 and 0, so
// the result is 10.
int RefRast_ChannelDifference(uint32_t a, uint32_t b, uint32_t mask)
{
    int worst = 0;
    for (int shift = 0; shift < 32; shift += 8)
        if (mask >> shift & 0xFF)
            worst = std::max(worst, std::abs((int)(a >> shift & 0xFF) - (int)(b >> shift & 0xFF)));
    return worst;
}

RefComparison RefRast_Compare(const std::vector<uint32_t>& frame, const RefFrame& reference, int tolerance,
                              uint32_t mask)
{
    RefComparison result;
    result.wrongPixels.assign(frame.size(), 0);
    const uint32_t clear = reference.clear & mask;
    int unionCount = 0, intersection = 0;
    for (int y = 0; y < reference.height; ++y)
        for (int x = 0; x < reference.width; ++x) {
            size_t at = (size_t)y * reference.width + x;
            bool drawn = (frame[at] & mask) != clear, expected = (reference.pixels[at] & mask) != clear;
            // These are counted before the edge skip, so edge pixels still count toward the
            // overlap; a pixel drawn in exactly the clear colour counts as not covered.
            unionCount += drawn || expected;
            intersection += drawn && expected;
            if (NearEdge(reference, x, y))
                continue;
            if (RefRast_ChannelDifference(frame[at], reference.pixels[at], mask) > tolerance &&
                !WithinBounds(frame[at], reference.lowest[at], reference.highest[at], tolerance, mask)) {
                result.wrongPixels[at] = 1;
                if (result.firstWrong < 0)
                    result.firstWrong = (int)at;
                ++result.wrong;
            }
        }
    // With nothing covered in either frame, the overlap is 1.
    result.overlap = unionCount ? (double)intersection / unionCount : 1.0;
    return result;
}
