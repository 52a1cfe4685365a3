/* The scenes drawn once through Direct3D 8 (scenes8.c) and once through
   Direct3D 9 (scenes9.c) into a 64 x 48 offscreen target and read back, so
   that the two can be held against each other; each side includes only
   its own version's header. The flat scenes' images are also worked out
   from the table (scene_model). */
#ifndef D3D8_SCENES_H
#define D3D8_SCENES_H

#include <windows.h>

enum { kSceneWidth = 64, kSceneHeight = 48 };

enum {
    SCENE_CLEAR,          /* Clear to one colour */
    SCENE_FVF_QUAD,       /* a pre-transformed diffuse quad over the left half */
    SCENE_BASE_VERTEX,    /* an indexed list whose vertices start at base vertex 100 */
    SCENE_SHADER_CONSTMEM, /* a vs 1.1 shader whose colour is a declared constant */
    SCENE_POINT_TEXTURE,  /* a 2 x 2 texture stretched with point filtering set as a stage state */
    SCENE_LINEAR_TEXTURE, /* the same with linear filtering */
    SCENE_COUNT
};

static const char *const kSceneNames[SCENE_COUNT] = {"clear",           "fvf-quad",      "base-vertex-100",
                                                     "vs11-constmem",   "point-texture", "linear-texture"};

static const DWORD kClearColour = 0xFF203040;
static const DWORD kQuadColour = 0xFF20C040;
static const DWORD kDecoyColour = 0xFFFF00FF;
static const DWORD kShaderColour = 0xFF4080C0;
static const float kShaderColourFloats[4] = {64.0f / 255.0f, 128.0f / 255.0f, 192.0f / 255.0f, 1.0f};
/* The 2 x 2 texture, rows from the top. */
static const DWORD kTexels[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};

/* A pre-transformed vertex with a colour and one texture coordinate set. */
struct SceneVertex {
    float x, y, z, rhw;
    DWORD colour;
    float u, v;
};

/* A quad of two triangles as a list over [x1, x2) x [y1, y2) in pixels. */
static void scene_quad(struct SceneVertex *out, float x1, float y1, float x2, float y2, DWORD colour)
{
    const float xs[4] = {x1, x2, x1, x2};
    const float ys[4] = {y1, y1, y2, y2};
    const float us[4] = {0, 1, 0, 1};
    const float vs[4] = {0, 0, 1, 1};
    static const int order[6] = {0, 1, 2, 2, 1, 3};
    for (int i = 0; i < 6; ++i) {
        int k = order[i];
        struct SceneVertex vertex = {xs[k] - 0.5f, ys[k] - 0.5f, 0.5f, 1.0f, colour, us[k], vs[k]};
        out[i] = vertex;
    }
}

/* The image of a flat scene; 0 for scenes only held against Direct3D 9. */
__attribute__((unused)) static int scene_model(int scene, DWORD *pixels)
{
    for (int y = 0; y < kSceneHeight; ++y)
        for (int x = 0; x < kSceneWidth; ++x) {
            DWORD colour = kClearColour;
            switch (scene) {
            case SCENE_CLEAR: break;
            case SCENE_FVF_QUAD:
            case SCENE_BASE_VERTEX:
                if (x < kSceneWidth / 2)
                    colour = kQuadColour;
                break;
            case SCENE_SHADER_CONSTMEM:
                if (x < kSceneWidth / 2)
                    colour = kShaderColour;
                break;
            case SCENE_POINT_TEXTURE:
                colour = kTexels[(y * 2 / kSceneHeight) * 2 + x * 2 / kSceneWidth];
                break;
            default: return 0;
            }
            pixels[y * kSceneWidth + x] = colour;
        }
    return 1;
}

/* The vs 1.1 shader both sides draw with: the position as given, the
   colour from constant 0. Direct3D 9's copy declares its input first. */
#define SCENE_VS11_BODY                                                                                           \
    0x00000001, 0xC00F0000, 0x90E40000, /* mov oPos, v0 */                                                        \
        0x00000001, 0xD00F0000, 0xA0E40000, /* mov oD0, c0 */                                                     \
        0x0000FFFF
/* Clip-space positions of the shader's quad over the left half. */
static const float kShaderQuad[6][4] = {{-1, 1, 0.5f, 1}, {0, 1, 0.5f, 1},   {-1, -1, 0.5f, 1},
                                        {-1, -1, 0.5f, 1}, {0, 1, 0.5f, 1}, {0, -1, 0.5f, 1}};

/* Draws `scene` through Direct3D 9 on a device of its own over `window`
   and reads it back; 0 when it could not (a failed check says why). */
int draw_scene9(HWND window, int scene, DWORD *pixels);

#endif
