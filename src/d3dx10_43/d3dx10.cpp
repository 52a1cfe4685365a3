/*
 * Converts between float and IEEE half precision by operating on the bit patterns, and provides a
 * few D3DX math helpers: projecting a point to a viewport, building an off-center perspective
 * matrix, and building and intersecting planes. The array converters call the single-value ones
 * for each element. Every Direct3D 10 creator, saver and image query goes through Unavailable,
 * which logs, sets any output pointer it was given to null, and returns E_NOTIMPL.
 */
#include "d3dx10_43/d3dx10.h"

#include "common/logging.h"
#include "common/winerror.h"

#include <cstring>

namespace {

std::uint32_t Bits(float value)
{
    std::uint32_t bits;
    // memcpy reads the float's bytes as an integer without breaking the strict aliasing rules that
    // a pointer cast would.
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float FromBits(std::uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// v (w = 1) through a row-major matrix; a null matrix is the identity.
void Transform(const D3DMATRIX* matrix, const float in[4], float out[4])
{
    if (!matrix) {
        std::memcpy(out, in, 4 * sizeof(float));
        return;
    }
    // The input is a row vector multiplied by the matrix, so a translation in row 3 is applied
    // through w = 1. For example, with the identity plus m[3][0] = 5, the point (1,2,3,1) comes
    // out with x = 6.
    for (int column = 0; column < 4; ++column) {
        out[column] = in[0] * matrix->m[0][column] + in[1] * matrix->m[1][column] + in[2] * matrix->m[2][column]
                      + in[3] * matrix->m[3][column];
    }
}

// What a creator of Direct3D 10 objects answers: there is no Direct3D 10
// device for them to belong to.
HRESULT Unavailable(const char* function, void** object, void** errors, HRESULT* result)
{
    // Each output is written only when its pointer is non-null. *result receives the same
    // E_NOTIMPL that is returned.
    Qin_Log(QIN_LOG_WARNING, "%s: no Direct3D 10 objects are made here", function);
    if (object)
        *object = nullptr;
    if (errors)
        *errors = nullptr;
    if (result)
        *result = E_NOTIMPL;
    return E_NOTIMPL;
}

} // namespace

std::uint16_t D3DX10_FloatToHalf(float value)
{
    std::uint32_t bits = Bits(value);
    // The sign moves from bit 31 to bit 15, and magnitude keeps the remaining 31 bits for the
    // range checks below.
    std::uint16_t sign = static_cast<std::uint16_t>((bits >> 16) & 0x8000);
    std::uint32_t magnitude = bits & 0x7FFFFFFF;
    // Magnitudes above 0x7F800000 are NaNs. They become the quiet half NaN 0x7E00 with their sign,
    // and the payload is dropped.
    if (magnitude > 0x7F800000)
        return sign | 0x7E00;
    // 65520 and above round past the largest half, 65504.
    if (magnitude >= 0x477FF000)
        return sign | 0x7C00;
    // 0x38800000 is 2^-14, the smallest normal half. Shifting right by 13 cuts the mantissa from
    // 23 bits to 10, and the subtraction rebiases the exponent. For 1.0f (0x3F800000): 0x1FC00 -
    // 0x1C000 = 0x3C00, rest 0.
    if (magnitude >= 0x38800000) {
        std::uint32_t half = (magnitude >> 13) - ((127 - 15) << 10);
        std::uint32_t rest = magnitude & 0x1FFF;
        // Rounds to nearest with ties to even. A carry out of the mantissa moves correctly into
        // the exponent field.
        if (rest > 0x1000 || (rest == 0x1000 && (half & 1)))
            ++half;
        return static_cast<std::uint16_t>(sign | half);
    }
    // Below the smallest normal half: a multiple of 2^-24.
    std::uint32_t exponent = magnitude >> 23;
    // A float exponent of 0 means zero or a float denormal, far below any half denormal, so only
    // the sign remains.
    if (exponent == 0)
        return sign;
    std::uint32_t mantissa = (magnitude & 0x7FFFFF) | 0x800000;
    // The value is mantissa × 2^(exponent-150), so in units of 2^-24 it is mantissa >> (126 -
    // exponent). For exponent 112 (2^-15), 0x800000 >> 14 = 0x200. Since the exponent here is at
    // most 112, shift is at least 14.
    std::uint32_t shift = 126 - exponent;
    // With shift 24 the value lies in [2^-25, 2^-24) and can still round up to 1. Anything smaller
    // rounds to zero.
    if (shift > 24)
        return sign;
    std::uint32_t half = mantissa >> shift;
    std::uint32_t rest = mantissa & ((1u << shift) - 1);
    std::uint32_t midpoint = 1u << (shift - 1);
    // Same ties-to-even rule as for normals. Rounding up to 0x400 gives the smallest normal half.
    if (rest > midpoint || (rest == midpoint && (half & 1)))
        ++half;
    return static_cast<std::uint16_t>(sign | half);
}

float D3DX10_HalfToFloat(std::uint16_t half)
{
    std::uint32_t sign = std::uint32_t(half & 0x8000) << 16;
    std::uint32_t exponent = (half >> 10) & 0x1F;
    std::uint32_t mantissa = half & 0x3FF;
    // Infinity or NaN; shifting the mantissa up keeps a NaN's payload bits.
    if (exponent == 0x1F)
        return FromBits(sign | 0x7F800000 | (mantissa << 13));
    if (exponent != 0)
        return FromBits(sign | ((exponent + 127 - 15) << 23) | (mantissa << 13));
    // Denormal halves are mantissa × 2^-24, exact in single precision.
    float value = static_cast<float>(mantissa) * FromBits(0x33800000);
    // Negating rather than or-ing in the sign still turns a zero mantissa with the sign set into
    // -0.0f.
    return sign ? -value : value;
}

D3DVECTOR* WINAPI Qin_D3DXVec3Project(D3DVECTOR* out, const D3DVECTOR* v, const D3DX10_VIEWPORT* viewport,
                                      const D3DMATRIX* projection, const D3DMATRIX* view, const D3DMATRIX* world)
{
    if (!out || !v || !viewport)
        return nullptr;
    float point[4] = {v->x, v->y, v->z, 1.0f};
    float inWorld[4];
    float inView[4];
    float projected[4];
    // Each matrix is applied in turn (world, then view, then projection), and a null one passes
    // the point through unchanged.
    Transform(world, point, inWorld);
    Transform(view, inWorld, inView);
    Transform(projection, inView, projected);
    float x = projected[0] / projected[3];
    float y = projected[1] / projected[3];
    float z = projected[2] / projected[3];
    // Clip-space x in [-1,1] maps to [TopLeftX, TopLeftX + Width]; y is flipped so +1 lands at
    // TopLeftY. For example, with width 800 and x = 0, out->x is 400.
    out->x = static_cast<float>(viewport->TopLeftX) + static_cast<float>(viewport->Width) * (1.0f + x) / 2.0f;
    out->y = static_cast<float>(viewport->TopLeftY) + static_cast<float>(viewport->Height) * (1.0f - y) / 2.0f;
    // Depth in [0,1] is scaled into [MinDepth, MaxDepth].
    out->z = viewport->MinDepth + z * (viewport->MaxDepth - viewport->MinDepth);
    return out;
}

D3DMATRIX* WINAPI Qin_D3DXMatrixPerspectiveOffCenterLH(D3DMATRIX* out, float l, float r, float b, float t,
                                                       float zn, float zf)
{
    if (!out)
        return nullptr;
    // The memset zeroes every element that is not set below, including m[3][3].
    std::memset(out, 0, sizeof *out);
    // Example: l=-1, r=1, b=-1, t=1, zn=1, zf=101 gives m00 = m11 = 1, m22 = 1.01 and m32 = -1.01.
    // A point at z=1 then maps to depth 0/1 and one at z=101 to 101/101, which is 1.
    out->m[0][0] = 2.0f * zn / (r - l);
    out->m[1][1] = -2.0f * zn / (b - t);
    out->m[2][0] = -(l + r) / (r - l);
    out->m[2][1] = (b + t) / (b - t);
    out->m[2][2] = zf / (zf - zn);
    out->m[2][3] = 1.0f;
    out->m[3][2] = -(zn * zf) / (zf - zn);
    return out;
}

float* WINAPI Qin_D3DXFloat16To32Array(float* out, const WORD* in, UINT count)
{
    // A null input is allowed only when count is 0; then out is returned untouched.
    if (!out || (!in && count))
        return nullptr;
    for (UINT i = 0; i < count; ++i)
        out[i] = D3DX10_HalfToFloat(in[i]);
    return out;
}

WORD* WINAPI Qin_D3DXFloat32To16Array(WORD* out, const float* in, UINT count)
{
    if (!out || (!in && count))
        return nullptr;
    for (UINT i = 0; i < count; ++i)
        out[i] = D3DX10_FloatToHalf(in[i]);
    return out;
}

D3DXPLANE_QIN* WINAPI Qin_D3DXPlaneFromPointNormal(D3DXPLANE_QIN* out, const D3DVECTOR* point,
                                                   const D3DVECTOR* normal)
{
    if (!out || !point || !normal)
        return nullptr;
    // The normal is used as given, not normalized, and d makes the point satisfy ax+by+cz+d = 0.
    // For example, normal (0,0,1) through (0,0,5) gives d = -5.
    out->a = normal->x;
    out->b = normal->y;
    out->c = normal->z;
    out->d = -(point->x * normal->x + point->y * normal->y + point->z * normal->z);
    return out;
}

D3DVECTOR* WINAPI Qin_D3DXPlaneIntersectLine(D3DVECTOR* out, const D3DXPLANE_QIN* plane, const D3DVECTOR* v1,
                                             const D3DVECTOR* v2)
{
    if (!out || !plane || !v1 || !v2)
        return nullptr;
    float dx = v2->x - v1->x;
    float dy = v2->y - v1->y;
    float dz = v2->z - v1->z;
    float along = plane->a * dx + plane->b * dy + plane->c * dz;
    // A line parallel to the plane meets it nowhere (or everywhere).
    if (along == 0.0f)
        return nullptr;
    // t solves the plane equation along v1 + t(v2 - v1) and is not clamped, so the point may lie
    // outside the segment. For plane (0,0,1,-5) with z going from 0 to 10: along = 10 and t = 0.5,
    // so z = 5.
    float t = -(plane->a * v1->x + plane->b * v1->y + plane->c * v1->z + plane->d) / along;
    out->x = v1->x + t * dx;
    out->y = v1->y + t * dy;
    out->z = v1->z + t * dz;
    return out;
}

HRESULT WINAPI Qin_D3DX10CreateEffectPoolFromFileA(LPCSTR, const void*, void*, LPCSTR, UINT, UINT, void*, void*,
                                                   void** pool, void** errors, HRESULT* result)
{
    // The pool and error outputs come back null with E_NOTIMPL.
    return Unavailable("D3DX10CreateEffectPoolFromFileA", pool, errors, result);
}

HRESULT WINAPI Qin_D3DX10CreateEffectPoolFromFileW(LPCWSTR, const void*, void*, LPCSTR, UINT, UINT, void*, void*,
                                                   void** pool, void** errors, HRESULT* result)
{
    return Unavailable("D3DX10CreateEffectPoolFromFileW", pool, errors, result);
}

HRESULT WINAPI Qin_D3DX10SaveTextureToFileA(void*, UINT, LPCSTR)
{
    // There is no output object, so only the log line and E_NOTIMPL result.
    return Unavailable("D3DX10SaveTextureToFileA", nullptr, nullptr, nullptr);
}

HRESULT WINAPI Qin_D3DX10SaveTextureToFileW(void*, UINT, LPCWSTR)
{
    return Unavailable("D3DX10SaveTextureToFileW", nullptr, nullptr, nullptr);
}

HRESULT WINAPI Qin_D3DX10CreateTextureFromMemory(void*, const void*, SIZE_T, void*, void*, void** texture,
                                                 HRESULT* result)
{
    return Unavailable("D3DX10CreateTextureFromMemory", texture, nullptr, result);
}

HRESULT WINAPI Qin_D3DX10GetImageInfoFromMemory(const void*, SIZE_T, void*, void*, HRESULT* result)
{
    // Only *result is set, also to E_NOTIMPL.
    return Unavailable("D3DX10GetImageInfoFromMemory", nullptr, nullptr, result);
}

HRESULT WINAPI Qin_D3DX10CreateShaderResourceViewFromMemory(void*, const void*, SIZE_T, void*, void*, void** view,
                                                            HRESULT* result)
{
    return Unavailable("D3DX10CreateShaderResourceViewFromMemory", view, nullptr, result);
}

HRESULT WINAPI Qin_D3DX10CreateShaderResourceViewFromFileA(void*, LPCSTR, void*, void*, void** view,
                                                           HRESULT* result)
{
    return Unavailable("D3DX10CreateShaderResourceViewFromFileA", view, nullptr, result);
}

HRESULT WINAPI Qin_D3DX10CreateShaderResourceViewFromFileW(void*, LPCWSTR, void*, void*, void** view,
                                                           HRESULT* result)
{
    return Unavailable("D3DX10CreateShaderResourceViewFromFileW", view, nullptr, result);
}

HRESULT WINAPI Qin_D3DX10CreateEffectFromMemory(const void*, SIZE_T, LPCSTR, const void*, void*, LPCSTR, UINT, UINT,
                                                void*, void*, void*, void** effect, void** errors, HRESULT* result)
{
    // The effect and error buffer come back null.
    return Unavailable("D3DX10CreateEffectFromMemory", effect, errors, result);
}

HRESULT WINAPI Qin_D3DX10CreateEffectPoolFromMemory(const void*, SIZE_T, LPCSTR, const void*, void*, LPCSTR, UINT,
                                                    UINT, void*, void*, void** pool, void** errors, HRESULT* result)
{
    return Unavailable("D3DX10CreateEffectPoolFromMemory", pool, errors, result);
}

HRESULT WINAPI Qin_D3DX10CreateFontIndirectA(void*, const void*, void** font)
{
    // Only the font pointer is cleared.
    return Unavailable("D3DX10CreateFontIndirectA", font, nullptr, nullptr);
}

HRESULT WINAPI Qin_D3DX10CreateFontIndirectW(void*, const void*, void** font)
{
    return Unavailable("D3DX10CreateFontIndirectW", font, nullptr, nullptr);
}

HRESULT WINAPI Qin_D3DX10CreateEffectFromFileA(LPCSTR, const void*, void*, LPCSTR, UINT, UINT, void*, void*, void*,
                                               void** effect, void** errors, HRESULT* result)
{
    return Unavailable("D3DX10CreateEffectFromFileA", effect, errors, result);
}

HRESULT WINAPI Qin_D3DX10CreateEffectFromFileW(LPCWSTR, const void*, void*, LPCSTR, UINT, UINT, void*, void*, void*,
                                               void** effect, void** errors, HRESULT* result)
{
    // Same answer as the A variant.
    return Unavailable("D3DX10CreateEffectFromFileW", effect, errors, result);
}
