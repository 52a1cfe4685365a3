// What the EGL-backed parts of host/ share. Never included outside host/.
#pragma once

#include "host/pixelformat.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <string>

struct SDL_Window;

namespace host {

// The display contexts without a window are made on: the one SDL's windows
// draw through once that is known, else Mesa's first device (which is the
// one SDL's offscreen driver picks). EGL_NO_DISPLAY when the host has none.
EGLDisplay Egl_ProbeDisplay();
// The display `window`'s surface lives on; EGL_NO_DISPLAY, with the reason
// in `error`, when SDL does not draw that window through EGL.
EGLDisplay Egl_WindowDisplay(SDL_Window* window, std::string* error);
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
