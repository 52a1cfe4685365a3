// Copies from system-memory resources into default-pool ones (UpdateSurface
// and UpdateTexture), StretchRect and the transfer roads under it,
// ColorFill and GetFrontBufferData. Every rectangle is checked before
// anything moves.
#include "d3d9/device/direct3ddevice9.h"

#include "common/logging.h"
#include "d3d9/device/deviceContexts.h"
#include "d3d9/device/deviceGLState.h"
#include "d3d9/formats/formatNames.h"
#include "d3d9/refusal.h"
#include "d3d9/resources/baseTexture9.h"
#include "d3d9/resources/pixelSizes.h"
#include "d3d9/resources/surfaceWrapper.h"
#include "d3d9/resources/texture9.h"
#include "d3d9/resources/volume9.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// A usable rectangle has a non-negative origin and a positive width and height, so {0,0,0,5} fails
// for its zero width. It does not compare the far edges with any surface's size; each caller does
// that against its own surface.
bool ProperRect(const RECT& rect)
{
    return rect.left >= 0 && rect.top >= 0 && rect.left < rect.right && rect.top < rect.bottom;
}

// A level-0 rectangle on level `level`: halved per level, rounded
// outwards, and clipped to the level's size.
RECT RectOnLevel(const RECT& rect, UINT level, UINT width, UINT height)
{
    // Adding 2^level - 1 before the right shift makes the far edges round up, so the rectangle
    // covers every level pixel that any part of it touches. For example, left 5 and right 7 at
    // level 2 give (5>>2, (7+3)>>2) = (1, 2), which is level-2 pixel 1 and holds level-0 pixels 4
    // to 7.
    LONG grow = (LONG(1) << level) - 1;
    RECT scaled = {rect.left >> level, rect.top >> level, (rect.right + grow) >> level, (rect.bottom + grow) >> level};
    // Rounding outwards can pass the level's edge. For example, right 5 at level 1 of a 5-wide
    // texture gives (5+1)>>1 = 3, and this clips it to the level's width of 2.
    scaled.right = std::min<LONG>(scaled.right, LONG(width));
    scaled.bottom = std::min<LONG>(scaled.bottom, LONG(height));
    return scaled;
}

D3DBOX BoxOnLevel(const D3DBOX& box, UINT level, const D3DVOLUME_DESC& desc)
{
    // Boxes follow the rectangle rule on all three axes: the near edges shift down, the far edges
    // round up, and each far edge is clipped to the level's size from desc.
    UINT grow = (1u << level) - 1;
    D3DBOX scaled = {box.Left >> level, box.Top >> level, (box.Right + grow) >> level, (box.Bottom + grow) >> level,
                     box.Front >> level, (box.Back + grow) >> level};
    scaled.Right = std::min(scaled.Right, desc.Width);
    scaled.Bottom = std::min(scaled.Bottom, desc.Height);
    scaled.Back = std::min(scaled.Back, desc.Depth);
    return scaled;
}

// These five DXT formats store pixels in blocks, not in whole pixels per row, so the row-by-row
// volume copy below cannot handle them.
bool BlockCompressed(D3DFORMAT format)
{
    return format == D3DFMT_DXT1 || format == D3DFMT_DXT2 || format == D3DFMT_DXT3 || format == D3DFMT_DXT4 ||
           format == D3DFMT_DXT5;
}

// The copy of one box of a volume level, row by row, each side with its
// own pitches.
HRESULT CopyVolumeBox(Direct3DVolumeTexture9Imp& source, UINT sourceLevel, Direct3DVolumeTexture9Imp& dest,
                      UINT destLevel, const D3DBOX& box, D3DFORMAT format)
{
    // A format with no byte size per pixel, or one stored in blocks, is refused before anything is
    // locked. This keeps the rowBytes sum below in whole pixels.
    DWORD bytesPerPixel = DetermineBytesPerPixel(format);
    if (!bytesPerPixel || BlockCompressed(format))
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "UpdateTexture of a volume texture of format %s",
                           Qin_Int_GetD3DFormatName(format));
    D3DLOCKED_BOX in, out;
    // The source is locked first, read-only. If the destination lock then fails, the source is
    // unlocked before refusing, so no lock is left held on any failure path.
    if (source.LockBox(sourceLevel, &in, &box, D3DLOCK_READONLY) != S_OK)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "UpdateTexture: a source volume cannot be locked");
    if (dest.LockBox(destLevel, &out, &box, 0) != S_OK) {
        source.UnlockBox(sourceLevel);
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "UpdateTexture: a destination volume cannot be locked");
    }
    // The same box is used on both sides, because the two levels have the same size. Each row
    // starts at its own offset from each side's slice and row pitch, so different paddings on the
    // two sides are handled. For example, a 16-pixel-wide box of 4-byte pixels copies 64 bytes per
    // row.
    size_t rowBytes = size_t(box.Right - box.Left) * bytesPerPixel;
    for (UINT slice = 0; slice < box.Back - box.Front; ++slice)
        for (UINT row = 0; row < box.Bottom - box.Top; ++row)
            std::memcpy(static_cast<unsigned char*>(out.pBits) + size_t(slice) * out.SlicePitch + size_t(row) * out.RowPitch,
                        static_cast<const unsigned char*>(in.pBits) + size_t(slice) * in.SlicePitch +
                            size_t(row) * in.RowPitch,
                        rowBytes);
    // The destination is unlocked first, then the source, the reverse of the locking order.
    dest.UnlockBox(destLevel);
    source.UnlockBox(sourceLevel);
    return S_OK;
}

// The level of the source whose size is the destination's level 0; -1
// when none is.
int MatchingLevel(Direct3DBaseTexture9Imp& source, Direct3DBaseTexture9Imp& dest)
{
    // Returns the first source level whose size matches the destination's level 0, searching from
    // the top. For example, a 256-wide source with 9 levels and a 64-wide destination give level
    // 2.
    UINT sourceLevels = source.GetLevelCount();
    // Volume levels must also match in depth. Any source level whose description cannot be read is
    // skipped.
    if (source.Type() == D3DRTYPE_VOLUMETEXTURE) {
        auto& from = static_cast<Direct3DVolumeTexture9Imp&>(source);
        auto& to = static_cast<Direct3DVolumeTexture9Imp&>(dest);
        D3DVOLUME_DESC want, have;
        to.GetLevelDesc(0, &want);
        for (UINT level = 0; level < sourceLevels; ++level)
            if (from.GetLevelDesc(level, &have) == S_OK && have.Width == want.Width && have.Height == want.Height &&
                have.Depth == want.Depth)
                return int(level);
        return -1;
    }
    // Any type other than a plain texture is read as a cube texture here. UpdateTexture has
    // already required both textures to have the same type.
    auto levelDesc = [](Direct3DBaseTexture9Imp& texture, UINT level, D3DSURFACE_DESC* desc) {
        if (texture.Type() == D3DRTYPE_TEXTURE)
            return static_cast<Direct3DTexture9Imp&>(texture).GetLevelDesc(level, desc);
        return static_cast<Direct3DCubeTexture9Imp&>(texture).GetLevelDesc(level, desc);
    };
    D3DSURFACE_DESC want, have;
    // If the destination's level 0 cannot be described, no level can match, so the result is -1.
    if (levelDesc(dest, 0, &want) != S_OK)
        return -1;
    for (UINT level = 0; level < sourceLevels; ++level)
        if (levelDesc(source, level, &have) == S_OK && have.Width == want.Width && have.Height == want.Height)
            return int(level);
    return -1;
}

// Returns nullptr when the getter fails, because the pointer starts as nullptr. face is used only
// for cube textures. The caller releases the surface it gets back.
IDirect3DSurface9* LevelSurface(Direct3DBaseTexture9Imp& texture, UINT level, int face)
{
    IDirect3DSurface9* surface = nullptr;
    if (texture.Type() == D3DRTYPE_TEXTURE)
        static_cast<Direct3DTexture9Imp&>(texture).GetSurfaceLevel(level, &surface);
    else
        static_cast<Direct3DCubeTexture9Imp&>(texture).GetCubeMapSurface(D3DCUBEMAP_FACES(face), level, &surface);
    return surface;
}

} // namespace

// The copy must go from a system-memory surface into a default-pool one of exactly the same
// format. Nothing is scaled: the destination rectangle always has the source rectangle's size.
HRESULT Direct3DDevice9Imp::UpdateSurface(IDirect3DSurface9* pSourceSurface, const RECT* pSourceRect,
                                          IDirect3DSurface9* pDestinationSurface, const POINT* pDestPoint)
{
    if (!pSourceSurface || !pDestinationSurface)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "UpdateSurface without both surfaces");
    Direct3DSurface9Imp& source = Direct3DSurface9_Imp(pSourceSurface);
    Direct3DSurface9Imp& dest = Direct3DSurface9_Imp(pDestinationSurface);
    const D3DSURFACE_DESC& from = source.Desc();
    const D3DSURFACE_DESC& to = dest.Desc();
    if (from.Pool != D3DPOOL_SYSTEMMEM || to.Pool != D3DPOOL_DEFAULT || from.Format != to.Format)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING,
                           "UpdateSurface from %s in pool %u into %s in pool %u refused",
                           Qin_Int_GetD3DFormatName(from.Format), unsigned(from.Pool),
                           Qin_Int_GetD3DFormatName(to.Format), unsigned(to.Pool));
    // With no source rectangle, the whole source surface is copied.
    RECT sourceRect = pSourceRect ? *pSourceRect : RECT{0, 0, LONG(from.Width), LONG(from.Height)};
    if (!ProperRect(sourceRect))
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "UpdateSurface with an empty or inverted rectangle");
    LONG x = pDestPoint ? pDestPoint->x : 0;
    LONG y = pDestPoint ? pDestPoint->y : 0;
    // The far edges are summed in 64 bits, so a huge destination point cannot wrap around before
    // the comparison. For example, x = 0x7FFFFFF0 with a 32-pixel width would overflow a 32-bit
    // LONG.
    std::int64_t right = std::int64_t(x) + (sourceRect.right - sourceRect.left);
    std::int64_t bottom = std::int64_t(y) + (sourceRect.bottom - sourceRect.top);
    // The destination point must be non-negative, and the copied block must end inside the
    // destination's width and height.
    if (x < 0 || y < 0 || right > std::int64_t(to.Width) || bottom > std::int64_t(to.Height))
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING,
                           "UpdateSurface of %ldx%ld at (%ld,%ld) falls outside the %ux%u destination",
                           long(sourceRect.right - sourceRect.left), long(sourceRect.bottom - sourceRect.top),
                           long(x), long(y), to.Width, to.Height);
    RECT destRect = {x, y, LONG(right), LONG(bottom)};
    // Render targets and the back buffer take the upload road, which
    // blits instead of reading their old pixels back first.
    if (dest.Kind() != SurfaceKind::TextureLevel)
        return TransferRect(source, sourceRect, dest, destRect, D3DTEXF_POINT);
    // A texture-level destination takes the direct upload into its OpenGL texture.
    return source.TransferToOpenGLTextureInDifferentSurface(dest, sourceRect, destRect);
}

HRESULT Direct3DDevice9Imp::UpdateTexture(IDirect3DBaseTexture9* pSourceTexture,
                                          IDirect3DBaseTexture9* pDestinationTexture)
{
    Direct3DBaseTexture9Imp* source = BaseTexture_Imp(pSourceTexture);
    Direct3DBaseTexture9Imp* dest = BaseTexture_Imp(pDestinationTexture);
    if (!source || !dest)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "UpdateTexture without both textures");
    // Both textures must be the same resource type, go from system memory into the default pool,
    // and share one format.
    if (source->Type() != dest->Type() || source->Pool() != D3DPOOL_SYSTEMMEM ||
        dest->Pool() != D3DPOOL_DEFAULT || source->GetFormat() != dest->GetFormat())
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING,
                           "UpdateTexture from type %u %s in pool %u into type %u %s in pool %u refused",
                           unsigned(source->Type()), Qin_Int_GetD3DFormatName(source->GetFormat()),
                           unsigned(source->Pool()), unsigned(dest->Type()),
                           Qin_Int_GetD3DFormatName(dest->GetFormat()), unsigned(dest->Pool()));
    // A source with more levels than the destination starts at the level
    // of the destination's size.
    int first = MatchingLevel(*source, *dest);
    if (first < 0)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING,
                           "UpdateTexture: no level of the source has the destination's size");
    // The copy covers as many levels as both textures still have from the matching level down. For
    // example, a 9-level source matched at level 2 leaves 7 levels; a 5-level destination then
    // caps the copy at 5.
    UINT levels = std::min(dest->GetLevelCount(), source->GetLevelCount() - UINT(first));

    if (source->Type() == D3DRTYPE_VOLUMETEXTURE) {
        auto& from = static_cast<Direct3DVolumeTexture9Imp&>(*source);
        auto& to = static_cast<Direct3DVolumeTexture9Imp&>(*dest);
        // Only the boxes recorded on the source are copied. They are in source level-0
        // coordinates, which is why each one is scaled by first + level. The scaled box is then
        // used unchanged on destination level `level`, which has the same size.
        DirtyBoxManager* dirty = from.DirtyBoxes();
        // A volume texture without a box list cannot be updated at all.
        if (!dirty)
            return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_ERROR, "UpdateTexture: a volume texture without its boxes");
        for (const D3DBOX& box : dirty->Regions()) {
            for (UINT level = 0; level < levels; ++level) {
                D3DVOLUME_DESC desc;
                from.GetLevelDesc(UINT(first) + level, &desc);
                D3DBOX onLevel = BoxOnLevel(box, UINT(first) + level, desc);
                // A box that clips away to nothing on a small level is skipped, not treated as an
                // error.
                if (onLevel.Left >= onLevel.Right || onLevel.Top >= onLevel.Bottom || onLevel.Front >= onLevel.Back)
                    continue;
                // The first failed copy returns at once, and the box list is not cleared, so the
                // same regions stay recorded for a later call.
                HRESULT copied = CopyVolumeBox(from, UINT(first) + level, to, level, onLevel, desc.Format);
                if (copied != S_OK)
                    return copied;
            }
        }
        // The recorded boxes are forgotten only after every box has been copied on every level.
        dirty->Clear();
        return S_OK;
    }

    // Each face of a cube has its own list of rectangles; a plain texture has one face. A face
    // without a list is skipped.
    int faces = source->SurfacesPerLevel();
    for (int face = 0; face < faces; ++face) {
        DirtyRectManager* dirty = source->DirtyRects(face);
        if (!dirty)
            continue;
        for (const RECT& rect : dirty->Regions()) {
            for (UINT level = 0; level < levels; ++level) {
                // Both surfaces are fetched for each rectangle and each level. They are released
                // in every iteration, including when the copy fails, before the result is checked.
                IDirect3DSurface9* from = LevelSurface(*source, UINT(first) + level, face);
                IDirect3DSurface9* to = LevelSurface(*dest, level, face);
                HRESULT copied = D3DERR_INVALIDCALL;
                if (from && to) {
                    const D3DSURFACE_DESC& desc = Direct3DSurface9_Imp(from).Desc();
                    RECT onLevel = RectOnLevel(rect, UINT(first) + level, desc.Width, desc.Height);
                    // A rectangle that scales to nothing on this level counts as copied. The same
                    // rectangle is used for both surfaces, because their sizes match.
                    copied = ProperRect(onLevel) ? Direct3DSurface9_Imp(from).TransferToOpenGLTextureInDifferentSurface(
                                                       Direct3DSurface9_Imp(to), onLevel, onLevel)
                                                 : S_OK;
                }
                if (to)
                    Com_Release(to);
                if (from)
                    Com_Release(from);
                if (copied != S_OK)
                    return copied;
            }
        }
        // Each face's list is cleared as soon as that face's rectangles have all been copied, so a
        // later failure on another face does not bring them back.
        dirty->Clear();
    }
    return S_OK;
}

// A clear of the surface's own framebuffer under a scissor box of the
// rectangle; the game's viewport and scissor are not touched (the next
// draw sets its own).
HRESULT Direct3DDevice9Imp::ColorFill(IDirect3DSurface9* pSurface, const RECT* pRect, D3DCOLOR color)
{
    if (!pSurface)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "ColorFill without a surface");
    Direct3DSurface9Imp& surface = Direct3DSurface9_Imp(pSurface);
    const D3DSURFACE_DESC& desc = surface.Desc();
    // The fill works only on unlocked default-pool colour surfaces that OpenGL can draw into.
    // Depth surfaces, plain system-memory surfaces and D3DFMT_NULL surfaces are refused.
    if (desc.Pool != D3DPOOL_DEFAULT || surface.IsDepth() || surface.Kind() == SurfaceKind::Plain ||
        desc.Format == D3DFMT_NULL || surface.IsLocked())
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "ColorFill of a %s surface in pool %u refused",
                           Qin_Int_GetD3DFormatName(desc.Format), unsigned(desc.Pool));
    RECT whole = {0, 0, LONG(desc.Width), LONG(desc.Height)};
    RECT rect = pRect ? *pRect : whole;
    // The rectangle defaults to the whole surface and must lie inside it.
    if (!ProperRect(rect) || rect.right > whole.right || rect.bottom > whole.bottom)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING,
                           "ColorFill of (%ld,%ld)-(%ld,%ld) on a %ux%u surface refused", long(rect.left),
                           long(rect.top), long(rect.right), long(rect.bottom), desc.Width, desc.Height);
    // The clear is issued on the calling thread's OpenGL context. It fails if that thread has
    // none.
    OpenGLContextCache* cache = mContexts ? mContexts->GetContextCacheForThisThread() : nullptr;
    if (!cache)
        return D3D9_Refuse(D3DERR_DRIVERINTERNALERROR, QIN_LOG_ERROR, "ColorFill: this thread has no OpenGL context");
    // A fill of the whole surface overwrites every pixel, so the OpenGL object only needs to
    // exist, not to hold the current contents.
    bool full = rect.left == 0 && rect.top == 0 && rect.right == whole.right && rect.bottom == whole.bottom;
    // A partial fill keeps the rest: OpenGL must hold the newest pixels.
    bool ready = full ? surface.EnsureOpenGLObjectDataIsCreated(0, true) : surface.EnsureOpenGLObjectDataIsCurrent(0);
    if (!ready || !surface.BindAsRenderTarget(*cache))
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_ERROR, "ColorFill: the surface cannot be drawn into");
    // All four channels are opened for writing, so a colour mask the game left set cannot hide
    // part of the fill.
    DeviceGL::SetColorMask(cache, 0xF);
    // D3DCOLOR packs alpha, red, green and blue from the top byte down. For example, 0x80FF0000
    // becomes red 1.0, green 0, blue 0 and alpha 128/255, about 0.502.
    const float clearColor[4] = {float((color >> 16) & 0xFF) / 255.0f, float((color >> 8) & 0xFF) / 255.0f,
                                 float(color & 0xFF) / 255.0f, float((color >> 24) & 0xFF) / 255.0f};
    DeviceGL::SetClearColor(cache, clearColor);
    // The scissor test is switched on through the cache, which tracks the enabled state, so the
    // clear reaches only the rectangle.
    DeviceGL::Enable(cache, GL_SCISSOR_TEST, cache->mEnables.scissorTest, true);
    // The window's rows are bottom-up.
    LONG top = surface.IsScreenSurface() ? LONG(desc.Height) - rect.bottom : rect.top;
    // Example for a 600-row screen surface: a rectangle from top 10 to bottom 110 gives a scissor
    // starting at 600 - 110 = 490, measured from the bottom, with a height of 100.
    DeviceGL::SetScissorBox(cache, rect.left, top, rect.right - rect.left, rect.bottom - rect.top);
    cache->GL().Clear(GL_COLOR_BUFFER_BIT);
    // The OpenGL copy is marked as newest, either as a whole or only for the filled rectangle.
    surface.OpenGLObjectDataUpdated(full, full ? nullptr : &rect, 0);
    return S_OK;
}

// The picture Present last showed, which Present keeps in the stretch
// texture at the back buffer's size (the window's own front buffer is
// undefined after a swap), rows from the top.
HRESULT Direct3DDevice9Imp::GetFrontBufferData(UINT iSwapChain, IDirect3DSurface9* pDestSurface)
{
    // Only swap chain 0 is served, and only into a system-memory surface; the pixels themselves
    // come from CopyPresentedPicture.
    if (iSwapChain != 0 || !pDestSurface)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "GetFrontBufferData of swap chain %u into %p",
                           iSwapChain, static_cast<void*>(pDestSurface));
    D3DPOOL pool = Direct3DSurface9_Imp(pDestSurface).Desc().Pool;
    if (pool != D3DPOOL_SYSTEMMEM)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "GetFrontBufferData into a surface in pool %u",
                           unsigned(pool));
    return CopyPresentedPicture(pDestSurface);
}

HRESULT Direct3DDevice9Imp::DirectX8_GetFrontBuffer(IDirect3DSurface9* pDestSurface)
{
    if (!pDestSurface)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "GetFrontBuffer without a surface");
    D3DPOOL pool = Direct3DSurface9_Imp(pDestSurface).Desc().Pool;
    // This older entry point also accepts scratch-pool surfaces; otherwise it shares the same
    // copy.
    if (pool != D3DPOOL_SCRATCH && pool != D3DPOOL_SYSTEMMEM)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "GetFrontBuffer into a surface in pool %u",
                           unsigned(pool));
    return CopyPresentedPicture(pDestSurface);
}

HRESULT Direct3DDevice9Imp::CopyPresentedPicture(IDirect3DSurface9* pDestSurface)
{
    Direct3DSurface9Imp& dest = Direct3DSurface9_Imp(pDestSurface);
    const D3DSURFACE_DESC& to = dest.Desc();
    // The destination must be 32-bit A8R8G8B8 at exactly the stored picture's size, because the
    // read below writes whole rows of the picture with no conversion or scaling.
    if (to.Format != D3DFMT_A8R8G8B8 || int(to.Width) != mStretchTexture.width ||
        int(to.Height) != mStretchTexture.height || dest.IsLocked())
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING,
                           "GetFrontBufferData into a %ux%u %s surface refused (the picture is %dx%d)", to.Width,
                           to.Height, Qin_Int_GetD3DFormatName(to.Format), mStretchTexture.width,
                           mStretchTexture.height);
    OpenGLContextCache* cache = mContexts ? mContexts->GetContextCacheForThisThread() : nullptr;
    // A texture name of zero means Present has not stored a picture yet.
    if (!cache || !mStretchTexture.name)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "GetFrontBufferData before anything was presented");
    D3DLOCKED_RECT locked;
    // The lock discards the old contents, because the read overwrites the whole picture.
    if (dest.LockRect(&locked, nullptr, D3DLOCK_DISCARD) != S_OK)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "GetFrontBufferData: the destination cannot be locked");
    // The stored texture's level 0 becomes the only colour attachment of a framebuffer taken from
    // the cache. If that framebuffer is incomplete, the read is skipped.
    FramebufferAttachment picture;
    picture.name = mStretchTexture.name;
    picture.textureTarget = GL_TEXTURE_2D;
    picture.level = 0;
    picture.descriptor = Framebuffer_TextureDescriptor(GL_TEXTURE_2D, 0);
    const FramebufferAttachment* colors[4] = {&picture, nullptr, nullptr, nullptr};
    bool complete = false;
    GLuint framebuffer = cache->Framebuffers().GetFramebuffer(colors, nullptr, nullptr, &complete);
    const D3DGLFunctions& gl = cache->GL();
    // The error starts out set, so an incomplete framebuffer still returns a failure, after the
    // unlock.
    GLenum error = GL_INVALID_FRAMEBUFFER_OPERATION;
    if (complete) {
        cache->glBindFramebufferEXT(GL_READ_FRAMEBUFFER, framebuffer);
        cache->SetReadBuffer(GL_COLOR_ATTACHMENT0);
        // With no pixel-pack buffer bound, ReadPixels writes straight into the locked memory at
        // pBits.
        cache->glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        // Draining older errors means the GetError after the read reports only on this read.
        while (gl.GetError() != GL_NO_ERROR) {
        }
        // The row length is counted in pixels, so the pitch is divided by 4 bytes. For example, a
        // pitch of 3200 gives 800 pixels per row. It goes back to 0 afterwards so later reads pack
        // tightly.
        gl.PixelStorei(GL_PACK_ROW_LENGTH, locked.Pitch / 4);
        // GL_BGRA with GL_UNSIGNED_INT_8_8_8_8_REV lays each pixel out in memory as the same
        // 32-bit value that A8R8G8B8 holds.
        gl.ReadPixels(0, 0, mStretchTexture.width, mStretchTexture.height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                      locked.pBits);
        gl.PixelStorei(GL_PACK_ROW_LENGTH, 0);
        error = gl.GetError();
    }
    // The destination is unlocked whether or not the read succeeded.
    dest.UnlockRect();
    if (error != GL_NO_ERROR)
        return D3D9_Refuse(D3DERR_DRIVERINTERNALERROR, QIN_LOG_ERROR,
                           "GetFrontBufferData: the picture could not be read (OpenGL error 0x%04X)", unsigned(error));
    return S_OK;
}

HRESULT Direct3DDevice9Imp::StretchRect(IDirect3DSurface9* pSourceSurface, const RECT* pSourceRect,
                                        IDirect3DSurface9* pDestSurface, const RECT* pDestRect,
                                        D3DTEXTUREFILTERTYPE Filter)
{
    // The two surfaces must be distinct and both present. TransferRect checks the same again for
    // its other callers.
    if (!pSourceSurface || !pDestSurface || pSourceSurface == pDestSurface)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "StretchRect without two different surfaces");
    Direct3DSurface9Imp& source = Direct3DSurface9_Imp(pSourceSurface);
    Direct3DSurface9Imp& dest = Direct3DSurface9_Imp(pDestSurface);
    const D3DSURFACE_DESC& from = source.Desc();
    const D3DSURFACE_DESC& to = dest.Desc();
    // A missing rectangle means the whole surface on that side. Both rectangles must then lie
    // fully inside their own surfaces.
    RECT sourceRect = pSourceRect ? *pSourceRect : RECT{0, 0, LONG(from.Width), LONG(from.Height)};
    RECT destRect = pDestRect ? *pDestRect : RECT{0, 0, LONG(to.Width), LONG(to.Height)};
    if (!ProperRect(sourceRect) || !ProperRect(destRect) || sourceRect.right > LONG(from.Width) ||
        sourceRect.bottom > LONG(from.Height) || destRect.right > LONG(to.Width) || destRect.bottom > LONG(to.Height))
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING,
                           "StretchRect of (%ld,%ld)-(%ld,%ld) on %ux%u to (%ld,%ld)-(%ld,%ld) on %ux%u refused",
                           long(sourceRect.left), long(sourceRect.top), long(sourceRect.right),
                           long(sourceRect.bottom), from.Width, from.Height, long(destRect.left), long(destRect.top),
                           long(destRect.right), long(destRect.bottom), to.Width, to.Height);
    // Only default-pool surfaces are stretched. Uploads from system memory come in through
    // UpdateSurface instead.
    if (from.Pool != D3DPOOL_DEFAULT || to.Pool != D3DPOOL_DEFAULT)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "StretchRect from pool %u to pool %u refused",
                           unsigned(from.Pool), unsigned(to.Pool));
    return TransferRect(source, sourceRect, dest, destRect, Filter);
}

namespace {

// True for renderbuffers and texture levels with a real format. These are the only kinds the GPU
// copy road can attach to a framebuffer.
bool HeldByOpenGL(const Direct3DSurface9Imp& surface)
{
    return surface.Desc().Format != D3DFMT_NULL &&
           (surface.Kind() == SurfaceKind::Renderbuffer || surface.Kind() == SurfaceKind::TextureLevel);
}

LONG Width(const RECT& rect)
{
    return rect.right - rect.left;
}

LONG Height(const RECT& rect)
{
    return rect.bottom - rect.top;
}

bool SameSize(const RECT& a, const RECT& b)
{
    return Width(a) == Width(b) && Height(a) == Height(b);
}

} // namespace

HRESULT Direct3DDevice9Imp::TransferRect(Direct3DSurface9Imp& source, const RECT& sourceRect,
                                         Direct3DSurface9Imp& dest, const RECT& destRect,
                                         D3DTEXTUREFILTERTYPE filter)
{
    const D3DSURFACE_DESC& from = source.Desc();
    const D3DSURFACE_DESC& to = dest.Desc();
    // Copying a surface onto itself, or copying while either surface is locked, is refused.
    if (&source == &dest || source.IsLocked() || dest.IsLocked())
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "A copy between surfaces refused: %s",
                           &source == &dest ? "one surface" : "a surface is locked");
    bool sourceInMemory = source.Kind() == SurfaceKind::Plain;
    bool destInMemory = dest.Kind() == SurfaceKind::Plain;
    // Between two plain memory surfaces the copy is done in memory with no scaling, so the two
    // rectangles must have the same size.
    if (sourceInMemory && destInMemory) {
        if (!SameSize(sourceRect, destRect))
            return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING,
                               "A copy between system-memory surfaces cannot scale %ldx%ld to %ldx%ld",
                               long(Width(sourceRect)), long(Height(sourceRect)), long(Width(destRect)),
                               long(Height(destRect)));
        return source.TransferToDifferentSurface(dest, sourceRect, destRect);
    }
    // The destination must be held by OpenGL, and the source must be either plain memory or held
    // by OpenGL. For example, a copy from a renderbuffer into a plain surface has no road here.
    if (destInMemory || (!sourceInMemory && !HeldByOpenGL(source)) || !HeldByOpenGL(dest))
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING,
                           "No road copies from a %s surface of kind %d into a %s surface of kind %d",
                           Qin_Int_GetD3DFormatName(from.Format), int(source.Kind()),
                           Qin_Int_GetD3DFormatName(to.Format), int(dest.Kind()));
    if (!sourceInMemory)
        return TransferOnGPU(source, sourceRect, dest, destRect, filter);

    // Up from system memory: straight into a texture level of its size,
    // else into a temporary texture that then goes the GPU's road.
    if (dest.Kind() == SurfaceKind::TextureLevel && SameSize(sourceRect, destRect) && from.Format == to.Format &&
        dest.SamplesPerPixel() < 2)
        return source.TransferToOpenGLTextureInDifferentSurface(dest, sourceRect, destRect);
    // Depth formats are not staged through a texture, so they cannot take the staged upload.
    if (source.IsDepth() || dest.IsDepth())
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING,
                           "Depth formats (%s into %s) are not uploaded through a texture",
                           Qin_Int_GetD3DFormatName(from.Format), Qin_Int_GetD3DFormatName(to.Format));
    IDirect3DTexture9* texture = nullptr;
    IDirect3DSurface9* level = nullptr;
    // The temporary texture has the source rectangle's size and format, in the default pool, with
    // no usage flags.
    HRESULT made = CreateTransferTexture(UINT(Width(sourceRect)), UINT(Height(sourceRect)), from.Format, 0, &texture,
                                         &level);
    if (made != S_OK)
        return made;
    RECT whole = {0, 0, Width(sourceRect), Height(sourceRect)};
    Direct3DSurface9Imp& staged = Direct3DSurface9_Imp(level);
    // The source rectangle lands at the staged texture's origin. The GPU road then does any
    // scaling, format change or multisampling towards destRect.
    HRESULT result = source.TransferToOpenGLTextureInDifferentSurface(staged, sourceRect, whole);
    if (result == S_OK)
        result = TransferOnGPU(staged, whole, dest, destRect, filter);
    // The temporary level and texture are released on both success and failure.
    Com_Release(level);
    Com_Release(texture);
    return result;
}

HRESULT Direct3DDevice9Imp::CreateTransferTexture(UINT width, UINT height, D3DFORMAT format, DWORD usage,
                                                  IDirect3DTexture9** texture, IDirect3DSurface9** level)
{
    *texture = nullptr;
    *level = nullptr;
    // One level only, in the default pool. The outputs were nulled first, so a failed creation
    // leaves both of them null.
    HRESULT made = CreateTexture(width, height, 1, usage, format, D3DPOOL_DEFAULT, texture, nullptr);
    // A texture whose level 0 cannot be fetched counts as a failure and is released below.
    if (made == S_OK && (*texture)->GetSurfaceLevel(0, level) != S_OK)
        made = D3DERR_DRIVERINTERNALERROR;
    if (made == S_OK)
        return S_OK;
    if (*texture)
        Com_Release(*texture);
    *texture = nullptr;
    // Every failure reaches the caller as D3DERR_OUTOFVIDEOMEMORY; the underlying code appears
    // only in the log.
    return D3D9_Refuse(D3DERR_OUTOFVIDEOMEMORY, QIN_LOG_ERROR,
                       "A transfer's temporary %ux%u texture of format %s cannot be made (0x%08X)", width, height,
                       Qin_Int_GetD3DFormatName(format), unsigned(made));
}

// Framebuffer blits copy between any two surfaces OpenGL holds (texture
// levels of any face, renderbuffers), scaled when both are single-sampled.
// A multisampled side takes an unscaled copy of one format only: a
// multisampled source is first resolved into a temporary texture, and a
// multisampled destination is drawn into from one. Depth and stencil copy
// unscaled only, as OpenGL blits them.
HRESULT Direct3DDevice9Imp::TransferOnGPU(Direct3DSurface9Imp& source, const RECT& sourceRect,
                                          Direct3DSurface9Imp& dest, const RECT& destRect,
                                          D3DTEXTUREFILTERTYPE filter)
{
    const D3DSURFACE_DESC& from = source.Desc();
    const D3DSURFACE_DESC& to = dest.Desc();
    bool scaled = !SameSize(sourceRect, destRect);
    bool depth = source.IsDepth();
    // Depth may only copy to depth, and only unscaled into the same format. A colour-to-depth
    // copy, or the reverse, is refused.
    if (depth != dest.IsDepth() || (depth && (scaled || from.Format != to.Format)))
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "A copy from %s to %s%s: no road between them",
                           Qin_Int_GetD3DFormatName(from.Format), Qin_Int_GetD3DFormatName(to.Format),
                           scaled ? ", scaled" : "");
    OpenGLContextCache* cache = mContexts ? mContexts->GetContextCacheForThisThread() : nullptr;
    // A missing BlitFramebuffer entry point means this context cannot blit at all.
    if (!cache || !cache->GL().BlitFramebuffer)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_ERROR,
                           "A copy between surfaces: no OpenGL framebuffer blits here");
    // Point, none and every depth copy use GL_NEAREST; any other D3D filter uses GL_LINEAR.
    GLenum glFilter = depth || filter == D3DTEXF_POINT || filter == D3DTEXF_NONE ? GL_NEAREST : GL_LINEAR;
    bool sourceSampled = source.SamplesPerPixel() >= 2;
    bool destSampled = dest.SamplesPerPixel() >= 2;
    // The blit goes straight through for depth, when neither side is multisampled, or for an
    // unscaled same-format copy where only one side is multisampled. For example, a 4-sample
    // 800x600 source stretched to a single-sampled 400x300 is staged: first resolved into an
    // 800x600 texture, then scaled.
    bool direct = depth || !(sourceSampled || destSampled) ||
                  (!scaled && from.Format == to.Format && !(sourceSampled && destSampled));
    if (direct)
        return BlitRect(cache, source, sourceRect, dest, destRect, glFilter);

    // Through a single-sampled texture of the source rectangle's size.
    IDirect3DTexture9* texture = nullptr;
    IDirect3DSurface9* level = nullptr;
    // Render-target usage lets the temporary texture serve as a blit destination and then as a
    // texture to sample.
    HRESULT made = CreateTransferTexture(UINT(Width(sourceRect)), UINT(Height(sourceRect)), from.Format,
                                         D3DUSAGE_RENDERTARGET, &texture, &level);
    if (made != S_OK)
        return made;
    Direct3DSurface9Imp& staged = Direct3DSurface9_Imp(level);
    RECT whole = {0, 0, Width(sourceRect), Height(sourceRect)};
    // The first blit only resolves at the same size, so GL_NEAREST is enough; any scaling waits
    // for the second step.
    HRESULT result = BlitRect(cache, source, sourceRect, staged, whole, GL_NEAREST);
    // A single-sampled destination takes the second blit, which scales with the requested filter.
    if (result == S_OK && !destSampled) {
        result = BlitRect(cache, staged, whole, dest, destRect, glFilter);
    } else if (result == S_OK) {
        bool full = destRect.left == 0 && destRect.top == 0 && destRect.right == LONG(to.Width) &&
                    destRect.bottom == LONG(to.Height);
        GLuint name = BaseTexture_Imp(texture)->OpenGLTexture(0);
        // A multisampled destination is drawn into from the resolved texture. As in BlitRect, a
        // partial write first needs the destination's current pixels in OpenGL.
        if (!name || !(full ? dest.EnsureOpenGLObjectDataIsCreated(0, true) : dest.EnsureOpenGLObjectDataIsCurrent(0)))
            result = D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_ERROR,
                                 "A copy into a multisampled surface: no OpenGL copy");
        if (result == S_OK) {
            const D3DGLFunctions& gl = cache->GL();
            cache->glBindTextureStage(GL_TEXTURE0, GL_TEXTURE_2D, name);
            // Both filters are set on the temporary texture, so the quad samples it the way the
            // game asked.
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(glFilter));
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(glFilter));
            // A framebuffer object's rows run from the top, as the
            // texture's do; the quad's top is the viewport's far edge.
            DrawQuad(cache, &dest, whole, destRect, whole.right, whole.bottom, true, false);
            // After the quad, the destination's OpenGL copy is marked newest for the area written.
            dest.OpenGLObjectDataUpdated(full, full ? nullptr : &destRect, 0);
        }
    }
    // The temporary texture is released whatever the outcome of the two steps.
    Com_Release(level);
    Com_Release(texture);
    return result;
}

HRESULT Direct3DDevice9Imp::BlitRect(OpenGLContextCache* cache, Direct3DSurface9Imp& source, const RECT& sourceRect,
                                     Direct3DSurface9Imp& dest, const RECT& destRect, GLenum filter)
{
    const D3DSURFACE_DESC& from = source.Desc();
    const D3DSURFACE_DESC& to = dest.Desc();
    // A destination rectangle covering the whole surface lets the destination skip bringing its
    // old pixels into OpenGL.
    bool full = destRect.left == 0 && destRect.top == 0 && destRect.right == LONG(to.Width) &&
                destRect.bottom == LONG(to.Height);
    // A partial write keeps the rest of the destination: OpenGL must hold
    // its newest pixels first.
    if (!source.EnsureOpenGLObjectDataIsCurrent(0) ||
        !(full ? dest.EnsureOpenGLObjectDataIsCreated(0, true) : dest.EnsureOpenGLObjectDataIsCurrent(0)))
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_ERROR, "A copy between surfaces: a surface has no OpenGL copy");
    bool depth = source.IsDepth();
    FramebufferAttachment read = source.Attachment();
    const FramebufferAttachment* colors[4] = {};
    bool complete = false;
    GLuint readFramebuffer;
    // A depth source is attached as the depth attachment, and also as the stencil attachment when
    // it has stencil, with no colour attachment. A colour source takes the first colour slot.
    if (depth) {
        readFramebuffer =
            cache->Framebuffers().GetFramebuffer(colors, &read, source.IsStencil() ? &read : nullptr, &complete);
    } else {
        colors[0] = &read;
        readFramebuffer = cache->Framebuffers().GetFramebuffer(colors, nullptr, nullptr, &complete);
    }
    // The destination is bound through BindAsRenderTarget; the cached read framebuffer is bound
    // after it.
    if (!complete || !dest.BindAsRenderTarget(*cache))
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_ERROR,
                           "A copy between surfaces: no complete framebuffer for %s or %s",
                           Qin_Int_GetD3DFormatName(from.Format), Qin_Int_GetD3DFormatName(to.Format));
    cache->glBindFramebufferEXT(GL_READ_FRAMEBUFFER, readFramebuffer);
    cache->SetReadBuffer(depth ? GL_NONE : GL_COLOR_ATTACHMENT0);
    // Blits are clipped by the scissor test, so it is switched off here.
    cache->SetCapability(GL_SCISSOR_TEST, false);
    DeviceGL::SetColorMask(cache, 0xF);
    // The copy moves colour only, or depth plus stencil when the source has stencil.
    GLbitfield mask = depth ? GL_DEPTH_BUFFER_BIT | (source.IsStencil() ? GL_STENCIL_BUFFER_BIT : 0)
                            : GL_COLOR_BUFFER_BIT;
    if (depth) {
        DeviceGL::SetDepthMask(cache, true);
        DeviceGL::SetStencilWriteMask(cache, ~GLuint(0));
    }
    const D3DGLFunctions& gl = cache->GL();
    // Older errors are drained so the check after the blit reports only on this blit.
    while (gl.GetError() != GL_NO_ERROR) {
    }
    // The RECT edges are passed as the blit's bounds, right and bottom exclusive. Rectangles of
    // different sizes make OpenGL scale, so (0,0,800,600) into (0,0,400,300) halves the picture.
    gl.BlitFramebuffer(sourceRect.left, sourceRect.top, sourceRect.right, sourceRect.bottom, destRect.left,
                       destRect.top, destRect.right, destRect.bottom, mask, filter);
    GLenum error = gl.GetError();
    if (error != GL_NO_ERROR)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_ERROR, "OpenGL refused a copy between surfaces (error 0x%04X)",
                           unsigned(error));
    // The destination's OpenGL copy is marked newest, as a whole or only for destRect.
    dest.OpenGLObjectDataUpdated(full, full ? nullptr : &destRect, 0);
    return S_OK;
}
