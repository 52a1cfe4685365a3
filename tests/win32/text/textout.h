/* A record of what a text program measured, written as lines of words to
   a file in the game's folder (which lands in the data folder's changes)
   for the font oracle to judge. No C runtime: numbers are formatted here. */
#ifndef TEXTOUT_H
#define TEXTOUT_H

#include "qintest.h"

/* The compiler may call these for structure copies and clears; there is no
   C runtime to provide them. */
__attribute__((used)) void *memset(void *to, int value, unsigned int size)
{
    volatile BYTE *bytes = to;
    for (unsigned int i = 0; i < size; ++i)
        bytes[i] = (BYTE)value;
    return to;
}

__attribute__((used)) void *memcpy(void *to, const void *from, unsigned int size)
{
    volatile BYTE *target = to;
    const BYTE *source = from;
    for (unsigned int i = 0; i < size; ++i)
        target[i] = source[i];
    return to;
}

static char textout_buffer[1 << 20];
static DWORD textout_length;

static void out_text(const char *text)
{
    while (*text && textout_length < sizeof(textout_buffer) - 1)
        textout_buffer[textout_length++] = *text++;
}

__attribute__((unused)) static void out_int(long value)
{
    char digits[16];
    int n = 0;
    unsigned long magnitude = value < 0 ? 0UL - (unsigned long)value : (unsigned long)value;
    do {
        digits[n++] = (char)('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (value < 0)
        digits[n++] = '-';
    char text[17];
    for (int i = 0; i < n; ++i)
        text[i] = digits[n - 1 - i];
    text[n] = 0;
    out_text(" ");
    out_text(text);
}

__attribute__((unused)) static void out_line(const char *tag)
{
    if (textout_length)
        out_text("\n");
    out_text(tag);
}

__attribute__((unused)) static void out_save(const char *name)
{
    out_text("\n");
    qintest_check(qintest_write_file(name, textout_buffer, textout_length), "write-record", name, 0);
}

/* A whole file of the game's folder, read into memory the game owns. */
__attribute__((unused)) static void *read_whole_file(const char *name, DWORD *size)
{
    HANDLE file = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return NULL;
    *size = GetFileSize(file, NULL);
    void *data = VirtualAlloc(NULL, *size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    DWORD read = 0;
    if (data && !(ReadFile(file, data, *size, &read, NULL) && read == *size)) {
        VirtualFree(data, 0, MEM_RELEASE);
        data = NULL;
    }
    CloseHandle(file);
    return data;
}

/* A memory DC with a 32-bit top-down DIB section of the given size. */
__attribute__((unused)) static HDC dib_dc(int width, int height, DWORD **pixels)
{
    BITMAPINFO info = {0};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void *bits = NULL;
    HDC dc = CreateCompatibleDC(NULL);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, NULL, 0);
    if (!dc || !bitmap)
        return NULL;
    SelectObject(dc, bitmap);
    *pixels = bits;
    return dc;
}

#endif
