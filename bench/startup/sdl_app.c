/* The start-up benchmark's second yardstick: an SDL2 program that does what
   the runtime needs of its libraries before a game's entry point (SDL's
   video and audio on the drivers the environment names, one window, an
   OpenGL context, which SDL makes with EGL under the offscreen driver) and
   ends. */
#include <SDL.h>

int main(int argc, char **argv)
{
    (void)argc;
    (void)argv;
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO) != 0)
        return 1;
    SDL_Window *window = SDL_CreateWindow("startup", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 640, 480,
                                          SDL_WINDOW_OPENGL);
    if (!window)
        return 2;
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context)
        return 3;
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
