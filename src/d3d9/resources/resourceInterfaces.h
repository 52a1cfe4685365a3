// The Windows interfaces of Direct3D 9 resources as the game calls them:
// each one's methods in the Windows header's order, stdcall, after
// IUnknown's.
#pragma once

#include "common/comobject.h"
#include "common/wind3d9device.h"
#include "common/wind3d9resources.h"

// The game calls these through the vtable, so the order of the pure virtuals after IUnknownQIN's
// must stay as it is, and each derived interface only appends.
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
    // Protected and non-virtual: no object is deleted through this interface; its lifetime goes
    // through IUnknown reference counting.
    ~IDirect3DResource9() = default;
};

// Surface methods follow the eight resource methods in the vtable.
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

// Textures share these six level and mipmap methods; IDirect3DTexture9 appends its own after them.
struct IDirect3DBaseTexture9 : public IDirect3DResource9 {
    virtual DWORD WINAPI SetLOD(DWORD LODNew) = 0;
    virtual DWORD WINAPI GetLOD() = 0;
    virtual DWORD WINAPI GetLevelCount() = 0;
    virtual HRESULT WINAPI SetAutoGenFilterType(D3DTEXTUREFILTERTYPE FilterType) = 0;
    virtual D3DTEXTUREFILTERTYPE WINAPI GetAutoGenFilterType() = 0;
    virtual void WINAPI GenerateMipSubLevels() = 0;

protected:
    ~IDirect3DBaseTexture9() = default;
};

struct IDirect3DTexture9 : public IDirect3DBaseTexture9 {
    virtual HRESULT WINAPI GetLevelDesc(UINT Level, D3DSURFACE_DESC* pDesc) = 0;
    virtual HRESULT WINAPI GetSurfaceLevel(UINT Level, IDirect3DSurface9** ppSurfaceLevel) = 0;
    // The texture's lock names a level, unlike the surface's LockRect.
    virtual HRESULT WINAPI LockRect(UINT Level, D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags) = 0;
    virtual HRESULT WINAPI UnlockRect(UINT Level) = 0;
    virtual HRESULT WINAPI AddDirtyRect(const RECT* pDirtyRect) = 0;

protected:
    ~IDirect3DTexture9() = default;
};

// Vertex and index buffers have methods of the same shape but are separate interfaces with their
// own description types.
struct IDirect3DVertexBuffer9 : public IDirect3DResource9 {
    virtual HRESULT WINAPI Lock(UINT OffsetToLock, UINT SizeToLock, void** ppbData, DWORD Flags) = 0;
    virtual HRESULT WINAPI Unlock() = 0;
    virtual HRESULT WINAPI GetDesc(D3DVERTEXBUFFER_DESC* pDesc) = 0;

protected:
    ~IDirect3DVertexBuffer9() = default;
};

struct IDirect3DIndexBuffer9 : public IDirect3DResource9 {
    virtual HRESULT WINAPI Lock(UINT OffsetToLock, UINT SizeToLock, void** ppbData, DWORD Flags) = 0;
    virtual HRESULT WINAPI Unlock() = 0;
    virtual HRESULT WINAPI GetDesc(D3DINDEXBUFFER_DESC* pDesc) = 0;

protected:
    ~IDirect3DIndexBuffer9() = default;
};

// A wrapper over a resource Imp: the IDirect3DResource9 methods forwarded
// (PreLoad does nothing); the final wrapper adds its interface's own.
template <class Interface, class Imp>
class ResourceWrapper : public ComWrapper<Interface, Imp> {
public:
    using ComWrapper<Interface, Imp>::mImp;

    // Every call except PreLoad goes straight to the Imp held in the wrapper.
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
    // PreLoad is answered here and never reaches the Imp.
    void WINAPI PreLoad() override {}
    D3DRESOURCETYPE WINAPI GetType() override { return mImp.GetType(); }
};
