/* The demo game's scene, whole: the geometry, the texture as a generator,
   the states of each pass and the animation as a pure function of the
   frame number, so that the demo (samples/demo/demo.c) and anything that
   redraws its frames (a rasteriser, a frame check) draw the same thing.
   Plain C without a C library: the demo has none, so the sine below is
   our own.

   A frame, on a 320 x 240 back buffer with a 24-bit depth buffer:
     1. Clear of target and depth to the fog colour;
     2. the cube: an indexed list of 12 triangles with normals and texture
        coordinates (FVF XYZ|NORMAL|TEX1), fixed function, lit by one
        directional light and the ambient level, its mipmapped texture
        modulated by the lit colour, linear vertex fog; it spins and moves
        in depth;
     3. the pyramid: 6 triangles with colours and texture coordinates (FVF
        XYZ|DIFFUSE|TEX1) through the vs_2_0 and ps_2_0 shaders
        vs20_demo/ps20_demo (tests/shaders/, assembled at build time), the
        same texture scrolled and tinted, no fog;
     4. the overlay: a translucent bar of pre-transformed vertices (FVF
        XYZRHW|DIFFUSE) drawn with DrawPrimitiveUP as a strip, blended over
        the rest without depth; it grows with the frame number. */
#ifndef DEMO_SCENE_H
#define DEMO_SCENE_H

#include "shaderFixtures.h"

enum {
    DEMO_WIDTH = 320,
    DEMO_HEIGHT = 240,
    DEMO_TEXTURE_SIZE = 64,
    DEMO_TEXTURE_LEVELS = 7, /* 64 x 64 down to 1 x 1 */
    DEMO_CUBE_VERTICES = 24,
    DEMO_CUBE_INDICES = 36,
    DEMO_PYRAMID_VERTICES = 18,
    DEMO_OVERLAY_VERTICES = 4,
};

/* The values the scene names, as Direct3D 9 numbers them. */
enum {
    DEMO_FVF_XYZ = 0x002,
    DEMO_FVF_XYZRHW = 0x004,
    DEMO_FVF_NORMAL = 0x010,
    DEMO_FVF_DIFFUSE = 0x040,
    DEMO_FVF_TEX1 = 0x100,
    DEMO_PT_TRIANGLELIST = 4,
    DEMO_PT_TRIANGLESTRIP = 5,
    DEMO_TS_VIEW = 2,
    DEMO_TS_PROJECTION = 3,
    DEMO_TS_WORLD = 256,
    DEMO_FMT_A8R8G8B8 = 21,
    DEMO_LIGHT_DIRECTIONAL = 3,

    DEMO_RS_ZENABLE = 7,
    DEMO_RS_ZWRITEENABLE = 14,
    DEMO_RS_SRCBLEND = 19,
    DEMO_RS_DESTBLEND = 20,
    DEMO_RS_CULLMODE = 22,
    DEMO_RS_ALPHABLENDENABLE = 27,
    DEMO_RS_FOGENABLE = 28,
    DEMO_RS_FOGCOLOR = 34,
    DEMO_RS_FOGTABLEMODE = 35,
    DEMO_RS_FOGSTART = 36,
    DEMO_RS_FOGEND = 37,
    DEMO_RS_LIGHTING = 137,
    DEMO_RS_AMBIENT = 139,
    DEMO_RS_FOGVERTEXMODE = 140,
    DEMO_RS_COLORVERTEX = 141,

    DEMO_TSS_COLOROP = 1,
    DEMO_TSS_COLORARG1 = 2,
    DEMO_TSS_COLORARG2 = 3,
    DEMO_TSS_ALPHAOP = 4,
    DEMO_TSS_ALPHAARG1 = 5,
    DEMO_TSS_ALPHAARG2 = 6,

    DEMO_SAMP_ADDRESSU = 1,
    DEMO_SAMP_ADDRESSV = 2,
    DEMO_SAMP_MAGFILTER = 5,
    DEMO_SAMP_MINFILTER = 6,
    DEMO_SAMP_MIPFILTER = 7,

    DEMO_CULL_NONE = 1,
    DEMO_BLEND_SRCALPHA = 5,
    DEMO_BLEND_INVSRCALPHA = 6,
    DEMO_FOG_NONE = 0,
    DEMO_FOG_LINEAR = 3,
    DEMO_TOP_SELECTARG1 = 2,
    DEMO_TOP_MODULATE = 4,
    DEMO_TA_DIFFUSE = 0,
    DEMO_TA_CURRENT = 1,
    DEMO_TA_TEXTURE = 2,
    DEMO_TEXF_POINT = 1,
    DEMO_TEXF_LINEAR = 2,
    DEMO_TADDRESS_WRAP = 1,
};

/* The clear colour, which is the fog's too; the ambient level. */
#define DEMO_FOG_COLOUR 0xFF283848u
#define DEMO_AMBIENT 0xFF404040u
/* The fog's linear range in view-space depth, as the render states' float
   bits: 5.0 and 11.0. */
#define DEMO_FOG_START_BITS 0x40A00000u
#define DEMO_FOG_END_BITS 0x41300000u
#define DEMO_FOG_START 5.0f
#define DEMO_FOG_END 11.0f

typedef struct {
    float x, y, z, nx, ny, nz, u, v;
} DemoLitVertex; /* DEMO_FVF_XYZ | DEMO_FVF_NORMAL | DEMO_FVF_TEX1 */

typedef struct {
    float x, y, z;
    unsigned int colour;
    float u, v;
} DemoColourVertex; /* DEMO_FVF_XYZ | DEMO_FVF_DIFFUSE | DEMO_FVF_TEX1 */

typedef struct {
    float x, y, z, rhw;
    unsigned int colour;
} DemoScreenVertex; /* DEMO_FVF_XYZRHW | DEMO_FVF_DIFFUSE */

typedef struct {
    float m[4][4]; /* rows; a point is a row vector on the left */
} DemoMatrix;

/* One state a pass sets: a render state, a state of texture stage 0 or a
   state of sampler 0. */
enum { DEMO_RENDER_STATE, DEMO_STAGE_STATE, DEMO_SAMPLER_STATE };
typedef struct {
    int kind;
    unsigned int state, value;
} DemoState;

/* Every pass sets all the states it depends on, so that none leaks into
   the next. */
static const DemoState kDemoCubeStates[] = {
    {DEMO_RENDER_STATE, DEMO_RS_ZENABLE, 1},
    {DEMO_RENDER_STATE, DEMO_RS_ZWRITEENABLE, 1},
    {DEMO_RENDER_STATE, DEMO_RS_CULLMODE, DEMO_CULL_NONE},
    {DEMO_RENDER_STATE, DEMO_RS_ALPHABLENDENABLE, 0},
    {DEMO_RENDER_STATE, DEMO_RS_LIGHTING, 1},
    {DEMO_RENDER_STATE, DEMO_RS_COLORVERTEX, 0},
    {DEMO_RENDER_STATE, DEMO_RS_AMBIENT, DEMO_AMBIENT},
    {DEMO_RENDER_STATE, DEMO_RS_FOGENABLE, 1},
    {DEMO_RENDER_STATE, DEMO_RS_FOGCOLOR, DEMO_FOG_COLOUR},
    {DEMO_RENDER_STATE, DEMO_RS_FOGTABLEMODE, DEMO_FOG_NONE},
    {DEMO_RENDER_STATE, DEMO_RS_FOGVERTEXMODE, DEMO_FOG_LINEAR},
    {DEMO_RENDER_STATE, DEMO_RS_FOGSTART, DEMO_FOG_START_BITS},
    {DEMO_RENDER_STATE, DEMO_RS_FOGEND, DEMO_FOG_END_BITS},
    {DEMO_STAGE_STATE, DEMO_TSS_COLOROP, DEMO_TOP_MODULATE},
    {DEMO_STAGE_STATE, DEMO_TSS_COLORARG1, DEMO_TA_TEXTURE},
    {DEMO_STAGE_STATE, DEMO_TSS_COLORARG2, DEMO_TA_CURRENT},
    {DEMO_STAGE_STATE, DEMO_TSS_ALPHAOP, DEMO_TOP_SELECTARG1},
    {DEMO_STAGE_STATE, DEMO_TSS_ALPHAARG1, DEMO_TA_TEXTURE},
    {DEMO_SAMPLER_STATE, DEMO_SAMP_ADDRESSU, DEMO_TADDRESS_WRAP},
    {DEMO_SAMPLER_STATE, DEMO_SAMP_ADDRESSV, DEMO_TADDRESS_WRAP},
    {DEMO_SAMPLER_STATE, DEMO_SAMP_MAGFILTER, DEMO_TEXF_LINEAR},
    {DEMO_SAMPLER_STATE, DEMO_SAMP_MINFILTER, DEMO_TEXF_LINEAR},
    {DEMO_SAMPLER_STATE, DEMO_SAMP_MIPFILTER, DEMO_TEXF_POINT},
};

/* The shaders draw the pyramid: no fog (it would apply after the pixel
   shader), same sampler states as the cube. */
static const DemoState kDemoPyramidStates[] = {
    {DEMO_RENDER_STATE, DEMO_RS_ZENABLE, 1},
    {DEMO_RENDER_STATE, DEMO_RS_ZWRITEENABLE, 1},
    {DEMO_RENDER_STATE, DEMO_RS_CULLMODE, DEMO_CULL_NONE},
    {DEMO_RENDER_STATE, DEMO_RS_ALPHABLENDENABLE, 0},
    {DEMO_RENDER_STATE, DEMO_RS_FOGENABLE, 0},
};

static const DemoState kDemoOverlayStates[] = {
    {DEMO_RENDER_STATE, DEMO_RS_ZENABLE, 0},
    {DEMO_RENDER_STATE, DEMO_RS_CULLMODE, DEMO_CULL_NONE},
    {DEMO_RENDER_STATE, DEMO_RS_LIGHTING, 0},
    {DEMO_RENDER_STATE, DEMO_RS_FOGENABLE, 0},
    {DEMO_RENDER_STATE, DEMO_RS_ALPHABLENDENABLE, 1},
    {DEMO_RENDER_STATE, DEMO_RS_SRCBLEND, DEMO_BLEND_SRCALPHA},
    {DEMO_RENDER_STATE, DEMO_RS_DESTBLEND, DEMO_BLEND_INVSRCALPHA},
    {DEMO_STAGE_STATE, DEMO_TSS_COLOROP, DEMO_TOP_SELECTARG1},
    {DEMO_STAGE_STATE, DEMO_TSS_COLORARG1, DEMO_TA_DIFFUSE},
    {DEMO_STAGE_STATE, DEMO_TSS_ALPHAOP, DEMO_TOP_SELECTARG1},
    {DEMO_STAGE_STATE, DEMO_TSS_ALPHAARG1, DEMO_TA_DIFFUSE},
};

#define DEMO_STATE_COUNT(table) ((int)(sizeof(table) / sizeof((table)[0])))

/* The light: white, shining along a unit direction; the material takes
   the light's diffuse and the ambient level at full. */
static const float kDemoLightDirection[3] = {0.36f, -0.48f, 0.8f};
static const float kDemoLightDiffuse[4] = {1.0f, 1.0f, 1.0f, 1.0f};
static const float kDemoMaterialDiffuse[4] = {1.0f, 1.0f, 1.0f, 1.0f};
static const float kDemoMaterialAmbient[4] = {1.0f, 1.0f, 1.0f, 1.0f};

/* The overlay's colour: a pale yellow at half coverage. */
#define DEMO_OVERLAY_COLOUR 0x80F0E8C0u
/* Its bar's pixels: columns 16 to 16 + width - 1, rows 200 to 223. */
enum { DEMO_OVERLAY_LEFT = 16, DEMO_OVERLAY_TOP = 200, DEMO_OVERLAY_HEIGHT = 24, DEMO_OVERLAY_MAX_WIDTH = 288 };

static inline unsigned int DemoScene_OverlayWidth(unsigned int frame)
{
    return DEMO_OVERLAY_MAX_WIDTH * (frame % 60 + 1) / 60;
}

/* sin(x) for |x| <= pi, by odd powers after folding into [-pi/2, pi/2]. */
static inline float DemoScene_Sine(float x)
{
    const float pi = 3.14159265f;
    if (x > pi / 2)
        x = pi - x;
    else if (x < -pi / 2)
        x = -pi - x;
    float x2 = x * x;
    return x * (1.0f - x2 / 6.0f * (1.0f - x2 / 20.0f * (1.0f - x2 / 42.0f * (1.0f - x2 / 72.0f *
                                                                                   (1.0f - x2 / 110.0f)))));
}

/* Sine and cosine of a whole number of degrees, exact in its argument for
   any frame number. */
static inline void DemoScene_SinCos(unsigned int degrees, float *sine, float *cosine)
{
    const float radian = 3.14159265f / 180.0f;
    int s = (int)(degrees % 360u), c = (int)((degrees + 90u) % 360u);
    *sine = DemoScene_Sine((float)(s > 180 ? s - 360 : s) * radian);
    *cosine = DemoScene_Sine((float)(c > 180 ? c - 360 : c) * radian);
}

static inline DemoMatrix DemoScene_Identity(void)
{
    DemoMatrix m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m.m[r][c] = r == c ? 1.0f : 0.0f;
    return m;
}

static inline DemoMatrix DemoScene_Multiply(const DemoMatrix *a, const DemoMatrix *b)
{
    DemoMatrix m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m.m[r][c] = a->m[r][0] * b->m[0][c] + a->m[r][1] * b->m[1][c] + a->m[r][2] * b->m[2][c] +
                        a->m[r][3] * b->m[3][c];
    return m;
}

/* A turn about the y axis by `yaw` degrees, then about the x axis by
   `pitch`, then a move to (x, y, z). */
static inline DemoMatrix DemoScene_World(unsigned int yaw, unsigned int pitch, float x, float y, float z)
{
    float sy, cy, sp, cp;
    DemoScene_SinCos(yaw, &sy, &cy);
    DemoScene_SinCos(pitch, &sp, &cp);
    DemoMatrix turnY = DemoScene_Identity(), turnX = DemoScene_Identity();
    turnY.m[0][0] = cy;
    turnY.m[0][2] = -sy;
    turnY.m[2][0] = sy;
    turnY.m[2][2] = cy;
    turnX.m[1][1] = cp;
    turnX.m[1][2] = sp;
    turnX.m[2][1] = -sp;
    turnX.m[2][2] = cp;
    DemoMatrix m = DemoScene_Multiply(&turnY, &turnX);
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

/* The camera sits at the origin looking along +z (the view is the
   identity); the projection is a left-handed perspective of 60 degrees
   vertically at 4:3, depth 1 to 20. */
static inline DemoMatrix DemoScene_Projection(void)
{
    const float yScale = 1.7320508f, xScale = yScale * 3.0f / 4.0f, zNear = 1.0f, zFar = 20.0f;
    DemoMatrix m = DemoScene_Identity();
    m.m[0][0] = xScale;
    m.m[1][1] = yScale;
    m.m[2][2] = zFar / (zFar - zNear);
    m.m[2][3] = 1.0f;
    m.m[3][2] = -zNear * zFar / (zFar - zNear);
    m.m[3][3] = 0.0f;
    return m;
}

typedef struct {
    DemoMatrix view, projection, cubeWorld;
    /* The pyramid's vertex shader constants: c0-c3 its world, view and
       projection product as columns (for m4x4), c4 the texture scroll. */
    float vertexConstants[5][4];
    /* The pixel shader's c0: the tint. */
    float pixelConstants[1][4];
    DemoScreenVertex overlay[DEMO_OVERLAY_VERTICES];
} DemoFrame;

/* Everything that moves, from the frame number alone: the cube turns 3
   degrees a frame about y and 2 about x and swings in depth between 5 and
   9 (into the fog); the pyramid turns the other way, its texture scrolls
   and its tint pulses; the overlay bar grows and starts again every 60
   frames. */
static inline void DemoScene_Frame(unsigned int frame, DemoFrame *out)
{
    float swing, unused;
    DemoScene_SinCos(frame * 4u, &swing, &unused);
    out->view = DemoScene_Identity();
    out->projection = DemoScene_Projection();
    out->cubeWorld = DemoScene_World(frame * 3u, frame * 2u, -1.3f, 0.0f, 7.0f + 2.0f * swing);

    DemoMatrix pyramid = DemoScene_World(360u - (frame * 5u) % 360u, 15u, 1.5f, 0.0f, 6.5f);
    DemoMatrix viewed = DemoScene_Multiply(&pyramid, &out->view);
    DemoMatrix whole = DemoScene_Multiply(&viewed, &out->projection);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            out->vertexConstants[c][r] = whole.m[r][c];
    out->vertexConstants[4][0] = (float)(frame % 64u) / 64.0f;
    out->vertexConstants[4][1] = 0.0f;
    out->vertexConstants[4][2] = 0.0f;
    out->vertexConstants[4][3] = 0.0f;

    float pulse;
    DemoScene_SinCos(frame * 6u, &pulse, &unused);
    out->pixelConstants[0][0] = 1.0f;
    out->pixelConstants[0][1] = 0.75f + 0.25f * pulse;
    out->pixelConstants[0][2] = 0.75f - 0.25f * pulse;
    out->pixelConstants[0][3] = 1.0f;

    /* Corners at pixel edges, so that the bar covers whole pixels. */
    float left = (float)DEMO_OVERLAY_LEFT - 0.5f, top = (float)DEMO_OVERLAY_TOP - 0.5f;
    float right = left + (float)DemoScene_OverlayWidth(frame), bottom = top + (float)DEMO_OVERLAY_HEIGHT;
    DemoScreenVertex corners[DEMO_OVERLAY_VERTICES] = {{left, top, 0.0f, 1.0f, DEMO_OVERLAY_COLOUR},
                                                       {right, top, 0.0f, 1.0f, DEMO_OVERLAY_COLOUR},
                                                       {left, bottom, 0.0f, 1.0f, DEMO_OVERLAY_COLOUR},
                                                       {right, bottom, 0.0f, 1.0f, DEMO_OVERLAY_COLOUR}};
    for (int i = 0; i < DEMO_OVERLAY_VERTICES; ++i)
        out->overlay[i] = corners[i];
}

/* The cube of half-size 1 about its centre: four vertices a face with the
   face's normal and the texture's corners, two triangles a face. */
static inline void DemoScene_Cube(DemoLitVertex *vertices, unsigned short *indices)
{
    for (int face = 0; face < 6; ++face) {
        int axis = face / 2;
        float sign = (face & 1) ? -1.0f : 1.0f;
        for (int corner = 0; corner < 4; ++corner) {
            float p[3], n[3] = {0.0f, 0.0f, 0.0f};
            p[axis] = sign;
            p[(axis + 1) % 3] = (corner & 1) ? 1.0f : -1.0f;
            p[(axis + 2) % 3] = (corner & 2) ? 1.0f : -1.0f;
            n[axis] = sign;
            DemoLitVertex v = {p[0], p[1], p[2], n[0], n[1], n[2], (float)(corner & 1), (float)(corner >> 1)};
            vertices[face * 4 + corner] = v;
        }
        static const unsigned short order[6] = {0, 1, 2, 2, 1, 3};
        for (int k = 0; k < 6; ++k)
            indices[face * 6 + k] = (unsigned short)(face * 4 + order[k]);
    }
}

/* A square pyramid: apex up, base 1.8 wide; each side in its own colour,
   the base grey; the texture once across each face. */
static inline void DemoScene_Pyramid(DemoColourVertex *vertices)
{
    static const float base[4][2] = {{-0.9f, -0.9f}, {0.9f, -0.9f}, {0.9f, 0.9f}, {-0.9f, 0.9f}};
    static const unsigned int sides[4] = {0xFFFF6060u, 0xFF60FF60u, 0xFF6080FFu, 0xFFFFFF60u};
    const float apexY = 1.1f, baseY = -0.7f;
    int at = 0;
    for (int side = 0; side < 4; ++side) {
        const float *a = base[side], *b = base[(side + 1) % 4];
        DemoColourVertex face[3] = {{a[0], baseY, a[1], sides[side], 0.0f, 1.0f},
                                    {0.0f, apexY, 0.0f, sides[side], 0.5f, 0.0f},
                                    {b[0], baseY, b[1], sides[side], 1.0f, 1.0f}};
        for (int k = 0; k < 3; ++k)
            vertices[at++] = face[k];
    }
    static const int bottom[6] = {0, 1, 2, 0, 2, 3};
    for (int k = 0; k < 6; ++k) {
        const float *p = base[bottom[k]];
        DemoColourVertex v = {p[0], baseY, p[1], 0xFFA0A0A0u, p[0] > 0 ? 1.0f : 0.0f, p[1] > 0 ? 1.0f : 0.0f};
        vertices[at++] = v;
    }
}

/* The texture's texel (A8R8G8B8) at (x, y) of a level: a checker of 8 x 8
   blocks of two colours with a dark frame; each smaller level the box
   filter of the one above, so the blocks shrink with the level and the
   levels whose blocks would be under a texel hold their mean. */
static inline unsigned int DemoScene_Texel(int level, int x, int y)
{
    const unsigned int light = 0xFFE8C878u, dark = 0xFF8C3C28u, frame = 0xFF201810u;
    int size = DEMO_TEXTURE_SIZE >> level;
    int block = 8 >> level;
    if (level == 0 && (x == 0 || y == 0 || x == size - 1 || y == size - 1))
        return frame;
    if (block >= 1)
        return (((x / block) + (y / block)) & 1) ? dark : light;
    /* Blocks under a texel: the two colours' mean, the frame's share left
       out (it is one texel in 64 a side). */
    return 0xFF000000u | ((((light >> 16) & 255) + ((dark >> 16) & 255)) / 2) << 16 |
           ((((light >> 8) & 255) + ((dark >> 8) & 255)) / 2) << 8 | (((light & 255) + (dark & 255)) / 2);
}

#endif
