// The rendering contexts a game makes. Each HGLRC names an entry of one
// table of live contexts (never a host object's address, so a deleted or
// invented handle is refused). A context owns its host context, made on
// the pixel format of the game's last SetPixelFormat and drawing into the
// view of the window it was made for, the host functions resolved for it,
// the strings it announces (copied below 2 GB, where game code reads them)
// and the shadows of the buffers the game has mapped.
#pragma once

#include "common/wintypes.h"
#include "opengl32/glFunctions.h"

#include <map>
#include <memory>
#include <utility>

namespace host {
class GLContext;
class View;
}

struct OpenGLMappedBuffer {
    void* host = nullptr;   // the host's mapping
    void* shadow = nullptr; // what the game got, below 2 GB
    std::uint32_t size = 0;
    bool writeBack = false;
};

struct OpenGLContext {
    DWORD handle = 0;
    std::unique_ptr<host::GLContext> host;
    HWND window = nullptr;
    OpenGLFunctionTable functions;
    // GL_VENDOR, GL_RENDERER, GL_VERSION, GL_SHADING_LANGUAGE_VERSION and
    // GL_EXTENSIONS as the game reads them, in one block below 2 GB.
    const char* strings[5] = {};
    void* stringBlock = nullptr;
    // By target and buffer name.
    std::map<std::pair<std::uint32_t, std::uint32_t>, OpenGLMappedBuffer> mapped;
    int swapInterval = 1;
    // The thread it is current on (a token of that thread), or null.
    const void* owner = nullptr;

    OpenGLContext() = default;
    ~OpenGLContext();
    OpenGLContext(const OpenGLContext&) = delete;
    OpenGLContext& operator=(const OpenGLContext&) = delete;

    // A host function of this context, in its own type.
    template <typename Function>
    Function Host(OpenGLFunction function) const
    {
        return OpenGL_As<Function>(functions.entries[function]);
    }
};

// The calling thread's current context, or null. Only that thread uses it
// while it is current there.
extern __thread OpenGLContext* tCurrentOpenGLContext;
