#include "d3d9/resources/texture9.h"

#include "common/guids.h"
#include "common/logging.h"
#include "d3d9/resources/surfaceWrapper.h"

namespace {

// Builds the level surfaces of a 2D or cube texture: `faces` per level,
// each at least 1 x 1, halved per level.
HRESULT MakeLevels(const ResourceDevice& device, SurfaceContainer* container, std::vector<Direct3DSurface9*>& surfaces,
                   UINT width, UINT height, UINT levels, int faces, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool)
{
    width = width ? width : 1;
    height = height ? height : 1;
    for (UINT level = 0; level < levels; ++level) {
        for (int face = 0; face < faces; ++face) {
            auto* surface = new Direct3DSurface9();
            if (!surface) {
                Qin_Log(QIN_LOG_ERROR, "No memory for level %u of a %ux%u texture", level, width, height);
                return E_OUTOFMEMORY;
            }
            surfaces.push_back(surface);
            GLenum target = faces == 1 ? GLenum(GL_TEXTURE_2D) : GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face);
            HRESULT result = surface->GetImplementation().InitializeForTexture(device, container, width, height,
                                                                               Format, Usage, Pool, level, target);
            if (result != S_OK)
                return result;
        }
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
    }
    return S_OK;
}

} // namespace

// --- 2D textures

Direct3DTexture9Imp::Direct3DTexture9Imp(void* wrapper)
    : Direct3DBaseTexture9Imp("Direct3DTexture9Imp", wrapper, D3DRTYPE_TEXTURE, GL_TEXTURE_2D)
{
}

HRESULT Direct3DTexture9Imp::QueryInterface(const IID* riid, void** object)
{
    return QueryInterfaceAmong(riid, object,
                               {&IID_IDirect3DTexture9, &IID_IDirect3DBaseTexture9, &IID_IDirect3DResource9});
}

HRESULT Direct3DTexture9Imp::Initialize(const ResourceDevice& device, UINT Width, UINT Height, UINT Levels,
                                        DWORD Usage, D3DFORMAT Format, D3DPOOL Pool)
{
    InitializeBase(device, Usage, Format, Pool);
    if (!device.contexts) {
        Qin_Log(QIN_LOG_ERROR, "A texture made without OpenGL contexts");
        return D3DERR_INVALIDCALL;
    }
    UINT levels = LevelCount(Levels, Usage, Width, Height);
    mDirtyRectManagers.assign(1, DirtyRectManager(RECT{0, 0, LONG(Width ? Width : 1), LONG(Height ? Height : 1)}));
    return MakeLevels(device, this, mSurfaces, Width, Height, levels, 1, Usage, Format, Pool);
}

void Direct3DTexture9Imp::PreLoad()
{
    if (mPool == D3DPOOL_MANAGED)
        EnsureOpenGLObjectDataIsCurrent(0, true);
}

HRESULT Direct3DTexture9Imp::GetLevelDesc(UINT Level, D3DSURFACE_DESC* pDesc)
{
    Direct3DSurface9* surface = Surface(Level, 0);
    if (!surface || !pDesc)
        return D3DERR_INVALIDCALL;
    return surface->GetImplementation().GetDesc(pDesc);
}

HRESULT Direct3DTexture9Imp::GetSurfaceLevel(UINT Level, IDirect3DSurface9** ppSurfaceLevel)
{
    if (!ppSurfaceLevel)
        return D3DERR_INVALIDCALL;
    Direct3DSurface9* surface = Surface(Level, 0);
    *ppSurfaceLevel = surface;
    if (!surface) {
        Qin_Log(QIN_LOG_WARNING, "GetSurfaceLevel(%u) of a texture of %u levels", Level, GetLevelCount());
        return D3DERR_INVALIDCALL;
    }
    surface->AddRef();
    return S_OK;
}

HRESULT Direct3DTexture9Imp::LockRect(UINT Level, D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags)
{
    Direct3DSurface9* surface = Surface(Level, 0);
    if (!surface)
        return D3DERR_INVALIDCALL;
    return surface->GetImplementation().LockRect(pLockedRect, pRect, Flags);
}

HRESULT Direct3DTexture9Imp::UnlockRect(UINT Level)
{
    Direct3DSurface9* surface = Surface(Level, 0);
    if (!surface)
        return D3DERR_INVALIDCALL;
    return surface->GetImplementation().UnlockRect();
}

HRESULT Direct3DTexture9Imp::AddDirtyRect(const RECT* pDirtyRect)
{
    AddDirtyRect(0, pDirtyRect);
    return S_OK;
}

// --- Cube textures

Direct3DCubeTexture9Imp::Direct3DCubeTexture9Imp(void* wrapper)
    : Direct3DBaseTexture9Imp("Direct3DCubeTexture9Imp", wrapper, D3DRTYPE_CUBETEXTURE, GL_TEXTURE_CUBE_MAP)
{
}

// IID_IDirect3DCubeTexture9 is answered too, as Direct3D answers it.
HRESULT Direct3DCubeTexture9Imp::QueryInterface(const IID* riid, void** object)
{
    return QueryInterfaceAmong(riid, object,
                               {&IID_IDirect3DCubeTexture9, &IID_IDirect3DBaseTexture9, &IID_IDirect3DResource9});
}

HRESULT Direct3DCubeTexture9Imp::Initialize(const ResourceDevice& device, UINT EdgeLength, UINT Levels, DWORD Usage,
                                            D3DFORMAT Format, D3DPOOL Pool)
{
    InitializeBase(device, Usage, Format, Pool);
    if (!device.contexts) {
        Qin_Log(QIN_LOG_ERROR, "A cube texture made without OpenGL contexts");
        return D3DERR_INVALIDCALL;
    }
    UINT levels = LevelCount(Levels, Usage, EdgeLength, EdgeLength);
    LONG edge = LONG(EdgeLength ? EdgeLength : 1);
    mDirtyRectManagers.assign(6, DirtyRectManager(RECT{0, 0, edge, edge}));
    return MakeLevels(device, this, mSurfaces, EdgeLength, EdgeLength, levels, 6, Usage, Format, Pool);
}

void Direct3DCubeTexture9Imp::PreLoad()
{
    if (mPool == D3DPOOL_MANAGED)
        EnsureOpenGLObjectDataIsCurrent(0, true);
}

Direct3DSurface9* Direct3DCubeTexture9Imp::Face(D3DCUBEMAP_FACES face, UINT level) const
{
    return face < 6 ? Surface(level, int(face)) : nullptr;
}

HRESULT Direct3DCubeTexture9Imp::GetLevelDesc(UINT Level, D3DSURFACE_DESC* pDesc)
{
    Direct3DSurface9* surface = Face(0, Level);
    if (!surface || !pDesc)
        return D3DERR_INVALIDCALL;
    return surface->GetImplementation().GetDesc(pDesc);
}

HRESULT Direct3DCubeTexture9Imp::GetCubeMapSurface(D3DCUBEMAP_FACES FaceType, UINT Level,
                                                   IDirect3DSurface9** ppCubeMapSurface)
{
    if (!ppCubeMapSurface)
        return D3DERR_INVALIDCALL;
    Direct3DSurface9* surface = Face(FaceType, Level);
    *ppCubeMapSurface = surface;
    if (!surface) {
        Qin_Log(QIN_LOG_WARNING, "GetCubeMapSurface(%u, %u) of a cube texture of %u levels", FaceType, Level,
                GetLevelCount());
        return D3DERR_INVALIDCALL;
    }
    surface->AddRef();
    return S_OK;
}

HRESULT Direct3DCubeTexture9Imp::LockRect(D3DCUBEMAP_FACES FaceType, UINT Level, D3DLOCKED_RECT* pLockedRect,
                                          const RECT* pRect, DWORD Flags)
{
    Direct3DSurface9* surface = Face(FaceType, Level);
    if (!surface)
        return D3DERR_INVALIDCALL;
    return surface->GetImplementation().LockRect(pLockedRect, pRect, Flags);
}

HRESULT Direct3DCubeTexture9Imp::UnlockRect(D3DCUBEMAP_FACES FaceType, UINT Level)
{
    Direct3DSurface9* surface = Face(FaceType, Level);
    if (!surface)
        return D3DERR_INVALIDCALL;
    return surface->GetImplementation().UnlockRect();
}

HRESULT Direct3DCubeTexture9Imp::AddDirtyRect(D3DCUBEMAP_FACES FaceType, const RECT* pDirtyRect)
{
    if (FaceType >= 6)
        return D3DERR_INVALIDCALL;
    AddDirtyRect(int(FaceType), pDirtyRect);
    return S_OK;
}
