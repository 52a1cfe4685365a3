/* The device side of d3d_frame_bench: frames of {SetRenderTarget(an
   offscreen target), Clear, SetRenderTarget(the back buffer), Clear with
   four rectangles, Present} on a 256 x 256 device, presentation interval
   immediate. Prints "frame_us <microseconds per frame>" for the best of
   a few timed runs. */
#include "qind3d9.h"
#include "../benchSay.h"

/* Each timed run draws kFrames frames and the best of kRuns runs is reported. */
enum { kSize = 256, kFrames = 60, kRuns = 5 };

static LRESULT WINAPI procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

static void frames(IDirect3DDevice9 *device, IDirect3DSurface9 *offscreen, IDirect3DSurface9 *back, int count)
{
    /* D3DRECT holds corners (x1, y1, x2, y2), so these are three 64 × 64 squares and a 256 × 64
       strip along the bottom, the same areas the direct side gives as x, y, width, height. */
    static const D3DRECT kRects[4] = {{0, 0, 64, 64}, {64, 64, 128, 128}, {128, 0, 192, 64}, {0, 192, 256, 256}};
    for (int i = 0; i < count; ++i) {
        device->lpVtbl->SetRenderTarget(device, 0, offscreen);
        /* The frame index is ORed into the low byte, so for i below 256 each frame clears to a
           different blue. */
        device->lpVtbl->Clear(device, 0, NULL, D3DCLEAR_TARGET, 0xFF000000u | (DWORD)i, 1.0f, 0);
        device->lpVtbl->SetRenderTarget(device, 0, back);
        /* XOR changes the low bits per frame: i = 3 gives 0xFF00FF03. */
        device->lpVtbl->Clear(device, 4, kRects, D3DCLEAR_TARGET, 0xFF00FF00u ^ (DWORD)i, 1.0f, 0);
        device->lpVtbl->Present(device, NULL, NULL, NULL, NULL);
    }
}

void entry(void)
{
    WNDCLASSA windowClass = {0};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleA(NULL);
    windowClass.lpszClassName = "FrameBench";
    RegisterClassA(&windowClass);
    HWND window = CreateWindowExA(0, "FrameBench", "frame bench", WS_POPUP | WS_VISIBLE, 0, 0, kSize, kSize, NULL,
                                  NULL, GetModuleHandleA(NULL), NULL);
    IDirect3D9 *d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp = {0};
    pp.BackBufferWidth = kSize;
    pp.BackBufferHeight = kSize;
    pp.BackBufferFormat = D3DFMT_A8R8G8B8;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = window;
    pp.Windowed = TRUE;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    IDirect3DDevice9 *device = NULL;
    IDirect3DSurface9 *offscreen = NULL, *back = NULL;
    /* Each step runs only when the one before succeeded; any failure prints "no device" and exits
       with 1. */
    if (!d3d ||
        d3d->lpVtbl->CreateDevice(d3d, 0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                                  &device) != S_OK ||
        device->lpVtbl->CreateRenderTarget(device, kSize, kSize, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE,
                                           &offscreen, NULL) != S_OK ||
        device->lpVtbl->GetBackBuffer(device, 0, 0, D3DBACKBUFFER_TYPE_MONO, &back) != S_OK) {
        say("no device\n");
        ExitProcess(1);
    }
    /* Twenty untimed frames before timing starts. */
    frames(device, offscreen, back, 20);
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    LONGLONG best = 0;
    for (int run = 0; run < kRuns; ++run) {
        QueryPerformanceCounter(&start);
        frames(device, offscreen, back, kFrames);
        QueryPerformanceCounter(&end);
        LONGLONG elapsed = end.QuadPart - start.QuadPart;
        /* The first run seeds best; later runs replace it only when faster. */
        if (run == 0 || elapsed < best)
            best = elapsed;
    }
    /* Multiplying before dividing keeps precision: 600,000 ticks at 10,000,000 per second give
       60,000 us, which over 60 frames is 1,000 us per frame. */
    say_number("frame_us", (DWORD)(best * 1000000 / frequency.QuadPart / kFrames));
    /* GetBackBuffer and CreateRenderTarget each handed back a reference; all are dropped, in the
       reverse of the order they were acquired. */
    back->lpVtbl->Release(back);
    offscreen->lpVtbl->Release(offscreen);
    device->lpVtbl->Release(device);
    d3d->lpVtbl->Release(d3d);
    ExitProcess(0);
}
