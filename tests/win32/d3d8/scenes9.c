/* The scenes of scenes.h through Direct3D 9, as a Direct3D 9 game draws
   them: sampler states where Direct3D 8 had stage states, the base vertex
   index with each draw, the shader's input declared in its byte code and
   its constant set by the game. */
#include "qintest.h"
#include "qind3d9.h"
#include "scenes.h"

/* Values the calls below take as plain DWORD or UINT arguments, under the Direct3D names this file
   uses. */
#define D3DFVF_XYZRHW 0x004
#define D3DFVF_DIFFUSE 0x040
#define D3DFVF_TEX1 0x100
#define D3DPT_TRIANGLELIST 4
#define D3DSAMP_ADDRESSV 2
#define D3DSAMP_MAGFILTER 5
#define D3DTEXF_POINT 1
#define D3DTEXF_LINEAR 2
#define D3DTOP_SELECTARG1 2
#define D3DTA_DIFFUSE 0
#define D3DTA_TEXTURE 2
#define D3DTSS_COLORARG1 2
#define D3DTSS_ALPHAOP 4
#define D3DTSS_ALPHAARG1 5
#define D3DRS_CULLMODE 22
#define D3DCULL_NONE 1

/* The shared body after four leading DWORDs where the Direct3D 8 copy has one, so the two programs
   differ only ahead of the body. */
static const DWORD kShader9[] = {0xFFFE0101, 0x0000001F, 0x80000000, 0x900F0000, SCENE_VS11_BODY};

static void draw(IDirect3DDevice9 *device, int scene)
{
    /* Every device call goes through the vtable pointer and passes the device first, as COM's C
       binding requires. */
    IDirect3DDevice9Vtbl const *d = device->lpVtbl;
    struct SceneVertex quad[6];
    /* The same state as the Direct3D 8 side, so the two images can be compared pixel for pixel. */
    d->SetRenderState(device, D3DRS_LIGHTING, FALSE);
    d->SetRenderState(device, D3DRS_CULLMODE, D3DCULL_NONE);
    d->SetRenderState(device, D3DRS_ZENABLE, FALSE);
    d->SetTextureStageState(device, 0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(device, 0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    d->SetTextureStageState(device, 0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(device, 0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    switch (scene) {
    case SCENE_CLEAR: break;
    case SCENE_FVF_QUAD:
        scene_quad(quad, 0, 0, kSceneWidth / 2, kSceneHeight, kQuadColour);
        /* SetFVF takes the vertex format here; Direct3D 8 passed it to SetVertexShader. */
        d->SetFVF(device, D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
        CHECK_EQ(d->DrawPrimitiveUP(device, D3DPT_TRIANGLELIST, 2, quad, sizeof quad[0]), S_OK, "d3d9-fvf-draw");
        break;
    case SCENE_BASE_VERTEX: {
        IDirect3DVertexBuffer9 *vertices = NULL;
        IDirect3DIndexBuffer9 *indices = NULL;
        /* The same layout as the Direct3D 8 side, decoy at vertices 0 to 5 and real quad at 100 to
           105; the last argument of each create is a shared handle, NULL here. */
        d->CreateVertexBuffer(device, 106 * sizeof(struct SceneVertex), D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED,
                              &vertices, NULL);
        d->CreateIndexBuffer(device, 6 * sizeof(WORD), D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices,
                             NULL);
        struct SceneVertex *v;
        WORD *i;
        vertices->lpVtbl->Lock(vertices, 0, 0, (void **)&v, 0);
        scene_quad(v, kSceneWidth / 2, 0, kSceneWidth, kSceneHeight, kDecoyColour);
        scene_quad(v + 100, 0, 0, kSceneWidth / 2, kSceneHeight, kQuadColour);
        vertices->lpVtbl->Unlock(vertices);
        indices->lpVtbl->Lock(indices, 0, 0, (void **)&i, 0);
        for (WORD k = 0; k < 6; ++k)
            i[k] = k;
        indices->lpVtbl->Unlock(indices);
        d->SetFVF(device, D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
        /* The extra 0 is a byte offset into the stream, which Direct3D 8's SetStreamSource does
           not take. */
        d->SetStreamSource(device, 0, vertices, 0, sizeof(struct SceneVertex));
        /* No base vertex here; Direct3D 9 takes it with the draw. */
        d->SetIndices(device, indices);
        /* Base vertex 100, minimum index 0, 6 vertices, start index 0, two triangles: index k
           fetches vertex 100 + k. */
        CHECK_EQ(d->DrawIndexedPrimitive(device, D3DPT_TRIANGLELIST, 100, 0, 6, 0, 2), S_OK, "d3d9-indexed-draw");
        d->SetStreamSource(device, 0, NULL, 0, 0);
        d->SetIndices(device, NULL);
        vertices->lpVtbl->Release(vertices);
        indices->lpVtbl->Release(indices);
        break;
    }
    case SCENE_SHADER_CONSTMEM: {
        /* One float4 position at offset 0 of stream 0, matching kShaderQuad's 16-byte vertices. */
        static const D3DVERTEXELEMENT9 elements[] = {
            {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
        IDirect3DVertexDeclaration9 *declaration = NULL;
        IDirect3DVertexShader9 *shader = NULL;
        CHECK_EQ(d->CreateVertexDeclaration(device, elements, &declaration), S_OK, "d3d9-declaration");
        CHECK_EQ(d->CreateVertexShader(device, kShader9, &shader), S_OK, "d3d9-shader");
        if (!declaration || !shader)
            break;
        d->SetVertexDeclaration(device, declaration);
        d->SetVertexShader(device, shader);
        /* The colour is put into constant 0 by the call here, where Direct3D 8 loaded it from the
           declaration. */
        d->SetVertexShaderConstantF(device, 0, kShaderColourFloats, 1);
        CHECK_EQ(d->DrawPrimitiveUP(device, D3DPT_TRIANGLELIST, 2, kShaderQuad, sizeof kShaderQuad[0]), S_OK,
                 "d3d9-shader-draw");
        /* The shader is unbound before it and the declaration are released. */
        d->SetVertexShader(device, NULL);
        declaration->lpVtbl->Release(declaration);
        shader->lpVtbl->Release(shader);
        break;
    }
    case SCENE_POINT_TEXTURE:
    case SCENE_LINEAR_TEXTURE: {
        IDirect3DTexture9 *texture = NULL;
        D3DLOCKED_RECT locked;
        /* A 2 x 2 texture filled through Pitch and sampled exactly as on the Direct3D 8 side. */
        d->CreateTexture(device, 2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, (void **)&texture, NULL);
        texture->lpVtbl->LockRect(texture, 0, &locked, NULL, 0);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                ((DWORD *)((BYTE *)locked.pBits + y * locked.Pitch))[x] = kTexels[y * 2 + x];
        texture->lpVtbl->UnlockRect(texture, 0);
        d->SetTexture(device, 0, texture);
        d->SetTextureStageState(device, 0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        d->SetTextureStageState(device, 0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        d->SetTextureStageState(device, 0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        d->SetTextureStageState(device, 0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        /* Address modes and filters are sampler states in Direct3D 9, with the same clamp and the
           same point or linear filter. */
        d->SetSamplerState(device, 0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        d->SetSamplerState(device, 0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        DWORD filter = scene == SCENE_POINT_TEXTURE ? D3DTEXF_POINT : D3DTEXF_LINEAR;
        d->SetSamplerState(device, 0, D3DSAMP_MAGFILTER, filter);
        d->SetSamplerState(device, 0, D3DSAMP_MINFILTER, filter);
        scene_quad(quad, 0, 0, kSceneWidth, kSceneHeight, 0xFFFFFFFF);
        d->SetFVF(device, D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
        CHECK_EQ(d->DrawPrimitiveUP(device, D3DPT_TRIANGLELIST, 2, quad, sizeof quad[0]), S_OK, "d3d9-texture-draw");
        d->SetTexture(device, 0, NULL);
        texture->lpVtbl->Release(texture);
        break;
    }
    }
}

/* Declared in scenes.h and called by scenes8.c for every scene, right after draw_scene8 over the
   same window. */
int draw_scene9(HWND window, int scene, DWORD *pixels)
{
    IDirect3D9 *d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!d3d)
        return 0;
    D3DPRESENT_PARAMETERS pp;
    FillMemory(&pp, sizeof pp, 0);
    pp.BackBufferWidth = kSceneWidth;
    pp.BackBufferHeight = kSceneHeight;
    pp.BackBufferFormat = D3DFMT_A8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = window;
    pp.Windowed = TRUE;
    IDirect3DDevice9 *device = NULL;
    int ok = 0;
    if (d3d->lpVtbl->CreateDevice(d3d, 0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device) ==
        S_OK) {
        IDirect3DSurface9 *target = NULL, *copy = NULL;
        D3DLOCKED_RECT locked;
        /* The target is not lockable (FALSE), so its contents are copied into a system-memory
           surface with GetRenderTargetData and read from there. */
        device->lpVtbl->CreateRenderTarget(device, kSceneWidth, kSceneHeight, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0,
                                           FALSE, &target, NULL);
        device->lpVtbl->CreateOffscreenPlainSurface(device, kSceneWidth, kSceneHeight, D3DFMT_A8R8G8B8,
                                                    D3DPOOL_SYSTEMMEM, &copy, NULL);
        /* Both surfaces are needed; if either is missing, nothing is drawn and 0 is returned. */
        if (target && copy) {
            device->lpVtbl->SetRenderTarget(device, 0, target);
            device->lpVtbl->Clear(device, 0, NULL, D3DCLEAR_TARGET, kClearColour, 1.0f, 0);
            device->lpVtbl->BeginScene(device);
            draw(device, scene);
            device->lpVtbl->EndScene(device);
            /* ok becomes 1 only when both the copy and the lock succeed. */
            if (device->lpVtbl->GetRenderTargetData(device, target, copy) == S_OK &&
                copy->lpVtbl->LockRect(copy, &locked, NULL, D3DLOCK_READONLY) == S_OK) {
                for (int y = 0; y < kSceneHeight; ++y)
                    for (int x = 0; x < kSceneWidth; ++x)
                        pixels[y * kSceneWidth + x] = ((const DWORD *)((const BYTE *)locked.pBits + y * locked.Pitch))[x];
                copy->lpVtbl->UnlockRect(copy);
                ok = 1;
            }
        }
        if (target)
            target->lpVtbl->Release(target);
        if (copy)
            copy->lpVtbl->Release(copy);
        device->lpVtbl->Release(device);
    }
    d3d->lpVtbl->Release(d3d);
    return ok;
}
