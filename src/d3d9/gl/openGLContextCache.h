// One thread's OpenGL context for a device, and the shadow of the GL state
// set in it. Every thread that touches the device's OpenGL objects gets its
// own context, sharing objects with the device's shared context, so threads
// that only make resources never wait for the presenting thread's view.
//
// GL state the cache shadows changes only through its wrapper methods, or
// by code that compares with and then updates the field: redundant GL calls
// are what the cache exists to avoid. A field holding kUnknown never equals
// a real value, so the next request always reaches GL.
#pragma once

#include "d3d9/gl/framebufferCache.h"
#include "d3d9/gl/glTable.h"

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace host {
class GLContext;
}

class DeviceContexts;

class OpenGLContextCache {
public:
    static constexpr GLint kUnknown = -1;
    static constexpr int kTextureUnits = 16;
    static constexpr int kTextureTargets = 4; // 1D, 2D, 3D, cube map
    static constexpr int kUniformBufferBindings = 11;
    static constexpr int kDrawBuffers = 4;
    static constexpr int kClipPlanes = 6;
    static constexpr int kVertexStreams = 16;
    static constexpr int kLights = 8;
    static constexpr int kTextureMatrices = 8;

    // GL_NICEST rather than GL_FASTEST for the multisample filter hint,
    // chosen when a device is made.
    static bool sNicestMultisampling;

    // Makes the context (current on the calling thread, drawing into the
    // device's view on the presenting thread and without a surface
    // elsewhere) and reads the shadow from it. Check Valid() afterwards.
    OpenGLContextCache(DeviceContexts& device, std::thread::id threadId);
    ~OpenGLContextCache();
    OpenGLContextCache(const OpenGLContextCache&) = delete;
    OpenGLContextCache& operator=(const OpenGLContextCache&) = delete;

    bool Valid() const { return mContext != nullptr; }
    host::GLContext* Context() const { return mContext.get(); }
    std::thread::id ThreadId() const { return mThreadId; }
    const D3DGLFunctions& GL() const { return *mGL; }
    bool Core() const { return mCore; }
    FramebufferCache& Framebuffers() { return mFramebuffers; }

    // Re-applies the surface settings after a display change.
    void MakeSureContextUpdated();

    GLuint CreateAndBindFramebuffer();
    void DeleteFramebuffer(GLuint name);
    // Makes `name` the only texture bound on `unit` (GL_TEXTURE0 + n).
    void glBindTextureStage(GLenum unit, GLenum target, GLuint name);
    void glBindTexture(GLenum target, GLuint name);
    void glBindFramebufferEXT(GLenum target, GLuint name);
    void glBindBuffer(GLenum target, GLuint name);
    void BindUniformBuffer(GLuint index, GLuint buffer);
    void BindUniformBufferRange(GLuint index, GLuint buffer, GLintptr offset, GLsizeiptr size);
    void SetIndexedColorMask_OpenGL32(int drawBuffer, unsigned long mask);
    void EnableClipDistance(int index, bool enable);
    void UpdateClipPlaneEnable(unsigned long mask);
    // One of the enables the shadow holds (blend, alpha test, scissor,
    // depth and stencil tests, dither, cull face, line smoothing).
    void SetCapability(GLenum capability, bool on);
    // The same colour write mask (red 1, green 2, blue 4, alpha 8) on every
    // draw buffer.
    void SetColorMask(unsigned mask);
    void SetDrawBuffers(const GLenum buffers[kDrawBuffers]);
    void SetReadBuffer(GLenum buffer);
    void UseProgram(GLuint program);

    // Names of a deleted object held anywhere in the shadow become unknown.
    void ForgetTexture(GLuint name);
    void ForgetBuffer(GLuint name);
    // A vertex declaration's attribute list or a vertex buffer went: the
    // vertex input last applied is unknown when it used them.
    void ForgetAttributeList(const void* attributeList);
    void ForgetStreamBuffer(const void* vertexBuffer);

    // Another thread's deletions: only the owning thread writes the shadow,
    // so they wait here until it next takes its cache (ApplyQueuedForgets).
    // Both are called under the device's cache-list lock.
    enum class Forget : unsigned char { Texture, Buffer, AttributeList, StreamBuffer };
    void QueueForget(Forget kind, std::uintptr_t what);
    void ApplyQueuedForgets();
    size_t QueuedForgets() const { return mForgets.size(); }

    // Reads every shadowed value back from GL and logs each difference
    // ("OPENGL CACHE FAIL: ..."); the number of differences.
    int CheckCacheIntegrity();

    // The shadow, public for the draw-time code that compares and updates.
    GLint mActiveTexture = GL_TEXTURE0;
    GLint mTextureBindings[kTextureUnits][kTextureTargets] = {};
    // Bit k: unit k may hold a texture on some target (a name or unknown),
    // so that units holding none cost a draw nothing to keep empty.
    std::uint32_t mUnitsHoldingTextures = 0;
    GLint mDrawBuffers[kDrawBuffers] = {};
    GLint mReadBuffer = 0;
    bool mSingleDrawBuffer = true;
    GLint mReadFramebuffer = 0;
    GLint mDrawFramebuffer = 0;
    // GL_ARRAY_BUFFER, GL_UNIFORM_BUFFER, GL_ELEMENT_ARRAY_BUFFER,
    // GL_PIXEL_UNPACK_BUFFER, GL_PIXEL_PACK_BUFFER.
    GLint mBufferBindings[5] = {};
    struct IndexedBinding {
        GLint buffer;
        GLintptr offset;
        GLsizeiptr size;
    };
    IndexedBinding mUniformBindings[kUniformBufferBindings] = {};
    GLint mViewport[4] = {};
    GLint mScissorBox[4] = {};
    double mDepthNear = 0.0, mDepthFar = 1.0;
    GLint mFrontFace = GL_CCW;
    GLint mCullFaceMode = GL_BACK;
    unsigned mClipPlaneMask = 0;
    unsigned mColorMasks[kDrawBuffers] = {0xF, 0xF, 0xF, 0xF};
    bool mClipDistances[kClipPlanes] = {};
    bool mDepthWriteMask = true;
    GLint mStencilWriteMask = ~0;
    struct Enables {
        bool blend, alphaTest, scissorTest, depthTest, stencilTest, dither, cullFace, lineSmooth;
    } mEnables = {};
    GLint mDepthFunc = GL_LESS;
    GLint mStencilFunc = GL_ALWAYS, mStencilRef = 0, mStencilValueMask = ~0;
    GLint mStencilFail = GL_KEEP, mStencilDepthFail = GL_KEEP, mStencilPass = GL_KEEP;
    GLint mAlphaFunc = GL_ALWAYS;
    float mAlphaRef = 0.0f;
    GLint mBlendSource = GL_ONE, mBlendDestination = GL_ZERO, mBlendSourceAlpha = GL_ONE,
          mBlendDestinationAlpha = GL_ZERO;
    GLint mBlendEquation = GL_FUNC_ADD, mBlendEquationAlpha = GL_FUNC_ADD;
    float mClearColor[4] = {};
    double mClearDepth = 1.0;
    GLint mClearStencil = 0;
    float mFogColor[4] = {};
    float mFogStart = 0.0f, mFogEnd = 1.0f, mFogDensity = 1.0f;
    GLint mMatrixMode = kGLModelview;
    GLint mShadeModel = kGLSmooth;
    GLint mCurrentProgram = 0;

    // Polygon offset: the Direct3D biases last applied, the depth bits they
    // were scaled for, and the GL factor and units they became.
    float mDepthBias = 0.0f, mSlopeScaledDepthBias = 0.0f;
    int mDepthBits = kUnknown;
    float mPolygonOffsetFactor = 0.0f, mPolygonOffsetUnits = 0.0f;
    bool mPolygonOffset = false; // fill, line and point together
    bool mPointSprite = false;
    bool mVertexProgramPointSize = false;
    bool mDepthBoundsTest = false;
    double mDepthBoundsNear = 0.0, mDepthBoundsFar = 1.0;
    uint32_t mBlendColor = 0; // the raw Direct3D value
    GLint mPolygonMode = GL_FILL;
    // Point sizes: the range now set, the context's supported range, the
    // size and distance attenuation.
    float mPointSizeMin = 1.0f, mPointSizeMax = 1.0f;
    float mPointSizeSmallest = 1.0f, mPointSizeLargest = 1.0f;
    float mPointSize = 1.0f;
    float mPointAttenuation[3] = {1.0f, 0.0f, 0.0f};
    float mLightModelAmbient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    struct Light {
        float diffuse[4], specular[4], ambient[4], position[4], direction[3];
        float exponent, cutoff, attenuation[3];
    };
    Light mLights[kLights];
    struct Material {
        float ambient[4], diffuse[4], specular[4], emission[4], shininess;
    } mMaterial = {{0.2f, 0.2f, 0.2f, 1.0f}, {0.8f, 0.8f, 0.8f, 1.0f}, {0, 0, 0, 1}, {0, 0, 0, 1}, 0.0f};
    float mTextureMatrices[kTextureMatrices][16] = {};
    float mLODBias[kTextureUnits] = {}; // glTexEnvf per unit, legacy

    // Vertex input last applied (the draw code's).
    GLint mAttributeAssignments[kVertexStreams];
    const void* mLastAttributeList = nullptr;
    GLint mLastBaseVertex = kUnknown;
    GLuint VertexArrays_Program = 0;
    struct UsedStream {
        uint32_t words[4];
    };
    UsedStream mUsedStreams[kVertexStreams] = {};
    uint32_t mDivisors[kVertexStreams] = {};
    int VertexArrays_NumUsedStreams = 0;
    uint16_t mEnabledArrays = 0;

    // Change counters of the device state last applied here.
    int mClipPlanesChange = kUnknown;
    unsigned mLightsChange = 0, mMaterialChange = 0, mAmbientChange = 0;
    unsigned mViewChange = 0, mWorldChange = 0, mProjectionChange = 0, mTextureMatricesChange = 0;
    float mLightsViewMatrix[16] = {}; // legacy: the view the lights were placed with
    unsigned mClipPlanesViewChange = 0; // legacy: the view the clip planes were given with

private:
    static int TargetSlot(GLenum target);
    static int BufferSlot(GLenum target);
    void ReadShadowFromGL();
    void ReadPointSizes();
    int CheckFixedFunction(); // lights, material, texture matrices: legacy
    void MakeUnitActive(GLenum unit);

    DeviceContexts& mDevice;
    FramebufferCache mFramebuffers{*this};
    const D3DGLFunctions* mGL = nullptr;
    std::unique_ptr<host::GLContext> mContext;
    std::thread::id mThreadId;
    bool mCore = false;
    bool mMultisampleFilterHint = false;
    GLuint mVertexArray = 0;
    unsigned mSwapIntervalChangeCount = 0;
    bool mSwapInterval = false;
    struct QueuedForget {
        Forget kind;
        std::uintptr_t what;
    };
    std::vector<QueuedForget> mForgets;
    // A thread that stopped using the device never applies its queue: past
    // a bound the queue becomes "forget everything".
    bool mForgetEverything = false;
};
