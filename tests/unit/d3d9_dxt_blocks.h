// Decoding S3TC blocks as the public block format describes them, so that
// the tests judge compressed levels by their colours: OpenGL may hand a
// level back re-encoded, in other bytes for the same picture.
#pragma once

#include "common/wind3d9.h"

#include <cstdint>
#include <vector>

namespace d3dtest {

struct Rgba {
    uint8_t r, g, b, a;
    bool operator==(const Rgba& other) const
    {
        return r == other.r && g == other.g && b == other.b && a == other.a;
    }
};

inline Rgba Expand565(uint16_t colour)
{
    unsigned r = colour >> 11, g = (colour >> 5) & 63, b = colour & 31;
    return Rgba{uint8_t(r << 3 | r >> 2), uint8_t(g << 2 | g >> 4), uint8_t(b << 3 | b >> 2), 255};
}

// The colour half of a block (a DXT1 block, or the last 8 bytes of a DXT3
// or DXT5 one, which always uses four colours).
inline void DecodeColours(const uint8_t* block, bool dxt1, Rgba out[16])
{
    uint16_t c0 = uint16_t(block[0] | block[1] << 8), c1 = uint16_t(block[2] | block[3] << 8);
    Rgba palette[4] = {Expand565(c0), Expand565(c1)};
    auto mix = [&](int w0, int w1, int total) {
        return Rgba{uint8_t((w0 * palette[0].r + w1 * palette[1].r) / total),
                    uint8_t((w0 * palette[0].g + w1 * palette[1].g) / total),
                    uint8_t((w0 * palette[0].b + w1 * palette[1].b) / total), 255};
    };
    if (!dxt1 || c0 > c1) {
        palette[2] = mix(2, 1, 3);
        palette[3] = mix(1, 2, 3);
    } else {
        palette[2] = mix(1, 1, 2);
        palette[3] = Rgba{0, 0, 0, 0};
    }
    uint32_t indices = uint32_t(block[4]) | uint32_t(block[5]) << 8 | uint32_t(block[6]) << 16 |
                       uint32_t(block[7]) << 24;
    for (int texel = 0; texel < 16; ++texel)
        out[texel] = palette[(indices >> (2 * texel)) & 3];
}

inline void DecodeDXT5Alpha(const uint8_t* block, Rgba out[16])
{
    int a0 = block[0], a1 = block[1];
    int alphas[8] = {a0, a1};
    if (a0 > a1) {
        for (int i = 1; i <= 6; ++i)
            alphas[1 + i] = ((7 - i) * a0 + i * a1) / 7;
    } else {
        for (int i = 1; i <= 4; ++i)
            alphas[1 + i] = ((5 - i) * a0 + i * a1) / 5;
        alphas[6] = 0;
        alphas[7] = 255;
    }
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i)
        bits |= uint64_t(block[2 + i]) << (8 * i);
    for (int texel = 0; texel < 16; ++texel)
        out[texel].a = uint8_t(alphas[(bits >> (3 * texel)) & 7]);
}

// A whole level of DXT1 or DXT5 blocks, `pitch` bytes a row of blocks,
// into Width x Height texels, rows top first.
inline std::vector<Rgba> DecodeLevel(D3DFORMAT format, int width, int height, const uint8_t* blocks, int pitch)
{
    bool dxt1 = format == D3DFMT_DXT1;
    int blockBytes = dxt1 ? 8 : 16;
    std::vector<Rgba> texels(size_t(width) * height);
    for (int by = 0; by * 4 < height; ++by) {
        for (int bx = 0; bx * 4 < width; ++bx) {
            const uint8_t* block = blocks + by * pitch + bx * blockBytes;
            Rgba decoded[16];
            DecodeColours(dxt1 ? block : block + 8, dxt1, decoded);
            if (!dxt1)
                DecodeDXT5Alpha(block, decoded);
            for (int texel = 0; texel < 16; ++texel) {
                int x = bx * 4 + texel % 4, y = by * 4 + texel / 4;
                if (x < width && y < height)
                    texels[size_t(y) * width + x] = decoded[texel];
            }
        }
    }
    return texels;
}

} // namespace d3dtest
