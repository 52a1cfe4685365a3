// Pixel moves of surfaces: read-back and upload of texture levels, reading
// and writing renderbuffers and the window's framebuffer, the copy between
// OpenGL copies of one level, and the transfers between surfaces that the
// device's copy methods use.
//
// Framebuffer objects hold Direct3D's rows top first (row y of the surface
// is GL row y); only the window's framebuffer is bottom-up, so screen
// surfaces flip.
#include "common/logging.h"
#include "common/winerror.h"
#include "d3d9/device/deviceContexts.h"
#include "d3d9/device/deviceResources.h"
#include "d3d9/formats/formatNames.h"
#include "d3d9/gl/openGLContextCache.h"
#include "d3d9/resources/surface9.h"
#include "d3d9/resources/surfaceContainer.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// GL_PACK_* or GL_UNPACK_* alignment and row length for rows of `pitch`
// bytes holding `rowLength` pixels (0: as many as the rectangle is wide),
// put back to the defaults (4 and 0) the rest of the runtime relies on.
class PixelRows {
public:
    // Alignment is the largest of 4, 2 and 1 that divides the pitch. A pitch of 30 gives 2 and 33
    // gives 1, while 48 keeps the default 4 and sets nothing. Only values that differ from the
    // defaults are set, so the destructor puts back just those.
    PixelRows(const D3DGLFunctions& gl, bool pack, DWORD pitch, GLint rowLength)
        : mGL(gl), mAlignmentName(pack ? GL_PACK_ALIGNMENT : GL_UNPACK_ALIGNMENT),
          mRowLengthName(pack ? GL_PACK_ROW_LENGTH : GL_UNPACK_ROW_LENGTH),
          mAlignment(pitch % 2 ? 1 : pitch % 4 ? 2 : 4), mRowLength(rowLength)
    {
        if (mAlignment != 4)
            mGL.PixelStorei(mAlignmentName, mAlignment);
        if (mRowLength)
            mGL.PixelStorei(mRowLengthName, mRowLength);
    }
    // Callers scope the guard around one GL transfer, so later pixel calls anywhere in the runtime
    // see alignment 4 and row length 0 again.
    ~PixelRows()
    {
        if (mAlignment != 4)
            mGL.PixelStorei(mAlignmentName, 4);
        if (mRowLength)
            mGL.PixelStorei(mRowLengthName, 0);
    }
    // Copies are refused because two guards would each restore the same state.
    PixelRows(const PixelRows&) = delete;
    PixelRows& operator=(const PixelRows&) = delete;

private:
    const D3DGLFunctions& mGL;
    GLenum mAlignmentName;
    GLenum mRowLengthName;
    GLint mAlignment;
    GLint mRowLength;
};

LONG Width(const RECT& rect)
{
    return rect.right - rect.left;
}

LONG Height(const RECT& rect)
{
    return rect.bottom - rect.top;
}

// Blits read the scissor test and nothing else of the fragment state.
void WithoutScissor(OpenGLContextCache& cache)
{
    // The change goes through the cache so that its record of the scissor state matches what GL
    // now holds.
    cache.SetCapability(GL_SCISSOR_TEST, false);
}

} // namespace

FramebufferAttachment Direct3DSurface9Imp::Attachment()
{
    // The cache gets a pointer to mUsedInFramebuffer through attachedFlag, so it can mark this
    // surface as attached to a framebuffer object.
    FramebufferAttachment attachment;
    if (mKind == SurfaceKind::TextureLevel) {
        // Only copy 0 is ever attached here. The other copies take their pixels from it through
        // CopyFromOpenGLCopy0 or from uploads.
        attachment.name = mContainer->OpenGLTexture(0);
        attachment.descriptor = Framebuffer_TextureDescriptor(mGLTarget, GLint(mLevel));
        attachment.textureTarget = mGLTarget;
        attachment.level = GLint(mLevel);
    } else {
        attachment.name = mRenderbuffer;
    }
    // A D3DFMT_NULL surface is flagged so that the cache knows it takes no colour.
    attachment.takesNoColour = mDesc.Format == D3DFMT_NULL;
    attachment.screen = mKind == SurfaceKind::Screen;
    attachment.attachedFlag = &mUsedInFramebuffer;
    return attachment;
}

bool Direct3DSurface9Imp::BindAsRenderTarget(OpenGLContextCache& cache)
{
    // The window needs no cache lookup. A depth screen surface has no colour buffer to draw or
    // read, so both buffers become GL_NONE.
    if (mKind == SurfaceKind::Screen) {
        cache.glBindFramebufferEXT(GL_FRAMEBUFFER, 0);
        const GLenum back[4] = {IsDepth() ? GLenum(GL_NONE) : GLenum(GL_BACK), GL_NONE, GL_NONE, GL_NONE};
        cache.SetDrawBuffers(back);
        cache.SetReadBuffer(back[0]);
        return true;
    }
    // A level whose copy 0 was never made has nothing to attach, so it fails before the cache is
    // asked.
    if (mKind == SurfaceKind::TextureLevel && !mContainer->OpenGLTexture(0)) {
        Qin_Log(QIN_LOG_ERROR, "Surface %p drawn into before its texture exists in OpenGL", mWrapper);
        return false;
    }
    FramebufferAttachment self = Attachment();
    const FramebufferAttachment* colors[4] = {};
    bool complete = false;
    // For depth formats the colour array stays all null, so the framebuffer has no colour
    // attachment at all.
    if (IsDepth())
        cache.Framebuffers().GetFramebuffer(colors, &self, IsStencil() ? &self : nullptr, &complete);
    else {
        colors[0] = &self;
        cache.Framebuffers().GetFramebuffer(colors, nullptr, nullptr, &complete);
    }
    // Every caller in this file stops or falls back to system memory on false, so no read or draw
    // goes to an incomplete framebuffer.
    if (!complete)
        Qin_Log(QIN_LOG_WARNING, "Surface %p of %s: no complete framebuffer draws into it", mWrapper,
                Qin_Int_GetD3DFormatName(mDesc.Format));
    return complete;
}

// The whole level, from the texture of the source place.
bool Direct3DSurface9Imp::ReadBackLevel(int source)
{
    // The place number is one above the copy index, so place `source` is texture copy source-1.
    GLuint texture = mContainer->OpenGLTexture(source - 1);
    OpenGLContextCache* cache = Cache();
    if (!texture || !cache) {
        Qin_Log(QIN_LOG_ERROR, "Surface %p: OpenGL copy %d to read back is missing", mWrapper, source - 1);
        return false;
    }
    const D3DGLFunctions& gl = cache->GL();
    // The bind goes through the cache on unit 0 so that its record stays right. Pack buffer 0
    // makes the read land in client memory, at mSurfaceData, which must already be allocated to
    // mLayout.size bytes.
    cache->glBindTextureStage(GL_TEXTURE0, TextureBindTarget(), texture);
    cache->glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    // Compressed levels come back as blocks in the same order as the system copy, so no row
    // settings are needed.
    if (mGLInfo.compressed) {
        gl.GetCompressedTexImage(mGLTarget, GLint(mLevel), mSurfaceData);
    } else {
        // Rows are packed at the system copy's pitch. An RGB level 10 wide has pitch 30 and
        // alignment 2, so rows land 30 bytes apart, not padded to 32.
        PixelRows rows(gl, true, mLayout.pitch, 0);
        gl.GetTexImage(mGLTarget, GLint(mLevel), mGLInfo.format, mGLInfo.type, mSurfaceData);
    }
    return true;
}

// From the system copy (zeros without one) into OpenGL copy `index`: a
// new level whole, a created one in `region` only.
bool Direct3DSurface9Imp::UploadLevel(int index, bool created, bool full, const RECT& region)
{
    OpenGLContextCache* cache = Cache();
    // SourcePixels gives zeros when there is no system copy, so a newly defined level still has
    // known contents.
    const unsigned char* pixels = SourcePixels();
    GLuint texture = mContainer->OpenGLTexture(index);
    if (!cache || !pixels || !texture)
        return false;
    const D3DGLFunctions& gl = cache->GL();
    cache->glBindTextureStage(GL_TEXTURE0, TextureBindTarget(), texture);
    cache->glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    GLsizei width = GLsizei(mDesc.Width), height = GLsizei(mDesc.Height);
    // A compressed level is always replaced whole, whatever `created` and `region` say, from the
    // full block image of the system copy.
    if (mGLInfo.compressed) {
        gl.CompressedTexImage2D(mGLTarget, GLint(mLevel), mGLInfo.format, width, height, 0, GLsizei(mLayout.size),
                                pixels);
    } else if (!created) {
        PixelRows rows(gl, false, mLayout.pitch, 0);
        gl.TexImage2D(mGLTarget, GLint(mLevel), GLint(mGLInfo.internalFormat), width, height, 0, mGLInfo.format,
                      mGLInfo.type, pixels);
    } else if (full) {
        PixelRows rows(gl, false, mLayout.pitch, 0);
        gl.TexSubImage2D(mGLTarget, GLint(mLevel), 0, 0, width, height, mGLInfo.format, mGLInfo.type, pixels);
    } else {
        // The rows of a narrower region are read with the surface width as row length, starting at
        // the region's corner. For region (2,3)-(6,5) of a 10-wide, 4-byte level, the start is
        // 3*40 + 2*4 = 128 bytes in.
        PixelRows rows(gl, false, mLayout.pitch, Width(region) != width ? width : 0);
        gl.TexSubImage2D(mGLTarget, GLint(mLevel), region.left, region.top, Width(region), Height(region),
                         mGLInfo.format, mGLInfo.type, pixels + SurfaceLayout_Offset(mLayout, region.left, region.top));
    }
    // Every path reports the whole level's size, even after a partial upload.
    mContainer->SetMipmapUploaded(index, mLevel, Face(), mLayout.size);
    return true;
}

// OpenGL copy 0 holds the newest pixels: they reach copy `index` on the
// GPU. False, changing nothing, when no complete framebuffer reads copy 0.
bool Direct3DSurface9Imp::CopyFromOpenGLCopy0(int index, bool created, bool full, const RECT& region)
{
    OpenGLContextCache* cache = Cache();
    GLuint texture = mContainer->OpenGLTexture(index);
    // BindAsRenderTarget makes this level's copy 0 the framebuffer that is read, so the Copy calls
    // below take the pixels from copy 0 into texture `index`.
    if (!cache || !texture || !BindAsRenderTarget(*cache))
        return false;
    const D3DGLFunctions& gl = cache->GL();
    cache->glBindTextureStage(GL_TEXTURE0, TextureBindTarget(), texture);
    // A copy without storage is defined by copying the whole level. One that has storage gets only
    // the region, at the same coordinates in both copies.
    if (!created) {
        gl.CopyTexImage2D(mGLTarget, GLint(mLevel), mGLInfo.internalFormat, 0, 0, GLsizei(mDesc.Width),
                          GLsizei(mDesc.Height), 0);
        // Only the defining copy is recorded as an upload; a partial copy into existing storage is
        // not.
        mContainer->SetMipmapUploaded(index, mLevel, Face(), mLayout.size);
    } else {
        RECT area = full ? Whole() : region;
        gl.CopyTexSubImage2D(mGLTarget, GLint(mLevel), area.left, area.top, area.left, area.top, Width(area),
                             Height(area));
    }
    return true;
}

bool Direct3DSurface9Imp::TransferFromOpenGLThroughReadPixels(bool full, const RECT& rect)
{
    // Plain surfaces have no OpenGL side, and compressed formats cannot be read as pixels. The
    // system copy must already be allocated.
    if (mGLInfo.compressed || !mSurfaceData || mKind == SurfaceKind::Plain)
        return false;
    OpenGLContextCache* cache = Cache();
    if (!cache)
        return false;
    RECT region = full ? Whole() : rect;
    // Only multisampled renderbuffers go through a resolve. A screen surface is read directly at
    // any sample count.
    if (mSamplesPerPixel >= 2 && mKind == SurfaceKind::Renderbuffer)
        return ReadPixelsResolved(*cache, region);
    if (!BindAsRenderTarget(*cache))
        return false;
    const D3DGLFunctions& gl = cache->GL();
    cache->glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    unsigned char* start = mSurfaceData + SurfaceLayout_Offset(mLayout, region.left, region.top);
    // Rows land at the system copy's pitch, and a narrower region gets the surface width as row
    // length, so each row falls in place.
    PixelRows rows(gl, true, mLayout.pitch, Width(region) != LONG(mDesc.Width) ? GLint(mDesc.Width) : 0);
    if (mKind != SurfaceKind::Screen) {
        gl.ReadPixels(region.left, region.top, Width(region), Height(region), mGLInfo.format, mGLInfo.type, start);
        return true;
    }
    // The window's rows are bottom-up: read them, then turn them over.
    gl.ReadPixels(region.left, LONG(mDesc.Height) - region.bottom, Width(region), Height(region), mGLInfo.format,
                  mGLInfo.type, start);
    // In window coordinates the region's bottom edge is at Height - bottom. On a 480-high window,
    // rows 10 to 20 are read from y = 460, bottom row first. The loop swaps row i with row h-1-i
    // until the two meet, so the middle row of an odd height stays put.
    size_t rowBytes = size_t(Width(region)) * mLayout.bytesPerPixel;
    std::vector<unsigned char> swap(rowBytes);
    for (LONG top = 0, bottom = Height(region) - 1; top < bottom; ++top, --bottom) {
        unsigned char* upper = start + size_t(top) * mLayout.pitch;
        unsigned char* lower = start + size_t(bottom) * mLayout.pitch;
        std::memcpy(swap.data(), upper, rowBytes);
        std::memcpy(upper, lower, rowBytes);
        std::memcpy(lower, swap.data(), rowBytes);
    }
    return true;
}

// OpenGL reads no pixels of a multisampled renderbuffer: its samples are
// resolved into a single-sample one first.
bool Direct3DSurface9Imp::ReadPixelsResolved(OpenGLContextCache& cache, const RECT& region)
{
    // BlitFramebuffer may be absent from the function table, and without it there is no way to
    // resolve the samples.
    if (!cache.GL().BlitFramebuffer) {
        Qin_Log(QIN_LOG_ERROR, "Surface %p: multisampled pixels cannot be resolved without framebuffer blits",
                mWrapper);
        return false;
    }
    GLenum error = GL_NO_ERROR;
    // A single-sample renderbuffer of the full surface size and the same internal format is made
    // on each call, then deleted before return whatever happens.
    GLuint resolved = mContexts->CreateRenderbufferInOpenGL(mGLInfo.internalFormat, 1, GLsizei(mDesc.Width),
                                                            GLsizei(mDesc.Height), &error);
    if (!resolved)
        return false;
    FramebufferAttachment single;
    single.name = resolved;
    const FramebufferAttachment* colors[4] = {};
    bool depth = IsDepth();
    bool complete = false;
    GLuint target;
    if (depth) {
        // The temporary buffer takes the same role as the surface: depth, plus stencil when
        // present, for depth formats, and colour 0 otherwise. This way the blit mask below finds
        // matching buffers on both sides.
        target = cache.Framebuffers().GetFramebuffer(colors, &single, IsStencil() ? &single : nullptr, &complete);
    } else {
        colors[0] = &single;
        target = cache.Framebuffers().GetFramebuffer(colors, nullptr, nullptr, &complete);
    }
    // BindAsRenderTarget binds the multisampled surface's framebuffer, which stays the read side.
    // Only the draw side is then switched to the resolve target, so the blit goes from many
    // samples to one.
    bool read = complete && BindAsRenderTarget(cache);
    if (read) {
        const D3DGLFunctions& gl = cache.GL();
        cache.glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER, target);
        // The scissor would clip the blit, so it is turned off through the cache.
        WithoutScissor(cache);
        GLbitfield mask = depth ? GL_DEPTH_BUFFER_BIT | (IsStencil() ? GL_STENCIL_BUFFER_BIT : 0) : GL_COLOR_BUFFER_BIT;
        // Both rectangles are the same, so the resolve keeps its coordinates and the ReadPixels
        // below finds the region in the same place.
        gl.BlitFramebuffer(region.left, region.top, region.right, region.bottom, region.left, region.top,
                           region.right, region.bottom, mask, GL_NEAREST);
        // The resolved framebuffer becomes both read and draw target. For depth the read buffer is
        // GL_NONE, and the read takes depth values through the depth format.
        cache.glBindFramebufferEXT(GL_FRAMEBUFFER, target);
        cache.SetReadBuffer(depth ? GL_NONE : GL_COLOR_ATTACHMENT0);
        cache.glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        PixelRows rows(gl, true, mLayout.pitch, Width(region) != LONG(mDesc.Width) ? GLint(mDesc.Width) : 0);
        gl.ReadPixels(region.left, region.top, Width(region), Height(region), mGLInfo.format, mGLInfo.type,
                      mSurfaceData + SurfaceLayout_Offset(mLayout, region.left, region.top));
    }
    // The context is told that the name goes before the renderbuffer is deleted. This runs on the
    // failure path too, so no cached framebuffer keeps a deleted name.
    mContexts->RenderSurfaceDeleted(resolved, 0);
    mContexts->DeleteRenderbufferInOpenGL(resolved);
    return read;
}

bool Direct3DSurface9Imp::TransferToOpenGLThroughDrawPixels(bool full, const RECT& rect)
{
    // Only renderbuffer and screen surfaces are written this way. Texture levels go through
    // UploadLevel instead.
    if (mKind != SurfaceKind::Renderbuffer && mKind != SurfaceKind::Screen)
        return false;
    if (IsDepth()) {
        if (mDesc.Format == D3DFMT_D16_LOCKABLE || mDesc.Format == D3DFMT_D32F_LOCKABLE)
            Qin_Log(QIN_LOG_ERROR, "Screen surface we're trying to write to is depth one - implement it here!");
        return true;
    }
    OpenGLContextCache* cache = Cache();
    if (!cache)
        return false;
    RECT region = full ? Whole() : rect;
    // DrawPixels and WindowPos2i are used only outside a core profile and only when both exist.
    // Every other case takes the blit path, which needs BlitFramebuffer.
    if (!cache->Core() && cache->GL().DrawPixels && cache->GL().WindowPos2i)
        return DrawPixelsLegacy(*cache, region);
    return UploadThroughBlit(*cache, region);
}

// Drawn pixels pass the fragment stages: everything that would change
// them is off (and recorded so in the shadow) while they are drawn.
bool Direct3DSurface9Imp::DrawPixelsLegacy(OpenGLContextCache& cache, const RECT& region)
{
    const unsigned char* pixels = SourcePixels();
    if (!pixels || !BindAsRenderTarget(cache))
        return false;
    const D3DGLFunctions& gl = cache.GL();
    const GLenum offDuringTheDraw[] = {GL_BLEND, kGLAlphaTest, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_SCISSOR_TEST,
                                       GL_DITHER};
    // Each capability is switched off through the cache, so its record matches GL for the next
    // draw.
    for (GLenum capability : offDuringTheDraw)
        cache.SetCapability(capability, false);
    // The fixed pipeline must handle the drawn pixels, so there is no program, and all four colour
    // channels are written.
    cache.UseProgram(0);
    cache.SetColorMask(0xF);
    cache.glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    PixelRows rows(gl, false, mLayout.pitch, Width(region) != LONG(mDesc.Width) ? GLint(mDesc.Width) : 0);
    const unsigned char* start = pixels + SurfaceLayout_Offset(mLayout, region.left, region.top);
    if (mKind == SurfaceKind::Screen) {
        // Bottom-up rows: drawn downwards from the rectangle's top.
        gl.WindowPos2i(region.left, LONG(mDesc.Height) - region.top);
        // The raster position is the region's top in bottom-up window coordinates, and zoom -1
        // puts each next row one below the last. On a 480-high window, region top 10 starts at y =
        // 470.
        gl.PixelZoom(1.0f, -1.0f);
        gl.DrawPixels(Width(region), Height(region), mGLInfo.format, mGLInfo.type, start);
        // Zoom goes back to 1 so that later DrawPixels calls are not flipped.
        gl.PixelZoom(1.0f, 1.0f);
    } else {
        // Framebuffer objects keep rows top first, so the region's coordinates are used as they
        // are.
        gl.WindowPos2i(region.left, region.top);
        gl.DrawPixels(Width(region), Height(region), mGLInfo.format, mGLInfo.type, start);
    }
    // The raster position is put back to the origin after every draw.
    gl.WindowPos2i(0, 0);
    return true;
}

// The region goes into a texture of its own, blitted into the surface.
bool Direct3DSurface9Imp::UploadThroughBlit(OpenGLContextCache& cache, const RECT& region)
{
    const D3DGLFunctions& gl = cache.GL();
    const unsigned char* pixels = SourcePixels();
    // Without the source pixels or framebuffer blits, this path cannot write anything.
    if (!pixels || !gl.BlitFramebuffer) {
        Qin_Log(QIN_LOG_ERROR, "Surface %p: no way to write its pixels into OpenGL", mWrapper);
        return false;
    }
    // A fresh texture, sized only to the region, is made on each call and deleted before return.
    GLuint texture = mContexts->CreateTextureInOpenGL();
    if (!texture)
        return false;
    cache.glBindTextureStage(GL_TEXTURE0, GL_TEXTURE_2D, texture);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    cache.glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    {
        // The row length picks the region's rows out of the full-width system copy. Because the
        // texture is exactly the region's size, the blit source starts at (0,0).
        PixelRows rows(gl, false, mLayout.pitch, Width(region) != LONG(mDesc.Width) ? GLint(mDesc.Width) : 0);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GLint(mGLInfo.internalFormat), Width(region), Height(region), 0,
                      mGLInfo.format, mGLInfo.type, pixels + SurfaceLayout_Offset(mLayout, region.left, region.top));
    }
    FramebufferAttachment staged;
    staged.name = texture;
    staged.textureTarget = GL_TEXTURE_2D;
    staged.descriptor = Framebuffer_TextureDescriptor(GL_TEXTURE_2D, 0);
    const FramebufferAttachment* colors[4] = {&staged, nullptr, nullptr, nullptr};
    bool complete = false;
    GLuint source = cache.Framebuffers().GetFramebuffer(colors, nullptr, nullptr, &complete);
    // BindAsRenderTarget makes this surface the draw target, and then only the read side is
    // switched to the staging framebuffer.
    bool written = complete && BindAsRenderTarget(cache);
    if (written) {
        cache.glBindFramebufferEXT(GL_READ_FRAMEBUFFER, source);
        cache.SetReadBuffer(GL_COLOR_ATTACHMENT0);
        WithoutScissor(cache);
        // The window's rows are bottom-up: the blit turns them over.
        LONG top = mKind == SurfaceKind::Screen ? LONG(mDesc.Height) - region.top : region.top;
        // For a screen surface the destination's y edges become Height-top and Height-bottom, so
        // the blit mirrors the rows. On 480 rows, region (0,10)-(100,20) goes from y 470 down to
        // 460.
        LONG bottom = mKind == SurfaceKind::Screen ? LONG(mDesc.Height) - region.bottom : region.bottom;
        gl.BlitFramebuffer(0, 0, Width(region), Height(region), region.left, top, region.right, bottom,
                           GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    // The staging texture is released whether or not the blit ran, after the context is told its
    // name is going.
    mContexts->RenderTextureDeleted(texture);
    mContexts->DeleteTextureInOpenGL(texture);
    return written;
}

HRESULT Direct3DSurface9Imp::CheckTransfer(const char* what, const Direct3DSurface9Imp& source,
                                           const Direct3DSurface9Imp& dest, const RECT& sourceRect,
                                           const RECT& destRect) const
{
    // These are the lock-rectangle checks without the block rule: the rectangle is not empty, not
    // negative, and inside its own surface.
    auto inside = [](const Direct3DSurface9Imp& surface, const RECT& rect) {
        return rect.left >= 0 && rect.top >= 0 && rect.left < rect.right && rect.top < rect.bottom &&
               UINT(rect.right) <= surface.mDesc.Width && UINT(rect.bottom) <= surface.mDesc.Height;
    };
    const char* why = nullptr;
    // The first failing check decides, and its reason is logged with both rectangles.
    if (&source == &dest)
        why = "source and destination are one surface";
    else if (source.mDesc.Format != dest.mDesc.Format)
        why = "the formats differ";
    else if (source.mDesc.Format == D3DFMT_NULL)
        why = "the surfaces hold no pixels";
    else if (!inside(source, sourceRect) || !inside(dest, destRect))
        why = "a rectangle lies outside its surface";
    else if (Width(sourceRect) != Width(destRect) || Height(sourceRect) != Height(destRect))
        why = "the rectangles differ in size";
    if (!why)
        return S_OK;
    Qin_Log(QIN_LOG_WARNING, "%s from surface %p (%d,%d)-(%d,%d) to %p (%d,%d)-(%d,%d) refused: %s", what,
            source.mWrapper, int(sourceRect.left), int(sourceRect.top), int(sourceRect.right),
            int(sourceRect.bottom), dest.mWrapper, int(destRect.left), int(destRect.top), int(destRect.right),
            int(destRect.bottom), why);
    return D3DERR_INVALIDCALL;
}

HRESULT Direct3DSurface9Imp::TransferToDifferentSurface(Direct3DSurface9Imp& dest, const RECT& sourceRect,
                                                        const RECT& destRect)
{
    // The check comes before any place is brought up to date, so a refused transfer changes
    // nothing.
    HRESULT checked = CheckTransfer("System copy transfer", *this, dest, sourceRect, destRect);
    if (checked != S_OK)
        return checked;
    RECT from = sourceRect, to = destRect;
    // Each side is widened and clamped to its own surface, so the two rectangles can end up
    // different in size; the copy below takes the smaller.
    if (mLayout.compressed) {
        from = SurfaceLayout_WholeBlocks(mDesc.Width, mDesc.Height, sourceRect);
        to = SurfaceLayout_WholeBlocks(dest.mDesc.Width, dest.mDesc.Height, destRect);
    }
    bool destWhole = dest.IsWhole(to);
    // A partial write keeps the rest of the destination: its copy must hold
    // the newest pixels first.
    if (!EnsureSurfaceDataIsCurrent() || !dest.MakeSureSurfaceBufferAllocated() ||
        (!destWhole && !dest.EnsureSurfaceDataIsCurrent()))
        return E_OUTOFMEMORY;
    // EnsureSurfaceDataIsCurrent has just run, so the source's system copy holds its newest
    // pixels.
    const unsigned char* pixels = SourcePixels();
    if (!pixels)
        return E_OUTOFMEMORY;
    LONG rows, rowBytes;
    if (mLayout.compressed) {
        // Whole blocks: as many as both rectangles hold.
        rows = (std::min(Height(from), Height(to)) + 3) / 4;
        // For example, widened rectangles of 8x8 and 6x6 give rows = (6+3)/4 = 2 block rows. Each
        // row copies (6+3)/4*4 = 8 pixel columns, which is 2 blocks of 4*bytesPerPixel bytes.
        rowBytes = (std::min(Width(from), Width(to)) + 3) / 4 * 4 * LONG(mLayout.bytesPerPixel);
    } else {
        rows = Height(from);
        rowBytes = Width(from) * LONG(mLayout.bytesPerPixel);
    }
    const unsigned char* in = pixels + SurfaceLayout_Offset(mLayout, from.left, from.top);
    unsigned char* out = dest.mSurfaceData + SurfaceLayout_Offset(dest.mLayout, to.left, to.top);
    // Each side steps by its own pitch, so surfaces of different widths line up row by row.
    for (LONG row = 0; row < rows; ++row)
        std::memcpy(out + size_t(row) * dest.mLayout.pitch, in + size_t(row) * mLayout.pitch, size_t(rowBytes));
    // The write is recorded as a new version of place 0 covering `to`. destWhole tells the record
    // that no older pixels remain.
    dest.mVersions.NewVersion(0, destWhole, &to);
    return S_OK;
}

// Rows of 4x4 blocks from `source`'s system copy into this level's OpenGL
// copy 0 (bound), one glCompressedTexSubImage2D a row.
void Direct3DSurface9Imp::UploadBlocks(const Direct3DSurface9Imp& source, const RECT& sourceBlocks,
                                       const RECT& destBlocks)
{
    // The caller has already bound dest copy 0. Missing pixels or a missing cache end the upload
    // quietly.
    OpenGLContextCache* cache = Cache();
    const unsigned char* pixels = const_cast<Direct3DSurface9Imp&>(source).SourcePixels();
    if (!cache || !pixels)
        return;
    const D3DGLFunctions& gl = cache->GL();
    // As many whole blocks as both rectangles hold; a block row or column
    // narrower than 4 pixels only at the level's own edge.
    LONG columns = (std::min(Width(sourceBlocks), Width(destBlocks)) + 3) / 4;
    LONG rows = (std::min(Height(sourceBlocks), Height(destBlocks)) + 3) / 4;
    // The width and height are clamped at the level's edge. For destBlocks (8,0)-(10,6) on a 10x6
    // level, there is one block column of width min(4,2) = 2, and two block rows of heights 4 and
    // min(4, 6-4) = 2.
    LONG width = std::min<LONG>(columns * 4, LONG(mDesc.Width) - destBlocks.left);
    // rowBytes counts whole blocks even when the width is clamped, because a partial block is
    // still stored whole.
    GLsizei rowBytes = GLsizei(columns * 4 * LONG(mLayout.bytesPerPixel));
    for (LONG row = 0; row < rows; ++row) {
        LONG top = destBlocks.top + row * 4;
        const unsigned char* in =
            pixels + SurfaceLayout_Offset(source.mLayout, sourceBlocks.left, sourceBlocks.top + row * 4);
        gl.CompressedTexSubImage2D(mGLTarget, GLint(mLevel), destBlocks.left, top, width,
                                   std::min<LONG>(4, LONG(mDesc.Height) - top), mGLInfo.format, rowBytes, in);
    }
}

HRESULT Direct3DSurface9Imp::TransferToOpenGLTextureInDifferentSurface(Direct3DSurface9Imp& dest,
                                                                       const RECT& sourceRect, const RECT& destRect)
{
    // The fallback through TransferToDifferentSurface runs the same check again; it passes because
    // nothing has changed.
    HRESULT checked = CheckTransfer("Upload", *this, dest, sourceRect, destRect);
    if (checked != S_OK)
        return checked;
    if (dest.mKind != SurfaceKind::TextureLevel) {
        // Renderbuffers and the window take pixels through their system copy.
        HRESULT moved = TransferToDifferentSurface(dest, sourceRect, destRect);
        if (moved != S_OK)
            return moved;
        // A plain destination has no OpenGL side, so the system-copy write finishes the job. Other
        // kinds then push that new version into their OpenGL copy 0.
        return dest.mKind == SurfaceKind::Plain || dest.EnsureOpenGLObjectDataIsCurrent(0) ? S_OK
                                                                                           : D3DERR_INVALIDCALL;
    }
    if (!EnsureSurfaceDataIsCurrent())
        return E_OUTOFMEMORY;
    const unsigned char* pixels = SourcePixels();
    OpenGLContextCache* cache = dest.Cache();
    if (!pixels || !cache)
        return E_OUTOFMEMORY;
    const D3DGLFunctions& gl = cache->GL();
    RECT to = destRect;
    if (mLayout.compressed) {
        RECT from = SurfaceLayout_WholeBlocks(mDesc.Width, mDesc.Height, sourceRect);
        to = SurfaceLayout_WholeBlocks(dest.mDesc.Width, dest.mDesc.Height, destRect);
        // Only a whole-to-whole copy between levels of equal size replaces the level with one
        // CompressedTexImage2D of the full source blocks. Any other case replaces some blocks, so
        // dest copy 0 must first be current.
        bool wholeToWhole = IsWhole(from) && dest.IsWhole(to) && mDesc.Width == dest.mDesc.Width &&
                            mDesc.Height == dest.mDesc.Height;
        // A whole replacement only needs copy 0 to exist, because its old contents are
        // overwritten.
        if (wholeToWhole ? !dest.EnsureOpenGLObjectDataIsCreated(0, false) : !dest.EnsureOpenGLObjectDataIsCurrent(0))
            return D3DERR_INVALIDCALL;
        cache->glBindTextureStage(GL_TEXTURE0, dest.TextureBindTarget(), dest.mContainer->OpenGLTexture(0));
        cache->glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        if (wholeToWhole)
            gl.CompressedTexImage2D(dest.mGLTarget, GLint(dest.mLevel), dest.mGLInfo.format, GLsizei(dest.mDesc.Width),
                                    GLsizei(dest.mDesc.Height), 0, GLsizei(mLayout.size), pixels);
        else
            dest.UploadBlocks(*this, from, to);
    } else {
        bool destWhole = dest.IsWhole(to);
        // A whole destination needs only storage. A partial one needs its other pixels current
        // before part of it is overwritten.
        if (destWhole ? !dest.EnsureOpenGLObjectDataIsCreated(0, true) : !dest.EnsureOpenGLObjectDataIsCurrent(0))
            return D3DERR_INVALIDCALL;
        cache->glBindTextureStage(GL_TEXTURE0, dest.TextureBindTarget(), dest.mContainer->OpenGLTexture(0));
        cache->glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        // The row length and the start come from the source rectangle and the source width, since
        // the rows are read from the source's system copy.
        PixelRows rows(gl, false, mLayout.pitch, Width(sourceRect) != LONG(mDesc.Width) ? GLint(mDesc.Width) : 0);
        gl.TexSubImage2D(dest.mGLTarget, GLint(dest.mLevel), to.left, to.top, Width(to), Height(to),
                         dest.mGLInfo.format, dest.mGLInfo.type,
                         pixels + SurfaceLayout_Offset(mLayout, sourceRect.left, sourceRect.top));
    }
    dest.mContainer->SetMipmapUploaded(0, dest.mLevel, dest.Face(), dest.mLayout.size);
    // The new pixels of `to` are recorded as written on the GPU in copy 0, so the system copy and
    // the other copies fetch them when they are next needed.
    dest.OpenGLObjectDataUpdated(dest.IsWhole(to), &to, 0);
    return S_OK;
}

HRESULT Direct3DSurface9Imp::TransferBetweenOpenGLTexturesInDifferentSurfaces(Direct3DSurface9Imp& source,
                                                                              const RECT& sourceRect,
                                                                              const RECT& destRect)
{
    HRESULT checked = CheckTransfer("OpenGL copy", source, *this, sourceRect, destRect);
    if (checked != S_OK)
        return checked;
    // The destination must be a texture level, and the source must have an OpenGL object, which
    // plain surfaces lack.
    if (mKind != SurfaceKind::TextureLevel || source.mKind == SurfaceKind::Plain) {
        Qin_Log(QIN_LOG_ERROR, "OpenGL copy into surface %p of a kind that holds no texture level", mWrapper);
        return D3DERR_INVALIDCALL;
    }
    // What OpenGL cannot copy directly goes through the system copy.
    auto throughSystemMemory = [&] {
        return source.TransferToOpenGLTextureInDifferentSurface(*this, sourceRect, destRect);
    };
    if (mLayout.compressed || source.mKind == SurfaceKind::Screen || source.mSamplesPerPixel >= 2)
        return throughSystemMemory();
    bool destWhole = IsWhole(destRect);
    // Source copy 0 must hold its newest pixels on the GPU. Dest copy 0 needs its old pixels only
    // when the copy covers part of it.
    if (!source.EnsureOpenGLObjectDataIsCurrent(0) ||
        (destWhole ? !EnsureOpenGLObjectDataIsCreated(0, true) : !EnsureOpenGLObjectDataIsCurrent(0)))
        return D3DERR_INVALIDCALL;
    OpenGLContextCache* cache = Cache();
    if (!cache)
        return E_OUTOFMEMORY;
    // A source that no complete framebuffer reads sends the transfer through system memory. By
    // then the dest copy has already been brought current above.
    if (!source.BindAsRenderTarget(*cache))
        return throughSystemMemory();
    // The source framebuffer is already bound for reading, so binding the dest texture on unit 0
    // lets CopyTexSubImage2D read the source and write this level.
    cache->glBindTextureStage(GL_TEXTURE0, TextureBindTarget(), mContainer->OpenGLTexture(0));
    cache->GL().CopyTexSubImage2D(mGLTarget, GLint(mLevel), destRect.left, destRect.top, sourceRect.left,
                                  sourceRect.top, Width(sourceRect), Height(sourceRect));
    mContainer->SetMipmapUploaded(0, mLevel, Face(), mLayout.size);
    // destWhole tells the version record whether any older pixels remain in copy 0.
    OpenGLObjectDataUpdated(destWhole, &destRect, 0);
    return S_OK;
}
