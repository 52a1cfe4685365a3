// Render, texture stage and sampler states, textures and the validation
// call. Each setter records into the block being recorded, or compares,
// stores into the record and translates what draws need in OpenGL form at
// once, counting a change; re-setting an unchanged value costs one
// comparison.
#include "d3d9/device/direct3ddevice9.h"

#include "common/logging.h"
#include "d3d9/device/stateBlock9.h"
#include "d3d9/formats/openGLFormats.h"
#include "d3d9/refusal.h"
#include "d3d9/resources/texture9.h"
#include "d3d9/shaders/shaderData.h"

#include <bit>
#include <cstring>

namespace {

// Reads a DWORD's bits as a float rather than converting its value, because float-valued render,
// texture stage and sampler states arrive from the game carrying the float's bits.
float AsFloat(DWORD bits)
{
    return std::bit_cast<float>(bits);
}

// Names a stencil-op value for the CCW stencil warnings; the table starts at value 1, so value 3
// gives the third name, and 0 or anything above 8 gives "(unknown)".
const char* StencilOpName(DWORD op)
{
    static const char* const kNames[] = {"D3DSTENCILOP_KEEP",    "D3DSTENCILOP_ZERO",    "D3DSTENCILOP_REPLACE",
                                         "D3DSTENCILOP_INCRSAT", "D3DSTENCILOP_DECRSAT", "D3DSTENCILOP_INVERT",
                                         "D3DSTENCILOP_INCR",    "D3DSTENCILOP_DECR"};
    return op >= 1 && op <= 8 ? kNames[op - 1] : "(unknown)";
}

// Names a comparison value for the CCW stencil-function warning, with the same 1-based indexing as
// StencilOpName: value 8 is the last entry, and 0 or 9 give "(unknown)".
const char* ComparisonName(DWORD compare)
{
    static const char* const kNames[] = {"D3DCMP_NEVER",   "D3DCMP_LESS",     "D3DCMP_EQUAL",        "D3DCMP_LESSEQUAL",
                                         "D3DCMP_GREATER", "D3DCMP_NOTEQUAL", "D3DCMP_GREATEREQUAL", "D3DCMP_ALWAYS"};
    return compare >= 1 && compare <= 8 ? kNames[compare - 1] : "(unknown)";
}

// A blend factor into `target`; values outside the table leave it.
void TranslateBlend(GLenum& target, DWORD value, const char* name)
{
    if (value == 12 || value == 13) // BOTHSRCALPHA, BOTHINVSRCALPHA: draw time reads them
        return;
    // An unrecognized factor is logged and the target keeps its earlier GL factor, while the
    // caller still reports success and stores the D3D value.
    if (!D3D9_BlendFactorToGL(value, &target))
        Qin_Log(QIN_LOG_ERROR, "Unsupported %s value: %u", name, value);
}

// Maps a D3D stencil op to GL; an unrecognized value is logged and becomes GL_KEEP rather than
// failing the SetRenderState call.
GLenum StencilOp(DWORD value)
{
    GLenum op = GL_KEEP;
    if (!D3D9_StencilOpToGL(value, &op)) {
        Qin_Log(QIN_LOG_WARNING, "Unrecognized stencil op %u - setting KEEP instead!", value);
        // Reset explicitly so the result does not depend on what the failed conversion left in op.
        op = GL_KEEP;
    }
    return op;
}

} // namespace

// Resets the OpenGL-side mirrors of device state to match the record's initial values, so later
// setters, which only translate on change, start from a consistent pair.
void Direct3DDevice9Imp::InitializeOpenGLValues()
{
    Qin_OpenGLRenderState& gl = mOpenGLRenderState;
    gl = {};
    gl.AlphaFunc = GL_ALWAYS;
    gl.SrcBlend = gl.SrcBlendAlpha = GL_ONE;
    gl.DestBlend = gl.DestBlendAlpha = GL_ZERO;
    gl.BlendEquation = gl.BlendEquationAlpha = GL_FUNC_ADD;
    gl.StencilFail = gl.StencilZFail = gl.StencilPass = GL_KEEP;
    gl.StencilFunc = GL_ALWAYS;
    gl.DepthFunc = GL_LEQUAL;
    gl.PolygonMode = GL_FILL;
    gl.ShadeModel = kGLSmooth;
    gl.FogEnd = 1.0f;
    gl.FogDensity = 1.0f;
    // Culling starts enabled with GL_FRONT, the same result TranslateRenderState gives for
    // D3DRS_CULLMODE value 3.
    mCullEnabled = true;
    mCullFace = GL_FRONT;
    for (D3DSamplerState& sampler : mOpenGLSamplerStates) {
        sampler = {};
        sampler.WrapS = sampler.WrapT = sampler.WrapR = GL_REPEAT;
        sampler.MinFilter = sampler.MagFilter = GL_NEAREST;
        sampler.MaxAnisotropy = 1;
        // A large negative lower LOD bound, so no mip level is excluded until D3DSAMP_MAXMIPLEVEL
        // is set; that state overwrites this field.
        sampler.MinLod = -1000.0f;
    }
    mPixelOnlyValues = {};
    // Each TextureFactor component starts at 1.0, the same floats that D3D9_ColorToFloats would
    // produce from an all-ones colour.
    for (float& factor : mPixelOnlyValues.TextureFactor)
        factor = 1.0f;
    mCommonVariables = {};
    mCommonVariables.GlFogdensity = 1.0f;
    mCommonVariables.GlFogend = 1.0f;
    mCommonVariables.GlFogscale = 1.0f;
    mVertexValues = {};
    // Sets the diagonal of the projection matrix and of every texture matrix to 1, so each starts
    // as identity on top of the zeroed value.
    for (int i = 0; i < 4; ++i) {
        mVertexValues.ProjectionMatrix.m[i][i] = 1.0f;
        for (D3DMATRIX& matrix : mVertexValues.TextureMatrix)
            matrix.m[i][i] = 1.0f;
    }
}

// Forwards a setter call to the state block being recorded, which buffers it instead of applying
// it; callers use this only while mRecordingStateBlock is non-null.
HRESULT Direct3DDevice9Imp::Record(DWORD kind, DWORD a, DWORD b, DWORD c, const void* pointer)
{
    return Direct3DStateBlock9_Imp(mRecordingStateBlock).AddCallToBuffer(kind, a, b, c, pointer);
}

// The six high-water marks are ordered pixel B, F, I, then vertex B, F, I, the same order as
// kDeviceConstantFiles. Any other record kind gives 0.
UINT Direct3DDevice9Imp::ConstantHighWaterMark(DWORD recordKind) const
{
    switch (recordKind) {
    case kRecordPixelShaderConstantB: return mConstantHighWaterMarks[0];
    case kRecordPixelShaderConstantF: return mConstantHighWaterMarks[1];
    case kRecordPixelShaderConstantI: return mConstantHighWaterMarks[2];
    case kRecordVertexShaderConstantB: return mConstantHighWaterMarks[3];
    case kRecordVertexShaderConstantF: return mConstantHighWaterMarks[4];
    case kRecordVertexShaderConstantI: return mConstantHighWaterMarks[5];
    default: return 0;
    }
}

// Drops the one reference the record holds for each COM object and nulls the pointer, so calling
// this twice releases nothing twice.
void Direct3DDevice9Imp::ReleaseStateObjects()
{
    Qin_Direct3DDeviceState& state = mDeviceState;
    auto release = [](auto*& object) {
        if (object)
            Com_Release(object);
        object = nullptr;
    };
    for (IDirect3DBaseTexture9*& texture : state.Textures)
        release(texture);
    for (Qin_StreamSource& stream : state.StreamSources)
        release(stream.Buffer);
    release(state.IndexBuffer);
    release(state.PixelShader);
    release(state.VertexShader);
    release(state.VertexDeclaration);
}

HRESULT Direct3DDevice9Imp::SetRenderState(D3DRENDERSTATETYPE State, DWORD Value)
{
    // Validity is checked before recording, so a state block never buffers a state the device
    // would refuse.
    if (!Qin_Direct3DDeviceState::IsValidRenderState(State))
        return D3DERR_INVALIDCALL;
    if (mRecordingStateBlock)
        return Record(kRecordRenderState, State, Value, 0, nullptr);
    // An unchanged value returns before translation, so repeating a set costs one comparison and
    // bumps no change counter.
    if (mDeviceState.RenderStates[State] == Value)
        return S_OK;
    // Translation runs before the store because some cases, such as D3DRS_CLIPPLANEENABLE, read
    // the previous value from the record. A false result (only an unknown alpha function) leaves
    // both the record and the GL mirror's stored value unchanged.
    if (!TranslateRenderState(State, Value))
        return D3DERR_INVALIDCALL;
    StoreRenderState(State, Value);
    return S_OK;
}

// Updates the OpenGL mirror for one render state and bumps the matching change counter. Most
// unsupported values are only logged and still return true, so the D3D value is stored anyway.
bool Direct3DDevice9Imp::TranslateRenderState(DWORD state, DWORD value)
{
    Qin_OpenGLRenderState& gl = mOpenGLRenderState;
    const DWORD old = mDeviceState.RenderStates[state];
    switch (state) {
    case D3DRS_FILLMODE:
        // D3D fill modes 3, 2 and 1 map to fill, line and point; any other value, e.g. 5, yields 0
        // and is logged, then falls back to GL_FILL.
        gl.PolygonMode = value == 3 ? GL_FILL : value == 2 ? GL_LINE : value == 1 ? GL_POINT : 0;
        if (!gl.PolygonMode) {
            Qin_Log(QIN_LOG_ERROR, "Unsupported D3DRS_FILLMODE value: %u", value);
            gl.PolygonMode = GL_FILL;
        }
        break;
    case D3DRS_SHADEMODE:
        if (UsingOpenGL32Core() && value == 1)
            Qin_Log(QIN_LOG_WARNING,
                    "SetRenderState( D3DRS_SHADEMODEL, D3DSHADE_FLAT ) unhandled in OpenGL 3.2 Core profile!");
        // Only value 1 selects flat shading; every other value, including 0, selects smooth.
        gl.ShadeModel = value == 1 ? kGLFlat : kGLSmooth;
        break;
    case D3DRS_LASTPIXEL:
        if (value != 1)
            Qin_Log(QIN_LOG_WARNING, "Unsupported State D3DRS_LASTPIXEL Value: 0x%x", value);
        break;
    case D3DRS_SRCBLEND: TranslateBlend(gl.SrcBlend, value, "D3DRS_SRCBLEND"); break;
    case D3DRS_DESTBLEND: TranslateBlend(gl.DestBlend, value, "D3DRS_DESTBLEND"); break;
    case D3DRS_SRCBLENDALPHA: TranslateBlend(gl.SrcBlendAlpha, value, "D3DRS_SRCBLENDALPHA"); break;
    case D3DRS_DESTBLENDALPHA: TranslateBlend(gl.DestBlendAlpha, value, "D3DRS_DESTBLENDALPHA"); break;
    case D3DRS_CULLMODE:
        // Value 1 turns culling off; 2 culls GL_BACK and 3 culls GL_FRONT. Any other value leaves
        // both fields as they were.
        if (value == 1) {
            mCullEnabled = false;
        } else if (value == 2 || value == 3) {
            mCullEnabled = true;
            mCullFace = value == 2 ? GL_BACK : GL_FRONT;
        }
        break;
    case D3DRS_ZFUNC:
        if (!D3D9_ComparisonToGL(value, &gl.DepthFunc)) {
            Qin_Log(QIN_LOG_ERROR, "Unknown value for D3DRS_ZFUNC!");
            // An unknown depth comparison is logged and replaced by GL_LESS, yet the call still
            // succeeds.
            gl.DepthFunc = GL_LESS;
        }
        break;
    case D3DRS_ALPHAREF:
        // The 0-255 reference becomes 0-1, e.g. 128 gives 128/255 ≈ 0.502, and is copied into the
        // shared shader variables.
        gl.AlphaRef = float(value) / 255.0f;
        mCommonVariables.AlphaRef = gl.AlphaRef;
        ++mChangeCounts.commonVariables;
        break;
    case D3DRS_ALPHAFUNC: {
        if (!D3D9_ComparisonToGL(value, &gl.AlphaFunc)) {
            Qin_Log(QIN_LOG_WARNING, "SetRenderState(D3DRS_ALPHAFUNC, %u): no such comparison", value);
            // This is the one case that fails the SetRenderState call, so the unknown comparison
            // is not stored.
            return false;
        }
        break;
    }
    case D3DRS_FOGCOLOR:
        D3D9_ColorToFloats(value, gl.FogColor);
        std::memcpy(mCommonVariables.GlFogcolor, gl.FogColor, sizeof gl.FogColor);
        ++mChangeCounts.commonVariables;
        break;
    case D3DRS_FOGSTART:
        gl.FogStart = AsFloat(value);
        // Fog scale depends on both start and end, so setting either one recomputes it from the
        // current pair.
        mCommonVariables.GlFogscale = D3D9_FogScale(gl.FogStart, gl.FogEnd);
        ++mChangeCounts.commonVariables;
        break;
    case D3DRS_FOGEND:
        gl.FogEnd = AsFloat(value);
        mCommonVariables.GlFogend = gl.FogEnd;
        mCommonVariables.GlFogscale = D3D9_FogScale(gl.FogStart, gl.FogEnd);
        ++mChangeCounts.commonVariables;
        break;
    case D3DRS_FOGDENSITY:
        gl.FogDensity = AsFloat(value);
        mCommonVariables.GlFogdensity = gl.FogDensity;
        ++mChangeCounts.commonVariables;
        break;
    case D3DRS_STENCILFAIL: gl.StencilFail = StencilOp(value); break;
    case D3DRS_STENCILZFAIL: gl.StencilZFail = StencilOp(value); break;
    case D3DRS_STENCILPASS: gl.StencilPass = StencilOp(value); break;
    case D3DRS_STENCILFUNC:
        if (!D3D9_ComparisonToGL(value, &gl.StencilFunc)) {
            Qin_Log(QIN_LOG_ERROR, "Unknown value for D3DRS_STENCILFUNC!");
            // An unknown stencil comparison falls back to GL_ALWAYS, matching its initial value.
            gl.StencilFunc = GL_ALWAYS;
        }
        break;
    case D3DRS_TEXTUREFACTOR:
        ++mChangeCounts.pixelOnlyUniforms;
        D3D9_ColorToFloats(value, mPixelOnlyValues.TextureFactor);
        break;
    case D3DRS_AMBIENT:
        D3D9_ColorToFloats(value, gl.AmbientColor);
        ++mChangeCounts.ambient;
        break;
    case D3DRS_CLIPPLANEENABLE:
        if (UsingOpenGL32Core()) {
            // The core profile counts enabled planes from the low six bits, e.g. 0x25 (bits 0, 2
            // and 5) gives 3, and counts a uniform change on every new value. Otherwise a change
            // is counted only when planes go from none enabled to some enabled.
            mNumEnabledClipPlanes = unsigned(std::popcount(value & 0x3F));
            ++mChangeCounts.clipPlaneUniforms;
        } else if (old == 0 && value != 0) {
            ++mChangeCounts.clipPlanes;
        }
        break;
    case D3DRS_MULTISAMPLEMASK:
        if (value != 0xFFFFFFFF)
            Qin_Log(QIN_LOG_ERROR,
                    "Trying to disable some bits in maskable multisample antialiasing!!! Handle it.");
        break;
    case D3DRS_PATCHEDGESTYLE:
    case D3DRS_INDEXEDVERTEXBLENDENABLE:
    case D3DRS_ENABLEADAPTIVETESSELLATION:
    case D3DRS_TWOSIDEDSTENCILMODE:
    case D3DRS_SRGBWRITEENABLE: {
        const char* name = state == D3DRS_PATCHEDGESTYLE              ? "D3DRS_PATCHEDGESTYLE"
                           : state == D3DRS_INDEXEDVERTEXBLENDENABLE  ? "D3DRS_INDEXEDVERTEXBLENDENABLE"
                           : state == D3DRS_ENABLEADAPTIVETESSELLATION ? "D3DRS_ENABLEADAPTIVETESSELLATION"
                           : state == D3DRS_TWOSIDEDSTENCILMODE       ? "D3DRS_TWOSIDEDSTENCILMODE"
                                                                      : "D3DRS_SRGBWRITEENABLE";
        if (value != 0)
            Qin_Log(QIN_LOG_WARNING, "Unsupported State %s Value: 0x%x", name, value);
        break;
    }
    case D3DRS_DEBUGMONITORTOKEN:
        // 0xBAADCAFE equals kRenderStateUnset, so only other values are warned about.
        if (value != 0xBAADCAFE)
            Qin_Log(QIN_LOG_WARNING, "Unsupported State D3DRS_DEBUGMONITORTOKEN Value: 0x%x", value);
        break;
    case D3DRS_TWEENFACTOR:
        if (AsFloat(value) != 0.0f)
            Qin_Log(QIN_LOG_WARNING, "Unsupported State D3DRS_TWEENFACTOR Value: %f", double(AsFloat(value)));
        break;
    case D3DRS_BLENDOP:
    case D3DRS_BLENDOPALPHA: {
        GLenum& target = state == D3DRS_BLENDOP ? gl.BlendEquation : gl.BlendEquationAlpha;
        if (!D3D9_BlendOpToGL(value, &target))
            Qin_Log(QIN_LOG_ERROR, "Unsupported %s value: %u",
                    state == D3DRS_BLENDOP ? "D3DRS_BLENDOP" : "D3DRS_BLENDOPALPHA", value);
        break;
    }
    case D3DRS_POSITIONDEGREE:
        if (value != 3)
            Qin_Log(QIN_LOG_WARNING, "Unsupported State D3DRS_POSITIONDEGREE Value: 0x%x", value);
        break;
    case D3DRS_NORMALDEGREE:
        if (value != 1)
            Qin_Log(QIN_LOG_WARNING, "Unsupported State D3DRS_NORMALDEGREE Value: 0x%x", value);
        break;
    case D3DRS_MINTESSELLATIONLEVEL:
    case D3DRS_MAXTESSELLATIONLEVEL:
        if (AsFloat(value) != 1.0f)
            Qin_Log(QIN_LOG_WARNING, "Unsupported State %s Value: %f",
                    state == D3DRS_MINTESSELLATIONLEVEL ? "D3DRS_MINTESSELLATIONLEVEL" : "D3DRS_MAXTESSELLATIONLEVEL",
                    double(AsFloat(value)));
        break;
    case D3DRS_ADAPTIVETESS_X:
        // A nonzero X value is warned about unless the depth-bounds capability is present and the
        // value equals this exact constant.
        if (AsFloat(value) != 0.0f && !(mCaps.depthBoundsTest && value == 0x4244564E))
            Qin_Log(QIN_LOG_WARNING, "Unsupported State D3DRS_ADAPTIVETESS_X Value: %f", double(AsFloat(value)));
        break;
    case D3DRS_ADAPTIVETESS_Y:
        if (AsFloat(value) != 0.0f)
            Qin_Log(QIN_LOG_WARNING, "Unsupported State D3DRS_ADAPTIVETESS_Y Value: %f", double(AsFloat(value)));
        break;
    case D3DRS_ADAPTIVETESS_Z:
        // With the depth-bounds capability, any Z or W value passes silently; without it, only 1.0
        // for Z and 0.0 for W do.
        if (AsFloat(value) != 1.0f && !mCaps.depthBoundsTest)
            Qin_Log(QIN_LOG_WARNING, "Unsupported State D3DRS_ADAPTIVETESS_Z Value: %f", double(AsFloat(value)));
        break;
    case D3DRS_ADAPTIVETESS_W:
        if (AsFloat(value) != 0.0f && !mCaps.depthBoundsTest)
            Qin_Log(QIN_LOG_WARNING, "Unsupported State D3DRS_ADAPTIVETESS_W Value: %f", double(AsFloat(value)));
        break;
    case D3DRS_CCW_STENCILFAIL:
    case D3DRS_CCW_STENCILZFAIL:
    case D3DRS_CCW_STENCILPASS:
        if (value != 1)
            Qin_Log(QIN_LOG_WARNING, "Unsupported State %s Value: %s",
                    state == D3DRS_CCW_STENCILFAIL    ? "D3DRS_CCW_STENCILFAIL"
                    : state == D3DRS_CCW_STENCILZFAIL ? "D3DRS_CCW_STENCILZFAIL"
                                                      : "D3DRS_CCW_STENCILPASS",
                    StencilOpName(value));
        break;
    case D3DRS_CCW_STENCILFUNC:
        if (value != 8)
            Qin_Log(QIN_LOG_WARNING, "Unsupported State D3DRS_CCW_STENCILFUNC Value: %s", ComparisonName(value));
        break;
    // These state numbers are logged as unsupported whatever their value, but the call still
    // succeeds and the value is stored.
    case 0:
    case 42:
    case 47:
    case 50:
    case 61:
    case 62:
    case 63:
    case 138:
    case 149:
    case 150:
    case 169:
    case 177:
        Qin_Log(QIN_LOG_WARNING, "Unsupported State %u Value %u (search for D3DRENDERSTATETYPE to see states list).",
                state, value);
        break;
    default:
        // Wrap states warn only when a nonzero value is set. Numbers 96-127 and 210 and above are
        // warned about whatever their value, and any other state reaching this default is accepted
        // silently.
        if ((state >= D3DRS_WRAP0 && state <= D3DRS_WRAP7) || (state >= D3DRS_WRAP8 && state <= D3DRS_WRAP15)) {
            if (value != 0)
                Qin_Log(QIN_LOG_ERROR, "One of D3DRS_WRAP states set to wrapping. Handle it!");
        } else if ((state >= 96 && state <= 127) || state >= 210) {
            Qin_Log(QIN_LOG_WARNING,
                    "Unsupported State %u Value %u (search for D3DRENDERSTATETYPE to see states list).", state,
                    value);
        }
        break;
    }
    return true;
}

HRESULT Direct3DDevice9Imp::GetRenderState(D3DRENDERSTATETYPE State, DWORD* pValue)
{
    // Returns the stored DWORD as set, float bits included; unset states hold kRenderStateUnset.
    if (!Qin_Direct3DDeviceState::IsValidRenderState(State) || !pValue)
        return D3DERR_INVALIDCALL;
    *pValue = mDeviceState.RenderStates[State];
    return S_OK;
}

HRESULT Direct3DDevice9Imp::SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value)
{
    // The stage is checked before recording, but the type is resolved only on the live path, so a
    // recorded call carries its type as given.
    if (Stage >= DWORD(kDeviceTextureStages))
        return D3DERR_INVALIDCALL;
    if (mRecordingStateBlock)
        return Record(kRecordTextureStageState, Stage, Type, Value, nullptr);
    int slot = Qin_Direct3DDeviceState::TextureStageSlotOf(Type);
    if (slot < 0)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_ERROR, "Unknown type (%u) of texture stage state!", Type);
    DWORD& stored = mDeviceState.TextureStageStates[Stage][slot];
    // LScale and LOffset feed per-stage shader uniforms as floats, and the constant feeds a
    // per-stage colour; only these three slots count a pixel uniform change.
    if (slot == kStageBumpEnvLScale || slot == kStageBumpEnvLOffset) {
        // Compared as floats: -0.0 over +0.0 is no change, a NaN always one.
        if (AsFloat(stored) == AsFloat(Value))
            return S_OK;
        ++mChangeCounts.pixelOnlyUniforms;
        stored = Value;
        mPixelOnlyValues.LuminanceScaleOffset[Stage][slot == kStageBumpEnvLScale ? 0 : 1] = AsFloat(Value);
    } else if (slot == kStageConstant) {
        if (stored == Value)
            return S_OK;
        ++mChangeCounts.pixelOnlyUniforms;
        stored = Value;
        D3D9_ColorToFloats(Value, mPixelOnlyValues.TextureStageConstant[Stage]);
    } else {
        // Other slots are stored with no comparison and no counter, since nothing here translates
        // them; readers take them from the record.
        stored = Value;
    }
    return S_OK;
}

HRESULT Direct3DDevice9Imp::GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD* pValue)
{
    if (Stage >= DWORD(kDeviceTextureStages) || !pValue)
        return D3DERR_INVALIDCALL;
    int slot = Qin_Direct3DDeviceState::TextureStageSlotOf(Type);
    if (slot < 0)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_ERROR, "Unknown type (%u) of texture stage state!", Type);
    *pValue = mDeviceState.TextureStageStates[Stage][slot];
    return S_OK;
}

HRESULT Direct3DDevice9Imp::SetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD Value)
{
    // The sampler number is mapped first, e.g. 257 gives slot 16 and 15 gives slot 15. An unmapped
    // number such as D3DDMAPSAMPLER is refused even while recording.
    int slot = Qin_Direct3DDeviceState::SamplerSlot(Sampler);
    if (slot < 0)
        return D3DERR_INVALIDCALL;
    if (mRecordingStateBlock)
        return Record(kRecordSamplerState, Sampler, Type, Value, nullptr);
    // Types are 1-based, so valid types run from 1 to 13 and are stored at index Type - 1.
    if (Type < 1 || Type > DWORD(kDeviceSamplerStates))
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_ERROR, "Unrecognized sampler state value: %u!", Type);
    DWORD& stored = mDeviceState.SamplerStates[slot][Type - 1];
    if (stored == Value)
        return S_OK;
    stored = Value;
    // Translation happens after the store and only on change; TranslateSamplerState does not read
    // the stored value.
    TranslateSamplerState(slot, Type, Value);
    return S_OK;
}

void Direct3DDevice9Imp::TranslateSamplerState(int slot, DWORD type, DWORD value)
{
    D3DSamplerState& sampler = mOpenGLSamplerStates[slot];
    switch (type) {
    case D3DSAMP_ADDRESSU: sampler.WrapS = D3D9_TextureAddressToGL(value, mCaps.textureMirrorOnce); break;
    case D3DSAMP_ADDRESSV: sampler.WrapT = D3D9_TextureAddressToGL(value, mCaps.textureMirrorOnce); break;
    case D3DSAMP_ADDRESSW: sampler.WrapR = D3D9_TextureAddressToGL(value, mCaps.textureMirrorOnce); break;
    case D3DSAMP_BORDERCOLOR: D3D9_ColorToFloats(value, sampler.BorderColor); break;
    case D3DSAMP_MAGFILTER: sampler.MagFilter = value == 1 ? GL_NEAREST : GL_LINEAR; break;
    case D3DSAMP_MINFILTER: sampler.MinFilter = value == 1 ? GL_NEAREST : GL_LINEAR; break;
    // Mip filter 0 gives 0 (no mipmapping), 1 gives GL_NEAREST, and any other value GL_LINEAR. Min
    // and mag use the same test without the 0 case.
    case D3DSAMP_MIPFILTER: sampler.MipFilter = value == 0 ? 0 : value == 1 ? GL_NEAREST : GL_LINEAR; break;
    case D3DSAMP_MIPMAPLODBIAS: sampler.LodBias = AsFloat(value); break;
    // The D3D most-detailed mip level becomes the GL minimum LOD, e.g. 2 gives 2.0.
    case D3DSAMP_MAXMIPLEVEL: sampler.MinLod = float(value); break;
    case D3DSAMP_MAXANISOTROPY: sampler.MaxAnisotropy = GLint(value); break;
    case D3DSAMP_SRGBTEXTURE: Qin_Log(QIN_LOG_ERROR, "Unsupported sampler state: D3DSAMP_SRGBTEXTURE!"); break;
    case D3DSAMP_ELEMENTINDEX: Qin_Log(QIN_LOG_ERROR, "Unsupported sampler state: D3DSAMP_ELEMENTINDEX!"); break;
    case D3DSAMP_DMAPOFFSET:
        // Offsets of 0 and 256 pass silently; any other offset is logged.
        if (value != 0 && value != 256)
            Qin_Log(QIN_LOG_ERROR, "Unsupported sampler state: D3DSAMP_DMAPOFFSET!");
        break;
    default: break;
    }
}

HRESULT Direct3DDevice9Imp::GetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD* pValue)
{
    int slot = Qin_Direct3DDeviceState::SamplerSlot(Sampler);
    if (slot < 0 || !pValue)
        return D3DERR_INVALIDCALL;
    // Uses the same 1-13 type range as SetSamplerState; the value comes back exactly as stored.
    if (Type < 1 || Type > DWORD(kDeviceSamplerStates))
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_ERROR, "Unrecognized sampler state value: %u!", Type);
    *pValue = mDeviceState.SamplerStates[slot][Type - 1];
    return S_OK;
}

HRESULT Direct3DDevice9Imp::SetTexture(DWORD Stage, IDirect3DBaseTexture9* pTexture)
{
    int slot = Qin_Direct3DDeviceState::SamplerSlot(Stage);
    if (slot < 0)
        return D3DERR_INVALIDCALL;
    // Recording passes the pointer to the state block without taking a reference here.
    if (mRecordingStateBlock)
        return Record(kRecordTexture, Stage, 0, 0, pTexture);
    IDirect3DBaseTexture9*& stored = mDeviceState.Textures[slot];
    if (stored == pTexture)
        return S_OK;
    BaseTextureInfo info;
    // Textures in system memory or scratch pools are refused, but only when their info can be
    // read.
    if (BaseTexture_Info(pTexture, &info) && (info.pool == D3DPOOL_SYSTEMMEM || info.pool == D3DPOOL_SCRATCH))
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING,
                           "SetTexture(%u): a texture in system memory cannot be sampled", Stage);
    // The new texture gains a reference before the old one is released, so the record keeps one
    // reference per slot.
    if (pTexture)
        Com_AddRef(pTexture);
    if (stored)
        Com_Release(stored);
    stored = pTexture;
    return S_OK;
}

HRESULT Direct3DDevice9Imp::GetTexture(DWORD Stage, IDirect3DBaseTexture9** ppTexture)
{
    int slot = Qin_Direct3DDeviceState::SamplerSlot(Stage);
    if (slot < 0 || !ppTexture)
        return D3DERR_INVALIDCALL;
    IDirect3DBaseTexture9* texture = mDeviceState.Textures[slot];
    // The returned texture carries its own reference, which the caller must release; an empty slot
    // returns null.
    if (texture)
        Com_AddRef(texture);
    *ppTexture = texture;
    return S_OK;
}

HRESULT Direct3DDevice9Imp::ValidateDevice(DWORD* pNumPasses)
{
    if (!pNumPasses)
        return D3DERR_INVALIDCALL;
    // Only the sixteen pixel samplers are checked. A minification or magnification filter of 0 on
    // any of them fails validation; otherwise one pass is reported.
    for (int sampler = 0; sampler < 16; ++sampler) {
        const DWORD* states = mDeviceState.SamplerStates[sampler];
        if (states[D3DSAMP_MINFILTER - 1] == 0 || states[D3DSAMP_MAGFILTER - 1] == 0)
            return D3DERR_UNSUPPORTEDTEXTUREFILTER;
    }
    *pNumPasses = 1;
    return S_OK;
}

// Builds the per-draw key for fragment shader compilation from the pixel samplers' texture kinds
// and a few render states, so it must run after those are set.
void Direct3DDevice9Imp::GetCurrentFragmentCompileArgs(FragmentShaderCompileArgs* args) const
{
    for (int sampler = 0; sampler < 16; ++sampler) {
        BaseTextureInfo info;
        std::uint8_t entry = kSamplerKind2D;
        // When no texture info is available, such as an empty slot, the sampler stays
        // kSamplerKind2D.
        if (BaseTexture_Info(mDeviceState.Textures[sampler], &info)) {
            bool cube = info.type == D3DRTYPE_CUBETEXTURE;
            if (IsDepthStencilFormat(info.format))
                entry = cube ? kSamplerKindDepthCube : kSamplerKindDepth2D;
            else
                entry = info.type == D3DRTYPE_VOLUMETEXTURE ? kSamplerKindVolume
                        : cube                              ? kSamplerKindCube
                                                            : kSamplerKind2D;
            if (UsingOpenGL32Core()) {
                std::uint8_t channels = info.format == D3DFMT_A8                               ? 1
                                        : info.format == D3DFMT_L8 || info.format == D3DFMT_L16 ? 2
                                        : info.format == D3DFMT_A8L8                            ? 3
                                                                                                : 0;
                // In the core profile a channel code goes from bit 3 upward, e.g. an A8 cube
                // texture gives kSamplerKindCube | 8; the code is 0 for formats not listed here.
                entry = std::uint8_t(entry | channels << 3);
            }
        }
        args->samplers[sampler] = entry;
    }
    const DWORD* states = mDeviceState.RenderStates;
    args->specularEnable = states[D3DRS_SPECULARENABLE] ? 1 : 0;
    // The raw D3DRS_FOGTABLEMODE value is used when fog is enabled; otherwise kFogOff.
    args->fogMode = states[D3DRS_FOGENABLE] ? std::uint8_t(states[D3DRS_FOGTABLEMODE]) : kFogOff;
    // The GL alpha function is carried only when the alpha test runs in the fragment program and
    // is enabled; otherwise 0.
    args->alphaFunction = mCaps.alphaTestInFragmentProgram && states[D3DRS_ALPHATESTENABLE]
                              ? std::uint16_t(mOpenGLRenderState.AlphaFunc)
                              : 0;
}
