// OpenGL contexts drawing into views: SDL contexts, EGL under the offscreen
// driver, on Mesa. A context is current on one thread at a time; its
// functions are found through ProcAddress.
#pragma once

#include "host/glfunctions.h"

#include <memory>
#include <string>

struct SDL_Window;

namespace host {

class View;

class GLContext {
public:
    enum class Profile {
        Legacy, // the compatibility profile, GLSL without a version line
        Core32, // the OpenGL 3.2 core profile, GLSL 1.50
    };

    // A new context, not shared, current on the calling thread and drawing
    // into `view`. Null, with the host's reason in `error`, when the host
    // cannot make one.
    static std::unique_ptr<GLContext> Create(View& view, Profile profile, std::string* error = nullptr);
    ~GLContext();
    GLContext(const GLContext&) = delete;
    GLContext& operator=(const GLContext&) = delete;

    // Makes the context current on the calling thread, drawing into `view`.
    // False (nothing current) when the host refuses, for instance while the
    // view's surface is current on another thread.
    bool MakeCurrent(View& view);
    // Leaves the calling thread without a context; the context keeps no view.
    static void ClearCurrent();
    static GLContext* Current();

    View* AttachedView() const { return mView; }
    Profile GetProfile() const { return mProfile; }
    void* ProcAddress(const char* name) const;
    // The runtime's OpenGL functions in this context, found when it was made.
    const GLFunctions& Functions() const { return mFunctions; }

    // Shows what was drawn into the attached view. A view that keeps its
    // presented frames gets a copy first.
    void Present();

private:
    friend void GLContext_ForgetView(View* view);
    GLContext() = default;
    static SDL_Window* HostWindowOf(View& view);
    void LoadFunctions();

    void* mHostContext = nullptr;
    GLFunctions mFunctions;
    View* mView = nullptr;
    Profile mProfile = Profile::Legacy;
};

} // namespace host
