// A reference rasteriser for the draw test's scenes: what Direct3D 9's
// documented fixed-function pipeline makes of each scene, on the CPU, in
// plain code of its own (nothing of the runtime's).
#pragma once

#include <cstdint>
#include <vector>

#include "../scenes.h"

struct RefFrame {
    int width = SCENE_SIZE, height = SCENE_SIZE;
    std::vector<uint32_t> pixels;  // A8R8G8B8, rows from the top
    // Which primitive last wrote each pixel (1-based; 0: none), so that a
    // comparison can tell geometry and alpha-test edges.
    std::vector<int> coverage;
};

// The frame the scene draws over its clear.
RefFrame RefRast_Draw(const Scene& scene);
