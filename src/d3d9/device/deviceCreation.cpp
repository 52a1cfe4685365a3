// The device's life: construction, Initialize (called by CreateDevice),
// Reset, destruction, the screen buffers and the small device calls.
#include "d3d9/device/direct3ddevice9.h"

#include "common/guids.h"
#include "common/logging.h"
#include "d3d9/device/stateBlock9.h"
#include "d3d9/device/textureMemory.h"
#include "d3d9/device/uniformBufferManager.h"
#include "d3d9/formats/formatNames.h"
#include "d3d9/object/direct3d9.h"
#include "d3d9/object/logNames.h"
#include "d3d9/refusal.h"
#include "d3d9/resources/baseTexture9.h"
#include "d3d9/resources/surfaceWrapper.h"
#include "host/environment.h"
#include "host/glcontext.h"
#include "host/pixelformat.h"
#include "kernel32/threads/threads.h"
#include "user32/cursors/cursor.h"
#include "user32/windows/geometry.h"
#include "user32/windows/window.h"
#include "user32/windows/windowState.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// Converts the QIN_TEXTURE_MEMORY_MB setting to bytes, with 512 MB when it is absent or unusable.
// Initialize stores the result as both video and texture memory. For example, "1024" gives 1024 <<
// 20 = 1,073,741,824 bytes. "abc", "256MB", "8" and "4000" all fall back to 512 MB, with a
// warning.
DWORD ConfiguredTextureMemory()
{
    // The static lambda runs once, on the first call. Later changes to the environment are not
    // seen, and every device reports the same amount.
    static const DWORD bytes = [] {
        unsigned long megabytes = 512;
        if (const char* setting = host::EnvironmentValue("QIN_TEXTURE_MEMORY_MB")) {
            char* end = nullptr;
            unsigned long value = std::strtoul(setting, &end, 10);
            // end != setting refuses an empty or digitless value. *end == 0 refuses trailing text.
            // A leading minus makes strtoul wrap to a huge value, which the range check then
            // refuses.
            if (end != setting && *end == 0 && value >= 16 && value <= 3072)
                megabytes = value;
            else
                Qin_Log(QIN_LOG_WARNING, "QIN_TEXTURE_MEMORY_MB is '%s', not 16 to 3072: 512 MB reported", setting);
        }
        // Even at the 3072 MB ceiling the shift gives 3,221,225,472 bytes. That stays below the
        // DWORD limit of 4,294,967,295.
        return DWORD(megabytes << 20);
    }();
    return bytes;
}

namespace {

// The client size of `window`, for a width or height of 0 in the game's
// presentation parameters.
bool ClientSize(HWND window, UINT* width, UINT* height)
{
    RECT client{};
    // Returns false for a null window or a failed GetClientRect, and leaves the outputs untouched
    // then. Reset relies on this to try a second window with the same variables.
    if (!window || !Qin_GetClientRect(window, &client))
        return false;
    *width = UINT(client.right - client.left);
    *height = UINT(client.bottom - client.top);
    return true;
}

} // namespace

// The creator's thread id recorded here is what Reset compares the caller's thread against. The
// vertex-input watcher is registered here, and the destructor removes it before the resources
// forget the device.
Direct3DDevice9Imp::Direct3DDevice9Imp(void* wrapper, const char* className) : IUnknownImp(className, wrapper)
{
    mDeviceState.SetInitialState();
    InitializeOpenGLValues();
    mResources.SetVertexInputWatcher(&mVertexInputRecords);
    mCreatorThreadId = Qin_GetCurrentThreadId();
}

// A null device maps to null. Any other pointer is taken to be this runtime's Direct3DDevice9
// wrapper, with no check.
Direct3DDevice9Imp* Direct3DDevice9_Implementation(IDirect3DDevice9* device)
{
    if (!device)
        return nullptr;
    return &reinterpret_cast<Direct3DDevice9*>(device)->GetImplementation();
}

// Returns false on any refusal and may rewrite the game's pp: an unknown back-buffer format
// becomes A8R8G8B8, and a non-maskable multisample request is resolved to a concrete type and
// quality. The window, host view and formats are checked before any context work. The contexts are
// started before the back-buffer size is checked against mCaps.maxTextureSize.
bool Direct3DDevice9Imp::Initialize(UINT adapter, HWND focusWindow, D3DPRESENT_PARAMETERS* pp,
                                    IDirect3D9QIN* direct3D, DWORD behaviorFlags)
{
    HWND deviceWindow = pp->hDeviceWindow ? pp->hDeviceWindow : focusWindow;
    WindowRef window = Window_Get(deviceWindow);
    if (!window) {
        Qin_Log(QIN_LOG_WARNING, "CreateDevice: %p is no window", static_cast<void*>(deviceWindow));
        return false;
    }
    host::View* view = window->View();
    if (!view || !view->HostWindow()) {
        Qin_Log(QIN_LOG_WARNING, "CreateDevice: window %p has no host view to present into",
                static_cast<void*>(deviceWindow));
        return false;
    }
    // PixelFormatInfo serves as the "already initialized" mark. It is set further down before
    // later steps can fail, so even a failed Initialize refuses to run again.
    if (PixelFormatInfo) {
        Qin_Log(QIN_LOG_ERROR, "Direct3DDevice9Imp::Initialize called twice");
        return false;
    }

    PixelFormatIdentity identity;
    // One bit per adapter: adapter 0 gives mask 1, adapter 3 gives mask 8. Adapters 32 and above
    // get 0, because shifting 1u by 32 or more is undefined.
    identity.DisplayMask = adapter < 32 ? 1u << adapter : 0;
    identity.Accelerated = true;
    if (pp->BackBufferFormat == D3DFMT_UNKNOWN)
        pp->BackBufferFormat = D3DFMT_A8R8G8B8;
    if (!identity.ApplySurfaceFormat(pp->BackBufferFormat)) {
        Qin_Log(QIN_LOG_WARNING, "CreateDevice: back buffer format %s refused",
                Qin_Int_GetD3DFormatName(pp->BackBufferFormat));
        return false;
    }
    // The depth-stencil format is applied to the same identity as the colour format, so both must
    // be acceptable together.
    if (pp->EnableAutoDepthStencil && !identity.ApplySurfaceFormat(pp->AutoDepthStencilFormat)) {
        Qin_Log(QIN_LOG_WARNING, "CreateDevice: depth-stencil format %s refused",
                Qin_Int_GetD3DFormatName(pp->AutoDepthStencilFormat));
        return false;
    }
    PixelFormatInfo = std::make_unique<PixelFormatData>(identity);
    if (pp->MultiSampleType == D3DMULTISAMPLE_NONMASKABLE) {
        D3DMULTISAMPLE_TYPE type = D3DMULTISAMPLE_NONE;
        DWORD quality = 0;
        // The game's MultiSampleQuality is read as a level index into the offered options. The
        // chosen type and quality then replace the request in pp.
        if (!PixelFormatInfo->GetMultisamplingOptionForLevel(int(pp->MultiSampleQuality), &type, &quality)) {
            Qin_Log(QIN_LOG_WARNING, "CreateDevice: multisampling level %u is not offered", pp->MultiSampleQuality);
            return false;
        }
        pp->MultiSampleType = type;
        pp->MultiSampleQuality = quality;
    }
    if (pp->MultiSampleType > D3DMULTISAMPLE_16_SAMPLES) {
        Qin_Log(QIN_LOG_WARNING, "CreateDevice: %u samples per pixel refused", unsigned(pp->MultiSampleType));
        return false;
    }
    // Only types of 2 or more are sample counts; D3DMULTISAMPLE_NONE gives 1. For example,
    // D3DMULTISAMPLE_4_SAMPLES gives 4 samples per pixel.
    PixelFormatInfo->SamplesPerPixel = pp->MultiSampleType >= 2 ? INT(pp->MultiSampleType) : 1;

    mVideoMemory = mTextureMemory = ConfiguredTextureMemory();
    Qin_Log(QIN_LOG_INFO, "Available video memory: %d", int(mVideoMemory));
    Qin_Log(QIN_LOG_INFO, "Available texture memory: %d", int(mTextureMemory));

    mDeviceWindow = deviceWindow;
    if (!ChooseProfileAndStart(deviceWindow, view))
        return false;
    // SetVerticalSync pushes to the contexts only when they exist, so it follows
    // ChooseProfileAndStart.
    SetVerticalSync(pp->PresentationInterval);

    host::Size viewSize = view->GetSize();
    // A width or height of 0 in pp takes the host view's size. Only the stored parameters get the
    // resolved values; pp keeps its zeros.
    UINT width = pp->BackBufferWidth ? pp->BackBufferWidth : UINT(viewSize.width);
    UINT height = pp->BackBufferHeight ? pp->BackBufferHeight : UINT(viewSize.height);
    // With maxTextureSize 8192, a 1920x1080 back buffer passes, while 10000x600 or a zero-sized
    // view is refused.
    if (width == 0 || height == 0 || width > UINT(mCaps.maxTextureSize) || height > UINT(mCaps.maxTextureSize)) {
        Qin_Log(QIN_LOG_WARNING, "CreateDevice: a back buffer of %ux%u refused (at most %d on a side)", width,
                height, mCaps.maxTextureSize);
        return false;
    }
    if (!pp->Windowed && !window->HostWindow()) {
        Qin_Log(QIN_LOG_WARNING, "CreateDevice: full screen asked for a window without a host window");
        return false;
    }

    // This reference is released in the destructor.
    direct3D->AddRef();
    mDirect3D = direct3D;
    D3DCAPS9 caps = {};
    // The texture limits are copied only when the caps query succeeds. Otherwise the members keep
    // their earlier values.
    if (direct3D->GetDeviceCaps(adapter, D3DDEVTYPE_HAL, &caps) == S_OK) {
        mMaxTextureWidth = caps.MaxTextureWidth;
        mMaxTextureHeight = caps.MaxTextureHeight;
        mMaxVolumeExtent = caps.MaxVolumeExtent;
    }
    mCreationParameters = {adapter, D3DDEVTYPE_HAL, focusWindow, behaviorFlags};
    // The stored parameters carry the resolved size and the actual device window. Reset and
    // GetDisplayMode read them later.
    mPresentParameters = *pp;
    mPresentParameters.BackBufferWidth = width;
    mPresentParameters.BackBufferHeight = height;
    mPresentParameters.hDeviceWindow = deviceWindow;
    mDisplayID = static_cast<Direct3D9*>(direct3D)->GetImplementation().DisplayOf(adapter);

    // The display mode is set before the context is bound. If binding fails, Display_Shutdown
    // below undoes it.
    Display_SetMode(int(width), int(height), !pp->Windowed);
    if (!pp->Windowed)
        Qin_ShowWindow(deviceWindow, SW_SHOWNORMAL);

    // A thread without a context (the cache said why), or a view that
    // refuses it (another thread's context holds the window), gets no
    // device; the device lets go of the window's view at once, so that
    // nothing tries to draw into it again while the device is taken down.
    OpenGLContextCache* cache = mContexts->GetContextCacheForThisThread();
    if (!cache || !BindView(cache, "CreateDevice")) {
        Display_Shutdown();
        return false;
    }
    LetGoOfView(cache);
    MakeSureStretchTextureAvailable(cache, int(width), int(height));
    // CreateScreenBuffers also binds the back buffer and depth-stencil surface and clears them.
    if (CreateScreenBuffers() != S_OK)
        return false;
    // The record must hold creation values before MakeInitialStateBlock captures them. Reset later
    // applies that block.
    RestoreInitialState();
    MakeInitialStateBlock();
    StartShaderCache(cache);
    // The uniform buffer manager exists only for a core profile. On a legacy profile it stays
    // empty.
    if (mCaps.core)
        mUniformBufferManager = std::make_unique<Qin_UniformBufferManager>(*mContexts, mCaps.nvidia);
    Qin_Log(QIN_LOG_DEBUG, "Direct3D device %p made: %ux%u %s, %s profile", mWrapper, width, height,
            Qin_Int_GetD3DFormatName(pp->BackBufferFormat), mCaps.core ? "core" : "legacy");
    return true;
}

// The record as CreateDevice leaves it. Reset has given every state the
// initial block holds its first value through the setters; the record
// starts again without the objects it held, and without lights.
void Direct3DDevice9Imp::RestoreInitialState()
{
    // The state objects are released first; otherwise resetting the record would drop its pointers
    // without releasing them.
    ReleaseStateObjects();
    mDeviceState.SetInitialState();
    // The lights counter moves only when lights actually existed, so change tracking sees their
    // removal and nothing else.
    if (!mLightMap.empty()) {
        mLightMap.clear();
        ++mChangeCounts.lights;
    }
    mDeviceState.RenderStates[D3DRS_CULLMODE] = 3; // D3DCULL_CCW
    // Depth testing starts on only when the parameters ask for an automatic depth-stencil surface.
    mDeviceState.RenderStates[D3DRS_ZENABLE] = mPresentParameters.EnableAutoDepthStencil ? 1 : 0;
    mPointParametersDirty = true;
    // The viewport covers the whole back buffer with depth 0 to 1. For 800x600, viewport and
    // scissor are both 0,0,800,600.
    D3DVIEWPORT9 viewport = {0, 0, mPresentParameters.BackBufferWidth, mPresentParameters.BackBufferHeight, 0.0f,
                             1.0f};
    mDeviceState.Viewport = viewport;
    // The derived viewport sizes are refreshed after the viewport is assigned, so they follow the
    // new back-buffer size.
    UpdateViewportSizes();
    mDeviceState.ScissorRect = {0, 0, LONG(viewport.Width), LONG(viewport.Height)};
}

void Direct3DDevice9Imp::SetVerticalSync(UINT presentationInterval)
{
    // Any interval other than D3DPRESENT_INTERVAL_IMMEDIATE turns vertical sync on, DEFAULT, ONE
    // and TWO alike.
    bool on = presentationInterval != D3DPRESENT_INTERVAL_IMMEDIATE;
    // Without contexts the value is only recorded. Once contexts exist, the swap interval is
    // pushed only when the value changes.
    if (on != mVerticalSync || !mContexts) {
        mVerticalSync = on;
        if (mContexts)
            mContexts->SetSwapInterval(on);
    }
}

HRESULT Direct3DDevice9Imp::CreateRenderbufferSurface(UINT width, UINT height, D3DFORMAT format,
                                                      D3DMULTISAMPLE_TYPE multiSample, DWORD quality,
                                                      bool depthStencil, IDirect3DSurface9** surface,
                                                      const char* method)
{
    *surface = nullptr;
    // The out pointer was nulled first, so every refusal below leaves it null.
    if (width == 0 || height == 0 || width > UINT(mCaps.maxTextureSize) || height > UINT(mCaps.maxTextureSize))
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "%s: %ux%u refused (at most %d on a side)", method,
                           width, height, mCaps.maxTextureSize);
    // A depth-stencil format asked for as a colour surface, or the reverse, is refused.
    if (IsDepthStencilFormat(format) != depthStencil)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "%s: format %s refused", method,
                           Qin_Int_GetD3DFormatName(format));
    // Samples count only from 2 to 16 and only when framebuffer multisampling is available. For
    // example, 8 becomes 8 with it and 1 without it, and anything above 16 is logged and drops to
    // 1. The game's multiSample value itself is still passed on unchanged.
    int samples = 1;
    if (multiSample >= 2 && multiSample <= D3DMULTISAMPLE_16_SAMPLES && mCaps.framebufferMultisample)
        samples = int(multiSample);
    else if (multiSample > D3DMULTISAMPLE_16_SAMPLES)
        Qin_Log(QIN_LOG_ERROR, "Requested more than 16 samples per pixel in renderbuffer creation. Setting it to "
                               "safe value - 1.");
    Direct3DSurface9* wrapper = new Direct3DSurface9();
    if (!wrapper)
        return D3D9_Refuse(E_OUTOFMEMORY, QIN_LOG_ERROR, "%s: no memory for the surface", method);
    HRESULT result = wrapper->GetImplementation().InitializeRenderbuffer(
        ResourceDeviceOf(), width, height, format, multiSample, quality, depthStencil, UINT(samples));
    // On failure the wrapper's only reference is released, and the out pointer stays null.
    if (result != S_OK) {
        wrapper->Release();
        return result;
    }
    *surface = wrapper;
    return S_OK;
}

// Gathers the pointers and capability flags a resource needs to reach the device. The pointers aim
// at this device's members, so they hold only while the device lives.
ResourceDevice Direct3DDevice9Imp::ResourceDeviceOf()
{
    ResourceDevice device;
    device.wrapper = Wrapper();
    device.resources = &mResources;
    device.contexts = mContexts.get();
    device.frameCounter = &mFrameCounter;
    device.coreBuffers = mCaps.core;
    device.bufferFlags.refillFromShadow = mCaps.nvidia;
    device.bufferFlags.mapBufferRange = mCaps.mapBufferRangeBuffers;
    device.bufferFlags.syncFences = mCaps.arbSyncFences;
    return device;
}

HRESULT Direct3DDevice9Imp::CreateScreenBuffers()
{
    // Existing screen buffers are dropped first, so a second call replaces them rather than
    // holding both.
    if (mScreenRenderTarget || mScreenDepthStencil)
        DeleteScreenBuffers();
    const D3DPRESENT_PARAMETERS& pp = mPresentParameters;
    HRESULT made = CreateRenderbufferSurface(pp.BackBufferWidth, pp.BackBufferHeight, pp.BackBufferFormat,
                                             pp.MultiSampleType, pp.MultiSampleQuality, false, &mScreenRenderTarget,
                                             "The back buffer");
    if (made != S_OK)
        return made;
    // Target 0 is bound before the depth surface is made. If that creation fails, the new back
    // buffer stays created and bound.
    SetRenderTarget(0, mScreenRenderTarget);
    DWORD clear = D3DCLEAR_TARGET;
    if (pp.EnableAutoDepthStencil) {
        made = CreateRenderbufferSurface(pp.BackBufferWidth, pp.BackBufferHeight, pp.AutoDepthStencilFormat,
                                         pp.MultiSampleType, pp.MultiSampleQuality, true, &mScreenDepthStencil,
                                         "The automatic depth-stencil surface");
        if (made != S_OK)
            return made;
        SetDepthStencilSurface(mScreenDepthStencil);
        clear |= D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL;
    }
    // The back-buffer size members are set only once both surfaces exist.
    mBackbufferWidth = int(pp.BackBufferWidth);
    mBackbufferHeight = int(pp.BackBufferHeight);
    // The first frame is opaque black, with depth 1 and stencil 0. A failing Clear is reported as
    // D3DERR_DRIVERINTERNALERROR.
    return Clear(0, nullptr, clear, 0xFF000000, 1.0f, 0) == S_OK ? S_OK : D3DERR_DRIVERINTERNALERROR;
}

// Only the device's own references go: a screen surface the game still
// holds stays a valid object and dies on the game's last Release.
void Direct3DDevice9Imp::DeleteScreenBuffers()
{
    // The flag is raised only around this one call, so that slot 0 can be emptied here and nowhere
    // else.
    mAllowNullRenderTarget0 = true;
    if (mRenderTargets[0] == mScreenRenderTarget)
        SetRenderTarget(0, nullptr);
    mAllowNullRenderTarget0 = false;
    // The depth-stencil binding is cleared only if it is the screen surface. A game-made depth
    // surface stays bound.
    if (mCurrentDepthStencil && mCurrentDepthStencil == mScreenDepthStencil)
        SetDepthStencilSurface(nullptr);
    if (mScreenRenderTarget)
        Com_Release(mScreenRenderTarget);
    if (mScreenDepthStencil)
        Com_Release(mScreenDepthStencil);
    // The members are nulled so CreateScreenBuffers and the destructor see no buffers left to
    // release.
    mScreenRenderTarget = nullptr;
    mScreenDepthStencil = nullptr;
}

HRESULT Direct3DDevice9Imp::Reset(D3DPRESENT_PARAMETERS* pp)
{
    if (!pp)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING,
                           "Direct3DDevice9Imp::Reset() called with pParams == NULL - invalid! Failing.");
    // Full screen needs an explicit size. A windowed Reset may take 0 and use the window's client
    // size below.
    if (!pp->Windowed && (pp->BackBufferWidth == 0 || pp->BackBufferHeight == 0))
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING,
                           "Direct3DDevice9Imp::Reset() called with fullscreen request but no back buffer "
                           "dimensions! Failing.");
    // Only the thread that made the device may reset it. Another thread gets
    // D3DERR_DRIVERINTERNALERROR before anything changes.
    if (Qin_GetCurrentThreadId() != mCreatorThreadId)
        return D3D9_Refuse(D3DERR_DRIVERINTERNALERROR, QIN_LOG_WARNING,
                           "Direct3DDevice9Imp::Reset() called from different thread than the one that made the "
                           "device! Failing.");
    Qin_Int_LogD3DPresentParameters(QIN_LOG_DEBUG, pp);

    // The parameters as they will be, checked before anything changes.
    D3DPRESENT_PARAMETERS wanted = *pp;
    if (!wanted.hDeviceWindow)
        wanted.hDeviceWindow = mDeviceWindow;
    if (wanted.BackBufferFormat == D3DFMT_UNKNOWN)
        wanted.BackBufferFormat = mPresentParameters.BackBufferFormat;
    if (wanted.BackBufferWidth == 0 || wanted.BackBufferHeight == 0) {
        UINT width = 0, height = 0;
        // The size comes from the game's window, or else the focused window, and failing that the
        // device window. For example, width 0 and height 600 with a 1024x768 client gives
        // 1024x600.
        HWND window = pp->hDeviceWindow ? pp->hDeviceWindow : Qin_GetFocus();
        if (!ClientSize(window, &width, &height) && !ClientSize(mDeviceWindow, &width, &height))
            return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING,
                               "Reset: no window to take a back-buffer size of 0 from");
        if (wanted.BackBufferWidth == 0)
            wanted.BackBufferWidth = width;
        if (wanted.BackBufferHeight == 0)
            wanted.BackBufferHeight = height;
    }
    if (wanted.BackBufferWidth == 0 || wanted.BackBufferHeight == 0 ||
        wanted.BackBufferWidth > UINT(mCaps.maxTextureSize) || wanted.BackBufferHeight > UINT(mCaps.maxTextureSize))
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "Reset: a back buffer of %ux%u refused",
                           wanted.BackBufferWidth, wanted.BackBufferHeight);
    // A fresh identity only tests that the formats are acceptable. PixelFormatInfo from creation
    // is kept and used for the multisample lookup below.
    PixelFormatIdentity check;
    if (!check.ApplySurfaceFormat(wanted.BackBufferFormat) ||
        (wanted.EnableAutoDepthStencil && !check.ApplySurfaceFormat(wanted.AutoDepthStencilFormat)))
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "Reset: format %s or %s refused",
                           Qin_Int_GetD3DFormatName(wanted.BackBufferFormat),
                           Qin_Int_GetD3DFormatName(wanted.AutoDepthStencilFormat));
    if (wanted.MultiSampleType == D3DMULTISAMPLE_NONMASKABLE) {
        D3DMULTISAMPLE_TYPE type = D3DMULTISAMPLE_NONE;
        DWORD quality = 0;
        if (!PixelFormatInfo->GetMultisamplingOptionForLevel(int(wanted.MultiSampleQuality), &type, &quality))
            return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "Reset: multisampling level %u is not offered",
                               wanted.MultiSampleQuality);
        wanted.MultiSampleType = type;
        wanted.MultiSampleQuality = quality;
    }
    if (wanted.MultiSampleType > D3DMULTISAMPLE_16_SAMPLES)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "Reset: %u samples per pixel refused",
                           unsigned(wanted.MultiSampleType));

    // The cursor's images go with the old buffers; whether it shows, where
    // and its hot spot stay.
    ReleaseCursorImages();

    // Every recorded state goes back to its value at creation, through
    // the setters, so that what they derive follows.
    if (mInitialDeviceStateBlock) {
        // A block the game is recording meanwhile is not fed by this.
        IDirect3DStateBlock9* recording = mRecordingStateBlock;
        // The recording block is detached while the initial block applies, then reattached. The
        // applied values must not land in the game's recording.
        mRecordingStateBlock = nullptr;
        if (mInitialDeviceStateBlock->Apply() != S_OK)
            Qin_Log(QIN_LOG_ERROR, "Reset: the initial states could not all be applied again");
        mRecordingStateBlock = recording;
        // The old initial block is released here. MakeInitialStateBlock builds a new one after the
        // buffers are settled.
        Com_Release(mInitialDeviceStateBlock);
        mInitialDeviceStateBlock = nullptr;
    }
    // A lost device has no screen buffers to go back to.
    if (mScreenRenderTarget)
        SetRenderTarget(0, mScreenRenderTarget);
    // Slots 1 to 3 are emptied. Slot 0 goes back to the screen target when there is one.
    for (DWORD slot = 1; slot < 4; ++slot)
        SetRenderTarget(slot, nullptr);
    // This binds the screen depth surface, or none when there is no automatic depth-stencil.
    SetDepthStencilSurface(mScreenDepthStencil);

    // Resources the game holds stay alive and usable; what they held on
    // the GPU is undefined now, as after a lost device.
    size_t others = mResources.ResourcesInPool(D3DPOOL_DEFAULT) - (mScreenRenderTarget ? 1 : 0) -
                    (mScreenDepthStencil ? 1 : 0);
    if (others)
        Qin_Log(QIN_LOG_DEBUG, "Reset: %zu default-pool resources the game holds keep living; their contents are "
                               "undefined", others);

    SetVerticalSync(wanted.PresentationInterval);
    const D3DPRESENT_PARAMETERS& now = mPresentParameters;
    // The depth format matters only while an automatic depth-stencil surface is asked for.
    bool sameBuffers = wanted.BackBufferWidth == now.BackBufferWidth &&
                       wanted.BackBufferHeight == now.BackBufferHeight &&
                       wanted.BackBufferFormat == now.BackBufferFormat &&
                       wanted.MultiSampleType == now.MultiSampleType &&
                       wanted.MultiSampleQuality == now.MultiSampleQuality &&
                       wanted.EnableAutoDepthStencil == now.EnableAutoDepthStencil &&
                       (!wanted.EnableAutoDepthStencil || wanted.AutoDepthStencilFormat == now.AutoDepthStencilFormat);
    // For example, going from windowed to full screen at the same size and format keeps the
    // buffers, so only the display mode changes.
    bool sameMode = wanted.BackBufferWidth == now.BackBufferWidth && wanted.BackBufferHeight == now.BackBufferHeight &&
                    (wanted.Windowed != 0) == (now.Windowed != 0);
    // The new parameters are stored before CreateScreenBuffers, because it reads its size and
    // formats from them.
    mPresentParameters = wanted;
    // A lost device rebuilds its buffers even when the parameters are unchanged.
    if (!sameBuffers || mLost) {
        DeleteScreenBuffers();
        if (!sameMode)
            Display_SetMode(int(wanted.BackBufferWidth), int(wanted.BackBufferHeight), !wanted.Windowed);
        if (HRESULT made = CreateScreenBuffers(); made != S_OK) {
            // The old buffers are gone and the mode may have changed: as on
            // Windows, the device stays lost until a Reset succeeds.
            DeleteScreenBuffers();
            // mLost makes TestCooperativeLevel answer D3DERR_DEVICENOTRESET until a later Reset
            // gets through.
            mLost = true;
            return D3D9_Refuse(made, QIN_LOG_ERROR,
                               "Reset: the screen buffers of %ux%u %s cannot be made (0x%08X); the device is lost "
                               "until a Reset succeeds", wanted.BackBufferWidth, wanted.BackBufferHeight,
                               Qin_Int_GetD3DFormatName(wanted.BackBufferFormat), unsigned(made));
        }
    } else if (!sameMode) {
        Display_SetMode(int(wanted.BackBufferWidth), int(wanted.BackBufferHeight), !wanted.Windowed);
    }
    mLost = false;
    // The state is restored after the buffers are final, because the viewport and scissor take the
    // new back-buffer size.
    RestoreInitialState();
    MakeInitialStateBlock();

    // Only what exists is cleared, with depth and stencil bits chosen from the surface itself. The
    // clear is to transparent black, and its result is not checked.
    DWORD flags = mScreenRenderTarget ? D3DCLEAR_TARGET : 0;
    if (mScreenDepthStencil) {
        Direct3DSurface9Imp* depth = &Direct3DSurface9_Imp(mScreenDepthStencil);
        if (depth->IsDepth())
            flags |= D3DCLEAR_ZBUFFER;
        if (depth->IsStencil())
            flags |= D3DCLEAR_STENCIL;
    }
    if (flags)
        Clear(0, nullptr, flags, 0x00000000, 1.0f, 0);

    // The game's structure is written back with zero count and size, and, when windowed, an
    // unknown format.
    pp->BackBufferCount = 0;
    pp->BackBufferWidth = 0;
    pp->BackBufferHeight = 0;
    if (pp->Windowed)
        pp->BackBufferFormat = D3DFMT_UNKNOWN;
    if (!pp->Windowed)
        Qin_ShowWindow(pp->hDeviceWindow ? pp->hDeviceWindow : Qin_GetFocus(), SW_SHOWNORMAL);
    return S_OK;
}

Direct3DDevice9Imp::~Direct3DDevice9Imp()
{
    // The references are dropped before ReleaseStateObjects, and each pointer is nulled so nothing
    // uses it afterwards.
    if (mRecordingStateBlock)
        Com_Release(mRecordingStateBlock);
    mRecordingStateBlock = nullptr;
    if (mInitialDeviceStateBlock)
        Com_Release(mInitialDeviceStateBlock);
    mInitialDeviceStateBlock = nullptr;
    ReleaseStateObjects();
    ReleaseCursorImages();
    // The Windows show count governs the pointer again.
    if (mCursorDrivesPointer)
        Qin_Int_SetCursor_DirectXDriven(false);
    // The OpenGL objects are deleted only when this thread has a context cache. Without one, that
    // GPU cleanup is skipped.
    OpenGLContextCache* cache = mContexts ? mContexts->GetContextCacheForThisThread() : nullptr;
    ReleaseDrawPath(cache);
    // The device's own render-target references go first. DeleteScreenBuffers then finds slot 0
    // empty and only releases the screen surfaces.
    for (IDirect3DSurface9*& target : mRenderTargets) {
        if (target)
            Com_Release(target);
        target = nullptr;
    }
    if (mCurrentDepthStencil)
        Com_Release(mCurrentDepthStencil);
    mCurrentDepthStencil = nullptr;
    DeleteScreenBuffers();
    if (cache) {
        if (mStretchTexture.name)
            mContexts->RenderTextureDeleted(mStretchTexture.name);
        mContexts->DeleteTextureInOpenGL(mStretchTexture.name);
        mContexts->DeleteBufferInOpenGL(mQuadBuffer);
        if (mShaderCache)
            mShaderCache->Release(cache);
    }
    // What the game still holds outlives the device harmlessly.
    mResources.SetVertexInputWatcher(nullptr);
    // Textures forget the device through their base-texture type, and every other resource through
    // its own ForgetDevice. After this, game-held resources no longer reach the device.
    mResources.ForgetDevice([](Direct3DResource9Imp* resource) {
        switch (resource->GetType()) {
        case D3DRTYPE_TEXTURE:
        case D3DRTYPE_CUBETEXTURE:
        case D3DRTYPE_VOLUMETEXTURE: static_cast<Direct3DBaseTexture9Imp*>(resource)->ForgetDevice(); break;
        default: resource->ForgetDevice(); break;
        }
    });
    Display_Shutdown();
    if (mDirect3D)
        mDirect3D->Release();
    // The deletion callback runs last, with the wrapper pointer, after everything above has been
    // released.
    mDeletionNotification.Notify(mWrapper);
}

HRESULT Direct3DDevice9Imp::QueryInterface(const IID* riid, void** object)
{
    // The Ex interface gets E_NOINTERFACE and a nulled out pointer whenever IsExtendedDevice is
    // false, which it always is here.
    if (riid && *riid == IID_IDirect3DDevice9Ex && !IsExtendedDevice()) {
        if (object)
            *object = nullptr;
        return E_NOINTERFACE;
    }
    return QueryInterfaceAmong(riid, object, {&IID_IDirect3DDevice9, &IID_IDirect3DDevice9Ex});
}

bool Direct3DDevice9Imp::IsExtendedDevice()
{
    return false;
}

HRESULT Direct3DDevice9Imp::TestCooperativeLevel()
{
    // mLost is set only by a Reset whose screen buffers cannot be made, and cleared by a Reset
    // that succeeds.
    return mLost ? D3DERR_DEVICENOTRESET : S_OK;
}

UINT Direct3DDevice9Imp::GetAvailableTextureMem()
{
    // The amount is rounded to the nearest whole megabyte. For example, 100.6 MB reports 101 MB,
    // and the default 512 MB comes back unchanged.
    UINT rounded = UINT(std::lround(double(mTextureMemory) / double(1 << 20))) << 20;
    Qin_Log(QIN_LOG_DEBUG, "GetAvailableTextureMemory called - returning %d", int(rounded));
    return rounded;
}

HRESULT Direct3DDevice9Imp::EvictManagedResources()
{
    // Only managed textures, cube textures and volume textures are evicted. Managed buffers are
    // left alone.
    mResources.ForEachInPool(D3DPOOL_MANAGED, [](Direct3DResource9Imp* resource) {
        D3DRESOURCETYPE type = resource->GetType();
        if (type == D3DRTYPE_TEXTURE || type == D3DRTYPE_CUBETEXTURE || type == D3DRTYPE_VOLUMETEXTURE)
            static_cast<Direct3DBaseTexture9Imp*>(resource)->EvictManagedResources();
    });
    return S_OK;
}

HRESULT Direct3DDevice9Imp::GetDirect3D(IDirect3D9** ppD3D9)
{
    // This is also refused when the device holds no Direct3D object. On success the caller
    // receives its own reference.
    if (!ppD3D9 || !mDirect3D)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "GetDirect3D without an out pointer");
    mDirect3D->AddRef();
    *ppD3D9 = reinterpret_cast<IDirect3D9*>(mDirect3D);
    return S_OK;
}

HRESULT Direct3DDevice9Imp::GetDeviceCaps(D3DCAPS9* pCaps)
{
    if (!pCaps || !mDirect3D)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "GetDeviceCaps without a record");
    // Adapter 0 is always queried, whatever adapter the device was created on.
    return mDirect3D->GetDeviceCaps(0, D3DDEVTYPE_HAL, pCaps);
}

HRESULT Direct3DDevice9Imp::GetDisplayMode(UINT, D3DDISPLAYMODE* pMode)
{
    if (!pMode)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "GetDisplayMode without a mode record");
    // The mode reported is the back-buffer size with refresh rate 0 and X8R8G8B8, whatever the
    // display is doing.
    pMode->Width = mPresentParameters.BackBufferWidth;
    pMode->Height = mPresentParameters.BackBufferHeight;
    pMode->RefreshRate = 0;
    pMode->Format = D3DFMT_X8R8G8B8;
    return S_OK;
}

HRESULT Direct3DDevice9Imp::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* pParameters)
{
    if (!pParameters || !mDirect3D)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "GetCreationParameters without a record");
    *pParameters = mCreationParameters;
    return S_OK;
}

// One implicit swap chain, reached through the device itself.
HRESULT Direct3DDevice9Imp::CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS*, IDirect3DSwapChain9** pSwapChain)
{
    if (pSwapChain)
        *pSwapChain = nullptr;
    return D3D9_Refuse(D3DERR_NOTAVAILABLE, QIN_LOG_WARNING, "CreateAdditionalSwapChain: no additional swap chains");
}

HRESULT Direct3DDevice9Imp::GetSwapChain(UINT iSwapChain, IDirect3DSwapChain9** pSwapChain)
{
    // Every index is refused and the out pointer is nulled, consistent with GetNumberOfSwapChains
    // reporting 0.
    if (pSwapChain)
        *pSwapChain = nullptr;
    return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "GetSwapChain(%u): no swap chain objects", iSwapChain);
}

UINT Direct3DDevice9Imp::GetNumberOfSwapChains()
{
    return 0;
}

HRESULT Direct3DDevice9Imp::SetDialogBoxMode(BOOL)
{
    return S_OK;
}

void D3D9_Direct3DDevice9_SetDeletionNotification(IDirect3DDevice9* device, Qin_DeletionNotification callback)
{
    // A null device is ignored. The callback is fired from the destructor's last step.
    if (Direct3DDevice9Imp* imp = Direct3DDevice9_Implementation(device))
        imp->mDeletionNotification.Set(callback);
}
