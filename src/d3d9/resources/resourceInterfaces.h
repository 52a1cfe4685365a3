// The Windows interfaces of Direct3D 9 resources as the game calls them:
// each one's methods in the Windows header's order, stdcall, after
// IUnknown's.
#pragma once

#include "common/comobject.h"
#include "common/wind3d9resources.h"

struct IDirect3DResource9 : public IUnknownQIN {
    virtual HRESULT WINAPI GetDevice(IDirect3DDevice9** ppDevice) = 0;
    virtual HRESULT WINAPI SetPrivateData(const GUID* refguid, const void* pData, DWORD SizeOfData, DWORD Flags) = 0;
    virtual HRESULT WINAPI GetPrivateData(const GUID* refguid, void* pData, DWORD* pSizeOfData) = 0;
    virtual HRESULT WINAPI FreePrivateData(const GUID* refguid) = 0;
    virtual DWORD WINAPI SetPriority(DWORD PriorityNew) = 0;
    virtual DWORD WINAPI GetPriority() = 0;
    virtual void WINAPI PreLoad() = 0;
    virtual D3DRESOURCETYPE WINAPI GetType() = 0;

protected:
    ~IDirect3DResource9() = default;
};

struct IDirect3DSurface9 : public IDirect3DResource9 {
    virtual HRESULT WINAPI GetContainer(const IID* riid, void** ppContainer) = 0;
    virtual HRESULT WINAPI GetDesc(D3DSURFACE_DESC* pDesc) = 0;
    virtual HRESULT WINAPI LockRect(D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags) = 0;
    virtual HRESULT WINAPI UnlockRect() = 0;
    virtual HRESULT WINAPI GetDC(HDC* phdc) = 0;
    virtual HRESULT WINAPI ReleaseDC(HDC hdc) = 0;

protected:
    ~IDirect3DSurface9() = default;
};
