// The surfaces the device makes for the game (render targets, depth-stencil
// surfaces, plain surfaces in system memory), the read-back of a render
// target into system memory, and vertex declarations.
#include "d3d9/device/direct3ddevice9.h"

#include "common/logging.h"
#include "d3d9/device/deviceGLState.h"
#include "d3d9/direct3dvertexdeclaration9.h"
#include "d3d9/formats/formatNames.h"
#include "d3d9/refusal.h"
#include "d3d9/resources/surfaceWrapper.h"

HRESULT Direct3DDevice9Imp::CreateRenderTarget(UINT Width, UINT Height, D3DFORMAT Format,
                                               D3DMULTISAMPLE_TYPE MultiSample, DWORD MultisampleQuality,
                                               BOOL Lockable, IDirect3DSurface9** ppSurface, HANDLE* pSharedHandle)
{
    // The out pointer is nulled before any other check, so every later failure returns with it
    // null.
    if (!ppSurface)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "CreateRenderTarget without an out pointer");
    *ppSurface = nullptr;
    if (pSharedHandle)
        Qin_Log(QIN_LOG_WARNING, "Non-zero pSharedHandle in CreateRenderTarget()!");
    // A lockable target is the level of a hidden one-level texture.
    if (Lockable) {
        // Multisampling is refused for lockable targets because they are built as texture levels.
        if (MultiSample != D3DMULTISAMPLE_NONE || MultisampleQuality != 0)
            return D3D9_Refuse(D3DERR_NOTAVAILABLE, QIN_LOG_WARNING,
                               "CreateRenderTarget: a lockable target cannot be multisampled");
        // A lockable target becomes a standalone texture level with render-target and dynamic
        // usage; any failure is reported as D3DERR_NOTAVAILABLE.
        if (CreateStandaloneLevel(Width, Height, D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC, Format, ppSurface) !=
            S_OK)
            return D3D9_Refuse(D3DERR_NOTAVAILABLE, QIN_LOG_WARNING,
                               "CreateRenderTarget: no lockable %ux%u target of format %s", Width, Height,
                               Qin_Int_GetD3DFormatName(Format));
        return S_OK;
    }
    // A non-lockable target becomes a renderbuffer surface, where false marks it as colour rather
    // than depth.
    return CreateRenderbufferSurface(Width, Height, Format, MultiSample, MultisampleQuality, false, ppSurface,
                                     "CreateRenderTarget");
}

HRESULT Direct3DDevice9Imp::CreateDepthStencilSurface(UINT Width, UINT Height, D3DFORMAT Format,
                                                      D3DMULTISAMPLE_TYPE MultiSample, DWORD MultisampleQuality,
                                                      BOOL Discard, IDirect3DSurface9** ppSurface,
                                                      HANDLE* pSharedHandle)
{
    if (!ppSurface)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "CreateDepthStencilSurface without an out pointer");
    *ppSurface = nullptr;
    if (pSharedHandle)
        Qin_Log(QIN_LOG_WARNING, "Non-zero pSharedHandle in CreateDepthStencilSurface()!");
    // Only the listed depth and stencil formats pass, and they reach the shared renderbuffer path
    // with the depth flag set.
    switch (Format) {
    case D3DFMT_D32:
    case D3DFMT_D15S1:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4:
    case D3DFMT_D16:
    case D3DFMT_D24FS8:
    case D3DFMT_RAWZ:
    case D3DFMT_INTZ:
    case D3DFMT_DF16:
    case D3DFMT_DF24: break;
    default:
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "CreateDepthStencilSurface with format %s",
                           Qin_Int_GetD3DFormatName(Format));
    }
    (void)Discard;
    return CreateRenderbufferSurface(Width, Height, Format, MultiSample, MultisampleQuality, true, ppSurface,
                                     "CreateDepthStencilSurface");
}

HRESULT Direct3DDevice9Imp::CreateOffscreenPlainSurface(UINT Width, UINT Height, D3DFORMAT Format, D3DPOOL Pool,
                                                        IDirect3DSurface9** ppSurface, HANDLE*)
{
    if (!ppSurface)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "CreateOffscreenPlainSurface without an out pointer");
    *ppSurface = nullptr;
    // Default-pool plain surfaces are built as standalone dynamic texture levels, like lockable
    // render targets.
    if (Pool == D3DPOOL_DEFAULT) {
        if (CreateStandaloneLevel(Width, Height, D3DUSAGE_DYNAMIC, Format, ppSurface) != S_OK)
            return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING,
                               "CreateOffscreenPlainSurface: no %ux%u surface of format %s in D3DPOOL_DEFAULT", Width,
                               Height, Qin_Int_GetD3DFormatName(Format));
        return S_OK;
    }
    // Beyond the default pool, only system memory and scratch are accepted; D3DPOOL_MANAGED, for
    // example, is refused.
    if (Pool != D3DPOOL_SYSTEMMEM && Pool != D3DPOOL_SCRATCH)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "CreateOffscreenPlainSurface in pool %u",
                           unsigned(Pool));
    Direct3DSurface9* wrapper = new Direct3DSurface9();
    if (!wrapper)
        return D3D9_Refuse(E_OUTOFMEMORY, QIN_LOG_ERROR, "CreateOffscreenPlainSurface: no memory for the surface");
    HRESULT result =
        wrapper->GetImplementation().InitializeForPlainSurface(ResourceDeviceOf(), Width, Height, Format, Pool);
    // Release drops the only reference on a failed initialization, and the initializer's own error
    // code is returned.
    if (result != S_OK) {
        wrapper->Release();
        return result;
    }
    *ppSurface = wrapper;
    return S_OK;
}

// The render target's pixels, rows from the top as on every target, read
// straight from its framebuffer object into the system copy.
HRESULT Direct3DDevice9Imp::GetRenderTargetData(IDirect3DSurface9* pRenderTarget, IDirect3DSurface9* pDestSurface)
{
    Direct3DSurface9Imp* source = pRenderTarget ? &Direct3DSurface9_Imp(pRenderTarget) : nullptr;
    Direct3DSurface9Imp* dest = pDestSurface ? &Direct3DSurface9_Imp(pDestSurface) : nullptr;
    if (!source || !dest)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "GetRenderTargetData without both surfaces");
    const D3DSURFACE_DESC& from = source->Desc();
    const D3DSURFACE_DESC& to = dest->Desc();
    // The source must be a default-pool render target with a real format, and the destination a
    // system-memory surface of the same size and format.
    if (from.Format == D3DFMT_NULL || from.Pool != D3DPOOL_DEFAULT || !(from.Usage & D3DUSAGE_RENDERTARGET) ||
        to.Pool != D3DPOOL_SYSTEMMEM || from.Width != to.Width || from.Height != to.Height || from.Format != to.Format)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING,
                           "GetRenderTargetData from %ux%u %s (pool %u) into %ux%u %s (pool %u) refused", from.Width,
                           from.Height, Qin_Int_GetD3DFormatName(from.Format), unsigned(from.Pool), to.Width,
                           to.Height, Qin_Int_GetD3DFormatName(to.Format), unsigned(to.Pool));
    if (source->SamplesPerPixel() >= 2)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "GetRenderTargetData from a multisampled target");
    // The game may be reading or writing the locked bytes.
    if (dest->IsLocked())
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "GetRenderTargetData into a locked surface");
    OpenGLFormatInfo info;
    OpenGLFormatContext context{mCaps.core, true, true};
    // Compressed formats are refused because a single ReadPixels call cannot fill them.
    if (!GetOpenGLInfo(to.Format, false, context, &info) || info.compressed)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "GetRenderTargetData into format %s refused",
                           Qin_Int_GetD3DFormatName(to.Format));
    OpenGLContextCache* cache = mContexts ? mContexts->GetContextCacheForThisThread() : nullptr;
    FramebufferAttachment attachment = source->Attachment();
    if (!cache || (source->Kind() != SurfaceKind::Renderbuffer && source->Kind() != SurfaceKind::TextureLevel))
        return D3D9_Refuse(D3DERR_DRIVERINTERNALERROR, QIN_LOG_ERROR,
                           "GetRenderTargetData: no OpenGL context or target to read");
    D3DLOCKED_RECT locked;
    // Discard is used since the whole surface is overwritten.
    HRESULT lockResult = dest->LockRect(&locked, nullptr, D3DLOCK_DISCARD);
    if (lockResult != S_OK)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING,
                           "GetRenderTargetData: the destination cannot be locked (0x%08X)", unsigned(lockResult));
    source->EnsureOpenGLObjectDataIsCurrent(0);
    const FramebufferAttachment* colors[4] = {&attachment, nullptr, nullptr, nullptr};
    // Binds a framebuffer with the source as its only colour attachment and reads from attachment
    // 0.
    cache->Framebuffers().GetFramebuffer(colors, nullptr, nullptr, nullptr);
    cache->SetReadBuffer(GL_COLOR_ATTACHMENT0);
    // Unbinding the pack buffer makes ReadPixels write to the client pointer pBits.
    cache->glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    const D3DGLFunctions& gl = cache->GL();
    // Errors left by earlier calls are not this read-back's.
    D3DGL_DrainErrors(gl);
    // The pack alignment follows the pitch: an odd pitch gives 1, a pitch of 2 mod 4 gives 2 (e.g.
    // 6 gives 2), and anything else gives 4 (e.g. 1024). Rows are assumed tightly packed at the
    // given width.
    GLint alignment = locked.Pitch % 2 ? 1 : locked.Pitch % 4 ? 2 : 4;
    if (alignment != 4)
        gl.PixelStorei(GL_PACK_ALIGNMENT, alignment);
    gl.ReadPixels(0, 0, GLsizei(from.Width), GLsizei(from.Height), info.format, info.type, locked.pBits);
    GLenum error = gl.GetError();
    // The alignment goes back to 4 so later pack operations see it as before.
    if (alignment != 4)
        gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    // The destination is unlocked before the error check, so a failed read never leaves it locked.
    dest->UnlockRect();
    if (error != GL_NO_ERROR)
        return D3D9_Refuse(D3DERR_DRIVERINTERNALERROR, QIN_LOG_ERROR,
                           "GetRenderTargetData: OpenGL refused the read-back of %ux%u %s (error 0x%04X)", from.Width,
                           from.Height, Qin_Int_GetD3DFormatName(from.Format), unsigned(error));
    return S_OK;
}

HRESULT Direct3DDevice9Imp::CreateVertexDeclaration(const D3DVERTEXELEMENT9* pVertexElements,
                                                    IDirect3DVertexDeclaration9** ppDecl)
{
    if (!ppDecl)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "CreateVertexDeclaration without an out pointer");
    *ppDecl = nullptr;
    Direct3DVertexDeclaration9* wrapper = new Direct3DVertexDeclaration9();
    if (!wrapper)
        return D3D9_Refuse(E_OUTOFMEMORY, QIN_LOG_ERROR, "CreateVertexDeclaration: no memory for the declaration");
    // Any initialization failure releases the new wrapper and returns its error code, leaving
    // *ppDecl null.
    HRESULT result = wrapper->GetImplementation().Initialize(ResourceDeviceOf(), pVertexElements);
    if (result != D3D_OK) {
        wrapper->Release();
        return result;
    }
    *ppDecl = reinterpret_cast<IDirect3DVertexDeclaration9*>(wrapper);
    return D3D_OK;
}
