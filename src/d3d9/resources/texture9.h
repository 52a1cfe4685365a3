// 2D and cube textures: base textures whose levels are texture-level
// surfaces, one per level, or six (the faces in D3DCUBEMAP_FACES order),
// kept level-major. Level operations go to the level's surface.
#pragma once

#include "d3d9/resources/baseTexture9.h"

class Direct3DSurface9;

struct IDirect3DCubeTexture9 : public IDirect3DBaseTexture9 {
    virtual HRESULT WINAPI GetLevelDesc(UINT Level, D3DSURFACE_DESC* pDesc) = 0;
    virtual HRESULT WINAPI GetCubeMapSurface(D3DCUBEMAP_FACES FaceType, UINT Level,
                                             IDirect3DSurface9** ppCubeMapSurface) = 0;
    virtual HRESULT WINAPI LockRect(D3DCUBEMAP_FACES FaceType, UINT Level, D3DLOCKED_RECT* pLockedRect,
                                    const RECT* pRect, DWORD Flags) = 0;
    virtual HRESULT WINAPI UnlockRect(D3DCUBEMAP_FACES FaceType, UINT Level) = 0;
    virtual HRESULT WINAPI AddDirtyRect(D3DCUBEMAP_FACES FaceType, const RECT* pDirtyRect) = 0;

protected:
    ~IDirect3DCubeTexture9() = default;
};

// Virtual slots after the base texture's (0-18): GetLevelDesc,
// GetSurfaceLevel, LockRect, UnlockRect, AddDirtyRect, Initialize.
class Direct3DTexture9Imp : public Direct3DBaseTexture9Imp {
public:
    explicit Direct3DTexture9Imp(void* wrapper);

    HRESULT QueryInterface(const IID* riid, void** object) override;
    int SurfacesPerLevel() const override { return 1; }
    void PreLoad() override;

    virtual HRESULT GetLevelDesc(UINT Level, D3DSURFACE_DESC* pDesc);
    virtual HRESULT GetSurfaceLevel(UINT Level, IDirect3DSurface9** ppSurfaceLevel);
    virtual HRESULT LockRect(UINT Level, D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags);
    virtual HRESULT UnlockRect(UINT Level);
    virtual HRESULT AddDirtyRect(const RECT* pDirtyRect);
    // `Levels` 0 or past the chain: the whole chain. The failure of a
    // level's storage is answered; the creator releases the texture then.
    virtual HRESULT Initialize(const ResourceDevice& device, UINT Width, UINT Height, UINT Levels, DWORD Usage,
                               D3DFORMAT Format, D3DPOOL Pool);

    using Direct3DBaseTexture9Imp::AddDirtyRect;
};

class Direct3DCubeTexture9Imp : public Direct3DBaseTexture9Imp {
public:
    explicit Direct3DCubeTexture9Imp(void* wrapper);

    HRESULT QueryInterface(const IID* riid, void** object) override;
    int SurfacesPerLevel() const override { return 6; }
    void PreLoad() override;

    virtual HRESULT GetLevelDesc(UINT Level, D3DSURFACE_DESC* pDesc);
    virtual HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES FaceType, UINT Level, IDirect3DSurface9** ppCubeMapSurface);
    virtual HRESULT LockRect(D3DCUBEMAP_FACES FaceType, UINT Level, D3DLOCKED_RECT* pLockedRect, const RECT* pRect,
                             DWORD Flags);
    virtual HRESULT UnlockRect(D3DCUBEMAP_FACES FaceType, UINT Level);
    virtual HRESULT AddDirtyRect(D3DCUBEMAP_FACES FaceType, const RECT* pDirtyRect);
    virtual HRESULT Initialize(const ResourceDevice& device, UINT EdgeLength, UINT Levels, DWORD Usage,
                               D3DFORMAT Format, D3DPOOL Pool);

    using Direct3DBaseTexture9Imp::AddDirtyRect;

private:
    Direct3DSurface9* Face(D3DCUBEMAP_FACES face, UINT level) const;
};

// The IDirect3DBaseTexture9 methods forwarded, PreLoad included.
template <class Interface, class Imp>
class BaseTextureWrapper : public ResourceWrapper<Interface, Imp> {
public:
    using ResourceWrapper<Interface, Imp>::mImp;

    void WINAPI PreLoad() override { mImp.PreLoad(); }
    DWORD WINAPI SetLOD(DWORD LODNew) override { return mImp.SetLOD(LODNew); }
    DWORD WINAPI GetLOD() override { return mImp.GetLOD(); }
    DWORD WINAPI GetLevelCount() override { return mImp.GetLevelCount(); }
    HRESULT WINAPI SetAutoGenFilterType(D3DTEXTUREFILTERTYPE FilterType) override
    {
        return mImp.SetAutoGenFilterType(FilterType);
    }
    D3DTEXTUREFILTERTYPE WINAPI GetAutoGenFilterType() override { return mImp.GetAutoGenFilterType(); }
    void WINAPI GenerateMipSubLevels() override { mImp.GenerateMipSubLevels(); }
};

class Direct3DTexture9 final : public BaseTextureWrapper<IDirect3DTexture9, Direct3DTexture9Imp> {
public:
    HRESULT WINAPI GetLevelDesc(UINT Level, D3DSURFACE_DESC* pDesc) override { return mImp.GetLevelDesc(Level, pDesc); }
    HRESULT WINAPI GetSurfaceLevel(UINT Level, IDirect3DSurface9** ppSurfaceLevel) override
    {
        return mImp.GetSurfaceLevel(Level, ppSurfaceLevel);
    }
    HRESULT WINAPI LockRect(UINT Level, D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags) override
    {
        return mImp.LockRect(Level, pLockedRect, pRect, Flags);
    }
    HRESULT WINAPI UnlockRect(UINT Level) override { return mImp.UnlockRect(Level); }
    HRESULT WINAPI AddDirtyRect(const RECT* pDirtyRect) override { return mImp.AddDirtyRect(pDirtyRect); }
};

class Direct3DCubeTexture9 final : public BaseTextureWrapper<IDirect3DCubeTexture9, Direct3DCubeTexture9Imp> {
public:
    HRESULT WINAPI GetLevelDesc(UINT Level, D3DSURFACE_DESC* pDesc) override { return mImp.GetLevelDesc(Level, pDesc); }
    HRESULT WINAPI GetCubeMapSurface(D3DCUBEMAP_FACES FaceType, UINT Level,
                                     IDirect3DSurface9** ppCubeMapSurface) override
    {
        return mImp.GetCubeMapSurface(FaceType, Level, ppCubeMapSurface);
    }
    HRESULT WINAPI LockRect(D3DCUBEMAP_FACES FaceType, UINT Level, D3DLOCKED_RECT* pLockedRect, const RECT* pRect,
                            DWORD Flags) override
    {
        return mImp.LockRect(FaceType, Level, pLockedRect, pRect, Flags);
    }
    HRESULT WINAPI UnlockRect(D3DCUBEMAP_FACES FaceType, UINT Level) override
    {
        return mImp.UnlockRect(FaceType, Level);
    }
    HRESULT WINAPI AddDirtyRect(D3DCUBEMAP_FACES FaceType, const RECT* pDirtyRect) override
    {
        return mImp.AddDirtyRect(FaceType, pDirtyRect);
    }
};
