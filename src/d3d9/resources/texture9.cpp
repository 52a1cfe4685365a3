/*
 * Implements the 2D texture. Initialize sizes the mip chain, creates one Texture2DLevels container
 * shared by all levels, and then creates a Direct3DSurface9 for each level, which the texture
 * holds in mSurfaces. Per-level calls check the index and pass through to that surface's
 * implementation. Texture_ChainLength counts the levels down to 1x1, and BaseTexture_Info reads
 * type, format and pool through the texture interface.
 */
#include "d3d9/resources/texture9.h"

#include "common/guids.h"
#include "common/logging.h"
#include "d3d9/resources/surfaceWrapper.h"

UINT Texture_ChainLength(UINT width, UINT height, UINT depth)
{
    UINT largest = width > height ? width : height;
    if (depth > largest)
        largest = depth;
    UINT levels = 1;
    // Each halving of the largest side adds a level. For 256x64, 256 halves 8 times, giving 9
    // levels; 1x1 or 0 gives 1.
    while (largest > 1) {
        largest >>= 1;
        ++levels;
    }
    return levels;
}

Direct3DTexture9Imp::Direct3DTexture9Imp(void* wrapper)
    : Direct3DResource9Imp("Direct3DTexture9Imp", wrapper, D3DRTYPE_TEXTURE)
{
}

Direct3DTexture9Imp::~Direct3DTexture9Imp()
{
    for (Direct3DSurface9* surface : mSurfaces)
        surface->Release();
    mSurfaces.clear();
    if (mLevels && !Contexts())
        mLevels->ForgetContexts();
}

HRESULT Direct3DTexture9Imp::QueryInterface(const IID* riid, void** object)
{
    return QueryInterfaceAmong(riid, object,
                               {&IID_IDirect3DTexture9, &IID_IDirect3DBaseTexture9, &IID_IDirect3DResource9});
}

HRESULT Direct3DTexture9Imp::Initialize(const ResourceDevice& device, UINT Width, UINT Height, UINT Levels,
                                        DWORD Usage, D3DFORMAT Format, D3DPOOL Pool)
{
    SetDevice(device);
    UINT chain = Texture_ChainLength(Width, Height);
    // A request of 0, or one longer than the chain, takes the full chain: 256x64 with Levels 20
    // gives 9.
    UINT levels = Levels == 0 || Levels > chain ? chain : Levels;
    mFormat = Format;
    mUsage = Usage;
    if (!device.contexts) {
        Qin_Log(QIN_LOG_ERROR, "A texture made without OpenGL contexts");
        return D3DERR_INVALIDCALL;
    }
    // The container must exist before the surfaces, because each surface's InitializeForTexture is
    // handed mLevels.get().
    mLevels = std::make_unique<Texture2DLevels>(*device.contexts, levels, mWrapper);
    InitializeInDevicePool(Pool);
    for (UINT level = 0; level < levels; ++level) {
        auto* surface = new Direct3DSurface9();
        if (!surface) {
            Qin_Log(QIN_LOG_ERROR, "No memory for level %u of a %ux%u texture", level, Width, Height);
            return E_OUTOFMEMORY;
        }
        // The surface is stored before it is initialized, so a failure part-way still leaves it in
        // mSurfaces for the destructor.
        mSurfaces.push_back(surface);
        // A side shifted to 0 is clamped to 1. For 256x64 at level 7, this gives 2x1.
        UINT width = Width >> level ? Width >> level : 1;
        UINT height = Height >> level ? Height >> level : 1;
        HRESULT result = surface->GetImplementation().InitializeForTexture(device, mLevels.get(), width, height,
                                                                           Format, Usage, Pool, level, GL_TEXTURE_2D);
        if (result != S_OK)
            return result;
    }
    return S_OK;
}

DWORD Direct3DTexture9Imp::SetLOD(DWORD LODNew)
{
    DWORD old = mLOD;
    if (mPool == D3DPOOL_MANAGED)
        mLOD = LODNew < mSurfaces.size() ? LODNew : DWORD(mSurfaces.size()) - 1;
    return old;
}

DWORD Direct3DTexture9Imp::GetLOD()
{
    return mLOD;
}

DWORD Direct3DTexture9Imp::GetLevelCount()
{
    return DWORD(mSurfaces.size());
}

HRESULT Direct3DTexture9Imp::SetAutoGenFilterType(D3DTEXTUREFILTERTYPE FilterType)
{
    // Only D3DTEXF_NONE is refused; any other value is stored unchecked.
    if (FilterType == 0) // D3DTEXF_NONE
        return D3DERR_INVALIDCALL;
    mAutoGenFilter = FilterType;
    return S_OK;
}

D3DTEXTUREFILTERTYPE Direct3DTexture9Imp::GetAutoGenFilterType()
{
    return mAutoGenFilter;
}

void Direct3DTexture9Imp::GenerateMipSubLevels() {}

HRESULT Direct3DTexture9Imp::GetLevelDesc(UINT Level, D3DSURFACE_DESC* pDesc)
{
    // Both an out-of-range level and a null pDesc are invalid.
    if (Level >= mSurfaces.size() || !pDesc)
        return D3DERR_INVALIDCALL;
    return mSurfaces[Level]->GetImplementation().GetDesc(pDesc);
}

HRESULT Direct3DTexture9Imp::GetSurfaceLevel(UINT Level, IDirect3DSurface9** ppSurfaceLevel)
{
    if (!ppSurfaceLevel)
        return D3DERR_INVALIDCALL;
    // An out-of-range level also clears the caller's pointer.
    if (Level >= mSurfaces.size()) {
        *ppSurfaceLevel = nullptr;
        return D3DERR_INVALIDCALL;
    }
    // For a level, AddRef goes to the texture's COM object, so the caller's reference keeps the
    // texture alive.
    mSurfaces[Level]->AddRef();
    *ppSurfaceLevel = mSurfaces[Level];
    return S_OK;
}

HRESULT Direct3DTexture9Imp::LockRect(UINT Level, D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags)
{
    if (Level >= mSurfaces.size())
        return D3DERR_INVALIDCALL;
    return mSurfaces[Level]->GetImplementation().LockRect(pLockedRect, pRect, Flags);
}

HRESULT Direct3DTexture9Imp::UnlockRect(UINT Level)
{
    if (Level >= mSurfaces.size())
        return D3DERR_INVALIDCALL;
    return mSurfaces[Level]->GetImplementation().UnlockRect();
}

HRESULT Direct3DTexture9Imp::AddDirtyRect(const RECT* pDirtyRect)
{
    // Rectangles are always recorded for face 0, and a null one means the whole texture. The
    // answer is S_OK even when there is no container.
    if (mLevels)
        mLevels->AddDirtyRect(0, pDirtyRect);
    return S_OK;
}

bool BaseTexture_Info(IDirect3DBaseTexture9* texture, BaseTextureInfo* info)
{
    // A null texture is the only false answer, and info is then left untouched.
    if (!texture)
        return false;
    info->type = texture->GetType();
    // Only 2D textures are made so far; the other kinds come with the
    // full textures.
    auto& imp = static_cast<Direct3DTexture9*>(static_cast<IDirect3DTexture9*>(texture))->GetImplementation();
    info->format = imp.Format();
    info->pool = imp.Pool();
    return true;
}
