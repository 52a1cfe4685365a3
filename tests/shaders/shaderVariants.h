// The variant keys each fixture is translated under in the GLSL checks:
// a few per fixture, enough to reach colour attributes, clip planes,
// sampler kinds and channel classes, fog modes and the alpha test.
#pragma once

#include "d3d9/shaders/shaderData.h"

#include <cstring>
#include <string>
#include <vector>

struct ShaderVariant {
    std::string name;
    Qin_AsmVertexShaderParameters vertex;
    FragmentShaderCompileArgs pixel;
};

inline FragmentShaderCompileArgs ShaderVariants_PixelKey(std::uint8_t kind = 1, std::uint8_t fog = 0xFF,
                                                         std::uint16_t alpha = 0)
{
    FragmentShaderCompileArgs args;
    std::memset(&args, 0, sizeof args);
    for (std::uint8_t& sampler : args.samplers)
        sampler = kind;
    args.fogMode = fog;
    args.alphaFunction = alpha;
    return args;
}

// The sampler kinds a fixture's name asks for (cube, volume, depth).
inline std::uint8_t ShaderVariants_KindFor(const std::string& fixture)
{
    if (fixture.find("texcube") != std::string::npos)
        return 2;
    if (fixture.find("texvolume") != std::string::npos)
        return 3;
    if (fixture.find("texdepth") != std::string::npos)
        return 5;
    return 1;
}

inline std::vector<ShaderVariant> ShaderVariants_For(const std::string& fixture, bool pixel, bool core)
{
    std::vector<ShaderVariant> variants;
    ShaderVariant base;
    std::memset(&base.vertex, 0, sizeof base.vertex);
    base.pixel = ShaderVariants_PixelKey(ShaderVariants_KindFor(fixture));
    if (pixel) {
        // texldl and texldd take the cube as sampler 1.
        if (fixture.find("texldl") != std::string::npos)
            base.pixel.samplers[1] = 2;
        base.name = "plain";
        variants.push_back(base);
        ShaderVariant fogged = base;
        fogged.name = "linearfog_alpha";
        fogged.pixel.fogMode = 3;
        fogged.pixel.alphaFunction = 0x0204;
        variants.push_back(fogged);
        ShaderVariant exp2fog = base;
        exp2fog.name = "exp2fog";
        exp2fog.pixel.fogMode = 2;
        variants.push_back(exp2fog);
        if (core) {
            ShaderVariant luminance = base;
            luminance.name = "luminance";
            for (std::uint8_t& sampler : luminance.pixel.samplers)
                sampler = std::uint8_t((sampler & 7) | (2 << 3));
            variants.push_back(luminance);
        }
        return variants;
    }
    base.name = "plain";
    variants.push_back(base);
    ShaderVariant colours = base;
    colours.name = "colours_clip";
    colours.vertex.colorCount = 2;
    colours.vertex.colors[0][0] = 10;
    colours.vertex.colors[0][1] = 0;
    colours.vertex.colors[1][0] = 10;
    colours.vertex.colors[1][1] = 1;
    colours.vertex.clipPlaneCount = core ? 2 : 0;
    variants.push_back(colours);
    return variants;
}

inline bool ShaderVariants_IsPixel(const unsigned* tokens)
{
    return (tokens[0] >> 16) == 0xFFFF;
}
