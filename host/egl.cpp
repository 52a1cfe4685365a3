#include "host/egl_internal.h"

#include "host/library.h"
#include "host/sdl_internal.h"

#include <cstdio>
#include <cstring>
#include <mutex>

namespace host {

const EglFunctions& Egl()
{
    static const EglFunctions& sLoaded = []() -> const EglFunctions& {
        static EglFunctions table;
        void* library = OpenLibrary(QIN_SONAME_EGL);
        bool complete = true;
#define QIN_LOAD_EGL(name) complete = ResolveFunction(library, "egl" #name, table.name) && complete;
        QIN_EGL_FUNCTIONS(QIN_LOAD_EGL)
#undef QIN_LOAD_EGL
        table.complete = complete;
        return table;
    }();
    return sLoaded;
}

namespace {

std::mutex gDisplayLock;
EGLDisplay gDeviceDisplay = EGL_NO_DISPLAY;
EGLDisplay gWindowDisplay = EGL_NO_DISPLAY;

bool InList(const char* list, const char* name)
{
    if (!list)
        return false;
    std::size_t length = std::strlen(name);
    for (const char* at = std::strstr(list, name); at; at = std::strstr(at + 1, name))
        if ((at == list || at[-1] == ' ') && (at[length] == ' ' || at[length] == 0))
            return true;
    return false;
}

// SDL may terminate a display when it unloads its OpenGL library (at
// SDL_Quit); initialising again brings the same handle back to life.
bool Initialised(EGLDisplay display)
{
    return display != EGL_NO_DISPLAY && Egl().Initialize(display, nullptr, nullptr) == EGL_TRUE;
}

EGLDisplay FindDeviceDisplay()
{
    auto queryDevices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(Egl().GetProcAddress("eglQueryDevicesEXT"));
    if (queryDevices) {
        EGLDeviceEXT devices[16];
        EGLint count = 0;
        if (queryDevices(16, devices, &count) == EGL_TRUE)
            for (EGLint i = 0; i < count; ++i) {
                EGLDisplay display = Egl().GetPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, devices[i], nullptr);
                if (Initialised(display))
                    return display;
            }
    }
    EGLDisplay display = Egl().GetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (Initialised(display))
        return display;
    display = Egl().GetDisplay(EGL_DEFAULT_DISPLAY);
    return Initialised(display) ? display : EGL_NO_DISPLAY;
}

} // namespace

EGLDisplay Egl_ProbeDisplay()
{
    if (!Egl().complete)
        return EGL_NO_DISPLAY;
    std::lock_guard<std::mutex> guard(gDisplayLock);
    if (Initialised(gWindowDisplay))
        return gWindowDisplay;
    if (Initialised(gDeviceDisplay))
        return gDeviceDisplay;
    gDeviceDisplay = FindDeviceDisplay();
    return gDeviceDisplay;
}

EGLDisplay Egl_WindowDisplay(SDL_Window* window, std::string* error)
{
    if (!Egl().complete) {
        if (error)
            *error = "the host's EGL library could not be loaded";
        return EGL_NO_DISPLAY;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && std::strcmp(driver, "offscreen") == 0)
        return Egl_ProbeDisplay();
    {
        std::lock_guard<std::mutex> guard(gDisplayLock);
        if (Initialised(gWindowDisplay))
            return gWindowDisplay;
    }
    // SDL keeps its display to itself: one context of its own, made once,
    // shows which display the windows draw through.
    SDL_GLContext probe = SDL_GL_CreateContext(window);
    if (!probe) {
        if (error)
            *error = SDL_GetError();
        return EGL_NO_DISPLAY;
    }
    EGLDisplay display = Egl().GetCurrentContext() == static_cast<EGLContext>(probe) ? Egl().GetCurrentDisplay()
                                                                                 : EGL_NO_DISPLAY;
    SDL_GL_MakeCurrent(nullptr, nullptr);
    SDL_GL_DeleteContext(probe);
    if (display == EGL_NO_DISPLAY) {
        if (error)
            *error = "the host's windows do not draw through EGL";
        return EGL_NO_DISPLAY;
    }
    std::lock_guard<std::mutex> guard(gDisplayLock);
    gWindowDisplay = display;
    return display;
}

bool Egl_WindowDisplayKnown()
{
    std::lock_guard<std::mutex> guard(gDisplayLock);
    return gWindowDisplay != EGL_NO_DISPLAY;
}

EGLContext Egl_CreateContext(EGLDisplay display, EGLConfig config, GLProfile profile, EGLContext share, bool* robust)
{
    if (robust)
        *robust = false;
    if (!Initialised(display) || Egl().BindAPI(EGL_OPENGL_API) != EGL_TRUE)
        return EGL_NO_CONTEXT;
    // The highest compatibility version the host has for the legacy
    // profile (Mesa answers a request for 1.0 with it). Robust buffer
    // access, where the host grants it, keeps a draw with a wrong index
    // inside its buffers: it reads zeros or the buffers' own data.
    EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                           profile == GLProfile::Core32 ? 3 : 1,
                           EGL_CONTEXT_MINOR_VERSION,
                           profile == GLProfile::Core32 ? 2 : 0,
                           EGL_CONTEXT_OPENGL_PROFILE_MASK,
                           profile == GLProfile::Core32 ? EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT
                                                        : EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                           EGL_CONTEXT_OPENGL_ROBUST_ACCESS_EXT,
                           EGL_TRUE,
                           EGL_NONE};
    if (Egl_HasExtension(display, "EGL_KHR_no_config_context"))
        config = EGL_NO_CONFIG_KHR;
    if (Egl_HasExtension(display, "EGL_EXT_create_context_robustness")) {
        EGLContext context = Egl().CreateContext(display, config, share, attributes);
        if (context != EGL_NO_CONTEXT) {
            if (robust)
                *robust = true;
            return context;
        }
    }
    attributes[6] = EGL_NONE;
    return Egl().CreateContext(display, config, share, attributes);
}

bool Egl_HasExtension(EGLDisplay display, const char* name)
{
    return InList(Egl().QueryString(display, EGL_EXTENSIONS), name);
}

std::string Egl_ErrorText()
{
    char text[32];
    std::snprintf(text, sizeof text, "EGL error 0x%04x", unsigned(Egl().GetError()));
    return text;
}

} // namespace host
