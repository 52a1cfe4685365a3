// The device's resource factory for textures, buffers and queries. Every
// argument is checked before anything is allocated, sizes against the
// capability record's limits, so that no size wraps and no level chain
// outgrows its tables; a refused call writes null through its out pointer.
#include "d3d9/device/direct3ddevice9.h"

#include "common/logging.h"
#include "d3d9/formats/formatNames.h"
#include "d3d9/refusal.h"
#include "d3d9/resources/buffer9.h"
#include "d3d9/resources/query9.h"
#include "d3d9/resources/surfaceWrapper.h"
#include "d3d9/resources/texture9.h"
#include "d3d9/resources/volume9.h"

namespace {

// Gives a query type's name for log text by indexing kNames from D3DQUERYTYPE_VCACHE.
const char* QueryTypeName(D3DQUERYTYPE type)
{
    static const char* const kNames[] = {"D3DQUERYTYPE_VCACHE",
                                         "D3DQUERYTYPE_RESOURCEMANAGER",
                                         "D3DQUERYTYPE_VERTEXSTATS",
                                         nullptr,
                                         "D3DQUERYTYPE_EVENT",
                                         "D3DQUERYTYPE_OCCLUSION",
                                         "D3DQUERYTYPE_TIMESTAMP",
                                         "D3DQUERYTYPE_TIMESTAMPDISJOINT",
                                         "D3DQUERYTYPE_TIMESTAMPFREQ",
                                         "D3DQUERYTYPE_PIPELINETIMINGS",
                                         "D3DQUERYTYPE_INTERFACETIMINGS",
                                         "D3DQUERYTYPE_VERTEXTIMINGS",
                                         "D3DQUERYTYPE_PIXELTIMINGS",
                                         "D3DQUERYTYPE_BANDWIDTHTIMINGS",
                                         "D3DQUERYTYPE_CACHEUTILIZATION"};
    // The range test comes before indexing, so values outside VCACHE..CACHEUTILIZATION never read
    // past kNames. Those values, and the null slot for the unused value between VERTEXSTATS and
    // EVENT, give the unknown-type text.
    const char* name = type >= D3DQUERYTYPE_VCACHE && type <= D3DQUERYTYPE_CACHEUTILIZATION
                           ? kNames[type - D3DQUERYTYPE_VCACHE]
                           : nullptr;
    return name ? name : "!!!(unknown query type)!!!";
}

// Accepts the four pools up to D3DPOOL_SCRATCH. The callers here refuse any value above it.
bool KnownPool(D3DPOOL pool)
{
    return pool <= D3DPOOL_SCRATCH;
}

// Clears the out pointer first, so every refusal after it leaves the caller holding null. A null
// `out` is left for the caller's own check to refuse.
template <typename T>
void ClearOut(T** out)
{
    if (out)
        *out = nullptr;
}

} // namespace

// The argument check shared by the three texture kinds, in this order: out pointer, extent, pool
// and usage, then format, each refusal logged under `method`. 2D and cube textures pass depth 1
// with maxDepth 1, so for them the depth test always passes. Example: 4096x4096 with
// mMaxTextureWidth 2048 fails at the size test.
HRESULT Direct3DDevice9Imp::CheckTextureCreation(const char* method, UINT width, UINT height, UINT depth,
                                                 UINT maxDepth, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                                 const void* out)
{
    if (!out)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "%s without an out pointer", method);
    if (width == 0 || height == 0 || depth == 0 || width > mMaxTextureWidth || height > mMaxTextureHeight ||
        depth > maxDepth)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING,
                           "%s of %ux%ux%u refused (at most %ux%ux%u)", method, width, height, depth,
                           mMaxTextureWidth, mMaxTextureHeight, maxDepth);
    // Render-target and depth-stencil usage is allowed only in the default pool, so a managed
    // render target is refused here.
    if (!KnownPool(pool) || (pool != D3DPOOL_DEFAULT && usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)))
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "%s in pool %u with usage 0x%x refused", method,
                           unsigned(pool), unsigned(usage));
    OpenGLFormatInfo info;
    // The format must have OpenGL information for the format context. The lookup is told whether
    // the texture will be a render target.
    if (!GetOpenGLInfo(format, (usage & D3DUSAGE_RENDERTARGET) != 0, mContexts->FormatContext(), &info))
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "%s with format %s refused", method,
                           Qin_Int_GetD3DFormatName(format));
    return S_OK;
}

namespace {

// A new texture of wrapper type `Wrapper`, initialised by `initialize`;
// released again when that fails.
template <class Wrapper, class Interface, class Initialize>
HRESULT MakeTexture(const char* method, Interface** out, Initialize initialize)
{
    auto* wrapper = new Wrapper();
    if (!wrapper)
        return D3D9_Refuse(E_OUTOFMEMORY, QIN_LOG_ERROR, "%s: no memory for the texture", method);
    // The implementation is initialised inside its wrapper. On failure the wrapper is released and
    // *out keeps the null each caller wrote before its checks.
    HRESULT result = initialize(wrapper->GetImplementation());
    if (result != S_OK) {
        wrapper->Release();
        return result;
    }
    *out = wrapper;
    return S_OK;
}

} // namespace

HRESULT Direct3DDevice9Imp::CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage, D3DFORMAT Format,
                                          D3DPOOL Pool, IDirect3DTexture9** ppTexture, HANDLE*)
{
    // Width and height are checked here and depth is fixed at 1. Levels goes to Initialize
    // unchecked by this method.
    ClearOut(ppTexture);
    HRESULT checked = CheckTextureCreation("CreateTexture", Width, Height, 1, 1, Usage, Format, Pool, ppTexture);
    if (checked != S_OK)
        return checked;
    return MakeTexture<Direct3DTexture9>("CreateTexture", ppTexture, [&](Direct3DTexture9Imp& texture) {
        return texture.Initialize(ResourceDeviceOf(), Width, Height, Levels, Usage, Format, Pool);
    });
}

HRESULT Direct3DDevice9Imp::CreateVolumeTexture(UINT Width, UINT Height, UINT Depth, UINT Levels, DWORD Usage,
                                                D3DFORMAT Format, D3DPOOL Pool,
                                                IDirect3DVolumeTexture9** ppVolumeTexture, HANDLE*)
{
    ClearOut(ppVolumeTexture);
    // Volumes have their own limit. The shared check compares width and height only with the 2D
    // limits, so both are held to mMaxVolumeExtent here, and depth is held to it through maxDepth.
    // Example: 512x64x64 with an extent of 256 is refused here even when 2D textures may be 4096
    // wide.
    if (Width > mMaxVolumeExtent || Height > mMaxVolumeExtent)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "CreateVolumeTexture of %ux%ux%u refused (at most %u)",
                           Width, Height, Depth, mMaxVolumeExtent);
    HRESULT checked = CheckTextureCreation("CreateVolumeTexture", Width, Height, Depth, mMaxVolumeExtent, Usage,
                                           Format, Pool, ppVolumeTexture);
    if (checked != S_OK)
        return checked;
    // A volume can be neither a render target nor a depth stencil in any pool, which is stricter
    // than the shared check's default-pool rule.
    if (Usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL))
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "CreateVolumeTexture with usage 0x%x refused", Usage);
    return MakeTexture<Direct3DVolumeTexture9>(
        "CreateVolumeTexture", ppVolumeTexture, [&](Direct3DVolumeTexture9Imp& texture) {
            return texture.Initialize(ResourceDeviceOf(), Width, Height, Depth, Levels, Usage, Format, Pool);
        });
}

HRESULT Direct3DDevice9Imp::CreateCubeTexture(UINT EdgeLength, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                                              IDirect3DCubeTexture9** ppCubeTexture, HANDLE*)
{
    ClearOut(ppCubeTexture);
    // The edge is checked as both width and height, so it must fit within both 2D limits.
    HRESULT checked = CheckTextureCreation("CreateCubeTexture", EdgeLength, EdgeLength, 1, 1, Usage, Format, Pool,
                                           ppCubeTexture);
    if (checked != S_OK)
        return checked;
    return MakeTexture<Direct3DCubeTexture9>("CreateCubeTexture", ppCubeTexture, [&](Direct3DCubeTexture9Imp& texture) {
        return texture.Initialize(ResourceDeviceOf(), EdgeLength, Levels, Usage, Format, Pool);
    });
}

HRESULT Direct3DDevice9Imp::CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool,
                                               IDirect3DVertexBuffer9** ppVertexBuffer, HANDLE*)
{
    // Buffers check the out pointer and clear it themselves. They then refuse an empty length, the
    // scratch pool and unknown pools. Usage and FVF pass to Initialize unchecked.
    if (!ppVertexBuffer)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "CreateVertexBuffer without an out pointer");
    *ppVertexBuffer = nullptr;
    if (Length == 0 || Pool == D3DPOOL_SCRATCH || !KnownPool(Pool))
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "CreateVertexBuffer of %u bytes in pool %u refused",
                           Length, unsigned(Pool));
    auto* wrapper = new Direct3DVertexBuffer9();
    if (!wrapper)
        return D3D9_Refuse(E_OUTOFMEMORY, QIN_LOG_ERROR, "CreateVertexBuffer: no memory for the buffer");
    HRESULT result = wrapper->GetImplementation().Initialize(ResourceDeviceOf(), Length, Usage, FVF, Pool);
    if (result != S_OK) {
        wrapper->Release();
        return result;
    }
    *ppVertexBuffer = wrapper;
    return S_OK;
}

HRESULT Direct3DDevice9Imp::CreateIndexBuffer(UINT Length, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                                              IDirect3DIndexBuffer9** ppIndexBuffer, HANDLE*)
{
    if (!ppIndexBuffer)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "CreateIndexBuffer without an out pointer");
    *ppIndexBuffer = nullptr;
    // Unlike vertex buffers, index buffers may use the scratch pool. Their format must be INDEX16
    // or INDEX32.
    if (Length == 0 || !KnownPool(Pool) || (Format != D3DFMT_INDEX16 && Format != D3DFMT_INDEX32))
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING,
                           "CreateIndexBuffer of %u bytes of format %s in pool %u refused", Length,
                           Qin_Int_GetD3DFormatName(Format), unsigned(Pool));
    auto* wrapper = new Direct3DIndexBuffer9();
    if (!wrapper)
        return D3D9_Refuse(E_OUTOFMEMORY, QIN_LOG_ERROR, "CreateIndexBuffer: no memory for the buffer");
    HRESULT result = wrapper->GetImplementation().Initialize(ResourceDeviceOf(), Length, Usage, Format, Pool);
    if (result != S_OK) {
        wrapper->Release();
        return result;
    }
    *ppIndexBuffer = wrapper;
    return S_OK;
}

HRESULT Direct3DDevice9Imp::CreateQuery(D3DQUERYTYPE Type, IDirect3DQuery9** ppQuery)
{
    // A null ppQuery is an availability probe. Only event and occlusion queries answer S_OK; every
    // other type gets D3DERR_NOTAVAILABLE and its name is logged. When a pointer is given,
    // creation goes ahead for any type.
    bool available = Type == D3DQUERYTYPE_EVENT || Type == D3DQUERYTYPE_OCCLUSION;
    if (!ppQuery) {
        if (available)
            return S_OK;
        return D3D9_Refuse(D3DERR_NOTAVAILABLE, QIN_LOG_WARNING,
                           "Warning: the game asks for availability of query %s in D3D. We answer it's not "
                           "available, maybe we should add support for it!",
                           QueryTypeName(Type));
    }
    // Every type gets an object, those the availability test refuses
    // included: theirs accept every call and do nothing.
    auto* wrapper = new Direct3DQuery9();
    if (!wrapper) {
        *ppQuery = nullptr;
        return D3D9_Refuse(E_OUTOFMEMORY, QIN_LOG_ERROR, "CreateQuery: no memory for the query");
    }
    wrapper->GetImplementation().Initialize(ResourceDeviceOf(), Type);
    *ppQuery = wrapper;
    return S_OK;
}

// A one-level default-pool texture whose level the game holds alone: the
// level is handed out as a standalone surface, whose last release takes
// the texture with it.
HRESULT Direct3DDevice9Imp::CreateStandaloneLevel(UINT width, UINT height, DWORD usage, D3DFORMAT format,
                                                  IDirect3DSurface9** surface)
{
    IDirect3DTexture9* texture = nullptr;
    // Goes through CreateTexture, so every texture check applies and a refusal is returned
    // unchanged. On success the texture's reference is not released here.
    HRESULT result = CreateTexture(width, height, 1, usage, format, D3DPOOL_DEFAULT, &texture, nullptr);
    if (result != S_OK)
        return result;
    // If a one-level texture yields no level 0, the texture is released and the failure is
    // reported as an internal driver error in place of GetSurfaceLevel's own code.
    result = texture->GetSurfaceLevel(0, surface);
    if (result != S_OK) {
        texture->Release();
        return D3D9_Refuse(D3DERR_DRIVERINTERNALERROR, QIN_LOG_ERROR, "The level of a one-level texture is missing");
    }
    // The cast relies on the level surface being a Direct3DSurface9.
    static_cast<Direct3DSurface9*>(*surface)->BecomeStandaloneLevel();
    return S_OK;
}
