// 2D textures as the device makes them until the draw path completes them:
// a chain of level surfaces over one Texture2DLevels (the OpenGL copies and
// dirty rectangles the levels report), each level a texture-level surface
// on which the texture holds one reference. Level-of-detail, automatic
// mipmap filtering and eviction come with the full textures.
#pragma once

#include "d3d9/resources/resourceInterfaces.h"
#include "d3d9/resources/resource9.h"
#include "d3d9/resources/texture2DLevels.h"

#include <memory>

class Direct3DSurface9;

// The levels of a full mipmap chain of a texture of this size (the larger
// side halved down to 1).
UINT Texture_ChainLength(UINT width, UINT height, UINT depth = 1);

// Virtual slots after the resource's: SetLOD, GetLOD, GetLevelCount,
// SetAutoGenFilterType, GetAutoGenFilterType, GenerateMipSubLevels,
// GetLevelDesc, GetSurfaceLevel, LockRect, UnlockRect, AddDirtyRect.
class Direct3DTexture9Imp : public Direct3DResource9Imp {
public:
    explicit Direct3DTexture9Imp(void* wrapper);
    // Releases the levels, then the OpenGL copies go with the container.
    ~Direct3DTexture9Imp() override;

    HRESULT QueryInterface(const IID* riid, void** object);

    virtual DWORD SetLOD(DWORD LODNew);
    virtual DWORD GetLOD();
    virtual DWORD GetLevelCount();
    virtual HRESULT SetAutoGenFilterType(D3DTEXTUREFILTERTYPE FilterType);
    virtual D3DTEXTUREFILTERTYPE GetAutoGenFilterType();
    virtual void GenerateMipSubLevels();
    virtual HRESULT GetLevelDesc(UINT Level, D3DSURFACE_DESC* pDesc);
    virtual HRESULT GetSurfaceLevel(UINT Level, IDirect3DSurface9** ppSurfaceLevel);
    virtual HRESULT LockRect(UINT Level, D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags);
    virtual HRESULT UnlockRect(UINT Level);
    virtual HRESULT AddDirtyRect(const RECT* pDirtyRect);

    // `Levels` already within the chain (0 for the whole chain). The
    // failure of a level's storage is answered; the creator releases the
    // texture then.
    HRESULT Initialize(const ResourceDevice& device, UINT Width, UINT Height, UINT Levels, DWORD Usage,
                       D3DFORMAT Format, D3DPOOL Pool);

    D3DFORMAT Format() const { return mFormat; }
    DWORD Usage() const { return mUsage; }

private:
    std::unique_ptr<Texture2DLevels> mLevels;
    std::vector<Direct3DSurface9*> mSurfaces;
    D3DFORMAT mFormat = D3DFMT_UNKNOWN;
    DWORD mUsage = 0;
    DWORD mLOD = 0;
    D3DTEXTUREFILTERTYPE mAutoGenFilter = 2; // D3DTEXF_LINEAR
};

class Direct3DTexture9 final : public ResourceWrapper<IDirect3DTexture9, Direct3DTexture9Imp> {
public:
    Direct3DTexture9() = default;

    DWORD WINAPI SetLOD(DWORD LODNew) override { return mImp.SetLOD(LODNew); }
    DWORD WINAPI GetLOD() override { return mImp.GetLOD(); }
    DWORD WINAPI GetLevelCount() override { return mImp.GetLevelCount(); }
    HRESULT WINAPI SetAutoGenFilterType(D3DTEXTUREFILTERTYPE FilterType) override
    {
        return mImp.SetAutoGenFilterType(FilterType);
    }
    D3DTEXTUREFILTERTYPE WINAPI GetAutoGenFilterType() override { return mImp.GetAutoGenFilterType(); }
    void WINAPI GenerateMipSubLevels() override { mImp.GenerateMipSubLevels(); }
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

// The format, pool and resource type of a texture the game hands back
// (every kind the device makes); false for null.
struct BaseTextureInfo {
    D3DFORMAT format;
    D3DPOOL pool;
    D3DRESOURCETYPE type;
};
bool BaseTexture_Info(IDirect3DBaseTexture9* texture, BaseTextureInfo* info);
