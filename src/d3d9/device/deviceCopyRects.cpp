// Direct3D 8's CopyRects: unscaled rectangles between two surfaces of one
// format, without Direct3D 9's pool rules. Each pair of surface kinds
// takes one road (through system copies, an upload into a texture level,
// OpenGL to OpenGL, OpenGL back into system memory); a pair no road joins
// is refused rather than answered with nothing copied.
#include "d3d9/device/direct3ddevice9.h"

#include "common/logging.h"
#include "common/runtimeAllocation.h"
#include "d3d9/refusal.h"
#include "d3d9/resources/surfaceContainer.h"
#include "d3d9/resources/surfaceWrapper.h"

#include <cstdint>
#include <vector>

namespace {

bool Failed(HRESULT result)
{
    return result < 0;
}

enum class CopyRoad { None, Memory, Upload, TextureToTexture, Window, ReadBack };

// A checked rectangle of the source and where it goes.
struct CopyMove {
    RECT from;
    RECT to;
};

CopyRoad RoadBetween(const Direct3DSurface9Imp& source, const Direct3DSurface9Imp& dest)
{
    SurfaceKind from = source.Kind();
    SurfaceKind to = dest.Kind();
    bool sourceDefault = source.Desc().Pool == D3DPOOL_DEFAULT;
    bool destDefault = dest.Desc().Pool == D3DPOOL_DEFAULT;
    // A screenshot: the window, a render target or a default-pool level
    // read back into a plain surface.
    bool heldByOpenGL = from == SurfaceKind::Screen || (from == SurfaceKind::Renderbuffer && sourceDefault) ||
                        (from == SurfaceKind::TextureLevel && sourceDefault);
    if (heldByOpenGL && to == SurfaceKind::Plain)
        return CopyRoad::ReadBack;
    if (from == SurfaceKind::Screen)
        return to == SurfaceKind::TextureLevel ? CopyRoad::Window : CopyRoad::None;
    if (to == SurfaceKind::Screen)
        return CopyRoad::None;
    // The back buffer is a renderbuffer as often as the window itself.
    if (from == SurfaceKind::Renderbuffer && sourceDefault)
        return to == SurfaceKind::TextureLevel ? CopyRoad::Window : CopyRoad::None;
    if (from == SurfaceKind::TextureLevel && sourceDefault)
        return to == SurfaceKind::TextureLevel ? CopyRoad::TextureToTexture : CopyRoad::None;
    // The source is a system copy from here on.
    if (to == SurfaceKind::TextureLevel)
        return CopyRoad::Upload;
    if (to == SurfaceKind::Renderbuffer && destDefault)
        return CopyRoad::None;
    return CopyRoad::Memory;
}

// Level 0 of a texture keeps the rectangles UpdateTexture is to move.
void MarkLevelZeroDirty(Direct3DSurface9Imp& dest, const RECT& rect)
{
    SurfaceContainer* container = dest.Container();
    if (!container || dest.Level() != 0)
        return;
    int face = container->Type() == D3DRTYPE_CUBETEXTURE ? int(dest.GLTarget() - GL_TEXTURE_CUBE_MAP_POSITIVE_X) : 0;
    container->AddDirtyRect(face, &rect);
}

} // namespace

HRESULT Direct3DDevice9Imp::DirectX8_CopyRects(IDirect3DSurface9* pSource, const RECT* sourceRects, UINT count,
                                               IDirect3DSurface9* pDest, const POINT* destPoints)
{
    if (!pSource || !pDest || pSource == pDest)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "CopyRects needs two different surfaces");
    Direct3DSurface9Imp& source = Direct3DSurface9_Imp(pSource);
    Direct3DSurface9Imp& dest = Direct3DSurface9_Imp(pDest);
    const D3DSURFACE_DESC& from = source.Desc();
    const D3DSURFACE_DESC& to = dest.Desc();
    if (source.IsLocked() || dest.IsLocked() || source.IsDepth() || source.IsStencil() || dest.IsDepth() ||
        dest.IsStencil() || from.Format != to.Format)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING,
                           "CopyRects between locked, depth-stencil or differently formatted surfaces");
    RECT whole = {0, 0, LONG(from.Width), LONG(from.Height)};
    if (!sourceRects) {
        sourceRects = &whole;
        count = 1;
    }
    if (!sourceRects || count == 0)
        return S_OK;

    // Each rectangle and point is read from the game's arrays once, into
    // the runtime's own list, as it passes its checks: the copies move what
    // was checked, whatever a game thread writes to the arrays meanwhile.
    // The list grows with the rectangles that pass, not by the game's
    // count, so a count past any array is refused at its first bad entry.
    std::vector<CopyMove> moves;
    for (UINT i = 0; i < count; ++i) {
        const RECT rect = sourceRects[i];
        const POINT at = destPoints ? destPoints[i] : POINT{rect.left, rect.top};
        if (rect.left < 0 || rect.top < 0 || rect.left >= rect.right || rect.top >= rect.bottom ||
            rect.right > LONG(from.Width) || rect.bottom > LONG(from.Height))
            return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "CopyRects: rectangle %u lies outside the source",
                               i);
        std::int64_t right = std::int64_t(at.x) + (rect.right - rect.left);
        std::int64_t bottom = std::int64_t(at.y) + (rect.bottom - rect.top);
        if (at.x < 0 || at.y < 0 || right > std::int64_t(to.Width) || bottom > std::int64_t(to.Height))
            return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING,
                               "CopyRects: rectangle %u falls outside the destination", i);
        if (!RuntimeAllocation_Try([&] { moves.push_back({rect, {at.x, at.y, LONG(right), LONG(bottom)}}); }))
            return D3D9_Refuse(E_OUTOFMEMORY, QIN_LOG_ERROR, "CopyRects: no memory for rectangle %u", i);
    }

    CopyRoad road = RoadBetween(source, dest);
    if (road == CopyRoad::None)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING,
                           "CopyRects: no road from surface kind %d (pool %u) to kind %d (pool %u)",
                           int(source.Kind()), unsigned(from.Pool), int(dest.Kind()), unsigned(to.Pool));
    for (const CopyMove& move : moves) {
        HRESULT result = S_OK;
        switch (road) {
        case CopyRoad::Memory: result = source.TransferToDifferentSurface(dest, move.from, move.to); break;
        case CopyRoad::Upload:
            result = source.TransferToOpenGLTextureInDifferentSurface(dest, move.from, move.to);
            break;
        // A framebuffer blit reads the window too, resolving a multisampled
        // back buffer first.
        case CopyRoad::TextureToTexture:
        case CopyRoad::Window:
            result = TransferOnGPU(source, move.from, dest, move.to, D3DTEXF_POINT);
            break;
        case CopyRoad::ReadBack: result = ReadBackRect(source, move.from, dest, move.to); break;
        case CopyRoad::None: break;
        }
        if (Failed(result))
            return result;
        if (road != CopyRoad::Memory && road != CopyRoad::ReadBack)
            MarkLevelZeroDirty(dest, move.to);
    }
    return S_OK;
}

// The rectangle goes through a render-target texture of its size (which
// also resolves a multisampled source and reads the window), then back
// as GetRenderTargetData reads any target, then into place in memory.
HRESULT Direct3DDevice9Imp::ReadBackRect(Direct3DSurface9Imp& source, const RECT& sourceRect,
                                         Direct3DSurface9Imp& dest, const RECT& destRect)
{
    UINT width = UINT(sourceRect.right - sourceRect.left);
    UINT height = UINT(sourceRect.bottom - sourceRect.top);
    D3DFORMAT format = source.Desc().Format;
    IDirect3DTexture9* texture = nullptr;
    IDirect3DSurface9* level = nullptr;
    HRESULT result = CreateTransferTexture(width, height, format, D3DUSAGE_RENDERTARGET, &texture, &level);
    if (result != S_OK)
        return result;
    RECT whole = {0, 0, LONG(width), LONG(height)};
    IDirect3DSurface9* memory = nullptr;
    result = TransferOnGPU(source, sourceRect, Direct3DSurface9_Imp(level), whole, D3DTEXF_POINT);
    if (result == S_OK && CreateOffscreenPlainSurface(width, height, format, D3DPOOL_SYSTEMMEM, &memory, nullptr) != S_OK)
        result = D3D9_Refuse(D3DERR_OUTOFVIDEOMEMORY, QIN_LOG_ERROR,
                             "CopyRects: no %ux%u system-memory surface to read back into", width, height);
    if (result == S_OK)
        result = GetRenderTargetData(level, memory);
    if (result == S_OK)
        result = Direct3DSurface9_Imp(memory).TransferToDifferentSurface(dest, whole, destRect);
    if (memory)
        Com_Release(memory);
    Com_Release(level);
    Com_Release(texture);
    return result;
}
