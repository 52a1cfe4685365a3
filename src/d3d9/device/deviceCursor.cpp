// The device cursor: SetCursorProperties, SetCursorPosition and
// ShowCursor. A 32 x 32 image becomes a host cursor, which the host draws;
// an image of another size is copied into a texture that Present draws
// over the picture at the cursor position less the hot spot.
//
// The image is checked and copied before the device lets go of the cursor
// it has: a refused image leaves the cursor as it was.
#include "d3d9/device/direct3ddevice9.h"

#include "common/logging.h"
#include "d3d9/device/deviceContexts.h"
#include "d3d9/device/deviceGLState.h"
#include "d3d9/formats/formatNames.h"
#include "d3d9/refusal.h"
#include "d3d9/resources/baseTexture9.h"
#include "host/window.h"
#include "user32/cursors/cursor.h"
#include "user32/cursors/icons.h"
#include "user32/input/pointer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// What the host takes as a cursor picture; other sizes are drawn.
constexpr UINT kHostCursorSize = 32;
// The bit of SetCursorPosition's Flags that asks for the cursor to move at once; only a drawn
// cursor warns about it, because a drawn cursor is placed only when Present runs.
constexpr DWORD kCursorImmediateUpdate = 0x00000001;

} // namespace

// Copies a locked A8R8G8B8 image into a new one-level dynamic texture in the default pool. On any
// failure *texture stays null and nothing made here is kept, so the caller's current cursor is
// left untouched.
HRESULT Direct3DDevice9Imp::MakeCursorTexture(const D3DLOCKED_RECT& image, UINT width, UINT height,
                                              IDirect3DTexture9** texture)
{
    *texture = nullptr;
    IDirect3DTexture9* made = nullptr;
    HRESULT result = CreateTexture(width, height, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &made,
                                   nullptr);
    if (result != S_OK)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING,
                           "SetCursorProperties: no %ux%u cursor texture can be made (0x%08X)", width, height,
                           unsigned(result));
    D3DLOCKED_RECT level;
    // A discard lock is enough because the new texture has nothing to keep. If the lock fails, the
    // texture is released before refusing.
    if (made->LockRect(0, &level, nullptr, D3DLOCK_DISCARD) != S_OK) {
        Com_Release(made);
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING,
                           "SetCursorProperties: the %ux%u cursor texture cannot be locked", width, height);
    }
    // Rows are copied one at a time because the image pitch and the texture pitch can differ. Each
    // row is width * 4 bytes: a 48 x 48 image copies 192 bytes per row, whatever either pitch is.
    for (UINT row = 0; row < height; ++row)
        std::memcpy(static_cast<BYTE*>(level.pBits) + std::size_t(row) * std::size_t(level.Pitch),
                    static_cast<const BYTE*>(image.pBits) + std::size_t(row) * std::size_t(image.Pitch),
                    std::size_t(width) * 4);
    made->UnlockRect(0);
    *texture = made;
    return S_OK;
}

HRESULT Direct3DDevice9Imp::SetCursorProperties(UINT XHotSpot, UINT YHotSpot, IDirect3DSurface9* pCursorBitmap)
{
    // A null bitmap drops only the drawn texture and stores the hot spot, capped at 0x7FFFFFFF so
    // the LONG cast stays non-negative. Any host cursor, and mHardwareCursor, are left as they
    // are.
    if (!pCursorBitmap) {
        if (mCursorTexture)
            Com_Release(mCursorTexture);
        mCursorTexture = nullptr;
        mCursorHotSpot = {LONG(std::min<UINT>(XHotSpot, 0x7FFFFFFF)), LONG(std::min<UINT>(YHotSpot, 0x7FFFFFFF))};
        return S_OK;
    }
    D3DSURFACE_DESC desc;
    if (pCursorBitmap->GetDesc(&desc) != S_OK)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "SetCursorProperties: the image has no description");
    // With no screen render target the description stays zeroed, so any image with a nonzero width
    // fails the size check below.
    D3DSURFACE_DESC back = {};
    if (mScreenRenderTarget)
        mScreenRenderTarget->GetDesc(&back);
    // For example, a 32 x 32 image with hot spot (32, 0) is refused, because each hot-spot
    // coordinate must be below the matching image size.
    if (desc.Format != D3DFMT_A8R8G8B8 || desc.Width > back.Width || desc.Height > back.Height ||
        XHotSpot >= desc.Width || YHotSpot >= desc.Height)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING,
                           "SetCursorProperties: a %ux%u %s image with hot spot (%u, %u) refused (the back buffer is "
                           "%ux%u; the image is to be A8R8G8B8, no larger, the hot spot inside it)",
                           desc.Width, desc.Height, Qin_Int_GetD3DFormatName(desc.Format), XHotSpot, YHotSpot,
                           back.Width, back.Height);
    D3DLOCKED_RECT image;
    if (pCursorBitmap->LockRect(&image, nullptr, D3DLOCK_READONLY) != S_OK)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "SetCursorProperties: the image cannot be locked");

    // Only exactly 32 x 32 becomes a host cursor; 32 x 16 or 64 x 64 is copied into a texture and
    // drawn.
    bool host = desc.Width == kHostCursorSize && desc.Height == kHostCursorSize;
    Qin_Cursor* cursor = nullptr;
    IDirect3DTexture9* texture = nullptr;
    HRESULT result = S_OK;
    if (host) {
        cursor = new Qin_Cursor;
        if (!cursor || !cursor->CreateFromARGBData(image.pBits, UINT(image.Pitch), desc.Width, desc.Height, XHotSpot,
                                                   YHotSpot)) {
            delete cursor;
            cursor = nullptr;
            result = D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING,
                                 "SetCursorProperties: no host cursor can be made of the image");
        }
    } else {
        result = MakeCursorTexture(image, desc.Width, desc.Height, &texture);
    }
    // The image is unlocked on both the success and the failure path, before any result is
    // returned.
    pCursorBitmap->UnlockRect();
    if (result != S_OK)
        return result;

    // The old images go only once the new one exists. A host cursor leaves mCursorTexture null, so
    // DrawCursorIntoView draws nothing.
    if (mCursorTexture)
        Com_Release(mCursorTexture);
    mCursorTexture = texture;
    // The host cursor the device made before may be on show on the main
    // thread: it goes there, after its last use.
    Qin_Cursor* previous = mCursor;
    mCursor = cursor;
    // The new host cursor is shown at once when the cursor is visible, or when ShowCursor has not
    // taken over the pointer.
    if (host) {
        // A device cursor the game hid stays hidden until ShowCursor.
        if (mCursorVisible || !mCursorDrivesPointer)
            Qin_SetCursor(cursor);
    } else if (previous && Cursor_Current() == previous) {
        // One device cursor at a time: the drawn one replaces the host one.
        Qin_SetCursor(nullptr);
    }
    // The previous cursor is destroyed only after Qin_SetCursor has moved away from it.
    if (previous)
        Cursor_Destroy(previous);
    // This flag chooses the path that ShowCursor, SetCursorPosition and DrawCursorIntoView take.
    mHardwareCursor = host;
    mCursorHotSpot = {LONG(XHotSpot), LONG(YHotSpot)};
    return S_OK;
}

// Only stores the position. DrawCursorIntoView places a drawn cursor from it, and nothing here
// moves a host cursor.
void Direct3DDevice9Imp::SetCursorPosition(int X, int Y, DWORD Flags)
{
    mCursorPosition = {X, Y};
    if ((Flags & kCursorImmediateUpdate) && !mHardwareCursor)
        Qin_Log(QIN_LOG_WARNING, "Flag D3DCURSOR_IMMEDIATE_UPDATE with device->SetCursorPosition() unhandled! Qin "
                                 "will update cursor position only on Present().");
}

BOOL Direct3DDevice9Imp::ShowCursor(BOOL bShow)
{
    // The return value is the visibility before the call. When the host pointer can be read, the
    // position is refreshed from it, so a drawn cursor reappears where the pointer is.
    bool was = mCursorVisible;
    POINT pointer;
    if (Qin_GetCursorPos(&pointer))
        mCursorPosition = pointer;
    // With neither a host cursor nor a texture, visibility is unchanged, but the earlier state is
    // still returned.
    if (mHardwareCursor) {
        mCursorVisible = bShow != FALSE_;
        mCursorDrivesPointer = true;
        Qin_Int_SetCursor_DirectXDriven(mCursorVisible);
        Qin_SetCursor(mCursorVisible ? mCursor : nullptr);
    } else if (mCursorTexture) {
        mCursorVisible = bShow != FALSE_;
    }
    return was ? TRUE_ : FALSE_;
}

// Leaves both members null, so a second call does nothing.
void Direct3DDevice9Imp::ReleaseCursorImages()
{
    if (mCursorTexture)
        Com_Release(mCursorTexture);
    mCursorTexture = nullptr;
    if (mCursor)
        Cursor_Destroy(mCursor);
    mCursor = nullptr;
}

// Over the picture DrawPictureIntoView left in the view: the part of the
// cursor inside the back buffer, scaled as the picture is.
void Direct3DDevice9Imp::DrawCursorIntoView(OpenGLContextCache* cache)
{
    // Draws nothing when the cursor is hidden, drawn by the host, has no texture, or the back
    // buffer is empty.
    if (!mCursorVisible || mHardwareCursor || !mCursorTexture || mBackbufferWidth <= 0 || mBackbufferHeight <= 0)
        return;
    D3DSURFACE_DESC desc;
    if (mCursorTexture->GetLevelDesc(0, &desc) != S_OK)
        return;
    const std::int64_t width = mBackbufferWidth;
    const std::int64_t height = mBackbufferHeight;
    // Position (100, 50), hot spot (4, 4) and a 48 x 48 texture on a 640 x 480 back buffer give a
    // left of 96 and a top of 46, fully shown. At (630, 5) with hot spot (0, 0), the right edge is
    // clipped to 640, so only 10 columns are drawn. The 64-bit arithmetic keeps extreme int
    // positions from overflowing.
    const std::int64_t left = std::int64_t(mCursorPosition.x) - mCursorHotSpot.x;
    const std::int64_t top = std::int64_t(mCursorPosition.y) - mCursorHotSpot.y;
    const std::int64_t shownLeft = std::max<std::int64_t>(left, 0);
    const std::int64_t shownTop = std::max<std::int64_t>(top, 0);
    const std::int64_t shownRight = std::min<std::int64_t>(left + desc.Width, width);
    const std::int64_t shownBottom = std::min<std::int64_t>(top + desc.Height, height);
    if (shownLeft >= shownRight || shownTop >= shownBottom)
        return;

    // If the texture's OpenGL copy cannot be brought up to date, the cursor is skipped for this
    // frame.
    Direct3DBaseTexture9Imp* base = BaseTexture_Imp(mCursorTexture);
    if (!base || !base->EnsureOpenGLObjectDataIsCurrent(0, false))
        return;
    OpenGLTexture* texture = base->Copy(0);
    if (!texture)
        return;
    cache->glBindTextureStage(GL_TEXTURE0, texture->Target(), texture->Name());
    D3DSamplerState sampler = {};
    sampler.WrapS = sampler.WrapT = sampler.WrapR = GL_CLAMP_TO_EDGE;
    sampler.MinFilter = sampler.MagFilter = GL_NEAREST;
    sampler.MaxAnisotropy = 1;
    sampler.MinLod = -1000.0f;
    // The clamp and nearest-filter parameters are sent only when they differ from the texture's
    // current ones.
    if (!texture->ParametersMatch(sampler))
        texture->UpdateTextureParametersInOpenGL(cache, sampler);

    // Back-buffer pixels to the view's, y up.
    host::Point origin = mD3DView->ConvertToContent(host::Point{0, 0});
    host::Rect picture = PictureRectInView();
    // Maps a back-buffer x across the picture's width. With a 640-wide back buffer and a 1280-wide
    // picture at left 0, x = 96 becomes 192.
    auto viewX = [&](std::int64_t x) {
        return LONG(std::lround(origin.x + picture.Left() + double(x) * picture.Width() / double(width)));
    };
    // Flips y: back-buffer row 0 maps to picture.Bottom() plus the picture's height, and row
    // height maps to picture.Bottom(). With height 480 and a 960-high picture whose bottom is 0,
    // row 46 becomes 868.
    auto viewY = [&](std::int64_t y) {
        return LONG(std::lround(origin.y + picture.Bottom() + double(height - y) * picture.Height() / double(height)));
    };
    RECT source = {LONG(shownLeft - left), LONG(shownTop - top), LONG(shownRight - left), LONG(shownBottom - top)};
    // Because of the flip, shownBottom gives dest.top and shownTop gives dest.bottom, so that top
    // stays below bottom in view coordinates.
    RECT dest = {viewX(shownLeft), viewY(shownBottom), viewX(shownRight), viewY(shownTop)};
    // Returns when rounding collapses the rect to zero width or height.
    if (dest.left >= dest.right || dest.top >= dest.bottom)
        return;
    // Straight alpha blending lays the cursor's translucent pixels over the picture.
    DeviceGL::SetBlend(cache, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD,
                       GL_FUNC_ADD);
    DrawQuad(cache, nullptr, source, dest, int(desc.Width), int(desc.Height), false, true);
}
