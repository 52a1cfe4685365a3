// The Direct3D 8 device: each call turned into the Direct3D 9 device's.
// What Direct3D 8 has and Direct3D 9 lacks is settled here: render states
// that are gone, the base vertex index that travels with the index buffer,
// pixel-shader and state-block handles, and objects handed out once
// wrapped. The vertex-shader methods are in vertexShaders8.cpp.
#include "common/logging.h"
#include "d3d8/d3d8Classes.h"

#include <cstring>

namespace {

// Installed on the Direct3D 9 device by the constructor and called as that device dies, on
// whatever thread drops its last reference; the wrapper is taken out of the device registry before
// it is deleted, so the destructor's own Take then finds nothing and returns null.
void NotifyOfDeletion_Device(void* device9)
{
    D3D8_DestroyWrapperOf(D3D8Devices(), device9);
}

// Render states Direct3D 9 no longer has: kept at 0.
bool DroppedRenderState(DWORD state)
{
    // The listed states are swallowed by SetRenderState and answered with 0 by GetRenderState,
    // except that GetRenderState still asks Direct3D 9 about 165; any other state goes on to
    // Direct3D 9.
    switch (state) {
    case 10:  // D3DRS_LINEPATTERN
    case 30:  // D3DRS_ZVISIBLE
    case 40:  // D3DRS_EDGEANTIALIAS
    case 47:  // D3DRS_ZBIAS
    case 164: // D3DRS_PATCHSEGMENTS
    case 165: // D3DRS_DEBUGMONITORTOKEN
        return true;
    default: return false;
    }
}

// A state number kept apart from the dropped list: SetRenderState accepts any value for it without
// a warning, and GetRenderState reports 0.
constexpr DWORD kSoftwareVertexProcessing = 153;

// The argument checks in this file end here: the reason goes to the warning log and the caller
// sees D3DERR_INVALIDCALL, with no Direct3D 9 call made.
HRESULT Refuse(const char* why)
{
    Qin_Log(QIN_LOG_WARNING, "Direct3DDevice8: %s", why);
    return D3DERR_INVALIDCALL;
}

// Objects Direct3D 8 does not make here: nothing handed out.
template <class Out>
HRESULT NotAvailable(Out** out, const char* what)
{
    if (out)
        *out = nullptr;
    Qin_Log(QIN_LOG_WARNING, "Direct3DDevice8: %s are not available", what);
    return D3DERR_NOTAVAILABLE;
}

} // namespace

// After these two steps the Direct3D 9 device's death deletes this wrapper, and registry lookups
// by device9 find it; mD3D8 is kept to answer GetDirect3D.
Direct3DDevice8::Direct3DDevice8(IDirect3DDevice9* device9, Direct3D8* d3d8)
    : Direct3D8Wrapper("Direct3DDevice8", device9), mD3D8(d3d8)
{
    D3D9_Direct3DDevice9_SetDeletionNotification(device9, NotifyOfDeletion_Device);
    D3D8Devices().Insert(device9, this);
}

// The lambda takes auto because each registry holds its own wrapper type. Only wrappers whose
// Device() is this device are told to forget it, so none keeps a pointer to this freed object,
// while other devices' wrappers are left alone. Each ForEach holds its registry's lock for the
// whole walk.
Direct3DDevice8::~Direct3DDevice8()
{
    auto forget = [this](auto* resource) {
        if (resource->Device() == this)
            resource->ForgetDevice();
    };
    D3D8Surfaces().ForEach(forget);
    D3D8Textures().ForEach(forget);
    D3D8CubeTextures().ForEach(forget);
    D3D8VertexBuffers().ForEach(forget);
    D3D8IndexBuffers().ForEach(forget);
    // The shader records' Direct3D 9 objects went with the device.
    mVertexShaders.clear();
    // Returns null without effect when the deletion callback already removed the entry.
    D3D8Devices().Take(mObject9);
}

// Shared by every method that hands out a surface, so a Direct3D 9 surface handed out twice comes
// back as the same wrapper from the surface registry.
HRESULT Direct3DDevice8::WrapSurface(HRESULT result, IDirect3DSurface9* surface, IDirect3DSurface8** out)
{
    return D3D8_HandOut(result, D3D8Surfaces(), surface, this, out);
}

HRESULT WINAPI Direct3DDevice8::TestCooperativeLevel()
{
    return D3D9_Direct3DDevice9_TestCooperativeLevel(mObject9);
}

UINT WINAPI Direct3DDevice8::GetAvailableTextureMem()
{
    return D3D9_Direct3DDevice9_GetAvailableTextureMem(mObject9);
}

// The byte count is ignored and success reported; nothing is asked of Direct3D 9.
HRESULT WINAPI Direct3DDevice8::ResourceManagerDiscardBytes(DWORD)
{
    return S_OK;
}

HRESULT WINAPI Direct3DDevice8::GetDirect3D(IDirect3D8** out)
{
    if (!out)
        return Refuse("GetDirect3D without an out pointer");
    // The reference added here belongs to the caller, who releases it as with any COM out pointer.
    mD3D8->AddRef();
    *out = mD3D8;
    return S_OK;
}

HRESULT WINAPI Direct3DDevice8::GetDeviceCaps(void* caps)
{
    // caps is untyped, so kD3DCaps8Size tells the bridge how many bytes the caller's record holds.
    return D3D9_Direct3DDevice9_GetDeviceCaps(mObject9, caps, kD3DCaps8Size);
}

HRESULT WINAPI Direct3DDevice8::GetDisplayMode(D3DDISPLAYMODE* mode)
{
    return D3D9_Direct3DDevice9_GetDisplayMode(mObject9, mode);
}

HRESULT WINAPI Direct3DDevice8::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* out)
{
    return D3D9_Direct3DDevice9_GetCreationParameters(mObject9, out);
}

HRESULT WINAPI Direct3DDevice8::SetCursorProperties(UINT x, UINT y, IDirect3DSurface8* surface)
{
    return D3D9_Direct3DDevice9_SetCursorProperties(mObject9, x, y, D3D8_Surface9(surface));
}

void WINAPI Direct3DDevice8::SetCursorPosition(int x, int y, DWORD flags)
{
    D3D9_Direct3DDevice9_SetCursorPosition(mObject9, x, y, flags);
}

BOOL WINAPI Direct3DDevice8::ShowCursor(BOOL show)
{
    return D3D9_Direct3DDevice9_ShowCursor(mObject9, show);
}

// out is nulled when given, so the caller never reads an uninitialised swap chain pointer.
HRESULT WINAPI Direct3DDevice8::CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS8*, IDirect3DSwapChain8** out)
{
    return NotAvailable(out, "additional swap chains");
}

HRESULT WINAPI Direct3DDevice8::Reset(D3DPRESENT_PARAMETERS8* parameters)
{
    if (!parameters)
        return Refuse("Reset without presentation parameters");
    return D3D9_Direct3DDevice9_Reset(mObject9, parameters);
}

HRESULT WINAPI Direct3DDevice8::Present(const RECT* source, const RECT* dest, HWND window, const RGNDATA* dirty)
{
    return D3D9_Direct3DDevice9_Present(mObject9, source, dest, window, dirty);
}

// Only back buffer 0 of type 0 is served, since the Direct3D 9 call below takes an index but no
// type. For example, GetBackBuffer(1, 0, &s) leaves s null and returns D3DERR_INVALIDCALL.
HRESULT WINAPI Direct3DDevice8::GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** out)
{
    if (!out)
        return Refuse("GetBackBuffer without an out pointer");
    if (type != 0 || index != 0) {
        *out = nullptr;
        return Refuse("GetBackBuffer of a back buffer other than the first mono one");
    }
    // Starting null means a failed call that writes nothing still gives WrapSurface no object, so
    // *out becomes null.
    IDirect3DSurface9* surface = nullptr;
    HRESULT result = D3D9_Direct3DDevice9_GetBackBuffer(mObject9, index, &surface);
    return WrapSurface(result, surface, out);
}

HRESULT WINAPI Direct3DDevice8::GetRasterStatus(D3DRASTER_STATUS* out)
{
    return D3D9_Direct3DDevice9_GetRasterStatus(mObject9, out);
}

void WINAPI Direct3DDevice8::SetGammaRamp(DWORD flags, const D3DGAMMARAMP* ramp)
{
    D3D9_Direct3DDevice9_SetGammaRamp(mObject9, flags, ramp);
}

void WINAPI Direct3DDevice8::GetGammaRamp(D3DGAMMARAMP* ramp)
{
    // A null ramp is skipped rather than passed on.
    if (ramp)
        D3D9_Direct3DDevice9_GetGammaRamp(mObject9, ramp);
}

HRESULT WINAPI Direct3DDevice8::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                              D3DPOOL pool, IDirect3DTexture8** out)
{
    // The out pointer is checked first, so no Direct3D 9 texture is made that could not be
    // returned.
    if (!out)
        return Refuse("CreateTexture without an out pointer");
    IDirect3DTexture9* texture = nullptr;
    HRESULT result =
        D3D9_Direct3DDevice9_CreateTexture(mObject9, width, height, levels, usage, format, pool, &texture);
    // D3D8_HandOut writes *out in both outcomes: null on failure, the wrapper on success, with
    // E_OUTOFMEMORY replacing success when no wrapper can be made.
    return D3D8_HandOut(result, D3D8Textures(), texture, this, out);
}

HRESULT WINAPI Direct3DDevice8::CreateVolumeTexture(UINT, UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL,
                                                    IDirect3DVolumeTexture8** out)
{
    return NotAvailable(out, "volume textures");
}

HRESULT WINAPI Direct3DDevice8::CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format,
                                                  D3DPOOL pool, IDirect3DCubeTexture8** out)
{
    if (!out)
        return Refuse("CreateCubeTexture without an out pointer");
    IDirect3DCubeTexture9* texture = nullptr;
    HRESULT result = D3D9_Direct3DDevice9_CreateCubeTexture(mObject9, edge, levels, usage, format, pool, &texture);
    return D3D8_HandOut(result, D3D8CubeTextures(), texture, this, out);
}

HRESULT WINAPI Direct3DDevice8::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                                   IDirect3DVertexBuffer8** out)
{
    if (!out)
        return Refuse("CreateVertexBuffer without an out pointer");
    IDirect3DVertexBuffer9* buffer = nullptr;
    HRESULT result = D3D9_Direct3DDevice9_CreateVertexBuffer(mObject9, length, usage, fvf, pool, &buffer);
    return D3D8_HandOut(result, D3D8VertexBuffers(), buffer, this, out);
}

HRESULT WINAPI Direct3DDevice8::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                                  IDirect3DIndexBuffer8** out)
{
    if (!out)
        return Refuse("CreateIndexBuffer without an out pointer");
    IDirect3DIndexBuffer9* buffer = nullptr;
    HRESULT result = D3D9_Direct3DDevice9_CreateIndexBuffer(mObject9, length, usage, format, pool, &buffer);
    return D3D8_HandOut(result, D3D8IndexBuffers(), buffer, this, out);
}

HRESULT WINAPI Direct3DDevice8::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format,
                                                   D3DMULTISAMPLE_TYPE multiSample, BOOL lockable,
                                                   IDirect3DSurface8** out)
{
    if (!out)
        return Refuse("CreateRenderTarget without an out pointer");
    IDirect3DSurface9* surface = nullptr;
    HRESULT result =
        D3D9_Direct3DDevice9_CreateRenderTarget(mObject9, width, height, format, multiSample, lockable, &surface);
    return WrapSurface(result, surface, out);
}

HRESULT WINAPI Direct3DDevice8::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                                          D3DMULTISAMPLE_TYPE multiSample, IDirect3DSurface8** out)
{
    if (!out)
        return Refuse("CreateDepthStencilSurface without an out pointer");
    IDirect3DSurface9* surface = nullptr;
    HRESULT result =
        D3D9_Direct3DDevice9_CreateDepthStencilSurface(mObject9, width, height, format, multiSample, &surface);
    return WrapSurface(result, surface, out);
}

HRESULT WINAPI Direct3DDevice8::CreateImageSurface(UINT width, UINT height, D3DFORMAT format,
                                                   IDirect3DSurface8** out)
{
    if (!out)
        return Refuse("CreateImageSurface without an out pointer");
    IDirect3DSurface9* surface = nullptr;
    HRESULT result = D3D9_Direct3DDevice9_CreateOffscreenPlainSurface(mObject9, width, height, format, &surface);
    return WrapSurface(result, surface, out);
}

HRESULT WINAPI Direct3DDevice8::CopyRects(IDirect3DSurface8* source, const RECT* rects, UINT count,
                                          IDirect3DSurface8* dest, const POINT* points)
{
    // Only the two surfaces are checked; rects, count and points are passed on as given.
    if (!source || !dest)
        return Refuse("CopyRects without both surfaces");
    return D3D9_Direct3DDevice9_CopyRects(mObject9, D3D8_Surface9(source), rects, count, D3D8_Surface9(dest),
                                          points);
}

HRESULT WINAPI Direct3DDevice8::UpdateTexture(IDirect3DBaseTexture8* source, IDirect3DBaseTexture8* dest)
{
    if (!source || !dest)
        return Refuse("UpdateTexture without both textures");
    return D3D9_Direct3DDevice9_UpdateTexture(mObject9, D3D8_BaseTexture9(source), D3D8_BaseTexture9(dest));
}

HRESULT WINAPI Direct3DDevice8::GetFrontBuffer(IDirect3DSurface8* dest)
{
    if (!dest)
        return Refuse("GetFrontBuffer without a surface");
    return D3D9_Direct3DDevice9_GetFrontBuffer(mObject9, D3D8_Surface9(dest));
}

HRESULT WINAPI Direct3DDevice8::SetRenderTarget(IDirect3DSurface8* target, IDirect3DSurface8* depthStencil)
{
    return D3D9_Direct3DDevice9_SetRenderTarget(mObject9, D3D8_Surface9(target), D3D8_Surface9(depthStencil));
}

HRESULT WINAPI Direct3DDevice8::GetRenderTarget(IDirect3DSurface8** out)
{
    if (!out)
        return Refuse("GetRenderTarget without an out pointer");
    IDirect3DSurface9* surface = nullptr;
    HRESULT result = D3D9_Direct3DDevice9_GetRenderTarget(mObject9, &surface);
    return WrapSurface(result, surface, out);
}

HRESULT WINAPI Direct3DDevice8::GetDepthStencilSurface(IDirect3DSurface8** out)
{
    if (!out)
        return Refuse("GetDepthStencilSurface without an out pointer");
    IDirect3DSurface9* surface = nullptr;
    HRESULT result = D3D9_Direct3DDevice9_GetDepthStencilSurface(mObject9, &surface);
    return WrapSurface(result, surface, out);
}

HRESULT WINAPI Direct3DDevice8::BeginScene()
{
    return D3D9_Direct3DDevice9_BeginScene(mObject9);
}

HRESULT WINAPI Direct3DDevice8::EndScene()
{
    return D3D9_Direct3DDevice9_EndScene(mObject9);
}

HRESULT WINAPI Direct3DDevice8::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z,
                                      DWORD stencil)
{
    return D3D9_Direct3DDevice9_Clear(mObject9, count, rects, flags, colour, z, stencil);
}

HRESULT WINAPI Direct3DDevice8::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix)
{
    return D3D9_Direct3DDevice9_SetTransform(mObject9, state, matrix);
}

HRESULT WINAPI Direct3DDevice8::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix)
{
    return D3D9_Direct3DDevice9_GetTransform(mObject9, state, matrix);
}

HRESULT WINAPI Direct3DDevice8::MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix)
{
    return D3D9_Direct3DDevice9_MultiplyTransform(mObject9, state, matrix);
}

// The viewport, material and light records are typed as Direct3D 9's in the interface, so these
// calls hand the caller's record straight through with no conversion.
HRESULT WINAPI Direct3DDevice8::SetViewport(const D3DVIEWPORT9* viewport)
{
    return D3D9_Direct3DDevice9_SetViewport(mObject9, viewport);
}

HRESULT WINAPI Direct3DDevice8::GetViewport(D3DVIEWPORT9* viewport)
{
    return D3D9_Direct3DDevice9_GetViewport(mObject9, viewport);
}

HRESULT WINAPI Direct3DDevice8::SetMaterial(const D3DMATERIAL9* material)
{
    return D3D9_Direct3DDevice9_SetMaterial(mObject9, material);
}

HRESULT WINAPI Direct3DDevice8::GetMaterial(D3DMATERIAL9* material)
{
    return D3D9_Direct3DDevice9_GetMaterial(mObject9, material);
}

HRESULT WINAPI Direct3DDevice8::SetLight(DWORD index, const D3DLIGHT9* light)
{
    return D3D9_Direct3DDevice9_SetLight(mObject9, index, light);
}

HRESULT WINAPI Direct3DDevice8::GetLight(DWORD index, D3DLIGHT9* light)
{
    return D3D9_Direct3DDevice9_GetLight(mObject9, index, light);
}

HRESULT WINAPI Direct3DDevice8::LightEnable(DWORD index, BOOL enable)
{
    return D3D9_Direct3DDevice9_LightEnable(mObject9, index, enable);
}

HRESULT WINAPI Direct3DDevice8::GetLightEnable(DWORD index, BOOL* enable)
{
    return D3D9_Direct3DDevice9_GetLightEnable(mObject9, index, enable);
}

HRESULT WINAPI Direct3DDevice8::SetClipPlane(DWORD index, const float* plane)
{
    return D3D9_Direct3DDevice9_SetClipPlane(mObject9, index, plane);
}

HRESULT WINAPI Direct3DDevice8::GetClipPlane(DWORD index, float* plane)
{
    return D3D9_Direct3DDevice9_GetClipPlane(mObject9, index, plane);
}

HRESULT WINAPI Direct3DDevice8::SetRenderState(DWORD state, DWORD value)
{
    // A dropped state always reports success so the game carries on; a nonzero value is logged
    // because it will not take effect. For example, SetRenderState(47, 2) warns and returns S_OK,
    // and a later GetRenderState(47) gives 0.
    if (DroppedRenderState(state)) {
        if (value)
            Qin_Log(QIN_LOG_WARNING, "Direct3DDevice8::SetRenderState( State = %u, Value = %u ) unhandled, will remain 0!",
                    unsigned(state), unsigned(value));
        return S_OK;
    }
    // Checked after the dropped list and accepted silently for every value.
    if (state == kSoftwareVertexProcessing)
        return S_OK;
    return D3D9_Direct3DDevice9_SetRenderState(mObject9, D3DRENDERSTATETYPE(state), value);
}

HRESULT WINAPI Direct3DDevice8::GetRenderState(DWORD state, DWORD* value)
{
    if (!value)
        return Refuse("GetRenderState without an out pointer");
    // 165 is left out of the zero answer, so reading it goes on to the range check and possibly to
    // Direct3D 9, while setting it is still swallowed.
    if ((DroppedRenderState(state) && state != 165) || state == kSoftwareVertexProcessing) {
        *value = 0;
        return S_OK;
    }
    // States above D3DRS8_NORMALORDER are refused instead of being read from Direct3D 9.
    if (state > D3DRS8_NORMALORDER)
        return Refuse("GetRenderState of a state Direct3D 8 does not have");
    return D3D9_Direct3DDevice9_GetRenderState(mObject9, D3DRENDERSTATETYPE(state), value);
}

HRESULT WINAPI Direct3DDevice8::BeginStateBlock()
{
    return D3D9_Direct3DDevice9_BeginStateBlock(mObject9);
}

HRESULT WINAPI Direct3DDevice8::EndStateBlock(DWORD* handle)
{
    if (!handle)
        return Refuse("EndStateBlock without an out handle");
    // Direct3D 9 hands back a state-block object; mStateBlocks.Add turns it into the DWORD handle
    // Direct3D 8 callers use, and the table keeps the reference until DeleteStateBlock.
    IDirect3DStateBlock9* block = nullptr;
    HRESULT result = D3D9_Direct3DDevice9_EndStateBlock(mObject9, &block);
    // On failure *handle is left as the caller had it.
    if (Failed(result))
        return result;
    *handle = mStateBlocks.Add(block);
    return result;
}

HRESULT WINAPI Direct3DDevice8::ApplyStateBlock(DWORD handle)
{
    // Find leaves the block in the table; an unknown or already deleted handle is refused.
    IDirect3DStateBlock9* block = mStateBlocks.Find(handle);
    if (!block)
        return Refuse("ApplyStateBlock of an unknown handle");
    return D3D9_StateBlock_Apply(block);
}

HRESULT WINAPI Direct3DDevice8::CaptureStateBlock(DWORD handle)
{
    IDirect3DStateBlock9* block = mStateBlocks.Find(handle);
    if (!block)
        return Refuse("CaptureStateBlock of an unknown handle");
    return D3D9_StateBlock_Capture(block);
}

HRESULT WINAPI Direct3DDevice8::DeleteStateBlock(DWORD handle)
{
    // Take removes the entry first, so deleting the same handle twice is refused the second time,
    // and the one reference the table held is released.
    IDirect3DStateBlock9* block = mStateBlocks.Take(handle);
    if (!block)
        return Refuse("DeleteStateBlock of an unknown handle");
    D3D9_Unknown_Release(block);
    return S_OK;
}

HRESULT WINAPI Direct3DDevice8::CreateStateBlock(D3DSTATEBLOCKTYPE type, DWORD* handle)
{
    if (!handle)
        return Refuse("CreateStateBlock without an out handle");
    IDirect3DStateBlock9* block = nullptr;
    // Same handle scheme as EndStateBlock: the new block goes into mStateBlocks and only its
    // handle goes out.
    HRESULT result = D3D9_Direct3DDevice9_CreateStateBlock(mObject9, type, &block);
    if (Failed(result))
        return result;
    *handle = mStateBlocks.Add(block);
    return result;
}

HRESULT WINAPI Direct3DDevice8::SetClipStatus(const void*)
{
    // No clip status is kept, so the record is ignored and success reported; GetClipStatus reads
    // back zeros whatever was set.
    return S_OK;
}

HRESULT WINAPI Direct3DDevice8::GetClipStatus(void* status)
{
    if (!status)
        return Refuse("GetClipStatus without a record");
    // Direct3D 8's record: the union and intersection of clip codes.
    std::memset(status, 0, 8);
    return S_OK;
}

HRESULT WINAPI Direct3DDevice8::GetTexture(DWORD stage, IDirect3DBaseTexture8** out)
{
    if (!out)
        return Refuse("GetTexture without an out pointer");
    IDirect3DBaseTexture9* texture = nullptr;
    HRESULT result = D3D9_Direct3DDevice9_GetTexture(mObject9, stage, &texture);
    // A stage with no texture yields null in *out with the call's own result.
    if (Failed(result) || !texture) {
        *out = nullptr;
        return result;
    }
    *out = D3D8_WrapBaseTexture(texture, this);
    if (!*out) {
        D3D9_Unknown_Release(texture);
        return E_OUTOFMEMORY;
    }
    return result;
}

HRESULT WINAPI Direct3DDevice8::SetTexture(DWORD stage, IDirect3DBaseTexture8* texture)
{
    return D3D9_Direct3DDevice9_SetTexture(mObject9, stage, D3D8_BaseTexture9(texture));
}

HRESULT WINAPI Direct3DDevice8::GetTextureStageState(DWORD stage, DWORD type, DWORD* value)
{
    return D3D9_Direct3DDevice9_GetTextureStageState(mObject9, stage, type, value);
}

HRESULT WINAPI Direct3DDevice8::SetTextureStageState(DWORD stage, DWORD type, DWORD value)
{
    return D3D9_Direct3DDevice9_SetTextureStageState(mObject9, stage, type, value);
}

HRESULT WINAPI Direct3DDevice8::ValidateDevice(DWORD* passes)
{
    return D3D9_Direct3DDevice9_ValidateDevice(mObject9, passes);
}

HRESULT WINAPI Direct3DDevice8::GetInfo(DWORD, void*, DWORD)
{
    // No device statistics are kept: Direct3D 8's answer for that.
    return S_FALSE;
}

HRESULT WINAPI Direct3DDevice8::SetPaletteEntries(UINT, const PALETTEENTRY*)
{
    // No palette is kept; every palette method fails with D3DERR_NOTAVAILABLE, and the cast gives
    // NotAvailable a null out pointer so nothing is written.
    return NotAvailable(static_cast<void**>(nullptr), "texture palettes");
}

HRESULT WINAPI Direct3DDevice8::GetPaletteEntries(UINT, PALETTEENTRY*)
{
    return NotAvailable(static_cast<void**>(nullptr), "texture palettes");
}

HRESULT WINAPI Direct3DDevice8::SetCurrentTexturePalette(UINT)
{
    return NotAvailable(static_cast<void**>(nullptr), "texture palettes");
}

HRESULT WINAPI Direct3DDevice8::GetCurrentTexturePalette(UINT* palette)
{
    // Zero is written first so the caller reads a defined palette number despite the failure.
    if (palette)
        *palette = 0;
    return NotAvailable(static_cast<void**>(nullptr), "texture palettes");
}

HRESULT WINAPI Direct3DDevice8::DrawPrimitive(D3DPRIMITIVETYPE type, UINT start, UINT count)
{
    return D3D9_Direct3DDevice9_DrawPrimitive(mObject9, type, start, count);
}

HRESULT WINAPI Direct3DDevice8::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertices,
                                                     UINT startIndex, UINT count)
{
    // Direct3D 8 binds the base vertex index with the index buffer while Direct3D 9 takes it per
    // draw, so the value saved by SetIndices goes here: after SetIndices(ib, 100), an index of 5
    // read from the buffer fetches vertex 105.
    return D3D9_Direct3DDevice9_DrawIndexedPrimitive(mObject9, type, INT(mBaseVertexIndex), minIndex, vertices,
                                                     startIndex, count);
}

HRESULT WINAPI Direct3DDevice8::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void* data, UINT stride)
{
    return D3D9_Direct3DDevice9_DrawPrimitiveUP(mObject9, type, count, data, stride);
}

HRESULT WINAPI Direct3DDevice8::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertices,
                                                       UINT count, const void* indices, D3DFORMAT format,
                                                       const void* data, UINT stride)
{
    // No base vertex index is applied: the indices and the vertices both come from the caller's
    // memory.
    return D3D9_Direct3DDevice9_DrawIndexedPrimitiveUP(mObject9, type, minIndex, vertices, count, indices, format,
                                                       data, stride);
}

HRESULT WINAPI Direct3DDevice8::ProcessVertices(UINT, UINT, UINT, IDirect3DVertexBuffer8*, DWORD)
{
    // No vertices are written to the buffer; the call is logged and fails.
    Qin_Log(QIN_LOG_WARNING, "Direct3DDevice8::ProcessVertices: nothing processed");
    return D3DERR_NOTAVAILABLE;
}

HRESULT WINAPI Direct3DDevice8::SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride)
{
    return D3D9_Direct3DDevice9_SetStreamSource(mObject9, stream, D3D8_VertexBuffer9(buffer), stride);
}

HRESULT WINAPI Direct3DDevice8::GetStreamSource(UINT stream, IDirect3DVertexBuffer8** out, UINT* stride)
{
    if (!out || !stride)
        return Refuse("GetStreamSource without out pointers");
    IDirect3DVertexBuffer9* buffer = nullptr;
    // Direct3D 9 also reports a stream offset, which Direct3D 8's call has no place for, so it
    // lands in this local and is dropped; stride is written by Direct3D 9 straight into the
    // caller's variable.
    UINT offset = 0;
    HRESULT result = D3D9_Direct3DDevice9_GetStreamSource(mObject9, stream, &buffer, &offset, stride);
    return D3D8_HandOut(result, D3D8VertexBuffers(), buffer, this, out);
}

HRESULT WINAPI Direct3DDevice8::SetIndices(IDirect3DIndexBuffer8* buffer, UINT baseVertexIndex)
{
    // mBaseVertexIndex changes only when Direct3D 9 accepted the buffer, so a failed call leaves
    // the previous buffer and base vertex index in force together.
    HRESULT result = D3D9_Direct3DDevice9_SetIndices(mObject9, D3D8_IndexBuffer9(buffer));
    if (!Failed(result))
        mBaseVertexIndex = baseVertexIndex;
    return result;
}

HRESULT WINAPI Direct3DDevice8::GetIndices(IDirect3DIndexBuffer8** out, UINT* baseVertexIndex)
{
    if (!out || !baseVertexIndex)
        return Refuse("GetIndices without out pointers");
    IDirect3DIndexBuffer9* buffer = nullptr;
    HRESULT result = D3D9_Direct3DDevice9_GetIndices(mObject9, &buffer);
    // The base vertex index comes from the saved value, not from Direct3D 9; on failure it is left
    // untouched while D3D8_HandOut nulls *out.
    if (!Failed(result))
        *baseVertexIndex = mBaseVertexIndex;
    return D3D8_HandOut(result, D3D8IndexBuffers(), buffer, this, out);
}

HRESULT WINAPI Direct3DDevice8::CreatePixelShader(const DWORD* function, DWORD* handle)
{
    if (!function || !handle)
        return Refuse("CreatePixelShader without byte code or an out handle");
    IDirect3DPixelShader9* shader = nullptr;
    // From here the Direct3D 9 shader is owned by mPixelShaders; the game sees only the DWORD
    // handle Add returns.
    HRESULT result = D3D9_Direct3DDevice9_CreatePixelShader(mObject9, function, &shader);
    if (Failed(result))
        return result;
    *handle = mPixelShaders.Add(shader);
    return result;
}

HRESULT WINAPI Direct3DDevice8::SetPixelShader(DWORD handle)
{
    // Handle 0 unbinds the pixel shader without consulting the table.
    if (handle == 0)
        return D3D9_Direct3DDevice9_SetPixelShader(mObject9, nullptr);
    IDirect3DPixelShader9* shader = mPixelShaders.Find(handle);
    if (!shader)
        return Refuse("SetPixelShader of an unknown handle");
    return D3D9_Direct3DDevice9_SetPixelShader(mObject9, shader);
}

HRESULT WINAPI Direct3DDevice8::GetPixelShader(DWORD* handle)
{
    if (!handle)
        return Refuse("GetPixelShader without an out handle");
    IDirect3DPixelShader9* shader = nullptr;
    HRESULT result = D3D9_Direct3DDevice9_GetPixelShader(mObject9, &shader);
    if (Failed(result))
        return result;
    *handle = 0;
    // Direct3D 9 hands the shader out with a reference; the handle is found by looking the object
    // up in the table, and the reference is released because a handle holds none. With no shader
    // bound, the handle stays 0.
    if (shader) {
        *handle = mPixelShaders.HandleOf(shader);
        D3D9_Unknown_Release(shader);
    }
    return result;
}

HRESULT WINAPI Direct3DDevice8::DeletePixelShader(DWORD handle)
{
    // As with DeleteStateBlock: the entry is removed first, then the table's reference is
    // released, so a second delete is refused.
    IDirect3DPixelShader9* shader = mPixelShaders.Take(handle);
    if (!shader)
        return Refuse("DeletePixelShader of an unknown handle");
    D3D9_Unknown_Release(shader);
    return S_OK;
}

HRESULT WINAPI Direct3DDevice8::SetPixelShaderConstant(DWORD first, const void* data, DWORD count)
{
    // The data is taken as floats, and count stays in four-float registers, the unit both
    // interfaces use, so nothing is scaled.
    return D3D9_Direct3DDevice9_SetPixelShaderConstantF(mObject9, first, static_cast<const float*>(data), count);
}

HRESULT WINAPI Direct3DDevice8::GetPixelShaderConstant(DWORD first, void* data, DWORD count)
{
    return D3D9_Direct3DDevice9_GetPixelShaderConstantF(mObject9, first, static_cast<float*>(data), count);
}

HRESULT WINAPI Direct3DDevice8::GetPixelShaderFunction(DWORD handle, void* data, DWORD* size)
{
    IDirect3DPixelShader9* shader = mPixelShaders.Find(handle);
    if (!shader || !size)
        return Refuse("GetPixelShaderFunction of an unknown handle or without a size");
    const void* code = nullptr;
    UINT length = 0;
    D3D9_GetShaderBytecode(shader, &code, &length);
    // Two-step use: with data null only the byte length goes to *size; with a buffer, *size must
    // be at least that length. A 200-byte shader with *size 128 is refused, and with *size 256 its
    // 200 bytes are copied.
    if (!data) {
        *size = length;
        return S_OK;
    }
    if (*size < length)
        return Refuse("GetPixelShaderFunction into a buffer too small");
    // An empty shader copies nothing, so code is not read then.
    if (length)
        std::memcpy(data, code, length);
    return S_OK;
}

HRESULT WINAPI Direct3DDevice8::DrawRectPatch(UINT, const float*, const void*)
{
    // Patches are neither drawn nor kept, so all three patch methods fail with
    // D3DERR_NOTAVAILABLE.
    return NotAvailable(static_cast<void**>(nullptr), "patches");
}

HRESULT WINAPI Direct3DDevice8::DrawTriPatch(UINT, const float*, const void*)
{
    return NotAvailable(static_cast<void**>(nullptr), "patches");
}

HRESULT WINAPI Direct3DDevice8::DeletePatch(UINT)
{
    return NotAvailable(static_cast<void**>(nullptr), "patches");
}
