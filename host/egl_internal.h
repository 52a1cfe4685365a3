// What the EGL-backed parts of host/ share. Never included outside host/.
#pragma once

#include "host/pixelformat.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <string>

struct SDL_Window;

namespace host {

// libEGL (the GL vendor library) and Mesa behind it are loaded on the
// first OpenGL context or pixel format, not at start-up: linking them costs
// every start its libraries and their constructors, for contexts a game
// makes only once it draws. The members drop EGL's prefix.
#define QIN_EGL_FUNCTIONS(F) \
    F(BindAPI)               \
    F(ChooseConfig)          \
    F(CreateContext)         \
    F(CreatePbufferSurface)  \
    F(DestroyContext)        \
    F(DestroySurface)        \
    F(GetConfigAttrib)       \
    F(GetCurrentContext)     \
    F(GetCurrentDisplay)     \
    F(GetCurrentSurface)     \
    F(GetDisplay)            \
    F(GetError)              \
    F(GetPlatformDisplay)    \
    F(GetProcAddress)        \
    F(Initialize)            \
    F(MakeCurrent)           \
    F(QueryString)           \
    F(SwapBuffers)           \
    F(SwapInterval)

struct EglFunctions {
#define QIN_DECLARE_EGL(name) decltype(&::egl##name) name = nullptr;
    QIN_EGL_FUNCTIONS(QIN_DECLARE_EGL)
#undef QIN_DECLARE_EGL
    bool complete = false;
};

// The table, loaded by the first call and never unloaded. Its members are
// called only when it is `complete`: every EGL object comes from a display
// that Egl_ProbeDisplay or Egl_WindowDisplay found, and they answer
// EGL_NO_DISPLAY without the whole library.
const EglFunctions& Egl();

// The display every context is made on: with windows on a display, the one
// SDL's windows draw through (a context is current only on surfaces of its
// own display); else Mesa's first device (which is the one SDL's offscreen
// driver picks). EGL_NO_DISPLAY when the host has none.
EGLDisplay Egl_ProbeDisplay();
// The display `window`'s surface lives on; EGL_NO_DISPLAY, with the reason
// in `error`, when SDL does not draw that window through EGL.
EGLDisplay Egl_WindowDisplay(SDL_Window* window, std::string* error);
// Whether windows shown on a display can take the runtime's contexts;
// false, with what is missing in `missing`, when they cannot. True without
// a display (offscreen windows draw through the host's device).
bool Egl_CheckWindowDisplay(std::string* missing);
// Main thread, before SDL makes a window: under the offscreen driver,
// keeps SDL's EGL loaded while the host's video runs, so that closing the
// last window neither terminates the display under the runtime's contexts
// nor makes the next window load and initialise it again.
void Egl_KeepOffscreenDisplay();
// Before the host's video stops: lets SDL's display go.
void Egl_ForgetWindowDisplay();
// A context of `profile` on `display`, sharing objects with `share`
// (EGL_NO_CONTEXT for none). Made without a configuration where the
// display allows it, so that it can be current on any of the display's
// surfaces or on none, with robust buffer access where the host grants it
// (`robust` says whether it did). EGL_NO_CONTEXT when the host refuses.
EGLContext Egl_CreateContext(EGLDisplay display, EGLConfig config, GLProfile profile, EGLContext share,
                             bool* robust = nullptr);
bool Egl_HasExtension(EGLDisplay display, const char* name);
// The host's words for the thread's last EGL failure.
std::string Egl_ErrorText();

} // namespace host
