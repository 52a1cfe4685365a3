// The Direct3D 9 device: the object behind IDirect3DDevice9. It owns the
// device state, the OpenGL side (the shared context, every thread's
// context cache, the screen buffers, the copy program) and the record of
// every resource it made.
//
// The back buffer is an OpenGL renderbuffer of the back-buffer size, never
// the window's own framebuffer: every render target is a framebuffer
// object, so draws, clears and read-backs share one y convention (Direct3D
// row 0 is OpenGL row 0), an offscreen target works with the automatic
// depth-stencil surface, and Reset may change size, format and depth
// stencil freely. Present scales the back buffer into the view.
#pragma once

#include "common/comobject.h"
#include "d3d9/deletionNotifications.h"
#include "d3d9/device/deviceContexts.h"
#include "d3d9/device/deviceGLValues.h"
#include "d3d9/device/deviceMethods.h"
#include "d3d9/device/deviceResources.h"
#include "d3d9/device/deviceState.h"
#include "d3d9/device/fixedFunctionState.h"
#include "d3d9/device/modeHandshake.h"
#include "d3d9/device/resourceDevice.h"
#include "d3d9/displayServices.h"
#include "d3d9/formats/pixelFormats.h"
#include "d3d9/shaders/shaderCache.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>

class IDirect3D9QIN;
class Direct3DSurface9Imp;
class OpenGLTexture;
class Qin_Cursor;
class Qin_UniformBufferManager;
struct FragmentShaderCompileArgs;
struct Qin_VertexAttribute;

namespace host {
class GLContext;
class PixelFormat;
class View;
} // namespace host

// IDirect3DDevice9 as the game calls it.
class IDirect3DDevice9QIN : public IUnknownQIN {
public:
#define QIN_DEVICE9_PURE(result, name, parameters, arguments) virtual result WINAPI name parameters = 0;
    QIN_DEVICE9_METHODS(QIN_DEVICE9_PURE)
#undef QIN_DEVICE9_PURE

protected:
    ~IDirect3DDevice9QIN() = default;
};

// What the device learnt of its shared context when it was made.
struct DeviceCapabilities {
    bool core = false;
    bool mapBufferRangeBuffers = false;
    bool framebufferMultisample = false;
    bool framebufferBlit = false;
    bool depthBoundsTest = false;
    bool textureMirrorClamp = false;
    // Mirrored coordinates clamped once (GL_MIRROR_CLAMP_TO_EDGE or an
    // extension of the same value).
    bool textureMirrorOnce = false;
    bool multisampleFilterHint = false;
    bool arbSyncFences = false;
    bool onlyVaryings = false;
    bool alphaTestInFragmentProgram = false;
    bool nvidia = false;
    GLint maxTextureSize = 0;
    GLint maxElementsVertices = 0;
    GLint maxElementsIndices = 0;
};

// The implementation. Its table after the two destructors: QueryInterface,
// the IDirect3DDevice9 methods of slots 3 to 118 in order, then
// IsExtendedDevice (the Direct3D 8 layer calls these by slot). It must be
// the first base: the second only adds the display module's questions.
class alignas(16) Direct3DDevice9Imp : public IUnknownImp, public Direct3DDevice9Display {
public:
    explicit Direct3DDevice9Imp(void* wrapper, const char* className = "Direct3DDevice9Imp");
    ~Direct3DDevice9Imp() override;

    // False when the device cannot be made (logged); CreateDevice answers
    // D3DERR_NOTAVAILABLE then.
    bool Initialize(UINT adapter, HWND focusWindow, D3DPRESENT_PARAMETERS* parameters, IDirect3D9QIN* direct3D,
                    DWORD behaviorFlags);

    virtual HRESULT QueryInterface(const IID* riid, void** object);
#define QIN_DEVICE9_IMP(result, name, parameters, arguments) virtual result name parameters;
    QIN_DEVICE9_METHODS(QIN_DEVICE9_IMP)
#undef QIN_DEVICE9_IMP
    virtual bool IsExtendedDevice();
    // Direct3D 8's CopyRects: rectangles between two surfaces of one
    // format, each by the road the two kinds allow (deviceCopyRects.cpp).
    HRESULT DirectX8_CopyRects(IDirect3DSurface9* source, const RECT* sourceRects, UINT count,
                               IDirect3DSurface9* dest, const POINT* destPoints);
    // Direct3D 8's GetFrontBuffer: GetFrontBufferData into an image
    // surface, which Direct3D 8 makes in the scratch pool.
    HRESULT DirectX8_GetFrontBuffer(IDirect3DSurface9* dest);

    // The display module's questions (displayServices.h).
    bool Display_GameThinksIsFullscreen() override { return mGameThinksFullscreen; }
    bool Display_ReallyIsFullscreen() override { return mReallyFullscreen; }
    bool Display_IsUsingOpenGL32() override { return mCaps.core; }
    host::View* Display_GetView() override { return mD3DView; }
    void Display_GetMainBackbufferDimensions(int* width, int* height) override;
    int Display_AdjustReportedMousePosition(host::Point* point, host::View* view) override;
    int Display_SetMode(int width, int height, bool fullscreen) override;
    int Display_ToggleFullscreen() override;
    void Display_ShowPictureAgain() override;
    void Real_SetDisplayMode(int width, int height, bool fullscreen, int* x, int* y) override;
    // Real_SetDisplayMode's work, inside the mode-change handshake.
    void ApplyDisplayMode(int width, int height, bool fullscreen, int* x, int* y);
    // Around a mode change, on the asking thread: the back buffer's
    // picture kept at the view's size, then put back; null when there is no
    // picture to keep (no back buffer, a movie playing) or it cannot be
    // copied.
    IDirect3DSurface9* SaveThePicture();
    void RestoreThePicture(IDirect3DSurface9* saved);
    void RescaleMouseDelta(host::Point from, host::Point to, int* dx, int* dy) override;
    bool IndexBufferIs32bit(int bufferName) override;

    // The handshake with display-mode changes on the main thread: a frame
    // never renders while a change runs. Off the main thread Start waits
    // out a running change; End waits out one that began meanwhile.
    void FrameRenderStart();
    void FrameRenderEnd();

    bool UsingOpenGL32Core() const { return mCaps.core; }
    const DeviceCapabilities& Capabilities() const { return mCaps; }
    DeviceResources& Resources() { return mResources; }
    ShaderCache* Shaders() { return mShaderCache.get(); }
    DeviceContexts* Contexts() { return mContexts.get(); }
    IDirect3DDevice9* Wrapper() const { return static_cast<IDirect3DDevice9*>(mWrapper); }
    const D3DPRESENT_PARAMETERS& PresentParameters() const { return mPresentParameters; }
    const Qin_Direct3DDeviceState& State() const { return mDeviceState; }
    // Writes one render state into the record and marks what the GL side
    // derives from it for recomputing (the point parameters).
    void StoreRenderState(D3DRENDERSTATETYPE state, DWORD value);
    // The point size and distance attenuation are recomputed with the next
    // viewport applied to GL.
    bool PointParametersDirty() const { return mPointParametersDirty; }
    // The record, writable without marking anything, for tests only.
    Qin_Direct3DDeviceState& StateForTest() { return mDeviceState; }
    unsigned FrameCounter() const { return mFrameCounter; }
    // The viewport as the core profile's programs take it (ViewportSizes of
    // the fixed-function vertex block: X, Y, Width * 0.5, Height * -0.5),
    // and the count that moves whenever those values are written, so that
    // the draw-time setup uploads them again. The legacy profile sends the
    // viewport with each draw instead, and leaves both alone.
    const float* ViewportSizes() const { return mViewportSizes; }
    unsigned ViewportSizesChangeCount() const { return mViewportSizesChangeCount; }

    // What the setters derive from the states (deviceStates.cpp,
    // deviceTransforms.cpp), read by draw-time code.
    const Qin_OpenGLRenderState& OpenGLRenderState() const { return mOpenGLRenderState; }
    const D3DSamplerState& OpenGLSamplerState(int slot) const { return mOpenGLSamplerStates[slot]; }
    bool CullEnabled() const { return mCullEnabled; }
    GLenum CullFace() const { return mCullFace; }
    const FixedPipelinePixelOnlyValues& PixelOnlyValues() const { return mPixelOnlyValues; }
    const CommonVariablesValues& CommonVariables() const { return mCommonVariables; }
    const FixedPipelineVertexValues& VertexValues() const { return mVertexValues; }
    const DeviceChangeCounts& ChangeCounts() const { return mChangeCounts; }
    unsigned NumEnabledClipPlanes() const { return mNumEnabledClipPlanes; }
    const double* ClipPlaneDouble(int index) const { return mClipPlanesDouble[index]; }
    const std::map<DWORD, Qin_InitializedLightData>& LightMap() const { return mLightMap; }
    // The per-draw key of a translated pixel program: sampler kinds and
    // format classes, specular, fog mode and the alpha comparison.
    void GetCurrentFragmentCompileArgs(FragmentShaderCompileArgs* args) const;
    // The block being recorded, or null.
    IDirect3DStateBlock9* RecordingStateBlock() const { return mRecordingStateBlock; }
    // One more than the highest register of a constant file (a constant
    // record kind) the game ever set: what a full-flag record covers.
    UINT ConstantHighWaterMark(DWORD recordKind) const;

    // Draws the texture bound on unit 0 (`sourceRect` of a texture of the
    // given size) into `target` at `destRect`; a null target is the view,
    // where `destRect` is in the drawable's pixels, y up.
    void DrawQuad(OpenGLContextCache* cache, Direct3DSurface9Imp* target, const RECT& sourceRect,
                  const RECT& destRect, int textureWidth, int textureHeight, bool flipVertical, bool blend);
    // Applies the viewport (GL pixels) to the cache's context, and with it
    // the point size and distance attenuation the point render states
    // make: recomputed when the viewport moved or a point state changed,
    // then sent wherever the cache holds other values.
    void SetViewportInOpenGL(OpenGLContextCache* cache, int x, int y, int width, int height);
    void MakeSureStretchTextureAvailable(OpenGLContextCache* cache, int width, int height);
    // One rectangle from `source` into `dest` (different surfaces, both
    // rectangles non-empty and inside their surfaces), by the road the two
    // kinds take: system memory to system memory unscaled; system memory
    // up into a surface OpenGL holds, through a temporary texture where it
    // is scaled or not a plain texture level; OpenGL to OpenGL by
    // framebuffer blits, resolving a multisampled source and drawing into
    // a multisampled destination through a temporary texture. D3DTEXF_POINT
    // filters to the nearest texel, every other filter linearly. Pools are
    // the caller's concern; a pair without a road (OpenGL down to system
    // memory) answers D3DERR_INVALIDCALL, a temporary that cannot be made
    // D3DERR_OUTOFVIDEOMEMORY.
    HRESULT TransferRect(Direct3DSurface9Imp& source, const RECT& sourceRect, Direct3DSurface9Imp& dest,
                         const RECT& destRect, D3DTEXTUREFILTERTYPE filter);
    // Turns the render-target slots and the depth, stencil and colour-write
    // states into OpenGL state; false when `checkComplete` and the
    // framebuffer object chosen is incomplete.
    bool SetupRenderBuffers(OpenGLContextCache* cache, bool checkComplete, bool forDraw);
    // The viewport and scissor rectangle a new render target 0 of this size gets.
    void UpdateViewportAndScissorDimensions(UINT width, UINT height);
    // Stores the viewport, and its shader values when it changed.
    void StoreViewport(const D3DVIEWPORT9& viewport);
    // Releases the oldest managed textures until `bytes` of OpenGL memory
    // are free; the textures fill it in.
    void EvictManagedTextures_FromOldest(unsigned bytes);

    // The draw path (devicePipeline.cpp, deviceDrawState.cpp, deviceDraw.cpp).
    //
    // Chooses, links and uses the draw's program; false (logged) when
    // there is none. `constantsChanged`: the legacy profile's constant
    // registers are to be uploaded.
    bool SetupRenderPipeline(OpenGLContextCache* cache, bool* constantsChanged);
    // Bit k: an enabled fixed-function stage reads texture coordinate set k.
    std::uint16_t GetTextureCoordsRequiredForFixedPipelinePixelShader() const;
    void ReSortLights();
    void UpdateLightUniformsInUniformBuffers();
    void UpdateBuiltinLightUniformsInOpenGL(OpenGLContextCache* cache);
    // The OpenGL copy of each unit's texture, up to date, and their binding
    // with their sampler parameters.
    void MakeSureTexturesForDrawAreCurrent(OpenGLTexture* textures[16]);
    void UpdateTexturesForDraw(OpenGLContextCache* cache, OpenGLTexture* const textures[16]);
    void SetVolatileUniforms(OpenGLContextCache* cache, Qin_LinkedProgramData* program);
    // The fixed-function OpenGL state and (core) the uniform blocks.
    void UpdateOpenGLContextStateForDraw(OpenGLContextCache* cache, bool linePrimitive);
    // The attribute arrays of the current declaration and streams for the
    // linked program; false (logged) when a used stream cannot be drawn.
    bool SetupVertexAttributeArrays(OpenGLContextCache* cache, int baseVertexIndex, int instanceCount);
    void VertexArrays_EnableArrays(OpenGLContextCache* cache, int instanceCount);
    // Every context's vertex-array record that refers to the list or
    // buffer is forgotten (their destructors call these).
    void VertexArrays_DeclarationDeleted(const void* attributeList);
    void VertexArrays_VertexBufferInvalidated(const void* vertexBuffer);
    bool UsingInstancing() const;
    void SetFencesOnUsedBuffers(UINT firstVertex, UINT vertexCount);
    void MarkTargetSurfacesAsUpdated();

    // What the draw path keeps, for tests.
    Qin_UniformBufferManager* UniformBuffers() const { return mUniformBufferManager.get(); }
    Qin_LinkedProgramData* LinkedProgram() const { return mLinkedProgram; }
    // The slots of the enabled lights in program order (spot, directional,
    // point) and the three counts.
    const int* SortedLights(int* spot, int* directional, int* point) const;
    unsigned VertexFloatChangeCount() const { return mVertexFloatChanges.changeNumber; }
    unsigned PixelFloatChangeCount() const { return mPixelFloatChangeCount; }

    DeletionNotifier mDeletionNotification;

private:
    struct StretchTexture {
        GLuint name = 0;
        int width = 0;
        int height = 0;
    };

    // The picture Present last showed, into a surface of memory whose pool
    // the caller checked.
    HRESULT CopyPresentedPicture(IDirect3DSurface9* dest);

    // Initialize's steps.
    bool ChooseProfileAndStart(HWND window, host::View* view);
    bool Display_StartupFromAttr(host::View* view, host::GLProfile profile);
    bool DetermineSharedContextCapabilities();
    void Display_Shutdown();
    // S_OK, or what refused the back buffer or the depth-stencil surface.
    HRESULT CreateScreenBuffers();
    void DeleteScreenBuffers();
    void RestoreInitialState();
    void SetVerticalSync(UINT presentationInterval);
    // The point size and distance attenuation from the point render
    // states, for render target 0 of the given height.
    void ComputePointParameters(const OpenGLContextCache& cache, int targetHeight);
    // Writes the viewport's shader values (core profile).
    void UpdateViewportSizes();
    // The states' OpenGL values as the constructor and Reset leave them.
    void InitializeOpenGLValues();
    // Appends a call to the block being recorded.
    HRESULT Record(DWORD kind, DWORD a, DWORD b, DWORD c, const void* pointer);
    // SetRenderState's translation of a changed value; false refuses it.
    bool TranslateRenderState(DWORD state, DWORD value);
    void TranslateSamplerState(int slot, DWORD type, DWORD value);
    // Releases the objects the record holds (textures and the rest) and
    // clears their fields.
    void ReleaseStateObjects();
    // The device's own D3DSBT_ALL block, made at Initialize and Reset.
    void MakeInitialStateBlock();

    // The draw path's helpers.
    struct UserDataBuffer {
        void* buffer = nullptr; // IDirect3DVertexBuffer9 or IDirect3DIndexBuffer9
        unsigned position = 0;
        unsigned size = 0;
    };
    struct PrimitiveShape {
        GLenum mode;
        std::uint64_t count; // vertices or indices read
        bool line;
    };
    // False (logged) for an unlisted primitive type.
    static bool DeterminePrimitiveType(D3DPRIMITIVETYPE type, UINT primitiveCount, PrimitiveShape* shape);
    bool MakeSureUserDataVertexBufferExists();
    bool MakeSureUserDataIndexBufferExists(bool wide);
    // The steps every draw shares before its attribute arrays: program,
    // textures, render targets, legacy uniforms and constants.
    bool PrepareDraw(OpenGLContextCache* cache, const char* method);
    // Whether the vertices [first, first + count) of every used stream lie
    // inside its buffer (logged when not).
    bool VertexRangeInsideStreams(std::uint64_t first, std::uint64_t count, const char* method) const;
    // The largest index value the used streams hold with this base vertex,
    // or -1 when a stream holds none.
    std::int64_t LargestDrawableIndex(std::int64_t baseVertexIndex) const;
    // The lights of the fixed-function program up to date (their sort, and
    // their values in the block or in OpenGL).
    void BringLightingUpToDate(OpenGLContextCache* cache);
    // The legacy profile's matrices, fog, points and clip planes.
    void UpdateLegacyFixedFunctionState(OpenGLContextCache* cache);
    // The core profile's uniform blocks of the linked program.
    void UpdateUniformBlocks(OpenGLContextCache* cache);
    void ReleaseDrawPath(OpenGLContextCache* cache);
    bool DeclarationHasPositionT() const;
    template <typename Value>
    HRESULT SetConstants(DWORD kind, Value (*registers)[4], UINT registerCount, UINT start, const void* data,
                         UINT count, const char* method);

    // The letterbox of the back buffer in the view (y up, view pixels).
    host::Rect PictureRectInView() const;
    // Present's copy into the view; false when nothing could be shown.
    bool PresentBackBuffer(OpenGLContextCache* cache);
    // The view's surface is bound to the thread's context only while a
    // frame is shown: a surface is current on one thread at a time, and a
    // game may present from any thread (and the main thread shows the
    // picture again across a display change). BindView is false, with one
    // log line naming `who`, when the view refuses the context.
    bool BindView(OpenGLContextCache* cache, const char* who);
    void LetGoOfView(OpenGLContextCache* cache);
    // The picture last presented, shown again at the view's present size
    // (main thread, inside a display change).
    void ShowPresentedPictureAgain();
    void ReportOpenGLErrors(OpenGLContextCache* cache);
    // Makes the shader cache and replays the precompiled-shader file of
    // the device's dialect into it.
    void StartShaderCache(OpenGLContextCache* cache);
    void DrawPictureIntoView(OpenGLContextCache* cache);
    // The device cursor (deviceCursor.cpp). Present draws a texture
    // cursor over the picture in the view; Reset and the destructor give
    // up both kinds of cursor image.
    void DrawCursorIntoView(OpenGLContextCache* cache);
    void ReleaseCursorImages();
    HRESULT MakeCursorTexture(const D3DLOCKED_RECT& image, UINT width, UINT height, IDirect3DTexture9** texture);
    bool ClearAttachedTargets(OpenGLContextCache* cache, DWORD count, const D3DRECT* rects, DWORD flags,
                              D3DCOLOR color, float z, DWORD stencil);
    void ClearWithMask(OpenGLContextCache* cache, GLbitfield mask, DWORD count, const D3DRECT* rects, int width,
                       int height);
    void RecordClearWrites(DWORD count, const D3DRECT* rects, DWORD flags);
    // True when no bound surface is narrower or shorter than the one that
    // sizes a clear, so that one pass over all of them reaches every pixel
    // the clear covers.
    bool BoundSurfacesCoverTheClearedTarget() const;
    // What a resource the device makes keeps of it.
    ResourceDevice ResourceDeviceOf();
    // The checks every texture creation makes before anything is made.
    HRESULT CheckTextureCreation(const char* method, UINT width, UINT height, UINT depth, UINT maxDepth, DWORD usage,
                                 D3DFORMAT format, D3DPOOL pool, const void* out);
    // CopyRects' road from a surface OpenGL holds into system memory.
    HRESULT ReadBackRect(Direct3DSurface9Imp& source, const RECT& sourceRect, Direct3DSurface9Imp& dest,
                         const RECT& destRect);
    // TransferRect's roads between surfaces OpenGL holds.
    HRESULT TransferOnGPU(Direct3DSurface9Imp& source, const RECT& sourceRect, Direct3DSurface9Imp& dest,
                          const RECT& destRect, D3DTEXTUREFILTERTYPE filter);
    HRESULT BlitRect(OpenGLContextCache* cache, Direct3DSurface9Imp& source, const RECT& sourceRect,
                     Direct3DSurface9Imp& dest, const RECT& destRect, GLenum filter);
    // A one-level default-pool texture of the given size for a transfer's
    // intermediate step, with its level; D3DERR_OUTOFVIDEOMEMORY (logged)
    // when it cannot be made.
    HRESULT CreateTransferTexture(UINT width, UINT height, D3DFORMAT format, DWORD usage, IDirect3DTexture9** texture,
                                  IDirect3DSurface9** level);
    HRESULT CreateStandaloneLevel(UINT width, UINT height, DWORD usage, D3DFORMAT format,
                                  IDirect3DSurface9** surface);
    HRESULT CreateRenderbufferSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                      DWORD quality, bool depthStencil, IDirect3DSurface9** surface,
                                      const char* method);

    // Members, in the order the device's parts need them.
    DeviceResources mResources;
    std::unique_ptr<PixelFormatData> PixelFormatInfo;
    IDirect3D9QIN* mDirect3D = nullptr; // holds a reference
    D3DDEVICE_CREATION_PARAMETERS mCreationParameters = {};
    D3DPRESENT_PARAMETERS mPresentParameters = {};
    Qin_Direct3DDeviceState mDeviceState;
    IDirect3DStateBlock9* mRecordingStateBlock = nullptr;
    IDirect3DStateBlock9* mInitialDeviceStateBlock = nullptr;
    Qin_OpenGLRenderState mOpenGLRenderState = {};
    bool mCullEnabled = true;
    GLenum mCullFace = GL_FRONT;
    D3DSamplerState mOpenGLSamplerStates[kDeviceSamplerSlots] = {};
    FixedPipelinePixelOnlyValues mPixelOnlyValues = {};
    CommonVariablesValues mCommonVariables = {};
    FixedPipelineVertexValues mVertexValues = {};
    DeviceChangeCounts mChangeCounts;
    unsigned mNumEnabledClipPlanes = 0;
    double mClipPlanesDouble[kDeviceMaxClipPlanes][4] = {};
    std::map<DWORD, Qin_InitializedLightData> mLightMap;
    // Per constant record kind; the draw path raises them.
    UINT mConstantHighWaterMarks[kDeviceConstantFiles] = {};
    float mViewportSizes[4] = {};
    unsigned mViewportSizesChangeCount = 0;
    bool mPointParametersDirty = false;
    // The point size and GL distance attenuation last computed from the
    // point render states.
    float mPointSize = 1.0f;
    float mPointAttenuation[3] = {1.0f, 0.0f, 0.0f};
    bool mInScene = false;
    unsigned mFrameCounter = 0;
    DWORD mLastPresentTime = 0;
    IDirect3DSurface9* mScreenRenderTarget = nullptr;
    IDirect3DSurface9* mScreenDepthStencil = nullptr;
    IDirect3DSurface9* mRenderTargets[4] = {};
    IDirect3DSurface9* mCurrentDepthStencil = nullptr;
    bool mAllowNullRenderTarget0 = false;
    // A Reset failed once the old screen buffers were gone: until a Reset
    // succeeds the device has none and presents nothing.
    bool mLost = false;
    StretchTexture mStretchTexture;
    GLuint mQuadBuffer = 0;
    std::unique_ptr<ShaderCache> mShaderCache;

    // The draw path.
    std::unique_ptr<Qin_UniformBufferManager> mUniformBufferManager; // core profile only
    std::map<DWORD, IDirect3DVertexDeclaration9*> mFVFDeclarations;
    VertexFloatChanges mVertexFloatChanges;
    unsigned mPixelFloatChangeCount = 1;
    UserDataBuffer mUserVertices;
    UserDataBuffer mUserIndices16;
    UserDataBuffer mUserIndices32;
    GLuint mLastVertexProgram = 0;
    GLuint mLastFragmentProgram = 0;
    // The fixed-function programs chosen for the inputs held (0: none yet),
    // with what else chose them, from the shader cache of that generation.
    struct FixedPrograms {
        const ShaderCache* cache = nullptr;
        unsigned generation = 0;
        GLuint vertex = 0;
        bool vertexPositionT = false;
        std::uint32_t vertexLights = 0;
        bool vertexReadsWorlds = false;
        GLuint fragment = 0;
        std::uint32_t fragmentAlphaTest = 0;
    };
    FixedFunctionInputs mFixedInputs;
    FixedPrograms mFixedPrograms;
    Qin_LinkedProgramData* mLinkedProgram = nullptr;
    // Whether the vertex program chosen last reads the world matrices of
    // the rare block: while it does not, a world change uploads nothing
    // there.
    bool mProgramReadsWorlds = true;
    int mSortedLights[kDeviceMaxLights] = {};
    int mSpotLights = 0;
    int mDirectionalLights = 0;
    int mPointLights = 0;
    unsigned mLightsSortedChange = ~0u;
    bool mInstancingWarned = false;
    bool mVariantWarned = false;
    // The capability record's limits creation checks against.
    UINT mMaxTextureWidth = 0;
    UINT mMaxTextureHeight = 0;
    UINT mMaxVolumeExtent = 0;
    DWORD mVideoMemory = 0;
    DWORD mTextureMemory = 0;
    DWORD mDisplayID = 0;
    DWORD mCreatorThreadId = 0;

    // The display side.
    std::unique_ptr<host::PixelFormat> mSharedPixelFormat;
    std::unique_ptr<host::GLContext> mSharedOpenGLContext;
    std::unique_ptr<DeviceContexts> mContexts;
    host::View* mD3DView = nullptr;
    HWND mDeviceWindow = nullptr;
    DeviceCapabilities mCaps;
    // The game's last SetGammaRamp, which GetGammaRamp answers; the host
    // display's tables until there is one.
    D3DGAMMARAMP mGammaRamp = {};
    bool mHasGameGammaRamp = false;
    int mBackbufferWidth = 0;
    int mBackbufferHeight = 0;
    bool mVerticalSync = false;
    bool mGameThinksFullscreen = false;
    bool mReallyFullscreen = false;
    DisplayModeHandshake mHandshake;
    host::Rect mWindowedFrame;
    bool mHaveWindowedFrame = false;
    int mWindowedX = 0;
    int mWindowedY = 0;
    host::GLContext* mLastPresentedContext = nullptr;
    void* mLastPresentedHostWindow = nullptr;

    // The device cursor: a 32 x 32 image is a host cursor, any other size
    // a texture Present draws at the position less the hot spot, in
    // back-buffer pixels.
    bool mCursorVisible = false;
    POINT mCursorPosition = {};
    POINT mCursorHotSpot = {};
    bool mHardwareCursor = true;
    // ShowCursor took the pointer's visibility from the Windows show count.
    bool mCursorDrivesPointer = false;
    Qin_Cursor* mCursor = nullptr;
    IDirect3DTexture9* mCursorTexture = nullptr;

    // Hears of vertex buffers and declarations that go (installed in
    // mResources at creation).
    class VertexInputRecords final : public VertexInputWatcher {
    public:
        explicit VertexInputRecords(Direct3DDevice9Imp& device) : mDevice(device) {}
        void VertexBufferDestroyed(const void* wrapper) override { mDevice.VertexArrays_VertexBufferInvalidated(wrapper); }
        void DeclarationDestroyed(const void* attributes) override { mDevice.VertexArrays_DeclarationDeleted(attributes); }

    private:
        Direct3DDevice9Imp& mDevice;
    };
    VertexInputRecords mVertexInputRecords{*this};
};

class Direct3DDevice9 final : public ComWrapper<IDirect3DDevice9QIN, Direct3DDevice9Imp> {
public:
#define QIN_DEVICE9_FORWARD(result, name, parameters, arguments) \
    result WINAPI name parameters override { return mImp.name arguments; }
    QIN_DEVICE9_METHODS(QIN_DEVICE9_FORWARD)
#undef QIN_DEVICE9_FORWARD
};

// The device implementation behind a wrapper the game hands back, or null
// for null.
Direct3DDevice9Imp* Direct3DDevice9_Implementation(IDirect3DDevice9* device);
