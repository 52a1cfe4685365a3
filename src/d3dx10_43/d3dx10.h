// d3dx10_43.dll: the few D3DX10 helpers games import. The math computes
// its documented results; nothing of Direct3D 10 exists here, so the
// creators make nothing and say so.
#pragma once

#include "common/wind3d9.h"
#include "common/wintypes.h"

#include <cstdint>

// Read by Qin_D3DXVec3Project: signed top-left corner, unsigned size, and the depth range as
// floats.
struct D3DX10_VIEWPORT {
    INT TopLeftX;
    INT TopLeftY;
    UINT Width;
    UINT Height;
    float MinDepth;
    float MaxDepth;
};
// Six 4-byte fields with no padding give 24 bytes, the layout that callers pass by pointer.
static_assert(sizeof(D3DX10_VIEWPORT) == 24);

// Holds the points with a·x + b·y + c·z + d = 0; (a, b, c) need not be unit length.
struct D3DXPLANE_QIN {
    float a, b, c, d;
};

// The conversions one value at a time: IEEE half precision, rounded to
// nearest even, overflow to infinity, NaN kept quiet with its sign.
std::uint16_t D3DX10_FloatToHalf(float value);
// Half infinities and NaN payloads carry over, and half denormals come out exact.
float D3DX10_HalfToFloat(std::uint16_t half);

// Returns out, or null if out, v or viewport is null; a null matrix counts as the identity.
D3DVECTOR* WINAPI Qin_D3DXVec3Project(D3DVECTOR* out, const D3DVECTOR* v, const D3DX10_VIEWPORT* viewport,
                                      const D3DMATRIX* projection, const D3DMATRIX* view, const D3DMATRIX* world);
// Left-handed, row-major, with depth mapped from zn..zf to 0..1; returns null for a null out.
D3DMATRIX* WINAPI Qin_D3DXMatrixPerspectiveOffCenterLH(D3DMATRIX* out, float l, float r, float b, float t,
                                                       float zn, float zf);
// Both array converters return null when out is null, or when in is null with a nonzero count.
float* WINAPI Qin_D3DXFloat16To32Array(float* out, const WORD* in, UINT count);
WORD* WINAPI Qin_D3DXFloat32To16Array(WORD* out, const float* in, UINT count);
D3DXPLANE_QIN* WINAPI Qin_D3DXPlaneFromPointNormal(D3DXPLANE_QIN* out, const D3DVECTOR* point,
                                                   const D3DVECTOR* normal);
// Returns null when the line runs parallel to the plane; the result may lie beyond v1 and v2.
D3DVECTOR* WINAPI Qin_D3DXPlaneIntersectLine(D3DVECTOR* out, const D3DXPLANE_QIN* plane, const D3DVECTOR* v1,
                                             const D3DVECTOR* v2);

// Each creator below logs, sets whichever output pointers it has to null, and returns E_NOTIMPL.
HRESULT WINAPI Qin_D3DX10CreateEffectPoolFromFileA(LPCSTR, const void*, void*, LPCSTR, UINT, UINT, void*, void*,
                                                   void** pool, void** errors, HRESULT* result);
HRESULT WINAPI Qin_D3DX10CreateEffectPoolFromFileW(LPCWSTR, const void*, void*, LPCSTR, UINT, UINT, void*, void*,
                                                   void** pool, void** errors, HRESULT* result);
// The savers and the font creators have no error-buffer output.
HRESULT WINAPI Qin_D3DX10SaveTextureToFileA(void*, UINT, LPCSTR);
HRESULT WINAPI Qin_D3DX10SaveTextureToFileW(void*, UINT, LPCWSTR);
HRESULT WINAPI Qin_D3DX10CreateTextureFromMemory(void*, const void*, SIZE_T, void*, void*, void** texture,
                                                 HRESULT* result);
HRESULT WINAPI Qin_D3DX10GetImageInfoFromMemory(const void*, SIZE_T, void*, void*, HRESULT* result);
HRESULT WINAPI Qin_D3DX10CreateShaderResourceViewFromMemory(void*, const void*, SIZE_T, void*, void*, void** view,
                                                            HRESULT* result);
HRESULT WINAPI Qin_D3DX10CreateShaderResourceViewFromFileA(void*, LPCSTR, void*, void*, void** view,
                                                           HRESULT* result);
HRESULT WINAPI Qin_D3DX10CreateShaderResourceViewFromFileW(void*, LPCWSTR, void*, void*, void** view,
                                                           HRESULT* result);
HRESULT WINAPI Qin_D3DX10CreateEffectFromMemory(const void*, SIZE_T, LPCSTR, const void*, void*, LPCSTR, UINT, UINT,
                                                void*, void*, void*, void** effect, void** errors, HRESULT* result);
HRESULT WINAPI Qin_D3DX10CreateEffectPoolFromMemory(const void*, SIZE_T, LPCSTR, const void*, void*, LPCSTR, UINT,
                                                    UINT, void*, void*, void** pool, void** errors,
                                                    HRESULT* result);
HRESULT WINAPI Qin_D3DX10CreateFontIndirectA(void*, const void*, void** font);
HRESULT WINAPI Qin_D3DX10CreateFontIndirectW(void*, const void*, void** font);
HRESULT WINAPI Qin_D3DX10CreateEffectFromFileA(LPCSTR, const void*, void*, LPCSTR, UINT, UINT, void*, void*, void*,
                                               void** effect, void** errors, HRESULT* result);
HRESULT WINAPI Qin_D3DX10CreateEffectFromFileW(LPCWSTR, const void*, void*, LPCSTR, UINT, UINT, void*, void*, void*,
                                               void** effect, void** errors, HRESULT* result);
