/* How arguments reach the host and results come back: each case calls an
   export with raw 32-bit stack slots, as game code built by any compiler
   may leave them, checks that the export removed exactly its arguments,
   and reads the effect back with glGet* or from the pixels drawn. */
#include "gltest.h"

#define GL_DEPTH_CLEAR_VALUE_ 0x0B73

struct call_case {
    const char *name;
    void *function;
    DWORD args[4];
    int count;
};

static int gBalanced = 1;

static DWORD call(void *function, const DWORD *args, int count)
{
    int balanced = 0;
    DWORD result = call_stdcall(function, args, count, &balanced);
    gBalanced = gBalanced && balanced;
    return result;
}

static DWORD low_word(double value, int high)
{
    DWORD words[2];
    memcpy(words, &value, sizeof words);
    return words[high];
}

static void check_narrow_and_wide(void)
{
    GLfloat colour[4];
    GLboolean mask = GL_TRUE;
    GLdouble clearDepth = 0, matrix[16];
    /* The colour functions: the low byte of each slot, by its signedness. */
    const struct call_case colours[] = {
        {"byte-slot-0xff-is-minus-one", (void *)glColor3b, {0xFF, 0x7F, 0x17F}, 3},
        {"ubyte-slot-0x1ff-is-255", (void *)glColor3ub, {0x1FF, 0x100, 0xFF80}, 3},
        {"short-slot-0x1ffff-is-minus-one", (void *)glColor3s, {0x1FFFF, 0x7FFF, 0}, 3},
    };
    const float expected[3][3] = {{-1, 1, 1}, {1, 0, 128.0f / 255}, {-1, 1, 0}};
    for (int i = 0; i < 3; ++i) {
        call(colours[i].function, colours[i].args, colours[i].count);
        glGetFloatv(GL_CURRENT_COLOR, colour);
        int ok = 1;
        for (int c = 0; c < 3; ++c) {
            /* A signed -1 is -1/127 or -1/32767 by the current rule, -1/255
               by the old one: only its sign is certain. */
            if (expected[i][c] < 0)
                ok = ok && colour[c] < 0;
            else
                ok = ok && colour[c] > expected[i][c] - 0.002f && colour[c] < expected[i][c] + 0.002f;
        }
        qintest_check(ok, colours[i].name, "colour read back", (DWORD)(colour[0] * 1000));
    }

    const DWORD maskArgs[] = {0x100};
    call((void *)glDepthMask, maskArgs, 1);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    qintest_check(mask == GL_FALSE, "boolean-slot-0x100-is-false", "depth mask", mask);

    /* Doubles: two slots each, bits unchanged, and 8 bytes removed. */
    const double depth = 0.3;
    const DWORD depthArgs[] = {low_word(depth, 0), low_word(depth, 1)};
    call((void *)glClearDepth, depthArgs, 2);
    glGetDoublev(GL_DEPTH_CLEAR_VALUE_, &clearDepth);
    qintest_check(clearDepth > 0.2999 && clearDepth < 0.3001, "double-clear-depth", "read back",
                  (DWORD)(clearDepth * 1000));
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const double move[3] = {0.25, -2.5, 1024.0};
    const DWORD moveArgs[] = {low_word(move[0], 0), low_word(move[0], 1), low_word(move[1], 0),
                              low_word(move[1], 1), low_word(move[2], 0), low_word(move[2], 1)};
    int balanced = 0;
    call_stdcall((void *)glTranslated, moveArgs, 6, &balanced);
    glGetDoublev(GL_MODELVIEW_MATRIX, matrix);
    CHECK(balanced && matrix[12] == 0.25 && matrix[13] == -2.5 && matrix[14] == 1024.0, "double-translate");
    glLoadIdentity();
    CHECK(gBalanced, "arguments-removed");
}

/* GLboolean results: the host's byte with nothing above it. */
static void check_boolean_results(void)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    const DWORD real[] = {texture}, invented[] = {0x7777};
    DWORD yes = call((void *)glIsTexture, real, 1);
    DWORD no = call((void *)glIsTexture, invented, 1);
    qintest_check(yes == 1, "is-texture-true", "result", yes);
    qintest_check(no == 0, "is-texture-false", "result", no);
    glDeleteTextures(1, &texture);
}

static void check_errors(HDC dc, HGLRC context)
{
    glEnable(0x1234);
    DWORD first = glGetError();
    qintest_check(first == GL_INVALID_ENUM, "error-invalid-enum", "glGetError", first);
    CHECK(glGetError() == GL_NO_ERROR, "error-read-once");
    wglMakeCurrent(NULL, NULL);
    CHECK(glGetError() == GL_NO_ERROR, "error-without-context");
    CHECK(wglMakeCurrent(dc, context), "current-again");
}

/* A colour from raw slots reaches the pixels. */
static void check_pixels(HDC dc)
{
    glViewport(0, 0, 32, 32);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 32, 0, 32, -1, 1);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    const DWORD colour[] = {0x1FF, 0x100, 0xFF80};
    call((void *)glColor3ub, colour, 3);
    glRecti(0, 0, 32, 32);
    BYTE pixel[4] = {0};
    glReadPixels(16, 16, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    CHECK(pixel[0] == 255 && pixel[1] == 0 && pixel[2] == 128, "ubyte-slots-draw");
    SwapBuffers(dc);
}

void entry(void)
{
    HWND window = gltest_window(32, 32);
    HDC dc = gltest_dc(window);
    HGLRC context = gltest_context(dc);
    check_narrow_and_wide();
    check_boolean_results();
    check_errors(dc, context);
    check_pixels(dc);
    wglMakeCurrent(NULL, NULL);
    wglDeleteContext(context);
    qintest_finish();
}
