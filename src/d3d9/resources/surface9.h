// Direct3D 9 surfaces. A surface's pixels may live in a system copy and in
// OpenGL at once; every write makes a new version in one place (see
// versionManager.h) and a reader first brings its own place up to date,
// moving only the region that changed. This file holds the lock protocol
// and the system copy; the kinds that keep pixels in OpenGL add their
// transfers.
#pragma once

#include "d3d9/formats/openGLFormats.h"
#include "d3d9/gl/framebufferCache.h"
#include "d3d9/resources/resource9.h"
#include "d3d9/resources/surfaceLayout.h"
#include "d3d9/resources/versionManager.h"

class DeviceContexts;
class Texture2DLevels;

// Virtual slots after the resource's: GetContainer, GetDesc, LockRect,
// UnlockRect, GetDC, ReleaseDC.
class Direct3DSurface9Imp : public Direct3DResource9Imp {
public:
    explicit Direct3DSurface9Imp(void* wrapper, const char* className = "Direct3DSurface9Imp");
    ~Direct3DSurface9Imp() override;

    virtual HRESULT GetContainer(const IID* riid, void** ppContainer);
    virtual HRESULT GetDesc(D3DSURFACE_DESC* pDesc);
    virtual HRESULT LockRect(D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags);
    virtual HRESULT UnlockRect();
    virtual HRESULT GetDC(HDC* phdc);
    virtual HRESULT ReleaseDC(HDC hdc);

    // A surface in system memory only (CreateOffscreenPlainSurface in the
    // system-memory and scratch pools). D3DERR_INVALIDCALL for a format
    // without a known pixel size, E_OUTOFMEMORY for a size that does not
    // fit; the surface is then unusable and the creator releases it.
    HRESULT InitializeForPlainSurface(IDirect3DDevice9* device, DeviceResources* resources, bool core, UINT Width,
                                      UINT Height, D3DFORMAT Format, D3DPOOL Pool);

    // A level of a 2D texture: system copy and the level in the texture's
    // OpenGL copies. Lockable outside the default pool, or when dynamic.
    HRESULT InitializeForTexture(IDirect3DDevice9* device, DeviceResources* resources, DeviceContexts* contexts,
                                 Texture2DLevels* container, UINT Width, UINT Height, D3DFORMAT Format, DWORD Usage,
                                 D3DPOOL Pool, UINT level, GLenum target);
    // A render target or depth-stencil surface of its own (the screen's
    // too): an OpenGL renderbuffer, multisampled from 2 `samples` on, never
    // lockable. D3DERR_INVALIDCALL for a format OpenGL cannot render into,
    // E_OUTOFMEMORY when OpenGL refuses the storage.
    HRESULT InitializeRenderbuffer(IDirect3DDevice9* device, DeviceResources* resources, DeviceContexts* contexts,
                                   UINT Width, UINT Height, D3DFORMAT Format, D3DMULTISAMPLE_TYPE MultiSample,
                                   DWORD MultisampleQuality, int samples, bool discard);
    // What a framebuffer object attaches for this surface; null for a
    // surface that keeps no pixels in OpenGL.
    const FramebufferAttachment* Attachment();
    // The device died: its OpenGL objects went with its contexts.
    void ForgetDevice();
    bool IsDepth() const;
    bool IsStencil() const;
    GLuint Renderbuffer() const { return mRenderbuffer; }
    int SamplesPerPixel() const { return mSamplesPerPixel; }
    const OpenGLFormatInfo& GLInfo() const { return mGLInfo; }

    // Brings OpenGL copy `index` up to date, moving only what changed;
    // false when it cannot be had (logged).
    bool EnsureOpenGLObjectDataIsCurrent(int index);
    // Makes OpenGL copy `index` exist, its contents about to be replaced.
    bool EnsureOpenGLObjectDataIsCreated(int index);
    // The GPU wrote OpenGL copy `index` (whole, or `rect`).
    bool OpenGLObjectDataUpdated(bool full, const RECT* rect, int index);

    bool MakeSureSurfaceBufferAllocated();
    // Brings the system copy up to date; false when it cannot be had.
    bool EnsureSurfaceDataIsCurrent();

    bool IsLocked() const { return mLocked; }
    const SurfaceLayout& Layout() const { return mLayout; }
    const D3DSURFACE_DESC& Desc() const { return mDesc; }
    DataVersionManager& Versions() { return mVersions; }
    unsigned char* SurfaceData() const { return mSurfaceData; }

protected:
    bool ReadBackLevel(int source);
    bool UploadLevel(GLuint texture, bool created, bool full, const RECT& region);
    // GL_PACK_ALIGNMENT and GL_UNPACK_ALIGNMENT for rows of this pitch.
    GLint RowAlignment() const { return mLayout.pitch % 2 ? 1 : mLayout.pitch % 4 ? 2 : 4; }

    HRESULT InitializeCommon(IDirect3DDevice9* device, DeviceResources* resources, bool core, bool renderTarget);
    void FreeSurfaceBuffer();

    D3DSURFACE_DESC mDesc = {};
    unsigned char* mSurfaceData = nullptr;
    void* mSurfaceAllocation = nullptr;
    bool mIsScreenSurface = false;
    bool mIsPlainMemorySurface = false;
    bool mUsedInFramebuffer = false;
    bool mLocked = false;
    DWORD mLockFlags = 0;
    bool mWholeSurfaceLocked = true;
    RECT mLockedRect = {};
    DataVersionManager mVersions;
    OpenGLFormatInfo mGLInfo;
    SurfaceLayout mLayout;
    bool mLockable = false;
    DeviceContexts* mContexts = nullptr;
    Texture2DLevels* mContainer = nullptr;
    UINT mLevel = 0;
    GLenum mGLTarget = 0;
    GLuint mRenderbuffer = 0;
    int mSamplesPerPixel = 1;
    bool mDiscard = false;
    FramebufferAttachment mAttachment;
};
