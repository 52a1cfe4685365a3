// Windows points and rectangles, and Direct3D's boxes: plain integers, the
// same on every machine, so the runtime's pure logic also builds for the
// build machine's tests.
#pragma once

#include <cstdint>

using LONG = std::int32_t;
using UINT = std::uint32_t;

struct POINT {
    LONG x;
    LONG y;
};
static_assert(sizeof(POINT) == 8);

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
static_assert(sizeof(RECT) == 16);

struct D3DBOX {
    UINT Left;
    UINT Top;
    UINT Right;
    UINT Bottom;
    UINT Front;
    UINT Back;
};
static_assert(sizeof(D3DBOX) == 24);
