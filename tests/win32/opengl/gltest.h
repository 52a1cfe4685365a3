/* What the OpenGL test programs share: a shown window made through user32,
   its DC with a pixel format of 8-bit colour, 24-bit depth and 8-bit
   stencil, and a few helpers without a C runtime. */
#ifndef GLTEST_H
#define GLTEST_H

#include "../gdi/gditest.h"

#include <GL/gl.h>
#include <GL/glu.h>

/* A shown popup window whose client area is width x height. */
__attribute__((unused)) static HWND gltest_window(int width, int height)
{
    return make_window("QinOpenGLTest", DefWindowProcA, WS_POPUP, width, height);
}

__attribute__((unused)) static PIXELFORMATDESCRIPTOR gltest_descriptor(void)
{
    PIXELFORMATDESCRIPTOR descriptor;
    memset(&descriptor, 0, sizeof descriptor);
    descriptor.nSize = sizeof descriptor;
    descriptor.nVersion = 1;
    descriptor.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    descriptor.iPixelType = PFD_TYPE_RGBA;
    descriptor.cColorBits = 32;
    descriptor.cDepthBits = 24;
    descriptor.cStencilBits = 8;
    return descriptor;
}

/* The window's DC with its pixel format set; checked as "pixel-format". */
__attribute__((unused)) static HDC gltest_dc(HWND window)
{
    HDC dc = GetDC(window);
    PIXELFORMATDESCRIPTOR descriptor = gltest_descriptor();
    int format = ChoosePixelFormat(dc, &descriptor);
    CHECK(dc && format && SetPixelFormat(dc, format, &descriptor), "pixel-format");
    return dc;
}

/* A context made current on the DC; checked as "context". */
__attribute__((unused)) static HGLRC gltest_context(HDC dc)
{
    HGLRC context = wglCreateContext(dc);
    CHECK(context && wglMakeCurrent(dc, context), "context");
    return context;
}

__attribute__((unused)) static int gltest_below_2gb(const void *pointer)
{
    return pointer && (DWORD)pointer < 0x80000000u;
}

/* Whether `word` is one of the space-separated words of `text`. */
__attribute__((unused)) static int gltest_has_word(const char *text, const char *word, int length)
{
    while (*text) {
        while (*text == ' ')
            ++text;
        int size = 0;
        while (text[size] && text[size] != ' ')
            ++size;
        if (size == length) {
            int same = 1;
            for (int i = 0; i < size && same; ++i)
                same = text[i] == word[i];
            if (same)
                return 1;
        }
        text += size;
    }
    return 0;
}

/* Appends a decimal number to a line being built. */
__attribute__((unused)) static char *gltest_append_number(char *at, long value)
{
    char digits[12];
    int count = 0;
    unsigned long magnitude = value < 0 ? (unsigned long)-value : (unsigned long)value;
    if (value < 0)
        *at++ = '-';
    do {
        digits[count++] = (char)('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    while (count)
        *at++ = digits[--count];
    *at = 0;
    return at;
}

__attribute__((unused)) static char *gltest_append(char *at, const char *text)
{
    while (*text)
        *at++ = *text++;
    *at = 0;
    return at;
}

#endif
