// d3d8.dll's functions, the Direct3D 8 object and the registries of
// wrappers.
#include "common/logging.h"
#include "d3d8/d3d8Classes.h"

namespace {

// The deletion callbacks the wrappers install on their Direct3D 9 objects.
void NotifyOfDeletion(void* d3d9)
{
    // Hands the Direct3D 9 object to D3D8_DestroyWrapperOf together with D3D8Interfaces(), the
    // registry in which the Direct3D8 constructor records its wrapper.
    D3D8_DestroyWrapperOf(D3D8Interfaces(), d3d9);
}

} // namespace

// Defines one accessor per wrapper type. Each registry is allocated on the first call and never
// deleted, so it stays usable from deletion callbacks and destructors that run late, such as
// during static destruction. Initialisation of the local static is thread-safe under C++11.
#define QIN_D3D8_REGISTRY(name, Wrapper)        \
    D3D8Registry<Wrapper>& name()               \
    {                                           \
        static D3D8Registry<Wrapper>* registry = new D3D8Registry<Wrapper>; \
        return *registry;                       \
    }
QIN_D3D8_REGISTRY(D3D8Interfaces, Direct3D8)
QIN_D3D8_REGISTRY(D3D8Devices, Direct3DDevice8)
QIN_D3D8_REGISTRY(D3D8Surfaces, Direct3DSurface8)
QIN_D3D8_REGISTRY(D3D8Textures, Direct3DTexture8)
QIN_D3D8_REGISTRY(D3D8CubeTextures, Direct3DCubeTexture8)
QIN_D3D8_REGISTRY(D3D8VertexBuffers, Direct3DVertexBuffer8)
QIN_D3D8_REGISTRY(D3D8IndexBuffers, Direct3DIndexBuffer8)
#undef QIN_D3D8_REGISTRY

IDirect3D8* WINAPI Qin_Direct3DCreate8(UINT sdkVersion)
{
    // The Direct3D 9 object is created with the same SDK version. If that fails, nothing is
    // allocated and the game gets null.
    IDirect3D9QIN* d3d9 = D3D9_Direct3DCreate9(sdkVersion);
    if (!d3d9) {
        Qin_Log(QIN_LOG_ERROR, "Direct3DCreate8(%u): no Direct3D 9 object", sdkVersion);
        return nullptr;
    }
    Direct3D8* d3d8 = new Direct3D8(d3d9);
    if (!d3d8) {
        Qin_Log(QIN_LOG_ERROR, "Direct3DCreate8: out of memory");
        D3D9_Unknown_Release(d3d9);
        return nullptr;
    }
    return d3d8;
}

void WINAPI Qin_DebugSetMute_D3D8() {}

HRESULT WINAPI Qin_ValidateVertexShader(const DWORD* code, const DWORD* reserved1, const DWORD*, BOOL, char**)
{
    // Accepts only a non-null token stream with a null reserved1. The first token, with its lowest
    // bit cleared by the mask, must equal the one accepted value, so two values that differ only
    // in bit 0 both pass. The remaining arguments are ignored and no error text is written.
    if (!code || reserved1 || (code[0] & ~1u) != 0xFFFE0100)
        return E_FAIL;
    return S_OK;
}

HRESULT WINAPI Qin_ValidatePixelShader(const DWORD* code, const DWORD* reserved, BOOL, char**)
{
    // The first token must fall in the inclusive range checked here, five values in all, and
    // reserved must be null. The remaining arguments are ignored.
    if (!code || reserved || code[0] < 0xFFFF0100 || code[0] > 0xFFFF0104)
        return E_FAIL;
    return S_OK;
}

Direct3D8::Direct3D8(IDirect3D9QIN* d3d9) : Direct3D8Wrapper("Direct3D8", d3d9)
{
    // The deletion notification ties this wrapper to the Direct3D 9 object. When that object goes
    // away, NotifyOfDeletion finds this wrapper through the registry entry added next.
    D3D9_Direct3D9_SetDeletionNotification(d3d9, NotifyOfDeletion);
    D3D8Interfaces().Insert(d3d9, this);
}

Direct3D8::~Direct3D8()
{
    // Removes the entry keyed by the Direct3D 9 object, so later lookups and deletion
    // notifications no longer find this wrapper.
    D3D8Interfaces().Take(mObject9);
}

HRESULT WINAPI Direct3D8::RegisterSoftwareDevice(void*)
{
    return S_OK;
}

UINT WINAPI Direct3D8::GetAdapterCount()
{
    return D3D9_Direct3D9_GetAdapterCount(mObject9);
}

HRESULT WINAPI Direct3D8::GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER8* identifier)
{
    return D3D9_Direct3D9_GetAdapterIdentifier(mObject9, adapter, flags, identifier);
}

UINT WINAPI Direct3D8::GetAdapterModeCount(UINT adapter)
{
    return D3D9_Direct3D9_GetAdapterModeCount(mObject9, adapter);
}

HRESULT WINAPI Direct3D8::EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* out)
{
    return D3D9_Direct3D9_EnumAdapterModes(mObject9, adapter, mode, out);
}

HRESULT WINAPI Direct3D8::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* out)
{
    return D3D9_Direct3D9_GetAdapterDisplayMode(mObject9, adapter, out);
}

HRESULT WINAPI Direct3D8::CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                                          D3DFORMAT backBufferFormat, BOOL windowed)
{
    return D3D9_Direct3D9_CheckDeviceType(mObject9, adapter, type, displayFormat, backBufferFormat, windowed);
}

HRESULT WINAPI Direct3D8::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                            D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat)
{
    return D3D9_Direct3D9_CheckDeviceFormat(mObject9, adapter, type, adapterFormat, usage, resourceType,
                                            checkFormat);
}

HRESULT WINAPI Direct3D8::CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT format, BOOL windowed,
                                                     D3DMULTISAMPLE_TYPE multiSample)
{
    return D3D9_Direct3D9_CheckDeviceMultiSampleType(mObject9, adapter, type, format, windowed, multiSample);
}

HRESULT WINAPI Direct3D8::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                                 D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat)
{
    return D3D9_Direct3D9_CheckDepthStencilMatch(mObject9, adapter, type, adapterFormat, renderTargetFormat,
                                                 depthStencilFormat);
}

HRESULT WINAPI Direct3D8::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, void* caps)
{
    // The caller's buffer is a Direct3D 8 caps structure, so its size, kD3DCaps8Size, is passed
    // with it rather than the Direct3D 9 size.
    return D3D9_Direct3D9_GetDeviceCaps(mObject9, adapter, type, caps, kD3DCaps8Size);
}

HMONITOR WINAPI Direct3D8::GetAdapterMonitor(UINT)
{
    return nullptr;
}

HRESULT WINAPI Direct3D8::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND window, DWORD flags,
                                       D3DPRESENT_PARAMETERS8* parameters, IDirect3DDevice8** out)
{
    // This is checked before the Direct3D 9 device is created, so a missing out pointer never
    // leaves a device behind.
    if (!out) {
        Qin_Log(QIN_LOG_WARNING, "Direct3D8::CreateDevice without an out pointer");
        return D3DERR_INVALIDCALL;
    }
    IDirect3DDevice9* device9 = nullptr;
    // The Direct3D 8 present parameters go to the Direct3D 9 layer unchanged. Any failure code is
    // returned as is and *out is left untouched.
    HRESULT result = D3D9_Direct3D9_CreateDevice(mObject9, adapter, type, window, flags, parameters, &device9);
    if (Failed(result))
        return result;
    // The wrapper receives both the Direct3D 9 device and this Direct3D8 object.
    Direct3DDevice8* device = new Direct3DDevice8(device9, this);
    if (!device) {
        D3D9_Unknown_Release(device9);
        return E_OUTOFMEMORY;
    }
    *out = device;
    // Returns the Direct3D 9 result rather than S_OK, so a success code other than S_OK also
    // reaches the game.
    return result;
}
