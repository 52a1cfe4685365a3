// The Direct3D 8 interfaces as the game calls them: each one's methods in
// the Windows header's order, stdcall, after IUnknown's.
#pragma once

#include "common/comobject.h"
#include "common/wind3d8.h"
#include "common/wind3d9device.h"

// Declared ahead so the method signatures below can take pointers to these interfaces before their
// definitions; IDirect3DVolumeTexture8 and IDirect3DSwapChain8 appear here only as pointer types
// in the device's methods.
struct IDirect3DDevice8;
struct IDirect3DSurface8;
struct IDirect3DBaseTexture8;
struct IDirect3DTexture8;
struct IDirect3DVolumeTexture8;
struct IDirect3DCubeTexture8;
struct IDirect3DVertexBuffer8;
struct IDirect3DIndexBuffer8;
struct IDirect3DSwapChain8;

// The factory interface the game starts from. Each pure virtual becomes one entry of the object's
// function table, in declaration order after the three IUnknown entries inherited from
// IUnknownQIN, and the game calls by entry position, not by name. Inserting, removing or
// reordering a method moves every later entry, so existing calls would land in the wrong function.
// WINAPI on each method keeps the stdcall convention the game pushes its arguments with.
struct IDirect3D8 : public IUnknownQIN {
    // The game's initialisation routine is held as an untyped pointer; nothing in this interface
    // calls it.
    virtual HRESULT WINAPI RegisterSoftwareDevice(void* initializeFunction) = 0;
    virtual UINT WINAPI GetAdapterCount() = 0;
    // adapter is a zero-based index below GetAdapterCount's result; the identifier record filled
    // is Direct3D 8's D3DADAPTER_IDENTIFIER8, not Direct3D 9's.
    virtual HRESULT WINAPI GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER8* identifier) = 0;
    virtual UINT WINAPI GetAdapterModeCount(UINT adapter) = 0;
    // mode runs from 0 to one less than GetAdapterModeCount for the same adapter, and the chosen
    // mode is written into out.
    virtual HRESULT WINAPI EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* out) = 0;
    virtual HRESULT WINAPI GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* out) = 0;
    // The Check methods answer through their HRESULT alone; none of them writes anything back to
    // the caller.
    virtual HRESULT WINAPI CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                                           D3DFORMAT backBufferFormat, BOOL windowed) = 0;
    virtual HRESULT WINAPI CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                             D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) = 0;
    virtual HRESULT WINAPI CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT format,
                                                      BOOL windowed, D3DMULTISAMPLE_TYPE multiSample) = 0;
    virtual HRESULT WINAPI CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                                  D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) = 0;
    // caps is untyped so that the Direct3D 8 capability record, whose layout is not Direct3D 9's,
    // can be filled without naming its type in this interface.
    virtual HRESULT WINAPI GetDeviceCaps(UINT adapter, D3DDEVTYPE type, void* caps) = 0;
    virtual HMONITOR WINAPI GetAdapterMonitor(UINT adapter) = 0;
    // The presentation parameters are the Direct3D 8 record, D3DPRESENT_PARAMETERS8, and the new
    // device comes back through out as an IDirect3DDevice8, not a Direct3D 9 device.
    virtual HRESULT WINAPI CreateDevice(UINT adapter, D3DDEVTYPE type, HWND window, DWORD flags,
                                        D3DPRESENT_PARAMETERS8* parameters, IDirect3DDevice8** out) = 0;

protected:
    // Protected and non-virtual: code holding only the interface cannot delete the object, so its
    // end comes through Release, and no destructor entry is added to the function table the game
    // indexes.
    ~IDirect3D8() = default;
};

// IDirect3DDevice8's methods after IUnknown's (interface slots 3 to 96):
// return type, name and parameter list. The interface and the device
// class are both made from this one list.
#define QIN_DEVICE8_METHODS(M)                                                                                   \
    M(HRESULT, TestCooperativeLevel, ())                                                                        \
    M(UINT, GetAvailableTextureMem, ())                                                                         \
    M(HRESULT, ResourceManagerDiscardBytes, (DWORD bytes))                                                      \
    M(HRESULT, GetDirect3D, (IDirect3D8 * *out))                                                                \
    M(HRESULT, GetDeviceCaps, (void* caps))                                                                     \
    M(HRESULT, GetDisplayMode, (D3DDISPLAYMODE * mode))                                                         \
    M(HRESULT, GetCreationParameters, (D3DDEVICE_CREATION_PARAMETERS * out))                                    \
    M(HRESULT, SetCursorProperties, (UINT x, UINT y, IDirect3DSurface8 * surface))                              \
    M(void, SetCursorPosition, (int x, int y, DWORD flags))                                                     \
    M(BOOL, ShowCursor, (BOOL show))                                                                            \
    M(HRESULT, CreateAdditionalSwapChain, (D3DPRESENT_PARAMETERS8 * parameters, IDirect3DSwapChain8 * *out))    \
    M(HRESULT, Reset, (D3DPRESENT_PARAMETERS8 * parameters))                                                    \
    M(HRESULT, Present, (const RECT* source, const RECT* dest, HWND window, const RGNDATA* dirty))              \
    M(HRESULT, GetBackBuffer, (UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** out))                   \
    M(HRESULT, GetRasterStatus, (D3DRASTER_STATUS * out))                                                       \
    M(void, SetGammaRamp, (DWORD flags, const D3DGAMMARAMP* ramp))                                              \
    M(void, GetGammaRamp, (D3DGAMMARAMP * ramp))                                                                \
    M(HRESULT, CreateTexture,                                                                                   \
      (UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,                       \
       IDirect3DTexture8 * *out))                                                                               \
    M(HRESULT, CreateVolumeTexture,                                                                             \
      (UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,           \
       IDirect3DVolumeTexture8 * *out))                                                                         \
    M(HRESULT, CreateCubeTexture,                                                                               \
      (UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DCubeTexture8 * *out))      \
    M(HRESULT, CreateVertexBuffer,                                                                              \
      (UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer8 * *out))                       \
    M(HRESULT, CreateIndexBuffer,                                                                               \
      (UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer8 * *out))                 \
    M(HRESULT, CreateRenderTarget,                                                                              \
      (UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample, BOOL lockable,               \
       IDirect3DSurface8 * *out))                                                                               \
    M(HRESULT, CreateDepthStencilSurface,                                                                       \
      (UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample, IDirect3DSurface8 * *out))   \
    M(HRESULT, CreateImageSurface, (UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8 * *out))       \
    M(HRESULT, CopyRects,                                                                                       \
      (IDirect3DSurface8 * source, const RECT* rects, UINT count, IDirect3DSurface8* dest, const POINT* points)) \
    M(HRESULT, UpdateTexture, (IDirect3DBaseTexture8 * source, IDirect3DBaseTexture8 * dest))                   \
    M(HRESULT, GetFrontBuffer, (IDirect3DSurface8 * dest))                                                      \
    M(HRESULT, SetRenderTarget, (IDirect3DSurface8 * target, IDirect3DSurface8 * depthStencil))                 \
    M(HRESULT, GetRenderTarget, (IDirect3DSurface8 * *out))                                                     \
    M(HRESULT, GetDepthStencilSurface, (IDirect3DSurface8 * *out))                                              \
    M(HRESULT, BeginScene, ())                                                                                  \
    M(HRESULT, EndScene, ())                                                                                    \
    M(HRESULT, Clear, (DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z, DWORD stencil)) \
    M(HRESULT, SetTransform, (D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix))                            \
    M(HRESULT, GetTransform, (D3DTRANSFORMSTATETYPE state, D3DMATRIX * matrix))                                 \
    M(HRESULT, MultiplyTransform, (D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix))                       \
    M(HRESULT, SetViewport, (const D3DVIEWPORT9* viewport))                                                     \
    M(HRESULT, GetViewport, (D3DVIEWPORT9 * viewport))                                                          \
    M(HRESULT, SetMaterial, (const D3DMATERIAL9* material))                                                     \
    M(HRESULT, GetMaterial, (D3DMATERIAL9 * material))                                                          \
    M(HRESULT, SetLight, (DWORD index, const D3DLIGHT9* light))                                                 \
    M(HRESULT, GetLight, (DWORD index, D3DLIGHT9 * light))                                                      \
    M(HRESULT, LightEnable, (DWORD index, BOOL enable))                                                         \
    M(HRESULT, GetLightEnable, (DWORD index, BOOL * enable))                                                    \
    M(HRESULT, SetClipPlane, (DWORD index, const float* plane))                                                 \
    M(HRESULT, GetClipPlane, (DWORD index, float* plane))                                                       \
    M(HRESULT, SetRenderState, (DWORD state, DWORD value))                                                      \
    M(HRESULT, GetRenderState, (DWORD state, DWORD * value))                                                    \
    M(HRESULT, BeginStateBlock, ())                                                                             \
    M(HRESULT, EndStateBlock, (DWORD * handle))                                                                 \
    M(HRESULT, ApplyStateBlock, (DWORD handle))                                                                 \
    M(HRESULT, CaptureStateBlock, (DWORD handle))                                                               \
    M(HRESULT, DeleteStateBlock, (DWORD handle))                                                                \
    M(HRESULT, CreateStateBlock, (D3DSTATEBLOCKTYPE type, DWORD * handle))                                      \
    M(HRESULT, SetClipStatus, (const void* status))                                                             \
    M(HRESULT, GetClipStatus, (void* status))                                                                   \
    M(HRESULT, GetTexture, (DWORD stage, IDirect3DBaseTexture8 * *out))                                         \
    M(HRESULT, SetTexture, (DWORD stage, IDirect3DBaseTexture8 * texture))                                      \
    M(HRESULT, GetTextureStageState, (DWORD stage, DWORD type, DWORD * value))                                  \
    M(HRESULT, SetTextureStageState, (DWORD stage, DWORD type, DWORD value))                                    \
    M(HRESULT, ValidateDevice, (DWORD * passes))                                                                \
    M(HRESULT, GetInfo, (DWORD id, void* info, DWORD size))                                                     \
    M(HRESULT, SetPaletteEntries, (UINT palette, const PALETTEENTRY* entries))                                  \
    M(HRESULT, GetPaletteEntries, (UINT palette, PALETTEENTRY * entries))                                       \
    M(HRESULT, SetCurrentTexturePalette, (UINT palette))                                                        \
    M(HRESULT, GetCurrentTexturePalette, (UINT * palette))                                                      \
    M(HRESULT, DrawPrimitive, (D3DPRIMITIVETYPE type, UINT start, UINT count))                                  \
    M(HRESULT, DrawIndexedPrimitive,                                                                            \
      (D3DPRIMITIVETYPE type, UINT minIndex, UINT vertices, UINT startIndex, UINT count))                       \
    M(HRESULT, DrawPrimitiveUP, (D3DPRIMITIVETYPE type, UINT count, const void* data, UINT stride))             \
    M(HRESULT, DrawIndexedPrimitiveUP,                                                                          \
      (D3DPRIMITIVETYPE type, UINT minIndex, UINT vertices, UINT count, const void* indices, D3DFORMAT format,   \
       const void* data, UINT stride))                                                                          \
    M(HRESULT, ProcessVertices,                                                                                 \
      (UINT start, UINT dest, UINT count, IDirect3DVertexBuffer8 * buffer, DWORD flags))                        \
    M(HRESULT, CreateVertexShader, (const DWORD* declaration, const DWORD* function, DWORD* handle, DWORD usage)) \
    M(HRESULT, SetVertexShader, (DWORD handle))                                                                 \
    M(HRESULT, GetVertexShader, (DWORD * handle))                                                               \
    M(HRESULT, DeleteVertexShader, (DWORD handle))                                                              \
    M(HRESULT, SetVertexShaderConstant, (DWORD first, const void* data, DWORD count))                           \
    M(HRESULT, GetVertexShaderConstant, (DWORD first, void* data, DWORD count))                                 \
    M(HRESULT, GetVertexShaderDeclaration, (DWORD handle, void* data, DWORD* size))                             \
    M(HRESULT, GetVertexShaderFunction, (DWORD handle, void* data, DWORD* size))                                \
    M(HRESULT, SetStreamSource, (UINT stream, IDirect3DVertexBuffer8 * buffer, UINT stride))                    \
    M(HRESULT, GetStreamSource, (UINT stream, IDirect3DVertexBuffer8 * *out, UINT * stride))                    \
    M(HRESULT, SetIndices, (IDirect3DIndexBuffer8 * buffer, UINT baseVertexIndex))                              \
    M(HRESULT, GetIndices, (IDirect3DIndexBuffer8 * *out, UINT * baseVertexIndex))                              \
    M(HRESULT, CreatePixelShader, (const DWORD* function, DWORD* handle))                                       \
    M(HRESULT, SetPixelShader, (DWORD handle))                                                                  \
    M(HRESULT, GetPixelShader, (DWORD * handle))                                                                \
    M(HRESULT, DeletePixelShader, (DWORD handle))                                                               \
    M(HRESULT, SetPixelShaderConstant, (DWORD first, const void* data, DWORD count))                            \
    M(HRESULT, GetPixelShaderConstant, (DWORD first, void* data, DWORD count))                                  \
    M(HRESULT, GetPixelShaderFunction, (DWORD handle, void* data, DWORD* size))                                 \
    M(HRESULT, DrawRectPatch, (UINT handle, const float* segments, const void* info))                           \
    M(HRESULT, DrawTriPatch, (UINT handle, const float* segments, const void* info))                            \
    M(HRESULT, DeletePatch, (UINT handle))

// Every entry of QIN_DEVICE8_METHODS becomes one pure virtual here, in list order, so the list
// alone fixes which slot each method sits in; a method added, removed or moved in the list changes
// the interface and the device class at once, and the slot of every later method with them.
struct IDirect3DDevice8 : public IUnknownQIN {
// parameters is the whole parenthesised list from the table entry, so it follows the name with no
// parentheses of its own: M(HRESULT, BeginScene, ()) becomes virtual HRESULT WINAPI BeginScene ()
// = 0.
#define QIN_DEVICE8_PURE(result, name, parameters) virtual result WINAPI name parameters = 0;
    QIN_DEVICE8_METHODS(QIN_DEVICE8_PURE)
#undef QIN_DEVICE8_PURE

protected:
    // As with IDirect3D8, a device's end comes through Release, never through delete on this
    // interface, and the table gains no destructor entry.
    ~IDirect3DDevice8() = default;
};

// Common base of the textures and the buffers: its eight methods take the table entries right
// after IUnknown's, and each derived interface appends its own after them, so a texture's LockRect
// sits after GetLevelCount.
struct IDirect3DResource8 : public IUnknownQIN {
    virtual HRESULT WINAPI GetDevice(IDirect3DDevice8** out) = 0;
    // Private data is keyed by GUID; SetPrivateData takes the byte count by value, while
    // GetPrivateData takes it by pointer so the size can be both given and reported.
    virtual HRESULT WINAPI SetPrivateData(const GUID* guid, const void* data, DWORD size, DWORD flags) = 0;
    virtual HRESULT WINAPI GetPrivateData(const GUID* guid, void* data, DWORD* size) = 0;
    virtual HRESULT WINAPI FreePrivateData(const GUID* guid) = 0;
    // SetPriority and GetPriority return the priority value itself as a DWORD, not an HRESULT, so
    // a failure cannot show as an error code here.
    virtual DWORD WINAPI SetPriority(DWORD priority) = 0;
    virtual DWORD WINAPI GetPriority() = 0;
    virtual void WINAPI PreLoad() = 0;
    virtual D3DRESOURCETYPE WINAPI GetType() = 0;

protected:
    ~IDirect3DResource8() = default;
};

// Shared by the 2D and cube textures; its three methods follow the eight resource entries, which
// lets SetTexture and GetTexture take either kind through this one pointer type.
struct IDirect3DBaseTexture8 : public IDirect3DResource8 {
    // SetLOD, GetLOD and GetLevelCount all return plain DWORD values rather than HRESULTs, so
    // their answers are the numbers themselves.
    virtual DWORD WINAPI SetLOD(DWORD lod) = 0;
    virtual DWORD WINAPI GetLOD() = 0;
    virtual DWORD WINAPI GetLevelCount() = 0;

protected:
    ~IDirect3DBaseTexture8() = default;
};

struct IDirect3DTexture8 : public IDirect3DBaseTexture8 {
    // level counts from 0 for the largest mip level up to GetLevelCount minus one, in this method
    // and in each level-taking method below.
    virtual HRESULT WINAPI GetLevelDesc(UINT level, D3DSURFACE_DESC8* desc) = 0;
    // A level is handed out through out as an IDirect3DSurface8, so a texture's levels can also be
    // reached through the surface methods.
    virtual HRESULT WINAPI GetSurfaceLevel(UINT level, IDirect3DSurface8** out) = 0;
    // locked receives the pitch and address of the locked area, narrowed by rect when one is
    // given; each LockRect is to be matched by UnlockRect on the same level.
    virtual HRESULT WINAPI LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT WINAPI UnlockRect(UINT level) = 0;
    // Marks an area of the texture for the next UpdateTexture; a null rect covers the whole
    // texture.
    virtual HRESULT WINAPI AddDirtyRect(const RECT* rect) = 0;

protected:
    ~IDirect3DTexture8() = default;
};

// Same methods as the 2D texture, but each face-bound one takes a D3DCUBEMAP_FACES first, choosing
// one of the six faces before the level.
struct IDirect3DCubeTexture8 : public IDirect3DBaseTexture8 {
    virtual HRESULT WINAPI GetLevelDesc(UINT level, D3DSURFACE_DESC8* desc) = 0;
    // The face comes before the level here and in LockRect, UnlockRect and AddDirtyRect below, the
    // order the game's calls expect.
    virtual HRESULT WINAPI GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface8** out) = 0;
    virtual HRESULT WINAPI LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                                    DWORD flags) = 0;
    virtual HRESULT WINAPI UnlockRect(D3DCUBEMAP_FACES face, UINT level) = 0;
    virtual HRESULT WINAPI AddDirtyRect(D3DCUBEMAP_FACES face, const RECT* rect) = 0;

protected:
    ~IDirect3DCubeTexture8() = default;
};

// Vertex and index buffers have the same table apart from the description record GetDesc fills, so
// code that locks one can lock the other the same way.
struct IDirect3DVertexBuffer8 : public IDirect3DResource8 {
    // Locks size bytes from offset and writes the start address to data, typed BYTE** as Direct3D
    // 8 declares it; each Lock is to be paired with Unlock.
    virtual HRESULT WINAPI Lock(UINT offset, UINT size, BYTE** data, DWORD flags) = 0;
    virtual HRESULT WINAPI Unlock() = 0;
    virtual HRESULT WINAPI GetDesc(D3DVERTEXBUFFER_DESC* desc) = 0;

protected:
    ~IDirect3DVertexBuffer8() = default;
};

// Index buffer counterpart of the vertex buffer: same Lock and Unlock, with GetDesc filling
// D3DINDEXBUFFER_DESC instead.
struct IDirect3DIndexBuffer8 : public IDirect3DResource8 {
    virtual HRESULT WINAPI Lock(UINT offset, UINT size, BYTE** data, DWORD flags) = 0;
    virtual HRESULT WINAPI Unlock() = 0;
    virtual HRESULT WINAPI GetDesc(D3DINDEXBUFFER_DESC* desc) = 0;

protected:
    ~IDirect3DIndexBuffer8() = default;
};

// Surfaces derive from IUnknownQIN directly, not from IDirect3DResource8: the first four methods
// repeat the resource ones, but no priority, PreLoad or GetType entries follow, so GetContainer
// takes the fifth slot after IUnknown's.
struct IDirect3DSurface8 : public IUnknownQIN {
    virtual HRESULT WINAPI GetDevice(IDirect3DDevice8** out) = 0;
    virtual HRESULT WINAPI SetPrivateData(const GUID* guid, const void* data, DWORD size, DWORD flags) = 0;
    virtual HRESULT WINAPI GetPrivateData(const GUID* guid, void* data, DWORD* size) = 0;
    virtual HRESULT WINAPI FreePrivateData(const GUID* guid) = 0;
    // riid names the interface wanted of the object that holds the surface, such as a texture, and
    // the answer is written to out as void*.
    virtual HRESULT WINAPI GetContainer(const IID* riid, void** out) = 0;
    virtual HRESULT WINAPI GetDesc(D3DSURFACE_DESC8* desc) = 0;
    // No level argument: the lock target is the surface itself, narrowed by rect when given, and
    // each LockRect is to be matched by UnlockRect.
    virtual HRESULT WINAPI LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT WINAPI UnlockRect() = 0;

protected:
    ~IDirect3DSurface8() = default;
};
