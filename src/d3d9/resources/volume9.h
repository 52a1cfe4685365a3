// Volume textures and their levels. A volume keeps its pixels in a system
// copy (low memory, what LockBox hands the game) and in up to four OpenGL
// copies of its texture, kept in step by a VolumeVersionManager: a write
// makes a new version in one place, and a reader first brings its place up
// to date from the newest one, uploading only the box that changed.
//
// A volume is no resource of its own: it lives exactly as long as its
// texture, and the game's AddRef and Release on it are the texture's.
#pragma once

#include "common/winrect.h"
#include "d3d9/formats/openGLFormats.h"
#include "d3d9/resources/baseTexture9.h"
#include "d3d9/resources/texture9.h"

class Direct3DVolumeTexture9Imp;

struct IDirect3DVolume9 : public IUnknownQIN {
    virtual HRESULT WINAPI GetDevice(IDirect3DDevice9** ppDevice) = 0;
    virtual HRESULT WINAPI SetPrivateData(const GUID* refguid, const void* pData, DWORD SizeOfData, DWORD Flags) = 0;
    virtual HRESULT WINAPI GetPrivateData(const GUID* refguid, void* pData, DWORD* pSizeOfData) = 0;
    virtual HRESULT WINAPI FreePrivateData(const GUID* refguid) = 0;
    virtual HRESULT WINAPI GetContainer(const IID* riid, void** ppContainer) = 0;
    virtual HRESULT WINAPI GetDesc(D3DVOLUME_DESC* pDesc) = 0;
    virtual HRESULT WINAPI LockBox(D3DLOCKED_BOX* pLockedVolume, const D3DBOX* pBox, DWORD Flags) = 0;
    virtual HRESULT WINAPI UnlockBox() = 0;

protected:
    ~IDirect3DVolume9() = default;
};

struct IDirect3DVolumeTexture9 : public IDirect3DBaseTexture9 {
    virtual HRESULT WINAPI GetLevelDesc(UINT Level, D3DVOLUME_DESC* pDesc) = 0;
    virtual HRESULT WINAPI GetVolumeLevel(UINT Level, IDirect3DVolume9** ppVolumeLevel) = 0;
    virtual HRESULT WINAPI LockBox(UINT Level, D3DLOCKED_BOX* pLockedVolume, const D3DBOX* pBox, DWORD Flags) = 0;
    virtual HRESULT WINAPI UnlockBox(UINT Level) = 0;
    virtual HRESULT WINAPI AddDirtyBox(const D3DBOX* pDirtyBox) = 0;

protected:
    ~IDirect3DVolumeTexture9() = default;
};

// Virtual slots after the two destructors: GetDevice, SetPrivateData,
// GetPrivateData, FreePrivateData, GetContainer, GetDesc, LockBox,
// UnlockBox.
class Direct3DVolume9Imp : public IUnknownImp {
public:
    explicit Direct3DVolume9Imp(void* wrapper);
    HRESULT QueryInterface(const IID* riid, void** object);
    ~Direct3DVolume9Imp() override;

    virtual HRESULT GetDevice(IDirect3DDevice9** ppDevice);
    virtual HRESULT SetPrivateData(const GUID* refguid, const void* pData, DWORD SizeOfData, DWORD Flags);
    virtual HRESULT GetPrivateData(const GUID* refguid, void* pData, DWORD* pSizeOfData);
    virtual HRESULT FreePrivateData(const GUID* refguid);
    virtual HRESULT GetContainer(const IID* riid, void** ppContainer);
    virtual HRESULT GetDesc(D3DVOLUME_DESC* pDesc);
    // A box that is empty, inverted, outside the volume or (compressed
    // formats) off the 4 x 4 block grid is refused and nothing is locked.
    virtual HRESULT LockBox(D3DLOCKED_BOX* pLockedVolume, const D3DBOX* pBox, DWORD Flags);
    // D3DERR_INVALIDCALL, and no new version, when not locked.
    virtual HRESULT UnlockBox();

    // D3DERR_INVALIDCALL for a format without a known size,
    // E_OUTOFMEMORY for a size past the address space.
    HRESULT Initialize(const ResourceDevice& device, Direct3DVolumeTexture9Imp* container, UINT Width, UINT Height,
                       UINT Depth, D3DFORMAT Format, DWORD Usage, D3DPOOL Pool, UINT level);

    bool EnsureVolumeDataIsCurrent();
    bool EnsureOpenGLObjectDataIsCurrent(int index, bool generateMipmaps);
    bool InvalidateAllTextures();
    void ForgetDevice();

    const D3DVOLUME_DESC& Desc() const { return mDesc; }
    VolumeVersionManager& Versions() { return mVersions; }
    unsigned char* VolumeData() const { return mVolumeData; }
    unsigned VolumeSize() const { return mVolumeSize; }
    unsigned RowPitch() const { return mRowPitch; }
    unsigned SlicePitch() const { return mSlicePitch; }
    Direct3DVolumeTexture9Imp* Container() const { return mTexture; }
    bool IsLocked() const { return mLocked; }

private:
    OpenGLContextCache* Cache() const;
    D3DBOX Whole() const { return D3DBOX{0, 0, mDesc.Width, mDesc.Height, 0, mDesc.Depth}; }
    bool MakeSureVolumeBufferAllocated();
    void FreeVolumeBuffer();
    bool Upload(OpenGLContextCache* cache, int index, bool created, bool full, const D3DBOX& box,
                const unsigned char* pixels);

    IDirect3DDevice9* mDevice = nullptr;
    DeviceContexts* mContexts = nullptr;
    DeviceResources* mResources = nullptr;
    D3DVOLUME_DESC mDesc = {};
    unsigned char* mVolumeData = nullptr;
    void* mVolumeAllocation = nullptr;
    bool mLocked = false;
    DWORD mLockFlags = 0;
    bool mWholeVolumeLocked = true;
    D3DBOX mLockedBox = {};
    VolumeVersionManager mVersions;
    OpenGLFormatInfo mGLInfo;
    unsigned mBytesPerPixel = 0;
    unsigned mRowPitch = 0;
    unsigned mSlicePitch = 0;
    unsigned mVolumeSize = 0;
    Direct3DVolumeTexture9Imp* mTexture = nullptr;
    UINT mLevel = 0;
    PrivateDataList mPrivateData;
};

class Direct3DVolume9 final : public ComWrapper<IDirect3DVolume9, Direct3DVolume9Imp> {
public:
    // The texture's count: a volume lives while the game holds its texture
    // through it.
    ULONG WINAPI AddRef() override;
    ULONG WINAPI Release() override;
    // An answer holds the count Release takes back (the texture's).
    HRESULT WINAPI QueryInterface(const IID* riid, void** object) override
    {
        return QueryInterfaceCountedByWrapper(*this, mImp, riid, object);
    }
    // The texture's own reference on the volume.
    void ReleaseFromContainer() { ComWrapper::Release(); }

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
    HRESULT WINAPI GetContainer(const IID* riid, void** ppContainer) override
    {
        return mImp.GetContainer(riid, ppContainer);
    }
    HRESULT WINAPI GetDesc(D3DVOLUME_DESC* pDesc) override { return mImp.GetDesc(pDesc); }
    HRESULT WINAPI LockBox(D3DLOCKED_BOX* pLockedVolume, const D3DBOX* pBox, DWORD Flags) override
    {
        return mImp.LockBox(pLockedVolume, pBox, Flags);
    }
    HRESULT WINAPI UnlockBox() override { return mImp.UnlockBox(); }
};

// Virtual slots after the base texture's (0-18): GetLevelDesc,
// GetVolumeLevel, LockBox, UnlockBox, AddDirtyBox, Initialize.
class Direct3DVolumeTexture9Imp : public Direct3DBaseTexture9Imp {
public:
    explicit Direct3DVolumeTexture9Imp(void* wrapper);

    HRESULT QueryInterface(const IID* riid, void** object) override;
    int SurfacesPerLevel() const override { return 1; }
    void PreLoad() override;

    virtual HRESULT GetLevelDesc(UINT Level, D3DVOLUME_DESC* pDesc);
    virtual HRESULT GetVolumeLevel(UINT Level, IDirect3DVolume9** ppVolumeLevel);
    virtual HRESULT LockBox(UINT Level, D3DLOCKED_BOX* pLockedVolume, const D3DBOX* pBox, DWORD Flags);
    virtual HRESULT UnlockBox(UINT Level);
    virtual HRESULT AddDirtyBox(const D3DBOX* pDirtyBox);
    virtual HRESULT Initialize(const ResourceDevice& device, UINT Width, UINT Height, UINT Depth, UINT Levels,
                               DWORD Usage, D3DFORMAT Format, D3DPOOL Pool);

    Direct3DVolume9Imp* Volume(UINT level) const;
    const DirtyBoxManager* DirtyBoxes() const { return mDirtyBoxes.get(); }
    DirtyBoxManager* DirtyBoxes() { return mDirtyBoxes.get(); }

private:
    std::unique_ptr<DirtyBoxManager> mDirtyBoxes;
};

class Direct3DVolumeTexture9 final : public BaseTextureWrapper<IDirect3DVolumeTexture9, Direct3DVolumeTexture9Imp> {
public:
    HRESULT WINAPI GetLevelDesc(UINT Level, D3DVOLUME_DESC* pDesc) override { return mImp.GetLevelDesc(Level, pDesc); }
    HRESULT WINAPI GetVolumeLevel(UINT Level, IDirect3DVolume9** ppVolumeLevel) override
    {
        return mImp.GetVolumeLevel(Level, ppVolumeLevel);
    }
    HRESULT WINAPI LockBox(UINT Level, D3DLOCKED_BOX* pLockedVolume, const D3DBOX* pBox, DWORD Flags) override
    {
        return mImp.LockBox(Level, pLockedVolume, pBox, Flags);
    }
    HRESULT WINAPI UnlockBox(UINT Level) override { return mImp.UnlockBox(Level); }
    HRESULT WINAPI AddDirtyBox(const D3DBOX* pDirtyBox) override { return mImp.AddDirtyBox(pDirtyBox); }
};
