#include "host/glcontext.h"

#include "host/sdl_internal.h"
#include "host/window.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace host {
namespace {

thread_local GLContext* tCurrent = nullptr;

std::mutex gContextsLock;
std::vector<GLContext*> gContexts;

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

std::unique_ptr<GLContext> GLContext::Create(View& view, Profile profile, std::string* error)
{
    SDL_Window* window = HostWindowOf(view);
    // The pixel format came with the window; the context chooses its profile.
    if (profile == Profile::Core32) {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 2);
    } else {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    }
    SDL_GLContext host = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!host) {
        if (error)
            *error = window ? SDL_GetError() : "the view has no window";
        tCurrent = nullptr;
        return nullptr;
    }
    std::unique_ptr<GLContext> context(new GLContext);
    context->mHostContext = host;
    context->mView = &view;
    context->mProfile = profile;
    context->LoadFunctions();
    tCurrent = context.get();
    std::lock_guard<std::mutex> guard(gContextsLock);
    gContexts.push_back(context.get());
    return context;
}

GLContext::~GLContext()
{
    {
        std::lock_guard<std::mutex> guard(gContextsLock);
        std::erase(gContexts, this);
    }
    if (tCurrent == this)
        ClearCurrent();
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(mHostContext));
}

bool GLContext::MakeCurrent(View& view)
{
    SDL_Window* window = HostWindowOf(view);
    if (!window || SDL_GL_MakeCurrent(window, static_cast<SDL_GLContext>(mHostContext)) != 0) {
        ClearCurrent();
        return false;
    }
    std::lock_guard<std::mutex> guard(gContextsLock);
    mView = &view;
    tCurrent = this;
    return true;
}

void GLContext::ClearCurrent()
{
    if (tCurrent) {
        std::lock_guard<std::mutex> guard(gContextsLock);
        tCurrent->mView = nullptr;
    }
    tCurrent = nullptr;
    SDL_GL_MakeCurrent(nullptr, nullptr);
}

GLContext* GLContext::Current()
{
    return tCurrent;
}

void* GLContext::ProcAddress(const char* name) const
{
    return SDL_GL_GetProcAddress(name);
}

void GLContext::LoadFunctions()
{
    bool complete = true;
#define QIN_LOAD_GL(type, name)                                                 \
    mFunctions.name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name)); \
    complete = complete && mFunctions.name;
    QIN_GL_FUNCTIONS(QIN_LOAD_GL)
#undef QIN_LOAD_GL
    mFunctions.complete = complete;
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
        view->StorePresentedFrame(std::move(frame));
    }
    if (SDL_Window* window = HostWindowOf(*view))
        SDL_GL_SwapWindow(window);
}

} // namespace host
