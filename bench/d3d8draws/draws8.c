/* The Direct3D 8 side of the Direct3D 8 draw cost (draws.h), and the
   program: the two sides take turns frame after frame, so that the
   machine's load falls on both alike; prints "d3d8_us" and "d3d9_us", the
   median microseconds of a frame of each. */
#define COBJMACROS
#include "qincalls.h"

#include <d3d8.h>

#include "../benchSay.h"
#include "draws.h"

/* Timed frames per side; an odd count lets the median pick one middle frame (index 4 of 9) with no
   averaging. */
enum { kRuns = 9 };

/* Every message goes to default handling; the class needs a procedure to be registered. */
static LRESULT WINAPI procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

static HWND make_window(int x)
{
    /* The class name must match the one entry registers before any window is made; windows at x =
       40 and 40 + 128 + 8 = 176 sit side by side with an 8-pixel gap. */
    return CreateWindowExA(0, "QinD3D8Draws", "draws", WS_POPUP | WS_VISIBLE, x, 40, kBenchSize, kBenchSize, NULL,
                           NULL, GetModuleHandleA(NULL), NULL);
}

static IDirect3DDevice8 *make_device(HWND window)
{
    IDirect3D8 *d3d = Direct3DCreate8(D3D_SDK_VERSION);
    if (!d3d)
        return NULL;
    D3DPRESENT_PARAMETERS pp;
    FillMemory(&pp, sizeof pp, 0);
    pp.BackBufferWidth = kBenchSize;
    pp.BackBufferHeight = kBenchSize;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = window;
    pp.Windowed = TRUE;
    IDirect3DDevice8 *device = NULL;
    IDirect3D8_CreateDevice(d3d, 0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device);
    IDirect3D8_Release(d3d);
    if (!device)
        return NULL;
    IDirect3DVertexBuffer8 *vertices = NULL;
    IDirect3DIndexBuffer8 *indices = NULL;
    BYTE *data;
    IDirect3DDevice8_CreateVertexBuffer(device, sizeof kBenchQuad, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vertices);
    IDirect3DDevice8_CreateIndexBuffer(device, sizeof kBenchIndices, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                       D3DPOOL_MANAGED, &indices);
    IDirect3DVertexBuffer8_Lock(vertices, 0, 0, &data, 0);
    CopyMemory(data, kBenchQuad, sizeof kBenchQuad);
    IDirect3DVertexBuffer8_Unlock(vertices);
    IDirect3DIndexBuffer8_Lock(indices, 0, 0, &data, 0);
    CopyMemory(data, kBenchIndices, sizeof kBenchIndices);
    IDirect3DIndexBuffer8_Unlock(indices);
    /* In Direct3D 8, SetVertexShader given an FVF code selects the fixed-function vertex format,
       here position plus diffuse colour, matching BenchVertex. */
    IDirect3DDevice8_SetVertexShader(device, D3DFVF_XYZ | D3DFVF_DIFFUSE);
    IDirect3DDevice8_SetStreamSource(device, 0, vertices, sizeof(BenchVertex));
    IDirect3DDevice8_SetIndices(device, indices, 0);
    IDirect3DDevice8_SetRenderState(device, D3DRS_LIGHTING, FALSE);
    /* The device holds its own references to the bound stream source and index buffer, so dropping
       these keeps the buffers alive for every frame. */
    IDirect3DVertexBuffer8_Release(vertices);
    IDirect3DIndexBuffer8_Release(indices);
    return device;
}

static double frame_us(IDirect3DDevice8 *device)
{
    /* The matrices are built before the counter starts so only device calls are timed; bench_world
       fills the sixteen floats of each D3DMATRIX. */
    D3DMATRIX worlds[8];
    for (int i = 0; i < 8; ++i)
        bench_world(i, (float *)&worlds[i]);
    LARGE_INTEGER from, to;
    QueryPerformanceCounter(&from);
    IDirect3DDevice8_Clear(device, 0, NULL, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    IDirect3DDevice8_BeginScene(device);
    for (int i = 0; i < kBenchDraws; ++i) {
        /* i & 7 cycles the eight matrices and the ambient value changes every draw, so each draw
           follows a transform and a render-state change. */
        IDirect3DDevice8_SetTransform(device, D3DTS_WORLD, &worlds[i & 7]);
        IDirect3DDevice8_SetRenderState(device, D3DRS_AMBIENT, (DWORD)i);
        /* Four vertices from index 0 and two triangles from six indices starting at 0: the quad. */
        IDirect3DDevice8_DrawIndexedPrimitive(device, D3DPT_TRIANGLELIST, 0, 4, 0, 2);
    }
    IDirect3DDevice8_EndScene(device);
    /* Present falls inside the timed span, so the frame's figure includes handing it to the
       window. */
    IDirect3DDevice8_Present(device, NULL, NULL, NULL, NULL);
    QueryPerformanceCounter(&to);
    return bench_us(from, to);
}

/* Insertion sort in place, so the caller's array is reordered; then the middle element, values[4]
   for nine. */
static double median(double *values, int count)
{
    for (int i = 1; i < count; ++i)
        for (int j = i; j > 0 && values[j - 1] > values[j]; --j) {
            double swap = values[j];
            values[j] = values[j - 1];
            values[j - 1] = swap;
        }
    return values[count / 2];
}

void entry(void)
{
    WNDCLASSA windowClass = {0};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleA(NULL);
    windowClass.lpszClassName = "QinD3D8Draws";
    RegisterClassA(&windowClass);
    HWND window8 = make_window(40);
    HWND window9 = make_window(40 + kBenchSize + 8);
    IDirect3DDevice8 *device = make_device(window8);
    /* The first Direct3D 9 call also makes its device and draws one untimed frame, the warm-up its
       side gets. */
    if (!device || d3d9_frame_us(window9) < 0) {
        say("no device\n");
        ExitProcess(1);
    }
    frame_us(device); /* both warmed up: programs linked, buffers uploaded */
    double eight[kRuns], nine[kRuns];
    /* Each run times one Direct3D 8 frame then one Direct3D 9 frame, so a busy moment lands on
       both. */
    for (int run = 0; run < kRuns; ++run) {
        eight[run] = frame_us(device);
        nine[run] = d3d9_frame_us(window9);
    }
    /* The cast truncates to whole microseconds. */
    say_number("d3d8_us", (DWORD)median(eight, kRuns));
    say_number("d3d9_us", (DWORD)median(nine, kRuns));
    IDirect3DDevice8_Release(device);
    ExitProcess(0);
}
