// The IDirect3DDevice9 methods whose parts of the device come later
// (cursor, copies between surfaces, draws, vertex input, shaders and
// their constants). Each answers D3DERR_INVALIDCALL with a line naming
// it: a game learns at once that nothing was done, never S_OK over
// nothing.
#include "d3d9/device/direct3ddevice9.h"

#include "common/logging.h"

namespace {

HRESULT NotYet(const char* method)
{
    Qin_Log(QIN_LOG_WARNING, "IDirect3DDevice9::%s is not available in this runtime yet: D3DERR_INVALIDCALL",
            method);
    return D3DERR_INVALIDCALL;
}

// The out pointers of the refused creators and getters are cleared first.
template <typename T>
void ClearOut(T** out)
{
    if (out)
        *out = nullptr;
}

} // namespace

#define QIN_DEVICE9_LATER(name, ...) \
    HRESULT Direct3DDevice9Imp::name(__VA_ARGS__) { return NotYet(#name); }
#define QIN_DEVICE9_LATER_OUT(name, out, ...)   \
    HRESULT Direct3DDevice9Imp::name(__VA_ARGS__) \
    {                                             \
        ClearOut(out);                            \
        return NotYet(#name);                     \
    }

QIN_DEVICE9_LATER(SetCursorProperties, UINT, UINT, IDirect3DSurface9*)

void Direct3DDevice9Imp::SetCursorPosition(int, int, DWORD)
{
    NotYet("SetCursorPosition");
}

BOOL Direct3DDevice9Imp::ShowCursor(BOOL)
{
    NotYet("ShowCursor");
    return FALSE_;
}

QIN_DEVICE9_LATER(UpdateSurface, IDirect3DSurface9*, const RECT*, IDirect3DSurface9*, const POINT*)
QIN_DEVICE9_LATER(UpdateTexture, IDirect3DBaseTexture9*, IDirect3DBaseTexture9*)
QIN_DEVICE9_LATER(GetFrontBufferData, UINT, IDirect3DSurface9*)
QIN_DEVICE9_LATER(StretchRect, IDirect3DSurface9*, const RECT*, IDirect3DSurface9*, const RECT*,
                  D3DTEXTUREFILTERTYPE)
QIN_DEVICE9_LATER(ColorFill, IDirect3DSurface9*, const RECT*, D3DCOLOR)


QIN_DEVICE9_LATER(DrawPrimitive, D3DPRIMITIVETYPE, UINT, UINT)
QIN_DEVICE9_LATER(DrawIndexedPrimitive, D3DPRIMITIVETYPE, INT, UINT, UINT, UINT, UINT)
QIN_DEVICE9_LATER(DrawPrimitiveUP, D3DPRIMITIVETYPE, UINT, const void*, UINT)
QIN_DEVICE9_LATER(DrawIndexedPrimitiveUP, D3DPRIMITIVETYPE, UINT, UINT, UINT, const void*, D3DFORMAT, const void*,
                  UINT)
QIN_DEVICE9_LATER(ProcessVertices, UINT, UINT, UINT, IDirect3DVertexBuffer9*, IDirect3DVertexDeclaration9*, DWORD)
QIN_DEVICE9_LATER(SetVertexDeclaration, IDirect3DVertexDeclaration9*)
QIN_DEVICE9_LATER_OUT(GetVertexDeclaration, ppDecl, IDirect3DVertexDeclaration9** ppDecl)
QIN_DEVICE9_LATER(SetFVF, DWORD)
QIN_DEVICE9_LATER(GetFVF, DWORD*)
QIN_DEVICE9_LATER(SetVertexShader, IDirect3DVertexShader9*)
QIN_DEVICE9_LATER_OUT(GetVertexShader, ppShader, IDirect3DVertexShader9** ppShader)
QIN_DEVICE9_LATER(SetVertexShaderConstantF, UINT, const float*, UINT)
QIN_DEVICE9_LATER(GetVertexShaderConstantF, UINT, float*, UINT)
QIN_DEVICE9_LATER(SetVertexShaderConstantI, UINT, const int*, UINT)
QIN_DEVICE9_LATER(GetVertexShaderConstantI, UINT, int*, UINT)
QIN_DEVICE9_LATER(SetVertexShaderConstantB, UINT, const BOOL*, UINT)
QIN_DEVICE9_LATER(GetVertexShaderConstantB, UINT, BOOL*, UINT)
QIN_DEVICE9_LATER(SetStreamSource, UINT, IDirect3DVertexBuffer9*, UINT, UINT)
QIN_DEVICE9_LATER_OUT(GetStreamSource, ppStreamData, UINT, IDirect3DVertexBuffer9** ppStreamData, UINT*, UINT*)
QIN_DEVICE9_LATER(SetStreamSourceFreq, UINT, UINT)
QIN_DEVICE9_LATER(GetStreamSourceFreq, UINT, UINT*)
QIN_DEVICE9_LATER(SetIndices, IDirect3DIndexBuffer9*)
QIN_DEVICE9_LATER_OUT(GetIndices, ppIndexData, IDirect3DIndexBuffer9** ppIndexData)
QIN_DEVICE9_LATER(SetPixelShader, IDirect3DPixelShader9*)
QIN_DEVICE9_LATER_OUT(GetPixelShader, ppShader, IDirect3DPixelShader9** ppShader)
QIN_DEVICE9_LATER(SetPixelShaderConstantF, UINT, const float*, UINT)
QIN_DEVICE9_LATER(GetPixelShaderConstantF, UINT, float*, UINT)
QIN_DEVICE9_LATER(SetPixelShaderConstantI, UINT, const int*, UINT)
QIN_DEVICE9_LATER(GetPixelShaderConstantI, UINT, int*, UINT)
QIN_DEVICE9_LATER(SetPixelShaderConstantB, UINT, const BOOL*, UINT)
QIN_DEVICE9_LATER(GetPixelShaderConstantB, UINT, BOOL*, UINT)
QIN_DEVICE9_LATER(DrawRectPatch, UINT, const float*, const D3DRECTPATCH_INFO*)
QIN_DEVICE9_LATER(DrawTriPatch, UINT, const float*, const D3DTRIPATCH_INFO*)
QIN_DEVICE9_LATER(DeletePatch, UINT)
