/* What the GDI test programs share: DIB sections of a size and depth,
   reading one pixel of them, memory DCs, buffers against inaccessible pages
   and a window. */
#ifndef GDITEST_H
#define GDITEST_H

#include "guardpages.h"
#include "qincalls.h"

/* "a-b" into `out`, which must hold both. */
__attribute__((unused)) static void join_names(char *out, const char *a, const char *b)
{
    while (*a)
        *out++ = *a++;
    *out++ = '-';
    while (*b)
        *out++ = *b++;
    *out = 0;
}

/* A DIB section; a negative height makes its rows top-down. */
__attribute__((unused)) static HBITMAP make_section(int width, int height, int depth, void **bits)
{
    BITMAPINFO info;
    memset(&info, 0, sizeof info);
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = (WORD)depth;
    info.bmiHeader.biCompression = BI_RGB;
    return CreateDIBSection(NULL, &info, DIB_RGB_COLORS, bits, NULL, 0);
}

/* Bytes per row of a DIB. */
__attribute__((unused)) static DWORD dib_stride(int width, int depth)
{
    return ((DWORD)width * depth + 31) / 32 * 4;
}

/* The 32-bit word at (x, y) counted from the top of a 32-bit section. */
__attribute__((unused)) static DWORD section_pixel(const void *bits, int width, int height, int x, int y)
{
    int rows = height < 0 ? -height : height;
    int row = height < 0 ? y : rows - 1 - y;
    return ((const DWORD *)bits)[row * width + x];
}

/* A memory DC holding `bitmap`. */
__attribute__((unused)) static HDC dc_with(HBITMAP bitmap)
{
    HDC dc = CreateCompatibleDC(NULL);
    SelectObject(dc, bitmap);
    return dc;
}

__attribute__((unused)) static void info_for(BITMAPINFO *info, LONG width, LONG height, WORD depth)
{
    memset(info, 0, sizeof *info);
    info->bmiHeader.biSize = sizeof info->bmiHeader;
    info->bmiHeader.biWidth = width;
    info->bmiHeader.biHeight = height;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = depth;
}

/* A visible window of a class of its own, named after it. */
__attribute__((unused)) static HWND make_window(const char *name, WNDPROC procedure, DWORD style, int width,
                                                int height)
{
    WNDCLASSA klass;
    memset(&klass, 0, sizeof klass);
    klass.lpfnWndProc = procedure;
    klass.lpszClassName = name;
    RegisterClassA(&klass);
    return CreateWindowExA(0, name, name, style | WS_VISIBLE, 100, 100, width, height, NULL, NULL, NULL, NULL);
}

#endif
