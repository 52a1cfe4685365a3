/*
 * Translates Direct3D 9 state values into OpenGL enumerants and floats for the device's setters.
 * The comparison, blend-factor, blend-op and stencil-op lookups read 1-based tables through one
 * shared helper, while address modes, fog scale, colours and matrix products are computed
 * directly. Nothing here keeps state, and each function reads only its arguments.
 */
#include "d3d9/device/deviceGLValues.h"

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

// Marks a table entry that has no OpenGL counterpart, and Look answers false for it.
constexpr GLenum kNoTranslation = 0xFFFFFFFF;

} // namespace

D3DLIGHT9 D3D9_DefaultLight()
{
    D3DLIGHT9 light = {};
    light.Type = 3; // D3DLIGHT_DIRECTIONAL
    light.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
    light.Direction = {0.0f, 0.0f, 1.0f};
    return light;
}

namespace {

// The Direct3D enumerations here start at 1, so value v reads table[v - 1]. In the comparison
// table 4 gives GL_LEQUAL, while 0 or 9 answer false and leave *gl untouched.
template <size_t N>
bool Look(const GLenum (&table)[N], DWORD value, GLenum* gl)
{
    if (value < 1 || value > N || table[value - 1] == kNoTranslation)
        return false;
    *gl = table[value - 1];
    return true;
}

} // namespace

bool D3D9_ComparisonToGL(DWORD d3dCompare, GLenum* gl)
{
    static constexpr GLenum kTable[] = {GL_NEVER,   GL_LESS,     GL_EQUAL,  GL_LEQUAL,
                                        GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return Look(kTable, d3dCompare, gl);
}

bool D3D9_BlendFactorToGL(DWORD d3dBlend, GLenum* gl)
{
    static constexpr GLenum kTable[] = {GL_ZERO,
                                        GL_ONE,
                                        GL_SRC_COLOR,
                                        GL_ONE_MINUS_SRC_COLOR,
                                        GL_SRC_ALPHA,
                                        GL_ONE_MINUS_SRC_ALPHA,
                                        GL_DST_ALPHA,
                                        GL_ONE_MINUS_DST_ALPHA,
                                        GL_DST_COLOR,
                                        GL_ONE_MINUS_DST_COLOR,
                                        GL_SRC_ALPHA_SATURATE,
                                        kNoTranslation, // BOTHSRCALPHA
                                        kNoTranslation, // BOTHINVSRCALPHA
                                        GL_CONSTANT_COLOR,
                                        GL_ONE_MINUS_CONSTANT_COLOR};
    return Look(kTable, d3dBlend, gl);
}

bool D3D9_BlendOpToGL(DWORD d3dBlendOp, GLenum* gl)
{
    static constexpr GLenum kTable[] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX};
    return Look(kTable, d3dBlendOp, gl);
}

bool D3D9_StencilOpToGL(DWORD d3dStencilOp, GLenum* gl)
{
    static constexpr GLenum kTable[] = {GL_KEEP, GL_ZERO,   GL_REPLACE,   GL_INCR,
                                        GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
    return Look(kTable, d3dStencilOp, gl);
}

GLenum D3D9_TextureAddressToGL(DWORD d3dAddress, bool mirrorOnce)
{
    switch (d3dAddress) {
    case 2: return GL_MIRRORED_REPEAT; // core since OpenGL 1.4
    case 3: return GL_CLAMP_TO_EDGE;
    case 4: return GL_CLAMP_TO_BORDER;
    // Without clamp-once support, mirror-once falls back to plain repeat, as does any unknown
    // mode.
    case 5: return mirrorOnce ? GL_MIRROR_CLAMP_TO_EDGE : GL_REPEAT;
    default: return GL_REPEAT;
    }
}

D3DMATRIX D3D9_MultiplyMatrices(const D3DMATRIX& left, const D3DMATRIX& right)
{
    // A row of the product is the left row's weights over the right rows,
    // four columns at once; each sum in the same order as one at a time, so
    // the results are the same bits. Draws with a new world make two.
    typedef float Row __attribute__((vector_size(16)));
    Row rows[4];
    // The copy uses memcpy, not a cast, because the vector type wants a 16-byte alignment that the
    // matrix's floats need not have.
    std::memcpy(rows, right.m, sizeof rows);
    D3DMATRIX product;
    for (int row = 0; row < 4; ++row) {
        const float* weights = left.m[row];
        Row sum = Row{0.0f, 0.0f, 0.0f, 0.0f} + weights[0] * rows[0];
        sum += weights[1] * rows[1];
        sum += weights[2] * rows[2];
        sum += weights[3] * rows[3];
        std::memcpy(product.m[row], &sum, sizeof sum);
    }
    return product;
}

float D3D9_FogScale(float start, float end)
{
    // Equal start and end, say both 10, give 1/0 = +infinity, which is clamped here to FLT_MAX. A
    // NaN scale is clamped too, with its sign bit picking the side.
    float scale = 1.0f / (end - start);
    if (!std::isfinite(scale))
        scale = std::signbit(scale) ? -FLT_MAX : FLT_MAX;
    return scale;
}

void D3D9_ColorToFloats(DWORD color, float out[4])
{
    // The bytes sit as alpha, red, green, blue from the top, so 0x80FF0000 gives {1, 0, 0,
    // 128/255}.
    out[0] = float((color >> 16) & 0xFF) / 255.0f;
    out[1] = float((color >> 8) & 0xFF) / 255.0f;
    out[2] = float(color & 0xFF) / 255.0f;
    out[3] = float((color >> 24) & 0xFF) / 255.0f;
}
