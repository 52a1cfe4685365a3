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
// fixed-function generator refuses them. Until the device draws, it claims
// no texturing, no shader versions and no hardware transform and lighting;
// nor a hardware cursor or StretchRect filtering, which it does not offer
// yet either.
constexpr DWORD kStencilCaps = 0x1FF & ~D3DSTENCILCAPS_TWOSIDED;
constexpr DWORD kTextureOpCaps = 0x03FEFFFF & ~(D3DTEXOPCAPS_BLENDFACTORALPHA | D3DTEXOPCAPS_BLENDTEXTUREALPHAPM);
constexpr DWORD kHardwareTransformAndLight = 0x00010000;
constexpr DWORD kPureDevice = 0x00100000;
constexpr DWORD kNoVertexShaders = 0xFFFE0000;
constexpr DWORD kNoPixelShaders = 0xFFFF0000;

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
    caps.CursorCaps = 0;
    caps.DevCaps = 0x001BBFF0 & ~(kHardwareTransformAndLight | kPureDevice);
    caps.PrimitiveMiscCaps = 0x000FCEF2;
    caps.RasterCaps = 0x07732191;
    caps.ZCmpCaps = 0xFF;
    caps.AlphaCmpCaps = 0xFF;
    caps.SrcBlendCaps = 0x1FFF;
    caps.DestBlendCaps = 0x1FFF;
    caps.ShadeCaps = 0x00084208;
    caps.TextureCaps = 0;
    caps.TextureFilterCaps = 0;
    caps.CubeTextureFilterCaps = 0;
    caps.VolumeTextureFilterCaps = 0;
    caps.TextureAddressCaps = 0x1D;
    caps.VolumeTextureAddressCaps = 0x1D;
    caps.LineCaps = 0x1F;
    caps.MaxTextureWidth = 8192;
    caps.MaxTextureHeight = 8192;
    caps.MaxVolumeExtent = 2048;
    caps.MaxTextureRepeat = 8192;
    caps.MaxTextureAspectRatio = 8192;
    caps.MaxAnisotropy = 16;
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
    caps.MaxSimultaneousTextures = 0;
    caps.VertexProcessingCaps = 0;
    caps.MaxActiveLights = 8;
    caps.MaxUserClipPlanes = 6;
    caps.MaxVertexBlendMatrices = 4;
    caps.MaxVertexBlendMatrixIndex = 0;
    caps.MaxPointSize = 8192.0f;
    caps.MaxPrimitiveCount = 0x7FFFFF;
    caps.MaxVertexIndex = 0xFFFFFF;
    caps.MaxStreams = 16;
    caps.MaxStreamStride = 255;
    caps.VertexShaderVersion = kNoVertexShaders;
    caps.MaxVertexShaderConst = 0;
    caps.PixelShaderVersion = kNoPixelShaders;
    caps.PixelShader1xMaxValue = 65504.0f;
    caps.DevCaps2 = 0x51;
    caps.MasterAdapterOrdinal = 0;
    caps.AdapterOrdinalInGroup = 0;
    caps.NumberOfAdaptersInGroup = 1;
    caps.DeclTypes = 0x30F;
    caps.NumSimultaneousRTs = 4;
    caps.StretchRectFilterCaps = 0;
    caps.VS20Caps = {};
    caps.PS20Caps = {};
    caps.VertexTextureFilterCaps = 0;
    caps.MaxVShaderInstructionsExecuted = 0;
    caps.MaxPShaderInstructionsExecuted = 0;
    caps.MaxVertexShader30InstructionSlots = 0;
    caps.MaxPixelShader30InstructionSlots = 0;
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
