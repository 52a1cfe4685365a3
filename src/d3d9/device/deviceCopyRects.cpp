// Direct3D 8's CopyRects: unscaled rectangles between two surfaces of one
// format, without Direct3D 9's pool rules. Each pair of surface kinds
// takes one road (through system copies, an upload into a texture level,
// OpenGL to OpenGL); pairs no road joins are accepted with nothing copied,
// as the game's Direct3D 8 expects of them.
#include "d3d9/device/direct3ddevice9.h"

#include "common/logging.h"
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

enum class CopyRoad { None, Memory, Upload, TextureToTexture, Window };

CopyRoad RoadBetween(const Direct3DSurface9Imp& source, const Direct3DSurface9Imp& dest)
{
    SurfaceKind from = source.Kind();
    SurfaceKind to = dest.Kind();
    bool sourceDefault = source.Desc().Pool == D3DPOOL_DEFAULT;
    bool destDefault = dest.Desc().Pool == D3DPOOL_DEFAULT;
    if (from == SurfaceKind::Screen)
        return to == SurfaceKind::TextureLevel ? CopyRoad::Window : CopyRoad::None;
    if (to == SurfaceKind::Screen)
        return CopyRoad::None;
    if (from == SurfaceKind::Renderbuffer && sourceDefault)
        return CopyRoad::None;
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

    std::vector<RECT> destRects(count);
    for (UINT i = 0; i < count; ++i) {
        const RECT& rect = sourceRects[i];
        if (rect.left < 0 || rect.top < 0 || rect.left >= rect.right || rect.top >= rect.bottom ||
            rect.right > LONG(from.Width) || rect.bottom > LONG(from.Height))
            return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "CopyRects: rectangle %u lies outside the source",
                               i);
        LONG x = destPoints ? destPoints[i].x : rect.left;
        LONG y = destPoints ? destPoints[i].y : rect.top;
        std::int64_t right = std::int64_t(x) + (rect.right - rect.left);
        std::int64_t bottom = std::int64_t(y) + (rect.bottom - rect.top);
        if (x < 0 || y < 0 || right > std::int64_t(to.Width) || bottom > std::int64_t(to.Height))
            return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING,
                               "CopyRects: rectangle %u falls outside the destination", i);
        destRects[i] = RECT{x, y, LONG(right), LONG(bottom)};
    }

    CopyRoad road = RoadBetween(source, dest);
    if (road == CopyRoad::None) {
        Qin_Log(QIN_LOG_INFO, "CopyRects from surface kind %d (pool %u) to kind %d (pool %u): nothing copied",
                int(source.Kind()), unsigned(from.Pool), int(dest.Kind()), unsigned(to.Pool));
        return S_OK;
    }
    for (UINT i = 0; i < count; ++i) {
        HRESULT result = S_OK;
        switch (road) {
        case CopyRoad::Memory: result = source.TransferToDifferentSurface(dest, sourceRects[i], destRects[i]); break;
        case CopyRoad::Upload:
            result = source.TransferToOpenGLTextureInDifferentSurface(dest, sourceRects[i], destRects[i]);
            break;
        case CopyRoad::TextureToTexture:
        case CopyRoad::Window:
            result = dest.TransferBetweenOpenGLTexturesInDifferentSurfaces(source, sourceRects[i], destRects[i]);
            break;
        case CopyRoad::None: break;
        }
        if (Failed(result))
            return result;
        if (road != CopyRoad::Memory)
            MarkLevelZeroDirty(dest, destRects[i]);
    }
    return S_OK;
}
