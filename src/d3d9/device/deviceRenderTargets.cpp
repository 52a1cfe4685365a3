// The render-target and depth-stencil slots, the scene brackets, the
// viewport and scissor rectangle, SetupRenderBuffers and Clear.
//
// Every target is a framebuffer object (the back buffer too), so a
// Direct3D rectangle maps to OpenGL without turning y over: Direct3D row 0
// is OpenGL row 0 on every target.
#include "d3d9/device/direct3ddevice9.h"

#include "common/logging.h"
#include "d3d9/console/openGlDebugFunctions.h"
#include "d3d9/device/deviceGLState.h"
#include "d3d9/device/stateBlock9.h"
#include "d3d9/refusal.h"
#include "d3d9/resources/surfaceWrapper.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

Direct3DSurface9Imp* Imp(IDirect3DSurface9* surface)
{
    // Maps a COM surface pointer to its implementation. A null pointer comes back as null, so
    // callers can test the result before they read Desc().
    return surface ? &Direct3DSurface9_Imp(surface) : nullptr;
}

// A rectangle whose right and bottom edges are exclusive. Empty() is true when the width or height
// is zero or negative, so a box turned inside out by clipping counts as empty.
struct Box {
    LONG left, top, right, bottom;
    bool Empty() const { return right <= left || bottom <= top; }
};

Box ViewportBox(const D3DVIEWPORT9& viewport)
{
    // Turns origin and size into edges. For example, X=10 and Width=100 give left 10 and right
    // 110.
    return Box{LONG(viewport.X), LONG(viewport.Y), LONG(viewport.X + viewport.Width),
               LONG(viewport.Y + viewport.Height)};
}

// A clear rectangle as much of it as lies in the viewport.
Box ClipToViewport(const D3DRECT& rect, const Box& view)
{
    // The intersection can come out inverted when the rectangle lies wholly outside the viewport.
    // For example, x1=200 and x2=300 against view 10..110 give left 200 and right 110, which
    // Empty() catches. Inside the view, x1=0 and x2=50 give 10..50.
    return Box{std::max(rect.x1, view.left), std::max(rect.y1, view.top), std::min(rect.x2, view.right),
               std::min(rect.y2, view.bottom)};
}

} // namespace

HRESULT Direct3DDevice9Imp::SetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9* pRenderTarget)
{
    // There are four slots, matching the four-entry loops over mRenderTargets elsewhere in this
    // file.
    if (RenderTargetIndex >= 4)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_ERROR,
                           "SetRenderTarget() called with RenderTargetIndex %d > 3. Handle it!!",
                           int(RenderTargetIndex));
    IDirect3DSurface9*& slot = mRenderTargets[RenderTargetIndex];
    // Setting the surface that is already bound returns before any reference-count change or
    // viewport reset.
    if (slot == pRenderTarget)
        return S_OK;
    // Slot 0 may be emptied only while mAllowNullRenderTarget0 is set, which Clear does around its
    // depth-only pass.
    if (RenderTargetIndex == 0 && !pRenderTarget && !mAllowNullRenderTarget0)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "SetRenderTarget(0, NULL): slot 0 is never empty");
    Direct3DSurface9Imp* surface = Imp(pRenderTarget);
    // The usage check comes before any reference change, so a refused call leaves the slot and
    // both reference counts as they were.
    if (surface && !(surface->Desc().Usage & D3DUSAGE_RENDERTARGET))
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING,
                           "SetRenderTarget(%u) with a surface that is no render target", RenderTargetIndex);
    if (pRenderTarget)
        Com_AddRef(pRenderTarget);
    if (slot)
        Com_Release(slot);
    slot = pRenderTarget;
    // Only a non-null surface in slot 0 moves the viewport and scissor rectangle. Binding to slots
    // 1 to 3, or emptying slot 0, leaves them untouched.
    if (RenderTargetIndex != 0 || !surface)
        return S_OK;
    // A new target 0 resets the viewport and scissor rectangle to its size.
    UINT width = surface->Desc().Width;
    UINT height = surface->Desc().Height;
    // A D3DFMT_NULL target takes its size from the bound depth-stencil surface. With none bound,
    // the viewport and scissor rectangle keep their old values.
    if (surface->Desc().Format == D3DFMT_NULL) {
        Direct3DSurface9Imp* depth = Imp(mCurrentDepthStencil);
        if (!depth)
            return S_OK;
        width = depth->Desc().Width;
        height = depth->Desc().Height;
    }
    UpdateViewportAndScissorDimensions(width, height);
    return S_OK;
}

void Direct3DDevice9Imp::UpdateViewportAndScissorDimensions(UINT width, UINT height)
{
    // MinZ and MaxZ are kept. For example, 800 by 600 gives viewport {0, 0, 800, 600} and scissor
    // rectangle {0, 0, 800, 600}.
    mDeviceState.Viewport.X = 0;
    mDeviceState.Viewport.Y = 0;
    mDeviceState.Viewport.Width = width;
    mDeviceState.Viewport.Height = height;
    UpdateViewportSizes();
    mDeviceState.ScissorRect = {0, 0, LONG(width), LONG(height)};
}

void Direct3DDevice9Imp::UpdateViewportSizes()
{
    // mViewportSizes is kept only on the OpenGL 3.2 core path.
    if (!UsingOpenGL32Core())
        return;
    const D3DVIEWPORT9& viewport = mDeviceState.Viewport;
    // The array holds the offset and the half size, with the height half negated. For example,
    // viewport 0, 0, 800, 600 gives {0, 0, 400, -300}.
    mViewportSizes[0] = float(viewport.X);
    mViewportSizes[1] = float(viewport.Y);
    mViewportSizes[2] = float(viewport.Width) * 0.5f;
    mViewportSizes[3] = float(viewport.Height) * -0.5f;
    // Counts each rewrite of mViewportSizes, so a reader can tell whether the values changed since
    // it last looked.
    ++mViewportSizesChangeCount;
}

// Setting the viewport it has already costs one comparison.
void Direct3DDevice9Imp::StoreViewport(const D3DVIEWPORT9& viewport)
{
    // The bytes of the whole struct are compared, MinZ and MaxZ included. An identical viewport
    // skips UpdateViewportSizes and does not bump the change counter.
    if (std::memcmp(&viewport, &mDeviceState.Viewport, sizeof viewport) == 0)
        return;
    mDeviceState.Viewport = viewport;
    UpdateViewportSizes();
}

HRESULT Direct3DDevice9Imp::GetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9** ppRenderTarget)
{
    if (RenderTargetIndex >= 4)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_ERROR,
                           "GetRenderTarget() called with RenderTargetIndex %u > 3. Handle it!!",
                           unsigned(RenderTargetIndex));
    if (!ppRenderTarget)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "GetRenderTarget without an out pointer");
    *ppRenderTarget = mRenderTargets[RenderTargetIndex];
    if (*ppRenderTarget)
        Com_AddRef(*ppRenderTarget);
    return S_OK;
}

HRESULT Direct3DDevice9Imp::SetDepthStencilSurface(IDirect3DSurface9* pNewZStencil)
{
    // Null is accepted and unbinds the depth-stencil surface. Setting the same surface returns at
    // once.
    if (mCurrentDepthStencil == pNewZStencil)
        return S_OK;
    Direct3DSurface9Imp* surface = Imp(pNewZStencil);
    if (surface && !(surface->Desc().Usage & D3DUSAGE_DEPTHSTENCIL))
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING,
                           "SetDepthStencilSurface with a surface that is no depth-stencil surface");
    if (pNewZStencil)
        Com_AddRef(pNewZStencil);
    if (mCurrentDepthStencil)
        Com_Release(mCurrentDepthStencil);
    mCurrentDepthStencil = pNewZStencil;
    Direct3DSurface9Imp* target = Imp(mRenderTargets[0]);
    // This mirrors SetRenderTarget: when target 0 is D3DFMT_NULL, the new depth-stencil surface
    // sizes the viewport and scissor rectangle. Unbinding leaves them alone.
    if (surface && target && target->Desc().Format == D3DFMT_NULL)
        UpdateViewportAndScissorDimensions(surface->Desc().Width, surface->Desc().Height);
    return S_OK;
}

HRESULT Direct3DDevice9Imp::GetDepthStencilSurface(IDirect3DSurface9** ppZStencilSurface)
{
    if (!ppZStencilSurface)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "GetDepthStencilSurface without an out pointer");
    *ppZStencilSurface = mCurrentDepthStencil;
    // The out pointer has already been set to null, so the caller sees null together with
    // D3DERR_NOTFOUND.
    if (!mCurrentDepthStencil)
        return D3D9_Refuse(D3DERR_NOTFOUND, QIN_LOG_DEBUG, "GetDepthStencilSurface: no depth-stencil surface is set");
    Com_AddRef(mCurrentDepthStencil);
    return S_OK;
}

HRESULT Direct3DDevice9Imp::BeginScene()
{
    // Scenes do not nest. mInScene pairs each BeginScene with one EndScene.
    if (mInScene)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "BeginScene inside a scene");
    mInScene = true;
    FrameRenderStart();
    return S_OK;
}

HRESULT Direct3DDevice9Imp::EndScene()
{
    if (!mInScene)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "EndScene without BeginScene");
    mInScene = false;
    // Each bound colour target and the depth-stencil surface are marked as having whole-surface
    // OpenGL data that is newer than before, so later reads see what the scene rendered.
    for (IDirect3DSurface9* target : mRenderTargets)
        if (Direct3DSurface9Imp* surface = Imp(target))
            surface->OpenGLObjectDataUpdated(true, nullptr, 0);
    if (Direct3DSurface9Imp* depth = Imp(mCurrentDepthStencil))
        depth->OpenGLObjectDataUpdated(true, nullptr, 0);
    FrameRenderEnd();
    return S_OK;
}

HRESULT Direct3DDevice9Imp::SetViewport(const D3DVIEWPORT9* pViewport)
{
    if (!pViewport)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "SetViewport without a viewport");
    // A recorded viewport is checked when the block is applied.
    if (mRecordingStateBlock)
        return Record(kRecordViewport, 0, 0, 0, pViewport);
    // The zero-area check applies only outside recording. The viewport is not checked against the
    // target's size.
    if (pViewport->Width == 0 || pViewport->Height == 0)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "SetViewport without a viewport or with no area");
    StoreViewport(*pViewport);
    return S_OK;
}

HRESULT Direct3DDevice9Imp::GetViewport(D3DVIEWPORT9* pViewport)
{
    if (!pViewport)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "GetViewport without a record");
    *pViewport = mDeviceState.Viewport;
    return S_OK;
}

HRESULT Direct3DDevice9Imp::SetScissorRect(const RECT* pRect)
{
    if (!pRect)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "SetScissorRect without a rectangle");
    // The rectangle is stored as given, with no check on edge order or bounds. During recording it
    // goes to the state block instead.
    if (mRecordingStateBlock)
        return Record(kRecordScissorRect, 0, 0, 0, pRect);
    mDeviceState.ScissorRect = *pRect;
    return S_OK;
}

HRESULT Direct3DDevice9Imp::GetScissorRect(RECT* pRect)
{
    if (!pRect)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "GetScissorRect without a record");
    *pRect = mDeviceState.ScissorRect;
    return S_OK;
}

bool Direct3DDevice9Imp::SetupRenderBuffers(OpenGLContextCache* cache, bool checkComplete, bool forDraw)
{
    const DWORD* states = mDeviceState.RenderStates;
    // A Clear (forDraw false) treats depth and stencil as in use whatever the render states say.
    // For a draw with ZENABLE 0 and ZWRITEENABLE 0, no depth attachment is made and the depth test
    // is switched off.
    bool depthInUse = states[D3DRS_ZENABLE] || states[D3DRS_ZWRITEENABLE] || !forDraw;
    bool stencilInUse = states[D3DRS_STENCILENABLE] || !forDraw;
    Direct3DSurface9Imp* targets[4];
    for (int i = 0; i < 4; ++i) {
        targets[i] = Imp(mRenderTargets[i]);
        // Each bound target's OpenGL data is brought up to date before it is attached. The
        // depth-stencil surface is updated only when it will be attached.
        if (targets[i])
            targets[i]->EnsureOpenGLObjectDataIsCurrent(0);
    }
    Direct3DSurface9Imp* depth = Imp(mCurrentDepthStencil);
    if (depth && (depthInUse || stencilInUse))
        depth->EnsureOpenGLObjectDataIsCurrent(0);

    if (depth && depthInUse) {
        // The test follows ZENABLE and the write mask follows ZWRITEENABLE. With ZENABLE 0 and
        // ZWRITEENABLE 1, the surface is attached but the test is off.
        DeviceGL::Enable(cache, GL_DEPTH_TEST, cache->mEnables.depthTest, states[D3DRS_ZENABLE] != 0);
        DeviceGL::SetDepthMask(cache, states[D3DRS_ZWRITEENABLE] != 0);
    } else {
        DeviceGL::Enable(cache, GL_DEPTH_TEST, cache->mEnables.depthTest, false);
        DeviceGL::SetDepthMask(cache, false);
    }
    if (depth && stencilInUse) {
        DeviceGL::SetStencilWriteMask(cache, states[D3DRS_STENCILWRITEMASK]);
        DeviceGL::Enable(cache, GL_STENCIL_TEST, cache->mEnables.stencilTest, states[D3DRS_STENCILENABLE] != 0);
    } else {
        DeviceGL::Enable(cache, GL_STENCIL_TEST, cache->mEnables.stencilTest, false);
    }
    FramebufferAttachment depthObject = depth ? depth->Attachment() : FramebufferAttachment{};
    // One attachment record serves both points. A combined depth-stencil surface is attached as
    // depth and as stencil, and IsDepth and IsStencil decide which points it gets.
    const FramebufferAttachment* depthAttachment = depth && depthInUse && depth->IsDepth() ? &depthObject : nullptr;
    const FramebufferAttachment* stencilAttachment =
        depth && stencilInUse && depth->IsStencil() ? &depthObject : nullptr;
    FramebufferAttachment colorObjects[4];

    bool complete = true;
    // With checkComplete false, complete stays true whatever the framebuffer cache finds.
    bool* completeFlag = checkComplete ? &complete : nullptr;
    const FramebufferAttachment* colors[4] = {};
    // The multiple-target path is taken when any of slots 1 to 3 is bound.
    if (targets[1] || targets[2] || targets[3]) {
        static const D3DRENDERSTATETYPE kWriteStates[4] = {D3DRS_COLORWRITEENABLE, D3DRS_COLORWRITEENABLE1,
                                                           D3DRS_COLORWRITEENABLE2, D3DRS_COLORWRITEENABLE3};
        DWORD chosen = 0;
        for (int i = 0; i < 4; ++i) {
            if (!targets[i])
                continue;
            // Only the four RGBA bits count. A target whose mask is 0 is left unattached, so
            // nothing is written to it.
            DWORD mask = states[kWriteStates[i]] & 0xF;
            if (!mask)
                continue;
            // The core profile sets a mask per target. Otherwise one mask serves all of them: the
            // first non-zero mask wins, and a later different one is logged and ignored. For
            // example, 0xF on target 0 and 0x7 on target 1 keep 0xF and log for index 1.
            if (cache->Core()) {
                cache->SetIndexedColorMask_OpenGL32(i, mask);
            } else if (!chosen) {
                chosen = mask;
            } else if (mask != chosen) {
                Qin_Log(QIN_LOG_ERROR, "Multiple render targets, and COLORWRITEENABLE%d settings for two render "
                                       "targets differ. OpenGL can't simulate it this way!", i);
            }
            colorObjects[i] = targets[i]->Attachment();
            colors[i] = &colorObjects[i];
        }
        if (!cache->Core())
            DeviceGL::SetColorMask(cache, chosen);
        cache->Framebuffers().GetFramebuffer(colors, depthAttachment, stencilAttachment, completeFlag);
    } else {
        // With a single target, target 0 is attached whatever its write mask is, and the mask
        // alone limits the writes.
        DeviceGL::SetColorMask(cache, states[D3DRS_COLORWRITEENABLE]);
        if (targets[0]) {
            colorObjects[0] = targets[0]->Attachment();
            colors[0] = &colorObjects[0];
            cache->Framebuffers().GetFramebuffer(colors, depthAttachment, stencilAttachment, completeFlag);
        } else if (depth) {
            // A framebuffer with depth or stencil and no colour attachment.
            cache->Framebuffers().GetFramebuffer(colors, depthAttachment, stencilAttachment, completeFlag);
        } else {
            // No framebuffer is requested, and complete stays true.
            Qin_Log(QIN_LOG_ERROR, "All render targets and depth stencil disabled, this doesn't make sense!");
        }
    }
    const D3DVIEWPORT9& viewport = mDeviceState.Viewport;
    // The viewport and depth range are applied on every call, so a viewport stored since the last
    // call reaches OpenGL here.
    SetViewportInOpenGL(cache, int(viewport.X), int(viewport.Y), int(viewport.Width), int(viewport.Height));
    DeviceGL::SetDepthRange(cache, viewport.MinZ, viewport.MaxZ);
    return complete;
}

// One glClear per rectangle, each clipped to the viewport; with no
// rectangles the viewport itself, as Direct3D clears.
void Direct3DDevice9Imp::ClearWithMask(OpenGLContextCache* cache, GLbitfield mask, DWORD count, const D3DRECT* rects,
                                       int width, int height)
{
    Box view = ViewportBox(mDeviceState.Viewport);
    // Each box is clamped to the target's size, and empty boxes are skipped. Scissoring is
    // switched on only for a partial box. For example, with an 800 by 600 target, rectangle {-10,
    // 20, 900, 300} in viewport {0, 0, 800, 600} becomes {0, 20, 800, 300}, which clears with
    // scissor box (0, 20) of size 800 by 280.
    auto clearBox = [&](Box box) {
        box.left = std::max<LONG>(box.left, 0);
        box.top = std::max<LONG>(box.top, 0);
        box.right = std::min<LONG>(box.right, width);
        box.bottom = std::min<LONG>(box.bottom, height);
        if (box.Empty())
            return;
        bool whole = box.left == 0 && box.top == 0 && box.right == width && box.bottom == height;
        DeviceGL::Enable(cache, GL_SCISSOR_TEST, cache->mEnables.scissorTest, !whole);
        if (!whole)
            DeviceGL::SetScissorBox(cache, box.left, box.top, box.right - box.left, box.bottom - box.top);
        cache->GL().Clear(mask);
    };
    // With no rectangles, the whole viewport is cleared.
    if (count == 0) {
        clearBox(view);
        return;
    }
    for (DWORD i = 0; i < count; ++i)
        clearBox(ClipToViewport(rects[i], view));
}

// The region of the bound targets a clear wrote, as a new OpenGL version
// of each: a lock or read-back after a Clear outside a scene sees it.
void Direct3DDevice9Imp::RecordClearWrites(DWORD count, const D3DRECT* rects, DWORD flags)
{
    Box view = ViewportBox(mDeviceState.Viewport);
    Box written = view;
    if (count) {
        // The box starts inverted, so the first non-empty rectangle sets it. If every rectangle is
        // empty, it stays inverted and record() returns early. For example, {10, 10, 50, 50} and
        // {100, 20, 200, 40} give {10, 10, 200, 50}. The union's bounding box is marked, even
        // where no rectangle reached.
        written = {view.right, view.bottom, view.left, view.top};
        for (DWORD i = 0; i < count; ++i) {
            Box box = ClipToViewport(rects[i], view);
            if (box.Empty())
                continue;
            written = {std::min(written.left, box.left), std::min(written.top, box.top),
                       std::max(written.right, box.right), std::max(written.bottom, box.bottom)};
        }
    }
    auto record = [&](Direct3DSurface9Imp* surface) {
        if (!surface)
            return;
        const D3DSURFACE_DESC& desc = surface->Desc();
        // The box is clamped per surface because bound surfaces can differ in size. Covering the
        // whole surface passes a null rectangle instead.
        RECT rect = {std::max<LONG>(written.left, 0), std::max<LONG>(written.top, 0),
                     std::min<LONG>(written.right, LONG(desc.Width)), std::min<LONG>(written.bottom, LONG(desc.Height))};
        if (rect.right <= rect.left || rect.bottom <= rect.top)
            return;
        bool full = rect.left == 0 && rect.top == 0 && rect.right == LONG(desc.Width) &&
                    rect.bottom == LONG(desc.Height);
        surface->OpenGLObjectDataUpdated(full, full ? nullptr : &rect, 0);
    };
    // Colour targets are marked only for a TARGET clear. The depth-stencil surface is marked for a
    // depth or stencil clear.
    if (flags & D3DCLEAR_TARGET)
        for (IDirect3DSurface9* target : mRenderTargets)
            record(Imp(target));
    if (flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL))
        record(Imp(mCurrentDepthStencil));
}

// The targets bound now, cleared in one pass per kind asked for.
bool Direct3DDevice9Imp::ClearAttachedTargets(OpenGLContextCache* cache, DWORD count, const D3DRECT* rects,
                                              DWORD flags, D3DCOLOR color, float z, DWORD stencil)
{
    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET) {
        // OpenGL clears honour the colour, depth and stencil write masks, so each is opened fully.
        // The next SetupRenderBuffers sets the colour and depth masks from the render states
        // again.
        DeviceGL::SetColorMask(cache, 0xF);
        // D3DCOLOR is packed ARGB. For example, 0xFF804020 gives red 0.502, green 0.251, blue
        // 0.125 and alpha 1.0.
        const float clearColor[4] = {float((color >> 16) & 0xFF) / 255.0f, float((color >> 8) & 0xFF) / 255.0f,
                                     float(color & 0xFF) / 255.0f, float((color >> 24) & 0xFF) / 255.0f};
        DeviceGL::SetClearColor(cache, clearColor);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_ZBUFFER) {
        DeviceGL::SetDepthMask(cache, true);
        DeviceGL::SetClearDepth(cache, z);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_STENCIL) {
        DeviceGL::SetStencilWriteMask(cache, ~GLuint(0));
        DeviceGL::SetClearStencil(cache, GLint(stencil));
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    // The clear area is sized by the first bound colour target, or by the depth-stencil surface
    // when no target is bound. This returns false, clearing nothing, when neither exists or no
    // kind was asked for.
    Direct3DSurface9Imp* sized = nullptr;
    for (IDirect3DSurface9* target : mRenderTargets)
        if (!sized && target)
            sized = Imp(target);
    if (!sized)
        sized = Imp(mCurrentDepthStencil);
    if (!sized || !mask)
        return false;
    ClearWithMask(cache, mask, count, rects, int(sized->Desc().Width), int(sized->Desc().Height));
    return true;
}

bool Direct3DDevice9Imp::BoundSurfacesCoverTheClearedTarget() const
{
    // Holds when no colour target is bound. Otherwise every bound colour target and the
    // depth-stencil surface must be at least as wide and as high as the first bound target. For
    // example, a 1024 by 768 target with an 800 by 600 depth-stencil surface fails, which sends
    // Clear down the split path.
    const Direct3DSurface9Imp* sized = nullptr;
    for (IDirect3DSurface9* target : mRenderTargets)
        if (!sized && target)
            sized = Imp(target);
    if (!sized)
        return true;
    auto covers = [&](IDirect3DSurface9* surface) {
        return !surface || (Imp(surface)->Desc().Width >= sized->Desc().Width &&
                            Imp(surface)->Desc().Height >= sized->Desc().Height);
    };
    for (IDirect3DSurface9* target : mRenderTargets)
        if (!covers(target))
            return false;
    return covers(mCurrentDepthStencil);
}

HRESULT Direct3DDevice9Imp::Clear(DWORD Count, const D3DRECT* pRects, DWORD Flags, D3DCOLOR Color, float Z,
                                  DWORD Stencil)
{
    // Count and pRects must be zero and null together, or both set.
    if ((Count == 0) != (pRects == nullptr))
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "Clear with %u rectangles at %p", Count,
                           static_cast<const void*>(pRects));
    if ((Flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !mCurrentDepthStencil)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING,
                           "Clear of depth or stencil without a depth-stencil surface");
    // Unknown flag bits are dropped. When none remain, the call succeeds without touching OpenGL.
    Flags &= D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL;
    if (!Flags)
        return S_OK;
    OpenGLContextCache* cache = mContexts ? mContexts->GetContextCacheForThisThread() : nullptr;
    if (!cache)
        return D3D9_Refuse(D3DERR_DRIVERINTERNALERROR, QIN_LOG_ERROR, "Clear: this thread has no OpenGL context");
    // These are saved because the slot changes below can reset the viewport and scissor rectangle.
    D3DVIEWPORT9 viewport = mDeviceState.Viewport;
    RECT scissor = mDeviceState.ScissorRect;

    // OpenGL clears only where all attachments overlap: a depth-stencil
    // surface smaller than the target (a game's offscreen target beside the
    // automatic depth-stencil surface after a Reset to a smaller size)
    // makes a complete framebuffer in which one pass would leave the rest
    // of the target as it was.
    if (SetupRenderBuffers(cache, true, false) && BoundSurfacesCoverTheClearedTarget()) {
        ClearAttachedTargets(cache, Count, pRects, Flags, Color, Z, Stencil);
    } else {
        // The targets together make no complete framebuffer, or one smaller
        // than the target: colour with the depth-stencil surface detached,
        // then depth and stencil with the colour targets detached.
        IDirect3DSurface9* saved[4];
        // Each bound surface gets an extra reference, because emptying a slot releases its surface
        // and could otherwise drop the last reference before it is bound again.
        for (int i = 0; i < 4; ++i) {
            saved[i] = mRenderTargets[i];
            if (saved[i])
                Com_AddRef(saved[i]);
        }
        IDirect3DSurface9* savedDepth = mCurrentDepthStencil;
        if (savedDepth)
            Com_AddRef(savedDepth);
        if ((Flags & D3DCLEAR_TARGET) && saved[0]) {
            // Unbinding the depth-stencil surface moves no viewport. Rebinding it can, when target
            // 0 is D3DFMT_NULL.
            SetDepthStencilSurface(nullptr);
            StoreViewport(viewport);
            SetupRenderBuffers(cache, false, false);
            ClearAttachedTargets(cache, Count, pRects, D3DCLEAR_TARGET, Color, Z, Stencil);
            SetDepthStencilSurface(savedDepth);
        }
        if ((Flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && savedDepth) {
            mAllowNullRenderTarget0 = true;
            // Emptying slot 0 leaves the viewport alone. Binding the saved target again resets the
            // viewport and scissor rectangle to its size, which the restores after the branch
            // undo.
            for (DWORD slot = 0; slot < 4; ++slot)
                SetRenderTarget(slot, nullptr);
            mAllowNullRenderTarget0 = false;
            StoreViewport(viewport);
            SetupRenderBuffers(cache, false, false);
            ClearAttachedTargets(cache, Count, pRects, Flags & ~D3DCLEAR_TARGET, Color, Z, Stencil);
            for (DWORD slot = 0; slot < 4; ++slot) {
                // The flag is needed here too, since slot 0 may have been empty before the Clear.
                mAllowNullRenderTarget0 = true;
                SetRenderTarget(slot, saved[slot]);
                mAllowNullRenderTarget0 = false;
            }
        }
        // These releases drop the extra references taken before the split passes.
        for (IDirect3DSurface9* surface : saved)
            if (surface)
                Com_Release(surface);
        if (savedDepth)
            Com_Release(savedDepth);
    }
    // The resets made by SetRenderTarget above do not outlive the Clear.
    StoreViewport(viewport);
    mDeviceState.ScissorRect = scissor;
    // The writes are recorded on the restored bindings, whichever path cleared.
    RecordClearWrites(Count, pRects, Flags);
    if (OpenGLDebug_EventsWanted()) {
        char text[160];
        // snprintf cuts the event text to fit the 160-byte buffer.
        std::snprintf(text, sizeof text, "Clear( %u rectangles, flags 0x%x, color 0x%08x, z %f, stencil %u )",
                      unsigned(Count), unsigned(Flags), unsigned(Color), double(Z), unsigned(Stencil));
        OpenGLDebugEvent(kOpenGLDebugEventClear, text);
    }
    return S_OK;
}
