// The capability record GetDeviceCaps answers: fixed values for what the
// runtime does, and what the OpenGL renderer decides (texture size, blend
// factor, mirrored addressing).
#include "d3d9/object/direct3d9.h"

#include "common/logging.h"
#include "d3d9/gl/glTable.h"
#include "d3d9/shaders/shaderData.h"

#include <mutex>

namespace {

// Claims the runtime cannot honour yet are left out of the record: two-sided
// stencil until the draw state applies the counter-clockwise stencil states,
// predication until the shader translator translates predicates, and the
// BLENDFACTORALPHA and BLENDTEXTUREALPHAPM stage operations while the
// fixed-function generator refuses them; sphere-map texture coordinates,
// which the generator does not make; a pure device and StretchRect
// filtering, which the device does not offer yet either.
constexpr DWORD kStencilCaps = 0x1FF & ~D3DSTENCILCAPS_TWOSIDED;
constexpr DWORD kTextureOpCaps = 0x03FEFFFF & ~(D3DTEXOPCAPS_BLENDFACTORALPHA | D3DTEXOPCAPS_BLENDTEXTUREALPHAPM);
constexpr DWORD kPureDevice = 0x00100000;
constexpr DWORD kCursorColor = 0x00000001;
// Perspective-correct, alpha, projected, cube, volume and mipmapped
// textures of any size (no power-of-two limits).
constexpr DWORD kTextureCaps = 0x00000001 | 0x00000004 | 0x00000400 | 0x00000800 | 0x00002000 | 0x00004000 |
                               0x00008000 | 0x00010000;
// Point and linear minification, magnification and mip filters: what the
// sampler states become.
constexpr DWORD kFilterCaps = 0x00000100 | 0x00000200 | 0x00010000 | 0x00020000 | 0x01000000 | 0x02000000;
constexpr DWORD kAnisotropicFilterCaps = 0x00000400 | 0x04000000;
constexpr DWORD kVertexTextureFilterCaps = 0x00000100 | 0x00000200 | 0x01000000 | 0x02000000;
// Texture coordinate generation, the seven material sources, directional
// and positional lights and the local viewer.
constexpr DWORD kVertexProcessingCaps = 0x01 | 0x02 | 0x08 | 0x10 | 0x20;
constexpr DWORD kVertexShader30 = 0xFFFE0300;
constexpr DWORD kPixelShader30 = 0xFFFF0300;
// Arbitrary swizzles, gradients, no dependent-read or texture-instruction
// limits.
constexpr DWORD kPixelShader20Caps = 0x01 | 0x02 | 0x08 | 0x10;

// The blend colour is core since OpenGL 1.4, as is mirrored repeat.
constexpr int kBlendColorVersion = 14;
constexpr int kMirroredRepeatVersion = 14;

void FillFixedCaps(D3DCAPS9& caps)
{
    caps = {};
    caps.Caps = 0x00020000;
    caps.Caps2 = 0x60020000;
    caps.Caps3 = 0x00000320;
    caps.PresentationIntervals = 0x80000001;
    // A colour cursor: a host cursor, or one Present draws.
    caps.CursorCaps = kCursorColor;
    caps.DevCaps = 0x001BBFF0 & ~kPureDevice;
    caps.PrimitiveMiscCaps = 0x000FCEF2;
    caps.RasterCaps = 0x07732191;
    caps.ZCmpCaps = 0xFF;
    caps.AlphaCmpCaps = 0xFF;
    caps.SrcBlendCaps = 0x1FFF;
    caps.DestBlendCaps = 0x1FFF;
    caps.ShadeCaps = 0x00084208;
    caps.TextureCaps = kTextureCaps;
    caps.TextureFilterCaps = kFilterCaps;
    caps.CubeTextureFilterCaps = kFilterCaps;
    caps.VolumeTextureFilterCaps = kFilterCaps;
    caps.TextureAddressCaps = 0x1D;
    caps.VolumeTextureAddressCaps = 0x1D;
    caps.LineCaps = 0x1F;
    caps.MaxTextureWidth = 8192;
    caps.MaxTextureHeight = 8192;
    caps.MaxVolumeExtent = 2048;
    caps.MaxTextureRepeat = 8192;
    caps.MaxTextureAspectRatio = 8192;
    caps.MaxAnisotropy = 1;
    caps.MaxVertexW = 1.0e10f;
    caps.GuardBandLeft = -1.0e8f;
    caps.GuardBandTop = -1.0e8f;
    caps.GuardBandRight = 1.0e8f;
    caps.GuardBandBottom = 1.0e8f;
    caps.ExtentsAdjust = 0.0f;
    caps.StencilCaps = kStencilCaps;
    caps.FVFCaps = 0x00180008;
    caps.TextureOpCaps = kTextureOpCaps;
    caps.MaxTextureBlendStages = 8;
    caps.MaxSimultaneousTextures = 8;
    caps.VertexProcessingCaps = kVertexProcessingCaps;
    caps.MaxActiveLights = 8;
    caps.MaxUserClipPlanes = 6;
    caps.MaxVertexBlendMatrices = 4;
    caps.MaxVertexBlendMatrixIndex = 0;
    caps.MaxPointSize = 8192.0f;
    caps.MaxPrimitiveCount = 0x7FFFFF;
    caps.MaxVertexIndex = 0xFFFFFF;
    caps.MaxStreams = 16;
    caps.MaxStreamStride = 255;
    caps.VertexShaderVersion = kVertexShader30;
    caps.MaxVertexShaderConst = 256;
    caps.PixelShaderVersion = kPixelShader30;
    caps.PixelShader1xMaxValue = 65504.0f;
    caps.DevCaps2 = 0x51;
    caps.MasterAdapterOrdinal = 0;
    caps.AdapterOrdinalInGroup = 0;
    caps.NumberOfAdaptersInGroup = 1;
    caps.DeclTypes = 0x30F;
    caps.NumSimultaneousRTs = 4;
    // StretchRect blits with POINT as nearest and LINEAR as linear, scaled down and up.
    caps.StretchRectFilterCaps = 0x03000300;
    caps.VS20Caps = {0, 24, 32, 4};
    caps.PS20Caps = {kPixelShader20Caps, 24, 32, 4, 512};
    caps.VertexTextureFilterCaps = kVertexTextureFilterCaps;
    caps.MaxVShaderInstructionsExecuted = 65535;
    caps.MaxPShaderInstructionsExecuted = 65535;
    caps.MaxVertexShader30InstructionSlots = 512;
    caps.MaxPixelShader30InstructionSlots = 512;
}

// Built by the first call that can build it, under the lock: games ask from
// their loader threads too.
std::mutex sCapsLock;
bool sCapsBuilt = false;
D3DCAPS9 sCaps;

bool BuildCaps(D3DCAPS9& caps)
{
    const D3DGLProfile* gl = D3DGL_Profile(PixelFormats_PreferredProfile());
    if (!gl)
        return false;
    const D3DGLCapabilities& renderer = gl->capabilities;
    FillFixedCaps(caps);
    // Mesa's software rasterisers count as hardware.
    caps.DeviceType = host::PixelFormat::Create({}) ? D3DDEVTYPE_HAL : D3DDEVTYPE_SW;
    if (renderer.version >= kBlendColorVersion) {
        caps.SrcBlendCaps |= D3DPBLENDCAPS_BLENDFACTOR;
        caps.DestBlendCaps |= D3DPBLENDCAPS_BLENDFACTOR;
    } else {
        Qin_Log(QIN_LOG_INFO, "This graphics card has no blend colour (OpenGL %s), and thus may not simulate "
                              "BLENDFACTOR!",
                renderer.versionText.c_str());
    }
    DWORD mirror = 0;
    if (renderer.version >= kMirroredRepeatVersion)
        mirror |= D3DPTADDRESSCAPS_MIRROR;
    if (renderer.mirrorOnce)
        mirror |= D3DPTADDRESSCAPS_MIRRORONCE;
    else
        Qin_Log(QIN_LOG_INFO, "This graphics card has no mirror-once OpenGL extension support, and thus may not "
                              "simulate the MIRRORONCE sampling mode!");
    caps.TextureAddressCaps |= mirror;
    if (renderer.anisotropicFiltering) {
        caps.TextureFilterCaps |= kAnisotropicFilterCaps;
        caps.MaxAnisotropy = 16;
    }
    caps.VolumeTextureAddressCaps |= mirror;
    caps.MaxTextureWidth = DWORD(renderer.maxTextureSize);
    caps.MaxTextureHeight = DWORD(renderer.maxTextureSize);
    return true;
}

} // namespace

HRESULT Direct3D9_DeviceCaps(UINT adapter, D3DCAPS9* caps)
{
    std::lock_guard<std::mutex> guard(sCapsLock);
    if (!sCapsBuilt)
        sCapsBuilt = BuildCaps(sCaps);
    if (!sCapsBuilt) {
        Qin_Log(QIN_LOG_ERROR, "GetDeviceCaps: no OpenGL context to ask");
        return D3DERR_NOTAVAILABLE;
    }
    *caps = sCaps;
    caps->AdapterOrdinal = adapter;
    return D3D_OK;
}
