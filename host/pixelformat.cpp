#include "host/pixelformat.h"

#include "host/app.h"
#include "host/sdl_internal.h"

namespace host {

bool PixelFormat::CanBeMade() const
{
    if (!App::VideoAvailable())
        return false;
    bool made = false;
    // A hidden one-pixel window with these attributes is made and closed at
    // once: the host picks its visual or config exactly as for a game window.
    MainThread::Run([&] {
        SDL_GL_ResetAttributes();
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, doubleBuffer ? 1 : 0);
        SDL_GL_SetAttribute(SDL_GL_STEREO, stereo ? 1 : 0);
        SDL_GL_SetAttribute(SDL_GL_BUFFER_SIZE, colourBits);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depthBits < 0 ? 0 : depthBits);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, stencilBits);
        Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS;
        if (SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, flags)) {
            made = true;
            SDL_DestroyWindow(probe);
        }
        // Game windows set what they need themselves.
        SDL_GL_ResetAttributes();
    });
    return made;
}

} // namespace host
