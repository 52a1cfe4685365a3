#include "d3d9/resources/surface9.h"

#include "common/comobject.h"
#include "common/guids.h"
#include "common/logging.h"
#include "d3d9/device/deviceContexts.h"
#include "d3d9/device/deviceResources.h"
#include "d3d9/formats/formatNames.h"
#include "d3d9/resources/texture2DLevels.h"

#include <cstdint>

Direct3DSurface9Imp::Direct3DSurface9Imp(void* wrapper, const char* className)
    : Direct3DResource9Imp(className, wrapper, D3DRTYPE_SURFACE)
{
    mDesc.Type = D3DRTYPE_SURFACE;
}

Direct3DSurface9Imp::~Direct3DSurface9Imp()
{
    // Framebuffer objects attaching the renderbuffer leave every thread's
    // cache before its name can be handed out again.
    if (mRenderbuffer && mContexts) {
        if (mUsedInFramebuffer)
            mContexts->RenderSurfaceDeleted(mRenderbuffer, 0);
        mContexts->DeleteRenderbufferInOpenGL(mRenderbuffer);
    }
    FreeSurfaceBuffer();
}

HRESULT Direct3DSurface9Imp::InitializeRenderbuffer(IDirect3DDevice9* device, DeviceResources* resources,
                                                    DeviceContexts* contexts, UINT Width, UINT Height,
                                                    D3DFORMAT Format, D3DMULTISAMPLE_TYPE MultiSample,
                                                    DWORD MultisampleQuality, int samples, bool discard)
{
    const bool depth = IsDepthStencilFormat(Format);
    mDesc.Format = Format;
    mDesc.Usage = depth ? D3DUSAGE_DEPTHSTENCIL : D3DUSAGE_RENDERTARGET;
    mDesc.Pool = D3DPOOL_DEFAULT;
    mDesc.MultiSampleType = MultiSample;
    mDesc.MultiSampleQuality = MultisampleQuality;
    mDesc.Width = Width;
    mDesc.Height = Height;
    mContexts = contexts;
    mSamplesPerPixel = samples < 1 ? 1 : samples;
    mDiscard = discard;
    mLockable = false;
    HRESULT result = InitializeCommon(device, resources, contexts->Core(), !depth);
    if (result != S_OK)
        return result;
    if (Format == D3DFMT_NULL)
        return S_OK;
    OpenGLFormatContext context{contexts->Core(), true, true};
    if (!GetOpenGLInfo(Format, true, context, &mGLInfo) || mGLInfo.compressed || !mGLInfo.internalFormat) {
        Qin_Log(QIN_LOG_WARNING, "Render surface of format %s refused: OpenGL cannot render into it",
                Qin_Int_GetD3DFormatName(Format));
        return D3DERR_INVALIDCALL;
    }
    OpenGLContextCache* cache = contexts->GetContextCacheForThisThread();
    mRenderbuffer = contexts->CreateRenderbufferInOpenGL();
    if (!cache || !mRenderbuffer) {
        Qin_Log(QIN_LOG_ERROR, "Render surface %p: no OpenGL renderbuffer", mWrapper);
        return E_OUTOFMEMORY;
    }
    const D3DGLFunctions& gl = cache->GL();
    while (gl.GetError() != GL_NO_ERROR) {
    }
    gl.BindRenderbuffer(GL_RENDERBUFFER, mRenderbuffer);
    if (mSamplesPerPixel >= 2)
        gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, mSamplesPerPixel, mGLInfo.internalFormat, GLsizei(Width),
                                          GLsizei(Height));
    else
        gl.RenderbufferStorage(GL_RENDERBUFFER, mGLInfo.internalFormat, GLsizei(Width), GLsizei(Height));
    gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
    GLenum error = gl.GetError();
    if (error != GL_NO_ERROR) {
        Qin_Log(QIN_LOG_ERROR, "Render surface of %ux%u %s: OpenGL refused its storage (0x%04X)", Width, Height,
                Qin_Int_GetD3DFormatName(Format), error);
        return E_OUTOFMEMORY;
    }
    mVersions.SetCreated(1);
    return S_OK;
}

const FramebufferAttachment* Direct3DSurface9Imp::Attachment()
{
    if (mIsPlainMemorySurface)
        return nullptr;
    mAttachment.takesNoColour = mDesc.Format == D3DFMT_NULL;
    mAttachment.attachedFlag = &mUsedInFramebuffer;
    if (mRenderbuffer || mAttachment.takesNoColour) {
        mAttachment.name = mRenderbuffer;
        mAttachment.descriptor = 0;
        mAttachment.textureTarget = 0;
        mAttachment.level = 0;
        return &mAttachment;
    }
    if (!mContainer)
        return nullptr;
    mAttachment.name = mContainer->OpenGLTexture(0);
    mAttachment.textureTarget = mGLTarget;
    mAttachment.level = GLint(mLevel);
    mAttachment.descriptor = Framebuffer_TextureDescriptor(mGLTarget, GLint(mLevel));
    return mAttachment.name ? &mAttachment : nullptr;
}

void Direct3DSurface9Imp::ForgetDevice()
{
    Direct3DResource9Imp::ForgetDevice();
    mContexts = nullptr;
    mRenderbuffer = 0;
    mUsedInFramebuffer = false;
}

bool Direct3DSurface9Imp::IsDepth() const
{
    switch (mGLInfo.internalFormat) {
    case GL_DEPTH_COMPONENT16:
    case GL_DEPTH_COMPONENT24:
    case GL_DEPTH_COMPONENT32:
    case GL_DEPTH_COMPONENT32F:
    case GL_DEPTH24_STENCIL8:
    case GL_DEPTH32F_STENCIL8: return true;
    default: return false;
    }
}

bool Direct3DSurface9Imp::IsStencil() const
{
    return mGLInfo.internalFormat == GL_DEPTH24_STENCIL8 || mGLInfo.internalFormat == GL_DEPTH32F_STENCIL8;
}

bool Direct3DSurface9Imp::EnsureOpenGLObjectDataIsCreated(int index)
{
    if (mRenderbuffer || mDesc.Format == D3DFMT_NULL)
        return true;
    if (mIsPlainMemorySurface || !mContainer)
        return false;
    if (mVersions.IsCreated(index + 1))
        return true;
    return EnsureOpenGLObjectDataIsCurrent(index);
}

HRESULT Direct3DSurface9Imp::InitializeForPlainSurface(IDirect3DDevice9* device, DeviceResources* resources,
                                                       bool core, UINT Width, UINT Height, D3DFORMAT Format,
                                                       D3DPOOL Pool)
{
    mDesc.Format = Format;
    mDesc.Usage = 0;
    mDesc.Pool = Pool;
    mDesc.Width = Width;
    mDesc.Height = Height;
    mLockable = true;
    mIsPlainMemorySurface = true;
    return InitializeCommon(device, resources, core, false);
}

HRESULT Direct3DSurface9Imp::InitializeCommon(IDirect3DDevice9* device, DeviceResources* resources, bool core,
                                              bool renderTarget)
{
    SetDevice(device, resources);
    if (mDesc.Width == 0 || mDesc.Height == 0) {
        Qin_Log(QIN_LOG_WARNING, "Surface of %ux%u refused", mDesc.Width, mDesc.Height);
        return D3DERR_INVALIDCALL;
    }
    OpenGLFormatContext context{core, true, true};
    if (!GetOpenGLInfo(mDesc.Format, renderTarget, context, &mGLInfo))
        mGLInfo = OpenGLFormatInfo{};
    switch (SurfaceLayout_Compute(mDesc.Format, mDesc.Width, mDesc.Height, mGLInfo.compressed, &mLayout)) {
    case SurfaceLayoutResult::UnknownSize:
        Qin_Log(QIN_LOG_WARNING, "Surface of format %s refused: no known pixel size",
                Qin_Int_GetD3DFormatName(mDesc.Format));
        return D3DERR_INVALIDCALL;
    case SurfaceLayoutResult::TooLarge:
        Qin_Log(QIN_LOG_WARNING, "Surface of %ux%u %s refused: too large for the address space", mDesc.Width,
                mDesc.Height, Qin_Int_GetD3DFormatName(mDesc.Format));
        return E_OUTOFMEMORY;
    case SurfaceLayoutResult::Ok:
        break;
    }
    InitializeInDevicePool(mDesc.Pool);
    mVersions.SetSurfaceRegion(RECT{0, 0, LONG(mDesc.Width), LONG(mDesc.Height)});
    return S_OK;
}

bool Direct3DSurface9Imp::MakeSureSurfaceBufferAllocated()
{
    if (mSurfaceData)
        return true;
    if (mLayout.size == 0)
        return false;
    mSurfaceAllocation = Com_Allocate(SIZE_T(mLayout.size) + 16, true);
    if (!mSurfaceAllocation) {
        Qin_Log(QIN_LOG_ERROR, "No memory for the %u-byte system copy of surface %p", mLayout.size, mWrapper);
        return false;
    }
    uintptr_t start = reinterpret_cast<uintptr_t>(mSurfaceAllocation);
    mSurfaceData = reinterpret_cast<unsigned char*>((start + 15) & ~uintptr_t(15));
    mVersions.SetCreated(0);
    return true;
}

void Direct3DSurface9Imp::FreeSurfaceBuffer()
{
    Com_Free(mSurfaceAllocation);
    mSurfaceAllocation = nullptr;
    mSurfaceData = nullptr;
}

bool Direct3DSurface9Imp::EnsureSurfaceDataIsCurrent()
{
    if (mIsPlainMemorySurface)
        return true;
    int source = 0;
    bool full = true;
    RECT region{};
    if (!mVersions.NeedToUpdate(0, &source, &full, &region))
        return true;
    if (!MakeSureSurfaceBufferAllocated())
        return false;
    if (!mContainer) {
        Qin_Log(QIN_LOG_ERROR, "Surface %p has no way to read its OpenGL copy %d back", mWrapper, source - 1);
        return false;
    }
    if (!ReadBackLevel(source))
        return false;
    mVersions.SetSynchronized(0);
    return true;
}

// The whole level, from the texture of the source place.
bool Direct3DSurface9Imp::ReadBackLevel(int source)
{
    GLuint texture = mContainer->OpenGLTexture(source - 1);
    OpenGLContextCache* cache = mContexts->GetContextCacheForThisThread();
    if (!texture || !cache) {
        Qin_Log(QIN_LOG_ERROR, "Surface %p: OpenGL copy %d to read back is missing", mWrapper, source - 1);
        return false;
    }
    const D3DGLFunctions& gl = cache->GL();
    cache->glBindTextureStage(GL_TEXTURE0, GL_TEXTURE_2D, texture);
    cache->glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    if (mGLInfo.compressed) {
        gl.GetCompressedTexImage(mGLTarget, GLint(mLevel), mSurfaceData);
    } else {
        GLint alignment = RowAlignment();
        if (alignment != 4)
            gl.PixelStorei(GL_PACK_ALIGNMENT, alignment);
        gl.GetTexImage(mGLTarget, GLint(mLevel), mGLInfo.format, mGLInfo.type, mSurfaceData);
        if (alignment != 4)
            gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    }
    return true;
}

bool Direct3DSurface9Imp::UploadLevel(GLuint texture, bool created, bool full, const RECT& region)
{
    OpenGLContextCache* cache = mContexts->GetContextCacheForThisThread();
    if (!cache)
        return false;
    const D3DGLFunctions& gl = cache->GL();
    cache->glBindTextureStage(GL_TEXTURE0, GL_TEXTURE_2D, texture);
    cache->glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    // Without a system copy a new level starts as zeros.
    const void* pixels = mSurfaceData ? static_cast<const void*>(mSurfaceData)
                                      : mDeviceResources->GetZeroFillBuffer(mLayout.size);
    GLsizei width = GLsizei(mDesc.Width), height = GLsizei(mDesc.Height);
    if (mGLInfo.compressed) {
        gl.CompressedTexImage2D(mGLTarget, GLint(mLevel), mGLInfo.internalFormat, width, height, 0,
                                GLsizei(mLayout.size), pixels);
        return true;
    }
    GLint alignment = RowAlignment();
    if (alignment != 4)
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    if (!created) {
        gl.TexImage2D(mGLTarget, GLint(mLevel), GLint(mGLInfo.internalFormat), width, height, 0, mGLInfo.format,
                      mGLInfo.type, pixels);
    } else if (full) {
        gl.TexSubImage2D(mGLTarget, GLint(mLevel), 0, 0, width, height, mGLInfo.format, mGLInfo.type, pixels);
    } else {
        GLsizei regionWidth = GLsizei(region.right - region.left);
        if (regionWidth != width)
            gl.PixelStorei(GL_UNPACK_ROW_LENGTH, width);
        const unsigned char* start = static_cast<const unsigned char*>(pixels) +
                                     SurfaceLayout_Offset(mLayout, region.left, region.top);
        gl.TexSubImage2D(mGLTarget, GLint(mLevel), region.left, region.top, regionWidth,
                         GLsizei(region.bottom - region.top), mGLInfo.format, mGLInfo.type, start);
        if (regionWidth != width)
            gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }
    if (alignment != 4)
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    return true;
}

bool Direct3DSurface9Imp::EnsureOpenGLObjectDataIsCurrent(int index)
{
    // A renderbuffer is written by the GPU only: its OpenGL copy is always the newest.
    if (mDesc.Format == D3DFMT_NULL || mRenderbuffer)
        return true;
    if (mIsPlainMemorySurface || !mContainer) {
        Qin_Log(QIN_LOG_ERROR, "Surface %p keeps no OpenGL copies", mWrapper);
        return false;
    }
    int place = index + 1;
    if (!DataVersionManager::ValidPlace(place)) {
        Qin_Log(QIN_LOG_ERROR, "Surface %p: OpenGL copy %d is beyond the copies kept", mWrapper, index);
        return false;
    }
    GLuint texture = mContainer->MakeSureOpenGLTextureExists(index);
    if (!texture)
        return false;
    int source = 0;
    bool full = true;
    RECT region{};
    bool created = mVersions.IsCreated(place);
    if (mVersions.NeedToUpdate(place, &source, &full, &region)) {
        if (source != 0) {
            // Another OpenGL copy holds the newest pixels: through the system copy.
            if (!EnsureSurfaceDataIsCurrent())
                return false;
            full = true;
            region = mVersions.SurfaceRegionOf();
        }
        if (!mSurfaceData) {
            Qin_Log(QIN_LOG_ERROR, "Zero mSurfaceData in EnsureOpenGLObjectDataIsCurrent( %d ), fastPath = %s, "
                    "sourceVersion = %d, mCompressed = %s", index, "false", int(mVersions.VersionOf(source)),
                    mGLInfo.compressed ? "true" : "false");
            return false;
        }
        if (!UploadLevel(texture, created, full || !created, region))
            return false;
        mVersions.SetCreated(place);
        mVersions.SetSynchronized(place);
        return true;
    }
    if (!created) {
        if (!UploadLevel(texture, false, true, region))
            return false;
        mVersions.SetCreated(place);
    }
    return true;
}

bool Direct3DSurface9Imp::OpenGLObjectDataUpdated(bool full, const RECT* rect, int index)
{
    int place = index + 1;
    if (!DataVersionManager::ValidPlace(place) || !mVersions.IsCreated(place)) {
        Qin_Log(QIN_LOG_ERROR, "Surface %p: OpenGL copy %d written before it exists", mWrapper, index);
        return false;
    }
    return mVersions.NewVersion(place, full || !rect, rect);
}

HRESULT Direct3DSurface9Imp::InitializeForTexture(IDirect3DDevice9* device, DeviceResources* resources,
                                                  DeviceContexts* contexts, Texture2DLevels* container, UINT Width,
                                                  UINT Height, D3DFORMAT Format, DWORD Usage, D3DPOOL Pool,
                                                  UINT level, GLenum target)
{
    mDesc.Format = Format;
    mDesc.Usage = Usage;
    mDesc.Pool = Pool;
    mDesc.Width = Width;
    mDesc.Height = Height;
    mContexts = contexts;
    mContainer = container;
    mLevel = level;
    mGLTarget = target;
    mLockable = Pool != D3DPOOL_DEFAULT || (Usage & D3DUSAGE_DYNAMIC);
    HRESULT result = InitializeCommon(device, resources, contexts->Core(), (Usage & D3DUSAGE_RENDERTARGET) != 0);
    if (result != S_OK)
        return result;
    // Uncompressed levels the GPU uses start zero-filled in OpenGL.
    if (!mGLInfo.compressed && Format != D3DFMT_NULL && (Pool == D3DPOOL_DEFAULT || Pool == D3DPOOL_MANAGED) &&
        !EnsureOpenGLObjectDataIsCurrent(0))
        return E_OUTOFMEMORY;
    return S_OK;
}

HRESULT Direct3DSurface9Imp::LockRect(D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags)
{
    if (!pLockedRect) {
        Qin_Log(QIN_LOG_WARNING, "LockRect of surface %p without a locked-rectangle pointer", mWrapper);
        return D3DERR_INVALIDCALL;
    }
    if (mLocked) {
        Qin_Log(QIN_LOG_WARNING, "LockRect of surface %p, which is locked already", mWrapper);
        return D3DERR_INVALIDCALL;
    }
    if (!mLockable) {
        pLockedRect->Pitch = 0;
        pLockedRect->pBits = nullptr;
        Qin_Log(QIN_LOG_WARNING, "LockRect of surface %p, which is not lockable", mWrapper);
        return D3DERR_DRIVERINVALIDCALL;
    }
    // The game writes everything from pBits to the rectangle's end: it must
    // lie inside the copy.
    if (pRect && !SurfaceLayout_LockRectValid(mLayout, mDesc.Width, mDesc.Height, *pRect)) {
        Qin_Log(QIN_LOG_WARNING, "LockRect of surface %p (%ux%u) with rectangle (%d,%d)-(%d,%d) refused", mWrapper,
                mDesc.Width, mDesc.Height, int(pRect->left), int(pRect->top), int(pRect->right),
                int(pRect->bottom));
        return D3DERR_INVALIDCALL;
    }
    if (!MakeSureSurfaceBufferAllocated())
        return E_OUTOFMEMORY;
    if (!(Flags & D3DLOCK_DISCARD) && !EnsureSurfaceDataIsCurrent())
        return E_OUTOFMEMORY;
    mLocked = true;
    mLockFlags = Flags;
    mWholeSurfaceLocked = true;
    uint32_t offset = 0;
    if (pRect) {
        mLockedRect = *pRect;
        mWholeSurfaceLocked = pRect->left == 0 && pRect->top == 0 && UINT(pRect->right) == mDesc.Width &&
                              UINT(pRect->bottom) == mDesc.Height;
        offset = SurfaceLayout_Offset(mLayout, pRect->left, pRect->top);
    }
    pLockedRect->Pitch = INT(mLayout.pitch);
    pLockedRect->pBits = mSurfaceData + offset;
    return S_OK;
}

HRESULT Direct3DSurface9Imp::UnlockRect()
{
    if (!mLocked)
        Qin_Log(QIN_LOG_WARNING, "Trying to unlock surface that wasn't locked!");
    bool wasLocked = mLocked;
    mLocked = false;
    if (wasLocked && !(mLockFlags & D3DLOCK_READONLY)) {
        mVersions.NewVersion(0, mWholeSurfaceLocked, mWholeSurfaceLocked ? nullptr : &mLockedRect);
        if (mContainer && mLevel == 0 && !(mLockFlags & D3DLOCK_NO_DIRTY_UPDATE))
            mContainer->AddDirtyRect(mWholeSurfaceLocked ? nullptr : &mLockedRect);
    }
    return S_OK;
}

HRESULT Direct3DSurface9Imp::GetDesc(D3DSURFACE_DESC* pDesc)
{
    if (!pDesc)
        return D3DERR_INVALIDCALL;
    *pDesc = mDesc;
    return S_OK;
}

HRESULT Direct3DSurface9Imp::GetContainer(const IID* riid, void** ppContainer)
{
    if (!riid || !ppContainer) {
        Qin_Log(QIN_LOG_WARNING, "GetContainer of surface %p without an identifier or out pointer", mWrapper);
        return D3DERR_INVALIDCALL;
    }
    *ppContainer = nullptr;
    if (*riid == IID_IDirect3DTexture9 || *riid == IID_IDirect3DCubeTexture9)
        return E_NOINTERFACE; // a surface of no texture
    if (*riid == IID_IDirect3DDevice9 || *riid == IID_IDirect3DDevice9Ex) {
        if (!mDevice)
            return E_NOINTERFACE;
        return Com_QueryInterface(mDevice, riid, ppContainer);
    }
    char text[64];
    Qin_GUID_To_Text(riid, text);
    Qin_Log(QIN_LOG_ERROR, "Direct3DSurface9Imp::GetContainer called with unhandled iid = %s", text);
    return E_NOINTERFACE;
}

// No device context is offered: the game learns it at once.
HRESULT Direct3DSurface9Imp::GetDC(HDC* phdc)
{
    if (phdc)
        *phdc = nullptr;
    Qin_Log(QIN_LOG_WARNING, "GetDC of surface %p: no device contexts on surfaces", mWrapper);
    return D3DERR_INVALIDCALL;
}

HRESULT Direct3DSurface9Imp::ReleaseDC(HDC)
{
    return S_OK;
}
