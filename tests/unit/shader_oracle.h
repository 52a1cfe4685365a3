// A CPU evaluator of shader byte code for tests, written from the public
// instruction semantics (not from the translator): straight-line
// arithmetic with source modifiers, swizzles, write masks, result shifts
// and saturation, and texture loads from 1x1 textures, whose every sample
// is their one texel.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

using OracleVector = std::array<float, 4>;

struct OracleInputs {
    OracleVector constants[32] = {};
    OracleVector inputs[16] = {};    // v#: vertex attributes, or pixel colours
    OracleVector texcoords[8] = {};  // t#: pixel texture coordinates
    OracleVector texels[16] = {};    // the one texel of the texture of each sampler
};

struct OracleOutputs {
    OracleVector color = {};     // oC0 (r0 in pixel model 1)
    OracleVector diffuse = {};   // oD0
    bool ok = false;
    std::string problem;         // an instruction the oracle cannot evaluate
};

OracleOutputs ShaderOracle_Run(const std::uint32_t* tokens, std::size_t count, const OracleInputs& inputs);
