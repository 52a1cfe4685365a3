// OpenGL contexts on Mesa through EGL. A context is current on one thread
// at a time, either drawing into a view (the presenting thread; SDL owns
// the view's surface, except on its offscreen driver, whose surfaces keep
// their first size: there the view draws into a surface of ours that
// follows the window's size) or with no surface at all, drawing only into
// framebuffer objects: a view's surface can be current in one context at a
// time, and threads that only make resources must never wait for it.
// Contexts may share their objects with another context. Functions are
// found through ProcAddress.
#pragma once

#include "host/geometry.h"
#include "host/glfunctions.h"
#include "host/pixelformat.h"

#include <memory>
#include <mutex>
#include <string>

struct SDL_Window;

namespace host {

class View;
class HostWindowUse;

class GLContext {
public:
    using Profile = GLProfile;

    // A new context, not shared, current on the calling thread and drawing
    // into `view`. Null, with the host's reason in `error`, when the host
    // cannot make one.
    static std::unique_ptr<GLContext> Create(View& view, Profile profile, std::string* error = nullptr);
    // A new context of `format`'s profile sharing its objects with `share`
    // (null: with none). No window is needed and nothing becomes current.
    static std::unique_ptr<GLContext> Create(const PixelFormat& format, GLContext* share,
                                             std::string* error = nullptr);
    // Whether windows on the host's display can take contexts (always,
    // without a display). False, with what is missing in `missing` (the
    // display's EGL, for one), when no window could show a picture.
    static bool WindowsCanDraw(std::string* missing);
    ~GLContext();
    GLContext(const GLContext&) = delete;
    GLContext& operator=(const GLContext&) = delete;

    // Makes the context current on the calling thread, drawing into `view`.
    // False (nothing current) when the host refuses, for instance while the
    // view's surface is current on another thread.
    bool MakeCurrent(View& view);
    // Current on the calling thread without any surface. False (nothing
    // current) when the host refuses, for instance while the context is
    // current on another thread.
    bool MakeCurrentWithoutSurface();
    // Leaves the calling thread without a context; the context keeps no view.
    static void ClearCurrent();
    static GLContext* Current();
    // The host's words for why the calling thread's last MakeCurrent or
    // MakeCurrentWithoutSurface was refused.
    static std::string LastRefusal();

    // What the calling thread has current, to put back after borrowing it.
    struct Binding {
        GLContext* context = nullptr;
        View* view = nullptr; // null: current without a surface
    };
    static Binding CurrentBinding();
    // Makes `binding` current again (nothing, when it holds no context).
    // False, with nothing current, when the host refuses.
    static bool Restore(const Binding& binding);

    View* AttachedView() const { return mView; }
    // Whether the host granted robust buffer access: reads past a buffer
    // give zeros or the buffer's own data, never other memory.
    bool RobustAccess() const { return mRobust; }
    Profile GetProfile() const { return mProfile; }
    // Any OpenGL function by name; the host hands out an entry for names it
    // does not know as well, so the context's version and extensions decide
    // what may be called.
    void* ProcAddress(const char* name) const;
    // The runtime's OpenGL functions in this context, found when it was made.
    const GLFunctions& Functions() const { return mFunctions; }

    // GL_RENDERER, GL_VENDOR and GL_VERSION, read the first time the
    // context was current; empty before.
    std::string Renderer() const;
    std::string Vendor() const;
    std::string Version() const;

    // Frames the attached view waits for between presents; false when the
    // context is not current on a view on the calling thread.
    bool SetSwapInterval(int interval);
    // The attached view's drawable in pixels; zero without a view. On the
    // thread drawing into the view, a drawable that the host does not
    // resize with its window takes the window's size first, so that a frame
    // begun now covers the whole view.
    Size DrawableSize();

    // Shows what was drawn into the attached view. A view that keeps its
    // presented frames gets a copy first.
    void Present();

private:
    friend void GLContext_ForgetView(View* view);
    GLContext() = default;
    static SDL_Window* SdlWindowOf(const HostWindowUse& use);
    static std::unique_ptr<GLContext> Wrap(void* display, void* hostContext, Profile profile);
    void LoadFunctions();
    void ReadStrings();
    void TakeWindowBuffers();

    void* mDisplay = nullptr;
    void* mHostContext = nullptr;
    GLFunctions mFunctions;
    View* mView = nullptr;
    Profile mProfile = Profile::Legacy;
    bool mRobust = false;
    // How the context was first current: its default draw and read
    // buffers come from the first surface it is current on.
    enum class FirstBinding { None, WithoutSurface, OnSurface };
    FirstBinding mFirstBinding = FirstBinding::None;
    std::once_flag mStringsRead;
    mutable std::mutex mStringsLock;
    std::string mRenderer;
    std::string mVendor;
    std::string mVersion;
};

} // namespace host
