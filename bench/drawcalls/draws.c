/* The device side of draw_call_bench: frames of 1,000 DrawIndexedPrimitive
   calls of a 12-triangle mesh on a 128 x 128 device, then Present, in three
   kinds:
     state   - each draw after SetTransform(WORLD), SetTexture(0, one of 8)
               and one render-state change; fixed-function MODULATE with one
               directional light;
     still   - the same draws with no state change between them;
     shaders - vs_2_0 / ps_2_0 with SetVertexShaderConstantF per draw.
   The kinds take turns, run after run, so that the machine's load falls
   on all of them alike; prints "<kind>_us <microseconds per frame>" for
   each, the median of its runs. */
#include "qind3d9.h"
#include "../benchSay.h"

/* Each timed sample is kFrames frames and each kind gets kRuns samples, so the median in
   time_kinds is the fifth of nine sorted values. */
enum { kSize = 128, kDraws = 1000, kFrames = 10, kRuns = 9, kTextures = 8 };

#define FVF_XYZ 0x002
#define FVF_NORMAL 0x010
#define FVF_TEX1 0x100
#define PT_TRIANGLELIST 4
#define TS_WORLD 256
#define LIGHT_DIRECTIONAL 3

/* Field order follows the FVF given to CreateVertexBuffer and SetFVF (position, normal, one
   texture pair), and sizeof(Vertex), 32 bytes, is the stream stride. */
typedef struct {
    float x, y, z, nx, ny, nz, u, v;
} Vertex;

/* vs_2_0: dcl_position v0; dcl_texcoord v1; m4x4 oPos, v0, c0; mov oT0, v1 */
static const DWORD kVertexShader[] = {0xFFFE0200, 0x0200001F, 0x80000000, 0x900F0000, 0x0200001F, 0x80000005,
                                      0x900F0001, 0x03000014, 0xC00F0000, 0x90E40000, 0xA0E40000, 0x02000001,
                                      0xE00F0000, 0x90E40001, 0x0000FFFF};
/* ps_2_0: dcl t0.xy; dcl_2d s0; texld r0, t0, s0; mul r0, r0, c0; mov oC0, r0 */
static const DWORD kPixelShader[] = {0xFFFF0200, 0x0200001F, 0x80000000, 0xB0030000, 0x0200001F, 0x90000000,
                                     0xA00F0800, 0x03000042, 0x800F0000, 0xB0E40000, 0xA0E40800, 0x03000005,
                                     0x800F0000, 0x80E40000, 0xA0E40000, 0x02000001, 0x800F0800, 0x80E40000,
                                     0x0000FFFF};

static LRESULT WINAPI procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

static IDirect3DDevice9 *gDevice;
static IDirect3DTexture9 *gTextures[kTextures];
static D3DMATRIX gWorlds[kDraws];
static D3DMATRIX gConstants[kDraws]; /* the worlds transposed, for m4x4 */

enum Kind { kState, kStill, kShaders };

/* Each frame is kDraws draws and one Present, and only the per-draw calls differ by kind, so the
   gap between kinds is the cost of those calls. */
static void frames(enum Kind kind, int count)
{
    IDirect3DDevice9 *d = gDevice;
    for (int frame = 0; frame < count; ++frame) {
        for (int i = 0; i < kDraws; ++i) {
            if (kind == kState) {
                d->lpVtbl->SetTransform(d, TS_WORLD, &gWorlds[i]);
                d->lpVtbl->SetTexture(d, 0, gTextures[i % kTextures]);
                /* The low byte of i differs between any two consecutive draws, so the ambient
                   value really changes before every draw; it repeats every 256 draws. */
                d->lpVtbl->SetRenderState(d, D3DRS_AMBIENT, 0xFF000000u | (DWORD)(i & 0xFF));
            } else if (kind == kShaders) {
                /* Four float4 registers, c0 to c3, from the pretransposed copy, so no transposing
                   happens inside the timed loop. */
                d->lpVtbl->SetVertexShaderConstantF(d, 0, &gConstants[i].m[0][0], 4);
            }
            /* Base vertex 0, minimum index 0, 24 vertices, start index 0, 12 triangles: the whole
               cube from make_mesh's 36 indices. */
            d->lpVtbl->DrawIndexedPrimitive(d, PT_TRIANGLELIST, 0, 0, 24, 0, 12);
        }
        d->lpVtbl->Present(d, NULL, NULL, NULL, NULL);
    }
}

static IDirect3DVertexShader9 *gVertexShader;
static IDirect3DPixelShader9 *gPixelShader;

/* Called before each kind's frames: NULL shaders return the device to fixed function, and texture
   0 is rebound because a state frame leaves the last draw's texture (999 % 8 = 7) set. */
static void use_kind(enum Kind kind)
{
    IDirect3DDevice9 *d = gDevice;
    d->lpVtbl->SetVertexShader(d, kind == kShaders ? gVertexShader : NULL);
    d->lpVtbl->SetPixelShader(d, kind == kShaders ? gPixelShader : NULL);
    d->lpVtbl->SetTexture(d, 0, gTextures[0]);
}

/* Returns performance-counter ticks for kFrames frames; time_kinds turns them into microseconds. */
static LONGLONG timed_frames(enum Kind kind)
{
    LARGE_INTEGER start, end;
    use_kind(kind);
    /* The first frame after a change of kind links and uploads anew. */
    frames(kind, 1);
    QueryPerformanceCounter(&start);
    frames(kind, kFrames);
    QueryPerformanceCounter(&end);
    return end.QuadPart - start.QuadPart;
}

/* Insertion sort in place, so the caller's array is reordered; with an even count it returns the
   upper of the two middle values. */
static LONGLONG median(LONGLONG *values, int count)
{
    for (int i = 1; i < count; ++i)
        for (int j = i; j > 0 && values[j - 1] > values[j]; --j) {
            LONGLONG swap = values[j];
            values[j] = values[j - 1];
            values[j - 1] = swap;
        }
    return values[count / 2];
}

/* Microseconds per frame of each kind (0: not run). */
static void time_kinds(int kinds, DWORD *microseconds)
{
    /* samples is sized for three kinds; with kinds == 2 the shader row and microseconds[kShaders]
       are never touched and stay 0. */
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    LONGLONG samples[3][kRuns];
    for (int kind = 0; kind < kinds; ++kind) {
        use_kind((enum Kind)kind);
        frames((enum Kind)kind, 3);
    }
    for (int run = 0; run < kRuns; ++run)
        for (int kind = 0; kind < kinds; ++kind)
            samples[kind][run] = timed_frames((enum Kind)kind);
    for (int kind = 0; kind < kinds; ++kind)
        microseconds[kind] = (DWORD)(median(samples[kind], kRuns) * 1000000 / frequency.QuadPart / kFrames);
}

/* A cube of 24 vertices (four per face, with the face's normal) and 36
   indices, small enough that 1,000 of them cost the rasteriser little. */
static int make_mesh(IDirect3DVertexBuffer9 **vertices, IDirect3DIndexBuffer9 **indices)
{
    /* Returns 0 if either buffer cannot be created or locked, and entry then exits. */
    IDirect3DDevice9 *d = gDevice;
    if (d->lpVtbl->CreateVertexBuffer(d, 24 * sizeof(Vertex), D3DUSAGE_WRITEONLY, FVF_XYZ | FVF_NORMAL | FVF_TEX1,
                                      D3DPOOL_MANAGED, vertices, NULL) != S_OK ||
        d->lpVtbl->CreateIndexBuffer(d, 36 * sizeof(WORD), D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                                     indices, NULL) != S_OK)
        return 0;
    Vertex *v = NULL;
    WORD *index = NULL;
    if ((*vertices)->lpVtbl->Lock(*vertices, 0, 0, (void **)&v, 0) != S_OK ||
        (*indices)->lpVtbl->Lock(*indices, 0, 0, (void **)&index, 0) != S_OK)
        return 0;
    for (int face = 0; face < 6; ++face) {
        /* Faces come in pairs on one axis: faces 0 and 1 lie at x = +0.05 and -0.05, faces 2 and 3
           on y, faces 4 and 5 on z. */
        int axis = face / 2;
        float sign = (face & 1) ? -1.0f : 1.0f;
        for (int corner = 0; corner < 4; ++corner) {
            /* Bit 0 of the corner picks the first in-face coordinate and u, bit 1 picks the second
               and v, so corner 3 is (+0.05, +0.05) with texture (1, 1). */
            float a = (corner & 1) ? 0.05f : -0.05f, b = (corner & 2) ? 0.05f : -0.05f;
            float p[3], n[3] = {0, 0, 0};
            p[axis] = 0.05f * sign;
            p[(axis + 1) % 3] = a;
            p[(axis + 2) % 3] = b;
            n[axis] = sign;
            Vertex vertex = {p[0], p[1], p[2], n[0], n[1], n[2], (float)(corner & 1), (float)(corner >> 1)};
            v[face * 4 + corner] = vertex;
        }
        /* Two triangles per face, 0-1-2 and 2-1-3, sharing the edge from corner 1 to corner 2. */
        static const int order[6] = {0, 1, 2, 2, 1, 3};
        for (int k = 0; k < 6; ++k)
            index[face * 6 + k] = (WORD)(face * 4 + order[k]);
    }
    (*vertices)->lpVtbl->Unlock(*vertices);
    (*indices)->lpVtbl->Unlock(*indices);
    return 1;
}

void entry(void)
{
    WNDCLASSA windowClass = {0};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleA(NULL);
    windowClass.lpszClassName = "DrawBench";
    RegisterClassA(&windowClass);
    HWND window = CreateWindowExA(0, "DrawBench", "draw bench", WS_POPUP | WS_VISIBLE, 0, 0, kSize, kSize, NULL, NULL,
                                  GetModuleHandleA(NULL), NULL);
    IDirect3D9 *d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp = {0};
    pp.BackBufferWidth = kSize;
    pp.BackBufferHeight = kSize;
    pp.BackBufferFormat = D3DFMT_A8R8G8B8;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = window;
    pp.Windowed = TRUE;
    /* Present does not wait for the display's refresh, so frame time stays the cost of the draws
       rather than a fixed refresh period. */
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    IDirect3DVertexBuffer9 *vertices = NULL;
    IDirect3DIndexBuffer9 *indices = NULL;
    /* The || order matters: make_mesh uses gDevice, so it runs only after CreateDevice has
       succeeded. */
    if (!d3d ||
        d3d->lpVtbl->CreateDevice(d3d, 0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                                  &gDevice) != S_OK ||
        !make_mesh(&vertices, &indices)) {
        say("no device\n");
        ExitProcess(1);
    }
    IDirect3DDevice9 *d = gDevice;
    for (int t = 0; t < kTextures; ++t) {
        D3DLOCKED_RECT locked;
        if (d->lpVtbl->CreateTexture(d, 16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, (void **)&gTextures[t],
                                     NULL) != S_OK ||
            gTextures[t]->lpVtbl->LockRect(gTextures[t], 0, &locked, NULL, 0) != S_OK) {
            say("no textures\n");
            ExitProcess(1);
        }
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                ((DWORD *)((BYTE *)locked.pBits + y * locked.Pitch))[x] =
                    0xFF000000u | (DWORD)(t * 30) << 16 | (DWORD)(x * 16) << 8 | (DWORD)(y * 16);
        gTextures[t]->lpVtbl->UnlockRect(gTextures[t], 0);
    }
    for (int i = 0; i < kDraws; ++i) {
        D3DMATRIX *m = &gWorlds[i];
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                m->m[r][c] = r == c ? 1.0f : 0.0f;
        /* The translations form a 32 x 32 grid: i = 0 sits at (-0.97, -0.97), i = 31 at x = 31 /
           16 - 0.97 = 0.9675, and i = 999 is in row 31, so 1,000 of the 1,024 cells are used. */
        m->m[3][0] = (float)(i % 32) / 16.0f - 0.97f;
        m->m[3][1] = (float)(i / 32) / 16.0f - 0.97f;
        m->m[3][2] = 0.5f;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                gConstants[i].m[r][c] = m->m[c][r];
    }

    /* White diffuse and ambient reflectance, so the per-draw D3DRS_AMBIENT value of the state kind
       shows up directly in the lit color. */
    D3DMATERIAL9 material = {{1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0};
    D3DLIGHT9 light = {0};
    light.Type = LIGHT_DIRECTIONAL;
    light.Diffuse = (D3DCOLORVALUE){1, 1, 1, 1};
    light.Direction = (D3DVECTOR){0.3f, -0.4f, 0.866f};
    d->lpVtbl->SetMaterial(d, &material);
    d->lpVtbl->SetLight(d, 0, &light);
    d->lpVtbl->LightEnable(d, 0, TRUE);
    d->lpVtbl->SetFVF(d, FVF_XYZ | FVF_NORMAL | FVF_TEX1);
    d->lpVtbl->SetStreamSource(d, 0, vertices, 0, sizeof(Vertex));
    d->lpVtbl->SetIndices(d, indices);
    d->lpVtbl->SetTexture(d, 0, gTextures[0]);

    /* If either shader cannot be made, only the state and still kinds are timed; since kShaders is
       2, a loop up to kinds then skips it. */
    int kinds = 3;
    if (d->lpVtbl->CreateVertexShader(d, kVertexShader, &gVertexShader) != S_OK ||
        d->lpVtbl->CreatePixelShader(d, kPixelShader, &gPixelShader) != S_OK) {
        say("no shaders\n");
        kinds = 2;
    } else {
        static const float tint[4] = {1, 0.5f, 0.25f, 1};
        /* c0 is set once here and is not changed by any draw. */
        d->lpVtbl->SetPixelShaderConstantF(d, 0, tint, 1);
    }
    DWORD microseconds[3] = {0, 0, 0};
    time_kinds(kinds, microseconds);
    say_number("state_us", microseconds[kState]);
    say_number("still_us", microseconds[kStill]);
    if (kinds == 3)
        say_number("shaders_us", microseconds[kShaders]);
    /* Shaders, texture, stream and indices are unbound from the device before the objects bound to
       them are released, and the device is released before the Direct3D object. */
    d->lpVtbl->SetVertexShader(d, NULL);
    d->lpVtbl->SetPixelShader(d, NULL);
    if (gVertexShader)
        gVertexShader->lpVtbl->Release(gVertexShader);
    if (gPixelShader)
        gPixelShader->lpVtbl->Release(gPixelShader);
    d->lpVtbl->SetTexture(d, 0, NULL);
    d->lpVtbl->SetStreamSource(d, 0, NULL, 0, 0);
    d->lpVtbl->SetIndices(d, NULL);
    for (int t = 0; t < kTextures; ++t)
        gTextures[t]->lpVtbl->Release(gTextures[t]);
    indices->lpVtbl->Release(indices);
    vertices->lpVtbl->Release(vertices);
    d->lpVtbl->Release(d);
    d3d->lpVtbl->Release(d3d);
    ExitProcess(0);
}
