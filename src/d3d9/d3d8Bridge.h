// The Direct3D 8 layer's one door into Direct3D 9: plain functions over the
// game-visible Direct3D 9 objects that call the implementation behind them
// and translate where the two versions differ (presentation parameters,
// capabilities, adapter modes, surface descriptions, the texture-stage
// states that became sampler states). Everything else passes unchanged and
// the implementation's result comes back unchanged.
#pragma once

#include "common/wind3d8.h"
#include "common/wind3d9caps.h"
#include "common/wind3d9device.h"
#include "common/wind3d9resources.h"
#include "d3d9/deletionNotifications.h"

// Declared only by name, which is enough for the pointer parameters of the state-block and
// resource functions below.
struct IDirect3DResource9;
struct IDirect3DStateBlock9;

// The object is taken as an untyped pointer and treated as an IUnknownQIN, so it must point at
// that interface; the result is the reference count the object itself returns.
ULONG D3D9_Unknown_AddRef(void* object);
ULONG D3D9_Unknown_Release(void* object);

// The Direct3D 9 object.
IDirect3D9QIN* D3D9_Direct3DCreate9(UINT sdkVersion);
UINT D3D9_Direct3D9_GetAdapterCount(IDirect3D9QIN* d3d9);
// A null identifier is refused with D3DERR_INVALIDCALL and a warning; otherwise the Direct3D 8
// record is filled only when the adapter query succeeds.
HRESULT D3D9_Direct3D9_GetAdapterIdentifier(IDirect3D9QIN* d3d9, UINT adapter, DWORD flags,
                                            D3DADAPTER_IDENTIFIER8* identifier);
// Writes at most size bytes of clamped Direct3D 9 capabilities into caps, laid out as D3DCAPS9; a
// null caps is refused with D3DERR_INVALIDCALL.
HRESULT D3D9_Direct3D9_GetDeviceCaps(IDirect3D9QIN* d3d9, UINT adapter, D3DDEVTYPE type, void* caps,
                                     std::size_t size);
// Direct3D 8 lists the modes of every display format at once.
UINT D3D9_Direct3D9_GetAdapterModeCount(IDirect3D9QIN* d3d9, UINT adapter);
// mode indexes the combined list in the order D3D9_Direct3D9_GetAdapterModeCount counts it; an
// index at or past the total is refused with D3DERR_INVALIDCALL.
HRESULT D3D9_Direct3D9_EnumAdapterModes(IDirect3D9QIN* d3d9, UINT adapter, UINT mode, D3DDISPLAYMODE* out);
// Passed to the implementation unchanged, as are the device-type, format and depth-stencil checks
// that follow.
HRESULT D3D9_Direct3D9_GetAdapterDisplayMode(IDirect3D9QIN* d3d9, UINT adapter, D3DDISPLAYMODE* out);
HRESULT D3D9_Direct3D9_CheckDeviceType(IDirect3D9QIN* d3d9, UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                                       D3DFORMAT backBufferFormat, BOOL windowed);
HRESULT D3D9_Direct3D9_CheckDeviceFormat(IDirect3D9QIN* d3d9, UINT adapter, D3DDEVTYPE type,
                                         D3DFORMAT adapterFormat, DWORD usage, D3DRESOURCETYPE resourceType,
                                         D3DFORMAT checkFormat);
// Asked with a null quality output, so only the support result comes back.
HRESULT D3D9_Direct3D9_CheckDeviceMultiSampleType(IDirect3D9QIN* d3d9, UINT adapter, D3DDEVTYPE type,
                                                  D3DFORMAT format, BOOL windowed, D3DMULTISAMPLE_TYPE multiSample);
HRESULT D3D9_Direct3D9_CheckDepthStencilMatch(IDirect3D9QIN* d3d9, UINT adapter, D3DDEVTYPE type,
                                              D3DFORMAT adapterFormat, D3DFORMAT renderTargetFormat,
                                              D3DFORMAT depthStencilFormat);
// parameters must not be null; on success it is rewritten with what the device left, with the
// caller's synchronised copy and window intervals kept.
HRESULT D3D9_Direct3D9_CreateDevice(IDirect3D9QIN* d3d9, UINT adapter, D3DDEVTYPE type, HWND window, DWORD flags,
                                    D3DPRESENT_PARAMETERS8* parameters, IDirect3DDevice9** out);

// The Direct3D 8 presentation parameters as Direct3D 9 takes them, and
// what the device changed in them written back.
D3DPRESENT_PARAMETERS D3D9_PresentParametersFrom8(const D3DPRESENT_PARAMETERS8& parameters);
// out must be the very record D3D9_PresentParametersFrom8 was given, since its swap effect and
// full-screen interval are read before being overwritten.
void D3D9_PresentParametersBackTo8(const D3DPRESENT_PARAMETERS& parameters, D3DPRESENT_PARAMETERS8* out);
// Direct3D 9 capabilities as Direct3D 8 may see them.
void D3D9_ClampCapsFor8(D3DCAPS9* caps);
// A Direct3D 9 surface description as Direct3D 8's, whose Size is the
// bytes of the surface (whole blocks for block-compressed formats).
D3DSURFACE_DESC8 D3D9_SurfaceDescTo8(const D3DSURFACE_DESC& desc);
// True, with the sampler state, for the stage states Direct3D 9 moved.
bool D3D9_StageStateIsSamplerState(DWORD stageState, DWORD* samplerState);

// The device: what differs from the Direct3D 9 call.
HRESULT D3D9_Direct3DDevice9_GetDeviceCaps(IDirect3DDevice9* device, void* caps, std::size_t size);
// Converts and writes back like D3D9_Direct3D9_CreateDevice; a null parameters record is refused,
// and a failed reset leaves it as passed.
HRESULT D3D9_Direct3DDevice9_Reset(IDirect3DDevice9* device, D3DPRESENT_PARAMETERS8* parameters);
// A null target keeps the current render target; depthStencil, null included, is set unless
// setting the target returned anything but S_OK.
HRESULT D3D9_Direct3DDevice9_SetRenderTarget(IDirect3DDevice9* device, IDirect3DSurface9* target,
                                             IDirect3DSurface9* depthStencil);
// Stage states that D3D9_StageStateIsSamplerState maps become sampler states of the same stage;
// the rest are texture-stage states.
HRESULT D3D9_Direct3DDevice9_SetTextureStageState(IDirect3DDevice9* device, DWORD stage, DWORD type, DWORD value);
// Reads from the same place the setter writes, so a value set as a moved stage state reads back
// through the sampler state.
HRESULT D3D9_Direct3DDevice9_GetTextureStageState(IDirect3DDevice9* device, DWORD stage, DWORD type, DWORD* out);
// The rectangles and points are forwarded in Direct3D 8's form to the implementation's Direct3D 8
// copy.
HRESULT D3D9_Direct3DDevice9_CopyRects(IDirect3DDevice9* device, IDirect3DSurface9* source, const RECT* rects,
                                       UINT count, IDirect3DSurface9* destination, const POINT* points);
// The picture last presented, into an image surface (scratch pool).
HRESULT D3D9_Direct3DDevice9_GetFrontBuffer(IDirect3DDevice9* device, IDirect3DSurface9* destination);
// The byte code a shader object holds and its length in bytes.
void D3D9_GetShaderBytecode(void* shader, const void** code, UINT* length);
// Bytes of game byte code through its end token; 0 when it is malformed.
std::size_t D3D9_ShaderBytecodeLength(const DWORD* code);
// Both are forwarded unchanged to the state block and return its result.
HRESULT D3D9_StateBlock_Apply(IDirect3DStateBlock9* block);
HRESULT D3D9_StateBlock_Capture(IDirect3DStateBlock9* block);

// The device calls that pass unchanged, the Direct3D 9 method and the
// arguments the Direct3D 8 layer gives it.
#define QIN_D3D8_BRIDGED_DEVICE_CALLS(M)                                                                            \
    M(HRESULT, TestCooperativeLevel, (), ())                                                                       \
    M(UINT, GetAvailableTextureMem, (), ())                                                                        \
    M(HRESULT, GetDisplayMode, (D3DDISPLAYMODE * mode), (0, mode))                                                 \
    M(HRESULT, GetCreationParameters, (D3DDEVICE_CREATION_PARAMETERS * out), (out))                                \
    M(HRESULT, SetCursorProperties, (UINT x, UINT y, IDirect3DSurface9 * surface), (x, y, surface))                \
    M(void, SetCursorPosition, (int x, int y, DWORD flags), (x, y, flags))                                         \
    M(BOOL, ShowCursor, (BOOL show), (show))                                                                       \
    M(HRESULT, Present, (const RECT* source, const RECT* dest, HWND window, const RGNDATA* dirty),                 \
      (source, dest, window, dirty))                                                                               \
    M(HRESULT, GetBackBuffer, (UINT index, IDirect3DSurface9 * *out), (0, index, 0, out))                          \
    M(HRESULT, GetRasterStatus, (D3DRASTER_STATUS * out), (0, out))                                                \
    M(void, SetGammaRamp, (DWORD flags, const D3DGAMMARAMP* ramp), (0, flags, ramp))                               \
    M(void, GetGammaRamp, (D3DGAMMARAMP * ramp), (0, ramp))                                                        \
    M(HRESULT, CreateTexture,                                                                                      \
      (UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,                          \
       IDirect3DTexture9 * *out),                                                                                  \
      (width, height, levels, usage, format, pool, out, nullptr))                                                  \
    M(HRESULT, CreateCubeTexture,                                                                                  \
      (UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DCubeTexture9 * *out),         \
      (edge, levels, usage, format, pool, out, nullptr))                                                           \
    M(HRESULT, CreateVertexBuffer,                                                                                 \
      (UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9 * *out),                          \
      (length, usage, fvf, pool, out, nullptr))                                                                    \
    M(HRESULT, CreateIndexBuffer,                                                                                  \
      (UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9 * *out),                    \
      (length, usage, format, pool, out, nullptr))                                                                 \
    M(HRESULT, CreateRenderTarget,                                                                                 \
      (UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample, BOOL lockable,                  \
       IDirect3DSurface9 * *out),                                                                                  \
      (width, height, format, multiSample, 0, lockable, out, nullptr))                                             \
    M(HRESULT, CreateDepthStencilSurface,                                                                          \
      (UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample, IDirect3DSurface9 * *out),      \
      (width, height, format, multiSample, 0, 0, out, nullptr))                                                \
    M(HRESULT, CreateOffscreenPlainSurface,                                                                        \
      (UINT width, UINT height, D3DFORMAT format, IDirect3DSurface9 * *out),                                       \
      (width, height, format, D3DPOOL_SCRATCH, out, nullptr))                                                      \
    M(HRESULT, UpdateTexture, (IDirect3DBaseTexture9 * source, IDirect3DBaseTexture9 * dest), (source, dest))      \
    M(HRESULT, GetRenderTarget, (IDirect3DSurface9 * *out), (0, out))                                              \
    M(HRESULT, GetDepthStencilSurface, (IDirect3DSurface9 * *out), (out))                                          \
    M(HRESULT, BeginScene, (), ())                                                                                 \
    M(HRESULT, EndScene, (), ())                                                                                   \
    M(HRESULT, Clear, (DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z, DWORD stencil),   \
      (count, rects, flags, colour, z, stencil))                                                                   \
    M(HRESULT, SetTransform, (D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix), (state, matrix))              \
    M(HRESULT, GetTransform, (D3DTRANSFORMSTATETYPE state, D3DMATRIX * matrix), (state, matrix))                   \
    M(HRESULT, MultiplyTransform, (D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix), (state, matrix))         \
    M(HRESULT, SetViewport, (const D3DVIEWPORT9* viewport), (viewport))                                            \
    M(HRESULT, GetViewport, (D3DVIEWPORT9 * viewport), (viewport))                                                 \
    M(HRESULT, SetMaterial, (const D3DMATERIAL9* material), (material))                                            \
    M(HRESULT, GetMaterial, (D3DMATERIAL9 * material), (material))                                                 \
    M(HRESULT, SetLight, (DWORD index, const D3DLIGHT9* light), (index, light))                                    \
    M(HRESULT, GetLight, (DWORD index, D3DLIGHT9 * light), (index, light))                                         \
    M(HRESULT, LightEnable, (DWORD index, BOOL enable), (index, enable))                                           \
    M(HRESULT, GetLightEnable, (DWORD index, BOOL * enable), (index, enable))                                      \
    M(HRESULT, SetClipPlane, (DWORD index, const float* plane), (index, plane))                                    \
    M(HRESULT, GetClipPlane, (DWORD index, float* plane), (index, plane))                                          \
    M(HRESULT, SetRenderState, (D3DRENDERSTATETYPE state, DWORD value), (state, value))                            \
    M(HRESULT, GetRenderState, (D3DRENDERSTATETYPE state, DWORD * value), (state, value))                          \
    M(HRESULT, CreateStateBlock, (D3DSTATEBLOCKTYPE type, IDirect3DStateBlock9 * *out), (type, out))               \
    M(HRESULT, BeginStateBlock, (), ())                                                                            \
    M(HRESULT, EndStateBlock, (IDirect3DStateBlock9 * *out), (out))                                                \
    M(HRESULT, GetTexture, (DWORD stage, IDirect3DBaseTexture9 * *out), (stage, out))                              \
    M(HRESULT, SetTexture, (DWORD stage, IDirect3DBaseTexture9 * texture), (stage, texture))                       \
    M(HRESULT, ValidateDevice, (DWORD * passes), (passes))                                                         \
    M(HRESULT, DrawPrimitive, (D3DPRIMITIVETYPE type, UINT start, UINT count), (type, start, count))               \
    M(HRESULT, DrawIndexedPrimitive,                                                                               \
      (D3DPRIMITIVETYPE type, INT base, UINT minIndex, UINT vertices, UINT startIndex, UINT count),                \
      (type, base, minIndex, vertices, startIndex, count))                                                         \
    M(HRESULT, DrawPrimitiveUP, (D3DPRIMITIVETYPE type, UINT count, const void* data, UINT stride),                \
      (type, count, data, stride))                                                                                 \
    M(HRESULT, DrawIndexedPrimitiveUP,                                                                             \
      (D3DPRIMITIVETYPE type, UINT minIndex, UINT vertices, UINT count, const void* indices, D3DFORMAT format,      \
       const void* data, UINT stride),                                                                             \
      (type, minIndex, vertices, count, indices, format, data, stride))                                            \
    M(HRESULT, CreateVertexDeclaration, (const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** out),    \
      (elements, out))                                                                                             \
    M(HRESULT, SetVertexDeclaration, (IDirect3DVertexDeclaration9 * declaration), (declaration))                   \
    M(HRESULT, GetVertexDeclaration, (IDirect3DVertexDeclaration9 * *out), (out))                                  \
    M(HRESULT, SetFVF, (DWORD fvf), (fvf))                                                                         \
    M(HRESULT, GetFVF, (DWORD * fvf), (fvf))                                                                       \
    M(HRESULT, CreateVertexShader, (const DWORD* function, IDirect3DVertexShader9** out), (function, out))         \
    M(HRESULT, SetVertexShader, (IDirect3DVertexShader9 * shader), (shader))                                       \
    M(HRESULT, SetVertexShaderConstantF, (UINT first, const float* data, UINT count), (first, data, count))        \
    M(HRESULT, GetVertexShaderConstantF, (UINT first, float* data, UINT count), (first, data, count))              \
    M(HRESULT, SetStreamSource, (UINT stream, IDirect3DVertexBuffer9 * buffer, UINT stride),                       \
      (stream, buffer, 0, stride))                                                                                 \
    M(HRESULT, GetStreamSource, (UINT stream, IDirect3DVertexBuffer9 * *out, UINT * offset, UINT * stride),        \
      (stream, out, offset, stride))                                                                               \
    M(HRESULT, SetIndices, (IDirect3DIndexBuffer9 * buffer), (buffer))                                             \
    M(HRESULT, GetIndices, (IDirect3DIndexBuffer9 * *out), (out))                                                  \
    M(HRESULT, CreatePixelShader, (const DWORD* function, IDirect3DPixelShader9** out), (function, out))           \
    M(HRESULT, SetPixelShader, (IDirect3DPixelShader9 * shader), (shader))                                         \
    M(HRESULT, GetPixelShader, (IDirect3DPixelShader9 * *out), (out))                                              \
    M(HRESULT, SetPixelShaderConstantF, (UINT first, const float* data, UINT count), (first, data, count))         \
    M(HRESULT, GetPixelShaderConstantF, (UINT first, float* data, UINT count), (first, data, count))

// Puts the device before an entry's parameters; __VA_OPT__ drops the comma for an empty list, so
// () becomes (IDirect3DDevice9* device) and (BOOL show) becomes (IDirect3DDevice9* device, BOOL
// show). The entry's parenthesised list follows the macro's name and so serves as its arguments.
#define QIN_D3D8_BRIDGE_PARAMETERS(...) IDirect3DDevice9* device __VA_OPT__(, ) __VA_ARGS__
// Declares one function per entry, named after the Direct3D 9 method it forwards to.
#define QIN_D3D8_BRIDGE_DECLARE(result, name, parameters, arguments) \
    result D3D9_Direct3DDevice9_##name(QIN_D3D8_BRIDGE_PARAMETERS parameters);
// The argument lists supply values Direct3D 8 never passes: a leading 0 for the swap chain in
// display mode, raster status, gamma and render-target calls, a null shared handle for creations,
// offset 0 for stream sources, the scratch pool for offscreen plain surfaces, and zeros for
// multisample quality.
QIN_D3D8_BRIDGED_DEVICE_CALLS(QIN_D3D8_BRIDGE_DECLARE)
#undef QIN_D3D8_BRIDGE_DECLARE

// The resources. Surfaces, textures, cube textures and buffers are all
// IDirect3DResource9s.
IDirect3DResource9* D3D9_Surface_AsResource(IDirect3DSurface9* surface);
// Each is a plain upcast of a game-visible object; none changes its reference count.
IDirect3DResource9* D3D9_Texture_AsResource(IDirect3DTexture9* texture);
IDirect3DResource9* D3D9_CubeTexture_AsResource(IDirect3DCubeTexture9* texture);
IDirect3DResource9* D3D9_VertexBuffer_AsResource(IDirect3DVertexBuffer9* buffer);
IDirect3DResource9* D3D9_IndexBuffer_AsResource(IDirect3DIndexBuffer9* buffer);
// Textures and cube textures both pass as base textures, so one set of LOD and level calls serves
// both.
IDirect3DBaseTexture9* D3D9_Texture_AsBaseTexture(IDirect3DTexture9* texture);
IDirect3DBaseTexture9* D3D9_CubeTexture_AsBaseTexture(IDirect3DCubeTexture9* texture);
// The type of a base texture (D3DRTYPE_TEXTURE or D3DRTYPE_CUBETEXTURE).
D3DRESOURCETYPE D3D9_BaseTexture_GetType(IDirect3DBaseTexture9* texture);
// Unchecked cast; valid only after D3D9_BaseTexture_GetType has reported D3DRTYPE_TEXTURE.
IDirect3DTexture9* D3D9_BaseTexture_AsTexture(IDirect3DBaseTexture9* texture);
// Unchecked cast; valid only after D3D9_BaseTexture_GetType has reported D3DRTYPE_CUBETEXTURE.
IDirect3DCubeTexture9* D3D9_BaseTexture_AsCubeTexture(IDirect3DBaseTexture9* texture);

// Forwarded to the resource unchanged, with its result; the same holds for the private-data,
// priority and preload calls below.
HRESULT D3D9_Resource_SetPrivateData(IDirect3DResource9* resource, const GUID* guid, const void* data, DWORD size,
                                     DWORD flags);
HRESULT D3D9_Resource_GetPrivateData(IDirect3DResource9* resource, const GUID* guid, void* data, DWORD* size);
HRESULT D3D9_Resource_FreePrivateData(IDirect3DResource9* resource, const GUID* guid);
// Returns whatever value the resource's own SetPriority returns.
DWORD D3D9_Resource_SetPriority(IDirect3DResource9* resource, DWORD priority);
DWORD D3D9_Resource_GetPriority(IDirect3DResource9* resource);
void D3D9_Resource_PreLoad(IDirect3DResource9* resource);

// A surface's texture, or null when it is no texture's level.
IDirect3DBaseTexture9* D3D9_Direct3DSurface9_GetContainerTexture(IDirect3DSurface9* surface);
// A null out is refused with D3DERR_INVALIDCALL; on failure out stays unwritten, and on success
// its Size counts whole blocks for DXT formats.
HRESULT D3D9_Direct3DSurface9_GetDesc(IDirect3DSurface9* surface, D3DSURFACE_DESC8* out);
// Forwarded unchanged; the pitch and pointer in locked are the ones Direct3D 9 fills in.
HRESULT D3D9_Direct3DSurface9_LockRect(IDirect3DSurface9* surface, D3DLOCKED_RECT* locked, const RECT* rect,
                                       DWORD flags);
HRESULT D3D9_Direct3DSurface9_UnlockRect(IDirect3DSurface9* surface);

// Forwarded to the base texture, returning whatever value its own call returns.
DWORD D3D9_BaseTexture_SetLOD(IDirect3DBaseTexture9* texture, DWORD lod);
DWORD D3D9_BaseTexture_GetLOD(IDirect3DBaseTexture9* texture);
// The level count the base texture itself reports.
DWORD D3D9_BaseTexture_GetLevelCount(IDirect3DBaseTexture9* texture);

// Converted like a surface description; a null out is refused and a failed query leaves it
// unwritten.
HRESULT D3D9_Direct3DTexture9_GetLevelDesc(IDirect3DTexture9* texture, UINT level, D3DSURFACE_DESC8* out);
// Forwarded unchanged, so the surface comes back as Direct3D 9 hands it out.
HRESULT D3D9_Direct3DTexture9_GetSurfaceLevel(IDirect3DTexture9* texture, UINT level, IDirect3DSurface9** out);
// Level, rectangle and flags pass unchanged to the texture's own lock.
HRESULT D3D9_Direct3DTexture9_LockRect(IDirect3DTexture9* texture, UINT level, D3DLOCKED_RECT* locked,
                                       const RECT* rect, DWORD flags);
HRESULT D3D9_Direct3DTexture9_UnlockRect(IDirect3DTexture9* texture, UINT level);
// Forwarded unchanged to the texture; the rectangle is passed as given, null included.
HRESULT D3D9_Direct3DTexture9_AddDirtyRect(IDirect3DTexture9* texture, const RECT* rect);

// Same conversion as the plain texture's level description, with the same null refusal.
HRESULT D3D9_Direct3DCubeTexture9_GetLevelDesc(IDirect3DCubeTexture9* texture, UINT level, D3DSURFACE_DESC8* out);
// Face and level pass unchanged, in Direct3D 9's order (face first).
HRESULT D3D9_Direct3DCubeTexture9_GetCubeMapSurface(IDirect3DCubeTexture9* texture, D3DCUBEMAP_FACES face,
                                                    UINT level, IDirect3DSurface9** out);
// Face, level, rectangle and flags pass unchanged to the cube texture's own lock.
HRESULT D3D9_Direct3DCubeTexture9_LockRect(IDirect3DCubeTexture9* texture, D3DCUBEMAP_FACES face, UINT level,
                                           D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
HRESULT D3D9_Direct3DCubeTexture9_UnlockRect(IDirect3DCubeTexture9* texture, D3DCUBEMAP_FACES face, UINT level);
HRESULT D3D9_Direct3DCubeTexture9_AddDirtyRect(IDirect3DCubeTexture9* texture, D3DCUBEMAP_FACES face,
                                               const RECT* rect);

// Offset, size, output pointer and flags pass unchanged to the buffer's own lock.
HRESULT D3D9_Direct3DVertexBuffer9_Lock(IDirect3DVertexBuffer9* buffer, UINT offset, UINT size, void** data,
                                        DWORD flags);
HRESULT D3D9_Direct3DVertexBuffer9_Unlock(IDirect3DVertexBuffer9* buffer);
// Gives Direct3D 9's buffer description with no conversion, unlike surface descriptions.
HRESULT D3D9_Direct3DVertexBuffer9_GetDesc(IDirect3DVertexBuffer9* buffer, D3DVERTEXBUFFER_DESC* out);
// Offset, size, output pointer and flags pass unchanged to the index buffer's lock.
HRESULT D3D9_Direct3DIndexBuffer9_Lock(IDirect3DIndexBuffer9* buffer, UINT offset, UINT size, void** data,
                                       DWORD flags);
HRESULT D3D9_Direct3DIndexBuffer9_Unlock(IDirect3DIndexBuffer9* buffer);
// Direct3D 9's index buffer description, returned unconverted.
HRESULT D3D9_Direct3DIndexBuffer9_GetDesc(IDirect3DIndexBuffer9* buffer, D3DINDEXBUFFER_DESC* out);
