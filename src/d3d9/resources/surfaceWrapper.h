// The surface the game holds: IDirect3DSurface9 over Direct3DSurface9Imp,
// in one block.
//
// A level of a texture the game made is counted as its texture: AddRef and
// Release are the texture's, so that the texture lives while the game
// holds one of its levels; the texture's own reference on the level is
// given back by ReleaseFromContainer.
//
// A surface the device hands out in place of a hidden one-level texture
// (a lockable render target, a default-pool plain surface) is a
// standalone level: its count includes the texture's reference on it, so
// the game sees one less, and the game's last Release gives up the
// texture, whose destruction takes the surface with it.
#pragma once

#include "d3d9/resources/resourceInterfaces.h"
#include "d3d9/resources/surface9.h"

class Direct3DSurface9 final : public ResourceWrapper<IDirect3DSurface9, Direct3DSurface9Imp> {
public:
    Direct3DSurface9() = default;

    ULONG WINAPI AddRef() override;
    ULONG WINAPI Release() override;
    // An answer holds the count Release takes back: the texture's, for a level.
    HRESULT WINAPI QueryInterface(const IID* riid, void** object) override
    {
        return QueryInterfaceCountedByWrapper(*this, mImp, riid, object);
    }

    HRESULT WINAPI GetContainer(const IID* riid, void** ppContainer) override
    {
        return mImp.GetContainer(riid, ppContainer);
    }
    HRESULT WINAPI GetDesc(D3DSURFACE_DESC* pDesc) override { return mImp.GetDesc(pDesc); }
    HRESULT WINAPI LockRect(D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags) override
    {
        return mImp.LockRect(pLockedRect, pRect, Flags);
    }
    HRESULT WINAPI UnlockRect() override
    {
        mImp.UnlockRect();
        return S_OK;
    }
    HRESULT WINAPI GetDC(HDC* phdc) override { return mImp.GetDC(phdc); }
    HRESULT WINAPI ReleaseDC(HDC hdc) override { return mImp.ReleaseDC(hdc); }

    void ReleaseFromContainer() { ComWrapper::Release(); }

    // The level the device hands out for a hidden texture, taken with
    // GetSurfaceLevel (a reference on the texture): that reference becomes
    // the level's own, so the game holds the level and the level the
    // texture.
    void BecomeStandaloneLevel();
    bool IsStandaloneLevel() const { return mStandaloneLevel; }

private:
    bool mStandaloneLevel = false;
};

inline Direct3DSurface9Imp& Direct3DSurface9_Imp(IDirect3DSurface9* surface)
{
    return static_cast<Direct3DSurface9*>(surface)->GetImplementation();
}
