/* The Direct3D 8 cost of a draw: the same frame of 10,000
   DrawIndexedPrimitive calls, each after a world transform and a render
   state change, through a Direct3D 8 device (draws8.c) and through a
   Direct3D 9 device (draws9.c) on windows of the same size. Each side
   includes only its own version's header. */
#ifndef D3D8DRAWS_H
#define D3D8DRAWS_H

#include <windows.h>

enum { kBenchSize = 128, kBenchDraws = 10000 };

typedef struct {
    float x, y, z;
    DWORD colour;
} BenchVertex;

static const BenchVertex kBenchQuad[4] = {
    {-0.5f, -0.5f, 0.5f, 0xFF808080}, {0.5f, -0.5f, 0.5f, 0xFF808080},
    {-0.5f, 0.5f, 0.5f, 0xFF808080},  {0.5f, 0.5f, 0.5f, 0xFF808080}};
static const WORD kBenchIndices[6] = {0, 1, 2, 2, 1, 3};

/* Eight world matrices the draws take turns with. */
static void bench_world(int i, float m[16])
{
    for (int k = 0; k < 16; ++k)
        m[k] = 0;
    float scale = 0.5f + 0.0625f * (float)(i & 7);
    m[0] = m[5] = scale;
    m[10] = m[15] = 1;
    m[12] = 0.01f * (float)(i & 7);
}

/* Microseconds of the counter between two readings. */
static double bench_us(LARGE_INTEGER from, LARGE_INTEGER to)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return (double)(to.QuadPart - from.QuadPart) * 1e6 / (double)frequency.QuadPart;
}

/* One frame through the Direct3D 9 device on `window` (made on the first
   call); its microseconds, or a negative figure when there is no device. */
double d3d9_frame_us(HWND window);

#endif
