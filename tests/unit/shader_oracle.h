// A CPU evaluator of shader byte code for tests, written from the public
// instruction semantics (not from the translator): straight-line
// arithmetic with source modifiers, swizzles, write masks, result shifts
// and saturation, the matrix macros, and texture loads, either from 1x1
// textures, whose every sample is their one texel, or through a sampling
// function the caller gives (the reference rasteriser's). Vertex programs
// give their outputs: oPos, oD#, oT# and model 3's o#.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using OracleVector = std::array<float, 4>;

struct OracleInputs {
    OracleVector constants[256] = {};
    OracleVector inputs[16] = {};    // v#: vertex attributes, or pixel colours
    OracleVector texcoords[8] = {};  // t#: pixel texture coordinates
    OracleVector texels[16] = {};    // the one texel of the texture of each sampler
    // When set, texture loads sample through it (sampler number, coordinate).
    std::function<OracleVector(unsigned, const OracleVector&)> sample;
};

struct OracleOutputs {
    OracleVector color = {};     // oC0 (r0 in pixel model 1)
    OracleVector diffuse = {};   // oD0
    OracleVector position = {};  // oPos (model 3: the o# its declaration names position)
    OracleVector colours[2] = {};   // oD#
    OracleVector outputs[12] = {};  // oT# below model 3, o# in it
    bool ok = false;
    std::string problem;         // an instruction the oracle cannot evaluate
};

OracleOutputs ShaderOracle_Run(const std::uint32_t* tokens, std::size_t count, const OracleInputs& inputs);
