/* What GLU hands the game's callbacks lies in the game's memory (below
   2 GB) and holds the right values: the tessellator's combine callback gets
   the crossing's coordinates, the four vertices' data and weights, and a
   place for its new vertex, which comes back through the vertex callback;
   the NURBS tessellator's vertex callback gets points on the curve, with
   and without the renderer's data. No OpenGL context is needed: every
   callback is the game's. */
#include "gltest.h"

#ifndef GLU_NURBS_MODE
/* These GLU 1.3 tokens are defined here only when the headers lack them. */
#define GLU_NURBS_MODE 100160
#endif
#ifndef GLU_NURBS_TESSELLATOR
#define GLU_NURBS_TESSELLATOR 100161
#endif
#ifndef GLU_NURBS_BEGIN
#define GLU_NURBS_BEGIN 100164
#endif
#ifndef GLU_NURBS_VERTEX
#define GLU_NURBS_VERTEX 100165
#endif
#ifndef GLU_NURBS_END
#define GLU_NURBS_END 100169
#endif
#ifndef GLU_NURBS_VERTEX_DATA
#define GLU_NURBS_VERTEX_DATA 100171
#endif

/* This is the generic type that gluTessCallback and gluNurbsCallback take. Each callback below is
   cast to it through void *. */
typedef void(CALLBACK *GluCallback)(void);

static int Low(const void *pointer)
{
    /* The pointer is cut to 32 bits and compared with 2 GB. Unlike gltest_below_2gb, this also
       counts NULL as low. */
    return (DWORD)(UINT_PTR)pointer < 0x80000000u;
}

static int Near(double a, double b)
{
    /* The tolerance is 1e-5 either way, which also covers the float weights and the float NURBS
       points. */
    double d = a - b;
    return d < 1e-5 && d > -1e-5;
}

/* --- The tessellator ------------------------------------------------------------------ */

/* A bow tie: its two edges cross at (1, 1). */
static GLdouble gBowTie[4][3] = {{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {0, 2, 0}};
/* The vertex that combine hands back. TessVertex recognises it by its address, so a single static
   is enough for the bow tie's one crossing. */
static GLdouble gMade[3] = {-1, -1, -1};
static int gCombines, gCombineLow, gCombineRight, gMadeVertexSeen, gTessVertices, gTessErrors;
/* Only the address of gPolygonData matters. It goes into gluTessBeginPolygon and must come back in
   the combine-data callback. */
static int gPolygonData = 7;
static int gCombineDataRight;

static void WINAPI TessBegin(GLenum type)
{
    (void)type;
}

static void WINAPI TessVertex(void *data)
{
    ++gTessVertices;
    /* This counts how often the vertex combine made is emitted. */
    if (data == gMade)
        ++gMadeVertexSeen;
}

static void WINAPI TessEnd(void)
{
}

static void WINAPI TessError(GLenum error)
{
    (void)error;
    ++gTessErrors;
}

/* The edges (0,0)-(2,2) and (2,0)-(0,2) cross at (1, 1, 0). Each weight that is not zero must
   belong to one of the bow tie's own vertex pointers, and the weights must add up to 1. At the
   midpoint of both edges, a weight of 0.25 on each of the four ends would pass. The data behind a
   zero weight is not checked. */
static int CombineRight(const GLdouble coords[3], void *data[4], const GLfloat weight[4])
{
    if (!Near(coords[0], 1) || !Near(coords[1], 1) || !Near(coords[2], 0))
        return 0;
    float sum = 0;
    for (int i = 0; i < 4; ++i) {
        sum += weight[i];
        int ours = 0;
        for (int v = 0; v < 4; ++v)
            ours |= data[i] == gBowTie[v];
        if (weight[i] != 0 && !ours)
            return 0;
    }
    return Near(sum, 1);
}

static void WINAPI TessCombine(GLdouble coords[3], void *data[4], GLfloat weight[4], void **out)
{
    ++gCombines;
    /* The low flag covers the four pointers GLU passed. CombineRight reads through them only when
       all four are low. */
    gCombineLow = Low(coords) && Low(data) && Low(weight) && Low(out);
    gCombineRight = gCombineLow && CombineRight(coords, data, weight);
    gMade[0] = coords[0];
    gMade[1] = coords[1];
    gMade[2] = coords[2];
    *out = gMade;
}

/* The data variant gets the polygon data as a fifth argument. It reuses TessCombine for every
   other check. */
static void WINAPI TessCombineData(GLdouble coords[3], void *data[4], GLfloat weight[4], void **out,
                                   void *polygon)
{
    TessCombine(coords, data, weight, out);
    gCombineDataRight = polygon == &gPolygonData;
}

static void Tessellate(int withData)
{
    /* The counters are reset so the checks after each run see only that run's calls. */
    gCombines = gCombineLow = gCombineRight = gMadeVertexSeen = gTessVertices = gTessErrors = 0;
    gCombineDataRight = 0;
    GLUtesselator *tess = gluNewTess();
    CHECK(tess != NULL, "tess-made");
    if (!tess)
        return;
    gluTessCallback(tess, GLU_TESS_BEGIN, (GluCallback)(void *)TessBegin);
    gluTessCallback(tess, GLU_TESS_VERTEX, (GluCallback)(void *)TessVertex);
    gluTessCallback(tess, GLU_TESS_END, (GluCallback)(void *)TessEnd);
    gluTessCallback(tess, GLU_TESS_ERROR, (GluCallback)(void *)TessError);
    /* Only one combine callback is registered per run, so each run tests exactly one of the two. */
    if (withData)
        gluTessCallback(tess, GLU_TESS_COMBINE_DATA, (GluCallback)(void *)TessCombineData);
    else
        gluTessCallback(tess, GLU_TESS_COMBINE, (GluCallback)(void *)TessCombine);
    /* &gPolygonData is passed in both runs, but only the data variant receives it back. */
    gluTessBeginPolygon(tess, &gPolygonData);
    gluTessBeginContour(tess);
    /* The contour's edges make two triangles meeting at (1, 1): (1,1), (2,2), (2,0) and (1,1),
       (0,2), (0,0). That gives the six or more vertices entry checks for. */
    for (int i = 0; i < 4; ++i)
        gluTessVertex(tess, gBowTie[i], gBowTie[i]);
    gluTessEndContour(tess);
    gluTessEndPolygon(tess);
    gluDeleteTess(tess);
}

/* --- The NURBS tessellator ------------------------------------------------------------ */

static int gNurbsVertices, gNurbsLow, gNurbsOnCurve, gNurbsDataRight;
/* Its address is set as the renderer's data through gluNurbsCallbackData and must come back in
   NurbsVertexData. */
static int gRendererData = 9;

/* The flags start at 1 and are only ever cleared, so they stay 1 only if every point passes. A
   point above 2 GB is counted but not read. */
static void NurbsPoint(const GLfloat *vertex)
{
    ++gNurbsVertices;
    if (!Low(vertex)) {
        gNurbsLow = 0;
        return;
    }
    /* The line from (0, 0, 0) to (2, 2, 0). */
    if (!Near(vertex[0], vertex[1]) || !Near(vertex[2], 0) || vertex[0] < -1e-5 || vertex[0] > 2 + 1e-5)
        gNurbsOnCurve = 0;
}

static void WINAPI NurbsVertex(GLfloat *vertex)
{
    NurbsPoint(vertex);
}

static void WINAPI NurbsVertexData(GLfloat *vertex, void *data)
{
    NurbsPoint(vertex);
    if (data != &gRendererData)
        gNurbsDataRight = 0;
}

static void WINAPI NurbsBegin(GLenum type)
{
    (void)type;
}

static void WINAPI NurbsEnd(void)
{
}

static void Curve(int withData)
{
    gNurbsVertices = 0;
    gNurbsLow = gNurbsOnCurve = gNurbsDataRight = 1;
    GLUnurbs *nurbs = gluNewNurbsRenderer();
    CHECK(nurbs != NULL, "nurbs-made");
    if (!nurbs)
        return;
    /* There is no GL context here, so GLU cannot fetch its matrices and viewport from GL. Auto
       loading is turned off before these are loaded by hand. */
    static GLfloat identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    static GLint viewport[4] = {0, 0, 100, 100};
    /* In tessellator mode GLU hands the points to the callbacks instead of issuing GL calls. */
    gluNurbsProperty(nurbs, GLU_NURBS_MODE, GLU_NURBS_TESSELLATOR);
    gluNurbsProperty(nurbs, GLU_AUTO_LOAD_MATRIX, GL_FALSE);
    gluLoadSamplingMatrices(nurbs, identity, identity, viewport);
    /* Domain distance sampling with a U step of 4 asks for four steps per unit of the parameter,
       and the parameter runs from 0 to 1 here. */
    gluNurbsProperty(nurbs, GLU_SAMPLING_METHOD, GLU_DOMAIN_DISTANCE);
    gluNurbsProperty(nurbs, GLU_U_STEP, 4);
    gluNurbsCallback(nurbs, GLU_NURBS_BEGIN, (GluCallback)(void *)NurbsBegin);
    gluNurbsCallback(nurbs, GLU_NURBS_END, (GluCallback)(void *)NurbsEnd);
    if (withData) {
        gluNurbsCallback(nurbs, GLU_NURBS_VERTEX_DATA, (GluCallback)(void *)NurbsVertexData);
        /* A GLU 1.3 entry Windows' import library lacks: found by name. */
        typedef void(APIENTRY * CallbackData)(GLUnurbs *, void *);
        /* glu32.dll is already loaded because the program imports its other functions. */
        CallbackData callbackData = (CallbackData)(void *)GetProcAddress(GetModuleHandleA("glu32.dll"),
                                                                          "gluNurbsCallbackData");
        CHECK(callbackData != NULL, "nurbs-callback-data-entry");
        if (callbackData)
            callbackData(nurbs, &gRendererData);
    } else {
        gluNurbsCallback(nurbs, GLU_NURBS_VERTEX, (GluCallback)(void *)NurbsVertex);
    }
    /* Four knots for two control points give order 2, a linear curve. It is the straight line from
       (0,0,0) to (2,2,0) that NurbsPoint checks. The stride is 3 floats per point. */
    static GLfloat knots[4] = {0, 0, 1, 1};
    static GLfloat points[2][3] = {{0, 0, 0}, {2, 2, 0}};
    gluBeginCurve(nurbs);
    gluNurbsCurve(nurbs, 4, knots, 3, &points[0][0], 2, GL_MAP1_VERTEX_3);
    gluEndCurve(nurbs);
    gluDeleteNurbsRenderer(nurbs);
}

void entry(void)
{
    Tessellate(0);
    CHECK_EQ(gCombines, 1, "combine-called-once");
    CHECK(gCombineLow, "combine-pointers-below-2gb");
    CHECK(gCombineRight, "combine-coordinates-data-and-weights");
    CHECK(gMadeVertexSeen > 0, "combine-vertex-reaches-the-vertex-callback");
    CHECK(gTessErrors == 0 && gTessVertices >= 6, "tess-two-triangles");

    Tessellate(1);
    CHECK_EQ(gCombines, 1, "combine-data-called-once");
    CHECK(gCombineLow && gCombineRight, "combine-data-pointers-and-values");
    CHECK(gCombineDataRight, "combine-data-polygon-data");
    CHECK(gMadeVertexSeen > 0, "combine-data-vertex-reaches-the-vertex-callback");

    Curve(0);
    CHECK(gNurbsVertices >= 2, "nurbs-vertices");
    CHECK(gNurbsLow, "nurbs-vertex-below-2gb");
    CHECK(gNurbsOnCurve, "nurbs-vertex-on-the-curve");

    Curve(1);
    CHECK(gNurbsVertices >= 2, "nurbs-data-vertices");
    CHECK(gNurbsLow && gNurbsOnCurve, "nurbs-data-vertex-below-2gb-on-the-curve");
    CHECK(gNurbsDataRight, "nurbs-data-renderer-data");
    qintest_finish();
}
