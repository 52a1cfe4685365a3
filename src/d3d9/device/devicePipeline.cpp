// The draw's program, lights and textures: which GLSL program draws (the
// game's shaders translated, the fixed-function state's generated, or a
// mix), linked once per pair; the lights of the fixed-function program in
// their uniform block or in OpenGL's own lighting; the OpenGL copy of
// each unit's texture, one copy per distinct sampler state, bound with its
// parameters; and the legacy profile's few uniforms besides the constants.
#include "d3d9/device/direct3ddevice9.h"

#include "common/logging.h"
#include "d3d9/device/fixedFunctionState.h"
#include "d3d9/device/uniformBufferManager.h"
#include "d3d9/direct3dvertexdeclaration9.h"
#include "d3d9/resources/baseTexture9.h"
#include "d3d9/shaders/shaderObjects.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

// Used only to turn the spot cone's half angle from radians into the degrees that OpenGL's spot
// cut-off takes.
constexpr double kPi = 3.14159265358979323846;

// The light structure of the rare block: 96 bytes a light.
struct LightSourceBlock {
    float ambient[4];
    float diffuse[4];
    float specular[4];
    float position[4];
    // spotDirection's three floats and spotExponent fill one 16-byte row, and the four cut-off and
    // attenuation floats fill the next, so the 96 bytes are four colour or position rows plus
    // these two (64 + 16 + 16).
    float spotDirection[3];
    float spotExponent;
    float spotCosCutoff;
    float constantAttenuation;
    float linearAttenuation;
    float quadraticAttenuation;
};
// If a field is added or removed the build fails, instead of every later light in the block being
// written at a shifted offset.
static_assert(sizeof(LightSourceBlock) == kLightSourceStride);

// Four colours and the shininess, 68 bytes, written whole at offset 1552 of the rare block, just
// after the 16 bytes of ambient colour written at 1536.
struct MaterialBlock {
    float emission[4];
    float ambient[4];
    float diffuse[4];
    float specular[4];
    float shininess;
};

// Copies the colour in r, g, b, a order, the order both the uniform block and
// glMaterialfv/glLightfv read.
void ColorOf(const D3DCOLORVALUE& color, float out[4])
{
    out[0] = color.r;
    out[1] = color.g;
    out[2] = color.b;
    out[3] = color.a;
}

// The row vector (x, y, z, w) times a Direct3D matrix.
void RowTimes(const float in[4], const D3DMATRIX& m, float out[4])
{
    // Each output column is the dot product of the input with that column of m, so w = 1 adds the
    // translation row m[3] and w = 0 drops it. For example, (1, 0, 0, 1) through an identity
    // matrix whose m[3] is (5, 0, 0, 1) gives (6, 0, 0, 1).
    for (int column = 0; column < 4; ++column)
        out[column] = in[0] * m.m[0][column] + in[1] * m.m[1][column] + in[2] * m.m[2][column] +
                      in[3] * m.m[3][column];
}

// The spot cone's edge is half of Phi from its axis.
float HalfPhi(const D3DLIGHT9& light)
{
    // Phi is the full outer cone angle in radians, so Phi = pi/2 gives an edge 0.785 rad from the
    // axis: cos 0.707 in the uniform block, 45 degrees for OpenGL.
    return light.Phi * 0.5f;
}

// A null declaration gives null, which SetupRenderPipeline treats as a failed draw. Otherwise the
// interface pointer is cast to this library's own declaration class to reach its implementation.
Direct3DVertexDeclaration9Imp* DeclarationOf(IDirect3DVertexDeclaration9* declaration)
{
    return declaration ? &reinterpret_cast<Direct3DVertexDeclaration9*>(declaration)->GetImplementation() : nullptr;
}

// Calls OpenGL only when the value differs from the cached copy or force is set; the cache is
// updated first, so a repeated value costs a compare and no call.
void SendLightValue(const D3DGLFunctions& gl, GLenum light, GLenum name, const float* value, float* cached, int count,
                    bool force)
{
    // force exists for position and direction: OpenGL transforms them by the modelview at the
    // moment of the call, so an unchanged value under a new view must still be sent.
    if (!force && std::memcmp(value, cached, sizeof(float) * size_t(count)) == 0)
        return;
    std::memcpy(cached, value, sizeof(float) * size_t(count));
    // A count of 1 is a scalar parameter, sent through glLightf; colours, positions and directions
    // go as arrays.
    if (count == 1)
        gl.Lightf(light, name, value[0]);
    else
        gl.Lightfv(light, name, value);
}

} // namespace

// The array holds light slot numbers: first the spot lights, then the directional, then the point
// lights, in the counts given. It is only as fresh as the last ReSortLights.
const int* Direct3DDevice9Imp::SortedLights(int* spot, int* directional, int* point) const
{
    *spot = mSpotLights;
    *directional = mDirectionalLights;
    *point = mPointLights;
    return mSortedLights;
}

// Makes one pass over all slots for each kind. Example: slot 0 a point light, slot 2 a spot, slot
// 5 directional gives the order {2, 5, 0} and counts of 1, 1, 1. Unused slots, and lights of any
// other type, are left out.
void Direct3DDevice9Imp::ReSortLights()
{
    // count runs across all three passes, so each kind's slots follow straight on from the
    // previous kind's.
    int count = 0;
    const DWORD kinds[3] = {D3DLIGHT_SPOT, D3DLIGHT_DIRECTIONAL, D3DLIGHT_POINT};
    int* counts[3] = {&mSpotLights, &mDirectionalLights, &mPointLights};
    for (int kind = 0; kind < 3; ++kind) {
        *counts[kind] = 0;
        for (int slot = 0; slot < kDeviceMaxLights; ++slot) {
            const Qin_ActiveLight& active = mDeviceState.ActiveLights[slot];
            if (!active.InUse || active.Light.Type != kinds[kind])
                continue;
            mSortedLights[count++] = slot;
            ++*counts[kind];
        }
    }
}

// Writes the lights in sorted order as consecutive 96-byte blocks, so the block's index i is the
// i-th sorted light, and the kind counts tell the program which entries are spots, directional
// lights and point lights.
void Direct3DDevice9Imp::UpdateLightUniformsInUniformBuffers()
{
    const D3DMATRIX& view = mDeviceState.ViewTransform;
    int count = mSpotLights + mDirectionalLights + mPointLights;
    for (int i = 0; i < count; ++i) {
        const D3DLIGHT9& light = mDeviceState.ActiveLights[mSortedLights[i]].Light;
        // The block is zeroed first, so any field not set below goes into the buffer as zero.
        LightSourceBlock block = {};
        ColorOf(light.Ambient, block.ambient);
        ColorOf(light.Diffuse, block.diffuse);
        ColorOf(light.Specular, block.specular);
        // w = 1 makes the position a point, so the view's translation moves it into eye space.
        const float position[4] = {light.Position.x, light.Position.y, light.Position.z, 1.0f};
        RowTimes(position, view, block.position);
        // w = 0 makes it a direction: only the view's rotation and scale reach it. The fourth
        // result is dropped because the block keeps three floats.
        const float direction[4] = {light.Direction.x, light.Direction.y, light.Direction.z, 0.0f};
        float eyeDirection[4];
        RowTimes(direction, view, eyeDirection);
        std::memcpy(block.spotDirection, eyeDirection, sizeof block.spotDirection);
        block.spotExponent = light.Falloff;
        // The block stores the cosine of the cone's half angle, not the angle itself.
        block.spotCosCutoff = std::cos(HalfPhi(light));
        block.constantAttenuation = light.Attenuation0;
        block.linearAttenuation = light.Attenuation1;
        block.quadraticAttenuation = light.Attenuation2;
        // Light i starts at 768 + 96 * i bytes, so the light at i = 2 starts at byte 960.
        std::memcpy(mUniformBufferManager->mRare + 768 + kLightSourceStride * unsigned(i), &block, sizeof block);
    }
}

// Loads the view as the modelview matrix while the lights are set, so OpenGL takes their positions
// and directions from world space into eye space. PushMatrix and PopMatrix leave the modelview as
// it was before the call.
void Direct3DDevice9Imp::UpdateBuiltinLightUniformsInOpenGL(OpenGLContextCache* cache)
{
    const D3DGLFunctions& gl = cache->GL();
    const D3DMATRIX& view = mDeviceState.ViewTransform;
    // This compares against the view the lights were last sent under, not the view in the matrix
    // stack.
    bool viewChanged = std::memcmp(cache->mLightsViewMatrix, &view, sizeof view) != 0;
    // The matrix mode is tracked in the cache, so glMatrixMode is called only when it differs.
    if (cache->mMatrixMode != kGLModelview) {
        gl.MatrixMode(kGLModelview);
        cache->mMatrixMode = kGLModelview;
    }
    gl.PushMatrix();
    // A Direct3D row-vector matrix has the same memory order as the column-major, column-vector
    // matrix that glLoadMatrixf expects, so it is passed as it is.
    gl.LoadMatrixf(&view.m[0][0]);
    int count = mSpotLights + mDirectionalLights + mPointLights;
    for (int i = 0; i < count; ++i) {
        const D3DLIGHT9& light = mDeviceState.ActiveLights[mSortedLights[i]].Light;
        OpenGLContextCache::Light& cached = cache->mLights[i];
        // The i-th sorted light goes to GL_LIGHT0 + i, matching the order that the generated
        // program's light counts assume.
        GLenum name = kGLLight0 + GLenum(i);
        float value[4];
        ColorOf(light.Diffuse, value);
        SendLightValue(gl, name, kGLDiffuse, value, cached.diffuse, 4, false);
        ColorOf(light.Specular, value);
        SendLightValue(gl, name, kGLSpecular, value, cached.specular, 4, false);
        ColorOf(light.Ambient, value);
        SendLightValue(gl, name, kGLAmbient, value, cached.ambient, 4, false);
        // GL takes a cut-off of 0 to 90 degrees (or 180).
        float cutoff = float(HalfPhi(light) * 180.0 / kPi);
        cutoff = cutoff < 0.0f ? 0.0f : cutoff > 90.0f ? 90.0f : cutoff;
        SendLightValue(gl, name, kGLSpotCutoff, &cutoff, &cached.cutoff, 1, false);
        SendLightValue(gl, name, kGLSpotExponent, &light.Falloff, &cached.exponent, 1, false);
        SendLightValue(gl, name, kGLConstantAttenuation, &light.Attenuation0, &cached.attenuation[0], 1, false);
        SendLightValue(gl, name, kGLLinearAttenuation, &light.Attenuation1, &cached.attenuation[1], 1, false);
        SendLightValue(gl, name, kGLQuadraticAttenuation, &light.Attenuation2, &cached.attenuation[2], 1, false);
        // A point in space (w 1), so that OpenGL moves it into eye space.
        const float position[4] = {light.Position.x, light.Position.y, light.Position.z, 1.0f};
        SendLightValue(gl, name, kGLPosition, position, cached.position, 4, viewChanged);
        // The direction has three floats, so OpenGL applies only the upper 3x3 of the modelview to
        // it.
        const float direction[3] = {light.Direction.x, light.Direction.y, light.Direction.z};
        SendLightValue(gl, name, kGLSpotDirection, direction, cached.direction, 3, viewChanged);
    }
    gl.PopMatrix();
    // The view is recorded only after every light has been resent under it, so a later call with
    // the same view sends nothing forced.
    if (viewChanged)
        std::memcpy(cache->mLightsViewMatrix, &view, sizeof view);
}

// Three change counters (lights, material, ambient) are compared with the stamp that each target
// last saw. Sorting has a stamp of its own, so the counts are current before either target is
// written. SetupRenderPipeline calls this before reading the light counts for its program key.
void Direct3DDevice9Imp::BringLightingUpToDate(OpenGLContextCache* cache)
{
    // The sort runs once per lights change, whichever path consumes it.
    if (mChangeCounts.lights != mLightsSortedChange) {
        ReSortLights();
        mLightsSortedChange = mChangeCounts.lights;
    }
    // With a uniform buffer manager, the lights, material and ambient go into its rare block, and
    // OpenGL's built-in lighting is not touched.
    if (Qin_UniformBufferManager* blocks = mUniformBufferManager.get()) {
        if (mChangeCounts.lights != blocks->mLightsChange) {
            UpdateLightUniformsInUniformBuffers();
            blocks->mLightsChange = mChangeCounts.lights;
        }
        if (mChangeCounts.material != blocks->mMaterialChange) {
            const D3DMATERIAL9& material = mDeviceState.Material;
            MaterialBlock block = {};
            ColorOf(material.Emissive, block.emission);
            ColorOf(material.Ambient, block.ambient);
            ColorOf(material.Diffuse, block.diffuse);
            ColorOf(material.Specular, block.specular);
            block.shininess = material.Power;
            std::memcpy(blocks->mRare + 1552, &block, sizeof block);
            blocks->mMaterialChange = mChangeCounts.material;
            // Each write of the rare block also raises mRareVersion.
            ++blocks->mRareVersion;
        }
        if (mChangeCounts.ambient != blocks->mAmbientChange) {
            // The ambient colour is four floats, 16 bytes at offset 1536, just before the
            // material.
            std::memcpy(blocks->mRare + 1536, mOpenGLRenderState.AmbientColor, 16);
            blocks->mAmbientChange = mChangeCounts.ambient;
            ++blocks->mRareVersion;
        }
        return;
    }
    const D3DGLFunctions& gl = cache->GL();
    // Without the block, each change goes through the fixed-function OpenGL calls, which check the
    // per-context cache.
    if (mChangeCounts.lights != cache->mLightsChange) {
        UpdateBuiltinLightUniformsInOpenGL(cache);
        cache->mLightsChange = mChangeCounts.lights;
    }
    if (mChangeCounts.material != cache->mMaterialChange) {
        const D3DMATERIAL9& material = mDeviceState.Material;
        OpenGLContextCache::Material& cached = cache->mMaterial;
        // The four colours are handled by one loop, and each is sent only if it differs from the
        // cached value. Only front faces are given material values.
        const struct {
            GLenum name;
            const D3DCOLORVALUE* value;
            float* cached;
        } colors[] = {{kGLDiffuse, &material.Diffuse, cached.diffuse},
                      {kGLAmbient, &material.Ambient, cached.ambient},
                      {kGLSpecular, &material.Specular, cached.specular},
                      {kGLEmission, &material.Emissive, cached.emission}};
        for (const auto& color : colors) {
            float value[4];
            ColorOf(*color.value, value);
            if (std::memcmp(value, color.cached, sizeof value) == 0)
                continue;
            gl.Materialfv(kGLFront, color.name, value);
            std::memcpy(color.cached, value, sizeof value);
        }
        if (material.Power != cached.shininess) {
            gl.Materialf(kGLFront, kGLShininess, material.Power);
            cached.shininess = material.Power;
        }
        // The stamp is taken even when no value differed, so the same change is not compared
        // again.
        cache->mMaterialChange = mChangeCounts.material;
    }
    if (mChangeCounts.ambient != cache->mAmbientChange) {
        // The ambient is compared as 16 raw bytes, four floats.
        if (std::memcmp(mOpenGLRenderState.AmbientColor, cache->mLightModelAmbient, 16) != 0) {
            gl.LightModelfv(kGLLightModelAmbient, mOpenGLRenderState.AmbientColor);
            std::memcpy(cache->mLightModelAmbient, mOpenGLRenderState.AmbientColor, 16);
        }
        cache->mAmbientChange = mChangeCounts.ambient;
    }
}

// Walks the stages up to the first one whose colour operation is disabled, and sets a bit for the
// coordinate set of each stage that samples its texture.
std::uint16_t Direct3DDevice9Imp::GetTextureCoordsRequiredForFixedPipelinePixelShader() const
{
    // Stage state values, named here by their roles in the test below.
    constexpr DWORD kDisable = 1, kSelectArg1 = 2, kSelectArg2 = 3, kBlendTextureAlpha = 13, kArgTexture = 2;
    std::uint16_t mask = 0;
    for (int stage = 0; stage < kDeviceTextureStages; ++stage) {
        const DWORD* s = mDeviceState.TextureStageStates[stage];
        if (s[kStageColorOp] == kDisable)
            break;
        // A texture argument counts only when the operation uses it: a select of argument 2
        // ignores argument 1, and a select of argument 1 ignores argument 2. Blending by texture
        // alpha reads the texture with no texture argument at all. Example: colour operation
        // select-argument-2 with argument 1 the texture and argument 2 something else reads
        // nothing.
        bool reads = (s[kStageColorArg1] == kArgTexture && s[kStageColorOp] != kSelectArg2) ||
                     (s[kStageColorArg2] == kArgTexture && s[kStageColorOp] != kSelectArg1) ||
                     (s[kStageAlphaArg1] == kArgTexture && s[kStageAlphaOp] != kSelectArg2) ||
                     (s[kStageAlphaArg2] == kArgTexture && s[kStageAlphaOp] != kSelectArg1) ||
                     s[kStageColorOp] == kBlendTextureAlpha || s[kStageAlphaOp] == kBlendTextureAlpha;
        if (reads)
            mask = std::uint16_t(mask | 1u << (s[kStageTexCoordIndex] % 32 % 16));
    }
    return mask;
}

// Chooses the vertex program (fixed and unlit for pre-transformed vertices, the game's translated
// shader, or fixed with the light counts), then the fragment program (the game's, or fixed keyed
// by alpha test). It then links the pair and makes the result current. It returns false when there
// is no declaration, no shader cache, or no program at any step. constantsChanged is true only on
// the legacy profile with a game shader.
bool Direct3DDevice9Imp::SetupRenderPipeline(OpenGLContextCache* cache, bool* constantsChanged)
{
    *constantsChanged = false;
    Direct3DVertexDeclaration9Imp* declaration = DeclarationOf(mDeviceState.VertexDeclaration);
    if (!declaration) {
        Qin_Log(QIN_LOG_ERROR, "Can't setup rendering pipeline! No vertex declaration!");
        return false;
    }
    if (!mShaderCache)
        return false;
    const bool core = mCaps.core;
    const bool ownVaryings = mCaps.onlyVaryings;
    Direct3DVertexShader9Imp* vertexObject = nullptr;
    Direct3DPixelShader9Imp* pixelObject =
        mDeviceState.PixelShader
            ? &reinterpret_cast<Direct3DPixelShader9*>(mDeviceState.PixelShader)->GetImplementation()
            : nullptr;
    const bool positionT = declaration->HasPositionT();
    // Pre-transformed positions force the fixed vertex program even when a vertex shader is set.
    bool fixedVertex = positionT || !mDeviceState.VertexShader;
    // The fixed-function keys are a function of the inputs held and of the
    // light counts and alpha test: while those stay, so do the programs.
    FixedFunctionState fixed = {};
    bool fixedMade = false;
    // The fixed-function state is built at most once a call, and only if some branch has to make a
    // new fixed program.
    auto fixedState = [&]() -> FixedFunctionState& {
        if (!fixedMade)
            fixed = Device_FixedFunctionState(mDeviceState);
        fixedMade = true;
        return fixed;
    };
    FixedPrograms& chosen = mFixedPrograms;
    // The remembered fixed programs are checked only when a fixed program is in play. They are
    // dropped when the held inputs no longer match or when the shader cache or its generation
    // changed, since their names belong to that cache.
    if (fixedVertex || !pixelObject) {
        bool sameCache = chosen.cache == mShaderCache.get() && chosen.generation == mShaderCache->Generation();
        if (!Device_FixedFunctionInputsHeld(mDeviceState, &mFixedInputs) || !sameCache) {
            chosen = {};
            chosen.cache = mShaderCache.get();
            chosen.generation = mShaderCache->Generation();
        }
    }

    GLuint vertex = 0;
    if (positionT) {
        // The kept program is reused only if it is the pre-transformed variant; a lit one built
        // for the other branch is not.
        if (chosen.vertex && chosen.vertexPositionT) {
            vertex = chosen.vertex;
        } else {
            // Pre-transformed vertices are never lit; a vertex shader is ignored.
            FixedFunctionState unlit = fixedState();
            // The state is a copy, so clearing lighting here leaves the lazily built state
            // unchanged for the fragment program.
            unlit.lighting = 0;
            VertexShaderConfig config = {};
            config.AnalyzeDeviceState(unlit, 0, 0, 0, ownVaryings, core);
            vertex = mShaderCache->GetFixedPipelineEmulationVertexProgramFor(cache, config);
            chosen.vertex = vertex;
            chosen.vertexPositionT = true;
        }
        // mProgramReadsWorlds is false here, true for a game shader, and for the fixed lit program
        // it comes from the config that built it.
        mProgramReadsWorlds = false;
    } else if (mDeviceState.VertexShader) {
        vertexObject = &reinterpret_cast<Direct3DVertexShader9*>(mDeviceState.VertexShader)->GetImplementation();
        Qin_AsmVertexShaderParameters parameters = declaration->ColorBlock();
        // On the core profile the translated shader also needs the clip plane count and, when the
        // pixel side is fixed-function, the coordinate sets that side samples.
        if (core) {
            parameters.clipPlaneCount = std::uint16_t(mNumEnabledClipPlanes);
            if (!pixelObject)
                parameters.texcoordMask = GetTextureCoordsRequiredForFixedPipelinePixelShader();
        }
        vertex = vertexObject->GetGLSLVertexProgram(cache, parameters);
        mProgramReadsWorlds = true;
    } else {
        // Lighting is updated before the counts are read, because ReSortLights is what sets them.
        if (mDeviceState.RenderStates[D3DRS_LIGHTING])
            BringLightingUpToDate(cache);
        // Spots in the low byte, directional lights in the next, point lights in the third: 2
        // spot, 1 directional and 3 point lights give 0x030102.
        std::uint32_t lights = std::uint32_t(mSpotLights) | std::uint32_t(mDirectionalLights) << 8 |
                               std::uint32_t(mPointLights) << 16;
        if (chosen.vertex && !chosen.vertexPositionT && chosen.vertexLights == lights) {
            vertex = chosen.vertex;
        } else {
            VertexShaderConfig config = {};
            config.AnalyzeDeviceState(fixedState(), mSpotLights, mDirectionalLights, mPointLights, ownVaryings,
                                      core);
            vertex = mShaderCache->GetFixedPipelineEmulationVertexProgramFor(cache, config);
            chosen.vertex = vertex;
            chosen.vertexPositionT = false;
            chosen.vertexLights = lights;
            chosen.vertexReadsWorlds = config.ReadsWorldTransforms();
        }
        mProgramReadsWorlds = chosen.vertexReadsWorlds;
    }
    if (!vertex) {
        Qin_Log(QIN_LOG_ERROR, "Wasn't able to choose vertex shader in SetupRenderPipeline()!!!!");
        return false;
    }

    GLuint fragment = 0;
    if (pixelObject) {
        FragmentShaderCompileArgs args = {};
        GetCurrentFragmentCompileArgs(&args);
        fragment = pixelObject->GetGLSLFragmentProgram(cache, args);
    } else {
        // The key is the alpha function only when the fragment program does the alpha test and the
        // test is on; otherwise it is 0, so toggling the test picks a different program.
        std::uint32_t alphaTest = mCaps.alphaTestInFragmentProgram && mDeviceState.RenderStates[D3DRS_ALPHATESTENABLE]
                                      ? std::uint32_t(mOpenGLRenderState.AlphaFunc)
                                      : 0;
        if (chosen.fragment && chosen.fragmentAlphaTest == alphaTest) {
            fragment = chosen.fragment;
        } else {
            FragmentShaderConfig config = {};
            config.AnalyzeDeviceState(fixedState(), alphaTest, ownVaryings, core);
            fragment = mShaderCache->GetFixedPipelineEmulationFragmentProgramFor(cache, config);
            chosen.fragment = fragment;
            chosen.fragmentAlphaTest = alphaTest;
        }
    }
    if (!fragment) {
        Qin_Log(QIN_LOG_ERROR, "Wasn't able to choose fragment shader in SetupRenderPipeline()!!!!");
        return false;
    }

    // The same texts may come from shader objects whose definitions differ.
    if (!mLinkedProgram || vertex != mLastVertexProgram || fragment != mLastFragmentProgram ||
        !mLinkedProgram->DefinesAs(vertexObject, pixelObject)) {
        // The link is redone only when a program name or the shader objects' definitions changed,
        // so the same pair in successive draws costs no lookup.
        Qin_LinkedProgramData* linked = mShaderCache->GetLinkedProgram(cache, vertex, fragment, vertexObject,
                                                                        pixelObject);
        if (!linked || !linked->usable || !linked->program) {
            Qin_Log(QIN_LOG_ERROR,
                    "Wasn't able to link program properly from vertex shader %u and fragment shader %u in "
                    "SetupRenderPipeline()!!!!",
                    vertex, fragment);
            return false;
        }
        mLastVertexProgram = vertex;
        mLastFragmentProgram = fragment;
        mLinkedProgram = linked;
    }
    *constantsChanged = !core && (vertexObject || pixelObject);
    cache->UseProgram(mLinkedProgram->program);
    if (!core) {
        // The program-point-size enable follows whether the game's vertex shader writes a point
        // size, and it is changed only when that differs from the cache.
        bool pointSize = vertexObject && vertexObject->ShaderSetsPointSize();
        if (pointSize != cache->mVertexProgramPointSize) {
            if (pointSize)
                cache->GL().Enable(kGLVertexProgramPointSize);
            else
                cache->GL().Disable(kGLVertexProgramPointSize);
            cache->mVertexProgramPointSize = pointSize;
        }
    }
    return true;
}

// Fills textures with the OpenGL copy for each unit that the linked program samples: units 0-15
// for pixel samplers, units 15 down to 12 for the four vertex samplers. A texture bound to several
// samplers gets one copy per distinct sampler state.
void Direct3DDevice9Imp::MakeSureTexturesForDrawAreCurrent(OpenGLTexture* textures[16])
{
    const Qin_LinkedProgramData* program = mLinkedProgram;
    // The variant is the number of earlier slots holding the same texture with a different state
    // before one with an identical state is found. With states A, B, A on slots 0, 1, 2, slot 1
    // gets copy 1 and slot 2 reuses copy 0.
    auto variantOf = [&](IDirect3DBaseTexture9* texture, int slot, int earlierSlots[], int earlierCount) {
        const D3DSamplerState& state = mOpenGLSamplerStates[slot];
        int variant = 0;
        for (int i = 0; i < earlierCount; ++i) {
            int other = earlierSlots[i];
            if (mDeviceState.Textures[other] != texture)
                continue;
            if (std::memcmp(&mOpenGLSamplerStates[other], &state, sizeof state) == 0)
                break;
            ++variant;
        }
        // Past the last copy, the index is clamped to it and the warning is logged once per
        // device.
        if (variant >= SurfaceContainer::kMaxOpenGLCopies) {
            // The copies a level keeps are used up: the last one takes this
            // sampler's parameters too.
            if (!mVariantWarned)
                Qin_Log(QIN_LOG_WARNING, "A texture is bound to more samplers with different states than the %d "
                                         "OpenGL copies kept: the last copy is shared",
                        SurfaceContainer::kMaxOpenGLCopies);
            mVariantWarned = true;
            variant = SurfaceContainer::kMaxOpenGLCopies - 1;
        }
        return variant;
    };
    auto take = [&](IDirect3DBaseTexture9* texture, int variant) -> OpenGLTexture* {
        // A texture that has no implementation yields no copy, and its unit stays empty.
        Direct3DBaseTexture9Imp* base = BaseTexture_Imp(texture);
        if (!base)
            return nullptr;
        // The variant's OpenGL data is brought up to date before the copy is handed out for the
        // draw.
        base->EnsureOpenGLObjectDataIsCurrent(variant, true);
        return base->Copy(variant);
    };
    int slots[kDeviceSamplerSlots];
    for (int s = 0; s < 16; ++s) {
        // slots is filled in as the loop goes, including for slots that are skipped, so variantOf
        // compares only against slots with a lower number.
        slots[s] = s;
        IDirect3DBaseTexture9* texture = mDeviceState.Textures[s];
        textures[s] = nullptr;
        // Units the program does not sample stay null even when a texture is set, and so are
        // unbound in UpdateTexturesForDraw.
        if (!texture || !program || program->pixelSamplers[s] < 0)
            continue;
        textures[s] = take(texture, variantOf(texture, s, slots, s));
    }
    for (int v = 0; v < 4; ++v) {
        int slot = 16 + v;
        slots[slot] = slot;
        IDirect3DBaseTexture9* texture = mDeviceState.Textures[slot];
        if (!texture || !program || program->vertexSamplers[v] < 0)
            continue;
        // Vertex sampler v uses unit 15 - v. When a pixel texture already fills that unit, the
        // error is logged and the vertex texture replaces it.
        int unit = 15 - v;
        if (textures[unit])
            Qin_Log(QIN_LOG_ERROR, "Conflict! Vertex texture using same texture stage as normal texture!");
        textures[unit] = take(texture, variantOf(texture, slot, slots, slot));
    }
}

// Binds each unit's copy and brings its parameters to the sampler state of the slot it serves. A
// vertex texture's unit is bound again with its own slot's state (16 + v) after the first loop has
// used the pixel slot's.
void Direct3DDevice9Imp::UpdateTexturesForDraw(OpenGLContextCache* cache, OpenGLTexture* const textures[16])
{
    const D3DGLFunctions& gl = cache->GL();
    auto bind = [&](int unit, int slot) {
        OpenGLTexture* texture = textures[unit];
        if (!texture) {
            // A null copy unbinds the 2D target only.
            cache->glBindTextureStage(GL_TEXTURE0 + GLenum(unit), GL_TEXTURE_2D, 0);
            return;
        }
        if (!cache->Core()) {
            // The sampler state holds the bias's float bits in a DWORD. The index is one lower
            // because the state types start at 1 and the array at 0.
            float bias = std::bit_cast<float>(mDeviceState.SamplerStates[slot][D3DSAMP_MIPMAPLODBIAS - 1]);
            if (bias != cache->mLODBias[unit]) {
                // The texture environment call acts on the active unit, so the unit is switched
                // first, and only if the cache says it differs.
                if (cache->mActiveTexture != GLint(GL_TEXTURE0 + unit)) {
                    gl.ActiveTexture(GL_TEXTURE0 + GLenum(unit));
                    cache->mActiveTexture = GLint(GL_TEXTURE0 + unit);
                }
                gl.TexEnvf(kGLTextureFilterControl, kGLTextureLodBias, bias);
                cache->mLODBias[unit] = bias;
            }
        }
        cache->glBindTextureStage(GL_TEXTURE0 + GLenum(unit), texture->Target(), texture->Name());
        const D3DSamplerState& state = mOpenGLSamplerStates[slot];
        // Parameters are set on the copy, so a copy keeps the parameters of the last sampler state
        // it was bound with.
        if (!texture->ParametersMatch(state))
            texture->UpdateTextureParametersInOpenGL(cache, state);
    };
    // A unit that holds nothing and gets nothing needs no call.
    for (int unit = 0; unit < 16; ++unit)
        if (textures[unit] || (cache->mUnitsHoldingTextures & (1u << unit)))
            bind(unit, unit);
    const Qin_LinkedProgramData* program = mLinkedProgram;
    for (int v = 0; v < 4; ++v)
        if (mDeviceState.Textures[16 + v] && program && program->vertexSamplers[v] >= 0)
            bind(15 - v, 16 + v);
}

// Sends the uniforms that can change from draw to draw without a program change. Each send is
// skipped when the location is absent (-1) or the cached value is identical, except for the
// matrices, which are sent every call.
void Direct3DDevice9Imp::SetVolatileUniforms(OpenGLContextCache* cache, Qin_LinkedProgramData* program)
{
    const D3DGLFunctions& gl = cache->GL();
    auto send4 = [&](GLint location, const float value[4]) {
        if (location < 0 || program->CachedLocationValueIdentical(location, value, 16))
            return;
        gl.Uniform4fv(location, 1, value);
        program->SetCachedLocationValue(location, value, 16);
    };
    const D3DVIEWPORT9& viewport = mDeviceState.Viewport;
    // A zero viewport size is taken as 1, so the divisions below never divide by zero.
    float width = viewport.Width ? float(viewport.Width) : 1.0f;
    float height = viewport.Height ? float(viewport.Height) : 1.0f;
    // Every target is a framebuffer object: rows from the top.
    const float positionFix[4] = {0.0f, -1.0f, 0.984375f / width, 0.984375f / height};
    send4(program->positionFix, positionFix);
    if (program->alphaRef >= 0 &&
        !program->CachedLocationValueIdentical(program->alphaRef, &mOpenGLRenderState.AlphaRef, 4)) {
        gl.Uniform1f(program->alphaRef, mOpenGLRenderState.AlphaRef);
        program->SetCachedLocationValue(program->alphaRef, &mOpenGLRenderState.AlphaRef, 4);
    }
    // An 800 x 600 viewport at (0, 0) gives (0, 0, 400, -300): the origin, then half the width and
    // minus half the height.
    const float sizes[4] = {float(viewport.X), float(viewport.Y), float(viewport.Width) * 0.5f,
                            float(viewport.Height) * -0.5f};
    send4(program->viewportSizes, sizes);
    send4(program->textureFactor, mPixelOnlyValues.TextureFactor);
    if (program->hasTextureStageConstants)
        for (int stage = 0; stage < 8; ++stage)
            send4(program->textureStageConstants[stage], mPixelOnlyValues.TextureStageConstant[stage]);
    if (program->hasBumpMapping)
        for (int stage = 0; stage < 8; ++stage) {
            const DWORD* s = mDeviceState.TextureStageStates[stage];
            // The bump matrix's four entries are kept as float bits in stage states, so they are
            // reinterpreted, not converted.
            const float matrix[4] = {std::bit_cast<float>(s[kStageBumpEnvMat00]),
                                     std::bit_cast<float>(s[kStageBumpEnvMat01]),
                                     std::bit_cast<float>(s[kStageBumpEnvMat10]),
                                     std::bit_cast<float>(s[kStageBumpEnvMat11])};
            send4(program->bumpEnvMap[stage], matrix);
            const float luminance[4] = {std::bit_cast<float>(s[kStageBumpEnvLScale]),
                                        std::bit_cast<float>(s[kStageBumpEnvLOffset]), 0.0f, 0.0f};
            send4(program->luminanceScaleOffset[stage], luminance);
        }
    if (program->hasWorldTransforms)
        for (int world = 0; world < 4; ++world)
            if (program->worldTransforms[world] >= 0)
                gl.UniformMatrix4fv(program->worldTransforms[world], 1, GL_FALSE,
                                    &mDeviceState.WorldTransforms[world].m[0][0]);
    // Sent on every call; no cached value is checked.
    if (program->viewTransform >= 0)
        gl.UniformMatrix4fv(program->viewTransform, 1, GL_FALSE, &mDeviceState.ViewTransform.m[0][0]);
}
