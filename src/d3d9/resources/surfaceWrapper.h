// The COM wrapper the game holds for a surface: IDirect3DSurface9's table
// (IUnknown, the IDirect3DResource9 methods, then the surface's own)
// forwarding to Direct3DSurface9Imp.
#pragma once

#include "common/comobject.h"
#include "d3d9/resources/surface9.h"

class IDirect3DSurface9QIN : public IUnknownQIN {
public:
    virtual HRESULT WINAPI GetDevice(IDirect3DDevice9** ppDevice) = 0;
    virtual HRESULT WINAPI SetPrivateData(const GUID* refguid, const void* pData, DWORD SizeOfData, DWORD Flags) = 0;
    virtual HRESULT WINAPI GetPrivateData(const GUID* refguid, void* pData, DWORD* pSizeOfData) = 0;
    virtual HRESULT WINAPI FreePrivateData(const GUID* refguid) = 0;
    virtual DWORD WINAPI SetPriority(DWORD PriorityNew) = 0;
    virtual DWORD WINAPI GetPriority() = 0;
    virtual void WINAPI PreLoad() = 0;
    virtual D3DRESOURCETYPE WINAPI GetType() = 0;
    virtual HRESULT WINAPI GetContainer(const IID* riid, void** ppContainer) = 0;
    virtual HRESULT WINAPI GetDesc(D3DSURFACE_DESC* pDesc) = 0;
    virtual HRESULT WINAPI LockRect(D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags) = 0;
    virtual HRESULT WINAPI UnlockRect() = 0;
    virtual HRESULT WINAPI GetDC(HDC* phdc) = 0;
    virtual HRESULT WINAPI ReleaseDC(HDC hdc) = 0;

protected:
    ~IDirect3DSurface9QIN() = default;
};

class Direct3DSurface9Imp;

// The Imp answers IDirect3DSurface9 and IDirect3DResource9 as well.
class Direct3DSurface9ComImp final : public Direct3DSurface9Imp {
public:
    explicit Direct3DSurface9ComImp(void* wrapper) : Direct3DSurface9Imp(wrapper) {}
    HRESULT QueryInterface(const IID* riid, void** object);
};

class Direct3DSurface9 final : public ComWrapper<IDirect3DSurface9QIN, Direct3DSurface9ComImp> {
public:
    HRESULT WINAPI GetDevice(IDirect3DDevice9** ppDevice) override { return mImp.GetDevice(ppDevice); }
    HRESULT WINAPI SetPrivateData(const GUID* refguid, const void* pData, DWORD SizeOfData, DWORD Flags) override
    {
        return mImp.SetPrivateData(refguid, pData, SizeOfData, Flags);
    }
    HRESULT WINAPI GetPrivateData(const GUID* refguid, void* pData, DWORD* pSizeOfData) override
    {
        return mImp.GetPrivateData(refguid, pData, pSizeOfData);
    }
    HRESULT WINAPI FreePrivateData(const GUID* refguid) override { return mImp.FreePrivateData(refguid); }
    DWORD WINAPI SetPriority(DWORD PriorityNew) override { return mImp.SetPriority(PriorityNew); }
    DWORD WINAPI GetPriority() override { return mImp.GetPriority(); }
    void WINAPI PreLoad() override {}
    D3DRESOURCETYPE WINAPI GetType() override { return mImp.GetType(); }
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
};

// The implementation of a surface the game hands back; null for null.
inline Direct3DSurface9Imp* Direct3DSurface9_Implementation(IDirect3DSurface9* surface)
{
    if (!surface)
        return nullptr;
    return &reinterpret_cast<Direct3DSurface9*>(surface)->GetImplementation();
}
