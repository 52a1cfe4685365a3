/* The scenes that draw.c draws through the device and that the reference
   rasteriser (refrast/) draws on the CPU, one row each: geometry, the
   texture as a generator function, and the states that differ from a
   new device's. Plain C over <stdint.h>, so that the Windows program and
   the build machine's programs read the same table. Every scene is drawn
   on a SCENE_SIZE x SCENE_SIZE target with identity world and view
   transforms and its projection (the identity unless it has one), cleared
   to its clear colour (depth 1) first. */
#ifndef QIN_D3D9_SCENES_H
#define QIN_D3D9_SCENES_H

#include <stdint.h>

#include "sceneShaders.h" /* the scene shaders' byte code, assembled at build time */

#define SCENE_SIZE 128

/* The vertex layouts and values the scenes use, as Direct3D 9 numbers them. */
#define SCENE_FVF_XYZ 0x002
#define SCENE_FVF_XYZRHW 0x004
#define SCENE_FVF_NORMAL 0x010
#define SCENE_FVF_DIFFUSE 0x040
#define SCENE_FVF_TEX1 0x100
#define SCENE_FVF_TEXCOORDSIZE3_0 0x10000
#define SCENE_TRIANGLELIST 4
#define SCENE_TRIANGLESTRIP 5

/* Render states */
#define SCENE_RS_ZENABLE 7
#define SCENE_RS_ZFUNC 23
#define SCENE_RS_ALPHATESTENABLE 15
#define SCENE_RS_SRCBLEND 19
#define SCENE_RS_DESTBLEND 20
#define SCENE_RS_CULLMODE 22
#define SCENE_RS_ALPHAREF 24
#define SCENE_RS_ALPHAFUNC 25
#define SCENE_RS_ALPHABLENDENABLE 27
#define SCENE_RS_FOGENABLE 28
#define SCENE_RS_FOGCOLOR 34
#define SCENE_RS_FOGTABLEMODE 35
#define SCENE_RS_FOGSTART 36
#define SCENE_RS_FOGEND 37
#define SCENE_RS_FOGDENSITY 38
#define SCENE_RS_LIGHTING 137
#define SCENE_RS_AMBIENT 139
#define SCENE_RS_CLIPPLANEENABLE 152
#define SCENE_RS_SCISSORTESTENABLE 174
/* Texture stage states */
#define SCENE_TSS_COLOROP 1
#define SCENE_TSS_COLORARG1 2
#define SCENE_TSS_COLORARG2 3
#define SCENE_TSS_ALPHAOP 4
#define SCENE_TSS_ALPHAARG1 5
#define SCENE_TSS_ALPHAARG2 6
#define SCENE_TOP_DISABLE 1
#define SCENE_TOP_SELECTARG1 2
#define SCENE_TOP_SELECTARG2 3
#define SCENE_TOP_MODULATE 4
/* Sampler states */
#define SCENE_SAMP_ADDRESSU 1
#define SCENE_SAMP_ADDRESSV 2
#define SCENE_SAMP_BORDERCOLOR 4
#define SCENE_SAMP_MAGFILTER 5
#define SCENE_SAMP_MINFILTER 6
#define SCENE_SAMP_MIPFILTER 7
#define SCENE_SAMP_ADDRESSW 3
#define SCENE_TADDRESS_WRAP 1
#define SCENE_TADDRESS_MIRROR 2
#define SCENE_TADDRESS_CLAMP 3
#define SCENE_TADDRESS_BORDER 4
#define SCENE_TEXF_NONE 0
#define SCENE_TEXF_POINT 1
#define SCENE_TEXF_LINEAR 2
#define SCENE_CMP_LESSEQUAL 4
#define SCENE_CMP_GREATER 5
#define SCENE_BLEND_SRCALPHA 5
#define SCENE_BLEND_INVSRCALPHA 6
#define SCENE_CULL_NONE 1
#define SCENE_CULL_CW 2
#define SCENE_CULL_CCW 3
#define SCENE_FOG_EXP 1
#define SCENE_FOG_LINEAR 3
#define SCENE_LIGHT_POINT 1
#define SCENE_LIGHT_SPOT 2
#define SCENE_LIGHT_DIRECTIONAL 3

/* How closely a frame must follow the rasteriser's: exactly (flat and
   point-sampled), within 2/255 (interpolated or filtered colours) or
   within 3/255 (fog or lighting). */
enum { SCENE_EXACT = 0, SCENE_INTERPOLATED = 2, SCENE_LIT = 3 };

enum { SCENE_RENDER_STATE, SCENE_STAGE_STATE, SCENE_SAMPLER_STATE, SCENE_CLIP_PLANE_0 };

typedef struct {
    uint8_t kind;   /* SCENE_RENDER_STATE, ... */
    uint8_t stage;  /* texture stage or sampler; the coefficient for a clip plane */
    uint16_t type;
    uint32_t value; /* a float's bits where the state is a float */
} SceneState;

typedef struct {
    int type; /* 0: none */
    float diffuse[4];
    float position[3], direction[3];
    float range, attenuation0, attenuation1, attenuation2, falloff, theta, phi;
} SceneLight;

typedef struct {
    const char *name;
    int tolerance;
    uint32_t clear;
    uint32_t fvf;
    int primitive, primitives;
    const void *vertices; /* in the FVF's layout: 4-byte floats and colours */
    int vertexCount;
    const uint16_t *indices; /* drawn indexed when set */
    int indexCount;
    /* Stage 0's texture: width x height, `levels` levels (0: none), each
       texel from the generator; a cube map's (see `cube`) one level has
       its face in the generator's `level`. */
    int textureWidth, textureHeight, textureLevels;
    uint32_t (*texel)(int level, int x, int y);
    const SceneState *states;
    int stateCount;
    SceneLight light;
    float materialDiffuse[4], materialAmbient[4];
    /* Shaders by name (sceneShaders.h), or none for the fixed function,
       and the vertex shader's first constants, four floats each. */
    const char *vertexShader, *pixelShader;
    const float *vertexConstants;
    int vertexConstantCount;
    int cube; /* the texture is a cube map of one level, faces in D3DCUBEMAP_FACES order */
    /* A volume texture of one level and this many slices (the generator's
       `level` is the slice); 0: none. */
    int textureDepth;
    /* The texture is bound on samplers 0 to samplers - 1 (0: sampler 0),
       each with its own sampler states (SceneState's stage). */
    int samplers;
    /* How the indexed scenes draw: DrawIndexedPrimitiveUP from the
       vertices in place of buffers; the BaseVertexIndex; the range hint
       (MinVertexIndex and NumVertices; 0, 0: the whole vertex count). */
    int indexedUP, baseVertex, minVertexIndex, vertexRange;
    /* Drawn `instances` times with stream frequencies: stream 0 the
       vertices (position only), stream 1 one SceneInstance per instance,
       read by the vertex shader as TEXCOORD1 (the offset) and COLOR0. */
    int instances;
    const struct SceneInstance *instanceData;
    /* The projection, four rows with a point a row vector on the left;
       null: the identity. */
    const float *projection;
} Scene;

typedef struct SceneInstance {
    float x, y; /* added to the position */
    uint32_t colour;
} SceneInstance;

/* A scene shader's byte code by name; null when there is none. */
static inline const ShaderFixture *scene_shader(const char *name)
{
    if (!name)
        return 0;
    for (unsigned i = 0; i < sizeof kShaderFixtures / sizeof kShaderFixtures[0]; ++i) {
        const char *a = kShaderFixtures[i].name, *b = name;
        while (*a && *a == *b)
            ++a, ++b;
        if (*a == *b)
            return &kShaderFixtures[i];
    }
    return 0;
}

/* The float a state holds, as the 32 bits a DWORD state takes. */
static inline uint32_t scene_float_bits(float value)
{
    union {
        float f;
        uint32_t u;
    } both;
    both.f = value;
    return both.u;
}

static inline int scene_vertex_floats(uint32_t fvf)
{
    return ((fvf & SCENE_FVF_XYZRHW) ? 4 : 3) + ((fvf & SCENE_FVF_NORMAL) ? 3 : 0) +
           ((fvf & SCENE_FVF_DIFFUSE) ? 1 : 0) + ((fvf & SCENE_FVF_TEX1) ? 2 : 0) +
           ((fvf & SCENE_FVF_TEXCOORDSIZE3_0) ? 1 : 0);
}

/* ---- Textures ---- */

/* Every texel of a SCENE_SIZE square its own colour. */
static inline uint32_t scene_texel_unique(int level, int x, int y)
{
    (void)level;
    return 0xFF000000u | (uint32_t)(x * 2) << 16 | (uint32_t)(y * 2) << 8 | (uint32_t)((x ^ y) * 3 & 0xFF);
}

/* A 64 x 64 checker of 8-texel squares, with a colour ramp so that the
   direction of each axis shows. */
static inline uint32_t scene_texel_checker(int level, int x, int y)
{
    (void)level;
    if (((x >> 3) ^ (y >> 3)) & 1)
        return 0xFF000000u | (uint32_t)(x * 4) << 16 | 0x2000u | (uint32_t)(y * 4);
    return 0xFFFFFFFFu;
}

/* One colour for each level. */
static inline uint32_t scene_texel_levels(int level, int x, int y)
{
    static const uint32_t colours[8] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00,
                                        0xFF00FFFF, 0xFFFF00FF, 0xFF808080, 0xFFFFFFFF};
    (void)x;
    (void)y;
    return colours[level & 7];
}

/* A cube face of 8 x 8: the face in red, the texel's column in green and
   its row in blue, so that a wrong face or orientation shows. */
static inline uint32_t scene_texel_cube_face(int face, int x, int y)
{
    return 0xFF000000u | (uint32_t)(face * 40 + 20) << 16 | (uint32_t)(x * 32 + 16) << 8 | (uint32_t)(y * 32 + 16);
}

/* A 4 x 4 x 4 volume: the slice in red, the column in green and the row
   in blue. */
static inline uint32_t scene_texel_volume(int slice, int x, int y)
{
    return 0xFF000000u | (uint32_t)(slice * 80 + 10) << 16 | (uint32_t)(x * 60 + 30) << 8 | (uint32_t)(250 - y * 70);
}

/* ---- Geometry ---- */

/* The vertex layouts, field for field as the FVF lays them out. */
typedef struct { float x, y, z, rhw; uint32_t colour; } SceneScreenVertex;     /* XYZRHW | DIFFUSE */
typedef struct { float x, y, z, rhw, u, v; } SceneScreenTexVertex;             /* XYZRHW | TEX1 */
typedef struct { float x, y, z; uint32_t colour; float u, v; } SceneTexVertex; /* XYZ | DIFFUSE | TEX1 */
typedef struct { float x, y, z, nx, ny, nz; } SceneNormalVertex;               /* XYZ | NORMAL */
typedef struct { float x, y, z, nx, ny, nz, u, v; } SceneNormalTexVertex;      /* XYZ | NORMAL | TEX1 */
typedef struct { float x, y, z; uint32_t colour; } SceneColourVertex;          /* XYZ | DIFFUSE */

/* A corner half a pixel outside the target's first and last pixel
   centres, in clip space: -1 - 1/SCENE_SIZE and 1 - 1/SCENE_SIZE, so
   that texel centres and pixel centres agree. */
#define SCENE_LO (-1.0f - 1.0f / SCENE_SIZE)
#define SCENE_HI (1.0f - 1.0f / SCENE_SIZE)

/* A triangle with edges on pixel centres and fractional corners: the
   top-left rule decides the edge pixels. */
static const SceneScreenVertex scene_fill_rule[] = {
    {10.0f, 10.0f, 0.5f, 1, 0xFF20A040},
    {100.0f, 30.0f, 0.5f, 1, 0xFF20A040},
    {30.0f, 110.0f, 0.5f, 1, 0xFF20A040},
    {64.0f, 64.0f, 0.5f, 1, 0xFFC04020},
    {120.0f, 64.0f, 0.5f, 1, 0xFFC04020},
    {64.0f, 120.25f, 0.5f, 1, 0xFFC04020},
};

/* Over (-0.5, -0.5)-(W - 0.5, H - 0.5), the texture corner to corner. */
static const SceneScreenTexVertex scene_screen_quad[] = {
    {-0.5f, -0.5f, 0.5f, 1, 0, 0},
    {SCENE_SIZE - 0.5f, -0.5f, 0.5f, 1, 1, 0},
    {-0.5f, SCENE_SIZE - 0.5f, 0.5f, 1, 0, 1},
    {SCENE_SIZE - 0.5f, SCENE_SIZE - 0.5f, 0.5f, 1, 1, 1},
};

/* The whole target with texture coordinates from (u0, v0) to (u1, v1),
   under a colour in each corner. */
#define SCENE_TEXTURED_QUAD(u0, v0, u1, v1)                                                               \
    {{SCENE_LO, SCENE_HI, 0.5f, 0xFFFFFFFF, u0, v0}, {SCENE_HI, SCENE_HI, 0.5f, 0xFFFF8080, u1, v0},           \
     {SCENE_LO, SCENE_LO, 0.5f, 0xFF80FF80, u0, v1}, {SCENE_HI, SCENE_LO, 0.5f, 0xFF8080FF, u1, v1}}
static const SceneTexVertex scene_checker_wrap[] = SCENE_TEXTURED_QUAD(0, 0, 2, 2);
static const SceneTexVertex scene_checker_outside[] = SCENE_TEXTURED_QUAD(-0.5f, -0.5f, 1.5f, 1.5f);
/* A quarter texel off the texel centres, so that no linear weight sits on
   a knife edge between 0 and 1. */
static const SceneTexVertex scene_checker_outside_shifted[] =
    SCENE_TEXTURED_QUAD(-0.5f + 1.0f / 256, -0.5f + 1.0f / 256, 1.5f + 1.0f / 256, 1.5f + 1.0f / 256);
static const SceneTexVertex scene_checker_unit[] = SCENE_TEXTURED_QUAD(0, 0, 1, 1);
static const SceneTexVertex scene_minified[] = SCENE_TEXTURED_QUAD(0, 0, 4, 4);

/* A triangle over the whole target, facing the viewer, with normals
   leaning each its own way. */
static const SceneNormalVertex scene_lit[] = {
    {-1, -1, 0.5f, 0, 0, -1},
    {-1, 3, 0.5f, 0.6f, 0, -0.8f},
    {3, -1, 0.5f, 0, 0.6f, -0.8f},
};
/* A triangle in a plane, from near the viewer to far, as one colour. */
static const SceneColourVertex scene_deep[] = {
    {-1, -1, 0.1f, 0xFFFF0000},
    {-1, 3, 0.1f, 0xFFFF0000},
    {3, -1, 0.9f, 0xFFFF0000},
};
/* A triangle whose alpha runs from 0 to 1 across the target. */
static const SceneColourVertex scene_alpha_ramp[] = {
    {-1, -1, 0.5f, 0x00FF8000},
    {-1, 3, 0.5f, 0x00FF8000},
    {3, -1, 0.5f, 0xFFFF8000},
};
/* Two triangles through each other: depth decides along their crossing. */
static const SceneColourVertex scene_crossing[] = {
    {-0.9f, -0.9f, 0.2f, 0xFFFF0000},
    {-0.9f, 0.9f, 0.2f, 0xFFFF0000},
    {0.9f, 0.0f, 0.8f, 0xFFFF0000},
    {0.9f, -0.9f, 0.2f, 0xFF00FF00},
    {-0.9f, 0.0f, 0.8f, 0xFF00FF00},
    {0.9f, 0.9f, 0.2f, 0xFF00FF00},
};
/* One triangle wound each way on the screen. */
static const SceneColourVertex scene_windings[] = {
    {-0.9f, 0.9f, 0.5f, 0xFF00FFFF},
    {-0.1f, 0.9f, 0.5f, 0xFF00FFFF},
    {-0.9f, -0.9f, 0.5f, 0xFF00FFFF},
    {0.1f, 0.9f, 0.5f, 0xFFFFFF00},
    {0.1f, -0.9f, 0.5f, 0xFFFFFF00},
    {0.9f, 0.9f, 0.5f, 0xFFFFFF00},
};
static const SceneColourVertex scene_covering[] = {
    {-1, -1, 0.5f, 0xFFFF00FF},
    {-1, 3, 0.5f, 0xFFFF00FF},
    {3, -1, 0.5f, 0xFFFF00FF},
};

/* A 32 x 32 grid of quads over the middle of the target, 6,144 indices:
   more than the range-limited draw takes. */
#define SCENE_GRID 32
static SceneColourVertex scene_grid_vertices[(SCENE_GRID + 1) * (SCENE_GRID + 1)];
static uint16_t scene_grid_indices[SCENE_GRID * SCENE_GRID * 6];

static inline void scene_build_grid(void)
{
    for (int y = 0; y <= SCENE_GRID; ++y)
        for (int x = 0; x <= SCENE_GRID; ++x) {
            SceneColourVertex *v = scene_grid_vertices + y * (SCENE_GRID + 1) + x;
            v->x = -0.75f + 1.5f * (float)x / SCENE_GRID;
            v->y = 0.75f - 1.5f * (float)y / SCENE_GRID;
            v->z = 0.5f;
            v->colour = ((x + y) & 1) ? 0xFF4060E0u : 0xFFE0A020u;
        }
    int i = 0;
    for (int y = 0; y < SCENE_GRID; ++y)
        for (int x = 0; x < SCENE_GRID; ++x) {
            uint16_t a = (uint16_t)(y * (SCENE_GRID + 1) + x), b = (uint16_t)(a + 1),
                     c = (uint16_t)(a + SCENE_GRID + 1), e = (uint16_t)(c + 1);
            uint16_t quad[6] = {a, b, c, c, b, e};
            for (int k = 0; k < 6; ++k)
                scene_grid_indices[i++] = quad[k];
        }
}

/* A triangle with a normal leaning its own way at each corner and the
   texture across it. */
static const SceneNormalTexVertex scene_normals[] = {
    {-0.9f, -0.9f, 0.5f, 0, 0, -1, 0, 1},
    {-0.9f, 0.9f, 0.5f, 0.6f, 0, -0.8f, 0, 0},
    {0.9f, -0.7f, 0.5f, 0, -0.6f, 0.8f, 1, 1},
};
/* Two quads, each looking into one face of a cube map away from its
   edges: +X on the left half, -Y on the right. */
typedef struct { float x, y, z, u, v, w; } SceneCubeVertex; /* XYZ | TEX1 with three coordinates */
static const SceneCubeVertex scene_cube_directions[] = {
    {-0.9f, 0.9f, 0.5f, 1, 0.8f, 0.8f},   {-0.05f, 0.9f, 0.5f, 1, 0.8f, -0.8f},
    {-0.9f, -0.9f, 0.5f, 1, -0.8f, 0.8f}, {-0.05f, 0.9f, 0.5f, 1, 0.8f, -0.8f},
    {-0.05f, -0.9f, 0.5f, 1, -0.8f, -0.8f}, {-0.9f, -0.9f, 0.5f, 1, -0.8f, 0.8f},
    {0.05f, 0.9f, 0.5f, -0.8f, -1, 0.8f},  {0.9f, 0.9f, 0.5f, 0.8f, -1, 0.8f},
    {0.05f, -0.9f, 0.5f, -0.8f, -1, -0.8f}, {0.9f, 0.9f, 0.5f, 0.8f, -1, 0.8f},
    {0.9f, -0.9f, 0.5f, 0.8f, -1, -0.8f},  {0.05f, -0.9f, 0.5f, -0.8f, -1, -0.8f},
};
/* The whole target through a volume: u and v across it, the depth w
   running from the front slice at the left to the back at the right. */
static const SceneCubeVertex scene_volume_quad[] = {
    {SCENE_LO, SCENE_HI, 0.5f, 0, 0, 0.05f}, {SCENE_HI, SCENE_HI, 0.5f, 1, 0, 0.95f},
    {SCENE_LO, SCENE_LO, 0.5f, 0, 1, 0.05f}, {SCENE_HI, SCENE_LO, 0.5f, 1, 1, 0.95f},
};

/* Four vertices after a decoy covering the target: drawn from a base
   vertex of 4, a wrong base draws the decoy. */
static const SceneColourVertex scene_based[] = {
    {-1, -1, 0.5f, 0xFFFF0000}, {-1, 3, 0.5f, 0xFFFF0000},   {3, -1, 0.5f, 0xFFFF0000},
    {-1, -1, 0.5f, 0xFFFF0000}, {-0.8f, 0.6f, 0.5f, 0xFF20C040}, {0.7f, 0.8f, 0.5f, 0xFF2040C0},
    {-0.6f, -0.7f, 0.5f, 0xFFC0C020}, {0.8f, -0.5f, 0.5f, 0xFF20C0C0},
};
static const uint16_t scene_quad_indices[] = {0, 1, 2, 2, 1, 3};

/* 32-byte vertices, the quad's four from the eleventh on after ten decoys
   over the target: DrawIndexedPrimitiveUP with MinVertexIndex 10. */
#define SCENE_DECOY {-1, -1, 0.5f, 0, 0, -1, 0.5f, 0.5f}, {-1, 3, 0.5f, 0, 0, -1, 0.5f, 0.5f}
static const SceneNormalTexVertex scene_ranged[] = {
    SCENE_DECOY, SCENE_DECOY, SCENE_DECOY, SCENE_DECOY, SCENE_DECOY,
    {SCENE_LO, SCENE_HI, 0.5f, 0, 0, -1, 0, 0}, {SCENE_HI, SCENE_HI, 0.5f, 0, 0, -1, 1, 0},
    {SCENE_LO, SCENE_LO, 0.5f, 0, 0, -1, 0, 1}, {SCENE_HI, SCENE_LO, 0.5f, 0, 0, -1, 1, 1},
};
static const uint16_t scene_ranged_indices[] = {10, 11, 12, 12, 11, 13};

/* A small quad drawn once per instance, each instance moving it to a
   corner of its own in a colour of its own. */
typedef struct { float x, y, z; } SceneXyzVertex; /* XYZ */
static const SceneXyzVertex scene_instanced_quad[] = {
    {-0.3f, 0.3f, 0.5f}, {0.3f, 0.3f, 0.5f}, {-0.3f, -0.3f, 0.5f}, {0.3f, -0.3f, 0.5f},
};
static const SceneInstance scene_instances[] = {
    {-0.5f, 0.5f, 0xFFE04020}, {0.5f, 0.5f, 0xFF20E040}, {-0.5f, -0.5f, 0xFF2040E0}, {0.5f, -0.5f, 0xFFE0E0E0},
};

/* A 2D interface's projection: pixels (centres on integers, y down) to
   clip space, z ignored and made 0. */
static const float scene_pixel_projection[16] = {
    2.0f / SCENE_SIZE, 0, 0, 0, 0, -2.0f / SCENE_SIZE, 0, 0, 0, 0, 0, 0,
    1.0f / SCENE_SIZE - 1, 1 - 1.0f / SCENE_SIZE, 0, 1,
};
/* Four triangles in pixels under that projection: one with z set, the
   others with z left as the game never wrote it, NaN or infinite, as a
   2D interface that leaves z alone does. Each must be drawn: the zero
   elements take nothing from z. */
#define SCENE_NAN __builtin_nanf("")
#define SCENE_INF __builtin_inff()
static const SceneColourVertex scene_unset_depth[] = {
    {8, 8, 0.5f, 0xFFE04020},         {56, 8, 0.5f, 0xFFE04020},         {8, 56, 0.5f, 0xFFE04020},
    {72, 8, SCENE_NAN, 0xFF20C040},   {120, 8, SCENE_NAN, 0xFF20C040},   {72, 56, SCENE_NAN, 0xFF20C040},
    {8, 72, SCENE_INF, 0xFF2040E0},   {56, 72, SCENE_INF, 0xFF2040E0},   {8, 120, SCENE_INF, 0xFF2040E0},
    {72, 72, -SCENE_INF, 0xFFE0E020}, {120, 72, SCENE_NAN, 0xFFE0E020}, {72, 120, 0.25f, 0xFFE0E020},
};

/* The shader scenes' matrix, a row per constant: a scale and a shift. */
static const float scene_shader_matrix[16] = {
    0.8f, 0, 0, 0.1f, 0, 0.8f, 0, -0.05f, 0, 0, 1, 0, 0, 0, 0, 1,
};

/* ---- States ---- */

#define SCENE_RS(type, value) {SCENE_RENDER_STATE, 0, type, value}
#define SCENE_TSS(type, value) {SCENE_STAGE_STATE, 0, type, value}
#define SCENE_SAMP(type, value) {SCENE_SAMPLER_STATE, 0, type, value}
#define SCENE_STATES(array) array, (int)(sizeof array / sizeof array[0])

static const SceneState scene_states_diffuse[] = {
    SCENE_TSS(SCENE_TSS_COLOROP, SCENE_TOP_SELECTARG2),
    SCENE_TSS(SCENE_TSS_ALPHAOP, SCENE_TOP_SELECTARG2),
};
static const SceneState scene_states_texture_only[] = {
    SCENE_TSS(SCENE_TSS_COLOROP, SCENE_TOP_SELECTARG1), SCENE_TSS(SCENE_TSS_ALPHAOP, SCENE_TOP_SELECTARG1),
    SCENE_SAMP(SCENE_SAMP_MAGFILTER, SCENE_TEXF_POINT),  SCENE_SAMP(SCENE_SAMP_MINFILTER, SCENE_TEXF_POINT),
};
#define SCENE_MODULATED(name, filter, address, ...)                                                  \
    static const SceneState name[] = {                                                               \
        SCENE_TSS(SCENE_TSS_COLOROP, SCENE_TOP_MODULATE),  SCENE_TSS(SCENE_TSS_ALPHAOP, SCENE_TOP_MODULATE), \
        SCENE_SAMP(SCENE_SAMP_MAGFILTER, filter),          SCENE_SAMP(SCENE_SAMP_MINFILTER, filter),        \
        SCENE_SAMP(SCENE_SAMP_ADDRESSU, address),          SCENE_SAMP(SCENE_SAMP_ADDRESSV, address),        \
        __VA_ARGS__}
SCENE_MODULATED(scene_states_point_wrap, SCENE_TEXF_POINT, SCENE_TADDRESS_WRAP, );
SCENE_MODULATED(scene_states_linear_wrap, SCENE_TEXF_LINEAR, SCENE_TADDRESS_WRAP, );
SCENE_MODULATED(scene_states_point_clamp, SCENE_TEXF_POINT, SCENE_TADDRESS_CLAMP, );
SCENE_MODULATED(scene_states_point_mirror, SCENE_TEXF_POINT, SCENE_TADDRESS_MIRROR, );
SCENE_MODULATED(scene_states_point_border, SCENE_TEXF_POINT, SCENE_TADDRESS_BORDER,
                SCENE_SAMP(SCENE_SAMP_BORDERCOLOR, 0xFF3050A0));
SCENE_MODULATED(scene_states_linear_clamp, SCENE_TEXF_LINEAR, SCENE_TADDRESS_CLAMP, );
static const SceneState scene_states_mipmapped[] = {
    SCENE_TSS(SCENE_TSS_COLOROP, SCENE_TOP_SELECTARG1), SCENE_TSS(SCENE_TSS_ALPHAOP, SCENE_TOP_SELECTARG1),
    SCENE_SAMP(SCENE_SAMP_MAGFILTER, SCENE_TEXF_POINT),  SCENE_SAMP(SCENE_SAMP_MINFILTER, SCENE_TEXF_POINT),
    SCENE_SAMP(SCENE_SAMP_MIPFILTER, SCENE_TEXF_POINT),
};
/* Linear: the shader scenes' matrix puts texel edges anywhere, and a point
   sample on an edge could go either way. */
static const SceneState scene_states_shaded[] = {
    SCENE_SAMP(SCENE_SAMP_MAGFILTER, SCENE_TEXF_LINEAR), SCENE_SAMP(SCENE_SAMP_MINFILTER, SCENE_TEXF_LINEAR),
};
static const SceneState scene_states_cube[] = {
    SCENE_SAMP(SCENE_SAMP_MAGFILTER, SCENE_TEXF_LINEAR), SCENE_SAMP(SCENE_SAMP_MINFILTER, SCENE_TEXF_LINEAR),
    SCENE_SAMP(SCENE_SAMP_ADDRESSU, SCENE_TADDRESS_CLAMP), SCENE_SAMP(SCENE_SAMP_ADDRESSV, SCENE_TADDRESS_CLAMP),
};
static const SceneState scene_states_lit[] = {
    SCENE_RS(SCENE_RS_LIGHTING, 1),
    SCENE_RS(SCENE_RS_AMBIENT, 0xFF202020),
    SCENE_TSS(SCENE_TSS_COLOROP, SCENE_TOP_SELECTARG2),
    SCENE_TSS(SCENE_TSS_ALPHAOP, SCENE_TOP_SELECTARG2),
};
static const SceneState scene_states_fog_linear[] = {
    SCENE_TSS(SCENE_TSS_COLOROP, SCENE_TOP_SELECTARG2), SCENE_TSS(SCENE_TSS_ALPHAOP, SCENE_TOP_SELECTARG2),
    SCENE_RS(SCENE_RS_FOGENABLE, 1), SCENE_RS(SCENE_RS_FOGCOLOR, 0xFF0000FF),
    SCENE_RS(SCENE_RS_FOGTABLEMODE, SCENE_FOG_LINEAR), SCENE_RS(SCENE_RS_FOGSTART, 0x00000000 /* 0.0f */),
    SCENE_RS(SCENE_RS_FOGEND, 0x3F800000 /* 1.0f */),
};
static const SceneState scene_states_fog_exp[] = {
    SCENE_TSS(SCENE_TSS_COLOROP, SCENE_TOP_SELECTARG2), SCENE_TSS(SCENE_TSS_ALPHAOP, SCENE_TOP_SELECTARG2),
    SCENE_RS(SCENE_RS_FOGENABLE, 1), SCENE_RS(SCENE_RS_FOGCOLOR, 0xFF00FF00),
    SCENE_RS(SCENE_RS_FOGTABLEMODE, SCENE_FOG_EXP), SCENE_RS(SCENE_RS_FOGDENSITY, 0x40000000 /* 2.0f */),
};
static const SceneState scene_states_alpha_test[] = {
    SCENE_TSS(SCENE_TSS_COLOROP, SCENE_TOP_SELECTARG2), SCENE_TSS(SCENE_TSS_ALPHAOP, SCENE_TOP_SELECTARG2),
    SCENE_RS(SCENE_RS_ALPHATESTENABLE, 1), SCENE_RS(SCENE_RS_ALPHAREF, 0x80),
    SCENE_RS(SCENE_RS_ALPHAFUNC, SCENE_CMP_GREATER),
};
static const SceneState scene_states_blend[] = {
    SCENE_TSS(SCENE_TSS_COLOROP, SCENE_TOP_SELECTARG2), SCENE_TSS(SCENE_TSS_ALPHAOP, SCENE_TOP_SELECTARG2),
    SCENE_RS(SCENE_RS_ALPHABLENDENABLE, 1), SCENE_RS(SCENE_RS_SRCBLEND, SCENE_BLEND_SRCALPHA),
    SCENE_RS(SCENE_RS_DESTBLEND, SCENE_BLEND_INVSRCALPHA),
};
static const SceneState scene_states_depth[] = {
    SCENE_TSS(SCENE_TSS_COLOROP, SCENE_TOP_SELECTARG2), SCENE_TSS(SCENE_TSS_ALPHAOP, SCENE_TOP_SELECTARG2),
    SCENE_RS(SCENE_RS_ZENABLE, 1), SCENE_RS(SCENE_RS_ZFUNC, SCENE_CMP_LESSEQUAL),
};
static const SceneState scene_states_scissor[] = {
    SCENE_TSS(SCENE_TSS_COLOROP, SCENE_TOP_SELECTARG2), SCENE_TSS(SCENE_TSS_ALPHAOP, SCENE_TOP_SELECTARG2),
    SCENE_RS(SCENE_RS_SCISSORTESTENABLE, 1),
};
/* The scissor rectangle of the scissor scene: left, top, right, bottom. */
static const int scene_scissor_rect[4] = {20, 30, 90, 100};
#define SCENE_CULLED(name, mode)                                                                         \
    static const SceneState name[] = {                                                                   \
        SCENE_TSS(SCENE_TSS_COLOROP, SCENE_TOP_SELECTARG2), SCENE_TSS(SCENE_TSS_ALPHAOP, SCENE_TOP_SELECTARG2), \
        SCENE_RS(SCENE_RS_CULLMODE, mode)}
SCENE_CULLED(scene_states_cull_cw, SCENE_CULL_CW);
SCENE_CULLED(scene_states_cull_ccw, SCENE_CULL_CCW);
/* Keeps 0.6 x + 0.8 y + 0.2 >= 0. */
static const SceneState scene_states_clip_plane[] = {
    SCENE_TSS(SCENE_TSS_COLOROP, SCENE_TOP_SELECTARG2), SCENE_TSS(SCENE_TSS_ALPHAOP, SCENE_TOP_SELECTARG2),
    {SCENE_CLIP_PLANE_0, 0, 0, 0x3F19999A /* 0.6f */}, {SCENE_CLIP_PLANE_0, 1, 0, 0x3F4CCCCD /* 0.8f */},
    {SCENE_CLIP_PLANE_0, 2, 0, 0},                     {SCENE_CLIP_PLANE_0, 3, 0, 0x3E4CCCCD /* 0.2f */},
    SCENE_RS(SCENE_RS_CLIPPLANEENABLE, 1),
};

static const SceneState scene_states_volume[] = {
    SCENE_TSS(SCENE_TSS_COLOROP, SCENE_TOP_SELECTARG1),    SCENE_TSS(SCENE_TSS_ALPHAOP, SCENE_TOP_SELECTARG1),
    SCENE_SAMP(SCENE_SAMP_MAGFILTER, SCENE_TEXF_LINEAR),   SCENE_SAMP(SCENE_SAMP_MINFILTER, SCENE_TEXF_LINEAR),
    SCENE_SAMP(SCENE_SAMP_ADDRESSU, SCENE_TADDRESS_CLAMP), SCENE_SAMP(SCENE_SAMP_ADDRESSV, SCENE_TADDRESS_CLAMP),
    SCENE_SAMP(SCENE_SAMP_ADDRESSW, SCENE_TADDRESS_CLAMP),
};
/* Sampler 0 point, sampler 1 linear, over the same texture. */
static const SceneState scene_states_two_samplers[] = {
    SCENE_SAMP(SCENE_SAMP_MAGFILTER, SCENE_TEXF_POINT),       SCENE_SAMP(SCENE_SAMP_MINFILTER, SCENE_TEXF_POINT),
    {SCENE_SAMPLER_STATE, 1, SCENE_SAMP_MAGFILTER, SCENE_TEXF_LINEAR},
    {SCENE_SAMPLER_STATE, 1, SCENE_SAMP_MINFILTER, SCENE_TEXF_LINEAR},
    {SCENE_SAMPLER_STATE, 1, SCENE_SAMP_ADDRESSU, SCENE_TADDRESS_CLAMP},
    {SCENE_SAMPLER_STATE, 1, SCENE_SAMP_ADDRESSV, SCENE_TADDRESS_CLAMP},
};

/* ---- The table ---- */

#define SCENE_XYZ_DIFFUSE (SCENE_FVF_XYZ | SCENE_FVF_DIFFUSE)
/* The material and no shaders, on a plain texture, drawn plainly. */
#define SCENE_MATERIAL(r, g, b) {r, g, b, 1}, {1, 1, 1, 1}, 0, 0, 0, 0, 0, SCENE_PLAIN_DRAW
/* A 2D texture (or none) on sampler 0, drawn once without a base vertex,
   from buffers when indexed. */
#define SCENE_PLAIN_DRAW 0, 0, 0, 0, 0, 0, 0, 0, 0
#define SCENE_NO_LIGHT {0, {0}, {0}, {0}, 0, 0, 0, 0, 0, 0, 0}
#define SCENE_CHECKER(name, vertices, states, tolerance)                                                   \
    {name, tolerance, 0xFF000000, SCENE_XYZ_DIFFUSE | SCENE_FVF_TEX1, SCENE_TRIANGLESTRIP, 2, vertices, 4, 0, 0, \
     64, 64, 1, scene_texel_checker, SCENE_STATES(states), SCENE_NO_LIGHT, SCENE_MATERIAL(1, 1, 1)}
#define SCENE_FLAT(name, tolerance, vertices, primitives, states)                                          \
    {name, tolerance, 0xFF000000, SCENE_XYZ_DIFFUSE, SCENE_TRIANGLELIST, primitives, vertices, 3 * (primitives), \
     0, 0, 0, 0, 0, 0, SCENE_STATES(states), SCENE_NO_LIGHT, SCENE_MATERIAL(1, 1, 1)}
#define SCENE_LIGHTED(name, ...)                                                                            \
    {name, SCENE_LIT, 0xFF000000, SCENE_FVF_XYZ | SCENE_FVF_NORMAL, SCENE_TRIANGLELIST, 1, scene_lit, 3, 0, 0, 0, \
     0, 0, 0, SCENE_STATES(scene_states_lit), __VA_ARGS__}

static const Scene scenes[] = {
    {"clear", SCENE_EXACT, 0xFF336699, SCENE_FVF_XYZRHW | SCENE_FVF_DIFFUSE, SCENE_TRIANGLELIST, 0, scene_fill_rule,
     0, 0, 0, 0, 0, 0, 0, SCENE_STATES(scene_states_diffuse), SCENE_NO_LIGHT, SCENE_MATERIAL(1, 1, 1)},
    {"fill-rule", SCENE_EXACT, 0xFF000000, SCENE_FVF_XYZRHW | SCENE_FVF_DIFFUSE, SCENE_TRIANGLELIST, 2,
     scene_fill_rule, 6, 0, 0, 0, 0, 0, 0, SCENE_STATES(scene_states_diffuse), SCENE_NO_LIGHT,
     SCENE_MATERIAL(1, 1, 1)},
    {"texel-for-texel", SCENE_EXACT, 0xFF000000, SCENE_FVF_XYZRHW | SCENE_FVF_TEX1, SCENE_TRIANGLESTRIP, 2,
     scene_screen_quad, 4, 0, 0, SCENE_SIZE, SCENE_SIZE, 1, scene_texel_unique,
     SCENE_STATES(scene_states_texture_only), SCENE_NO_LIGHT, SCENE_MATERIAL(1, 1, 1)},
    SCENE_CHECKER("checker-point-wrap", scene_checker_wrap, scene_states_point_wrap, SCENE_INTERPOLATED),
    SCENE_CHECKER("checker-linear-wrap", scene_checker_unit, scene_states_linear_wrap, SCENE_INTERPOLATED),
    SCENE_CHECKER("checker-point-clamp", scene_checker_outside, scene_states_point_clamp, SCENE_INTERPOLATED),
    SCENE_CHECKER("checker-point-mirror", scene_checker_outside, scene_states_point_mirror, SCENE_INTERPOLATED),
    SCENE_CHECKER("checker-point-border", scene_checker_outside, scene_states_point_border, SCENE_INTERPOLATED),
    SCENE_CHECKER("checker-linear-clamp", scene_checker_outside_shifted, scene_states_linear_clamp, SCENE_INTERPOLATED),
    {"mipmap-minified", SCENE_EXACT, 0xFF000000, SCENE_XYZ_DIFFUSE | SCENE_FVF_TEX1, SCENE_TRIANGLESTRIP, 2,
     scene_minified, 4, 0, 0, SCENE_SIZE, SCENE_SIZE, 8, scene_texel_levels, SCENE_STATES(scene_states_mipmapped),
     SCENE_NO_LIGHT, SCENE_MATERIAL(1, 1, 1)},
    {"indexed-grid", SCENE_EXACT, 0xFF000000, SCENE_XYZ_DIFFUSE, SCENE_TRIANGLELIST, SCENE_GRID * SCENE_GRID * 2,
     scene_grid_vertices, (SCENE_GRID + 1) * (SCENE_GRID + 1), scene_grid_indices, SCENE_GRID * SCENE_GRID * 6, 0,
     0, 0, 0, SCENE_STATES(scene_states_diffuse), SCENE_NO_LIGHT, SCENE_MATERIAL(1, 1, 1)},
    SCENE_LIGHTED("light-directional",
                  {SCENE_LIGHT_DIRECTIONAL, {1, 1, 1, 1}, {0}, {0.6f, 0, 0.8f}, 0, 0, 0, 0, 0, 0, 0},
                  SCENE_MATERIAL(0.5f, 0.25f, 1.0f)),
    SCENE_LIGHTED("light-point",
                  {SCENE_LIGHT_POINT, {1, 1, 1, 1}, {0.2f, 0.1f, -0.5f}, {0}, 100, 0.5f, 0.5f, 0, 0, 0, 0},
                  SCENE_MATERIAL(1.0f, 0.5f, 0.25f)),
    SCENE_LIGHTED("light-spot",
                  {SCENE_LIGHT_SPOT, {1, 1, 1, 1}, {0, 0, -0.5f}, {0, 0, 1}, 100, 1, 0, 0, 0, 1.04719755f, 1.04719755f},
                  SCENE_MATERIAL(0.5f, 0.5f, 0.5f)),
    SCENE_FLAT("fog-linear", SCENE_LIT, scene_deep, 1, scene_states_fog_linear),
    SCENE_FLAT("fog-exp", SCENE_LIT, scene_deep, 1, scene_states_fog_exp),
    SCENE_FLAT("alpha-test", SCENE_EXACT, scene_alpha_ramp, 1, scene_states_alpha_test),
    {"alpha-blend", SCENE_INTERPOLATED, 0xFF0000FF, SCENE_XYZ_DIFFUSE, SCENE_TRIANGLELIST, 1, scene_alpha_ramp, 3, 0,
     0, 0, 0, 0, 0, SCENE_STATES(scene_states_blend), SCENE_NO_LIGHT, SCENE_MATERIAL(1, 1, 1)},
    SCENE_FLAT("depth", SCENE_EXACT, scene_crossing, 2, scene_states_depth),
    SCENE_FLAT("scissor", SCENE_EXACT, scene_covering, 1, scene_states_scissor),
    SCENE_FLAT("cull-cw", SCENE_EXACT, scene_windings, 2, scene_states_cull_cw),
    SCENE_FLAT("cull-ccw", SCENE_EXACT, scene_windings, 2, scene_states_cull_ccw),
    SCENE_FLAT("clip-plane", SCENE_EXACT, scene_covering, 1, scene_states_clip_plane),
    {"shader-model-2", SCENE_INTERPOLATED, 0xFF000000, SCENE_XYZ_DIFFUSE | SCENE_FVF_TEX1, SCENE_TRIANGLESTRIP, 2,
     scene_checker_unit, 4, 0, 0, 64, 64, 1, scene_texel_checker, SCENE_STATES(scene_states_shaded), SCENE_NO_LIGHT,
     {1, 1, 1, 1}, {1, 1, 1, 1}, "vs20_scene", "ps20_scene", scene_shader_matrix, 4, 0,
     SCENE_PLAIN_DRAW},
    {"shader-model-3", SCENE_INTERPOLATED, 0xFF000000, SCENE_FVF_XYZ | SCENE_FVF_NORMAL | SCENE_FVF_TEX1,
     SCENE_TRIANGLELIST, 1, scene_normals, 3, 0, 0, 64, 64, 1, scene_texel_checker,
     SCENE_STATES(scene_states_shaded), SCENE_NO_LIGHT, {1, 1, 1, 1}, {1, 1, 1, 1}, "vs30_scene", "ps30_scene",
     scene_shader_matrix, 4, 0, SCENE_PLAIN_DRAW},
    {"cube-map", SCENE_INTERPOLATED, 0xFF000000, SCENE_FVF_XYZ | SCENE_FVF_TEX1 | SCENE_FVF_TEXCOORDSIZE3_0,
     SCENE_TRIANGLELIST, 4, scene_cube_directions, 12, 0, 0, 8, 8, 1, scene_texel_cube_face,
     SCENE_STATES(scene_states_cube), SCENE_NO_LIGHT, {1, 1, 1, 1}, {1, 1, 1, 1}, "vs20_cube", "ps20_cube",
     scene_shader_matrix, 4, 1, SCENE_PLAIN_DRAW},
    {"volume-texture", SCENE_INTERPOLATED, 0xFF000000, SCENE_FVF_XYZ | SCENE_FVF_TEX1 | SCENE_FVF_TEXCOORDSIZE3_0,
     SCENE_TRIANGLESTRIP, 2, scene_volume_quad, 4, 0, 0, 4, 4, 1, scene_texel_volume, SCENE_STATES(scene_states_volume),
     SCENE_NO_LIGHT, {1, 1, 1, 1}, {1, 1, 1, 1}, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0},
    {"two-samplers", SCENE_INTERPOLATED, 0xFF000000, SCENE_XYZ_DIFFUSE | SCENE_FVF_TEX1, SCENE_TRIANGLESTRIP, 2,
     scene_checker_unit, 4, 0, 0, 64, 64, 1, scene_texel_checker, SCENE_STATES(scene_states_two_samplers),
     SCENE_NO_LIGHT, {1, 1, 1, 1}, {1, 1, 1, 1}, 0, "ps20_two_samplers", 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0},
    /* BaseVertexIndex 4, MinVertexIndex 0, NumVertices 4. */
    {"base-vertex", SCENE_INTERPOLATED, 0xFF000000, SCENE_XYZ_DIFFUSE, SCENE_TRIANGLELIST, 2, scene_based, 8,
     scene_quad_indices, 6, 0, 0, 0, 0, SCENE_STATES(scene_states_diffuse), SCENE_NO_LIGHT, {1, 1, 1, 1},
     {1, 1, 1, 1}, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 4, 0, 0, 0},
    /* From the game's memory at stride 32, MinVertexIndex 10, NumVertices 4. */
    {"indexed-up-range", SCENE_EXACT, 0xFF000000, SCENE_FVF_XYZ | SCENE_FVF_NORMAL | SCENE_FVF_TEX1,
     SCENE_TRIANGLELIST, 2, scene_ranged, 14, scene_ranged_indices, 6, 64, 64, 1, scene_texel_checker,
     SCENE_STATES(scene_states_texture_only), SCENE_NO_LIGHT, {1, 1, 1, 1}, {1, 1, 1, 1}, 0, 0, 0, 0, 0, 0, 0, 1,
     0, 10, 4, 0, 0, 0},
    {"instanced", SCENE_EXACT, 0xFF000000, SCENE_FVF_XYZ, SCENE_TRIANGLELIST, 2, scene_instanced_quad, 4,
     scene_quad_indices, 6, 0, 0, 0, 0, SCENE_STATES(scene_states_diffuse), SCENE_NO_LIGHT, {1, 1, 1, 1},
     {1, 1, 1, 1}, "vs20_instanced", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, scene_instances, 0},
    {"unset-depth", SCENE_EXACT, 0xFF000000, SCENE_XYZ_DIFFUSE, SCENE_TRIANGLELIST, 4, scene_unset_depth, 12, 0, 0,
     0, 0, 0, 0, SCENE_STATES(scene_states_diffuse), SCENE_NO_LIGHT, {1, 1, 1, 1}, {1, 1, 1, 1}, 0, 0, 0, 0, 0, 0,
     0, 0, 0, 0, 0, 0, 0, scene_pixel_projection},
};
#define SCENE_COUNT ((int)(sizeof scenes / sizeof scenes[0]))

#endif
