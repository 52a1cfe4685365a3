// The reference rasteriser's vertex side against values worked out by
// hand, and the frame comparison against frames damaged the ways a
// faulty runtime would damage them.
#include "frameCompare.h"
#include "refrast.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace {

uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The demo's projection: 60 degrees vertically at 4:3, depth 1 to 20.
void Projection(double (&m)[4][4])
{
    const double yScale = 1.7320508, xScale = yScale * 3 / 4, zNear = 1, zFar = 20;
    double p[4][4] = {{xScale, 0, 0, 0}, {0, yScale, 0, 0}, {0, 0, zFar / (zFar - zNear), 1},
                      {0, 0, -zNear * zFar / (zFar - zNear), 0}};
    std::memcpy(m, p, sizeof p);
}

struct LitVertex {
    float x, y, z, nx, ny, nz;
};

// A square of half-size 1 facing the camera, normals towards it, placed by
// the world at depth 6 and moved 2 further by the view: 8 from the eye.
// Lit by a light along +z over an ambient of 0x20, its vertex fog linear
// from 5 to 13 into blue: five eighths of its colour kept.
struct LitSquare : ::testing::Test {
    LitVertex square[4] = {{-1, 1, 0, 0, 0, -1}, {1, 1, 0, 0, 0, -1}, {-1, -1, 0, 0, 0, -1}, {1, -1, 0, 0, 0, -1}};
    RefDraw draw;

    LitSquare()
    {
        draw.state = RefRast_DeviceDefaults();
        draw.state.render[22] = 1;                // CULLMODE: none
        draw.state.render[139] = 0xFF202020;      // AMBIENT
        draw.state.render[28] = 1;                // FOGENABLE
        draw.state.render[34] = 0xFF0000C0;       // FOGCOLOR
        draw.state.render[140] = 3;               // FOGVERTEXMODE: linear
        draw.state.render[36] = Bits(5.0f);       // FOGSTART
        draw.state.render[37] = Bits(13.0f);      // FOGEND
        draw.fvf = 0x002 | 0x010;                 // XYZ | NORMAL
        draw.primitive = 5;                       // strip
        draw.primitives = 2;
        draw.vertices = square;
        draw.vertexCount = 4;
        draw.world[3][2] = 6;
        draw.view[3][2] = 2;
        Projection(draw.projection);
        draw.light.type = 3;  // directional
        std::fill(draw.light.diffuse, draw.light.diffuse + 4, 1.0f);
        draw.light.direction[2] = 1;
        const float diffuse[4] = {1, 0.6f, 0.2f, 1};
        std::copy(diffuse, diffuse + 4, draw.materialDiffuse);
    }

    uint32_t At(const RefFrame& frame, int x, int y) { return frame.pixels[(size_t)y * frame.width + x] & 0xFFFFFF; }
};

TEST_F(LitSquare, ProjectsLightsAndFogsAsWorkedOutByHand)
{
    RefFrame frame = RefRast_Clear(320, 240, 0xFF000000);
    RefRast_Draw(frame, draw);
    // Lit: ambient 32/255 plus the material's diffuse, saturated, is
    // (255, 185, 83) / 255; five eighths of it and three of the fog's
    // 192 blue: (159.375, 115.625, 123.875).
    EXPECT_EQ(At(frame, 160, 120), 0x9F747Cu);
    // Half-size 1 at depth 8: 1.299 / 8 x 160 = 25.98 pixels either way
    // across, 1.732 / 8 x 120 = 25.98 up and down, about pixel 160, 120.
    EXPECT_EQ(At(frame, 160 + 25, 120), 0x9F747Cu);
    EXPECT_EQ(At(frame, 160 - 25, 120 - 25), 0x9F747Cu);
    EXPECT_EQ(At(frame, 160 + 27, 120), 0u);
    EXPECT_EQ(At(frame, 160, 120 - 27), 0u);
}

TEST_F(LitSquare, TurnsItsNormalsWithTheWorld)
{
    // Turned half about y, the square faces away from the light: the
    // ambient alone, 32/255 grey, fogged: (20, 20, 92).
    draw.world[0][0] = draw.world[2][2] = -1;
    RefFrame frame = RefRast_Clear(320, 240, 0xFF000000);
    RefRast_Draw(frame, draw);
    EXPECT_EQ(At(frame, 160, 120), 0x14145Cu);
}

TEST_F(LitSquare, LaterDrawsMeetTheEarliersDepth)
{
    // A second square behind the first, drawn after it, stays hidden; one
    // in front covers it.
    RefFrame frame = RefRast_Clear(320, 240, 0xFF000000);
    RefRast_Draw(frame, draw);
    RefDraw behind = draw;
    behind.world[3][2] = 7;
    behind.state.render[28] = 0;
    RefRast_Draw(frame, behind);
    EXPECT_EQ(At(frame, 160, 120), 0x9F747Cu);
    RefDraw before = behind;
    before.world[3][2] = 5;
    RefRast_Draw(frame, before);
    EXPECT_EQ(At(frame, 160, 120), 0xFFB953u);
}

// A 2D interface's triangle with z left unset (NaN): under a projection
// whose z row is 0 the zero elements take nothing from z and it is drawn;
// under one that reads z it is lost.
TEST(UnsetDepth, ZeroElementsTakeNothingFromIt)
{
    struct ColourVertex {
        float x, y, z;
        uint32_t colour;
    };
    const float unset = std::nanf("");
    const ColourVertex triangle[3] = {{-1, -1, unset, 0xFF20C040}, {-1, 3, unset, 0xFF20C040},
                                      {3, -1, unset, 0xFF20C040}};
    RefDraw draw;
    draw.state = RefRast_DeviceDefaults();
    draw.state.render[137] = 0; // LIGHTING
    draw.state.render[22] = 1;  // CULLMODE: none
    draw.state.stage[1] = 3;    // COLOROP: SELECTARG2, the diffuse colour
    draw.state.stage[4] = 3;    // ALPHAOP
    draw.fvf = 0x002 | 0x040;   // XYZ | DIFFUSE
    draw.primitive = 4;         // list
    draw.primitives = 1;
    draw.vertices = triangle;
    draw.vertexCount = 3;
    struct Case {
        double zRow, depthFromW;
        uint32_t centre;
    };
    for (const Case& c : {Case{0, 0.5, 0xFF20C040u}, Case{1, 0, 0xFF000000u}}) {
        SCOPED_TRACE(c.zRow);
        draw.projection[2][2] = c.zRow;
        draw.projection[3][2] = c.depthFromW;
        RefFrame frame = RefRast_Clear(64, 64, 0xFF000000);
        RefRast_Draw(frame, draw);
        EXPECT_EQ(frame.pixels[32 * 64 + 32], c.centre);
    }
}

// Frames of the demo, damaged; the comparison must catch each damage
// beyond the tolerance and let through what lies within it.
TEST(DemoFrameComparison, CatchesWhatAFaultyRuntimeWouldDraw)
{
    const RefFrame reference = RefRast_DrawDemo(5);
    auto covered = [&](size_t at, int first, int last) {
        return reference.coverage[at] >= first && reference.coverage[at] <= last;
    };
    auto shade = [](uint32_t p, int by) {
        uint32_t out = p & 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8)
            out |= (uint32_t)std::clamp((int)(p >> shift & 0xFF) + by, 0, 255) << shift;
        return out;
    };
    // The cube is the first 12 primitives, the pyramid the next 6, the
    // overlay the last 2.
    struct Case {
        const char* name;
        bool passes;
        std::function<void(std::vector<uint32_t>&)> damage;
    };
    const Case cases[] = {
        {"as drawn", true, [](std::vector<uint32_t>&) {}},
        {"every object's colour 3/255 off", true,
         [&](std::vector<uint32_t>& f) {
             for (size_t at = 0; at < f.size(); ++at)
                 if (covered(at, 1, 20))
                     f[at] = shade(f[at], 3);
         }},
        {"the cube's lighting 6/255 dark", false,
         [&](std::vector<uint32_t>& f) {
             for (size_t at = 0; at < f.size(); ++at)
                 if (covered(at, 1, 12))
                     f[at] = shade(f[at], -6);
         }},
        {"the pyramid missing", false,
         [&](std::vector<uint32_t>& f) {
             for (size_t at = 0; at < f.size(); ++at)
                 if (covered(at, 13, 18))
                     f[at] = reference.clear;
         }},
        {"the overlay opaque", false,
         [&](std::vector<uint32_t>& f) {
             for (size_t at = 0; at < f.size(); ++at)
                 if (covered(at, 19, 20))
                     f[at] = 0xFFF0E8C0u;
         }},
        {"everything a pixel to the right", false,
         [&](std::vector<uint32_t>& f) {
             for (int y = 0; y < reference.height; ++y)
                 for (int x = reference.width - 1; x > 0; --x)
                     f[(size_t)y * reference.width + x] = f[(size_t)y * reference.width + x - 1];
         }},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> frame = reference.pixels;
        c.damage(frame);
        EXPECT_EQ(RefRast_Compare(frame, reference, 3, 0x00FFFFFF).Passed(), c.passes) << c.name;
    }
}

// The bounds where an implementation has a choice (mip levels, sample
// positions near texel edges) must not swallow the comparison: most of
// what the demo covers is held to within a few steps of the reference.
TEST(DemoFrameComparison, LeavesFewPixelsToAChoice)
{
    for (unsigned number : {0u, 7u, 40u}) {
        const RefFrame frame = RefRast_DrawDemo(number);
        int covered = 0, chosen = 0;
        for (size_t at = 0; at < frame.pixels.size(); ++at) {
            covered += frame.coverage[at] != 0;
            chosen += RefRast_ChannelDifference(frame.lowest[at], frame.highest[at], 0x00FFFFFF) > 16;
        }
        EXPECT_GT(covered, 5000) << number;
        EXPECT_LT(chosen * 6, covered) << number;
    }
}

}  // namespace
