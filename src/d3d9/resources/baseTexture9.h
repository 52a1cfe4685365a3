// What every texture kind shares: its levels (surfaces, six faces a level
// for a cube, or volumes), its OpenGL copies, level of detail, automatic
// mipmaps, managed-pool eviction and the accounting of its sizes.
//
// OpenGL keeps sampler parameters in the texture object, so one texture
// bound to several samplers with different states in one draw needs a copy
// per sampler state: copy i holds the same levels as copy 0. Each copy
// remembers the parameters last sent to it and which levels hold data, and
// sends base and max level and the filters from that.
#pragma once

#include "d3d9/device/deviceGLValues.h"
#include "d3d9/resources/resource9.h"
#include "d3d9/resources/resourceInterfaces.h"
#include "d3d9/resources/surfaceContainer.h"
#include "d3d9/resources/versionManager.h"

#include <memory>
#include <vector>

class DeviceContexts;
class Direct3DSurface9;
class Direct3DVolume9;
class OpenGLContextCache;

// The levels of a full mipmap chain of a texture of this size (the largest
// side halved down to 1).
UINT Texture_ChainLength(UINT width, UINT height, UINT depth = 1);

// The changed rectangles (or boxes) of level 0 of a face that the device's
// UpdateTexture reads. An overlapping addition merges with the listed one
// it saves most area with, as long as that saves any; covering all of the
// level, or none given, leaves the whole level alone in the list.
template <typename Region>
class DirtyRegionManager {
public:
    explicit DirtyRegionManager(const Region& full) : mFull(full), mRegions{full} {}
    void Add(const Region* region);
    const std::vector<Region>& Regions() const { return mRegions; }
    void Clear() { mRegions.clear(); }

private:
    Region mFull;
    std::vector<Region> mRegions;
};
using DirtyRectManager = DirtyRegionManager<RECT>;
using DirtyBoxManager = DirtyRegionManager<D3DBOX>;

// One OpenGL texture name with the sampler parameters last sent to it and
// the levels that hold data.
class OpenGLTexture {
public:
    // Makes the name and binds it on unit 0 of `cache`.
    OpenGLTexture(DeviceContexts* contexts, OpenGLContextCache* cache, GLenum target, bool depthCompare);
    // The name goes through the contexts, when they still live.
    ~OpenGLTexture();
    OpenGLTexture(const OpenGLTexture&) = delete;
    OpenGLTexture& operator=(const OpenGLTexture&) = delete;

    GLuint Name() const { return mName; }
    GLenum Target() const { return mTarget; }
    void ForgetContexts() { mContexts = nullptr; }
    void SetActiveStage0AndBind(OpenGLContextCache* cache) const;

    // Whether the parameters sent equal `state` (none sent yet: no).
    bool ParametersMatch(const D3DSamplerState& state) const;
    // Sends what differs from the parameters sent last; the texture is bound.
    void UpdateTextureParametersInOpenGL(OpenGLContextCache* cache, const D3DSamplerState& state);
    // Level `level` of `face` holds `bytes` now; the texture is bound on
    // unit 0. Base and max level follow the run of levels holding data.
    void SetMipmapUploaded(OpenGLContextCache* cache, int level, int face, unsigned bytes);
    // OpenGL makes levels 1 on from level 0 (bound); nothing for compressed
    // formats or without level 0's data, and the levels stay as uploaded
    // when OpenGL reports an error.
    void GenerateMipmaps(OpenGLContextCache* cache, UINT width, UINT height, UINT depth, UINT bytesPerPixel,
                         bool compressed);
    void WasNeeded(unsigned frame, unsigned time)
    {
        mLastUseFrame = frame;
        mLastUseTime = time;
    }
    unsigned LastUseTime() const { return mLastUseTime; }
    unsigned AllocatedDataSize() const;

    // For tests.
    int BaseLevel() const { return mBaseLevel; }
    int MaxLevel() const { return mMaxLevel; }
    bool HasMipmaps() const { return mHasMipmaps; }
    const D3DSamplerState& SentParameters() const { return mSampler; }

private:
    GLenum MinFilter() const;
    int Slots() const { return mTarget == GL_TEXTURE_CUBE_MAP ? 96 : 16; }
    bool LevelComplete(int level) const;

    DeviceContexts* mContexts;
    GLuint mName = 0;
    GLenum mTarget;
    int mBaseLevel = -1;
    int mMaxLevel = -1;
    bool mHasMipmaps = false;
    bool mMipmapsGenerated = false;
    std::vector<unsigned> mMipmapLevelDataSize;
    D3DSamplerState mSampler;
    bool mParametersDirty = true;
    bool mCore;
    bool mAnisotropic;
    unsigned mLastUseTime = 0;
    unsigned mLastUseFrame = 0;
};

// Virtual slots after the resource's (0-9): QueryInterface, SetLOD,
// GetLOD, GetLevelCount, SetAutoGenFilterType, GetAutoGenFilterType,
// GenerateMipSubLevels, SurfacesPerLevel, GetFormat; the kinds continue.
class Direct3DBaseTexture9Imp : public Direct3DResource9Imp, public SurfaceContainer {
public:
    Direct3DBaseTexture9Imp(const char* className, void* wrapper, D3DRESOURCETYPE type, GLenum target);
    // Releases the levels (last first), then the OpenGL copies.
    ~Direct3DBaseTexture9Imp() override;

    virtual HRESULT QueryInterface(const IID* riid, void** object);
    virtual DWORD SetLOD(DWORD LODNew);
    virtual DWORD GetLOD();
    virtual DWORD GetLevelCount();
    virtual HRESULT SetAutoGenFilterType(D3DTEXTUREFILTERTYPE FilterType);
    virtual D3DTEXTUREFILTERTYPE GetAutoGenFilterType();
    virtual void GenerateMipSubLevels();
    virtual int SurfacesPerLevel() const { return 0; }
    virtual D3DFORMAT GetFormat() const { return mFormat; }

    // Brings OpenGL copy `index` of every level from the LOD on up to date.
    bool EnsureOpenGLObjectDataIsCurrent(int index, bool generateMipmaps);
    // Managed pool: the pixels come back to system memory and every OpenGL
    // copy goes.
    void EvictManagedResources();
    // System-copy bytes of the levels and OpenGL bytes of the copies; the
    // Add form adds to what the counts hold.
    void GetAllocatedDataSize(unsigned long* memoryBytes, unsigned long* openGLBytes) const;
    void AddAllocatedDataSize(unsigned long* memoryBytes, unsigned long* openGLBytes) const;
    // The latest use of any copy; false without copies.
    bool LastUse(unsigned* time) const;

    DWORD Usage() const { return mUsage; }
    GLenum GLTarget() const { return mGLTarget; }
    ::OpenGLTexture* Copy(int index) const { return index >= 0 && index < mCopyCount ? mCopies[index].get() : nullptr; }
    int CopyCount() const { return mCopyCount; }
    bool IsDepthTexture() const;

    // SurfaceContainer.
    GLuint MakeSureOpenGLTextureExists(int index) override;
    GLuint OpenGLTexture(int index) const override;
    void SetMipmapUploaded(int index, UINT level, int face, unsigned bytes) override;
    void WasNeeded(int index) override;
    void GenerateMipmaps(int index) override;
    void AddDirtyRect(int face, const RECT* rect) override;
    void* Wrapper() const override { return mWrapper; }
    D3DRESOURCETYPE Type() const override { return mResourceType; }

    // Also lets the GL copies and volumes go without the device.
    void ForgetDevice();

    // The changed rectangles of a face's level 0 (null for volume textures).
    DirtyRectManager* DirtyRects(int face) const;

protected:
    // The level count a texture of this size is made with.
    static UINT LevelCount(UINT Levels, DWORD Usage, UINT width, UINT height, UINT depth = 1);
    // The base's part of Initialize.
    void InitializeBase(const ResourceDevice& device, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool);
    // The level's surface of `face`, or null.
    Direct3DSurface9* Surface(UINT level, int face) const;
    DeviceContexts* ContextsForGL() const { return mContextsGone ? nullptr : mContexts; }

    std::unique_ptr<::OpenGLTexture> mCopies[kMaxOpenGLCopies];
    int mCopyCount = 0;
    std::vector<Direct3DSurface9*> mSurfaces;
    std::vector<Direct3DVolume9*> mVolumes;
    std::vector<DirtyRectManager> mDirtyRectManagers;
    DWORD mUsage = 0;
    DWORD mLOD = 0;
    GLenum mGLTarget;
    D3DTEXTUREFILTERTYPE mAutoGenFilter = 0;
    D3DFORMAT mFormat = D3DFMT_UNKNOWN;
    const unsigned* mFrameCounter = nullptr;
    bool mContextsGone = false;
};

// The base texture behind any texture the game hands back (null for null
// or an object of another type).
Direct3DBaseTexture9Imp* BaseTexture_Imp(IDirect3DBaseTexture9* texture);

// The format, pool and resource type of a texture the game hands back
// (every kind the device makes); false for null.
struct BaseTextureInfo {
    D3DFORMAT format;
    D3DPOOL pool;
    D3DRESOURCETYPE type;
};
bool BaseTexture_Info(IDirect3DBaseTexture9* texture, BaseTextureInfo* info);
