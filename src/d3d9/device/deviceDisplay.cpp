// The device's display side: the shared context on the device window's
// view and what it can do, windowed and full-screen presentation, the
// mode-change handshake, and the display module's questions (full-screen
// state, back-buffer size, mouse coordinates).
//
// Full screen never changes the host's display mode: the window covers
// the screen (the host's desktop full screen) and Present letterboxes the
// back buffer inside it, so the user's ways out (the window manager's
// keys, quitting) stay.
#include "d3d9/device/direct3ddevice9.h"

#include "common/logging.h"
#include "d3d9/gl/glTable.h"
#include "d3d9/resources/buffer9.h"
#include "host/app.h"
#include "host/glcontext.h"
#include "host/pixelformat.h"
#include "host/window.h"
#include "user32/cursors/cursor.h"
#include "user32/windows/geometry.h"
#include "user32/windows/window.h"

#include <cmath>
#include <thread>

namespace {

// The intro movie plays at the second mode set of the process.
constexpr const char* kIntroMovie = "launcher/ZeRuduv.oza";
std::atomic<int> sDisplayModeSets{0};

// Cursor ticks after a mode change before the game's cursor is applied again.
constexpr int kCursorResetTicks = 10;

// Uniform blocks are laid out in 256-byte chunks.
constexpr GLint kUniformChunk = 256;

} // namespace

bool Direct3DDevice9Imp::ChooseProfileAndStart(HWND window, host::View* view)
{
    if (PixelFormats_PreferredProfile() == host::GLProfile::Core32) {
        if (Display_StartupFromAttr(view, host::GLProfile::Core32) && DetermineSharedContextCapabilities())
            return true;
        Display_Shutdown();
        Qin_Log(QIN_LOG_INFO, "Warning: failed to create OpenGL 3.2 Core context. Fallback to legacy OpenGL "
                              "implementation, which is much slower.");
    }
    if (Display_StartupFromAttr(view, host::GLProfile::Legacy) && DetermineSharedContextCapabilities())
        return true;
    Display_Shutdown();
    Qin_Log(QIN_LOG_ERROR, "CreateDevice: no OpenGL context for window %p in either profile",
            static_cast<void*>(window));
    return false;
}

bool Direct3DDevice9Imp::Display_StartupFromAttr(host::View* view, host::GLProfile profile)
{
    if (!view) {
        Qin_Log(QIN_LOG_ERROR, "Display_StartupFromAttr: NULL view!");
        return false;
    }
    mSharedPixelFormat = host::PixelFormat::Create(PixelFormatInfo->HostAttributes(profile));
    if (!mSharedPixelFormat) {
        Qin_Log(QIN_LOG_ERROR, "Display_StartupFromAttr: shared pixel format creation failed!");
        return false;
    }
    std::string error;
    mSharedOpenGLContext = host::GLContext::Create(*mSharedPixelFormat, nullptr, &error);
    if (!mSharedOpenGLContext) {
        Qin_Log(QIN_LOG_ERROR, "Display_StartupFromAttr: shared OpenGL context creation failed! (%s)",
                error.c_str());
        mSharedPixelFormat.reset();
        return false;
    }
    mD3DView = view;
    mContexts = std::make_unique<DeviceContexts>(*mSharedPixelFormat, *mSharedOpenGLContext, view);
    if (WindowRef window = Window_Get(mDeviceWindow))
        Window_PostHostWork(window.get(), [](host::Window& host) { host.MakeKey(); });
    D3D9_RegisterDevice(this);
    return true;
}

// Read in the shared context, current for the moment; the thread's own
// binding is back afterwards.
bool Direct3DDevice9Imp::DetermineSharedContextCapabilities()
{
    host::GLProfile profile = mSharedPixelFormat->GetAttributes().profile;
    const D3DGLProfile* record = D3DGL_Profile(profile);
    if (!record)
        return false;
    host::GLContext::Binding previous = host::GLContext::CurrentBinding();
    if (!mSharedOpenGLContext->MakeCurrentWithoutSurface()) {
        host::GLContext::Restore(previous);
        Qin_Log(QIN_LOG_ERROR, "The device's shared context cannot be made current");
        return false;
    }
    const D3DGLCapabilities& caps = record->capabilities;
    const D3DGLFunctions& gl = record->functions;
    Qin_Log(QIN_LOG_INFO, "Direct3D -> OpenGL context information:");
    Qin_Log(QIN_LOG_INFO, "    renderer: %s", caps.renderer.c_str());
    Qin_Log(QIN_LOG_INFO, "    vendor: %s", caps.vendor.c_str());
    Qin_Log(QIN_LOG_INFO, "    version: %s", caps.versionText.c_str());
    const GLubyte* glsl = gl.GetString(GL_SHADING_LANGUAGE_VERSION);
    Qin_Log(QIN_LOG_INFO, "    GLSL version: %s", glsl ? reinterpret_cast<const char*>(glsl) : "");
    DeviceCapabilities found;
    found.core = caps.Core();
    found.nvidia = caps.vendor.find("NVIDIA") != std::string::npos;
    found.maxTextureSize = caps.maxTextureSize;
    found.textureMirrorOnce = caps.mirrorOnce;
    GLint renderbufferSize = 0;
    gl.GetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbufferSize);
    if (renderbufferSize > 0 && renderbufferSize < found.maxTextureSize)
        found.maxTextureSize = renderbufferSize;
    // The index and vertex counts glDrawRangeElements takes best.
    gl.GetIntegerv(GL_MAX_ELEMENTS_VERTICES, &found.maxElementsVertices);
    gl.GetIntegerv(GL_MAX_ELEMENTS_INDICES, &found.maxElementsIndices);
    bool usable = true;
    if (found.core) {
        found.mapBufferRangeBuffers = true;
        found.framebufferMultisample = true;
        found.framebufferBlit = true;
        found.arbSyncFences = true;
        found.onlyVaryings = true;
        found.alphaTestInFragmentProgram = true;
        GLint alignment = 0;
        gl.GetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &alignment);
        if (alignment <= 0 || kUniformChunk % alignment != 0) {
            Qin_Log(QIN_LOG_WARNING, "The core profile's uniform-buffer offset alignment %d does not divide %d",
                    alignment, kUniformChunk);
            usable = false;
        }
        // The core list was walked by index when the profile was read.
        found.depthBoundsTest = caps.HasExtension("GL_EXT_depth_bounds_test");
        found.textureMirrorClamp = caps.HasExtension("GL_EXT_texture_mirror_clamp");
    } else {
        found.framebufferMultisample = caps.Offers(30, "GL_EXT_framebuffer_multisample") ||
                                       caps.HasExtension("GL_ARB_framebuffer_object");
        found.framebufferBlit = gl.BlitFramebuffer != nullptr;
        found.depthBoundsTest = caps.HasExtension("GL_EXT_depth_bounds_test");
        found.textureMirrorClamp = caps.HasExtension("GL_EXT_texture_mirror_clamp");
        found.multisampleFilterHint = caps.HasExtension("GL_NV_multisample_filter_hint");
        // Mesa's compatibility contexts bring buffer-range mapping and sync
        // objects as extensions; the buffers and fences use them there too.
        found.mapBufferRangeBuffers = caps.Offers(30, "GL_ARB_map_buffer_range");
        found.arbSyncFences = caps.Offers(32, "GL_ARB_sync");
    }
    if (!caps.framebufferObjects || !gl.BlitFramebuffer || !gl.CreateProgram) {
        Qin_Log(QIN_LOG_WARNING, "The %s profile lacks framebuffer objects or programs",
                found.core ? "core" : "legacy");
        usable = false;
    }
    host::GLContext::Restore(previous);
    if (usable)
        mCaps = found;
    return usable;
}

void Direct3DDevice9Imp::Display_Shutdown()
{
    if (mReallyFullscreen)
        Display_SetMode(mBackbufferWidth, mBackbufferHeight, false);
    if (mD3DView)
        D3D9_RegisterDevice(nullptr);
    if (mContexts) {
        std::lock_guard<std::recursive_mutex> lock(mResources.Mutex());
        mContexts->DeleteRecycledBuffers();
        mContexts.reset();
    }
    host::GLContext::Binding previous = host::GLContext::CurrentBinding();
    if (mSharedOpenGLContext && previous.context == mSharedOpenGLContext.get())
        host::GLContext::ClearCurrent();
    mSharedOpenGLContext.reset();
    mSharedPixelFormat.reset();
    mLastPresentedContext = nullptr;
    mD3DView = nullptr;
}

void Direct3DDevice9Imp::FrameRenderStart()
{
    mHandshake.FrameRenderStart(host::MainThread::IsCurrent());
}

void Direct3DDevice9Imp::FrameRenderEnd()
{
    mHandshake.FrameRenderEnd(host::MainThread::IsCurrent());
}

void Direct3DDevice9Imp::Display_GetMainBackbufferDimensions(int* width, int* height)
{
    *width = mBackbufferWidth;
    *height = mBackbufferHeight;
}

host::Rect Direct3DDevice9Imp::PictureRectInView() const
{
    host::Size size = mD3DView ? mD3DView->GetSize() : host::Size{};
    if (!mReallyFullscreen || mBackbufferWidth <= 0 || mBackbufferHeight <= 0 || size.width <= 0 ||
        size.height <= 0)
        return host::Rect{{0, 0}, size};
    double sx = size.width / mBackbufferWidth;
    double sy = size.height / mBackbufferHeight;
    if (sx > sy) {
        double width = std::floor(mBackbufferWidth * sy + 0.5);
        return host::Rect{{std::floor((size.width - width) / 2), 0}, {width, size.height}};
    }
    double height = std::floor(mBackbufferHeight * sx + 0.5);
    return host::Rect{{0, std::floor((size.height - height) / 2)}, {size.width, height}};
}

int Direct3DDevice9Imp::Display_AdjustReportedMousePosition(host::Point* point, host::View* view)
{
    if (!point || !view || view != mD3DView)
        return 0;
    if (mReallyFullscreen) {
        host::Rect picture = PictureRectInView();
        if (picture.Width() <= 0 || picture.Height() <= 0)
            return 0;
        point->x = mBackbufferWidth * (point->x - picture.Left()) / picture.Width();
        point->y = mBackbufferHeight * (point->y - picture.Bottom()) / picture.Height();
    }
    if (mGameThinksFullscreen) {
        if (point->x < 0)
            point->x = 0;
        else if (point->x >= mBackbufferWidth)
            point->x = mBackbufferWidth - 1;
        if (point->y < 0)
            point->y = 0;
        else if (point->y >= mBackbufferHeight)
            point->y = mBackbufferHeight - 1;
    }
    return 1;
}

void Direct3DDevice9Imp::RescaleMouseDelta(host::Point from, host::Point to, int* dx, int* dy)
{
    host::Rect picture = PictureRectInView();
    if (mReallyFullscreen && picture.Width() > 0 && picture.Height() > 0) {
        double sx = mBackbufferWidth / picture.Width();
        double sy = mBackbufferHeight / picture.Height();
        *dx = int(std::floor(to.x * sx) - std::floor(from.x * sx));
        *dy = int(std::floor(to.y * sy) - std::floor(from.y * sy));
        return;
    }
    *dx = int(std::floor(to.x) - std::floor(from.x));
    *dy = int(std::floor(to.y) - std::floor(from.y));
}

// The format of the index buffer whose OpenGL buffer has this name, found
// in the device's pools under its lock; false when no index buffer has it.
bool Direct3DDevice9Imp::IndexBufferIs32bit(int bufferName)
{
    bool wide = false;
    bool found = false;
    for (D3DPOOL pool : {D3DPOOL_DEFAULT, D3DPOOL_MANAGED, D3DPOOL_SYSTEMMEM, D3DPOOL_SCRATCH})
        mResources.ForEachInPool(pool, [&](Direct3DResource9Imp* resource) {
            if (found || resource->GetType() != D3DRTYPE_INDEXBUFFER)
                return;
            auto* buffer = static_cast<Direct3DIndexBuffer9Imp*>(resource);
            if (buffer->Strategy() && int(buffer->Strategy()->Name()) == bufferName) {
                found = true;
                wide = buffer->Desc().Format == D3DFMT_INDEX32;
            }
        });
    return wide;
}

int Direct3DDevice9Imp::Display_SetMode(int width, int height, bool fullscreen)
{
    int x = 0;
    int y = 0;
    if (!fullscreen && !mReallyFullscreen)
        Qin_D3DWindowGetViewOrigin(&x, &y);
    mGameThinksFullscreen = fullscreen;
    // A mode change waits for the frame to end: one asked for inside the
    // frame of the asking thread would wait for itself.
    bool wasRendering = mHandshake.FrameRendering() && !host::MainThread::IsCurrent();
    if (wasRendering)
        mHandshake.FrameRenderEnd(true);
    // The picture on screen survives the change: kept by the asking
    // thread, put back and shown at once in the new mode.
    IDirect3DSurface9* saved = mContexts && !host::MainThread::IsCurrent() ? SaveThePicture() : nullptr;
    host::MainThread::Run([&] { Real_SetDisplayMode(width, height, fullscreen, &x, &y); });
    if (saved) {
        RestoreThePicture(saved);
        Present(nullptr, nullptr, nullptr, nullptr);
    }
    if (wasRendering)
        mHandshake.FrameRenderStart(false);
    if (sDisplayModeSets.fetch_add(1) + 1 == 2)
        D3D9_Application().PlayMovie(kIntroMovie, width, height);
    return 1;
}

int Direct3DDevice9Imp::Display_ToggleFullscreen()
{
    int x = 0;
    int y = 0;
    bool fullscreen = !mReallyFullscreen;
    // The back buffer keeps its size: the picture last presented is shown
    // again in the new window before any frame of the game's may start.
    host::MainThread::Run([&] {
        mHandshake.BeginChange();
        ApplyDisplayMode(mBackbufferWidth, mBackbufferHeight, fullscreen, &x, &y);
        ShowPresentedPictureAgain();
        mHandshake.EndChange();
    });
    return 1;
}

void Direct3DDevice9Imp::Display_ShowPictureAgain()
{
    // Never while a frame of the game's is being drawn.
    mHandshake.BeginChange();
    ShowPresentedPictureAgain();
    mHandshake.EndChange();
}

IDirect3DSurface9* Direct3DDevice9Imp::SaveThePicture()
{
    if (!mScreenRenderTarget || !mD3DView || D3D9_Application().MovieIsPlaying())
        return nullptr;
    host::Size size = mD3DView->GetSize();
    if (size.width < 1 || size.height < 1)
        return nullptr;
    IDirect3DSurface9* saved = nullptr;
    if (CreateOffscreenPlainSurface(UINT(size.width), UINT(size.height), D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &saved,
                                    nullptr) != S_OK)
        return nullptr;
    if (StretchRect(mScreenRenderTarget, nullptr, saved, nullptr, D3DTEXF_POINT) != S_OK) {
        Qin_Log(QIN_LOG_WARNING, "Display mode change: the picture could not be kept; the next frame shows again");
        Com_Release(saved);
        return nullptr;
    }
    return saved;
}

void Direct3DDevice9Imp::RestoreThePicture(IDirect3DSurface9* saved)
{
    if (!saved)
        return;
    if (mScreenRenderTarget && StretchRect(saved, nullptr, mScreenRenderTarget, nullptr, D3DTEXF_LINEAR) != S_OK)
        Qin_Log(QIN_LOG_WARNING, "Display mode change: the kept picture could not be put back");
    Com_Release(saved);
}

void Direct3DDevice9Imp::Real_SetDisplayMode(int width, int height, bool fullscreen, int* x, int* y)
{
    mHandshake.BeginChange();
    ApplyDisplayMode(width, height, fullscreen, x, y);
    mHandshake.EndChange();
}

// Main thread only, inside the mode-change handshake. Windowed, the window
// keeps its size: Present scales the back buffer into the whole view, as
// Windows stretches a back buffer into the client area. The pointer keeps
// its place relative to the picture.
void Direct3DDevice9Imp::ApplyDisplayMode(int width, int height, bool fullscreen, int* x, int* y)
{
    Qin_D3DWindowSetNotificationsBlock(1);
    WindowRef window = Window_Get(mDeviceWindow);
    host::Window* host = window ? window->HostWindow() : nullptr;
    // The pointer as fractions of the content view, kept across the change.
    double pointerX = 0, pointerY = 0;
    if (host) {
        host::Size content = host->ContentView().GetSize();
        host::Point pointer = host->PointerLocation();
        if (content.width > 0 && content.height > 0) {
            pointerX = pointer.x / content.width;
            pointerY = pointer.y / content.height;
        }
    }
    bool changed = fullscreen != mReallyFullscreen || width != mBackbufferWidth || height != mBackbufferHeight;
    if (host && fullscreen && !mReallyFullscreen) {
        mWindowedFrame = host->Frame();
        mHaveWindowedFrame = true;
        Qin_D3DWindowGetViewOrigin(&mWindowedX, &mWindowedY);
        host->SetFullscreen(true);
    } else if (host && !fullscreen && mReallyFullscreen) {
        host->SetFullscreen(false);
        if (mHaveWindowedFrame)
            host->SetFrame(mWindowedFrame);
        *x = mWindowedX;
        *y = mWindowedY;
    }
    if (fullscreen) {
        *x = 0;
        *y = 0;
    }
    if (changed) {
        if (host) {
            host::Size content = host->ContentView().GetSize();
            host->WarpPointer({pointerX * content.width, std::round(pointerY * content.height)});
        }
        if (mContexts)
            mContexts->SetSwapInterval(mVerticalSync);
        // The game's cursor is applied again once the host has settled.
        Cursor_EnforceResetAfterTicks(kCursorResetTicks);
    }
    mReallyFullscreen = fullscreen && host;
    mBackbufferWidth = width;
    mBackbufferHeight = height;
    Qin_D3DWindowSetNotificationsBlock(0);
    if (mReallyFullscreen) {
        Qin_D3DWindowMoveAndResize(0, 0, width, height);
    } else if (host && mD3DView) {
        host::Size size = mD3DView->GetSize();
        Qin_D3DWindowMoveAndResize(*x, *y, int(size.width), int(size.height));
    }
}
