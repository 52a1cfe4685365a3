#include "host/glcontext.h"

#include "host/egl_internal.h"
#include "host/framecapture.h"
#include "host/sdl_internal.h"
#include "host/window.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

namespace host {
namespace {

// The calling thread's binding. A context current without a surface, or
// on a drawable of our own, was bound through EGL directly, behind SDL's
// back; SDL is then told that nothing is current, so that its next view
// binding is really made.
thread_local GLContext* tCurrent = nullptr;
thread_local View* tView = nullptr;
thread_local bool tBoundThroughEgl = false;
// What the host said when the thread's last binding was refused.
thread_local std::string tRefusal;

std::mutex gContextsLock;
std::vector<GLContext*> gContexts;

EGLDisplay DisplayOf(void* display)
{
    return static_cast<EGLDisplay>(display);
}

EGLContext ContextOf(void* context)
{
    return static_cast<EGLContext>(context);
}

// Tells SDL that the thread has nothing current (undoing its binding when
// it made one).
void ForgetSdlBinding()
{
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_GL_MakeCurrent(nullptr, nullptr);
}

void SetError(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
}

// SDL's offscreen driver gives each window a pbuffer of the size the window
// was made with, for ever after. Views of its windows draw into a pbuffer of
// our own instead, made again at the window's size when that changed (when
// a context is bound to it, and when the thread drawing into it asks for
// its size), as a real window's drawable follows the window.
struct OwnDrawable {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLSurface surface = EGL_NO_SURFACE;
    int width = 0;
    int height = 0;
};

std::mutex gDrawablesLock;
std::map<SDL_Window*, OwnDrawable> gDrawables;

bool WindowsKeepTheirDrawableSize()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "offscreen") == 0;
}

// An 8-bit RGB configuration without alpha and with depth and stencil
// buffers, as the windows ask SDL for (a window keeps no alpha: it reads
// back opaque), drawable into pbuffers; the contexts are made without one.
EGLConfig PbufferConfig(EGLDisplay display)
{
    const EGLint wanted[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                             EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_DEPTH_SIZE, 24,
                             EGL_STENCIL_SIZE, 8, EGL_NONE};
    EGLConfig configs[64];
    EGLint count = 0;
    if (Egl().ChooseConfig(display, wanted, configs, 64, &count) != EGL_TRUE)
        return nullptr;
    // Sizes are minimums and larger colour comes first: take exactly 8 bits
    // of colour and none of alpha.
    for (EGLint i = 0; i < count; ++i) {
        EGLint red = 0, alpha = 0, samples = 0;
        Egl().GetConfigAttrib(display, configs[i], EGL_RED_SIZE, &red);
        Egl().GetConfigAttrib(display, configs[i], EGL_ALPHA_SIZE, &alpha);
        Egl().GetConfigAttrib(display, configs[i], EGL_SAMPLES, &samples);
        if (red == 8 && alpha == 0 && samples <= 1)
            return configs[i];
    }
    return nullptr;
}

EGLSurface NewPbuffer(EGLDisplay display, int width, int height)
{
    EGLConfig config = PbufferConfig(display);
    const EGLint size[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    return config ? Egl().CreatePbufferSurface(display, config, size) : EGL_NO_SURFACE;
}

// A drawable's size for `window`: the window's, never empty.
void DrawableSizeFor(SDL_Window* window, int* width, int* height)
{
    SDL_GetWindowSize(window, width, height);
    *width = std::max(*width, 1);
    *height = std::max(*height, 1);
}

// Remakes the drawable, current on the calling thread in `context` and so
// nowhere else, at the window's size when that changed. The old one stays
// when the host makes no new one.
void FollowWindowSize(OwnDrawable& drawable, SDL_Window* window, EGLContext context)
{
    int width = 0, height = 0;
    DrawableSizeFor(window, &width, &height);
    if (drawable.width == width && drawable.height == height)
        return;
    EGLSurface resized = NewPbuffer(drawable.display, width, height);
    if (resized == EGL_NO_SURFACE)
        return;
    if (Egl().MakeCurrent(drawable.display, resized, resized, context) != EGL_TRUE) {
        Egl().DestroySurface(drawable.display, resized);
        return;
    }
    Egl().DestroySurface(drawable.display, drawable.surface);
    drawable = {drawable.display, resized, width, height};
}

// Binds `context` to `window`'s own drawable on the calling thread, the
// drawable first taking the window's size. False when the host refuses,
// as it does while the drawable is current on another thread.
bool BindOwnDrawable(SDL_Window* window, EGLDisplay display, EGLContext context)
{
    std::lock_guard<std::mutex> guard(gDrawablesLock);
    OwnDrawable& drawable = gDrawables[window];
    if (drawable.surface == EGL_NO_SURFACE) {
        int width = 0, height = 0;
        DrawableSizeFor(window, &width, &height);
        drawable = {display, NewPbuffer(display, width, height), width, height};
        if (drawable.surface == EGL_NO_SURFACE)
            return false;
    }
    if (Egl().MakeCurrent(display, drawable.surface, drawable.surface, context) != EGL_TRUE)
        return false;
    FollowWindowSize(drawable, window, context);
    return true;
}

// The drawable current on the calling thread in `context` takes the
// window's size.
void ResizeBoundDrawable(SDL_Window* window, EGLContext context)
{
    std::lock_guard<std::mutex> guard(gDrawablesLock);
    auto found = gDrawables.find(window);
    if (found != gDrawables.end() && found->second.surface != EGL_NO_SURFACE)
        FollowWindowSize(found->second, window, context);
}

Size OwnDrawableSize(SDL_Window* window)
{
    std::lock_guard<std::mutex> guard(gDrawablesLock);
    auto found = gDrawables.find(window);
    if (found == gDrawables.end() || found->second.surface == EGL_NO_SURFACE)
        return {};
    return {double(found->second.width), double(found->second.height)};
}

} // namespace

void GLContext_ForgetWindow(SDL_Window* window)
{
    std::lock_guard<std::mutex> guard(gDrawablesLock);
    auto found = gDrawables.find(window);
    if (found == gDrawables.end())
        return;
    // A surface still current somewhere goes when it is released there.
    if (found->second.surface != EGL_NO_SURFACE)
        Egl().DestroySurface(found->second.display, found->second.surface);
    gDrawables.erase(found);
}

// The window layer's views may be drawn into from any thread: the use
// keeps the window from closing meanwhile.
SDL_Window* GLContext::SdlWindowOf(const HostWindowUse& use)
{
    return use.get() ? static_cast<SDL_Window*>(use.get()->mHostWindow) : nullptr;
}

void GLContext_ForgetView(View* view)
{
    std::lock_guard<std::mutex> guard(gContextsLock);
    for (GLContext* context : gContexts)
        if (context->mView == view)
            context->mView = nullptr;
}

std::unique_ptr<GLContext> GLContext::Wrap(void* display, void* hostContext, Profile profile)
{
    std::unique_ptr<GLContext> context(new GLContext);
    context->mDisplay = display;
    context->mHostContext = hostContext;
    context->mProfile = profile;
    context->LoadFunctions();
    std::lock_guard<std::mutex> guard(gContextsLock);
    gContexts.push_back(context.get());
    return context;
}

std::unique_ptr<GLContext> GLContext::Create(View& view, Profile profile, std::string* error)
{
    HostWindowUse use(view);
    SDL_Window* window = SdlWindowOf(use);
    if (!window) {
        SetError(error, "the view has no window");
        return nullptr;
    }
    EGLDisplay display = Egl_WindowDisplay(window, error);
    if (display == EGL_NO_DISPLAY)
        return nullptr;
    bool robust = false;
    EGLContext host = Egl_CreateContext(display, nullptr, profile, EGL_NO_CONTEXT, &robust);
    if (host == EGL_NO_CONTEXT) {
        SetError(error, "no context: " + Egl_ErrorText());
        return nullptr;
    }
    std::unique_ptr<GLContext> context = Wrap(display, host, profile);
    context->mRobust = robust;
    if (!context->MakeCurrent(view)) {
        SetError(error, std::string("the context cannot draw into the view: ") + SDL_GetError());
        return nullptr;
    }
    return context;
}

std::unique_ptr<GLContext> GLContext::Create(const PixelFormat& format, GLContext* share, std::string* error)
{
    EGLDisplay display = share ? DisplayOf(share->mDisplay) : DisplayOf(format.mDisplay);
    bool robust = false;
    EGLContext host = Egl_CreateContext(display, format.mConfig, format.mAttributes.profile,
                                        share ? ContextOf(share->mHostContext) : EGL_NO_CONTEXT, &robust);
    if (host == EGL_NO_CONTEXT) {
        SetError(error, "no context: " + Egl_ErrorText());
        return nullptr;
    }
    std::unique_ptr<GLContext> context = Wrap(display, host, format.mAttributes.profile);
    context->mRobust = robust;
    return context;
}

bool GLContext::WindowsCanDraw(std::string* missing)
{
    return Egl_CheckWindowDisplay(missing);
}

GLContext::~GLContext()
{
    {
        std::lock_guard<std::mutex> guard(gContextsLock);
        std::erase(gContexts, this);
    }
    if (tCurrent == this)
        ClearCurrent();
    // A context still current on another thread goes when it is released there.
    Egl().DestroyContext(DisplayOf(mDisplay), ContextOf(mHostContext));
}

bool GLContext::MakeCurrent(View& view)
{
    HostWindowUse use(view);
    SDL_Window* window = SdlWindowOf(use);
    if (!window) {
        ClearCurrent();
        return false;
    }
    if (WindowsKeepTheirDrawableSize()) {
        ForgetSdlBinding();
        Egl().BindAPI(EGL_OPENGL_API);
        if (!BindOwnDrawable(window, DisplayOf(mDisplay), ContextOf(mHostContext))) {
            tRefusal = Egl_ErrorText();
            ClearCurrent();
            return false;
        }
        tBoundThroughEgl = true;
    } else {
        if (tBoundThroughEgl) {
            Egl().MakeCurrent(DisplayOf(tCurrent->mDisplay), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            tBoundThroughEgl = false;
        }
        Egl().BindAPI(EGL_OPENGL_API);
        // SDL binds the view's surface with our context; a host whose
        // windows do not draw through EGL would bind something else.
        if (SDL_GL_MakeCurrent(window, static_cast<SDL_GLContext>(mHostContext)) != 0 ||
            Egl().GetCurrentContext() != ContextOf(mHostContext)) {
            tRefusal = Egl_ErrorText() + " (" + SDL_GetError() + ")";
            ClearCurrent();
            return false;
        }
        if (mFirstBinding == FirstBinding::WithoutSurface)
            TakeWindowBuffers();
    }
    mFirstBinding = FirstBinding::OnSurface;
    {
        std::lock_guard<std::mutex> guard(gContextsLock);
        if (tCurrent && tCurrent != this && tCurrent->mView == tView)
            tCurrent->mView = nullptr;
        mView = &view;
    }
    tCurrent = this;
    tView = &view;
    ReadStrings();
    return true;
}

bool GLContext::MakeCurrentWithoutSurface()
{
    ForgetSdlBinding();
    Egl().BindAPI(EGL_OPENGL_API);
    if (Egl().MakeCurrent(DisplayOf(mDisplay), EGL_NO_SURFACE, EGL_NO_SURFACE, ContextOf(mHostContext)) != EGL_TRUE) {
        tRefusal = Egl_ErrorText();
        ClearCurrent();
        return false;
    }
    {
        std::lock_guard<std::mutex> guard(gContextsLock);
        if (tCurrent && tView && tCurrent->mView == tView)
            tCurrent->mView = nullptr;
        mView = nullptr;
    }
    if (mFirstBinding == FirstBinding::None)
        mFirstBinding = FirstBinding::WithoutSurface;
    tCurrent = this;
    tView = nullptr;
    tBoundThroughEgl = true;
    ReadStrings();
    return true;
}

void GLContext::ClearCurrent()
{
    if (tCurrent) {
        std::lock_guard<std::mutex> guard(gContextsLock);
        if (tView && tCurrent->mView == tView)
            tCurrent->mView = nullptr;
    }
    if (tBoundThroughEgl && tCurrent)
        Egl().MakeCurrent(DisplayOf(tCurrent->mDisplay), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    ForgetSdlBinding();
    tCurrent = nullptr;
    tView = nullptr;
    tBoundThroughEgl = false;
}

std::string GLContext::LastRefusal()
{
    return tRefusal;
}

GLContext* GLContext::Current()
{
    return tCurrent;
}

GLContext::Binding GLContext::CurrentBinding()
{
    return {tCurrent, tView};
}

bool GLContext::Restore(const Binding& binding)
{
    if (binding.context == tCurrent && binding.view == tView)
        return true;
    if (!binding.context) {
        ClearCurrent();
        return true;
    }
    return binding.view ? binding.context->MakeCurrent(*binding.view) : binding.context->MakeCurrentWithoutSurface();
}

void* GLContext::ProcAddress(const char* name) const
{
    return reinterpret_cast<void*>(Egl().GetProcAddress(name));
}

void GLContext::LoadFunctions()
{
    bool complete = true;
#define QIN_LOAD_GL(type, name)                                                \
    mFunctions.name = reinterpret_cast<type>(Egl().GetProcAddress("gl" #name)); \
    complete = complete && mFunctions.name;
    QIN_GL_FUNCTIONS(QIN_LOAD_GL)
#undef QIN_LOAD_GL
    mFunctions.complete = complete;
}

// A context made without a configuration takes its default draw and read
// buffers from the first surface it is current on; one that was first
// current without any surface keeps those of no surface (the front
// buffer), and would draw a window's frames where its presents never show
// them. Its first window takes that window's buffers, as the first surface
// would have: the back buffer of a double-buffered window.
void GLContext::TakeWindowBuffers()
{
    const GLFunctions& gl = mFunctions;
    if (!gl.GetIntegerv || !gl.DrawBuffer || !gl.ReadBuffer)
        return;
    GLint draw = 0, read = 0;
    if (gl.BindFramebuffer) {
        gl.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
        gl.GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    GLint doubleBuffered = 0;
    gl.GetIntegerv(GL_DOUBLEBUFFER, &doubleBuffered);
    GLenum buffer = doubleBuffered ? GL_BACK : GL_FRONT;
    gl.DrawBuffer(buffer);
    gl.ReadBuffer(buffer);
    if (gl.BindFramebuffer) {
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(draw));
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read));
    }
}

void GLContext::ReadStrings()
{
    std::call_once(mStringsRead, [this] {
        auto text = [this](GLenum name) {
            const GLubyte* value = mFunctions.GetString ? mFunctions.GetString(name) : nullptr;
            return value ? std::string(reinterpret_cast<const char*>(value)) : std::string();
        };
        std::lock_guard<std::mutex> guard(mStringsLock);
        mRenderer = text(GL_RENDERER);
        mVendor = text(GL_VENDOR);
        mVersion = text(GL_VERSION);
    });
}

std::string GLContext::Renderer() const
{
    std::lock_guard<std::mutex> guard(mStringsLock);
    return mRenderer;
}

std::string GLContext::Vendor() const
{
    std::lock_guard<std::mutex> guard(mStringsLock);
    return mVendor;
}

std::string GLContext::Version() const
{
    std::lock_guard<std::mutex> guard(mStringsLock);
    return mVersion;
}

bool GLContext::SetSwapInterval(int interval)
{
    if (tCurrent != this || !tView)
        return false;
    if (WindowsKeepTheirDrawableSize())
        return Egl().SwapInterval(DisplayOf(mDisplay), interval) == EGL_TRUE;
    return SDL_GL_SetSwapInterval(interval) == 0;
}

Size GLContext::DrawableSize()
{
    View* view = mView;
    if (!view)
        return {};
    HostWindowUse use(*view);
    SDL_Window* window = SdlWindowOf(use);
    if (!window)
        return {};
    if (!WindowsKeepTheirDrawableSize()) {
        int width = 0;
        int height = 0;
        SDL_GL_GetDrawableSize(window, &width, &height);
        return {double(width), double(height)};
    }
    // The thread drawing into the view has the drawable follow the window
    // before it draws a frame.
    if (tCurrent == this && tView == view)
        ResizeBoundDrawable(window, ContextOf(mHostContext));
    return OwnDrawableSize(window);
}

void GLContext::Present()
{
    View* view = mView;
    if (!view)
        return;
    HostWindowUse use(*view);
    SDL_Window* window = SdlWindowOf(use);
    bool ownDrawable = WindowsKeepTheirDrawableSize();
    bool keep;
    {
        std::lock_guard<std::mutex> guard(view->mFrameLock);
        keep = view->mKeepFrames;
    }
    bool capture = FrameCapture_Active();
    keep = keep || capture;
    if (keep && window) {
        // The frame as drawn: the drawable's size, which the window may
        // have left meanwhile.
        Size size;
        if (ownDrawable) {
            size = OwnDrawableSize(window);
        } else {
            int width = 0, height = 0;
            SDL_GL_GetDrawableSize(window, &width, &height);
            size = {double(width), double(height)};
        }
        PixelImage frame;
        frame.width = int(size.width);
        frame.height = int(size.height);
        std::vector<std::uint8_t> bottomUp(size_t(frame.width) * frame.height * 4);
        // The context's own packing (a game's, for an OpenGL game) stays.
        GLint alignment = 4;
        mFunctions.GetIntegerv(GL_PACK_ALIGNMENT, &alignment);
        mFunctions.PixelStorei(GL_PACK_ALIGNMENT, 1);
        mFunctions.ReadPixels(0, 0, frame.width, frame.height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
        mFunctions.PixelStorei(GL_PACK_ALIGNMENT, alignment);
        size_t row = size_t(frame.width) * 4;
        frame.rgba.resize(bottomUp.size());
        for (int y = 0; y < frame.height; ++y)
            std::copy_n(&bottomUp[(frame.height - 1 - y) * row], row, &frame.rgba[y * row]);
        if (capture)
            FrameCapture_Write(frame);
        view->StorePresentedFrame(std::move(frame));
    }
    if (!window)
        return;
    if (ownDrawable)
        Egl().SwapBuffers(DisplayOf(mDisplay), Egl().GetCurrentSurface(EGL_DRAW));
    else
        SDL_GL_SwapWindow(window);
}

} // namespace host
