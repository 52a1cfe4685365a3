/*
 * Implements the levels of a volume texture and the texture that holds them. Each
 * Direct3DVolume9Imp keeps an optional 16-byte-aligned system copy of one mip level and a
 * VolumeVersionManager, whose place 0 is that copy and place i + 1 is the level in the container's
 * OpenGL texture i. LockBox refreshes the system copy from OpenGL when it is stale, and UnlockBox
 * records a new version of the locked box. EnsureOpenGLObjectDataIsCurrent uploads whatever the
 * version chain says a copy lacks. Direct3DVolumeTexture9Imp builds the levels by halving
 * dimensions, forwards per-level calls and gathers level-0 dirty boxes, while level wrappers
 * forward reference counts to the container.
 */
#include "d3d9/resources/volume9.h"

#include "common/comobject.h"
#include "common/guids.h"
#include "common/logging.h"
#include "d3d9/device/deviceContexts.h"
#include "d3d9/device/deviceResources.h"
#include "d3d9/formats/formatNames.h"
#include "d3d9/gl/openGLContextCache.h"

#include <cstdint>
#include <cstring>

namespace {

// The upper bound on a level's byte size. Initialize refuses larger levels, which also keeps its
// narrowing casts to unsigned in range.
constexpr uint64_t kLargestCopy = 0x7FFF0000u;

// GL_UNPACK_* or GL_PACK_* alignment for rows of `pitch` bytes, with the
// row length and image height of a part of the volume; put back to the
// defaults the rest of the runtime relies on.
class VolumeRows {
public:
    // The alignment is the largest of 1, 2 and 4 that divides the pitch: a pitch of 9 gives 1, 6
    // gives 2 and 12 gives 4. A row length or image height of 0 leaves that state untouched.
    VolumeRows(const D3DGLFunctions& gl, bool pack, unsigned pitch, GLint rowLength, GLint imageHeight)
        : mGL(gl), mPack(pack), mAlignment(pitch % 2 ? 1 : pitch % 4 ? 2 : 4), mRowLength(rowLength),
          mImageHeight(imageHeight)
    {
        // 4 is the OpenGL default, so only other values are set here and restored later.
        if (mAlignment != 4)
            mGL.PixelStorei(pack ? GL_PACK_ALIGNMENT : GL_UNPACK_ALIGNMENT, mAlignment);
        if (mRowLength)
            mGL.PixelStorei(GL_UNPACK_ROW_LENGTH, mRowLength);
        if (mImageHeight)
            mGL.PixelStorei(GL_UNPACK_IMAGE_HEIGHT, mImageHeight);
    }
    // Restoring on scope exit leaves the pixel-store state at its defaults for every later
    // transfer, even when the block returns early.
    ~VolumeRows()
    {
        if (mAlignment != 4)
            mGL.PixelStorei(mPack ? GL_PACK_ALIGNMENT : GL_UNPACK_ALIGNMENT, 4);
        if (mRowLength)
            mGL.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        if (mImageHeight)
            mGL.PixelStorei(GL_UNPACK_IMAGE_HEIGHT, 0);
    }
    VolumeRows(const VolumeRows&) = delete;
    VolumeRows& operator=(const VolumeRows&) = delete;

private:
    const D3DGLFunctions& mGL;
    bool mPack;
    GLint mAlignment;
    GLint mRowLength;
    GLint mImageHeight;
};

} // namespace

// --- Direct3DVolume9Imp

Direct3DVolume9Imp::Direct3DVolume9Imp(void* wrapper)
    : IUnknownImp("Direct3DVolume9Imp", wrapper), mPrivateData("Direct3DVolume9Imp")
{
    // Set in the constructor so GetDesc reports a volume even before Initialize.
    mDesc.Type = D3DRTYPE_VOLUME;
}

Direct3DVolume9Imp::~Direct3DVolume9Imp()
{
    FreeVolumeBuffer();
}

HRESULT Direct3DVolume9Imp::Initialize(const ResourceDevice& device, Direct3DVolumeTexture9Imp* container, UINT Width,
                                       UINT Height, UINT Depth, D3DFORMAT Format, DWORD Usage, D3DPOOL Pool,
                                       UINT level)
{
    mDevice = device.wrapper;
    mContexts = device.contexts;
    mResources = device.resources;
    mTexture = container;
    mLevel = level;
    mDesc = {Format, D3DRTYPE_VOLUME, Usage, Pool, Width, Height, Depth};
    // Without device contexts, every format capability is assumed. An unknown format leaves a
    // default OpenGL info instead of failing here; only the pixel size decides refusal.
    OpenGLFormatContext context = mContexts ? mContexts->FormatContext() : OpenGLFormatContext{true, true, true, true};
    if (!GetOpenGLInfo(Format, false, context, &mGLInfo))
        mGLInfo = OpenGLFormatInfo{};
    mBytesPerPixel = DetermineBytesPerPixel(Format);
    if (mBytesPerPixel == 0) {
        Qin_Log(QIN_LOG_WARNING, "Volume of format %s refused: no known pixel size", Qin_Int_GetD3DFormatName(Format));
        return D3DERR_INVALIDCALL;
    }
    // Computed in 64 bits so the products cannot wrap before the size check. For example, a
    // compressed 10x10x2 level with pixel size 2 gives row 12*2 = 24, slice 24*3 = 72 and size
    // 144, while an uncompressed one gives 20, 200 and 400.
    uint64_t row = mGLInfo.compressed ? uint64_t((Width + 3) / 4 * 4) * mBytesPerPixel
                                      : uint64_t(Width) * mBytesPerPixel;
    uint64_t slice = mGLInfo.compressed ? row * ((Height + 3) / 4) : row * Height;
    uint64_t size = slice * Depth;
    // A zero dimension gives size 0, which is refused just like an oversized level.
    if (size == 0 || size > kLargestCopy) {
        Qin_Log(QIN_LOG_WARNING, "Volume of %ux%ux%u %s refused: too large for the address space", Width, Height,
                Depth, Qin_Int_GetD3DFormatName(Format));
        return E_OUTOFMEMORY;
    }
    mRowPitch = unsigned(row);
    mSlicePitch = unsigned(slice);
    mVolumeSize = unsigned(size);
    // LockBox compares a box with this whole region to decide whether the lock covers the whole
    // volume.
    mVersions.SetSurfaceRegion(Whole());
    return S_OK;
}

void Direct3DVolume9Imp::ForgetDevice()
{
    // After this, Cache finds no context and GetDevice hands out null, so the upload and read-back
    // paths fail instead of using the device.
    mDevice = nullptr;
    mContexts = nullptr;
    mResources = nullptr;
}

OpenGLContextCache* Direct3DVolume9Imp::Cache() const
{
    // OpenGL work needs the calling thread's context cache, and callers treat null as a failure.
    OpenGLContextCache* cache = mContexts ? mContexts->GetContextCacheForThisThread() : nullptr;
    if (!cache)
        Qin_Log(QIN_LOG_ERROR, "Volume %p: no OpenGL context on this thread", mWrapper);
    return cache;
}

bool Direct3DVolume9Imp::MakeSureVolumeBufferAllocated()
{
    if (mVolumeData)
        return true;
    // Low memory, where game code may read it; 16-byte aligned.
    mVolumeAllocation = Com_Allocate(SIZE_T(mVolumeSize) + 16, true);
    if (!mVolumeAllocation) {
        Qin_Log(QIN_LOG_ERROR, "No memory for the %u-byte system copy of volume %p", mVolumeSize, mWrapper);
        return false;
    }
    // The 16 extra bytes absorb the rounding. An allocation at an address ending in 0x8 moves up 8
    // bytes, so mVolumeSize bytes still fit.
    uintptr_t start = reinterpret_cast<uintptr_t>(mVolumeAllocation);
    mVolumeData = reinterpret_cast<unsigned char*>((start + 15) & ~uintptr_t(15));
    // Marks the system place as existing, so IsCreated(0) holds and the tail trim keeps it.
    mVersions.SetCreated(0);
    return true;
}

void Direct3DVolume9Imp::FreeVolumeBuffer()
{
    Com_Free(mVolumeAllocation);
    // Both pointers are cleared so the next MakeSureVolumeBufferAllocated allocates again.
    mVolumeAllocation = nullptr;
    mVolumeData = nullptr;
}

HRESULT Direct3DVolume9Imp::GetDevice(IDirect3DDevice9** ppDevice)
{
    if (!ppDevice)
        return D3DERR_INVALIDCALL;
    *ppDevice = mDevice;
    // Without a device the call still succeeds with null; otherwise the caller receives its own
    // reference.
    if (mDevice)
        Com_AddRef(mDevice);
    return S_OK;
}

HRESULT Direct3DVolume9Imp::SetPrivateData(const GUID* refguid, const void* pData, DWORD SizeOfData, DWORD Flags)
{
    return mPrivateData.Set(refguid, pData, SizeOfData, Flags);
}

HRESULT Direct3DVolume9Imp::GetPrivateData(const GUID* refguid, void* pData, DWORD* pSizeOfData)
{
    return mPrivateData.Get(refguid, pData, pSizeOfData);
}

HRESULT Direct3DVolume9Imp::FreePrivateData(const GUID* refguid)
{
    return mPrivateData.Free(refguid);
}

HRESULT Direct3DVolume9Imp::GetContainer(const IID* riid, void** ppContainer)
{
    if (!riid || !ppContainer)
        return D3DERR_INVALIDCALL;
    *ppContainer = nullptr;
    // All three interfaces give the same container wrapper, with a reference the caller must
    // release. A volume without a container answers E_NOINTERFACE.
    if (*riid == IID_IDirect3DVolumeTexture9 || *riid == IID_IDirect3DBaseTexture9 ||
        *riid == IID_IDirect3DResource9) {
        if (!mTexture)
            return E_NOINTERFACE;
        *ppContainer = mTexture->Wrapper();
        Com_AddRef(*ppContainer);
        return S_OK;
    }
    char text[64];
    Qin_GUID_To_Text(riid, text);
    Qin_Log(QIN_LOG_ERROR, "Direct3DVolume9Imp::GetContainer called with unhandled iid = %s", text);
    return E_NOINTERFACE;
}

HRESULT Direct3DVolume9Imp::GetDesc(D3DVOLUME_DESC* pDesc)
{
    if (!pDesc)
        return D3DERR_INVALIDCALL;
    *pDesc = mDesc;
    return S_OK;
}

HRESULT Direct3DVolume9Imp::LockBox(D3DLOCKED_BOX* pLockedVolume, const D3DBOX* pBox, DWORD Flags)
{
    if (!pLockedVolume) {
        Qin_Log(QIN_LOG_WARNING, "LockBox of volume %p without a locked-box record", mWrapper);
        return D3DERR_INVALIDCALL;
    }
    if (mLocked) {
        Qin_Log(QIN_LOG_WARNING, "LockBox of volume %p, which is locked already", mWrapper);
        return D3DERR_INVALIDCALL;
    }
    if (pBox) {
        const D3DBOX& box = *pBox;
        // Right, Bottom and Back are exclusive, so empty or reversed boxes fail. For a compressed
        // level of width 10, Left 4 with Right 10 passes the check below, while Right 9 fails.
        bool inside = box.Left < box.Right && box.Top < box.Bottom && box.Front < box.Back &&
                      box.Right <= mDesc.Width && box.Bottom <= mDesc.Height && box.Back <= mDesc.Depth;
        // Compressed volumes lock whole 4 x 4 blocks (or up to an edge).
        if (inside && mGLInfo.compressed)
            inside = box.Left % 4 == 0 && box.Top % 4 == 0 && (box.Right % 4 == 0 || box.Right == mDesc.Width) &&
                     (box.Bottom % 4 == 0 || box.Bottom == mDesc.Height);
        if (!inside) {
            Qin_Log(QIN_LOG_WARNING, "LockBox of volume %p (%ux%ux%u) with box (%u,%u,%u)-(%u,%u,%u) refused",
                    mWrapper, mDesc.Width, mDesc.Height, mDesc.Depth, box.Left, box.Top, box.Front, box.Right,
                    box.Bottom, box.Back);
            return D3DERR_INVALIDCALL;
        }
    }
    // Allocation comes first because the read-back writes into this buffer.
    if (!MakeSureVolumeBufferAllocated())
        return E_OUTOFMEMORY;
    // With DISCARD the caller overwrites the box, so stale content is not fetched from OpenGL.
    if (!(Flags & D3DLOCK_DISCARD) && !EnsureVolumeDataIsCurrent())
        return E_OUTOFMEMORY;
    mLocked = true;
    mLockFlags = Flags;
    mWholeVolumeLocked = true;
    size_t offset = 0;
    if (pBox) {
        mLockedBox = *pBox;
        // A box that is byte-equal to the whole region counts as a whole lock, which makes
        // UnlockBox record a full version.
        mWholeVolumeLocked = std::memcmp(pBox, &mVersions.SurfaceRegionOf(), sizeof *pBox) == 0;
        // Uncompressed example: row pitch 40, slice pitch 400 and 4 bytes per pixel put a box at
        // (2,3,1) at 400+120+8 = 528. Compressed rows are block rows and blocks span 4 pixels, so
        // Top 8 and Left 4 with pixel size 2 give slice*Front + 2*row + 8.
        if (mGLInfo.compressed)
            offset = size_t(mSlicePitch) * pBox->Front + size_t(mRowPitch) * (pBox->Top / 4) +
                     size_t(4) * mBytesPerPixel * (pBox->Left / 4);
        else
            offset = size_t(mSlicePitch) * pBox->Front + size_t(mRowPitch) * pBox->Top +
                     size_t(mBytesPerPixel) * pBox->Left;
    }
    pLockedVolume->RowPitch = INT(mRowPitch);
    pLockedVolume->SlicePitch = INT(mSlicePitch);
    pLockedVolume->pBits = mVolumeData + offset;
    return S_OK;
}

HRESULT Direct3DVolume9Imp::UnlockBox()
{
    if (!mLocked) {
        Qin_Log(QIN_LOG_WARNING, "Trying to unlock volume that wasn't locked!");
        return D3DERR_INVALIDCALL;
    }
    mLocked = false;
    // A read-only lock changed nothing, so no version is made.
    if (mLockFlags & D3DLOCK_READONLY)
        return S_OK;
    // Every OpenGL copy is now stale and will receive the locked box, or the whole level, on its
    // next upload.
    mVersions.NewVersion(0, mWholeVolumeLocked, mWholeVolumeLocked ? nullptr : &mLockedBox);
    // Only level 0 reports to the texture's dirty boxes, with a null box standing for a
    // whole-volume lock.
    if (mLevel == 0 && mTexture && !(mLockFlags & D3DLOCK_NO_DIRTY_UPDATE))
        mTexture->AddDirtyBox(mWholeVolumeLocked ? nullptr : &mLockedBox);
    // A static default-pool volume keeps its pixels in OpenGL only.
    if (mDesc.Pool == D3DPOOL_DEFAULT && !(mDesc.Usage & D3DUSAGE_DYNAMIC) && EnsureOpenGLObjectDataIsCurrent(0, false)) {
        FreeVolumeBuffer();
        mVersions.SetInvalidated(0, false);
    }
    return S_OK;
}

bool Direct3DVolume9Imp::EnsureVolumeDataIsCurrent()
{
    int source = 0;
    bool full = true;
    D3DBOX region{};
    // When an update is needed, the source is never place 0, because place 0 would then hold the
    // newest version. So source - 1 names an OpenGL copy.
    if (!mVersions.NeedToUpdate(0, &source, &full, &region))
        return true;
    if (!MakeSureVolumeBufferAllocated())
        return false;
    GLuint texture = mTexture ? mTexture->OpenGLTexture(source - 1) : 0;
    OpenGLContextCache* cache = Cache();
    if (!texture || !cache) {
        Qin_Log(QIN_LOG_ERROR, "Volume %p: OpenGL copy %d to read back is missing", mWrapper, source - 1);
        return false;
    }
    const D3DGLFunctions& gl = cache->GL();
    cache->glBindTextureStage(GL_TEXTURE0, GL_TEXTURE_3D, texture);
    // Unbinding the pack buffer makes the read write into client memory at mVolumeData.
    cache->glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    // Volumes read back whole.
    if (mGLInfo.compressed) {
        gl.GetCompressedTexImage(GL_TEXTURE_3D, GLint(mLevel), mVolumeData);
    } else {
        VolumeRows rows(gl, true, mRowPitch, 0, 0);
        gl.GetTexImage(GL_TEXTURE_3D, GLint(mLevel), mGLInfo.format, mGLInfo.type, mVolumeData);
    }
    // The whole level was read, so place 0 is fully current even when the chain named only a
    // region.
    mVersions.SetSynchronized(0);
    return true;
}

bool Direct3DVolume9Imp::Upload(OpenGLContextCache* cache, int index, bool created, bool full, const D3DBOX& box,
                                const unsigned char* pixels)
{
    const D3DGLFunctions& gl = cache->GL();
    cache->glBindTextureStage(GL_TEXTURE0, GL_TEXTURE_3D, mTexture->OpenGLTexture(index));
    cache->glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    GLsizei width = GLsizei(mDesc.Width), height = GLsizei(mDesc.Height), depth = GLsizei(mDesc.Depth);
    // Compressed levels always upload whole, ignoring created, full and box.
    if (mGLInfo.compressed) {
        gl.CompressedTexImage3D(GL_TEXTURE_3D, GLint(mLevel), mGLInfo.format, width, height, depth, 0,
                                GLsizei(mVolumeSize), pixels);
    } else if (!created) {
        VolumeRows rows(gl, false, mRowPitch, 0, 0);
        gl.TexImage3D(GL_TEXTURE_3D, GLint(mLevel), GLint(mGLInfo.internalFormat), width, height, depth, 0,
                      mGLInfo.format, mGLInfo.type, pixels);
    } else if (full) {
        VolumeRows rows(gl, false, mRowPitch, 0, 0);
        gl.TexSubImage3D(GL_TEXTURE_3D, GLint(mLevel), 0, 0, 0, width, height, depth, mGLInfo.format, mGLInfo.type,
                         pixels);
    } else {
        GLsizei boxWidth = GLsizei(box.Right - box.Left);
        GLsizei boxHeight = GLsizei(box.Bottom - box.Top);
        // Row length and image height give OpenGL the full level's row and slice when the box is
        // narrower. For a box (2,3,1)-(6,7,3) in an 8x8x4 level at 4 bytes per pixel: pitch 32,
        // slice 256, start 256+96+8 = 360, row length 8 and image height 8.
        VolumeRows rows(gl, false, mRowPitch, boxWidth != width ? width : 0, boxHeight != height ? height : 0);
        const unsigned char* start = pixels + size_t(box.Front) * mSlicePitch + size_t(box.Top) * mRowPitch +
                                     size_t(box.Left) * mBytesPerPixel;
        gl.TexSubImage3D(GL_TEXTURE_3D, GLint(mLevel), GLint(box.Left), GLint(box.Top), GLint(box.Front), boxWidth,
                         boxHeight, GLsizei(box.Back - box.Front), mGLInfo.format, mGLInfo.type, start);
    }
    mTexture->SetMipmapUploaded(index, mLevel, 0, mVolumeSize);
    return true;
}

bool Direct3DVolume9Imp::EnsureOpenGLObjectDataIsCurrent(int index, bool generateMipmaps)
{
    // Place index + 1 must fit the manager, and the container's OpenGL texture must exist before
    // it is bound.
    if (!mTexture || !VolumeVersionManager::ValidPlace(index + 1) || !mTexture->MakeSureOpenGLTextureExists(index))
        return false;
    OpenGLContextCache* cache = Cache();
    if (!cache)
        return false;
    int place = index + 1;
    int source = 0;
    bool full = true;
    D3DBOX region{};
    bool created = mVersions.IsCreated(place);
    if (mVersions.NeedToUpdate(place, &source, &full, &region)) {
        // The newest data sits in an OpenGL copy, so it passes through the system copy. That
        // read-back is whole, so the upload is whole too.
        if (source != 0) {
            if (source != 1)
                Qin_Log(QIN_LOG_WARNING,
                        "Trying to get OpenGL texture data from another OpenGL texture data for the same volume "
                        "texture. Investigate how this happened, it shouldn't be possible.");
            if (!EnsureVolumeDataIsCurrent())
                return false;
            full = true;
        }
        if (!mVolumeData) {
            Qin_Log(QIN_LOG_ERROR, "Volume %p: no system copy to upload from", mWrapper);
            return false;
        }
        // A copy never created gets the whole level, whatever region the chain named.
        Upload(cache, index, created, full || !created, region, mVolumeData);
        mVersions.SetCreated(place);
        mVersions.SetSynchronized(place);
    } else if (!created) {
        const unsigned char* pixels = mVolumeData;
        if (!pixels) {
            if (mGLInfo.compressed)
                Qin_Log(QIN_LOG_WARNING, "Calling glCompressedTexImage3D() with zero data pointer! (2)");
            // A zero-filled buffer of the level's size, taken from the device resources.
            pixels = static_cast<const unsigned char*>(mResources ? mResources->GetZeroFillBuffer(mVolumeSize)
                                                                  : nullptr);
        }
        if (!pixels)
            return false;
        Upload(cache, index, false, true, Whole(), pixels);
        mVersions.SetCreated(place);
    }
    mTexture->WasNeeded(index);
    // Generation runs once per version of the place, because NewVersion and SetSynchronized clear
    // the flag when the content changes.
    if (generateMipmaps && (mDesc.Usage & D3DUSAGE_AUTOGENMIPMAP) && !mVersions.IsAutoMipmapped(place)) {
        mTexture->GenerateMipmaps(index);
        mVersions.SetAutoMipmapped(place);
    }
    return true;
}

bool Direct3DVolume9Imp::InvalidateAllTextures()
{
    // The newest content goes into the system copy first, so clearing the OpenGL places loses
    // nothing. On failure, nothing is cleared.
    if (!EnsureVolumeDataIsCurrent())
        return false;
    // Places 1 and up are cleared together, `created` included, so each copy gets fresh storage on
    // its next upload. With only place 0 there is nothing to clear.
    if (mVersions.PlaceCount() > 1)
        mVersions.SetInvalidated(1, true);
    return true;
}

// --- Direct3DVolume9

ULONG WINAPI Direct3DVolume9::AddRef()
{
    // A level inside a texture counts references on the texture's wrapper, so holding a level
    // keeps the whole texture alive. Only a volume without a wrapped container uses its own count.
    Direct3DVolumeTexture9Imp* texture = mImp.Container();
    return texture && texture->Wrapper() ? Com_AddRef(texture->Wrapper()) : mImp.AddRef();
}

ULONG WINAPI Direct3DVolume9::Release()
{
    Direct3DVolumeTexture9Imp* texture = mImp.Container();
    if (texture && texture->Wrapper())
        return Com_Release(texture->Wrapper());
    return ComWrapper::Release();
}

// --- Direct3DVolumeTexture9Imp

Direct3DVolumeTexture9Imp::Direct3DVolumeTexture9Imp(void* wrapper)
    : Direct3DBaseTexture9Imp("Direct3DVolumeTexture9Imp", wrapper, D3DRTYPE_VOLUMETEXTURE, GL_TEXTURE_3D)
{
}

HRESULT Direct3DVolumeTexture9Imp::QueryInterface(const IID* riid, void** object)
{
    return QueryInterfaceAmong(riid, object,
                               {&IID_IDirect3DVolumeTexture9, &IID_IDirect3DBaseTexture9, &IID_IDirect3DResource9});
}

HRESULT Direct3DVolumeTexture9Imp::Initialize(const ResourceDevice& device, UINT Width, UINT Height, UINT Depth,
                                              UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool)
{
    InitializeBase(device, Usage, Format, Pool);
    // Zero dimensions become 1 before the level count and the dirty region are worked out.
    Width = Width ? Width : 1;
    Height = Height ? Height : 1;
    Depth = Depth ? Depth : 1;
    UINT levels = LevelCount(Levels, Usage, Width, Height, Depth);
    mDirtyBoxes = std::make_unique<DirtyBoxManager>(D3DBOX{0, 0, Width, Height, 0, Depth});
    // Each level halves every dimension, stopping at 1: an 8x4x1 texture with four levels gives
    // 8x4x1, 4x2x1, 2x1x1 and 1x1x1.
    for (UINT level = 0; level < levels; ++level) {
        auto* volume = new Direct3DVolume9();
        if (!volume) {
            Qin_Log(QIN_LOG_ERROR, "No memory for level %u of a %ux%ux%u volume texture", level, Width, Height, Depth);
            return E_OUTOFMEMORY;
        }
        // The level is pushed before its Initialize, so a level that fails is still held in
        // mVolumes along with the earlier ones when the error returns.
        mVolumes.push_back(volume);
        HRESULT result =
            volume->GetImplementation().Initialize(device, this, Width, Height, Depth, Format, Usage, Pool, level);
        if (result != S_OK)
            return result;
        Width = Width > 1 ? Width / 2 : 1;
        Height = Height > 1 ? Height / 2 : 1;
        Depth = Depth > 1 ? Depth / 2 : 1;
    }
    return S_OK;
}

void Direct3DVolumeTexture9Imp::PreLoad()
{
    // Only managed textures are uploaded ahead of use here, into copy 0 with mipmap generation
    // requested.
    if (mPool == D3DPOOL_MANAGED)
        EnsureOpenGLObjectDataIsCurrent(0, true);
}

Direct3DVolume9Imp* Direct3DVolumeTexture9Imp::Volume(UINT level) const
{
    // An out-of-range level gives null, which each forwarding method turns into
    // D3DERR_INVALIDCALL.
    return level < mVolumes.size() ? &mVolumes[level]->GetImplementation() : nullptr;
}

HRESULT Direct3DVolumeTexture9Imp::GetLevelDesc(UINT Level, D3DVOLUME_DESC* pDesc)
{
    Direct3DVolume9Imp* volume = Volume(Level);
    if (!volume)
        return D3DERR_INVALIDCALL;
    return volume->GetDesc(pDesc);
}

HRESULT Direct3DVolumeTexture9Imp::GetVolumeLevel(UINT Level, IDirect3DVolume9** ppVolumeLevel)
{
    if (!ppVolumeLevel)
        return D3DERR_INVALIDCALL;
    if (Level >= mVolumes.size()) {
        *ppVolumeLevel = nullptr;
        return D3DERR_INVALIDCALL;
    }
    // The reference goes through the level's wrapper, which for a contained level adds to the
    // texture's count.
    mVolumes[Level]->AddRef();
    *ppVolumeLevel = mVolumes[Level];
    return S_OK;
}

HRESULT Direct3DVolumeTexture9Imp::LockBox(UINT Level, D3DLOCKED_BOX* pLockedVolume, const D3DBOX* pBox, DWORD Flags)
{
    Direct3DVolume9Imp* volume = Volume(Level);
    if (!volume)
        return D3DERR_INVALIDCALL;
    return volume->LockBox(pLockedVolume, pBox, Flags);
}

HRESULT Direct3DVolumeTexture9Imp::UnlockBox(UINT Level)
{
    Direct3DVolume9Imp* volume = Volume(Level);
    if (!volume)
        return D3DERR_INVALIDCALL;
    return volume->UnlockBox();
}

HRESULT Direct3DVolumeTexture9Imp::AddDirtyBox(const D3DBOX* pDirtyBox)
{
    // A null box is passed on as it is; UnlockBox passes null for a whole-volume lock.
    if (mDirtyBoxes)
        mDirtyBoxes->Add(pDirtyBox);
    return S_OK;
}

HRESULT Direct3DVolume9Imp::QueryInterface(const IID* riid, void** object)
{
    // A volume answers only its own interface; the container's interfaces come through
    // GetContainer.
    return QueryInterfaceAmong(riid, object, {&IID_IDirect3DVolume9});
}
