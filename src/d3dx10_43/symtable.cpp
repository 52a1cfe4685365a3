// d3dx10_43.dll's exports.
#include "d3dx10_43/d3dx10.h"
#include "kernel32/loader/libtable.h"

// Twenty-one exports, none with an ordinal, closed by QIN_END_OF_EXPORTS. Six are the math and
// half-float helpers that compute results; the other fifteen answer E_NOTIMPL.
const Qin_ExportedSyms d3dx10_43_syms[] = {
    QIN_EXPORT(D3DX10CreateEffectPoolFromFileA),
    QIN_EXPORT(D3DX10CreateEffectPoolFromFileW),
    QIN_EXPORT(D3DX10SaveTextureToFileA),
    QIN_EXPORT(D3DX10SaveTextureToFileW),
    QIN_EXPORT(D3DX10CreateTextureFromMemory),
    QIN_EXPORT(D3DX10GetImageInfoFromMemory),
    QIN_EXPORT(D3DX10CreateShaderResourceViewFromMemory),
    QIN_EXPORT(D3DX10CreateShaderResourceViewFromFileA),
    QIN_EXPORT(D3DX10CreateShaderResourceViewFromFileW),
    QIN_EXPORT(D3DX10CreateEffectFromMemory),
    QIN_EXPORT(D3DX10CreateEffectPoolFromMemory),
    QIN_EXPORT(D3DXVec3Project),
    QIN_EXPORT(D3DXMatrixPerspectiveOffCenterLH),
    QIN_EXPORT(D3DX10CreateFontIndirectA),
    QIN_EXPORT(D3DX10CreateFontIndirectW),
    QIN_EXPORT(D3DXFloat16To32Array),
    QIN_EXPORT(D3DXFloat32To16Array),
    QIN_EXPORT(D3DXPlaneFromPointNormal),
    QIN_EXPORT(D3DX10CreateEffectFromFileA),
    QIN_EXPORT(D3DX10CreateEffectFromFileW),
    QIN_EXPORT(D3DXPlaneIntersectLine),
    QIN_END_OF_EXPORTS,
};
