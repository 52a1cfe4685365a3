#include "host/glcontext.h"

#include "host/egl_internal.h"
#include "host/framecapture.h"
#include "host/sdl_internal.h"
#include "host/window.h"

#include <algorithm>
#include <vector>

namespace host {
namespace {

// The calling thread's binding. A context current without a surface was
// bound through EGL directly, behind SDL's back; SDL is then told that
// nothing is current, so that its next view binding is really made.
thread_local GLContext* tCurrent = nullptr;
thread_local View* tView = nullptr;
thread_local bool tWithoutSurface = false;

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

} // namespace

// The window layer's views may be drawn into from any thread.
SDL_Window* GLContext::HostWindowOf(View& view)
{
    Window* window = view.HostWindow();
    return window ? static_cast<SDL_Window*>(window->mHostWindow) : nullptr;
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
    SDL_Window* window = HostWindowOf(view);
    if (!window) {
        SetError(error, "the view has no window");
        return nullptr;
    }
    EGLDisplay display = Egl_WindowDisplay(window, error);
    if (display == EGL_NO_DISPLAY)
        return nullptr;
    EGLContext host = Egl_CreateContext(display, nullptr, profile, EGL_NO_CONTEXT);
    if (host == EGL_NO_CONTEXT) {
        SetError(error, "no context: " + Egl_ErrorText());
        return nullptr;
    }
    std::unique_ptr<GLContext> context = Wrap(display, host, profile);
    if (!context->MakeCurrent(view)) {
        SetError(error, std::string("the context cannot draw into the view: ") + SDL_GetError());
        return nullptr;
    }
    return context;
}

std::unique_ptr<GLContext> GLContext::Create(const PixelFormat& format, GLContext* share, std::string* error)
{
    EGLDisplay display = share ? DisplayOf(share->mDisplay) : DisplayOf(format.mDisplay);
    EGLContext host = Egl_CreateContext(display, format.mConfig, format.mAttributes.profile,
                                        share ? ContextOf(share->mHostContext) : EGL_NO_CONTEXT);
    if (host == EGL_NO_CONTEXT) {
        SetError(error, "no context: " + Egl_ErrorText());
        return nullptr;
    }
    return Wrap(display, host, format.mAttributes.profile);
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
    eglDestroyContext(DisplayOf(mDisplay), ContextOf(mHostContext));
}

bool GLContext::MakeCurrent(View& view)
{
    SDL_Window* window = HostWindowOf(view);
    if (!window) {
        ClearCurrent();
        return false;
    }
    if (tWithoutSurface) {
        eglMakeCurrent(DisplayOf(tCurrent->mDisplay), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        tWithoutSurface = false;
    }
    eglBindAPI(EGL_OPENGL_API);
    // SDL binds the view's surface with our context; a host whose windows
    // do not draw through EGL would bind something else.
    if (SDL_GL_MakeCurrent(window, static_cast<SDL_GLContext>(mHostContext)) != 0 ||
        eglGetCurrentContext() != ContextOf(mHostContext)) {
        ClearCurrent();
        return false;
    }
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
    eglBindAPI(EGL_OPENGL_API);
    if (eglMakeCurrent(DisplayOf(mDisplay), EGL_NO_SURFACE, EGL_NO_SURFACE, ContextOf(mHostContext)) != EGL_TRUE) {
        ClearCurrent();
        return false;
    }
    {
        std::lock_guard<std::mutex> guard(gContextsLock);
        if (tCurrent && tView && tCurrent->mView == tView)
            tCurrent->mView = nullptr;
        mView = nullptr;
    }
    tCurrent = this;
    tView = nullptr;
    tWithoutSurface = true;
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
    if (tWithoutSurface && tCurrent)
        eglMakeCurrent(DisplayOf(tCurrent->mDisplay), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    ForgetSdlBinding();
    tCurrent = nullptr;
    tView = nullptr;
    tWithoutSurface = false;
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
    return reinterpret_cast<void*>(eglGetProcAddress(name));
}

void GLContext::LoadFunctions()
{
    bool complete = true;
#define QIN_LOAD_GL(type, name)                                                \
    mFunctions.name = reinterpret_cast<type>(eglGetProcAddress("gl" #name)); \
    complete = complete && mFunctions.name;
    QIN_GL_FUNCTIONS(QIN_LOAD_GL)
#undef QIN_LOAD_GL
    mFunctions.complete = complete;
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
    return SDL_GL_SetSwapInterval(interval) == 0;
}

Size GLContext::DrawableSize() const
{
    View* view = mView;
    SDL_Window* window = view ? HostWindowOf(*view) : nullptr;
    if (!window)
        return {};
    int width = 0;
    int height = 0;
    SDL_GL_GetDrawableSize(window, &width, &height);
    return {double(width), double(height)};
}

void GLContext::Present()
{
    View* view = mView;
    if (!view)
        return;
    bool keep;
    {
        std::lock_guard<std::mutex> guard(view->mFrameLock);
        keep = view->mKeepFrames;
    }
    bool capture = FrameCapture_Active();
    keep = keep || capture;
    if (keep) {
        Size size = view->GetSize();
        PixelImage frame;
        frame.width = int(size.width);
        frame.height = int(size.height);
        std::vector<std::uint8_t> bottomUp(size_t(frame.width) * frame.height * 4);
        mFunctions.PixelStorei(GL_PACK_ALIGNMENT, 1);
        mFunctions.ReadPixels(0, 0, frame.width, frame.height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
        size_t row = size_t(frame.width) * 4;
        frame.rgba.resize(bottomUp.size());
        for (int y = 0; y < frame.height; ++y)
            std::copy_n(&bottomUp[(frame.height - 1 - y) * row], row, &frame.rgba[y * row]);
        if (capture)
            FrameCapture_Write(frame);
        view->StorePresentedFrame(std::move(frame));
    }
    if (SDL_Window* window = HostWindowOf(*view))
        SDL_GL_SwapWindow(window);
}

} // namespace host
