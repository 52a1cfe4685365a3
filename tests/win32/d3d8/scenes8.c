/* Direct3D 8 against Direct3D 9: the scenes of scenes.h drawn once through
   each into an offscreen target, read back and required to be identical;
   the flat scenes must also be the images worked out from the table. The
   Direct3D 8 side uses what Direct3D 9 changed: the base vertex index given
   with SetIndices, a vertex shader made from a declaration that loads v0
   and declares its colour constant, and the filters and address modes set
   as texture-stage states. */
#define COBJMACROS
#include "qincalls.h"

#include <d3d8.h>

#include "scenes.h"

/* Readback buffers of 64 x 48 pixels, rows from the top, overwritten for every scene: Direct3D 8's
   image, Direct3D 9's and the model's. */
static DWORD gPixels8[kSceneWidth * kSceneHeight];
static DWORD gPixels9[kSceneWidth * kSceneHeight];
static DWORD gModel[kSceneWidth * kSceneHeight];

/* The shared body behind a single leading DWORD and no input declaration of its own; under
   Direct3D 8 the inputs come from the declaration given to CreateVertexShader. */
static const DWORD kShader8[] = {0xFFFE0101, SCENE_VS11_BODY};

static LRESULT WINAPI window_procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

static HWND make_window(void)
{
    /* Set even if RegisterClassA fails, so registration is tried only once. */
    static int registered;
    if (!registered) {
        WNDCLASSA windowClass = {0};
        windowClass.lpfnWndProc = window_procedure;
        windowClass.hInstance = GetModuleHandleA(NULL);
        windowClass.lpszClassName = "QinD3D8Scenes";
        RegisterClassA(&windowClass);
        registered = 1;
    }
    /* A 64 x 48 popup the size of the scenes; the scenes themselves are drawn into an offscreen
       target, not into this window. */
    return CreateWindowExA(0, "QinD3D8Scenes", "d3d8 scenes", WS_POPUP | WS_VISIBLE, 40, 40, kSceneWidth,
                           kSceneHeight, NULL, NULL, GetModuleHandleA(NULL), NULL);
}

static void draw(IDirect3DDevice8 *device, int scene)
{
    struct SceneVertex quad[6];
    /* Every scene starts from the same state on both sides; the device has no depth buffer, so Z
       testing is off, and culling is off so triangle winding cannot drop the quads. */
    IDirect3DDevice8_SetRenderState(device, D3DRS_LIGHTING, FALSE);
    IDirect3DDevice8_SetRenderState(device, D3DRS_CULLMODE, D3DCULL_NONE);
    IDirect3DDevice8_SetRenderState(device, D3DRS_ZENABLE, FALSE);
    /* The flat scenes show their diffuse colour alone. */
    IDirect3DDevice8_SetTextureStageState(device, 0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    IDirect3DDevice8_SetTextureStageState(device, 0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    IDirect3DDevice8_SetTextureStageState(device, 0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    IDirect3DDevice8_SetTextureStageState(device, 0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    switch (scene) {
    case SCENE_CLEAR: break;
    case SCENE_FVF_QUAD:
        scene_quad(quad, 0, 0, kSceneWidth / 2, kSceneHeight, kQuadColour);
        /* A position with rhw, a colour and one texture coordinate set, the layout of SceneVertex. */
        IDirect3DDevice8_SetVertexShader(device, D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
        CHECK_EQ(IDirect3DDevice8_DrawPrimitiveUP(device, D3DPT_TRIANGLELIST, 2, quad, sizeof quad[0]), S_OK,
                 "d3d8-fvf-draw");
        break;
    case SCENE_BASE_VERTEX: {
        IDirect3DVertexBuffer8 *vertices = NULL;
        IDirect3DIndexBuffer8 *indices = NULL;
        /* Room for 106 vertices: a decoy quad at 0 to 5 and the real one at 100 to 105, with 94
           unused between. */
        CHECK_EQ(IDirect3DDevice8_CreateVertexBuffer(device, 106 * sizeof(struct SceneVertex), D3DUSAGE_WRITEONLY,
                                                     0, D3DPOOL_MANAGED, &vertices),
                 S_OK, "d3d8-vertex-buffer");
        CHECK_EQ(IDirect3DDevice8_CreateIndexBuffer(device, 6 * sizeof(WORD), D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                                    D3DPOOL_MANAGED, &indices),
                 S_OK, "d3d8-index-buffer");
        if (!vertices || !indices)
            break;
        BYTE *v;
        BYTE *i;
        IDirect3DVertexBuffer8_Lock(vertices, 0, 0, &v, 0);
        /* The decoy, magenta over the right half, sits where indices 0 to 5 land when no base is
           added. */
        scene_quad((struct SceneVertex *)v, kSceneWidth / 2, 0, kSceneWidth, kSceneHeight, kDecoyColour);
        scene_quad((struct SceneVertex *)v + 100, 0, 0, kSceneWidth / 2, kSceneHeight, kQuadColour);
        IDirect3DVertexBuffer8_Unlock(vertices);
        IDirect3DIndexBuffer8_Lock(indices, 0, 0, &i, 0);
        /* Indices 0 to 5; with base 100 they fetch vertices 100 to 105, the green left-half quad,
           so any magenta in the image means the base was ignored. */
        for (WORD k = 0; k < 6; ++k)
            ((WORD *)i)[k] = k;
        IDirect3DIndexBuffer8_Unlock(indices);
        IDirect3DDevice8_SetVertexShader(device, D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
        IDirect3DDevice8_SetStreamSource(device, 0, vertices, sizeof(struct SceneVertex));
        /* Direct3D 8 takes the base vertex index with the index buffer, not with the draw. */
        CHECK_EQ(IDirect3DDevice8_SetIndices(device, indices, 100), S_OK, "d3d8-set-indices-base-100");
        /* Minimum index 0, 6 vertices, start index 0, two triangles. */
        CHECK_EQ(IDirect3DDevice8_DrawIndexedPrimitive(device, D3DPT_TRIANGLELIST, 0, 6, 0, 2), S_OK,
                 "d3d8-indexed-draw");
        /* The stream and indices are unbound before the buffers are released. */
        IDirect3DDevice8_SetStreamSource(device, 0, NULL, 0);
        IDirect3DDevice8_SetIndices(device, NULL, 0);
        IDirect3DVertexBuffer8_Release(vertices);
        IDirect3DIndexBuffer8_Release(indices);
        break;
    }
    case SCENE_SHADER_CONSTMEM: {
        /* Three tokens, then four DWORDs for the one constant's values at indices 3 to 6, then the
           end token; CopyMemory fills those four with the floats' bit patterns. */
        DWORD declaration[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT4),
                               D3DVSD_CONST(0, 1), 0, 0, 0, 0, D3DVSD_END()};
        CopyMemory(&declaration[3], kShaderColourFloats, sizeof kShaderColourFloats);
        DWORD shader = 0;
        CHECK_EQ(IDirect3DDevice8_CreateVertexShader(device, declaration, kShader8, &shader, 0), S_OK,
                 "d3d8-create-vertex-shader");
        /* A zero handle means creation failed; nothing is drawn, and the left half then stays the
           clear colour instead of the model's shader colour. */
        if (!shader)
            break;
        CHECK_EQ(IDirect3DDevice8_SetVertexShader(device, shader), S_OK, "d3d8-set-vertex-shader");
        /* Four floats per vertex in clip space, 16 bytes apart; x from -1 to 0 covers pixels 0 to
           31. */
        CHECK_EQ(IDirect3DDevice8_DrawPrimitiveUP(device, D3DPT_TRIANGLELIST, 2, kShaderQuad, sizeof kShaderQuad[0]),
                 S_OK, "d3d8-shader-draw");
        /* An FVF code replaces the shader as current before its handle is deleted. */
        IDirect3DDevice8_SetVertexShader(device, D3DFVF_XYZRHW);
        CHECK_EQ(IDirect3DDevice8_DeleteVertexShader(device, shader), S_OK, "d3d8-delete-vertex-shader");
        break;
    }
    case SCENE_POINT_TEXTURE:
    case SCENE_LINEAR_TEXTURE: {
        IDirect3DTexture8 *texture = NULL;
        D3DLOCKED_RECT locked;
        CHECK_EQ(IDirect3DDevice8_CreateTexture(device, 2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), S_OK,
                 "d3d8-texture");
        if (!texture)
            break;
        /* Rows are written through Pitch, which may be wider than the two texels' 8 bytes. */
        IDirect3DTexture8_LockRect(texture, 0, &locked, NULL, 0);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                ((DWORD *)((BYTE *)locked.pBits + y * locked.Pitch))[x] = kTexels[y * 2 + x];
        IDirect3DTexture8_UnlockRect(texture, 0);
        IDirect3DDevice8_SetTexture(device, 0, (IDirect3DBaseTexture8 *)texture);
        IDirect3DDevice8_SetTextureStageState(device, 0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        IDirect3DDevice8_SetTextureStageState(device, 0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        IDirect3DDevice8_SetTextureStageState(device, 0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        IDirect3DDevice8_SetTextureStageState(device, 0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        /* Clamping keeps the far texels from wrapping into the quad's edges under linear
           filtering. */
        IDirect3DDevice8_SetTextureStageState(device, 0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
        IDirect3DDevice8_SetTextureStageState(device, 0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
        /* Point filtering gives four 32 x 24 blocks, which scene_model reproduces, e.g. pixel (40,
           30) takes texel 1 * 2 + 1 = 3, white; linear has no model and is only compared with
           Direct3D 9. */
        DWORD filter = scene == SCENE_POINT_TEXTURE ? D3DTEXF_POINT : D3DTEXF_LINEAR;
        IDirect3DDevice8_SetTextureStageState(device, 0, D3DTSS_MAGFILTER, filter);
        IDirect3DDevice8_SetTextureStageState(device, 0, D3DTSS_MINFILTER, filter);
        /* The white diffuse colour goes unused, since the stage now takes colour and alpha from
           the texture alone. */
        scene_quad(quad, 0, 0, kSceneWidth, kSceneHeight, 0xFFFFFFFF);
        IDirect3DDevice8_SetVertexShader(device, D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
        CHECK_EQ(IDirect3DDevice8_DrawPrimitiveUP(device, D3DPT_TRIANGLELIST, 2, quad, sizeof quad[0]), S_OK,
                 "d3d8-texture-draw");
        IDirect3DDevice8_SetTexture(device, 0, NULL);
        IDirect3DTexture8_Release(texture);
        break;
    }
    }
}

/* The scene through Direct3D 8 into a lockable render target, read back
   through its lock. */
static int draw_scene8(HWND window, int scene, DWORD *pixels)
{
    /* Every scene gets a fresh Direct3D object and device, so no state from an earlier scene
       carries over. */
    IDirect3D8 *d3d = Direct3DCreate8(D3D_SDK_VERSION);
    if (!d3d)
        return 0;
    D3DPRESENT_PARAMETERS pp;
    /* Zeroing leaves EnableAutoDepthStencil off, so the device has no depth buffer. */
    FillMemory(&pp, sizeof pp, 0);
    pp.BackBufferWidth = kSceneWidth;
    pp.BackBufferHeight = kSceneHeight;
    pp.BackBufferFormat = D3DFMT_A8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = window;
    pp.Windowed = TRUE;
    IDirect3DDevice8 *device = NULL;
    int ok = 0;
    if (IDirect3D8_CreateDevice(d3d, 0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device) ==
        S_OK) {
        IDirect3DSurface8 *target = NULL;
        D3DLOCKED_RECT locked;
        /* The TRUE makes the target lockable, which is how its image is read back below. */
        IDirect3DDevice8_CreateRenderTarget(device, kSceneWidth, kSceneHeight, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE,
                                            TRUE, &target);
        if (target) {
            /* A NULL depth surface: the target is drawn with no depth buffer at all. */
            IDirect3DDevice8_SetRenderTarget(device, target, NULL);
            /* Cleared before the scene, so every scene starts from kClearColour, the model's
               background. */
            IDirect3DDevice8_Clear(device, 0, NULL, D3DCLEAR_TARGET, kClearColour, 1.0f, 0);
            IDirect3DDevice8_BeginScene(device);
            draw(device, scene);
            IDirect3DDevice8_EndScene(device);
            /* Rows are read through Pitch; ok becomes 1 only when the lock succeeds. */
            if (IDirect3DSurface8_LockRect(target, &locked, NULL, D3DLOCK_READONLY) == S_OK) {
                for (int y = 0; y < kSceneHeight; ++y)
                    for (int x = 0; x < kSceneWidth; ++x)
                        pixels[y * kSceneWidth + x] = ((const DWORD *)((const BYTE *)locked.pBits + y * locked.Pitch))[x];
                IDirect3DSurface8_UnlockRect(target);
                ok = 1;
            }
            IDirect3DSurface8_Release(target);
        }
        /* Both counts must reach zero, since the target and every buffer, texture and shader of
           the scene were released or deleted first. */
        CHECK_EQ(IDirect3DDevice8_Release(device), 0, "d3d8-device-release");
    }
    CHECK_EQ(IDirect3D8_Release(d3d), 0, "d3d8-object-release");
    return ok;
}

/* The first pixel where two images differ, as y * width + x; -1 when none. */
static LONG first_difference(const DWORD *a, const DWORD *b)
{
    /* A first difference at index 100 is row 1, column 36, since 100 = 1 * 64 + 36. */
    for (LONG i = 0; i < kSceneWidth * kSceneHeight; ++i)
        if (a[i] != b[i])
            return i;
    return -1;
}

void entry(void)
{
    /* One window for every scene; both sides create their devices over it. */
    HWND window = make_window();
    for (int scene = 0; scene < SCENE_COUNT; ++scene) {
        char name[64];
        const char *base = kSceneNames[scene];
        int length = 0;
        /* The scene's name copied into a local buffer; the longest, "base-vertex-100", needs 16 of
           its 64 bytes. */
        while (base[length]) {
            name[length] = base[length];
            ++length;
        }
        name[length] = 0;
        /* Both sides are drawn even if the first fails, and the check below names the scene. */
        int drew8 = draw_scene8(window, scene, gPixels8);
        int drew9 = draw_scene9(window, scene, gPixels9);
        CHECK(drew8 && drew9, name);
        if (!drew8 || !drew9)
            continue;
        LONG at = first_difference(gPixels8, gPixels9);
        /* The detail is the pixel index, 0 when the images match. */
        qintest_check(at < 0, name, "Direct3D 8 and 9 differ at pixel", at < 0 ? 0 : (DWORD)at);
        if (at >= 0) {
            qintest_write("  d3d8 ");
            qintest_write_hex(gPixels8[at]);
            qintest_write(" d3d9 ");
            qintest_write_hex(gPixels9[at]);
            qintest_write("\n");
        }
        /* Compared even when Direct3D 8 and 9 differ; only Direct3D 8's image is held against the
           model. */
        if (scene_model(scene, gModel)) {
            at = first_difference(gPixels8, gModel);
            qintest_check(at < 0, name, "the image differs from the model at pixel", at < 0 ? 0 : (DWORD)at);
            if (at >= 0) {
                qintest_write("  d3d8 ");
                qintest_write_hex(gPixels8[at]);
                qintest_write(" model ");
                qintest_write_hex(gModel[at]);
                qintest_write("\n");
            }
        }
    }
    qintest_finish();
}
