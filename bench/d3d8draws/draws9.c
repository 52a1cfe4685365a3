/* The Direct3D 9 side of the Direct3D 8 draw cost (draws.h). */
#include "qind3d9.h"
#include "draws.h"

/* These match the values of D3DFVF_XYZ, D3DFVF_DIFFUSE, D3DPT_TRIANGLELIST and D3DTS_WORLD,
   defined here under their own names. */
#define FVF_XYZ 0x002
#define FVF_DIFFUSE 0x040
#define PT_TRIANGLELIST 4
#define TS_WORLD 256

/* Made on the first successful call and kept for the life of the process; later calls ignore their
   window argument. */
static IDirect3DDevice9 *gDevice;

static IDirect3DDevice9 *make_device(HWND window)
{
    IDirect3D9 *d3d = Direct3DCreate9(D3D_SDK_VERSION);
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
    /* Immediate presentation, so Present does not wait for the display's vertical retrace. */
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    IDirect3DDevice9 *device = NULL;
    d3d->lpVtbl->CreateDevice(d3d, 0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device);
    d3d->lpVtbl->Release(d3d);
    if (!device)
        return NULL;
    IDirect3DVertexBuffer9 *vertices = NULL;
    IDirect3DIndexBuffer9 *indices = NULL;
    void *data;
    device->lpVtbl->CreateVertexBuffer(device, sizeof kBenchQuad, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vertices,
                                       NULL);
    device->lpVtbl->CreateIndexBuffer(device, sizeof kBenchIndices, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                      D3DPOOL_MANAGED, &indices, NULL);
    vertices->lpVtbl->Lock(vertices, 0, 0, &data, 0);
    CopyMemory(data, kBenchQuad, sizeof kBenchQuad);
    vertices->lpVtbl->Unlock(vertices);
    indices->lpVtbl->Lock(indices, 0, 0, &data, 0);
    CopyMemory(data, kBenchIndices, sizeof kBenchIndices);
    indices->lpVtbl->Unlock(indices);
    device->lpVtbl->SetFVF(device, FVF_XYZ | FVF_DIFFUSE);
    /* Unlike Direct3D 8, the stream offset (0) comes before the stride. */
    device->lpVtbl->SetStreamSource(device, 0, vertices, 0, sizeof(BenchVertex));
    device->lpVtbl->SetIndices(device, indices);
    device->lpVtbl->SetRenderState(device, D3DRS_LIGHTING, FALSE);
    vertices->lpVtbl->Release(vertices);
    indices->lpVtbl->Release(indices);
    return device;
}

double d3d9_frame_us(HWND window)
{
    /* When creation fails gDevice stays NULL, so each later call tries again and returns -1. */
    if (!gDevice)
        gDevice = make_device(window);
    if (!gDevice)
        return -1;
    /* Plain float rows, cast to D3DMATRIX per draw; each holds the sixteen floats bench_world
       writes. */
    float worlds[8][16];
    for (int i = 0; i < 8; ++i)
        bench_world(i, worlds[i]);
    IDirect3DDevice9 *device = gDevice;
    LARGE_INTEGER from, to;
    QueryPerformanceCounter(&from);
    device->lpVtbl->Clear(device, 0, NULL, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    device->lpVtbl->BeginScene(device);
    for (int i = 0; i < kBenchDraws; ++i) {
        device->lpVtbl->SetTransform(device, TS_WORLD, (const D3DMATRIX *)worlds[i & 7]);
        device->lpVtbl->SetRenderState(device, D3DRS_AMBIENT, (DWORD)i);
        /* Direct3D 9 adds a base vertex index (0) as the second argument; the rest matches the
           Direct3D 8 call. */
        device->lpVtbl->DrawIndexedPrimitive(device, PT_TRIANGLELIST, 0, 0, 4, 0, 2);
    }
    device->lpVtbl->EndScene(device);
    device->lpVtbl->Present(device, NULL, NULL, NULL, NULL);
    QueryPerformanceCounter(&to);
    return bench_us(from, to);
}
