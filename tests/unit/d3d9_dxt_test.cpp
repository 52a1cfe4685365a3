// Block-compressed levels on the lane's real contexts: hand-made DXT1 and
// DXT5 blocks with known endpoints, uploaded through a surface and read
// back decompressed by OpenGL, show the colours the block format says.
#include "d3d9_dxt_blocks.h"
#include "d3d9_gl_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

using d3dtest::Rgba;
using d3dtest::TestDevice;
using d3dtest::TestTexture;

void Put16(uint8_t* at, uint16_t value)
{
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}

// Texel i takes colour index i % 4.
constexpr uint8_t kEveryColourIndex = 0xE4;

// Alpha indices 0-7 twice over the block's 16 texels.
void PutAlphaIndices(uint8_t* block)
{
    uint64_t bits = 0;
    for (int texel = 0; texel < 16; ++texel)
        bits |= uint64_t(texel % 8) << (3 * texel);
    for (int i = 0; i < 6; ++i)
        block[2 + i] = uint8_t(bits >> (8 * i));
}

TEST(D3D9GL, HandMadeBlocksShowTheColoursOfTheBlockFormat)
{
    TestDevice device;
    if (!device.contexts->Capabilities()->s3tc)
        GTEST_SKIP() << "no S3TC on this context";
    struct Case {
        const char* name;
        D3DFORMAT format;
        // Two blocks side by side, and the colours of texels 0 to 3 of each
        // (every index once), worked out by hand from the endpoints.
        uint8_t blocks[32];
        Rgba expected[2][4];
    };
    Case cases[2] = {};
    {
        // Red over blue: four colours. Black under grey: three colours and
        // transparent black.
        Case& dxt1 = cases[0];
        dxt1.name = "DXT1";
        dxt1.format = D3DFMT_DXT1;
        Put16(dxt1.blocks, 0xF800);
        Put16(dxt1.blocks + 2, 0x001F);
        std::memset(dxt1.blocks + 4, kEveryColourIndex, 4);
        Put16(dxt1.blocks + 8, 0x0000);
        Put16(dxt1.blocks + 10, 0x8410);
        std::memset(dxt1.blocks + 12, kEveryColourIndex, 4);
        const Rgba first[4] = {{255, 0, 0, 255}, {0, 0, 255, 255}, {170, 0, 85, 255}, {85, 0, 170, 255}};
        const Rgba second[4] = {{0, 0, 0, 255}, {132, 130, 132, 255}, {66, 65, 66, 255}, {0, 0, 0, 0}};
        std::memcpy(dxt1.expected[0], first, sizeof(first));
        std::memcpy(dxt1.expected[1], second, sizeof(second));
    }
    {
        // Eight alphas between 210 and 14, then six between 0 and 250 with
        // 0 and 255; green towards white, always four colours.
        Case& dxt5 = cases[1];
        dxt5.name = "DXT5";
        dxt5.format = D3DFMT_DXT5;
        for (int block = 0; block < 2; ++block) {
            uint8_t* at = dxt5.blocks + 16 * block;
            at[0] = block == 0 ? 210 : 0;
            at[1] = block == 0 ? 14 : 250;
            PutAlphaIndices(at);
            Put16(at + 8, 0x07E0);
            Put16(at + 10, 0xFFFF);
            std::memset(at + 12, kEveryColourIndex, 4);
        }
        const Rgba first[4] = {{0, 255, 0, 210}, {255, 255, 255, 14}, {85, 255, 85, 182}, {170, 255, 170, 154}};
        const Rgba second[4] = {{0, 255, 0, 0}, {255, 255, 255, 250}, {85, 255, 85, 50}, {170, 255, 170, 100}};
        std::memcpy(dxt5.expected[0], first, sizeof(first));
        std::memcpy(dxt5.expected[1], second, sizeof(second));
    }
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        TestTexture texture(device, 8, 1, test.format, D3DPOOL_MANAGED);
        ASSERT_EQ(texture.made, S_OK);
        Direct3DSurface9Imp& level = texture[0];
        // Level 0 of an 8x8 texture: the blocks go in its first block row.
        D3DLOCKED_RECT locked = {};
        const RECT top = {0, 0, 8, 4};
        ASSERT_EQ(level.LockRect(&locked, &top, 0), S_OK);
        std::memcpy(locked.pBits, test.blocks, test.format == D3DFMT_DXT1 ? 16 : 32);
        ASSERT_EQ(level.UnlockRect(), S_OK);
        ASSERT_TRUE(level.EnsureOpenGLObjectDataIsCurrent(0));

        OpenGLContextCache& cache = device.Cache();
        cache.glBindTextureStage(GL_TEXTURE0, GL_TEXTURE_2D, texture.levels.OpenGLTexture(0));
        std::vector<Rgba> byOpenGL(64);
        cache.GL().GetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, byOpenGL.data());
        std::vector<Rgba> byHand = d3dtest::DecodeLevel(test.format, 8, 8, level.SurfaceData(),
                                                        int(level.Layout().pitch));
        for (int block = 0; block < 2; ++block)
            for (int texel = 0; texel < 4; ++texel)
                EXPECT_TRUE(byHand[size_t(block) * 4 + texel] == test.expected[block][texel])
                    << "the test's own decoding, block " << block << " texel " << texel;
        // Decoders may round the colours between the endpoints either way.
        auto near = [](const Rgba& a, const Rgba& b) {
            return std::abs(a.r - b.r) <= 1 && std::abs(a.g - b.g) <= 1 && std::abs(a.b - b.b) <= 1 &&
                   std::abs(a.a - b.a) <= 1;
        };
        for (size_t i = 0; i < byOpenGL.size(); ++i) {
            const Rgba& gl = byOpenGL[i];
            const Rgba& hand = byHand[i];
            ASSERT_TRUE(near(gl, hand)) << "texel " << i % 8 << "," << i / 8 << ": OpenGL " << int(gl.r) << " "
                                    << int(gl.g) << " " << int(gl.b) << " " << int(gl.a) << ", by hand "
                                    << int(hand.r) << " " << int(hand.g) << " " << int(hand.b) << " "
                                    << int(hand.a);
        }
    }
}

} // namespace
