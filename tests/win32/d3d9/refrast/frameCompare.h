// A frame against the reference rasteriser's: pixels within one pixel of
// an edge (where the primitive that covers a pixel changes, alpha-test
// and depth-crossing edges included) are left out; the rest must match
// within the tolerance per channel, or lie within the reference's bounds
// where an implementation has a choice, and the covered area (pixels
// other than the clear colour) must overlap the reference's by an
// intersection over union of at least 0.98.
#pragma once

#include "refrast.h"

#include <cstdint>
#include <vector>

struct RefComparison {
    int wrong = 0;       // pixels beyond the tolerance
    int firstWrong = -1;  // the first of them, as an index
    double overlap = 1;  // the covered areas' intersection over union
    std::vector<int> wrongPixels;
    bool Passed() const { return wrong == 0 && overlap >= 0.98; }
};

// `frame` is A8R8G8B8 words in the reference's size; `mask` picks the
// channels compared (0x00FFFFFF where the target keeps no alpha).
RefComparison RefRast_Compare(const std::vector<uint32_t>& frame, const RefFrame& reference, int tolerance,
                              uint32_t mask);
// The largest difference between the channels of a and b that `mask` picks.
int RefRast_ChannelDifference(uint32_t a, uint32_t b, uint32_t mask);
