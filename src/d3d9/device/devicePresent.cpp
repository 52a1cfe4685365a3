// Present: the back buffer (a renderbuffer) is blitted into the stretch
// texture and drawn as a quad with the copy program into the view, scaled
// to the whole view when windowed and letterboxed in full screen; then the
// frame is swapped. Around it: the address-space guard, the frame
// handshake, GetBackBuffer, GetRasterStatus and the gamma ramp.
#include "d3d9/device/direct3ddevice9.h"

#include "common/logging.h"
#include "common/rasterClock.h"
#include "d3d9/console/openGlDebugFunctions.h"
#include "d3d9/device/deviceGLState.h"
#include "d3d9/refusal.h"
#include "d3d9/resources/baseTexture9.h"
#include "d3d9/resources/surfaceWrapper.h"
#include "host/app.h"
#include "host/display.h"
#include "host/glcontext.h"
#include "host/memory.h"
#include "host/window.h"
#include "kernel32/threads/threads.h"
#include "kernel32/threads/time.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

// Less than this left of the address space and old textures go.
constexpr std::uint64_t kAddressSpaceReserve = 0x3000000;
// The guard reads the process's mappings at most this often.
constexpr DWORD kAddressSpaceCheckMs = 1000;
// Static, so the log message and alert come once per process, not once per device.
bool sLowMemoryAlertShown = false;

constexpr const char* kLowMemoryTitle = "Free virtual memory address space dangerously low!";
constexpr const char* kLowMemoryText =
    "Starting to release old OpenGL textures to avoid crash. This might lower game's performance considerably. "
    "Please consider lowering antialiasing/multisampling setting or video resolution to decrease the amount of "
    "memory needed by the game.";

// Maps an OpenGL error code to its name for the Present log; codes not listed give the "unknown"
// text.
const char* GLErrorName(GLenum error)
{
    switch (error) {
    case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
    case GL_STACK_OVERFLOW: return "GL_STACK_OVERFLOW";
    case GL_STACK_UNDERFLOW: return "GL_STACK_UNDERFLOW";
    case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
    case GL_INVALID_FRAMEBUFFER_OPERATION: return "GL_INVALID_FRAMEBUFFER_OPERATION_EXT";
    case 0x8031: return "GL_TABLE_TOO_LARGE";
    default: return "!!!unknown!!!";
    }
}

// Describes level 0 of a 2D texture as a colour attachment, the form in which the stretch texture
// is looked up as a framebuffer.
FramebufferAttachment TextureLevelAttachment(GLuint texture)
{
    FramebufferAttachment attachment;
    attachment.name = texture;
    attachment.textureTarget = GL_TEXTURE_2D;
    attachment.level = 0;
    attachment.descriptor = Framebuffer_TextureDescriptor(GL_TEXTURE_2D, 0);
    return attachment;
}

} // namespace

// The stretch texture has the back buffer's size exactly: linear filtering
// at the picture's border then clamps to the picture's own edge pixels,
// never reading beyond them.
void Direct3DDevice9Imp::MakeSureStretchTextureAvailable(OpenGLContextCache* cache, int width, int height)
{
    // Creates the texture on the first call, then reallocates its storage only when the size
    // changes. When creation fails the name stays 0, and callers check for that.
    const D3DGLFunctions& gl = cache->GL();
    if (!mStretchTexture.name) {
        mStretchTexture.name = mContexts->CreateTextureInOpenGL();
        if (!mStretchTexture.name)
            return;
        cache->glBindTextureStage(GL_TEXTURE0, GL_TEXTURE_2D, mStretchTexture.name);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        // A maximum level of 0 makes the single-level texture complete without mipmaps, so the
        // linear filters can sample it.
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    }
    if (width == mStretchTexture.width && height == mStretchTexture.height)
        return;
    // The framebuffer objects attaching the old storage go with it.
    if (mStretchTexture.width)
        mContexts->RenderTextureDeleted(mStretchTexture.name);
    mStretchTexture.width = width;
    mStretchTexture.height = height;
    cache->glBindTextureStage(GL_TEXTURE0, GL_TEXTURE_2D, mStretchTexture.name);
    // With no pixel unpack buffer bound, the null pointer means no data, not offset 0 in a buffer.
    cache->glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
}

// States outside the array are ignored. A point state only marks the point parameters dirty;
// SetViewportInOpenGL computes them on its next call.
void Direct3DDevice9Imp::StoreRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    if (unsigned(state) >= unsigned(kDeviceRenderStates))
        return;
    mDeviceState.RenderStates[state] = value;
    switch (state) {
    case D3DRS_POINTSIZE:
    case D3DRS_POINTSCALEENABLE:
    case D3DRS_POINTSCALE_A:
    case D3DRS_POINTSCALE_B:
    case D3DRS_POINTSCALE_C:
        mPointParametersDirty = true;
        break;
    default:
        break;
    }
}

// The point parameters depend on the render target's height, so they are recomputed when the
// viewport moves or a point state changed. Attenuation (legacy profile only) and size are sent
// only when they differ from the cache.
void Direct3DDevice9Imp::SetViewportInOpenGL(OpenGLContextCache* cache, int x, int y, int width, int height)
{
    const GLint* viewport = cache->mViewport;
    bool moved = viewport[0] != x || viewport[1] != y || viewport[2] != width || viewport[3] != height;
    DeviceGL::SetViewport(cache, x, y, width, height);
    if (moved || mPointParametersDirty) {
        // Render target 0's height; the viewport's when only a depth
        // surface is set.
        int targetHeight = height;
        if (mRenderTargets[0])
            targetHeight = int(Direct3DSurface9_Imp(mRenderTargets[0]).Desc().Height);
        ComputePointParameters(*cache, targetHeight);
    }
    const D3DGLFunctions& gl = cache->GL();
    if (!cache->Core() && !std::equal(mPointAttenuation, mPointAttenuation + 3, cache->mPointAttenuation)) {
        gl.PointParameterfv(kGLPointDistanceAttenuation, mPointAttenuation);
        std::copy(mPointAttenuation, mPointAttenuation + 3, cache->mPointAttenuation);
    }
    if (mPointSize != cache->mPointSize) {
        gl.PointSize(mPointSize);
        cache->mPointSize = mPointSize;
    }
}

// Direct3D scales a point by the render target's height H through
// H * size * sqrt(1 / (A + B d + C d^2)); GL by size * sqrt(1 / (a + b d +
// c d^2)). So GL's factors are Direct3D's divided by H^2, and by k^2 more
// when the size had to be cut to GL's range by the factor k, which keeps
// the scaled size the game asked for.
void Direct3DDevice9Imp::ComputePointParameters(const OpenGLContextCache& cache, int targetHeight)
{
    // Example: height 600, size 100, largest 64 gives k = 1.5625 and size 64, so f = 937.5^2 =
    // 878906.25. A = 1 becomes 1/878906.25, and OpenGL's 64 * sqrt(878906.25) is 60000, or 600 *
    // 100 as in Direct3D.
    const DWORD* states = mDeviceState.RenderStates;
    float smallest = cache.mPointSizeSmallest;
    float largest = cache.mPointSizeLargest;
    float size = std::bit_cast<float>(states[D3DRS_POINTSIZE]);
    if (states[D3DRS_POINTSCALEENABLE]) {
        float k = 1.0f;
        // A size below the minimum gives k below 1, so the factors grow and the scaled point
        // shrinks back towards the size asked for.
        if (size < smallest) {
            k = size / smallest;
            size = smallest;
        } else if (size > largest) {
            k = size / largest;
            size = largest;
        }
        float f = float(targetHeight) * k;
        f *= f;
        const D3DRENDERSTATETYPE factors[3] = {D3DRS_POINTSCALE_A, D3DRS_POINTSCALE_B, D3DRS_POINTSCALE_C};
        for (int i = 0; i < 3; ++i) {
            float factor = std::bit_cast<float>(states[factors[i]]);
            // A size of 0 draws nothing whatever GL is told: no infinities.
            mPointAttenuation[i] = f > 0.0f ? factor / f : factor;
        }
    } else {
        // Without scaling, the size is only clamped, and attenuation (1, 0, 0) leaves it constant
        // at every distance.
        size = std::clamp(size, smallest, largest);
        mPointAttenuation[0] = 1.0f;
        mPointAttenuation[1] = 0.0f;
        mPointAttenuation[2] = 0.0f;
    }
    // The core profile has no GL point-size limits to hand the game's to.
    if (cache.Core()) {
        // The game's own minimum is applied last, so it wins when it is above the maximum.
        size = std::min(size, std::bit_cast<float>(states[D3DRS_POINTSIZE_MAX]));
        size = std::max(size, std::bit_cast<float>(states[D3DRS_POINTSIZE_MIN]));
    }
    mPointSize = size;
    mPointParametersDirty = false;
}

// Draws the texture bound to unit 0 as a two-triangle quad. Its source rectangle is in texels and
// its destination rectangle becomes the viewport. A null target is the window; a target of any
// other kind than renderbuffer or texture level draws nothing. Depth, stencil, scissor, culling
// and clip planes are switched off, and blending is as asked.
void Direct3DDevice9Imp::DrawQuad(OpenGLContextCache* cache, Direct3DSurface9Imp* target, const RECT& sourceRect,
                                  const RECT& destRect, int textureWidth, int textureHeight, bool flipVertical,
                                  bool blend)
{
    const D3DGLFunctions& gl = cache->GL();
    if (!target) {
        DeviceGL::BindWindowFramebuffer(cache);
    } else if (target->Kind() == SurfaceKind::Renderbuffer || target->Kind() == SurfaceKind::TextureLevel) {
        FramebufferAttachment attachment = target->Attachment();
        const FramebufferAttachment* colors[4] = {&attachment, nullptr, nullptr, nullptr};
        cache->Framebuffers().GetFramebuffer(colors, nullptr, nullptr, nullptr);
    } else {
        return;
    }
    GLuint program = mShaderCache ? mShaderCache->GetCopyProgram(cache) : 0;
    // The framebuffer is already bound when a missing copy program or a zero texture size ends the
    // call.
    if (!program || textureWidth <= 0 || textureHeight <= 0)
        return;
    cache->UseProgram(program);
    DeviceGL::Enable(cache, GL_CULL_FACE, cache->mEnables.cullFace, false);
    if (!cache->Core())
        DeviceGL::Enable(cache, kGLAlphaTest, cache->mEnables.alphaTest, false);
    DeviceGL::Enable(cache, GL_SCISSOR_TEST, cache->mEnables.scissorTest, false);
    DeviceGL::Enable(cache, GL_DEPTH_TEST, cache->mEnables.depthTest, false);
    DeviceGL::Enable(cache, GL_STENCIL_TEST, cache->mEnables.stencilTest, false);
    DeviceGL::Enable(cache, GL_BLEND, cache->mEnables.blend, blend);
    DeviceGL::SetColorMask(cache, 0xF);
    DeviceGL::SetDepthMask(cache, false);
    if (cache->Core()) {
        for (int plane = 0; plane < OpenGLContextCache::kClipPlanes; ++plane)
            cache->EnableClipDistance(plane, false);
    } else {
        cache->UpdateClipPlaneEnable(0);
    }
    // The game's fill mode is no concern of the copy.
    if (cache->mPolygonMode != GL_FILL) {
        gl.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        cache->mPolygonMode = GL_FILL;
    }
    SetViewportInOpenGL(cache, destRect.left, destRect.top, destRect.right - destRect.left,
                        destRect.bottom - destRect.top);
    DeviceGL::SetDepthRange(cache, 0.0, 1.0);

    if (!mQuadBuffer)
        mQuadBuffer = mContexts->CreateBufferInOpenGL();
    // A source of 0..800 in a 1024-wide texture gives coordinates 0 to 0.78125.
    float left = float(sourceRect.left) / float(textureWidth);
    float right = float(sourceRect.right) / float(textureWidth);
    float top = float(sourceRect.top) / float(textureHeight);
    float bottom = float(sourceRect.bottom) / float(textureHeight);
    if (flipVertical)
        std::swap(top, bottom);
    // Each vertex is five floats, 20 bytes: x, y, z at offset 0 and u, v at offset 12, matching
    // the two attribute pointers below.
    const float quad[6][5] = {
        {-1, 1, 0.5f, left, top},     {-1, -1, 0.5f, left, bottom}, {1, -1, 0.5f, right, bottom},
        {-1, 1, 0.5f, left, top},     {1, -1, 0.5f, right, bottom}, {1, 1, 0.5f, right, top},
    };
    cache->glBindBuffer(GL_ARRAY_BUFFER, mQuadBuffer);
    gl.BufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STREAM_DRAW);
    gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 20, nullptr);
    gl.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<const void*>(12));
    // The draw code points its arrays again after these.
    cache->mLastAttributeList = nullptr;
    DeviceGL::SetEnabledArrays(cache, 0x3);
    // A divisor left at a non-zero value by an instanced draw would repeat one vertex's values
    // across the quad, so locations 0 and 1 are reset when the function exists.
    for (GLuint location = 0; location < 2; ++location)
        if (cache->mDivisors[location] != 0 && gl.VertexAttribDivisor) {
            gl.VertexAttribDivisor(location, 0);
            cache->mDivisors[location] = 0;
        }
    gl.DrawArrays(GL_TRIANGLES, 0, 6);
}

// The back buffer goes into the stretch texture, drawn into the view.
bool Direct3DDevice9Imp::PresentBackBuffer(OpenGLContextCache* cache)
{
    // Copies the back buffer 1:1 into the stretch texture with a blit, then draws that texture and
    // the cursor into the view. It returns false without a back buffer or a stretch texture.
    if (!mScreenRenderTarget)
        return false;
    Direct3DSurface9Imp* back = &Direct3DSurface9_Imp(mScreenRenderTarget);
    FramebufferAttachment backObject = back->Attachment();
    const FramebufferAttachment* backAttachment = &backObject;
    int width = int(back->Desc().Width);
    int height = int(back->Desc().Height);
    MakeSureStretchTextureAvailable(cache, width, height);
    if (!mStretchTexture.name)
        return false;
    const D3DGLFunctions& gl = cache->GL();
    // The blit is subject to the scissor test, so the test is switched off to copy the whole
    // picture.
    DeviceGL::Enable(cache, GL_SCISSOR_TEST, cache->mEnables.scissorTest, false);
    DeviceGL::SetColorMask(cache, 0xF);

    const FramebufferAttachment* backColors[4] = {backAttachment, nullptr, nullptr, nullptr};
    GLuint backFramebuffer = cache->Framebuffers().GetFramebuffer(backColors, nullptr, nullptr, nullptr);
    FramebufferAttachment stretch = TextureLevelAttachment(mStretchTexture.name);
    const FramebufferAttachment* stretchColors[4] = {&stretch, nullptr, nullptr, nullptr};
    cache->Framebuffers().GetFramebuffer(stretchColors, nullptr, nullptr, nullptr);
    // The back buffer's framebuffer is bound as the read side after both lookups, since the
    // stretch framebuffer was fetched second.
    cache->glBindFramebufferEXT(GL_READ_FRAMEBUFFER, backFramebuffer);
    cache->SetReadBuffer(GL_COLOR_ATTACHMENT0);
    gl.BlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    DrawPictureIntoView(cache);
    DrawCursorIntoView(cache);
    return true;
}

// In real full screen, the whole view is first cleared to black inside a scissor box of its
// bounds. The picture is then drawn from the stretch texture into its rectangle, offset by the
// view's content origin.
void Direct3DDevice9Imp::DrawPictureIntoView(OpenGLContextCache* cache)
{
    DeviceGL::BindWindowFramebuffer(cache);
    host::Point origin = mD3DView->ConvertToContent(host::Point{0, 0});
    host::Rect picture = PictureRectInView();
    if (mReallyFullscreen) {
        // The bars around the picture are black.
        host::Size size = mD3DView->GetSize();
        DeviceGL::Enable(cache, GL_SCISSOR_TEST, cache->mEnables.scissorTest, true);
        DeviceGL::SetScissorBox(cache, GLint(origin.x), GLint(origin.y), GLsizei(size.width), GLsizei(size.height));
        const float black[4] = {0, 0, 0, 1};
        DeviceGL::SetClearColor(cache, black);
        DeviceGL::SetColorMask(cache, 0xF);
        cache->GL().Clear(GL_COLOR_BUFFER_BIT);
    }
    cache->glBindTextureStage(GL_TEXTURE0, GL_TEXTURE_2D, mStretchTexture.name);
    // The source covers the device's back buffer size, while the texture coordinates are divided
    // by the stretch texture's size.
    RECT source = {0, 0, mBackbufferWidth, mBackbufferHeight};
    LONG left = LONG(origin.x + picture.Left());
    LONG bottom = LONG(origin.y + picture.Bottom());
    // DrawQuad takes top as the viewport's y and bottom minus top as its height, so the picture's
    // bottom edge goes in the top field.
    RECT dest = {left, bottom, left + LONG(picture.Width()), bottom + LONG(picture.Height())};
    DrawQuad(cache, nullptr, source, dest, mStretchTexture.width, mStretchTexture.height, false, false);
}

// Makes the thread's context current on the device's view and logs the refusal if it fails.
// Clearing mLastPresentedContext on failure makes the next success send the view state again.
bool Direct3DDevice9Imp::BindView(OpenGLContextCache* cache, const char* who)
{
    host::GLContext* context = cache->Context();
    if (!context->MakeCurrent(*mD3DView)) {
        Qin_Log(QIN_LOG_ERROR, "%s: the device window's view refuses this thread's OpenGL context (%s)", who,
                host::GLContext::LastRefusal().c_str());
        mLastPresentedContext = nullptr;
        // Without the view the thread works without a surface again.
        mContexts->GetContextCacheForThisThread();
        return false;
    }
    // The context's view state is sent again when another context showed
    // the last frame, a movie borrowed the view, or the window's host
    // window was made anew.
    void* hostWindow = mD3DView->HostWindow();
    // Called every time, before the test, so the flag it takes is consumed even when the context
    // or host window already forces a resend.
    bool meddled = D3D9_Application().TakeMovieMeddledWithContext();
    if (context != mLastPresentedContext || meddled || hostWindow != mLastPresentedHostWindow) {
        mLastPresentedContext = context;
        mLastPresentedHostWindow = hostWindow;
        // The cached viewport and scissor are sent as they are, without a check against the cache,
        // because this context's actual state is not known.
        cache->GL().Viewport(cache->mViewport[0], cache->mViewport[1], cache->mViewport[2], cache->mViewport[3]);
        cache->GL().Scissor(cache->mScissorBox[0], cache->mScissorBox[1], cache->mScissorBox[2],
                            cache->mScissorBox[3]);
        context->SetSwapInterval(mVerticalSync ? 1 : 0);
    }
    return true;
}

// Detaches the context from the view after a frame. It marks the draw and read buffers as unknown
// so that the cache does not skip setting them on the next binding.
void Direct3DDevice9Imp::LetGoOfView(OpenGLContextCache* cache)
{
    if (!cache->Context()->MakeCurrentWithoutSurface())
        Qin_Log(QIN_LOG_ERROR, "Present: this thread's context cannot leave the view (%s)",
                host::GLContext::LastRefusal().c_str());
    // Without a surface, framebuffer 0 has buffers of its own: the next
    // binding of the window's sets them again.
    for (GLint& buffer : cache->mDrawBuffers)
        buffer = OpenGLContextCache::kUnknown;
    cache->mReadBuffer = OpenGLContextCache::kUnknown;
    cache->mSingleDrawBuffer = false;
}

// Redraws the last presented picture from the stretch texture, without a new blit. It restores
// whatever context binding the thread had before, and does nothing while a movie plays or before a
// first frame.
void Direct3DDevice9Imp::ShowPresentedPictureAgain()
{
    if (!mContexts || !mD3DView || !mStretchTexture.name || !mStretchTexture.width ||
        D3D9_Application().MovieIsPlaying())
        return;
    host::GLContext::Binding previous = host::GLContext::CurrentBinding();
    OpenGLContextCache* cache = mContexts->GetContextCacheForThisThread();
    if (cache && BindView(cache, "Display mode change")) {
        host::Size drawable = cache->Context()->DrawableSize();
        // A view with a zero-sized drawable gets no drawing, but it is still presented and
        // released.
        if (drawable.width > 0 && drawable.height > 0) {
            DrawPictureIntoView(cache);
            DrawCursorIntoView(cache);
        }
        ReportOpenGLErrors(cache);
        cache->Context()->Present();
        LetGoOfView(cache);
    }
    host::GLContext::Restore(previous);
}

void Direct3DDevice9Imp::ReportOpenGLErrors(OpenGLContextCache* cache)
{
    // The first error gets the full line, and each further one from the same drain is logged
    // indented under it.
    D3DGL_DrainErrors(cache->GL(), [](GLenum error, int index) {
        if (index == 0)
            Qin_Log(QIN_LOG_ERROR, "glGetError in Present() shows error %s (0x%05X)", GLErrorName(error), error);
        else
            Qin_Log(QIN_LOG_ERROR, "    and %s (0x%05X)", GLErrorName(error), error);
    });
}

// Copies the back buffer to the view and swaps it. The source, destination, dirty region and
// override window are ignored, with a warning. Every path after the device-lost check pairs
// FrameRenderStart with FrameRenderEnd.
HRESULT Direct3DDevice9Imp::Present(const RECT* pSourceRect, const RECT* pDestRect, HWND hDestWindowOverride,
                                    const RGNDATA* pDirtyRegion)
{
    if (mLost)
        return D3DERR_DEVICELOST;
    // Static, so one check time is shared by every device. The zero test makes the first call
    // check.
    static DWORD lastAddressCheck = 0;
    DWORD now = Qin_GetTickCount();
    if (now - lastAddressCheck >= kAddressSpaceCheckMs || lastAddressCheck == 0) {
        lastAddressCheck = now;
        std::uint64_t limit = host::Machine::AddressSpaceLimit();
        std::uint64_t used = host::Machine::AddressSpaceInUse();
        // Example: with used at the limit minus 0x1000000, left is 0x1000000, and 0x2000000 bytes
        // of managed textures are evicted. With used at or past the limit, left is 0 and the whole
        // reserve is evicted.
        if (used && used + kAddressSpaceReserve > limit) {
            std::uint64_t left = used < limit ? limit - used : 0;
            if (!sLowMemoryAlertShown) {
                sLowMemoryAlertShown = true;
                Qin_Log(QIN_LOG_ERROR,
                        "Free virtual address space dangerously low (%llu bytes left)! Releasing old OpenGL "
                        "textures to avoid crash. This might lower game's performance considerably. Please consider "
                        "lowering antialiasing/multisampling setting or video resolution to decrease the amount of "
                        "memory needed by the game.",
                        static_cast<unsigned long long>(left));
                // The dialog appears only in windowed mode; in full screen the log line is all
                // there is.
                if (!mReallyFullscreen)
                    Log_Alert(kLowMemoryTitle, kLowMemoryText);
            }
            EvictManagedTextures_FromOldest(unsigned(kAddressSpaceReserve - left));
        }
    }

    FrameRenderStart();
    if (mInScene)
        Qin_Log(QIN_LOG_WARNING,
                "Direct3DDevice9Imp::Present() seems to be called between BeginScene() and EndScene() - check it.");
    // While a movie plays, a frame is counted as started and ended but not drawn, and neither the
    // frame counter nor the last present time advance.
    if (D3D9_Application().MovieIsPlaying()) {
        FrameRenderEnd();
        return S_OK;
    }
    if (pSourceRect || pDestRect || pDirtyRegion || (hDestWindowOverride && hDestWindowOverride != mDeviceWindow))
        Qin_Log(QIN_LOG_WARNING, "Direct3DDevice9Imp::Present() - not all arguments are NULL!");

    OpenGLContextCache* cache = mContexts->GetContextCacheForThisThread();
    if (cache && mD3DView && BindView(cache, "Present")) {
        // The view's drawable takes the window's size before the frame is
        // drawn into it: a window the game resized shows the whole picture.
        host::Size drawable = cache->Context()->DrawableSize();
        // The back buffer is copied only when the drawable has a positive size. The swap and the
        // release of the view happen either way.
        if (mScreenRenderTarget && drawable.width > 0 && drawable.height > 0)
            PresentBackBuffer(cache);
        if (OpenGLDebug_EventsWanted())
            OpenGLDebugEvent(kOpenGLDebugEventPresent, "Present");
        ReportOpenGLErrors(cache);
        cache->Context()->Present();
        LetGoOfView(cache);
    } else if (OpenGLDebug_EventsWanted()) {
        OpenGLDebugEvent(kOpenGLDebugEventPresent, "Present (without the device's view)");
    }
    FrameRenderEnd();
    // Counted whenever the device is not lost and no movie plays, including when the view could
    // not be bound.
    ++mFrameCounter;
    mLastPresentTime = Qin_GetTickCount();
    return S_OK;
}

// The out pointer is nulled first, so every refusal leaves it null. Only index 0 exists, and the
// surface is handed out with one added reference, which the caller must release.
HRESULT Direct3DDevice9Imp::GetBackBuffer(UINT, UINT iBackBuffer, D3DBACKBUFFER_TYPE, IDirect3DSurface9** ppBackBuffer)
{
    if (ppBackBuffer)
        *ppBackBuffer = nullptr;
    if (iBackBuffer != 0)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "GetBackBuffer(%u): there is one back buffer",
                           iBackBuffer);
    if (!ppBackBuffer)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING,
                           "GetBackBuffer() returning D3DERR_INVALIDCALL - didn't provide return pointer!");
    if (!mScreenRenderTarget)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_ERROR, "GetBackBuffer: the device has no back buffer");
    Com_AddRef(mScreenRenderTarget);
    *ppBackBuffer = mScreenRenderTarget;
    return S_OK;
}

// A 60 Hz raster over the back buffer's lines and a vertical blank after
// them, from the clock: polling loops see the line advance and the blank come.
HRESULT Direct3DDevice9Imp::GetRasterStatus(UINT, D3DRASTER_STATUS* pRasterStatus)
{
    if (!pRasterStatus)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "GetRasterStatus without a record");
    // A height of zero or less is passed as 0.
    RasterPosition position = RasterClock_Position(mBackbufferHeight > 0 ? unsigned(mBackbufferHeight) : 0);
    pRasterStatus->InVBlank = position.inVerticalBlank ? TRUE_ : FALSE_;
    pRasterStatus->ScanLine = position.scanLine;
    return S_OK;
}

// The device's picture keeps its own colours: the ramp is not sent to the
// display, but it is the ramp in force as the game sees it.
void Direct3DDevice9Imp::SetGammaRamp(UINT, DWORD, const D3DGAMMARAMP* pRamp)
{
    // A null ramp is ignored. Otherwise the ramp is kept, and GetGammaRamp returns it from then
    // on.
    if (!pRamp) {
        Qin_Log(QIN_LOG_WARNING, "SetGammaRamp without a ramp: ignored");
        return;
    }
    Qin_Log(QIN_LOG_DEBUG, "SetGammaRamp: kept for GetGammaRamp, the picture keeps its own colours");
    mGammaRamp = *pRamp;
    mHasGameGammaRamp = true;
}

// The game's last ramp, else the host display's tables; all zero when the
// host gives none.
void Direct3DDevice9Imp::GetGammaRamp(UINT, D3DGAMMARAMP* pRamp)
{
    if (!pRamp)
        return;
    if (mHasGameGammaRamp) {
        *pRamp = mGammaRamp;
        return;
    }
    host::GammaRamp host{};
    if (!host::Display::GetGammaRamp(&host)) {
        *pRamp = D3DGAMMARAMP{};
        return;
    }
    // Each of the host's three tables gives 256 entries, in red, green, blue order.
    std::copy_n(host[0], 256, pRamp->red);
    std::copy_n(host[1], 256, pRamp->green);
    std::copy_n(host[2], 256, pRamp->blue);
}

// Releases managed textures and cube textures, oldest use first, until at least the given OpenGL
// bytes are counted as freed. When they hold no more than that in all, every managed resource is
// evicted instead. Both the collection and the eviction happen under the resource mutex.
void Direct3DDevice9Imp::EvictManagedTextures_FromOldest(unsigned bytes)
{
    struct Candidate {
        Direct3DBaseTexture9Imp* texture;
        unsigned lastUse;
        unsigned long openGLBytes;
    };
    std::vector<Candidate> candidates;
    unsigned long total = 0;
    std::lock_guard<std::recursive_mutex> lock(mResources.Mutex());
    mResources.ForEachInPool(D3DPOOL_MANAGED, [&](Direct3DResource9Imp* resource) {
        D3DRESOURCETYPE type = resource->GetType();
        if (type != D3DRTYPE_TEXTURE && type != D3DRTYPE_CUBETEXTURE)
            return;
        auto* texture = static_cast<Direct3DBaseTexture9Imp*>(resource);
        unsigned lastUse = 0;
        // A texture with no recorded last use is left out of the candidates and of the total.
        if (!texture->LastUse(&lastUse))
            return;
        unsigned long memory = 0, openGL = 0;
        texture->GetAllocatedDataSize(&memory, &openGL);
        candidates.push_back({texture, lastUse, openGL});
        total += openGL;
    });
    // A request for 0 bytes, or a pool with no candidates, evicts nothing.
    if (bytes == 0 || candidates.empty())
        return;
    if (total <= bytes) {
        EvictManagedResources();
        return;
    }
    // Oldest first, by their time since the last use: the tick count wraps.
    DWORD now = Qin_GetTickCount();
    std::stable_sort(candidates.begin(), candidates.end(), [now](const Candidate& a, const Candidate& b) {
        // Ages are taken as now minus last use in DWORD, so a wrapped tick count still sorts
        // right: with now = 5, a last use of 0xFFFFFFF0 is 21 ticks old and sorts before a last
        // use of 3, which is 2 ticks old. The stable sort keeps the pool's order among equal ages.
        return DWORD(now - a.lastUse) > DWORD(now - b.lastUse);
    });
    unsigned long freed = 0;
    for (const Candidate& candidate : candidates) {
        // The check comes before each eviction, so the last texture evicted can take the total
        // freed past the request by up to its own size.
        if (freed >= bytes)
            break;
        candidate.texture->EvictManagedResources();
        freed += candidate.openGLBytes;
    }
    Qin_Log(QIN_LOG_DEBUG, "EvictManagedTextures_FromOldest(%u): %lu bytes of OpenGL textures released", bytes, freed);
}
