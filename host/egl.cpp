#include "host/egl_internal.h"

#include "host/app.h"
#include "host/library.h"
#include "host/sdl_internal.h"

#include <atomic>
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

// Whether SDL's windows are shown on a display, where they draw through
// the display's own EGL (not the offscreen driver's device, nor the dummy
// driver, which has no OpenGL).
bool WindowsOnADisplay()
{
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
}

// The display SDL's windows draw through, learnt from a context SDL makes
// on `window`: SDL keeps its display to itself.
EGLDisplay DisplayOfSdlContexts(SDL_Window* window, std::string* error)
{
    SDL_GLContext probe = SDL_GL_CreateContext(window);
    if (!probe) {
        *error = std::string("SDL makes no OpenGL context on the display: ") + SDL_GetError();
        return EGL_NO_DISPLAY;
    }
    EGLDisplay display = Egl().GetCurrentContext() == static_cast<EGLContext>(probe) ? Egl().GetCurrentDisplay()
                                                                                 : EGL_NO_DISPLAY;
    SDL_GL_MakeCurrent(nullptr, nullptr);
    SDL_GL_DeleteContext(probe);
    if (display == EGL_NO_DISPLAY)
        *error = "the display's windows do not draw through EGL";
    else if (!Egl_HasExtension(display, "EGL_KHR_no_config_context"))
        *error = "the display's EGL cannot make a context for every window (EGL_KHR_no_config_context)";
    else
        return display;
    return EGL_NO_DISPLAY;
}

// Main thread only. A hidden window of ours, kept while the host's video
// runs, makes SDL load its EGL and keeps it loaded: SDL terminates its
// display when its last OpenGL window goes, which would take every
// context made on it along, and windows a game closes and opens again
// must find the contexts it made still there. The offscreen driver draws
// through the runtime's own device display, which SDL terminates alike.
SDL_Window* gAnchorWindow = nullptr;

SDL_Window* MakeAnchorWindow()
{
    return SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
}

// Set once the search has ended, found or not: any thread reads it.
std::atomic<bool> gWindowDisplaySought{false};
std::string gWindowDisplayError;

void SearchWindowDisplay()
{
    if (!Egl().complete) {
        gWindowDisplayError = "the host's EGL library (" QIN_SONAME_EGL ") could not be loaded";
        return;
    }
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_Window* anchor = MakeAnchorWindow();
    if (!anchor) {
        gWindowDisplayError = std::string("the display takes no OpenGL window: ") + SDL_GetError();
        return;
    }
    EGLDisplay display = DisplayOfSdlContexts(anchor, &gWindowDisplayError);
    if (display == EGL_NO_DISPLAY) {
        SDL_DestroyWindow(anchor);
        return;
    }
    gAnchorWindow = anchor;
    std::lock_guard<std::mutex> guard(gDisplayLock);
    gWindowDisplay = display;
}

void SeekWindowDisplay()
{
    if (gWindowDisplaySought)
        return;
    SearchWindowDisplay();
    gWindowDisplaySought = true;
}

// The display every context is made on while windows are shown on a
// display: contexts and window surfaces of one EGL display only can be
// current together.
EGLDisplay WindowDisplay(std::string* error)
{
    if (!gWindowDisplaySought && !MainThread::RunWhileServed(SeekWindowDisplay)) {
        if (error)
            *error = "the main loop has ended";
        return EGL_NO_DISPLAY;
    }
    std::lock_guard<std::mutex> guard(gDisplayLock);
    if (Initialised(gWindowDisplay))
        return gWindowDisplay;
    if (error)
        *error = gWindowDisplayError.empty() ? "the display's EGL cannot be initialised" : gWindowDisplayError;
    return EGL_NO_DISPLAY;
}

} // namespace

EGLDisplay Egl_ProbeDisplay()
{
    if (!Egl().complete)
        return EGL_NO_DISPLAY;
    if (WindowsOnADisplay())
        return WindowDisplay(nullptr);
    std::lock_guard<std::mutex> guard(gDisplayLock);
    if (Initialised(gDeviceDisplay))
        return gDeviceDisplay;
    gDeviceDisplay = FindDeviceDisplay();
    return gDeviceDisplay;
}

EGLDisplay Egl_WindowDisplay(SDL_Window*, std::string* error)
{
    if (!Egl().complete) {
        if (error)
            *error = "the host's EGL library could not be loaded";
        return EGL_NO_DISPLAY;
    }
    if (!WindowsOnADisplay())
        return Egl_ProbeDisplay();
    return WindowDisplay(error);
}

bool Egl_CheckWindowDisplay(std::string* missing)
{
    if (!WindowsOnADisplay())
        return true;
    return WindowDisplay(missing) != EGL_NO_DISPLAY;
}

void Egl_KeepOffscreenDisplay()
{
    if (gAnchorWindow || !SDL_WasInit(SDL_INIT_VIDEO))
        return;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && std::strcmp(driver, "offscreen") == 0)
        gAnchorWindow = MakeAnchorWindow();
}

void Egl_ForgetWindowDisplay()
{
    if (gAnchorWindow)
        SDL_DestroyWindow(gAnchorWindow);
    gAnchorWindow = nullptr;
    gWindowDisplaySought = false;
    gWindowDisplayError.clear();
    std::lock_guard<std::mutex> guard(gDisplayLock);
    gWindowDisplay = EGL_NO_DISPLAY;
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
