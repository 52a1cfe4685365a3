// The fixed-function OpenGL state of a draw, applied in one order just
// before it: culling, clip planes, line smoothing, depth bounds, blending,
// alpha test, scissor, dither, depth bias, depth and stencil functions,
// fill mode, scissor box, front face, then the uniform blocks (core
// profile) or OpenGL's own matrices, fog and points (legacy profile).
// Every value is compared with the context cache's copy first, so an
// unchanged state costs no OpenGL call.
//
// Every target is a framebuffer object whose row 0 is Direct3D's row 0
// (the programs turn y over), so the scissor box takes Direct3D's top as
// its y, and a triangle that is clockwise on Direct3D's screen is
// counter-clockwise in OpenGL's window coordinates.
#include "d3d9/device/direct3ddevice9.h"

#include "common/logging.h"
#include "d3d9/device/deviceGLState.h"
#include "d3d9/device/stateBlock9.h"
#include "d3d9/device/uniformBufferManager.h"
#include "d3d9/direct3dvertexdeclaration9.h"
#include "d3d9/resources/surfaceWrapper.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace {

// 'NVDB' in D3DRS_ADAPTIVETESS_X asks for the depth bounds test.
constexpr DWORD kDepthBoundsCode = 0x4244564E;
// Raw Direct3D 9 values of D3DBLEND_BOTHSRCALPHA and D3DBLEND_BOTHINVSRCALPHA, compared with the
// untranslated D3DRS_SRCBLEND state, because these two set both factors and so have no single GL
// factor to translate to.
constexpr DWORD kBlendBothSrcAlpha = 12;
constexpr DWORD kBlendBothInvSrcAlpha = 13;
// The cache keeps one clip-distance flag per slot, so it needs at least as many slots as the
// device has planes for the loops in step 2 to index it.
static_assert(kDeviceMaxClipPlanes <= OpenGLContextCache::kClipPlanes);

// Render states hold floats as their raw bit pattern in a DWORD; bit_cast reinterprets the bits
// instead of converting the number, so 0x3F800000 gives 1.0f, not 1065353216.0f.
float AsFloat(DWORD bits)
{
    return std::bit_cast<float>(bits);
}

// The normal matrix of a model-view matrix: the inverse of its upper 3 x 3
// as cofactors over the determinant, row k of which the program reads as
// its column k (so it transforms normals by the inverse transpose). A
// singular 3 x 3 gives the identity: the draw goes on.
void NormalMatrix(const D3DMATRIX& m, float out[12])
{
    const float(&a)[4][4] = m.m;
    // cofactor[i][j] is the signed cofactor of element (i, j) of the upper 3 x 3; the fourth row
    // and column are ignored, so translation has no effect on normals.
    float cofactor[3][3] = {
        {a[1][1] * a[2][2] - a[1][2] * a[2][1], a[1][2] * a[2][0] - a[1][0] * a[2][2],
         a[1][0] * a[2][1] - a[1][1] * a[2][0]},
        {a[0][2] * a[2][1] - a[0][1] * a[2][2], a[0][0] * a[2][2] - a[0][2] * a[2][0],
         a[0][1] * a[2][0] - a[0][0] * a[2][1]},
        {a[0][1] * a[1][2] - a[0][2] * a[1][1], a[0][2] * a[1][0] - a[0][0] * a[1][2],
         a[0][0] * a[1][1] - a[0][1] * a[1][0]},
    };
    // Expansion along row 0: for a uniform scale by 2 the determinant is 8 and each diagonal
    // cofactor is 4, so the output diagonal is 0.5.
    float determinant = a[0][0] * cofactor[0][0] + a[0][1] * cofactor[0][1] + a[0][2] * cofactor[0][2];
    // The output has a row stride of 4 floats, so entries 3, 7 and 11 stay zero as padding;
    // clearing first also leaves the fallback identity with zero off-diagonals.
    std::memset(out, 0, 12 * sizeof(float));
    // A determinant that is infinite or NaN, for example from huge matrix entries, also takes the
    // identity, so the division below never runs on it.
    if (determinant == 0.0f || !std::isfinite(determinant)) {
        out[0] = out[5] = out[10] = 1.0f;
        return;
    }
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            out[row * 4 + column] = cofactor[row][column] / determinant;
}

// A source factor of D3DBLEND_BOTHSRCALPHA or BOTHINVSRCALPHA sets the
// destination factor too.
void BlendFactors(DWORD sourceState, GLenum source, GLenum destination, GLenum* outSource, GLenum* outDestination)
{
    // In every other case the GL factors already translated by the caller pass through unchanged;
    // the destination state is ignored for the two BOTH cases.
    if (sourceState == kBlendBothSrcAlpha) {
        *outSource = GL_SRC_ALPHA;
        *outDestination = GL_ONE_MINUS_SRC_ALPHA;
    } else if (sourceState == kBlendBothInvSrcAlpha) {
        *outSource = GL_ONE_MINUS_SRC_ALPHA;
        *outDestination = GL_SRC_ALPHA;
    } else {
        *outSource = source;
        *outDestination = destination;
    }
}

} // namespace

// linePrimitive, together with a GL_LINE fill mode, decides whether line smoothing and its forced
// alpha blend apply; the profile flag read here picks the uniform-block path or the legacy path at
// the end.
void Direct3DDevice9Imp::UpdateOpenGLContextStateForDraw(OpenGLContextCache* cache, bool linePrimitive)
{
    const D3DGLFunctions& gl = cache->GL();
    const DWORD* rs = mDeviceState.RenderStates;
    const Qin_OpenGLRenderState& state = mOpenGLRenderState;
    const bool core = cache->Core();

    // 1. Culling, of pre-transformed triangles too, as Direct3D culls them.
    cache->SetCapability(GL_CULL_FACE, mCullEnabled);
    // The cull mode is only sent while culling is enabled; while culling is off the cached mode
    // may go stale, and it is resent on the first enabled draw that needs a different one.
    if (mCullEnabled && cache->mCullFaceMode != GLint(mCullFace)) {
        gl.CullFace(mCullFace);
        cache->mCullFaceMode = GLint(mCullFace);
    }

    // 2. User clip planes.
    DWORD clipEnable = rs[D3DRS_CLIPPLANEENABLE];
    if (core) {
        Qin_UniformBufferManager& blocks = *mUniformBufferManager;
        // copy is true when the clip planes changed since the common block last took them. Enabled
        // planes are packed into consecutive slots: with planes 0 and 3 enabled, plane 0 goes to
        // slot 0 and plane 3 to slot 1, each using clip distance 0 or 1.
        bool copy = mChangeCounts.clipPlaneUniforms != blocks.mClipPlaneUniformsChange;
        int n = 0;
        for (int plane = 0; plane < kDeviceMaxClipPlanes; ++plane) {
            if (!(clipEnable & (1u << plane)))
                continue;
            if (copy)
                std::memcpy(blocks.mCommon + 48 + 16 * n, mDeviceState.ClipPlanes[plane], 16);
            // The slot counter n, not the device plane index, selects the clip distance, so the
            // program only needs as many distances as there are enabled planes.
            cache->EnableClipDistance(n, true);
            ++n;
        }
        // Bumping commonVariables makes the common block count as changed, so UpdateUniformBlocks
        // uploads the new plane data.
        if (copy) {
            blocks.mClipPlaneUniformsChange = mChangeCounts.clipPlaneUniforms;
            ++mChangeCounts.commonVariables;
        }
        // Distances past the packed count are turned off, but only where the cache still records
        // them as on; going from three enabled planes to one turns off distances 1 and 2.
        for (int k = n; k < kDeviceMaxClipPlanes; ++k)
            if (cache->mClipDistances[k])
                cache->EnableClipDistance(k, false);
    } else {
        // Legacy path: the enable mask goes to the cache, and the planes themselves are only
        // re-specified while at least one is enabled.
        cache->UpdateClipPlaneEnable(clipEnable);
        if (clipEnable) {
            // worldSpace is false only when a vertex shader is bound and the declaration has no
            // pre-transformed position. In that case the planes are already in clip space and are
            // given with an identity model-view.
            bool worldSpace = !(mDeviceState.VertexShader && !DeclarationHasPositionT());
            // glClipPlane transforms a plane by the inverse of the model-view current at the call,
            // so world-space planes must be given again whenever the view moves, not only when the
            // planes change.
            bool respecify = cache->mClipPlanesChange != GLint(mChangeCounts.clipPlanes) ||
                             (worldSpace && cache->mClipPlanesViewChange != mChangeCounts.view);
            if (respecify) {
                // PushMatrix, LoadMatrixf and PopMatrix act on the current matrix mode, so
                // model-view must be current before they run.
                if (cache->mMatrixMode != kGLModelview) {
                    gl.MatrixMode(kGLModelview);
                    cache->mMatrixMode = kGLModelview;
                }
                // Push and pop keep the model-view loaded by the legacy path (view times world)
                // intact around the temporary view or identity matrix.
                gl.PushMatrix();
                if (worldSpace)
                    gl.LoadMatrixf(&mDeviceState.ViewTransform.m[0][0]);
                else
                    gl.LoadIdentity();
                // Every plane is re-specified, enabled or not, from the double-precision copy,
                // because glClipPlane takes doubles.
                for (int plane = 0; plane < kDeviceMaxClipPlanes; ++plane)
                    gl.ClipPlane(kGLClipPlane0 + GLenum(plane), mClipPlanesDouble[plane]);
                cache->mClipPlanesChange = GLint(mChangeCounts.clipPlanes);
                cache->mClipPlanesViewChange = mChangeCounts.view;
                gl.PopMatrix();
            }
        }
    }

    // 3. Line smoothing.
    Direct3DSurface9Imp* target0 = mRenderTargets[0] ? &Direct3DSurface9_Imp(mRenderTargets[0]) : nullptr;
    // Smoothing needs a line draw or wireframe fill mode and a single-sampled first target; a 4x
    // multisampled target turns it off. With no first target it stays allowed.
    bool lineSmooth = (rs[40] || rs[D3DRS_ANTIALIASEDLINEENABLE]) && (linePrimitive || state.PolygonMode == GL_LINE) &&
                      (!target0 || target0->SamplesPerPixel() <= 1);

    // 4. Depth bounds.
    if (mCaps.depthBoundsTest && gl.DepthBoundsEXT) {
        // The bounds come as float bit patterns. A reversed range (zMin > zMax) counts as not
        // wanted and turns the test off instead of sending invalid bounds.
        float zMin = AsFloat(rs[D3DRS_ADAPTIVETESS_Z]), zMax = AsFloat(rs[D3DRS_ADAPTIVETESS_W]);
        bool wanted = rs[D3DRS_ADAPTIVETESS_X] == kDepthBoundsCode && zMin <= zMax;
        // Bounds are only sent when the test is wanted and they differ from the cache; while the
        // test is off, the cached bounds are left as they are.
        if (wanted && (cache->mDepthBoundsNear != zMin || cache->mDepthBoundsFar != zMax)) {
            gl.DepthBoundsEXT(zMin, zMax);
            cache->mDepthBoundsNear = zMin;
            cache->mDepthBoundsFar = zMax;
        }
        DeviceGL::Enable(cache, kGLDepthBoundsTestEXT, cache->mDepthBoundsTest, wanted);
    }

    // 5. Blend colour.
    if (cache->mBlendColor != rs[D3DRS_BLENDFACTOR]) {
        DWORD c = rs[D3DRS_BLENDFACTOR];
        // D3DCOLOR is packed ARGB with alpha in the top byte, so 0x80FF0000 becomes red 1, green
        // 0, blue 0, alpha 128/255.
        gl.BlendColor(float((c >> 16) & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f, float(c & 0xFF) / 255.0f,
                      float(c >> 24) / 255.0f);
        cache->mBlendColor = c;
    }

    // 6-8. Blending, alpha test, scissor, dither, line smoothing.
    cache->SetCapability(GL_BLEND, lineSmooth || rs[D3DRS_ALPHABLENDENABLE]);
    // The core profile has no fixed alpha test, and where the fragment program does the test,
    // legacy GL_ALPHA_TEST is kept off.
    if (core || mCaps.alphaTestInFragmentProgram) {
        if (!core)
            cache->SetCapability(kGLAlphaTest, false);
    } else {
        bool alphaTest = rs[D3DRS_ALPHATESTENABLE] != 0;
        cache->SetCapability(kGLAlphaTest, alphaTest);
        // The alpha function and reference are only sent while the test is on; a disabled test
        // leaves the cached pair unchanged.
        if (alphaTest && (cache->mAlphaFunc != GLint(state.AlphaFunc) || cache->mAlphaRef != state.AlphaRef)) {
            gl.AlphaFunc(state.AlphaFunc, state.AlphaRef);
            cache->mAlphaFunc = GLint(state.AlphaFunc);
            cache->mAlphaRef = state.AlphaRef;
        }
    }
    cache->SetCapability(GL_SCISSOR_TEST, rs[D3DRS_SCISSORTESTENABLE] != 0);
    cache->SetCapability(GL_DITHER, rs[D3DRS_DITHERENABLE] != 0);
    cache->SetCapability(GL_LINE_SMOOTH, lineSmooth);

    // 9. Depth bias, scaled by the depth buffer's resolution.
    Direct3DSurface9Imp* depth = mCurrentDepthStencil ? &Direct3DSurface9_Imp(mCurrentDepthStencil) : nullptr;
    // With no depth-stencil surface depthBits is 0, which turns polygon offset off below whatever
    // the bias states hold.
    int depthBits = depth ? depth->GetDepthBits() : 0;
    float bias = AsFloat(rs[D3DRS_DEPTHBIAS]), slope = AsFloat(rs[D3DRS_SLOPESCALEDEPTHBIAS]);
    // The whole block is skipped unless bias, slope or depth resolution changed; the cache stores
    // all three before deciding anything.
    if (cache->mDepthBias != bias || cache->mSlopeScaledDepthBias != slope || cache->mDepthBits != depthBits) {
        cache->mDepthBias = bias;
        cache->mSlopeScaledDepthBias = slope;
        cache->mDepthBits = depthBits;
        bool on = depthBits != 0 && (bias != 0.0f || slope != 0.0f);
        if (on != cache->mPolygonOffset) {
            // All three polygon offset capabilities are switched together, so the bias applies the
            // same way in point, line and fill modes.
            for (GLenum capability : {GL_POLYGON_OFFSET_FILL, GL_POLYGON_OFFSET_LINE, GL_POLYGON_OFFSET_POINT}) {
                if (on)
                    gl.Enable(capability);
                else
                    gl.Disable(capability);
            }
            cache->mPolygonOffset = on;
        }
        if (on) {
            // Direct3D's bias is a fraction of the depth range, while GL's units count resolvable
            // depth steps, so the bias is scaled by 2^bits - 1: with 24 bits and a bias of 0.0001,
            // units is about 1677.7.
            float units = float(std::ldexp(1.0, depthBits) - 1.0) * bias;
            if (cache->mPolygonOffsetFactor != slope || cache->mPolygonOffsetUnits != units) {
                gl.PolygonOffset(slope, units);
                cache->mPolygonOffsetFactor = slope;
                cache->mPolygonOffsetUnits = units;
            }
        }
    }

    // 10-13. Depth function, stencil function and operations, fill mode.
    if (cache->mDepthFunc != GLint(state.DepthFunc)) {
        gl.DepthFunc(state.DepthFunc);
        cache->mDepthFunc = GLint(state.DepthFunc);
    }
    // Without a stencil-capable depth surface the reference is forced to 0; the mask is stored as
    // GLint, so an all-ones mask is cached as -1 and sent back as 0xFFFFFFFF.
    GLint reference = depth && depth->IsStencil() ? GLint(rs[D3DRS_STENCILREF]) : 0;
    GLint valueMask = GLint(rs[D3DRS_STENCILMASK]);
    if (cache->mStencilFunc != GLint(state.StencilFunc) || cache->mStencilRef != reference ||
        cache->mStencilValueMask != valueMask) {
        gl.StencilFunc(state.StencilFunc, reference, GLuint(valueMask));
        cache->mStencilFunc = GLint(state.StencilFunc);
        cache->mStencilRef = reference;
        cache->mStencilValueMask = valueMask;
    }
    // Fail, depth-fail and pass operations are compared and sent as one triple, so a change in any
    // of them resends all three.
    if (cache->mStencilFail != GLint(state.StencilFail) || cache->mStencilDepthFail != GLint(state.StencilZFail) ||
        cache->mStencilPass != GLint(state.StencilPass)) {
        gl.StencilOp(state.StencilFail, state.StencilZFail, state.StencilPass);
        cache->mStencilFail = GLint(state.StencilFail);
        cache->mStencilDepthFail = GLint(state.StencilZFail);
        cache->mStencilPass = GLint(state.StencilPass);
    }
    if (cache->mPolygonMode != GLint(state.PolygonMode)) {
        // One fill mode covers both faces; Direct3D's D3DRS_FILLMODE has no separate front and
        // back setting.
        gl.PolygonMode(GL_FRONT_AND_BACK, state.PolygonMode);
        cache->mPolygonMode = GLint(state.PolygonMode);
    }

    // 14. Blend functions.
    if (lineSmooth) {
        // Smoothing replaces the Direct3D blend factors with plain source-alpha blending for
        // colour and alpha, with additive equations.
        DeviceGL::SetBlend(cache, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD,
                 GL_FUNC_ADD);
    } else {
        GLenum source, destination;
        // The raw D3DRS_SRCBLEND state is passed so that the BOTH factors can override the
        // translated destination factor.
        BlendFactors(rs[D3DRS_SRCBLEND], state.SrcBlend, state.DestBlend, &source, &destination);
        // With separate alpha blending on, alpha gets its own factors (with the same BOTH
        // handling) and its own equation.
        if (rs[D3DRS_SEPARATEALPHABLENDENABLE]) {
            GLenum sourceAlpha, destinationAlpha;
            BlendFactors(rs[D3DRS_SRCBLENDALPHA], state.SrcBlendAlpha, state.DestBlendAlpha, &sourceAlpha,
                         &destinationAlpha);
            DeviceGL::SetBlend(cache, source, destination, sourceAlpha, destinationAlpha, state.BlendEquation,
                     state.BlendEquationAlpha);
        } else {
            // Without separate alpha, the colour factors and colour equation are reused for alpha.
            DeviceGL::SetBlend(cache, source, destination, source, destination, state.BlendEquation, state.BlendEquation);
        }
    }

    // 15. Scissor box: Direct3D's rows are OpenGL's.
    const RECT& scissor = mDeviceState.ScissorRect;
    // Width and height come from the rectangle's edges; a rectangle with right < left gives a
    // negative width, which SetScissorBox clamps to 0.
    DeviceGL::SetScissorBox(cache, scissor.left, scissor.top, scissor.right - scissor.left,
                            scissor.bottom - scissor.top);

    // 16. Front face: Direct3D's clockwise is OpenGL's counter-clockwise
    // here, pre-transformed or not; Direct3D's front faces are clockwise.
    if (cache->mFrontFace != GL_CW) {
        // The front face never varies, so after the first draw on a context the cache check skips
        // this call.
        gl.FrontFace(GL_CW);
        cache->mFrontFace = GL_CW;
    }

    // The profile-specific state comes last, after every capability and function above is settled.
    if (core)
        UpdateUniformBlocks(cache);
    else
        UpdateLegacyFixedFunctionState(cache);
}

// Returns false when no vertex declaration is set; the declaration is reached through the stored
// interface pointer.
bool Direct3DDevice9Imp::DeclarationHasPositionT() const
{
    const auto* declaration = reinterpret_cast<Direct3DVertexDeclaration9*>(mDeviceState.VertexDeclaration);
    return declaration && declaration->GetImplementation().HasPositionT();
}

// Walks the linked program's block list from binding 0, refreshing each block's staging copy and
// upload through the manager by the block's kind, then unbinds every higher binding.
// mLinkedProgram is dereferenced without a check, so a program must be linked before the draw.
void Direct3DDevice9Imp::UpdateUniformBlocks(OpenGLContextCache* cache)
{
    Qin_UniformBufferManager& blocks = *mUniformBufferManager;
    Qin_LinkedProgramData* program = mLinkedProgram;
    GLuint binding = 0;
    // The walk stops at the first negative kind or after kUniformBlockKinds entries, so the kinds
    // must be packed from binding 0; binding keeps its value for the unbinding loop below.
    for (; binding < GLuint(kUniformBlockKinds) && program->blockKinds[binding] >= 0; ++binding) {
        unsigned size = program->blockSizes[binding];
        switch (program->blockKinds[binding]) {
        case kBlockAsmVertexFloat:
            // Each float update gets the program's own definitions and the high-water mark of the
            // constants set, along with the change counter.
            blocks.UpdateFloat(false, cache, mDeviceState.VertexShaderConstantF, mVertexFloatChanges.changeNumber,
                               &program->definitions, ConstantHighWaterMark(kRecordVertexShaderConstantF), binding,
                               size);
            break;
        case kBlockAsmVertexInt: blocks.UpdateInt(false, cache, binding, size); break;
        case kBlockAsmVertexBool: blocks.UpdateBool(false, cache, binding, size); break;
        case kBlockAsmPixelFloat:
            blocks.UpdateFloat(true, cache, mDeviceState.PixelShaderConstantF, mPixelFloatChangeCount,
                               &program->definitions, ConstantHighWaterMark(kRecordPixelShaderConstantF), binding,
                               size);
            break;
        case kBlockAsmPixelInt: blocks.UpdateInt(true, cache, binding, size); break;
        case kBlockAsmPixelBool: blocks.UpdateBool(true, cache, binding, size); break;
        case kBlockAsmPixelOnly: blocks.UpdatePixelOnly(cache, binding, size); break;
        case kBlockFixedPipelinePixelOnly:
            // The staging copy is rebuilt only when pixelOnlyUniforms moved; each stage's
            // bump-environment matrix follows the other values in its own 16-byte slot.
            if (blocks.mFixedPixelVersion != mChangeCounts.pixelOnlyUniforms) {
                const FixedPipelinePixelOnlyValues& values = mPixelOnlyValues;
                std::memcpy(blocks.mFixedPixel, values.TextureStageConstant, 128);
                std::memcpy(blocks.mFixedPixel + 128, values.TextureFactor, 16);
                std::memcpy(blocks.mFixedPixel + 144, values.LuminanceScaleOffset, 128);
                for (int stage = 0; stage < kDeviceTextureStages; ++stage)
                    std::memcpy(blocks.mFixedPixel + 272 + 16 * stage,
                                &mDeviceState.TextureStageStates[stage][kStageBumpEnvMat00], 16);
                blocks.mFixedPixelVersion = mChangeCounts.pixelOnlyUniforms;
            }
            // The upload call runs on every draw and is given the change counter, so the manager
            // can compare it with what it last sent.
            blocks.UpdateFixedPipelinePixel(cache, mChangeCounts.pixelOnlyUniforms, binding, size);
            break;
        case kBlockCommonVariables: {
            const D3DVIEWPORT9& viewport = mDeviceState.Viewport;
            // A zero-sized viewport dimension is treated as 1, so the divisions below never divide
            // by zero.
            float width = viewport.Width ? float(viewport.Width) : 1.0f;
            float height = viewport.Height ? float(viewport.Height) : 1.0f;
            const float positionFix[4] = {0.0f, -1.0f, 0.984375f / width, 0.984375f / height};
            // A new value bumps commonVariables, so the check that follows recopies the whole
            // common staging block.
            if (std::memcmp(positionFix, blocks.mPositionFix, 16) != 0) {
                std::memcpy(blocks.mPositionFix, positionFix, 16);
                ++mChangeCounts.commonVariables;
            }
            if (blocks.mCommonVersion != mChangeCounts.commonVariables) {
                std::memcpy(blocks.mCommon, positionFix, 16);
                std::memcpy(blocks.mCommon + 16, &mCommonVariables, sizeof mCommonVariables);
                blocks.mCommonVersion = mChangeCounts.commonVariables;
            }
            blocks.UpdateCommonVariable(cache, mChangeCounts.commonVariables, binding, size);
            break;
        }
        case kBlockFixedPipelineVertexOnly: {
            // The staging block is read as an array of matrices: 0 is world 0 times view, 1
            // projection, 2 their full product, 3 view.
            D3DMATRIX* block = reinterpret_cast<D3DMATRIX*>(blocks.mFixedVertex);
            // A view change both rewrites the view matrix and forces the model-view and normal
            // matrix below to be rebuilt.
            bool viewMoved = mChangeCounts.view != blocks.mViewChange;
            if (viewMoved)
                block[3] = mDeviceState.ViewTransform;
            bool modelView = viewMoved || mChangeCounts.world != blocks.mWorldChange;
            // The normal matrix is rebuilt from the new model-view in the same step, so the two
            // never get out of step.
            if (modelView) {
                block[0] = D3D9_MultiplyMatrices(mDeviceState.WorldTransforms[0], mDeviceState.ViewTransform);
                NormalMatrix(block[0], reinterpret_cast<float*>(blocks.mFixedVertex + 272));
                blocks.mViewChange = mChangeCounts.view;
                blocks.mWorldChange = mChangeCounts.world;
                ++blocks.mFixedVertexVersion;
            }
            // The full product depends on model-view and projection, so either change recomputes
            // it; projection comes from the vertex values, not the raw transform state.
            if (modelView || mChangeCounts.projection != blocks.mProjectionChange) {
                block[1] = mVertexValues.ProjectionMatrix;
                block[2] = D3D9_MultiplyMatrices(block[0], mVertexValues.ProjectionMatrix);
                blocks.mProjectionChange = mChangeCounts.projection;
                ++blocks.mFixedVertexVersion;
            }
            // Each of the three rewrites bumps the block version once, so one draw can bump it up
            // to three times.
            if (mViewportSizesChangeCount != blocks.mViewportSizesChange) {
                std::memcpy(blocks.mFixedVertex + 256, mViewportSizes, 16);
                blocks.mViewportSizesChange = mViewportSizesChangeCount;
                ++blocks.mFixedVertexVersion;
            }
            blocks.UpdateFixedPipelineVertex(cache, binding, size);
            break;
        }
        case kBlockFixedPipelineVertexOnlyRare:
            // The 512-byte copy holds eight 4 x 4 float matrices of 64 bytes each.
            if (mChangeCounts.textureMatrices != blocks.mTextureMatricesChange) {
                std::memcpy(blocks.mRare, mVertexValues.TextureMatrix, 512);
                blocks.mTextureMatricesChange = mChangeCounts.textureMatrices;
            }
            // The four world matrices (256 bytes) are copied only for programs that read them, and
            // only when world or blend-matrix counters moved.
            if (mProgramReadsWorlds &&
                (mChangeCounts.world != blocks.mWorldsWorld || mChangeCounts.blendMatrices != blocks.mWorldsBlend)) {
                std::memcpy(blocks.mRare + 512, mDeviceState.WorldTransforms, 256);
                blocks.mWorldsWorld = mChangeCounts.world;
                blocks.mWorldsBlend = mChangeCounts.blendMatrices;
            }
            blocks.UpdateFixedPipelineVertexRare(cache, mChangeCounts.textureMatrices, binding, size);
            break;
        default: break;
        }
    }
    // Bindings past those the program uses are unbound, but only where the cache still records a
    // buffer.
    for (; binding < GLuint(OpenGLContextCache::kUniformBufferBindings); ++binding)
        if (cache->mUniformBindings[binding].buffer != 0)
            cache->BindUniformBuffer(binding, 0);
}

// Legacy profile: brings point sprites, point size limits, shade model, fog and the model-view,
// projection and texture matrices in line with the device, each through a cache comparison.
void Direct3DDevice9Imp::UpdateLegacyFixedFunctionState(OpenGLContextCache* cache)
{
    const D3DGLFunctions& gl = cache->GL();
    const DWORD* rs = mDeviceState.RenderStates;
    const Qin_OpenGLRenderState& state = mOpenGLRenderState;

    bool sprites = rs[D3DRS_POINTSPRITEENABLE] != 0;
    if (sprites != cache->mPointSprite) {
        if (sprites) {
            // Coordinate replacement is set before the sprite capability is enabled and cleared
            // after it is disabled.
            gl.TexEnvi(kGLPointSprite, kGLCoordReplace, 1);
            gl.Enable(kGLPointSprite);
        } else {
            gl.Disable(kGLPointSprite);
            gl.TexEnvi(kGLPointSprite, kGLCoordReplace, 0);
        }
        cache->mPointSprite = sprites;
    }
    // The largest size is clamped to the context's limit: a D3DRS_POINTSIZE_MAX of 256 with a
    // limit of 64 sends 64.
    float largest = std::min(cache->mPointSizeLargest, AsFloat(rs[D3DRS_POINTSIZE_MAX]));
    if (largest != cache->mPointSizeMax) {
        gl.PointParameterf(kGLPointSizeMax, largest);
        cache->mPointSizeMax = largest;
    }
    // The smallest size is clamped into [context minimum, largest]: 0 with a minimum of 1 gives 1,
    // and 100 with a largest of 64 gives 64.
    float smallest = AsFloat(rs[D3DRS_POINTSIZE_MIN]);
    if (smallest < cache->mPointSizeSmallest)
        smallest = cache->mPointSizeSmallest;
    else if (smallest > largest)
        smallest = largest;
    if (smallest != cache->mPointSizeMin) {
        gl.PointParameterf(kGLPointSizeMin, smallest);
        cache->mPointSizeMin = smallest;
    }
    if (cache->mShadeModel != GLint(state.ShadeModel)) {
        gl.ShadeModel(state.ShadeModel);
        cache->mShadeModel = GLint(state.ShadeModel);
    }
    // The fog colour is compared as 16 bytes, four floats, in one memcmp.
    if (std::memcmp(cache->mFogColor, state.FogColor, 16) != 0) {
        gl.Fogfv(kGLFogColor, state.FogColor);
        std::memcpy(cache->mFogColor, state.FogColor, 16);
    }
    // Each fog scalar is paired with its cache slot, so all three share one compare-and-send loop.
    const struct {
        GLenum name;
        float value;
        float* cached;
    } fog[] = {{kGLFogStart, state.FogStart, &cache->mFogStart},
               {kGLFogEnd, state.FogEnd, &cache->mFogEnd},
               {kGLFogDensity, state.FogDensity, &cache->mFogDensity}};
    for (const auto& item : fog)
        if (*item.cached != item.value) {
            gl.Fogf(item.name, item.value);
            *item.cached = item.value;
        }
    // Switches the matrix mode only when the cache records another mode, keeping the cache in step
    // with GL.
    auto mode = [&](GLenum wanted) {
        if (cache->mMatrixMode != GLint(wanted)) {
            gl.MatrixMode(wanted);
            cache->mMatrixMode = GLint(wanted);
        }
    };
    // GL reads Direct3D's row-major matrices as their transposes, and MultMatrixf multiplies on
    // the right, so loading view and then multiplying by world yields Direct3D's world-then-view
    // order.
    if (cache->mViewChange != mChangeCounts.view || cache->mWorldChange != mChangeCounts.world) {
        mode(kGLModelview);
        gl.LoadMatrixf(&mDeviceState.ViewTransform.m[0][0]);
        gl.MultMatrixf(&mDeviceState.WorldTransforms[0].m[0][0]);
        cache->mViewChange = mChangeCounts.view;
        cache->mWorldChange = mChangeCounts.world;
    }
    if (cache->mProjectionChange != mChangeCounts.projection) {
        mode(kGLProjection);
        gl.LoadMatrixf(&mDeviceState.ProjectionTransform.m[0][0]);
        cache->mProjectionChange = mChangeCounts.projection;
    }
    // Only matrices that differ from their cached copy cause an active texture unit switch and a
    // load; units whose matrices match are skipped entirely.
    if (cache->mTextureMatricesChange != mChangeCounts.textureMatrices) {
        GLint active = cache->mActiveTexture;
        GLint previousMode = cache->mMatrixMode;
        bool switched = false;
        for (int unit = 0; unit < OpenGLContextCache::kTextureMatrices; ++unit) {
            const float* matrix = &mDeviceState.TextureTransforms[unit].m[0][0];
            if (std::memcmp(matrix, cache->mTextureMatrices[unit], 64) == 0)
                continue;
            gl.ActiveTexture(GL_TEXTURE0 + GLenum(unit));
            switched = true;
            if (cache->mMatrixMode != kGLTexture) {
                gl.MatrixMode(kGLTexture);
                cache->mMatrixMode = kGLTexture;
            }
            gl.LoadMatrixf(matrix);
            std::memcpy(cache->mTextureMatrices[unit], matrix, 64);
        }
        // The active unit and matrix mode are restored only if a unit was switched, so the cache's
        // records of both stay true for later calls.
        if (switched) {
            gl.ActiveTexture(GLenum(active));
            if (cache->mMatrixMode != previousMode) {
                gl.MatrixMode(GLenum(previousMode));
                cache->mMatrixMode = previousMode;
            }
        }
        // The counter is stored even when every matrix matched, so the comparison loop does not
        // run again until the counter moves.
        cache->mTextureMatricesChange = mChangeCounts.textureMatrices;
    }
}
