// Direct3D 9 surfaces. A surface's pixels may live in a system copy and in
// OpenGL at once; every write makes a new version in one place (see
// versionManager.h) and a reader first brings its own place up to date,
// moving only the region that changed.
//
// Four kinds, fixed by the initializer the creator calls:
// - plain: system memory only (CreateOffscreenPlainSurface);
// - texture level: a level (and face) of a texture's OpenGL copies, with a
//   system copy for locks;
// - renderbuffer: a GL renderbuffer (CreateRenderTarget,
//   CreateDepthStencilSurface, the device's back buffer and automatic
//   depth-stencil surface); a system copy only after a read-back;
// - screen: the window's own framebuffer (framebuffer 0, GL_BACK).
//
// surface9.cpp holds the lock protocol and the places; surfaceTransfers.cpp
// the pixel moves in and out of OpenGL and between surfaces;
// surfaceWrapper.cpp the COM object the game holds.
#pragma once

#include "d3d9/formats/openGLFormats.h"
#include "d3d9/gl/framebufferCache.h"
#include "d3d9/resources/resource9.h"
#include "d3d9/resources/surfaceLayout.h"
#include "d3d9/resources/versionManager.h"

class OpenGLContextCache;
class SurfaceContainer;

enum class SurfaceKind { Plain, TextureLevel, Renderbuffer, Screen };

// Virtual slots after the resource's: GetContainer, GetDesc, LockRect,
// UnlockRect, GetDC, ReleaseDC (the Direct3D 8 layer calls 10-13).
class Direct3DSurface9Imp : public Direct3DResource9Imp {
public:
    explicit Direct3DSurface9Imp(void* wrapper, const char* className = "Direct3DSurface9Imp");
    HRESULT QueryInterface(const IID* riid, void** object);
    // Purges the framebuffer objects attaching a renderbuffer before its
    // name goes.
    ~Direct3DSurface9Imp() override;

    virtual HRESULT GetContainer(const IID* riid, void** ppContainer);
    virtual HRESULT GetDesc(D3DSURFACE_DESC* pDesc);
    virtual HRESULT LockRect(D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags);
    virtual HRESULT UnlockRect();
    virtual HRESULT GetDC(HDC* phdc);
    virtual HRESULT ReleaseDC(HDC hdc);

    // The initializers answer D3DERR_INVALIDCALL for a format without a
    // known pixel size or a zero size, E_OUTOFMEMORY for a size that does
    // not fit, D3DERR_OUTOFVIDEOMEMORY when OpenGL refuses the storage; the
    // surface is then unusable and the creator releases it.
    //
    // System memory only (the system-memory and scratch pools).
    HRESULT InitializeForPlainSurface(const ResourceDevice& device, UINT Width, UINT Height, D3DFORMAT Format,
                                      D3DPOOL Pool);
    // Level `level` of `container`, `target` GL_TEXTURE_2D or a cube face.
    // Lockable outside the default pool, or when dynamic.
    HRESULT InitializeForTexture(const ResourceDevice& device, SurfaceContainer* container, UINT Width, UINT Height,
                                 D3DFORMAT Format, DWORD Usage, D3DPOOL Pool, UINT level, GLenum target);
    // A GL renderbuffer of `samplesPerPixel` samples (the device maps the
    // game's multisample type); depth-stencil usage for depth formats,
    // render-target usage otherwise.
    HRESULT InitializeRenderbuffer(const ResourceDevice& device, UINT Width, UINT Height, D3DFORMAT Format,
                                   D3DMULTISAMPLE_TYPE MultiSample, DWORD MultisampleQuality, BOOL Discard,
                                   UINT samplesPerPixel);
    // The window's framebuffer: its colour buffer, or its depth-stencil
    // buffer (discarded at Present) when not `isRenderTarget`.
    HRESULT InitializeAsFake(bool isRenderTarget, const ResourceDevice& device, UINT Width, UINT Height,
                             D3DFORMAT Format, D3DMULTISAMPLE_TYPE MultiSample, DWORD MultisampleQuality,
                             UINT samplesPerPixel);

    // Brings the system copy up to date; false when it cannot be had
    // (logged).
    bool EnsureSurfaceDataIsCurrent();
    // Brings OpenGL copy `index` up to date, moving only what changed, and
    // with `generateMipmaps` fills the lower levels of an automatically
    // mipmapped texture; false when it cannot be had (logged).
    bool EnsureOpenGLObjectDataIsCurrent(int index, bool generateMipmaps = false);
    // Makes OpenGL copy `index` exist without caring for its contents
    // (`allocateStorage`: a texture level gets storage; never compressed).
    bool EnsureOpenGLObjectDataIsCreated(int index, bool allocateStorage);
    // The GPU wrote OpenGL copy `index` (whole, or `rect`).
    bool OpenGLObjectDataUpdated(bool full, const RECT* rect, int index);
    // Managed-texture eviction: the pixels come back to the system copy,
    // and every OpenGL copy is forgotten.
    bool InvalidateAllTextures();
    bool MakeSureSurfaceBufferAllocated();

    // Transfers for the device's copy methods. The surfaces differ, have
    // one format, and the rectangles are of one size, inside each surface;
    // otherwise D3DERR_INVALIDCALL and nothing moves. Compressed
    // rectangles off the 4-pixel grid are widened to whole blocks.
    //
    // This surface's system copy into `dest`'s system copy.
    HRESULT TransferToDifferentSurface(Direct3DSurface9Imp& dest, const RECT& sourceRect, const RECT& destRect);
    // This surface's system copy into OpenGL copy 0 of `dest` (a texture
    // level; other kinds get it through their system copy).
    HRESULT TransferToOpenGLTextureInDifferentSurface(Direct3DSurface9Imp& dest, const RECT& sourceRect,
                                                      const RECT& destRect);
    // OpenGL to OpenGL into this texture level's copy 0, from `source`'s
    // OpenGL object (texture level or renderbuffer), with
    // glCopyTexSubImage2D; through system memory where OpenGL cannot copy
    // (compressed, multisampled, the window, formats no framebuffer takes).
    HRESULT TransferBetweenOpenGLTexturesInDifferentSurfaces(Direct3DSurface9Imp& source, const RECT& sourceRect,
                                                             const RECT& destRect);
    // Renderbuffer and screen surfaces: OpenGL into the system copy, and
    // back (glDrawPixels on the legacy profile, a blit elsewhere).
    bool TransferFromOpenGLThroughReadPixels(bool full, const RECT& rect);
    bool TransferToOpenGLThroughDrawPixels(bool full, const RECT& rect);

    // What the framebuffer cache attaches for this surface.
    FramebufferAttachment Attachment();
    // Binds the framebuffer drawing into this surface alone (as colour
    // target 0, or as depth and stencil for depth formats) with its read
    // buffer; the window's framebuffer for a screen surface. False when
    // the framebuffer is incomplete.
    bool BindAsRenderTarget(OpenGLContextCache& cache);

    bool IsDepth() const;
    bool IsStencil() const;
    int GetDepthBits() const;

    SurfaceKind Kind() const { return mKind; }
    bool IsLocked() const { return mLocked; }
    bool IsScreenSurface() const { return mKind == SurfaceKind::Screen; }
    const SurfaceLayout& Layout() const { return mLayout; }
    const D3DSURFACE_DESC& Desc() const { return mDesc; }
    const OpenGLFormatInfo& GLInfo() const { return mGLInfo; }
    DataVersionManager& Versions() { return mVersions; }
    unsigned char* SurfaceData() const { return mSurfaceData; }
    // The block the system copy lies in, for tests that guard its edges.
    void* SurfaceAllocation() const { return mSurfaceAllocation; }
    SurfaceContainer* Container() const { return mContainer; }
    UINT Level() const { return mLevel; }
    GLenum GLTarget() const { return mGLTarget; }
    GLuint Renderbuffer() const { return mRenderbuffer; }
    UINT SamplesPerPixel() const { return mSamplesPerPixel; }
    BOOL Discard() const { return mDiscard; }
    bool UsedInFramebuffer() const { return mUsedInFramebuffer; }

private:
    HRESULT InitializeCommon(const ResourceDevice& device, bool renderTarget);
    void FreeSurfaceBuffer();
    OpenGLContextCache* Cache() const;
    // Whether the surface keeps OpenGL copy `index` (logged when not).
    bool IsOpenGLPlace(int index) const;
    // The whole rectangle of the surface.
    RECT Whole() const { return RECT{0, 0, LONG(mDesc.Width), LONG(mDesc.Height)}; }
    bool IsWhole(const RECT& rect) const;
    // The system copy, or zeros of its size when there is none.
    const unsigned char* SourcePixels();
    // The texture the level lives in, GL_TEXTURE_2D or GL_TEXTURE_CUBE_MAP.
    GLenum TextureBindTarget() const;
    // The cube face of a level (0 for a 2D texture's).
    int Face() const;

    // surfaceTransfers.cpp
    bool ReadBackLevel(int source);
    bool UploadLevel(int index, bool created, bool full, const RECT& region);
    bool CopyFromOpenGLCopy0(int index, bool created, bool full, const RECT& region);
    bool ReadPixelsResolved(OpenGLContextCache& cache, const RECT& region);
    bool DrawPixelsLegacy(OpenGLContextCache& cache, const RECT& region);
    bool UploadThroughBlit(OpenGLContextCache& cache, const RECT& region);
    HRESULT CheckTransfer(const char* what, const Direct3DSurface9Imp& source, const Direct3DSurface9Imp& dest,
                          const RECT& sourceRect, const RECT& destRect) const;
    void UploadBlocks(const Direct3DSurface9Imp& source, const RECT& sourceBlocks, const RECT& destBlocks);

    SurfaceKind mKind = SurfaceKind::Plain;
    D3DSURFACE_DESC mDesc = {};
    unsigned char* mSurfaceData = nullptr;
    void* mSurfaceAllocation = nullptr;
    bool mUsedInFramebuffer = false;
    bool mLocked = false;
    DWORD mLockFlags = 0;
    bool mWholeSurfaceLocked = true;
    RECT mLockedRect = {};
    DataVersionManager mVersions;
    OpenGLFormatInfo mGLInfo;
    SurfaceLayout mLayout;
    SurfaceContainer* mContainer = nullptr;
    GLuint mRenderbuffer = 0;
    bool mLockable = false;
    BOOL mDiscard = 0;
    UINT mSamplesPerPixel = 1;
    UINT mLevel = 0;
    GLenum mGLTarget = 0;
};
