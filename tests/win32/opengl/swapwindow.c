/* An OpenGL program on a real X server, driven step by step by
   frames_xvfb.sh: wglMakeCurrent on the window's DC, a clear and a block
   scissored at the centre, SwapBuffers; a key moves it on to a second
   frame of other colours. */
#include "gltest.h"

#define WIDTH 200
#define HEIGHT 150

static void wait_key(void)
{
    MSG message;
    while (GetMessageA(&message, NULL, 0, 0) > 0) {
        if (message.message == WM_KEYDOWN)
            return;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

static void frame(HDC dc, float r, float g, float b, float br, float bg, float bb)
{
    glDisable(GL_SCISSOR_TEST);
    glClearColor(r, g, b, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(WIDTH / 4, HEIGHT / 4, WIDTH / 2, HEIGHT / 2);
    glClearColor(br, bg, bb, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    CHECK(SwapBuffers(dc), "swap");
}

void entry(void)
{
    HWND window = gltest_window(WIDTH, HEIGHT);
    HDC dc = gltest_dc(window);
    HGLRC context = gltest_context(dc);
    glViewport(0, 0, WIDTH, HEIGHT);
    frame(dc, 0, 0, 1, 1, 0, 0);
    wait_key();
    frame(dc, 0, 1, 0, 1, 1, 0);
    wait_key();
    wglMakeCurrent(NULL, NULL);
    wglDeleteContext(context);
    ReleaseDC(window, dc);
    qintest_finish();
}
