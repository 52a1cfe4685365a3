// The Direct3D 8 layer's calls into Direct3D 9 (d3d8Bridge.h).
#include "d3d9/d3d8Bridge.h"

#include "common/logging.h"
#include "d3d9/device/direct3ddevice9.h"
#include "d3d9/device/stateBlock9.h"
#include "d3d9/object/direct3d9.h"
#include "d3d9/refusal.h"
#include "d3d9/resources/buffer9.h"
#include "d3d9/shaders/bytecodeLength.h"
#include "d3d9/resources/pixelSizes.h"
#include "d3d9/resources/surfaceWrapper.h"
#include "d3d9/resources/texture9.h"
#include "d3d9/shaders/shaderObjects.h"

#include <cstring>

namespace {

// A negative HRESULT is a failure, so success codes other than S_OK, S_FALSE among them, count as
// success in every translation here that checks through this helper.
bool Failed(HRESULT result)
{
    return result < 0;
}

// Reaches the implementation behind a game-visible Direct3D 9 object by a static cast with no
// check, so d3d9 must be an object this runtime made, as D3D9_Direct3DCreate9 returns.
Direct3D9Imp& Object(IDirect3D9QIN* d3d9)
{
    return static_cast<Direct3D9*>(d3d9)->GetImplementation();
}

// Dereferences what Direct3DDevice9_Implementation returns at once, so every device call below
// needs a device this runtime created.
Direct3DDevice9Imp& Device(IDirect3DDevice9* device)
{
    return *Direct3DDevice9_Implementation(device);
}

// The display formats through which Direct3D 8 sees the adapter's modes,
// in the order it lists them.
constexpr D3DFORMAT kModeFormats[] = {D3DFMT_A1R5G5B5, D3DFMT_A8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5,
                                      D3DFMT_X8R8G8B8};

// Only the five DXT formats; their surfaces are stored as 4x4 pixel blocks, which
// D3D9_SurfaceDescTo8 counts whole.
bool BlockCompressed(D3DFORMAT format)
{
    return format == D3DFMT_DXT1 || format == D3DFMT_DXT2 || format == D3DFMT_DXT3 || format == D3DFMT_DXT4 ||
           format == D3DFMT_DXT5;
}

// A Direct3D 9 description fetched by `get`, as Direct3D 8's.
template <class Get>
HRESULT DescriptionFor8(D3DSURFACE_DESC8* out, Get get)
{
    // A null record is refused before get runs, so the Direct3D 9 query is never made for it.
    if (!out)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "A description without a record");
    // Zeroed so that any field the implementation leaves unset converts as 0.
    D3DSURFACE_DESC nine = {};
    HRESULT result = get(&nine);
    // On failure the caller's Direct3D 8 record stays untouched and the Direct3D 9 result is
    // returned unchanged.
    if (!Failed(result))
        *out = D3D9_SurfaceDescTo8(nine);
    return result;
}

// Direct3D 9 capabilities fetched by `get`, the leading `size` bytes as
// Direct3D 8 may see them.
template <class Get>
HRESULT CapsFor8(void* caps, std::size_t size, Get get)
{
    // Refused before the capabilities are fetched, so nothing is queried for a null record.
    if (!caps)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "GetDeviceCaps without a record");
    // Zeroed so that capabilities the implementation does not fill read as 0 in the copied bytes.
    D3DCAPS9 nine = {};
    HRESULT result = get(&nine);
    if (Failed(result))
        return result;
    // The clamp runs before the copy, so the Direct3D 8 caller never sees values above the limits
    // D3D9_ClampCapsFor8 sets.
    D3D9_ClampCapsFor8(&nine);
    // Raw bytes in D3DCAPS9's layout, never more than sizeof D3DCAPS9 however large size is; size
    // 0 copies nothing and still returns success. The caller must read each field at its D3DCAPS9
    // offset.
    std::memcpy(caps, &nine, std::min(size, sizeof nine));
    return result;
}

} // namespace

// The pointer arrives untyped and is treated as an IUnknownQIN, so it must point at that interface
// of the object; the count returned is whatever AddRef gives.
ULONG D3D9_Unknown_AddRef(void* object)
{
    return static_cast<IUnknownQIN*>(object)->AddRef();
}

ULONG D3D9_Unknown_Release(void* object)
{
    return static_cast<IUnknownQIN*>(object)->Release();
}

// The SDK version goes to Qin_Direct3DCreate9 unchanged; the object it returns is the kind that
// Object() later casts.
IDirect3D9QIN* D3D9_Direct3DCreate9(UINT sdkVersion)
{
    return Qin_Direct3DCreate9(sdkVersion);
}

UINT D3D9_Direct3D9_GetAdapterCount(IDirect3D9QIN* d3d9)
{
    return Object(d3d9).GetAdapterCount();
}

HRESULT D3D9_Direct3D9_GetAdapterIdentifier(IDirect3D9QIN* d3d9, UINT adapter, DWORD flags,
                                            D3DADAPTER_IDENTIFIER8* identifier)
{
    // Refused before the adapter is queried, so a null record costs no Direct3D 9 call.
    if (!identifier)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "GetAdapterIdentifier without a record");
    // Zeroed so that the name arrays hold zero bytes wherever the implementation writes no text.
    D3DADAPTER_IDENTIFIER9 nine = {};
    HRESULT result = Object(d3d9).GetAdapterIdentifier(adapter, flags, &nine);
    // On failure nothing is copied, so the caller's record keeps its earlier contents.
    if (Failed(result))
        return result;
    // Both text arrays are copied at Direct3D 8's array sizes, so those arrays must be no larger
    // than Direct3D 9's for the copy to stay inside nine.
    std::memcpy(identifier->Driver, nine.Driver, sizeof identifier->Driver);
    std::memcpy(identifier->Description, nine.Description, sizeof identifier->Description);
    identifier->DriverVersionLowPart = nine.DriverVersionLowPart;
    identifier->DriverVersionHighPart = nine.DriverVersionHighPart;
    identifier->VendorId = nine.VendorId;
    identifier->DeviceId = nine.DeviceId;
    identifier->SubSysId = nine.SubSysId;
    identifier->Revision = nine.Revision;
    identifier->DeviceIdentifier = nine.DeviceIdentifier;
    identifier->WHQLLevel = nine.WHQLLevel;
    return result;
}

void D3D9_ClampCapsFor8(D3DCAPS9* caps)
{
    // Each of these caps can only be lowered here, never raised: the vertex shader version is
    // capped at 0xFFFE0101 and the vertex constant count at 256.
    caps->VertexShaderVersion = std::min<DWORD>(caps->VertexShaderVersion, 0xFFFE0101);
    // A pixel shader version of 0xFFFF0105 or higher becomes 0xFFFF0104; lower versions pass
    // unchanged.
    if (caps->PixelShaderVersion >= 0xFFFF0105)
        caps->PixelShaderVersion = 0xFFFF0104;
    caps->MaxVertexShaderConst = std::min<DWORD>(caps->MaxVertexShaderConst, 256);
    // Only the two-sided stencil bit is cleared; every other StencilCaps bit stays as the
    // implementation set it.
    caps->StencilCaps &= ~D3DSTENCILCAPS_TWOSIDED;
}

HRESULT D3D9_Direct3D9_GetDeviceCaps(IDirect3D9QIN* d3d9, UINT adapter, D3DDEVTYPE type, void* caps,
                                     std::size_t size)
{
    // The lambda captures by reference and runs inside CapsFor8 before this call returns, so the
    // captured arguments are still alive when it runs.
    return CapsFor8(caps, size, [&](D3DCAPS9* nine) { return Object(d3d9).GetDeviceCaps(adapter, type, nine); });
}

UINT D3D9_Direct3D9_GetAdapterModeCount(IDirect3D9QIN* d3d9, UINT adapter)
{
    // Sums the per-format counts in kModeFormats's order; EnumAdapterModes walks the same order,
    // so an index below this total names one mode in both.
    UINT count = 0;
    for (D3DFORMAT format : kModeFormats)
        count += Object(d3d9).GetAdapterModeCount(adapter, format);
    return count;
}

HRESULT D3D9_Direct3D9_EnumAdapterModes(IDirect3D9QIN* d3d9, UINT adapter, UINT mode, D3DDISPLAYMODE* out)
{
    // base is the number of modes in the formats already passed over.
    UINT base = 0;
    // Example: with 0 modes in A1R5G5B5, 10 in A8R8G8B8 and 5 in R5G6B5, mode 12 passes A1R5G5B5
    // (base stays 0), is not below 10 for A8R8G8B8 (base becomes 10), and is below 15 for R5G6B5,
    // so R5G6B5's mode 2 is enumerated.
    for (D3DFORMAT format : kModeFormats) {
        // Counts are asked for again at every call, so the walk sees the adapter's mode lists as
        // they are at this call.
        UINT count = Object(d3d9).GetAdapterModeCount(adapter, format);
        if (mode < base + count)
            return Object(d3d9).EnumAdapterModes(adapter, format, mode - base, out);
        base += count;
    }
    // After the loop base holds the total mode count, which the warning reports beside the mode
    // asked for.
    return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "EnumAdapterModes: mode %u of %u", mode, base);
}

HRESULT D3D9_Direct3D9_GetAdapterDisplayMode(IDirect3D9QIN* d3d9, UINT adapter, D3DDISPLAYMODE* out)
{
    return Object(d3d9).GetAdapterDisplayMode(adapter, out);
}

HRESULT D3D9_Direct3D9_CheckDeviceType(IDirect3D9QIN* d3d9, UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                                       D3DFORMAT backBufferFormat, BOOL windowed)
{
    return Object(d3d9).CheckDeviceType(adapter, type, displayFormat, backBufferFormat, windowed);
}

HRESULT D3D9_Direct3D9_CheckDeviceFormat(IDirect3D9QIN* d3d9, UINT adapter, D3DDEVTYPE type,
                                         D3DFORMAT adapterFormat, DWORD usage, D3DRESOURCETYPE resourceType,
                                         D3DFORMAT checkFormat)
{
    return Object(d3d9).CheckDeviceFormat(adapter, type, adapterFormat, usage, resourceType, checkFormat);
}

HRESULT D3D9_Direct3D9_CheckDeviceMultiSampleType(IDirect3D9QIN* d3d9, UINT adapter, D3DDEVTYPE type,
                                                  D3DFORMAT format, BOOL windowed, D3DMULTISAMPLE_TYPE multiSample)
{
    // The multisample quality output is passed as null, so no quality count comes back to Direct3D
    // 8.
    return Object(d3d9).CheckDeviceMultiSampleType(adapter, type, format, windowed, multiSample, nullptr);
}

HRESULT D3D9_Direct3D9_CheckDepthStencilMatch(IDirect3D9QIN* d3d9, UINT adapter, D3DDEVTYPE type,
                                              D3DFORMAT adapterFormat, D3DFORMAT renderTargetFormat,
                                              D3DFORMAT depthStencilFormat)
{
    return Object(d3d9).CheckDepthStencilMatch(adapter, type, adapterFormat, renderTargetFormat, depthStencilFormat);
}

D3DPRESENT_PARAMETERS D3D9_PresentParametersFrom8(const D3DPRESENT_PARAMETERS8& eight)
{
    // Zeroed so that every Direct3D 9 field not assigned below starts at 0.
    D3DPRESENT_PARAMETERS nine = {};
    nine.BackBufferWidth = eight.BackBufferWidth;
    nine.BackBufferHeight = eight.BackBufferHeight;
    nine.BackBufferFormat = eight.BackBufferFormat;
    nine.BackBufferCount = eight.BackBufferCount;
    nine.MultiSampleType = eight.MultiSampleType;
    nine.SwapEffect = eight.SwapEffect;
    nine.hDeviceWindow = eight.hDeviceWindow;
    nine.Windowed = eight.Windowed;
    nine.EnableAutoDepthStencil = eight.EnableAutoDepthStencil;
    nine.AutoDepthStencilFormat = eight.AutoDepthStencilFormat;
    nine.Flags = eight.Flags;
    nine.FullScreen_RefreshRateInHz = eight.FullScreen_RefreshRateInHz;
    // Direct3D 8's full-screen interval is taken first; the branches below override it for the
    // synchronised copy and for windows.
    nine.PresentationInterval = eight.FullScreen_PresentationInterval;
    // Direct3D 9 gave the number of Direct3D 8's synchronised copy to its
    // overlays: the copy waits for the vertical blank instead. Direct3D 8
    // presents a window at once otherwise (its interval is for full
    // screen), where Direct3D 9's default interval waits.
    if (eight.SwapEffect == D3DSWAPEFFECT8_COPY_VSYNC) {
        nine.SwapEffect = D3DSWAPEFFECT_COPY;
        nine.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
    } else if (eight.Windowed) {
        nine.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    }
    return nine;
}

void D3D9_PresentParametersBackTo8(const D3DPRESENT_PARAMETERS& nine, D3DPRESENT_PARAMETERS8* eight)
{
    // Both are read before any field of eight is written, since eight still holds what the caller
    // passed and these are the two values D3D9_PresentParametersFrom8 may have replaced.
    bool copyVsync = eight->SwapEffect == D3DSWAPEFFECT8_COPY_VSYNC;
    UINT interval = eight->FullScreen_PresentationInterval;
    eight->BackBufferWidth = nine.BackBufferWidth;
    eight->BackBufferHeight = nine.BackBufferHeight;
    eight->BackBufferFormat = nine.BackBufferFormat;
    eight->BackBufferCount = nine.BackBufferCount;
    eight->MultiSampleType = nine.MultiSampleType;
    // A caller that asked for the synchronised copy gets that swap effect back, not the plain copy
    // the device was given.
    eight->SwapEffect = copyVsync ? D3DSWAPEFFECT8_COPY_VSYNC : nine.SwapEffect;
    eight->hDeviceWindow = nine.hDeviceWindow;
    eight->Windowed = nine.Windowed;
    eight->EnableAutoDepthStencil = nine.EnableAutoDepthStencil;
    eight->AutoDepthStencilFormat = nine.AutoDepthStencilFormat;
    eight->Flags = nine.Flags;
    eight->FullScreen_RefreshRateInHz = nine.FullScreen_RefreshRateInHz;
    // The caller's own interval is kept wherever From8 overrode it (synchronised copy or a
    // window); only other presentations report the device's interval. A windowed caller that
    // passed 1 still reads 1 though the device ran with immediate presentation.
    eight->FullScreen_PresentationInterval = copyVsync || nine.Windowed ? interval : nine.PresentationInterval;
}

HRESULT D3D9_Direct3D9_CreateDevice(IDirect3D9QIN* d3d9, UINT adapter, D3DDEVTYPE type, HWND window, DWORD flags,
                                    D3DPRESENT_PARAMETERS8* parameters, IDirect3DDevice9** out)
{
    // Refused before any conversion, so the implementation never sees a device request without
    // parameters.
    if (!parameters)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "CreateDevice without presentation parameters");
    D3DPRESENT_PARAMETERS nine = D3D9_PresentParametersFrom8(*parameters);
    HRESULT result = Object(d3d9).CreateDevice(adapter, type, window, flags, &nine, out);
    // The write-back happens only on success, so a failed creation leaves the caller's parameters
    // exactly as passed.
    if (!Failed(result))
        D3D9_PresentParametersBackTo8(nine, parameters);
    return result;
}

D3DSURFACE_DESC8 D3D9_SurfaceDescTo8(const D3DSURFACE_DESC& desc)
{
    D3DSURFACE_DESC8 eight = {};
    eight.Format = desc.Format;
    eight.Type = desc.Type;
    eight.Usage = desc.Usage;
    eight.Pool = desc.Pool;
    // For block-compressed formats this value is scaled by 4 per block below; for the others it is
    // bytes per pixel.
    DWORD bytes = DetermineBytesPerPixel(desc.Format);
    if (BlockCompressed(desc.Format)) {
        // DetermineBytesPerPixel gives a block's bytes per pixel column.
        eight.Size = ((desc.Width + 3) / 4) * ((desc.Height + 3) / 4) * bytes * 4;
    } else {
        // Example: 640x480 at 4 bytes per pixel gives 1,228,800 bytes; no row padding is added.
        eight.Size = desc.Width * desc.Height * bytes;
    }
    eight.MultiSampleType = desc.MultiSampleType;
    eight.Width = desc.Width;
    eight.Height = desc.Height;
    return eight;
}

bool D3D9_StageStateIsSamplerState(DWORD stageState, DWORD* samplerState)
{
    // Only these ten Direct3D 8 stage-state values map to sampler states; any other value returns
    // false and leaves samplerState unwritten.
    switch (stageState) {
    case 13: *samplerState = D3DSAMP_ADDRESSU; return true;
    case 14: *samplerState = D3DSAMP_ADDRESSV; return true;
    case 15: *samplerState = D3DSAMP_BORDERCOLOR; return true;
    case 16: *samplerState = D3DSAMP_MAGFILTER; return true;
    case 17: *samplerState = D3DSAMP_MINFILTER; return true;
    case 18: *samplerState = D3DSAMP_MIPFILTER; return true;
    case 19: *samplerState = D3DSAMP_MIPMAPLODBIAS; return true;
    case 20: *samplerState = D3DSAMP_MAXMIPLEVEL; return true;
    case 21: *samplerState = D3DSAMP_MAXANISOTROPY; return true;
    case 25: *samplerState = D3DSAMP_ADDRESSW; return true;
    default: return false;
    }
}

HRESULT D3D9_Direct3DDevice9_GetDeviceCaps(IDirect3DDevice9* device, void* caps, std::size_t size)
{
    // Same clamping and size-limited copy as the adapter query, but asked of the device.
    return CapsFor8(caps, size, [&](D3DCAPS9* nine) { return Device(device).GetDeviceCaps(nine); });
}

HRESULT D3D9_Direct3DDevice9_Reset(IDirect3DDevice9* device, D3DPRESENT_PARAMETERS8* parameters)
{
    if (!parameters)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "Reset without presentation parameters");
    D3DPRESENT_PARAMETERS nine = D3D9_PresentParametersFrom8(*parameters);
    // Reset gets the converted copy, so the caller's Direct3D 8 record is changed only by the
    // write-back that follows.
    HRESULT result = Device(device).Reset(&nine);
    // As with creation, only a successful reset writes back, leaving a failed call's parameters
    // untouched.
    if (!Failed(result))
        D3D9_PresentParametersBackTo8(nine, parameters);
    return result;
}

HRESULT D3D9_Direct3DDevice9_SetRenderTarget(IDirect3DDevice9* device, IDirect3DSurface9* target,
                                             IDirect3DSurface9* depthStencil)
{
    // Direct3D 8 keeps the target when it is not given.
    if (target) {
        HRESULT result = Device(device).SetRenderTarget(0, target);
        // Any result but S_OK returns here, before the depth-stencil surface is touched, so a
        // refused target leaves both bindings unchanged.
        if (result != S_OK)
            return result;
    }
    // The depth-stencil surface is set whether or not a target was given, and a null one is passed
    // on as null.
    return Device(device).SetDepthStencilSurface(depthStencil);
}

HRESULT D3D9_Direct3DDevice9_SetTextureStageState(IDirect3DDevice9* device, DWORD stage, DWORD type, DWORD value)
{
    // Written only when the check below returns true, and read only in that case.
    DWORD sampler;
    // A moved stage state is sent as the sampler state of the same stage number; any other value
    // reaches the texture-stage state cast unchanged.
    if (D3D9_StageStateIsSamplerState(type, &sampler))
        return Device(device).SetSamplerState(stage, D3DSAMPLERSTATETYPE(sampler), value);
    return Device(device).SetTextureStageState(stage, D3DTEXTURESTAGESTATETYPE(type), value);
}

HRESULT D3D9_Direct3DDevice9_GetTextureStageState(IDirect3DDevice9* device, DWORD stage, DWORD type, DWORD* out)
{
    // Uninitialised unless the mapping succeeds, and used only then.
    DWORD sampler;
    if (D3D9_StageStateIsSamplerState(type, &sampler))
        return Device(device).GetSamplerState(stage, D3DSAMPLERSTATETYPE(sampler), out);
    return Device(device).GetTextureStageState(stage, D3DTEXTURESTAGESTATETYPE(type), out);
}

HRESULT D3D9_Direct3DDevice9_CopyRects(IDirect3DDevice9* device, IDirect3DSurface9* source, const RECT* rects,
                                       UINT count, IDirect3DSurface9* destination, const POINT* points)
{
    // Uses the implementation's own Direct3D 8 copy, which takes the rectangles and points as
    // Direct3D 8 passes them.
    return Device(device).DirectX8_CopyRects(source, rects, count, destination, points);
}

HRESULT D3D9_Direct3DDevice9_GetFrontBuffer(IDirect3DDevice9* device, IDirect3DSurface9* destination)
{
    return Device(device).DirectX8_GetFrontBuffer(destination);
}

void D3D9_GetShaderBytecode(void* shader, const void** code, UINT* length)
{
    // Vertex and pixel shader objects share one layout.
    auto& imp = static_cast<Direct3DShader9Wrapper<Direct3DPixelShader9Imp>*>(shader)->GetImplementation();
    *code = imp.Bytecode();
    *length = UINT(imp.BytecodeLength());
}

std::size_t D3D9_ShaderBytecodeLength(const DWORD* code)
{
    // DetermineBytecodeLength also reports whether the code is pixel code; that flag is discarded
    // here.
    int isPixel = 0;
    return DetermineBytecodeLength(code, &isPixel);
}

HRESULT D3D9_StateBlock_Apply(IDirect3DStateBlock9* block)
{
    return block->Apply();
}

HRESULT D3D9_StateBlock_Capture(IDirect3DStateBlock9* block)
{
    return block->Capture();
}

// Each list entry becomes a function whose parameters are the entry's own with the device put
// first and whose body calls the implementation's method of the same name with the entry's
// argument list, fixed values included.
#define QIN_D3D8_BRIDGE_DEFINE(result, name, parameters, arguments)                                   \
    result D3D9_Direct3DDevice9_##name(QIN_D3D8_BRIDGE_PARAMETERS parameters)                      \
    {                                                                                                 \
        return Device(device).name arguments;                                                         \
    }
// One definition per entry of QIN_D3D8_BRIDGED_DEVICE_CALLS, matching the declarations the header
// makes from the same list.
QIN_D3D8_BRIDGED_DEVICE_CALLS(QIN_D3D8_BRIDGE_DEFINE)
#undef QIN_D3D8_BRIDGE_DEFINE

IDirect3DResource9* D3D9_Surface_AsResource(IDirect3DSurface9* surface)
{
    // An implicit upcast; no reference count is taken or released, here or in the casts that
    // follow.
    return surface;
}

IDirect3DResource9* D3D9_Texture_AsResource(IDirect3DTexture9* texture)
{
    return texture;
}

IDirect3DResource9* D3D9_CubeTexture_AsResource(IDirect3DCubeTexture9* texture)
{
    return texture;
}

IDirect3DResource9* D3D9_VertexBuffer_AsResource(IDirect3DVertexBuffer9* buffer)
{
    return buffer;
}

IDirect3DResource9* D3D9_IndexBuffer_AsResource(IDirect3DIndexBuffer9* buffer)
{
    return buffer;
}

IDirect3DBaseTexture9* D3D9_Texture_AsBaseTexture(IDirect3DTexture9* texture)
{
    return texture;
}

IDirect3DBaseTexture9* D3D9_CubeTexture_AsBaseTexture(IDirect3DCubeTexture9* texture)
{
    return texture;
}

D3DRESOURCETYPE D3D9_BaseTexture_GetType(IDirect3DBaseTexture9* texture)
{
    return texture->GetType();
}

IDirect3DTexture9* D3D9_BaseTexture_AsTexture(IDirect3DBaseTexture9* texture)
{
    // An unchecked downcast: callers must first see D3D9_BaseTexture_GetType report
    // D3DRTYPE_TEXTURE.
    return static_cast<IDirect3DTexture9*>(texture);
}

IDirect3DCubeTexture9* D3D9_BaseTexture_AsCubeTexture(IDirect3DBaseTexture9* texture)
{
    // An unchecked downcast, valid only after D3D9_BaseTexture_GetType reports
    // D3DRTYPE_CUBETEXTURE.
    return static_cast<IDirect3DCubeTexture9*>(texture);
}

HRESULT D3D9_Resource_SetPrivateData(IDirect3DResource9* resource, const GUID* guid, const void* data, DWORD size,
                                     DWORD flags)
{
    return resource->SetPrivateData(guid, data, size, flags);
}

HRESULT D3D9_Resource_GetPrivateData(IDirect3DResource9* resource, const GUID* guid, void* data, DWORD* size)
{
    return resource->GetPrivateData(guid, data, size);
}

HRESULT D3D9_Resource_FreePrivateData(IDirect3DResource9* resource, const GUID* guid)
{
    return resource->FreePrivateData(guid);
}

DWORD D3D9_Resource_SetPriority(IDirect3DResource9* resource, DWORD priority)
{
    return resource->SetPriority(priority);
}

DWORD D3D9_Resource_GetPriority(IDirect3DResource9* resource)
{
    return resource->GetPriority();
}

void D3D9_Resource_PreLoad(IDirect3DResource9* resource)
{
    resource->PreLoad();
}

IDirect3DBaseTexture9* D3D9_Direct3DSurface9_GetContainerTexture(IDirect3DSurface9* surface)
{
    SurfaceContainer* container = Direct3DSurface9_Imp(surface).Container();
    // Null when the surface has no container or its container has no game-visible wrapper.
    if (!container || !container->Wrapper())
        return nullptr;
    return static_cast<IDirect3DBaseTexture9*>(container->Wrapper());
}

HRESULT D3D9_Direct3DSurface9_GetDesc(IDirect3DSurface9* surface, D3DSURFACE_DESC8* out)
{
    // Converted through DescriptionFor8, so a null out is refused and Size follows
    // D3D9_SurfaceDescTo8's block rule.
    return DescriptionFor8(out, [&](D3DSURFACE_DESC* nine) { return surface->GetDesc(nine); });
}

HRESULT D3D9_Direct3DSurface9_LockRect(IDirect3DSurface9* surface, D3DLOCKED_RECT* locked, const RECT* rect,
                                       DWORD flags)
{
    return surface->LockRect(locked, rect, flags);
}

HRESULT D3D9_Direct3DSurface9_UnlockRect(IDirect3DSurface9* surface)
{
    return surface->UnlockRect();
}

DWORD D3D9_BaseTexture_SetLOD(IDirect3DBaseTexture9* texture, DWORD lod)
{
    return texture->SetLOD(lod);
}

DWORD D3D9_BaseTexture_GetLOD(IDirect3DBaseTexture9* texture)
{
    return texture->GetLOD();
}

DWORD D3D9_BaseTexture_GetLevelCount(IDirect3DBaseTexture9* texture)
{
    return texture->GetLevelCount();
}

HRESULT D3D9_Direct3DTexture9_GetLevelDesc(IDirect3DTexture9* texture, UINT level, D3DSURFACE_DESC8* out)
{
    // Level descriptions go through the same conversion as surfaces, so a DXT level's Size counts
    // whole 4x4 blocks.
    return DescriptionFor8(out, [&](D3DSURFACE_DESC* nine) { return texture->GetLevelDesc(level, nine); });
}

HRESULT D3D9_Direct3DTexture9_GetSurfaceLevel(IDirect3DTexture9* texture, UINT level, IDirect3DSurface9** out)
{
    return texture->GetSurfaceLevel(level, out);
}

HRESULT D3D9_Direct3DTexture9_LockRect(IDirect3DTexture9* texture, UINT level, D3DLOCKED_RECT* locked,
                                       const RECT* rect, DWORD flags)
{
    return texture->LockRect(level, locked, rect, flags);
}

HRESULT D3D9_Direct3DTexture9_UnlockRect(IDirect3DTexture9* texture, UINT level)
{
    return texture->UnlockRect(level);
}

HRESULT D3D9_Direct3DTexture9_AddDirtyRect(IDirect3DTexture9* texture, const RECT* rect)
{
    return texture->AddDirtyRect(rect);
}

HRESULT D3D9_Direct3DCubeTexture9_GetLevelDesc(IDirect3DCubeTexture9* texture, UINT level, D3DSURFACE_DESC8* out)
{
    return DescriptionFor8(out, [&](D3DSURFACE_DESC* nine) { return texture->GetLevelDesc(level, nine); });
}

HRESULT D3D9_Direct3DCubeTexture9_GetCubeMapSurface(IDirect3DCubeTexture9* texture, D3DCUBEMAP_FACES face,
                                                    UINT level, IDirect3DSurface9** out)
{
    return texture->GetCubeMapSurface(face, level, out);
}

HRESULT D3D9_Direct3DCubeTexture9_LockRect(IDirect3DCubeTexture9* texture, D3DCUBEMAP_FACES face, UINT level,
                                           D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags)
{
    return texture->LockRect(face, level, locked, rect, flags);
}

HRESULT D3D9_Direct3DCubeTexture9_UnlockRect(IDirect3DCubeTexture9* texture, D3DCUBEMAP_FACES face, UINT level)
{
    return texture->UnlockRect(face, level);
}

HRESULT D3D9_Direct3DCubeTexture9_AddDirtyRect(IDirect3DCubeTexture9* texture, D3DCUBEMAP_FACES face,
                                               const RECT* rect)
{
    return texture->AddDirtyRect(face, rect);
}

HRESULT D3D9_Direct3DVertexBuffer9_Lock(IDirect3DVertexBuffer9* buffer, UINT offset, UINT size, void** data,
                                        DWORD flags)
{
    return buffer->Lock(offset, size, data, flags);
}

HRESULT D3D9_Direct3DVertexBuffer9_Unlock(IDirect3DVertexBuffer9* buffer)
{
    return buffer->Unlock();
}

HRESULT D3D9_Direct3DVertexBuffer9_GetDesc(IDirect3DVertexBuffer9* buffer, D3DVERTEXBUFFER_DESC* out)
{
    return buffer->GetDesc(out);
}

HRESULT D3D9_Direct3DIndexBuffer9_Lock(IDirect3DIndexBuffer9* buffer, UINT offset, UINT size, void** data,
                                       DWORD flags)
{
    return buffer->Lock(offset, size, data, flags);
}

HRESULT D3D9_Direct3DIndexBuffer9_Unlock(IDirect3DIndexBuffer9* buffer)
{
    return buffer->Unlock();
}

HRESULT D3D9_Direct3DIndexBuffer9_GetDesc(IDirect3DIndexBuffer9* buffer, D3DINDEXBUFFER_DESC* out)
{
    return buffer->GetDesc(out);
}

// The deletion callbacks of the resources the Direct3D 8 layer wraps.
void D3D9_Direct3DTexture9_SetDeletionNotification(IDirect3DTexture9* texture, Qin_DeletionNotification callback)
{
    // Casts to this runtime's texture wrapper without a check, so the texture must be one it
    // created; the callback goes to that texture's deletion notification.
    static_cast<Direct3DTexture9*>(texture)->GetImplementation().Deletion().Set(callback);
}

void D3D9_Direct3DCubeTexture9_SetDeletionNotification(IDirect3DCubeTexture9* texture,
                                                       Qin_DeletionNotification callback)
{
    static_cast<Direct3DCubeTexture9*>(texture)->GetImplementation().Deletion().Set(callback);
}

void D3D9_Direct3DVertexBuffer9_SetDeletionNotification(IDirect3DVertexBuffer9* buffer,
                                                        Qin_DeletionNotification callback)
{
    static_cast<Direct3DVertexBuffer9*>(buffer)->GetImplementation().Deletion().Set(callback);
}

void D3D9_Direct3DIndexBuffer9_SetDeletionNotification(IDirect3DIndexBuffer9* buffer,
                                                       Qin_DeletionNotification callback)
{
    static_cast<Direct3DIndexBuffer9*>(buffer)->GetImplementation().Deletion().Set(callback);
}
