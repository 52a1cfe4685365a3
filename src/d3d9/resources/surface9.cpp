/*
 * Implements a Direct3D 9 surface as a system copy plus OpenGL copies, kept in step by mVersions,
 * where place 0 is the system copy and place index+1 is OpenGL copy index. One of four Initialize
 * methods sets the kind (plain, texture level, renderbuffer, screen) and the description;
 * InitializeCommon then attaches the device, looks up the OpenGL format, computes the layout and
 * lists the surface in its pool. LockRect brings the system copy current and UnlockRect records a
 * new version there. EnsureOpenGLObjectDataIsCurrent and EnsureSurfaceDataIsCurrent move pixels
 * toward the side asked for, through the container for texture levels and through pixel reads or
 * draws otherwise.
 */
#include "d3d9/resources/surface9.h"

#include "common/comobject.h"
#include "common/guids.h"
#include "common/logging.h"
#include "d3d9/device/deviceContexts.h"
#include "d3d9/device/deviceResources.h"
#include "d3d9/formats/formatNames.h"
#include "d3d9/resources/surfaceContainer.h"

#include <cstdint>

namespace {

// Bytes past the system copy that nothing may write, so that a fault
// shows as changed bytes instead of another object's damage.
constexpr SIZE_T kTailGuard = 16;

} // namespace

Direct3DSurface9Imp::Direct3DSurface9Imp(void* wrapper, const char* className)
    : Direct3DResource9Imp(className, wrapper, D3DRTYPE_SURFACE)
{
    // The resource base keeps the type for GetType; the description keeps its own copy for
    // GetDesc.
    mDesc.Type = D3DRTYPE_SURFACE;
}

Direct3DSurface9Imp::~Direct3DSurface9Imp()
{
    // Entries attaching the renderbuffer leave every cache before GL may
    // hand its name out again.
    if (mUsedInFramebuffer && !mContainer && mDesc.Format != D3DFMT_NULL && mContexts)
        mContexts->RenderSurfaceDeleted(mRenderbuffer, 0);
    // The system copy goes first; the renderbuffer is deleted only through the device's contexts,
    // so without them nothing is deleted here.
    FreeSurfaceBuffer();
    if (mRenderbuffer && mContexts)
        mContexts->DeleteRenderbufferInOpenGL(mRenderbuffer);
}

HRESULT Direct3DSurface9Imp::InitializeForPlainSurface(const ResourceDevice& device, UINT Width, UINT Height,
                                                       D3DFORMAT Format, D3DPOOL Pool)
{
    mKind = SurfaceKind::Plain;
    mDesc.Format = Format;
    mDesc.Usage = 0;
    mDesc.Pool = Pool;
    mDesc.Width = Width;
    mDesc.Height = Height;
    // Plain surfaces are always lockable and never ask the format lookup for render-target use.
    mLockable = true;
    return InitializeCommon(device, false);
}

HRESULT Direct3DSurface9Imp::InitializeForTexture(const ResourceDevice& device, SurfaceContainer* container,
                                                  UINT Width, UINT Height, D3DFORMAT Format, DWORD Usage,
                                                  D3DPOOL Pool, UINT level, GLenum target)
{
    mKind = SurfaceKind::TextureLevel;
    mDesc.Format = Format;
    mDesc.Usage = Usage;
    mDesc.Pool = Pool;
    mDesc.Width = Width;
    mDesc.Height = Height;
    mContainer = container;
    mLevel = level;
    mGLTarget = target;
    // Example: a DEFAULT-pool level is lockable only with D3DUSAGE_DYNAMIC, while levels in any
    // other pool always are.
    mLockable = Pool != D3DPOOL_DEFAULT || (Usage & D3DUSAGE_DYNAMIC);
    // Refused before InitializeCommon, so a level without its texture or OpenGL is never listed in
    // a pool.
    if (!container || !device.contexts) {
        Qin_Log(QIN_LOG_ERROR, "Texture level %u of %ux%u made without its texture or OpenGL", level, Width, Height);
        return D3DERR_INVALIDCALL;
    }
    HRESULT result = InitializeCommon(device, (Usage & D3DUSAGE_RENDERTARGET) != 0);
    if (result != S_OK)
        return result;
    // Uncompressed levels the GPU uses start zero-filled in OpenGL.
    if (!mGLInfo.compressed && Format != D3DFMT_NULL && (Pool == D3DPOOL_DEFAULT || Pool == D3DPOOL_MANAGED) &&
        !EnsureOpenGLObjectDataIsCurrent(0, true))
        return D3DERR_OUTOFVIDEOMEMORY;
    return S_OK;
}

HRESULT Direct3DSurface9Imp::InitializeRenderbuffer(const ResourceDevice& device, UINT Width, UINT Height,
                                                    D3DFORMAT Format, D3DMULTISAMPLE_TYPE MultiSample,
                                                    DWORD MultisampleQuality, BOOL Discard, UINT samplesPerPixel)
{
    mKind = SurfaceKind::Renderbuffer;
    mDesc.Format = Format;
    // The format decides the usage: depth-stencil formats make depth-stencil surfaces, every other
    // format a render target.
    mDesc.Usage = IsDepthStencilFormat(Format) ? D3DUSAGE_DEPTHSTENCIL : D3DUSAGE_RENDERTARGET;
    mDesc.Pool = D3DPOOL_DEFAULT;
    mDesc.MultiSampleType = MultiSample;
    mDesc.MultiSampleQuality = MultisampleQuality;
    mDesc.Width = Width;
    mDesc.Height = Height;
    mDiscard = Discard;
    // A count of 0 is treated as 1, a single-sampled buffer.
    mSamplesPerPixel = samplesPerPixel ? samplesPerPixel : 1;
    if (!device.contexts) {
        Qin_Log(QIN_LOG_ERROR, "Renderbuffer surface of %ux%u made without OpenGL", Width, Height);
        return D3DERR_INVALIDCALL;
    }
    HRESULT result = InitializeCommon(device, mDesc.Usage == D3DUSAGE_RENDERTARGET);
    // D3DFMT_NULL surfaces get no renderbuffer at all.
    if (result != S_OK || Format == D3DFMT_NULL)
        return result;
    // An internal format of 0 means the lookup in InitializeCommon failed and left the info
    // zeroed.
    if (!mGLInfo.internalFormat || mGLInfo.compressed) {
        Qin_Log(QIN_LOG_WARNING, "No renderbuffer holds %s", Qin_Int_GetD3DFormatName(Format));
        return D3DERR_INVALIDCALL;
    }
    GLenum error = GL_NO_ERROR;
    mRenderbuffer = mContexts->CreateRenderbufferInOpenGL(mGLInfo.internalFormat, mSamplesPerPixel, GLsizei(Width),
                                                          GLsizei(Height), &error);
    if (!mRenderbuffer)
        return error == GL_OUT_OF_MEMORY || error == GL_NO_ERROR ? D3DERR_OUTOFVIDEOMEMORY : D3DERR_INVALIDCALL;
    // The renderbuffer exists (its contents undefined, as Direct3D's are).
    mVersions.SetCreated(1);
    return S_OK;
}

HRESULT Direct3DSurface9Imp::InitializeAsFake(bool isRenderTarget, const ResourceDevice& device, UINT Width,
                                              UINT Height, D3DFORMAT Format, D3DMULTISAMPLE_TYPE MultiSample,
                                              DWORD MultisampleQuality, UINT samplesPerPixel)
{
    mKind = SurfaceKind::Screen;
    mDesc.Format = Format;
    mDesc.Usage = isRenderTarget ? D3DUSAGE_RENDERTARGET : D3DUSAGE_DEPTHSTENCIL;
    mDesc.Pool = D3DPOOL_DEFAULT;
    mDesc.MultiSampleType = MultiSample;
    mDesc.MultiSampleQuality = MultisampleQuality;
    mDesc.Width = Width;
    mDesc.Height = Height;
    // Depth-stencil screen surfaces are discardable; render targets are not.
    mDiscard = isRenderTarget ? 0 : 1;
    mSamplesPerPixel = samplesPerPixel ? samplesPerPixel : 1;
    if (!device.contexts) {
        Qin_Log(QIN_LOG_ERROR, "Screen surface of %ux%u made without OpenGL", Width, Height);
        return D3DERR_INVALIDCALL;
    }
    HRESULT result = InitializeCommon(device, isRenderTarget);
    if (result == S_OK)
        mVersions.SetCreated(1);
    return result;
}

HRESULT Direct3DSurface9Imp::InitializeCommon(const ResourceDevice& device, bool renderTarget)
{
    SetDevice(device);
    // Checked right after SetDevice, so a surface with a 0 side is never listed in a pool.
    if (mDesc.Width == 0 || mDesc.Height == 0) {
        Qin_Log(QIN_LOG_WARNING, "Surface of %ux%u refused", mDesc.Width, mDesc.Height);
        return D3DERR_INVALIDCALL;
    }
    // With no contexts, the format lookup assumes every capability is present.
    OpenGLFormatContext context = mContexts ? mContexts->FormatContext() : OpenGLFormatContext{true, true, true, true};
    if (!GetOpenGLInfo(mDesc.Format, renderTarget, context, &mGLInfo))
        mGLInfo = OpenGLFormatInfo{};
    if (mDesc.Format != D3DFMT_NULL) {
        // The layout depends on whether OpenGL stores the format compressed, so the format lookup
        // has to come first.
        switch (SurfaceLayout_Compute(mDesc.Format, mDesc.Width, mDesc.Height, mGLInfo.compressed, &mLayout)) {
        case SurfaceLayoutResult::UnknownSize:
            Qin_Log(QIN_LOG_WARNING, "Surface of format %s refused: no known pixel size",
                    Qin_Int_GetD3DFormatName(mDesc.Format));
            return D3DERR_INVALIDCALL;
        case SurfaceLayoutResult::TooLarge:
            Qin_Log(QIN_LOG_WARNING, "Surface of %ux%u %s refused: too large for the address space", mDesc.Width,
                    mDesc.Height, Qin_Int_GetD3DFormatName(mDesc.Format));
            return E_OUTOFMEMORY;
        case SurfaceLayoutResult::Ok: break;
        }
    }
    // Listed only after every check passed; the version tracker then covers the whole surface.
    InitializeInDevicePool(mDesc.Pool);
    mVersions.SetSurfaceRegion(Whole());
    return S_OK;
}

OpenGLContextCache* Direct3DSurface9Imp::Cache() const
{
    OpenGLContextCache* cache = mContexts ? mContexts->GetContextCacheForThisThread() : nullptr;
    if (!cache)
        Qin_Log(QIN_LOG_ERROR, "Surface %p: no OpenGL context on this thread", mWrapper);
    return cache;
}

bool Direct3DSurface9Imp::IsWhole(const RECT& rect) const
{
    // Example: on a 256x128 surface only (0,0)-(256,128) counts as whole.
    return rect.left == 0 && rect.top == 0 && UINT(rect.right) == mDesc.Width && UINT(rect.bottom) == mDesc.Height;
}

GLenum Direct3DSurface9Imp::TextureBindTarget() const
{
    // Cube faces bind through the cube map target, not through their face target.
    return mGLTarget == GL_TEXTURE_2D ? GL_TEXTURE_2D : GL_TEXTURE_CUBE_MAP;
}

int Direct3DSurface9Imp::Face() const
{
    // Example: GL_TEXTURE_CUBE_MAP_POSITIVE_X + 3 gives face 3; 2D levels and surfaces with no
    // target give 0.
    return mGLTarget == GL_TEXTURE_2D || mGLTarget == 0 ? 0 : int(mGLTarget - GL_TEXTURE_CUBE_MAP_POSITIVE_X);
}

bool Direct3DSurface9Imp::MakeSureSurfaceBufferAllocated()
{
    // Allocated once and kept until FreeSurfaceBuffer.
    if (mSurfaceData)
        return true;
    // A surface with an empty layout, such as a D3DFMT_NULL one, gets no system copy.
    if (mLayout.size == 0)
        return false;
    // 16 bytes to reach a 16-byte boundary, and the guard after the copy.
    mSurfaceAllocation = Com_Allocate(SIZE_T(mLayout.size) + 16 + kTailGuard, true);
    if (!mSurfaceAllocation) {
        Qin_Log(QIN_LOG_ERROR, "No memory for the %u-byte system copy of surface %p", mLayout.size, mWrapper);
        return false;
    }
    uintptr_t start = reinterpret_cast<uintptr_t>(mSurfaceAllocation);
    // Example: an allocation at 0x1003 puts the data at 0x1010, 13 bytes in; the 16 spare bytes
    // always cover the skip, which leaves at least kTailGuard bytes after the copy.
    mSurfaceData = reinterpret_cast<unsigned char*>((start + 15) & ~uintptr_t(15));
    // A fresh copy marks place 0 created; its pixels still come from a later transfer.
    mVersions.SetCreated(0);
    return true;
}

void Direct3DSurface9Imp::FreeSurfaceBuffer()
{
    Com_Free(mSurfaceAllocation);
    mSurfaceAllocation = nullptr;
    mSurfaceData = nullptr;
}

const unsigned char* Direct3DSurface9Imp::SourcePixels()
{
    if (mSurfaceData)
        return mSurfaceData;
    // Without a system copy the pixels come from the device's zero-fill buffer of mLayout.size
    // bytes, or are null without a device.
    return static_cast<const unsigned char*>(mDeviceResources ? mDeviceResources->GetZeroFillBuffer(mLayout.size)
                                                              : nullptr);
}

bool Direct3DSurface9Imp::IsOpenGLPlace(int index) const
{
    bool kept = false;
    switch (mKind) {
    // Texture levels may have up to kMaxOpenGLCopies OpenGL copies, renderbuffer and screen
    // surfaces one, and plain surfaces none; any other index is logged and refused.
    case SurfaceKind::TextureLevel: kept = index >= 0 && index < SurfaceContainer::kMaxOpenGLCopies; break;
    case SurfaceKind::Renderbuffer:
    case SurfaceKind::Screen: kept = index == 0; break;
    case SurfaceKind::Plain: break;
    }
    if (!kept)
        Qin_Log(QIN_LOG_ERROR, "Surface %p keeps no OpenGL copy %d", mWrapper, index);
    return kept;
}

bool Direct3DSurface9Imp::EnsureSurfaceDataIsCurrent()
{
    // Plain surfaces live only in the system copy, so it is always current.
    if (mKind == SurfaceKind::Plain)
        return true;
    int source = 0;
    bool full = true;
    RECT region{};
    // NeedToUpdate names the place holding the newest data and says whether the whole surface or
    // only region must move.
    if (!mVersions.NeedToUpdate(0, &source, &full, &region))
        return true;
    if (!MakeSureSurfaceBufferAllocated())
        return false;
    // Texture levels read back from the OpenGL copy named by source; the other kinds read pixels
    // over the changed region.
    bool read = mKind == SurfaceKind::TextureLevel ? ReadBackLevel(source)
                                                   : TransferFromOpenGLThroughReadPixels(full, region);
    if (!read)
        return false;
    mVersions.SetSynchronized(0);
    return true;
}

bool Direct3DSurface9Imp::EnsureOpenGLObjectDataIsCurrent(int index, bool generateMipmaps)
{
    if (mDesc.Format == D3DFMT_NULL)
        return true;
    if (!IsOpenGLPlace(index))
        return false;
    // place is the mVersions slot of OpenGL copy index.
    int place = index + 1;
    if (mKind == SurfaceKind::TextureLevel && !mContainer->MakeSureOpenGLTextureExists(index))
        return false;
    int source = 0;
    bool full = true;
    RECT region{};
    bool created = mVersions.IsCreated(place);
    if (mVersions.NeedToUpdate(place, &source, &full, &region)) {
        bool textureLevel = mKind == SurfaceKind::TextureLevel;
        // Fast path: from OpenGL copy 0 (place 1) into another OpenGL copy on the GPU, never for
        // compressed formats.
        bool moved = textureLevel && source == 1 && !mGLInfo.compressed &&
                     CopyFromOpenGLCopy0(index, created, full, region);
        if (!moved) {
            // Otherwise an OpenGL source is first read into the system copy and then uploaded from
            // there.
            if (textureLevel && source != 0) {
                if (source != 1)
                    Qin_Log(QIN_LOG_WARNING,
                            "Trying to get OpenGL texture data from another OpenGL texture data for the same "
                            "surface. Investigate how this happened, it shouldn't be possible.");
                if (!EnsureSurfaceDataIsCurrent())
                    return false;
            }
            if (!mSurfaceData) {
                Qin_Log(QIN_LOG_ERROR,
                        "Zero mSurfaceData in EnsureOpenGLObjectDataIsCurrent( %d ), fastPath = %s, "
                        "sourceVersion = %d, mCompressed = %s",
                        index, "false", int(mVersions.VersionOf(source)), mGLInfo.compressed ? "true" : "false");
                return false;
            }
            // An upload into a copy not yet created always covers the whole level, since there is
            // no storage for a partial write.
            moved = textureLevel ? UploadLevel(index, created, full || !created, region)
                                 : TransferToOpenGLThroughDrawPixels(full, region);
        }
        if (!moved)
            return false;
        mVersions.SetCreated(place);
        mVersions.SetSynchronized(place);
    } else if (!created) {
        if (mKind == SurfaceKind::TextureLevel && !UploadLevel(index, false, true, Whole()))
            return false;
        mVersions.SetCreated(place);
    }
    if (mKind != SurfaceKind::TextureLevel)
        return true;
    mContainer->WasNeeded(index);
    // Mipmaps are generated only for AUTOGENMIPMAP surfaces, only when the caller asks, and only
    // when mVersions doesn't already mark this place as mipmapped.
    if (generateMipmaps && (mDesc.Usage & D3DUSAGE_AUTOGENMIPMAP) && !mVersions.IsAutoMipmapped(place)) {
        mContainer->GenerateMipmaps(index);
        mVersions.SetAutoMipmapped(place);
    }
    return true;
}

bool Direct3DSurface9Imp::EnsureOpenGLObjectDataIsCreated(int index, bool allocateStorage)
{
    if (mDesc.Format == D3DFMT_NULL)
        return true;
    if (!IsOpenGLPlace(index))
        return false;
    int place = index + 1;
    // Renderbuffer and screen copies exist from initialization; only their created flag is set.
    if (mKind != SurfaceKind::TextureLevel) {
        mVersions.SetCreated(place);
        return true;
    }
    if (!mContainer->MakeSureOpenGLTextureExists(index))
        return false;
    if (!mVersions.IsCreated(place)) {
        // Compressed levels get no empty storage here; only their creation is recorded.
        if (allocateStorage && !mGLInfo.compressed) {
            OpenGLContextCache* cache = Cache();
            if (!cache)
                return false;
            // The unpack buffer is unbound so that the null data pointer means storage without
            // contents rather than an offset into a bound buffer.
            cache->glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
            cache->GL().TexImage2D(mGLTarget, GLint(mLevel), GLint(mGLInfo.internalFormat), GLsizei(mDesc.Width),
                                   GLsizei(mDesc.Height), 0, mGLInfo.format, mGLInfo.type, nullptr);
            // The container learns that this level and face now have storage, with its size in
            // bytes.
            mContainer->SetMipmapUploaded(index, mLevel, Face(), mLayout.size);
        }
        mVersions.SetCreated(place);
    }
    mContainer->WasNeeded(index);
    return true;
}

bool Direct3DSurface9Imp::OpenGLObjectDataUpdated(bool full, const RECT* rect, int index)
{
    int place = index + 1;
    if (!IsOpenGLPlace(index))
        return false;
    // A write into a copy that was never created is refused.
    if (!mVersions.IsCreated(place)) {
        Qin_Log(QIN_LOG_ERROR, "Surface %p: OpenGL copy %d written before it exists", mWrapper, index);
        return false;
    }
    if (mKind == SurfaceKind::TextureLevel)
        mContainer->WasNeeded(index);
    // A null rect counts as a whole-surface write.
    return mVersions.NewVersion(place, full || !rect, rect);
}

bool Direct3DSurface9Imp::InvalidateAllTextures()
{
    // The system copy is brought current before the OpenGL copies are marked invalid, so their
    // newest pixels survive.
    if (!EnsureSurfaceDataIsCurrent())
        return false;
    if (mVersions.PlaceCount() > 1)
        mVersions.SetInvalidated(1, true);
    return true;
}

bool Direct3DSurface9Imp::IsDepth() const
{
    return GetDepthBits() != 0;
}

bool Direct3DSurface9Imp::IsStencil() const
{
    // Only the packed 24/8 format counts as having stencil.
    return mGLInfo.internalFormat == GL_DEPTH24_STENCIL8;
}

int Direct3DSurface9Imp::GetDepthBits() const
{
    // Example: GL_DEPTH24_STENCIL8 gives 24 and any color format gives 0, so IsDepth is false for
    // color surfaces.
    switch (mGLInfo.internalFormat) {
    case GL_DEPTH_COMPONENT16: return 16;
    case GL_DEPTH_COMPONENT24:
    case GL_DEPTH24_STENCIL8: return 24;
    case GL_DEPTH_COMPONENT32:
    case GL_DEPTH_COMPONENT32F: return 32;
    default: return 0;
    }
}

HRESULT Direct3DSurface9Imp::LockRect(D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags)
{
    if (!pLockedRect) {
        Qin_Log(QIN_LOG_WARNING, "LockRect of surface %p without a locked-rectangle pointer", mWrapper);
        return D3DERR_INVALIDCALL;
    }
    // Multisampled screen surfaces can't be locked.
    if (mKind == SurfaceKind::Screen && mSamplesPerPixel > 1) {
        Qin_Log(QIN_LOG_WARNING, "LockRect of multisampled screen surface %p", mWrapper);
        return D3DERR_INVALIDCALL;
    }
    if (mLocked) {
        Qin_Log(QIN_LOG_WARNING, "LockRect of surface %p, which is locked already", mWrapper);
        return D3DERR_INVALIDCALL;
    }
    // A surface that can't be locked gets its output zeroed along with the refusal.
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
    // Allocation comes after every refusal check, so a refused lock leaves the surface as it was.
    if (!MakeSureSurfaceBufferAllocated())
        return E_OUTOFMEMORY;
    // D3DLOCK_DISCARD skips the readback and hands out whatever the system copy held.
    if (!(Flags & D3DLOCK_DISCARD) && !EnsureSurfaceDataIsCurrent())
        return E_OUTOFMEMORY;
    mLocked = true;
    mLockFlags = Flags;
    mWholeSurfaceLocked = true;
    uint32_t offset = 0;
    if (pRect) {
        mLockedRect = *pRect;
        mWholeSurfaceLocked = IsWhole(*pRect);
        // pBits points at the rectangle's first pixel inside the system copy, while the pitch
        // stays that of the whole surface.
        offset = SurfaceLayout_Offset(mLayout, pRect->left, pRect->top);
    }
    pLockedRect->Pitch = INT(mLayout.pitch);
    pLockedRect->pBits = mSurfaceData + offset;
    return S_OK;
}

HRESULT Direct3DSurface9Imp::UnlockRect()
{
    // An unlock without a lock is logged but still succeeds.
    if (!mLocked)
        Qin_Log(QIN_LOG_WARNING, "Trying to unlock surface that wasn't locked!");
    bool wasLocked = mLocked;
    mLocked = false;
    // Read-only locks leave every version as it was.
    if (!wasLocked || (mLockFlags & D3DLOCK_READONLY))
        return S_OK;
    // The written area becomes the newest version in place 0: the whole surface, or only the
    // locked rectangle.
    mVersions.NewVersion(0, mWholeSurfaceLocked, mWholeSurfaceLocked ? nullptr : &mLockedRect);
    // Only level 0 reports dirty regions to its container, per face.
    if (mContainer && mLevel == 0 && !(mLockFlags & D3DLOCK_NO_DIRTY_UPDATE)) {
        mContainer->AddDirtyRect(Face(), mWholeSurfaceLocked ? nullptr : &mLockedRect);
    }
    // A static default-pool level keeps its pixels in OpenGL only.
    if (mKind == SurfaceKind::TextureLevel && mDesc.Pool == D3DPOOL_DEFAULT && !(mDesc.Usage & D3DUSAGE_DYNAMIC) &&
        EnsureOpenGLObjectDataIsCurrent(0)) {
        // The copy is freed only after the OpenGL copy took the new pixels; place 0 is then marked
        // invalid, so later reads fetch from OpenGL.
        FreeSurfaceBuffer();
        mVersions.SetInvalidated(0, false);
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
    // A texture or cube texture is handed out only when the container is of exactly that type.
    if (*riid == IID_IDirect3DTexture9 || *riid == IID_IDirect3DCubeTexture9) {
        D3DRESOURCETYPE wanted = *riid == IID_IDirect3DTexture9 ? D3DRTYPE_TEXTURE : D3DRTYPE_CUBETEXTURE;
        if (!mContainer || !mContainer->Wrapper() || mContainer->Type() != wanted)
            return E_NOINTERFACE;
        *ppContainer = mContainer->Wrapper();
        Com_AddRef(*ppContainer);
        return S_OK;
    }
    if (*riid == IID_IDirect3DDevice9 || *riid == IID_IDirect3DDevice9Ex) {
        if (!mDevice)
            return E_NOINTERFACE;
        // Device interfaces go through the device's own QueryInterface, which gives the caller its
        // reference.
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
    // Accepts any handle, since GetDC never hands one out.
    return S_OK;
}

HRESULT Direct3DSurface9Imp::QueryInterface(const IID* riid, void** object)
{
    return QueryInterfaceAmong(riid, object, {&IID_IDirect3DSurface9, &IID_IDirect3DResource9});
}
