// Inside the translator: the state one instruction converter works on, the
// register and parameter naming the converters share, and the converters
// the opcode tables point at.
#pragma once

#include "d3d9/shaders/shaderData.h"

#include <cstdint>
#include <string>

struct ConversionState {
    Qin_ShaderData* shader;
    const ShaderInstructionInfo* info;
    std::uint32_t token;
    std::uint32_t dest;
    std::uint32_t destRelative;
    std::uint32_t predicate;
    std::uint32_t sources[4];
    std::uint32_t sourceRelative[4];
    TextBuffer* buffer;
    // A predicated instruction writes its result here, and the body pass
    // copies the selected components to the real destination.
    const char* destinationOverride;
};

// printf into a std::string, bounded by construction.
std::string Shader_Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

bool Shader_IsSingleComponent(std::uint32_t token);
// Returns true for a vertex input listed as a D3DCOLOR attribute.
bool GetRegisterName(ConversionState& state, std::uint32_t token, std::uint32_t relative, std::string* out);
// Name plus mask suffix; answers the effective write mask (bits 16-19).
std::uint32_t GenerateDestParamName(ConversionState& state, std::uint32_t token, std::uint32_t relative,
                                    std::string* name, std::string* suffix);
// The whole source expression under `componentMask`.
std::string GenerateSourceParamName(ConversionState& state, std::uint32_t token, std::uint32_t relative,
                                    std::uint32_t componentMask);
int Shader_MaskCount(std::uint32_t mask);
// "xyzw" letters of a write mask for the shader kind (rgba in pixel shaders).
std::string Shader_MaskSuffix(const Qin_ShaderData& shader, std::uint32_t mask);
extern const char* const ShiftInterpretations[16];
// The varying of a vs_3_0 output or ps_3_0 input whose usage travels whole
// in a varying of its own (normal, tangent, fog...).
std::string Shader_OwnVaryingName(std::uint32_t usage, std::uint32_t index);
bool Shader_TravelsInOwnVarying(std::uint32_t usage);

void convert_mov(ConversionState& state);
void convert_math(ConversionState& state);
void convert_dot(ConversionState& state);
void convert_matmul(ConversionState& state);
void convert_map2gl(ConversionState& state);
void convert_compare(ConversionState& state);
void convert_mad(ConversionState& state);
void convert_rcp(ConversionState& state);
void convert_rsq(ConversionState& state);
void convert_expp(ConversionState& state);
void convert_lit(ConversionState& state);
void convert_dst(ConversionState& state);
void convert_lrp(ConversionState& state);
void convert_pow(ConversionState& state);
void convert_cross(ConversionState& state);
void convert_sincos(ConversionState& state);
void convert_rep(ConversionState& state);
void convert_end(ConversionState& state);
void convert_if(ConversionState& state);
void convert_else(ConversionState& state);
void convert_loop(ConversionState& state);
void convert_ifc(ConversionState& state);
void convert_texldl(ConversionState& state);
void convert_breakc(ConversionState& state);
void convert_log(ConversionState& state);
void convert_cnd(ConversionState& state);
void convert_cmp(ConversionState& state);
void convert_dp2add(ConversionState& state);
void convert_texcoord(ConversionState& state);
void convert_texbem(ConversionState& state);
void convert_tex(ConversionState& state);
void convert_texreg2ar(ConversionState& state);
void convert_texreg2gb(ConversionState& state);
void convert_texm3x2pad(ConversionState& state);
void convert_texm3x2tex(ConversionState& state);
void convert_texm3x3pad(ConversionState& state);
void convert_texm3x3spec(ConversionState& state);
void convert_texm3x3vspec(ConversionState& state);
void convert_texm3x3tex(ConversionState& state);
void convert_texkill(ConversionState& state);
void convert_texldd(ConversionState& state);
void convert_setp(ConversionState& state);
void convert_break(ConversionState& state);
void convert_breakp(ConversionState& state);
