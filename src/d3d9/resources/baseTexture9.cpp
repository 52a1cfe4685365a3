/*
 * Holds the machinery shared by 2D, cube and volume textures. It covers the mip chain length,
 * dirty-region lists that merge overlapping updates, and the OpenGL texture object that mirrors
 * one Direct3D texture. Each OpenGLTexture records its sampler state and how many bytes each level
 * and face has received, and it derives the OpenGL base and max level from that record.
 * Direct3DBaseTexture9Imp owns the texture's surfaces or volumes, which hold the Direct3D data,
 * and up to kMaxOpenGLCopies OpenGL copies kept densely from index 0. Operations on a copy run
 * through the calling thread's context cache and do nothing when that thread has none.
 */
#include "d3d9/resources/baseTexture9.h"

#include "common/guids.h"
#include "common/logging.h"
#include "d3d9/device/deviceContexts.h"
#include "d3d9/formats/openGLFormats.h"
#include "d3d9/gl/openGLContextCache.h"
#include "d3d9/resources/surfaceWrapper.h"
#include "d3d9/resources/texture9.h"
#include "d3d9/resources/volume9.h"
#include "kernel32/threads/time.h"

#include <algorithm>
#include <cstring>

// Counts how many times the largest dimension halves, rounding down, before it reaches 1, then
// adds one. For 256x64x1, 256 halves 8 times, giving 9 levels. For 5, the steps are 5→2→1, giving
// 3 levels. A largest dimension of 0 or 1 gives 1 level.
UINT Texture_ChainLength(UINT width, UINT height, UINT depth)
{
    UINT largest = std::max({width, height, depth});
    UINT levels = 1;
    while (largest > 1) {
        largest >>= 1;
        ++levels;
    }
    return levels;
}

// --- Dirty regions

namespace {

// The rectangle operations that DirtyRegionManager needs. Right and bottom are exclusive, as Empty
// and the strict comparisons in Overlap show.
struct RectTraits {
    static RECT Clip(const RECT& r, const RECT& full)
    {
        // Intersects r with the full extent. When they don't meet, the result is inverted, and
        // Empty then reports it.
        return RECT{std::max(r.left, full.left), std::max(r.top, full.top), std::min(r.right, full.right),
                    std::min(r.bottom, full.bottom)};
    }
    static bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
    static bool Overlap(const RECT& a, const RECT& b)
    {
        // True only for an intersection with positive area; rectangles that merely share an edge
        // do not overlap.
        return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    }
    static RECT Bound(const RECT& a, const RECT& b)
    {
        return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                    std::max(a.bottom, b.bottom)};
    }
    // Widening to long long before multiplying keeps large areas such as 65536 by 65536 from
    // overflowing.
    static long long Measure(const RECT& r) { return (long long)(r.right - r.left) * (r.bottom - r.top); }
    static bool Equal(const RECT& a, const RECT& b)
    {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    }
};

// The same operations for boxes, with a Front/Back depth range added. The brace initializers
// follow D3DBOX's member order: Left, Top, Right, Bottom, Front, Back.
struct BoxTraits {
    static D3DBOX Clip(const D3DBOX& b, const D3DBOX& full)
    {
        return D3DBOX{std::max(b.Left, full.Left),     std::max(b.Top, full.Top),   std::min(b.Right, full.Right),
                      std::min(b.Bottom, full.Bottom), std::max(b.Front, full.Front), std::min(b.Back, full.Back)};
    }
    static bool Empty(const D3DBOX& b) { return b.Right <= b.Left || b.Bottom <= b.Top || b.Back <= b.Front; }
    static bool Overlap(const D3DBOX& a, const D3DBOX& b)
    {
        return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom && a.Front < b.Back &&
               b.Front < a.Back;
    }
    static D3DBOX Bound(const D3DBOX& a, const D3DBOX& b)
    {
        return D3DBOX{std::min(a.Left, b.Left),     std::min(a.Top, b.Top),     std::max(a.Right, b.Right),
                      std::max(a.Bottom, b.Bottom), std::min(a.Front, b.Front), std::max(a.Back, b.Back)};
    }
    static long long Measure(const D3DBOX& b)
    {
        // Only the first factor is cast, and that cast makes the whole product 64-bit.
        return (long long)(b.Right - b.Left) * (b.Bottom - b.Top) * (b.Back - b.Front);
    }
    // Compares all six members in one step.
    static bool Equal(const D3DBOX& a, const D3DBOX& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
};

// Picks the traits for each region type. Only these two specializations exist, matching the two
// explicit instantiations below.
template <typename Region>
struct TraitsOf;
template <>
struct TraitsOf<RECT> {
    using Type = RectTraits;
};
template <>
struct TraitsOf<D3DBOX> {
    using Type = BoxTraits;
};

} // namespace

template <typename Region>
void DirtyRegionManager<Region>::Add(const Region* given)
{
    using T = typename TraitsOf<Region>::Type;
    // A null region marks the whole extent dirty and replaces every listed region.
    if (!given) {
        mRegions.assign(1, mFull);
        return;
    }
    // The region is clipped to the extent first, so listed regions never reach outside it.
    Region region = T::Clip(*given, mFull);
    // An empty or inverted region changes nothing.
    if (T::Empty(region))
        return;
    for (;;) {
        // Checked on every pass because a merge can grow the region until it equals the full
        // extent.
        if (T::Equal(region, mFull)) {
            mRegions.assign(1, mFull);
            return;
        }
        // Finds the listed region whose merge saves the most area.
        int best = -1;
        long long bestSaving = 0;
        for (size_t i = 0; i < mRegions.size(); ++i) {
            const Region& listed = mRegions[i];
            if (!T::Overlap(region, listed))
                continue;
            // The saving is the area that two separate regions would update minus the area of
            // their bounding region. For (0,0)-(10,10) and (5,0)-(15,10), the saving is 100 + 100
            // - 150 = 50.
            long long saving = T::Measure(region) + T::Measure(listed) - T::Measure(T::Bound(region, listed));
            // The saving must be above zero. Overlapping regions whose bounding box would cost
            // more stay apart, so the list can hold regions that overlap. For example,
            // (0,0)-(10,1) and (0,0)-(1,10) save 10 + 10 - 100 = -80 and are not merged.
            if (saving > bestSaving) {
                bestSaving = saving;
                best = int(i);
            }
        }
        if (best < 0) {
            mRegions.push_back(region);
            return;
        }
        // The merged region takes the chosen entry's place and goes round again, because its
        // larger bounds may now overlap other entries.
        region = T::Bound(region, mRegions[size_t(best)]);
        mRegions.erase(mRegions.begin() + best);
    }
}

// The template is defined in this file, so only these two region types can be used elsewhere.
template class DirtyRegionManager<RECT>;
template class DirtyRegionManager<D3DBOX>;

// --- OpenGLTexture

OpenGLTexture::OpenGLTexture(DeviceContexts* contexts, OpenGLContextCache* cache, GLenum target, bool depthCompare)
    : mContexts(contexts), mTarget(target), mMipmapLevelDataSize(size_t(target == GL_TEXTURE_CUBE_MAP ? 96 : 16), 0)
{
    // The recorded sampler state starts zeroed, then gets repeat wrapping, nearest filtering,
    // anisotropy 1 and a MinLod of -1000. UpdateTextureParametersInOpenGL compares later states
    // against this record.
    mSampler = {};
    mSampler.WrapS = mSampler.WrapT = mSampler.WrapR = GL_REPEAT;
    mSampler.MinFilter = mSampler.MagFilter = GL_NEAREST;
    mSampler.MaxAnisotropy = 1;
    mSampler.MinLod = -1000.0f;
    // Whether the context is a core profile decides which legacy parameters are set here and
    // whether LOD bias is sent later.
    mCore = cache->Core();
    const D3DGLCapabilities* caps = contexts ? contexts->Capabilities() : nullptr;
    mAnisotropic = caps && caps->anisotropicFiltering;
    // Without contexts, or when OpenGL gives no name, the object stays unbound with name 0.
    // MakeSureOpenGLTextureExists treats a name of 0 as failure.
    mName = contexts ? contexts->CreateTextureInOpenGL() : 0;
    if (!mName)
        return;
    // TexParameter acts on the bound texture, so this texture is bound on unit 0 before any
    // parameter is set.
    SetActiveStage0AndBind(cache);
    const D3DGLFunctions& gl = cache->GL();
    gl.TexParameteri(mTarget, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(mTarget, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(mTarget, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.TexParameteri(mTarget, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    // Texture priority and automatic mipmap generation exist only outside the core profile.
    if (!mCore) {
        gl.TexParameterf(mTarget, kGLTexturePriority, 0.0f);
        gl.TexParameteri(mTarget, kGLGenerateMipmap, GL_FALSE);
    }
    // The caller asks for depth comparison only for depth-stencil formats.
    if (depthCompare) {
        gl.TexParameteri(mTarget, GL_TEXTURE_COMPARE_MODE, kGLCompareRToTexture);
        gl.TexParameteri(mTarget, GL_TEXTURE_COMPARE_FUNC, GL_LESS);
    }
}

OpenGLTexture::~OpenGLTexture()
{
    // OpenGL deletion runs only while the object still has its contexts and a real name.
    if (mContexts && mName)
        mContexts->DeleteTextureInOpenGL(mName);
}

void OpenGLTexture::SetActiveStage0AndBind(OpenGLContextCache* cache) const
{
    cache->glBindTextureStage(GL_TEXTURE0, mTarget, mName);
}

// Merges the minification filter and the mip filter into one OpenGL filter. With no mip filter, or
// no complete mip run, the plain minification filter is used. Any minification filter other than
// GL_NEAREST counts as linear, and any mip filter other than GL_NEAREST picks the linear-mipmap
// variants. For example, GL_LINEAR with a GL_NEAREST mip filter gives GL_LINEAR_MIPMAP_NEAREST.
GLenum OpenGLTexture::MinFilter() const
{
    if (mSampler.MipFilter == 0 || !mHasMipmaps)
        return mSampler.MinFilter;
    bool nearest = mSampler.MinFilter == GL_NEAREST;
    if (mSampler.MipFilter == GL_NEAREST)
        return nearest ? GL_NEAREST_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_NEAREST;
    return nearest ? GL_NEAREST_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_LINEAR;
}

bool OpenGLTexture::ParametersMatch(const D3DSamplerState& state) const
{
    // Compares the whole record byte for byte, so every field must match. A pending dirty flag
    // always forces a mismatch.
    return !mParametersDirty && std::memcmp(&mSampler, &state, sizeof state) == 0;
}

// Sends only the fields that differ from the recorded state, or every field when the record is
// marked dirty. It does not bind the texture, so the caller must already have it bound on the
// active unit.
void OpenGLTexture::UpdateTextureParametersInOpenGL(OpenGLContextCache* cache, const D3DSamplerState& state)
{
    const D3DGLFunctions& gl = cache->GL();
    bool cube = mTarget == GL_TEXTURE_CUBE_MAP;
    D3DSamplerState old = mSampler;
    bool all = mParametersDirty;
    // The record is replaced before MinFilter() is called below, because MinFilter() reads
    // mSampler rather than `state`.
    mSampler = state;
    mParametersDirty = false;
    if (all || old.MagFilter != state.MagFilter)
        gl.TexParameteri(mTarget, GL_TEXTURE_MAG_FILTER, GLint(state.MagFilter));
    if (all || old.MinFilter != state.MinFilter || old.MipFilter != state.MipFilter)
        gl.TexParameteri(mTarget, GL_TEXTURE_MIN_FILTER, GLint(MinFilter()));
    if (mAnisotropic && (all || old.MaxAnisotropy != state.MaxAnisotropy))
        gl.TexParameterf(mTarget, kGLTextureMaxAnisotropy, float(std::max(state.MaxAnisotropy, 1)));
    if (all || old.MinLod != state.MinLod)
        gl.TexParameterf(mTarget, GL_TEXTURE_MIN_LOD, state.MinLod);
    if (mCore && (all || old.LodBias != state.LodBias))
        gl.TexParameterf(mTarget, GL_TEXTURE_LOD_BIAS, state.LodBias);
    // The border color is sent on every call, whether it changed or not.
    gl.TexParameterfv(mTarget, GL_TEXTURE_BORDER_COLOR, state.BorderColor);
    // Cube maps return before the wrap modes, so this method never sends their wrapping and the
    // constructor's clamp-to-edge stays in place.
    if (cube)
        return;
    if (all || old.WrapS != state.WrapS)
        gl.TexParameteri(mTarget, GL_TEXTURE_WRAP_S, GLint(state.WrapS));
    if (all || old.WrapT != state.WrapT)
        gl.TexParameteri(mTarget, GL_TEXTURE_WRAP_T, GLint(state.WrapT));
    if (all || old.WrapR != state.WrapR)
        gl.TexParameteri(mTarget, GL_TEXTURE_WRAP_R, GLint(state.WrapR));
}

// A level counts as complete when it has a nonzero byte count. For a cube map, all six faces need
// one, stored at level * 6 + face.
bool OpenGLTexture::LevelComplete(int level) const
{
    if (mTarget != GL_TEXTURE_CUBE_MAP)
        return mMipmapLevelDataSize[size_t(level)] != 0;
    for (int face = 0; face < 6; ++face)
        if (mMipmapLevelDataSize[size_t(level * 6 + face)] == 0)
            return false;
    return true;
}

// Once mipmaps have been generated, or when the level, face or byte count is out of range or zero,
// the call changes nothing.
void OpenGLTexture::SetMipmapUploaded(OpenGLContextCache* cache, int level, int face, unsigned bytes)
{
    if (mMipmapsGenerated || level < 0 || level >= 16 || face < 0 || face >= 6 || bytes == 0)
        return;
    mMipmapLevelDataSize[size_t(mTarget == GL_TEXTURE_CUBE_MAP ? level * 6 + face : level)] = bytes;
    // Finds the first complete level and the run of consecutive complete levels after it. With
    // levels 0, 1, 2 and 4 filled, the base level is 0 and the max level is 2, since the gap at 3
    // ends the run.
    int first = 0;
    while (first < 16 && !LevelComplete(first))
        ++first;
    // With no complete level at all, for example when a cube map has only some faces of each
    // level, the OpenGL levels are left as they were.
    if (first == 16)
        return;
    int last = first;
    while (last + 1 < 16 && LevelComplete(last + 1))
        ++last;
    bool hasMipmaps = first < last;
    // A change in whether a mip run exists alters MinFilter(), so the whole sampler state is
    // marked for resending.
    if (hasMipmaps != mHasMipmaps) {
        mHasMipmaps = hasMipmaps;
        mParametersDirty = true;
    }
    // Binding and parameter calls are skipped when both levels are already right.
    if (mBaseLevel == first && mMaxLevel == last)
        return;
    SetActiveStage0AndBind(cache);
    if (mBaseLevel != first)
        cache->GL().TexParameteri(mTarget, GL_TEXTURE_BASE_LEVEL, first);
    if (mMaxLevel != last)
        cache->GL().TexParameteri(mTarget, GL_TEXTURE_MAX_LEVEL, last);
    mBaseLevel = first;
    mMaxLevel = last;
}

void OpenGLTexture::GenerateMipmaps(OpenGLContextCache* cache, UINT width, UINT height, UINT depth,
                                    UINT bytesPerPixel, bool compressed)
{
    const D3DGLFunctions& gl = cache->GL();
    // Compressed formats, and contexts without glGenerateMipmap, keep only their uploaded levels.
    if (compressed || !gl.GenerateMipmap) {
        Qin_Log(QIN_LOG_WARNING, "Texture %u: no mipmaps are generated for a compressed format", mName);
        return;
    }
    bool cube = mTarget == GL_TEXTURE_CUBE_MAP;
    if (!LevelComplete(0)) {
        Qin_Log(QIN_LOG_WARNING, "Tried to generate mipmaps, when there was nothing to generate them from");
        return;
    }
    SetActiveStage0AndBind(cache);
    // Earlier errors are drained so that GetError below reports only the generation call.
    D3DGL_DrainErrors(gl);
    if (!mCore)
        gl.Enable(mTarget);
    gl.GenerateMipmap(mTarget);
    if (!mCore)
        gl.Disable(mTarget);
    GLenum error = gl.GetError();
    if (error != GL_NO_ERROR) {
        Qin_Log(QIN_LOG_ERROR, "Texture %u: generating its mipmaps failed with OpenGL error 0x%x; its levels stay "
                               "as uploaded", mName, error);
        return;
    }
    // On later generations the level sizes are already recorded, so only the OpenGL call is
    // repeated.
    if (mMipmapsGenerated)
        return;
    // The chain's sizes, level 1 on, for the accounting and the levels.
    unsigned w = width, h = height, d = cube ? 1 : depth;
    bool ended = false;
    for (int level = 1; level < 16; ++level) {
        unsigned bytes = 0;
        // Halves each dimension, rounding down with a minimum of 1, until all three reach 1; every
        // later level records 0 bytes. For 8x4x1 at 4 bytes per pixel, level 1 is 4x2 (32 bytes),
        // level 2 is 2x1 (8 bytes), level 3 is 1x1 (4 bytes), and level 4 on get 0.
        if (!ended && (w > 1 || h > 1 || d > 1)) {
            w = w > 1 ? w / 2 : 1;
            h = h > 1 ? h / 2 : 1;
            d = d > 1 ? d / 2 : 1;
            bytes = bytesPerPixel * w * h * d;
        } else {
            ended = true;
        }
        for (int face = 0; face < (cube ? 6 : 1); ++face)
            mMipmapLevelDataSize[size_t(cube ? level * 6 + face : level)] = bytes;
    }
    // Level 0 is cleared and submitted again so that SetMipmapUploaded recomputes the base and max
    // level over the newly filled chain. mMipmapsGenerated is set only afterwards, because
    // SetMipmapUploaded ignores calls once it is true.
    unsigned levelZero = mMipmapLevelDataSize[0];
    mMipmapLevelDataSize[0] = 0;
    SetMipmapUploaded(cache, 0, 0, levelZero);
    mMipmapsGenerated = true;
}

// Sums the recorded byte counts of every level and face. It is this object's own accounting, not a
// figure queried from OpenGL.
unsigned OpenGLTexture::AllocatedDataSize() const
{
    unsigned total = 0;
    for (unsigned bytes : mMipmapLevelDataSize)
        total += bytes;
    return total;
}

// --- Direct3DBaseTexture9Imp

Direct3DBaseTexture9Imp::Direct3DBaseTexture9Imp(const char* className, void* wrapper, D3DRESOURCETYPE type,
                                                 GLenum target)
    : Direct3DResource9Imp(className, wrapper, type), mGLTarget(target)
{
}

Direct3DBaseTexture9Imp::~Direct3DBaseTexture9Imp()
{
    bool usedInFramebuffer = false;
    // Surfaces are released back to front. Once one reports framebuffer use, the || skips the
    // query for the rest, but every surface is still released.
    for (auto surface = mSurfaces.rbegin(); surface != mSurfaces.rend(); ++surface) {
        usedInFramebuffer = usedInFramebuffer || (*surface)->GetImplementation().UsedInFramebuffer();
        (*surface)->ReleaseFromContainer();
    }
    mSurfaces.clear();
    for (auto volume = mVolumes.rbegin(); volume != mVolumes.rend(); ++volume)
        (*volume)->ReleaseFromContainer();
    mVolumes.clear();
    DeviceContexts* contexts = ContextsForGL();
    // Only copy 0's name is reported to the contexts as a deleted render texture.
    if (contexts && usedInFramebuffer && mCopies[0])
        contexts->RenderTextureDeleted(mCopies[0]->Name());
    for (int index = mCopyCount - 1; index >= 0; --index) {
        // When the contexts are gone, each copy is told to forget them before it is destroyed.
        if (!contexts)
            mCopies[index]->ForgetContexts();
        mCopies[index].reset();
    }
}

void Direct3DBaseTexture9Imp::ForgetDevice()
{
    Direct3DResource9Imp::ForgetDevice();
    // Records that the contexts are gone, so the copies and the volumes drop their device links
    // here.
    mContextsGone = true;
    for (int index = 0; index < mCopyCount; ++index)
        mCopies[index]->ForgetContexts();
    for (Direct3DVolume9* volume : mVolumes)
        volume->GetImplementation().ForgetDevice();
}

void Direct3DBaseTexture9Imp::InitializeBase(const ResourceDevice& device, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool)
{
    // The device is set before the pool is initialized. The frame counter pointer is kept so that
    // WasNeeded can read it later.
    SetDevice(device);
    mUsage = Usage;
    mFormat = Format;
    mFrameCounter = device.frameCounter;
    InitializeInDevicePool(Pool);
}

UINT Direct3DBaseTexture9Imp::LevelCount(UINT Levels, DWORD Usage, UINT width, UINT height, UINT depth)
{
    // Textures with automatic mipmaps keep a single level.
    if (Usage & D3DUSAGE_AUTOGENMIPMAP)
        return 1;
    // Zero dimensions count as 1. Requesting 0 levels, or more than the chain holds, gives the
    // full chain. For 256x256, 0 or 12 gives 9 levels, and 4 gives 4.
    UINT chain = Texture_ChainLength(std::max(width, 1u), std::max(height, 1u), std::max(depth, 1u));
    return Levels == 0 || Levels > chain ? chain : Levels;
}

HRESULT Direct3DBaseTexture9Imp::QueryInterface(const IID* riid, void** object)
{
    return QueryInterfaceAmong(riid, object, {&IID_IDirect3DBaseTexture9, &IID_IDirect3DResource9});
}

DWORD Direct3DBaseTexture9Imp::SetLOD(DWORD LODNew)
{
    // Only managed textures change their LOD; the others return the current value untouched.
    if (mPool != D3DPOOL_MANAGED)
        return mLOD;
    // Clamps to the last level and returns the new LOD. With 5 levels, SetLOD(7) gives 4.
    DWORD last = GetLevelCount() ? GetLevelCount() - 1 : 0;
    mLOD = LODNew < last ? LODNew : last;
    return mLOD;
}

DWORD Direct3DBaseTexture9Imp::GetLOD()
{
    return mLOD;
}

DWORD Direct3DBaseTexture9Imp::GetLevelCount()
{
    // Each level holds SurfacesPerLevel() surfaces, or one volume.
    if (!mSurfaces.empty()) {
        int perLevel = SurfacesPerLevel();
        return perLevel ? DWORD(mSurfaces.size() / size_t(perLevel)) : 0;
    }
    return DWORD(mVolumes.size());
}

HRESULT Direct3DBaseTexture9Imp::SetAutoGenFilterType(D3DTEXTUREFILTERTYPE FilterType)
{
    // Without automatic mipmaps the call succeeds but stores nothing.
    if (!(mUsage & D3DUSAGE_AUTOGENMIPMAP))
        return S_OK;
    // Only filter values 1 through 3 are accepted.
    if (FilterType < 1 || FilterType > 3) {
        Qin_Log(QIN_LOG_WARNING, "SetAutoGenFilterType(%u) refused", FilterType);
        return D3DERR_INVALIDCALL;
    }
    mAutoGenFilter = FilterType;
    return S_OK;
}

D3DTEXTUREFILTERTYPE Direct3DBaseTexture9Imp::GetAutoGenFilterType()
{
    return mAutoGenFilter;
}

void Direct3DBaseTexture9Imp::GenerateMipSubLevels()
{
    if (!(mUsage & D3DUSAGE_AUTOGENMIPMAP))
        return;
    // Brings copy 0 of every volume and surface up to date, with mipmap generation requested.
    for (Direct3DVolume9* volume : mVolumes)
        volume->GetImplementation().EnsureOpenGLObjectDataIsCurrent(0, true);
    for (Direct3DSurface9* surface : mSurfaces)
        surface->GetImplementation().EnsureOpenGLObjectDataIsCurrent(0, true);
}

bool Direct3DBaseTexture9Imp::EnsureOpenGLObjectDataIsCurrent(int index, bool generateMipmaps)
{
    bool ok = true;
    size_t perLevel = size_t(std::max(SurfacesPerLevel(), 1));
    // Levels below the LOD are skipped. For a cube map with LOD 2, the walk starts at surface 12.
    // Putting `&& ok` second makes every element update even after one fails.
    for (size_t i = size_t(mLOD) * perLevel; i < mSurfaces.size(); ++i)
        ok = mSurfaces[i]->GetImplementation().EnsureOpenGLObjectDataIsCurrent(index, generateMipmaps) && ok;
    for (size_t level = mLOD; level < mVolumes.size(); ++level)
        ok = mVolumes[level]->GetImplementation().EnsureOpenGLObjectDataIsCurrent(index, generateMipmaps) && ok;
    return ok;
}

void Direct3DBaseTexture9Imp::EvictManagedResources()
{
    if (mPool != D3DPOOL_MANAGED)
        return;
    // Managed textures drop all their OpenGL copies. The count goes to 0, so the next
    // MakeSureOpenGLTextureExists creates them again.
    for (Direct3DSurface9* surface : mSurfaces)
        surface->GetImplementation().InvalidateAllTextures();
    for (Direct3DVolume9* volume : mVolumes)
        volume->GetImplementation().InvalidateAllTextures();
    DeviceContexts* contexts = ContextsForGL();
    if (contexts && mCopies[0] && !mSurfaces.empty())
        contexts->RenderTextureDeleted(mCopies[0]->Name());
    for (int index = mCopyCount - 1; index >= 0; --index)
        mCopies[index].reset();
    mCopyCount = 0;
}

void Direct3DBaseTexture9Imp::GetAllocatedDataSize(unsigned long* memoryBytes, unsigned long* openGLBytes) const
{
    *memoryBytes = 0;
    *openGLBytes = 0;
    // Zeroes both totals and then adds this texture. AddAllocatedDataSize only accumulates, so a
    // caller can sum many textures with it.
    AddAllocatedDataSize(memoryBytes, openGLBytes);
}

void Direct3DBaseTexture9Imp::AddAllocatedDataSize(unsigned long* memoryBytes, unsigned long* openGLBytes) const
{
    // Memory is counted only for elements whose data block currently exists.
    for (Direct3DSurface9* surface : mSurfaces) {
        const Direct3DSurface9Imp& imp = surface->GetImplementation();
        if (imp.SurfaceData())
            *memoryBytes += imp.Layout().size;
    }
    for (Direct3DVolume9* volume : mVolumes) {
        const Direct3DVolume9Imp& imp = volume->GetImplementation();
        if (imp.VolumeData())
            *memoryBytes += imp.VolumeSize();
    }
    for (int index = 0; index < mCopyCount; ++index)
        *openGLBytes += mCopies[index]->AllocatedDataSize();
}

bool Direct3DBaseTexture9Imp::LastUse(unsigned* time) const
{
    // A texture with no OpenGL copy has no last use and leaves *time unchanged.
    if (mCopyCount == 0)
        return false;
    unsigned latest = 0;
    for (int index = 0; index < mCopyCount; ++index)
        latest = std::max(latest, mCopies[index]->LastUseTime());
    *time = latest;
    return true;
}

bool Direct3DBaseTexture9Imp::IsDepthTexture() const
{
    return IsDepthStencilFormat(mFormat);
}

GLuint Direct3DBaseTexture9Imp::MakeSureOpenGLTextureExists(int index)
{
    if (index < 0 || index >= kMaxOpenGLCopies) {
        Qin_Log(QIN_LOG_ERROR, "OpenGL copy %d of a texture is beyond the %d kept", index, kMaxOpenGLCopies);
        return 0;
    }
    DeviceContexts* contexts = ContextsForGL();
    OpenGLContextCache* cache = contexts ? contexts->GetContextCacheForThisThread() : nullptr;
    if (!cache)
        return 0;
    // Copies are created in index order, because the copy array must stay filled from 0 to
    // mCopyCount - 1. Asking for index 2 with no copies creates copies 0, 1 and 2. If a name
    // fails, the copies made so far are kept and 0 is returned.
    while (mCopyCount <= index) {
        // The :: is needed because the member function OpenGLTexture hides the class name inside
        // this class.
        auto copy = std::make_unique<::OpenGLTexture>(contexts, cache, mGLTarget, IsDepthTexture());
        if (!copy->Name()) {
            Qin_Log(QIN_LOG_ERROR, "Texture %p: OpenGL gives no name for copy %d", mWrapper, mCopyCount);
            return 0;
        }
        mCopies[mCopyCount++] = std::move(copy);
    }
    // The returned copy is left bound on unit 0.
    mCopies[index]->SetActiveStage0AndBind(cache);
    return mCopies[index]->Name();
}

GLuint Direct3DBaseTexture9Imp::OpenGLTexture(int index) const
{
    // Returns 0 for a copy that doesn't exist; unlike MakeSureOpenGLTextureExists, it never
    // creates one.
    return index >= 0 && index < mCopyCount ? mCopies[index]->Name() : 0;
}

void Direct3DBaseTexture9Imp::SetMipmapUploaded(int index, UINT level, int face, unsigned bytes)
{
    DeviceContexts* contexts = ContextsForGL();
    OpenGLContextCache* cache = contexts ? contexts->GetContextCacheForThisThread() : nullptr;
    // Does nothing when the thread has no context cache or the copy doesn't exist.
    if (cache && index >= 0 && index < mCopyCount)
        mCopies[index]->SetMipmapUploaded(cache, int(level), face, bytes);
}

void Direct3DBaseTexture9Imp::WasNeeded(int index)
{
    // Without a frame counter, frame 0 is recorded.
    if (index >= 0 && index < mCopyCount)
        mCopies[index]->WasNeeded(mFrameCounter ? *mFrameCounter : 0, Qin_GetTickCount());
}

void Direct3DBaseTexture9Imp::GenerateMipmaps(int index)
{
    DeviceContexts* contexts = ContextsForGL();
    OpenGLContextCache* cache = contexts ? contexts->GetContextCacheForThisThread() : nullptr;
    if (!cache || index < 0 || index >= mCopyCount)
        return;
    // Volume textures take their size and format from the first volume. Surface textures take them
    // from surface 0 with a depth of 1.
    if (!mVolumes.empty()) {
        const Direct3DVolume9Imp& volume = mVolumes[0]->GetImplementation();
        const D3DVOLUME_DESC& desc = volume.Desc();
        OpenGLFormatInfo info;
        bool compressed = GetOpenGLInfo(desc.Format, false, contexts->FormatContext(), &info) && info.compressed;
        mCopies[index]->GenerateMipmaps(cache, desc.Width, desc.Height, desc.Depth, DetermineBytesPerPixel(desc.Format),
                                        compressed);
        return;
    }
    if (mSurfaces.empty())
        return;
    const Direct3DSurface9Imp& surface = mSurfaces[0]->GetImplementation();
    mCopies[index]->GenerateMipmaps(cache, surface.Desc().Width, surface.Desc().Height, 1,
                                    surface.Layout().bytesPerPixel, surface.GLInfo().compressed);
}

void Direct3DBaseTexture9Imp::AddDirtyRect(int face, const RECT* rect)
{
    // Out-of-range faces are ignored. A null rectangle marks the whole face dirty.
    if (face >= 0 && size_t(face) < mDirtyRectManagers.size())
        mDirtyRectManagers[size_t(face)].Add(rect);
}

DirtyRectManager* Direct3DBaseTexture9Imp::DirtyRects(int face) const
{
    if (face < 0 || size_t(face) >= mDirtyRectManagers.size())
        return nullptr;
    // The const_cast lets callers modify the manager through this const method.
    return const_cast<DirtyRectManager*>(&mDirtyRectManagers[size_t(face)]);
}

Direct3DSurface9* Direct3DBaseTexture9Imp::Surface(UINT level, int face) const
{
    // Surfaces are stored level by level, at level * SurfacesPerLevel() + face. With 6 per level,
    // level 2 face 3 is index 15. A face beyond the level's count, or a level beyond the chain,
    // gives nullptr.
    size_t perLevel = size_t(std::max(SurfacesPerLevel(), 1));
    size_t at = size_t(level) * perLevel + size_t(face);
    return face >= 0 && size_t(face) < perLevel && at < mSurfaces.size() ? mSurfaces[at] : nullptr;
}

Direct3DBaseTexture9Imp* BaseTexture_Imp(IDirect3DBaseTexture9* texture)
{
    if (!texture)
        return nullptr;
    // Casts first to the concrete interface the type names, then to its wrapper. Any other
    // resource type gives nullptr.
    switch (texture->GetType()) {
    case D3DRTYPE_TEXTURE:
        return &static_cast<Direct3DTexture9*>(static_cast<IDirect3DTexture9*>(texture))->GetImplementation();
    case D3DRTYPE_CUBETEXTURE:
        return &static_cast<Direct3DCubeTexture9*>(static_cast<IDirect3DCubeTexture9*>(texture))->GetImplementation();
    case D3DRTYPE_VOLUMETEXTURE:
        return &static_cast<Direct3DVolumeTexture9*>(static_cast<IDirect3DVolumeTexture9*>(texture))
                    ->GetImplementation();
    default: return nullptr;
    }
}

bool BaseTexture_Info(IDirect3DBaseTexture9* texture, BaseTextureInfo* info)
{
    Direct3DBaseTexture9Imp* imp = BaseTexture_Imp(texture);
    // On failure *info is left untouched.
    if (!imp)
        return false;
    info->type = imp->GetType();
    info->format = imp->GetFormat();
    info->pool = imp->Pool();
    return true;
}
