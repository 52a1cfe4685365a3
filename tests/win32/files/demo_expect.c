/* What the demo's frames should hold, worked out from its scene
   (tests/win32/d3d9/demo_scene.h) for demo_frames.py: for each frame
   number asked, the screen positions of the cube's eight corners and the
   pyramid's five, whose convex hulls the two objects cover, and the
   overlay bar's width; first the fog and overlay colours. Screen
   positions are in pixels from the top-left corner of the back buffer, a
   pixel's centre half a pixel in. Usage: demo_expect FRAME... */
#include "demo_scene.h"

#include <stdio.h>
#include <stdlib.h>

static void Project(const DemoMatrix *whole, float x, float y, float z)
{
    float clip[4];
    for (int c = 0; c < 4; ++c)
        clip[c] = x * whole->m[0][c] + y * whole->m[1][c] + z * whole->m[2][c] + whole->m[3][c];
    printf(" %.4f %.4f", (clip[0] / clip[3] + 1.0f) * 0.5f * (float)DEMO_WIDTH,
           (1.0f - clip[1] / clip[3]) * 0.5f * (float)DEMO_HEIGHT);
}

int main(int argc, char **argv)
{
    printf("fog %u %u %u\n", (DEMO_FOG_COLOUR >> 16) & 255, (DEMO_FOG_COLOUR >> 8) & 255, DEMO_FOG_COLOUR & 255);
    printf("overlay %u %u %u %u\n", (DEMO_OVERLAY_COLOUR >> 16) & 255, (DEMO_OVERLAY_COLOUR >> 8) & 255,
           DEMO_OVERLAY_COLOUR & 255, DEMO_OVERLAY_COLOUR >> 24);
    printf("bar %d %d %d\n", DEMO_OVERLAY_LEFT, DEMO_OVERLAY_TOP, DEMO_OVERLAY_HEIGHT);
    DemoLitVertex cube[DEMO_CUBE_VERTICES];
    unsigned short indices[DEMO_CUBE_INDICES];
    DemoColourVertex pyramid[DEMO_PYRAMID_VERTICES];
    DemoScene_Cube(cube, indices);
    DemoScene_Pyramid(pyramid);
    for (int i = 1; i < argc; ++i) {
        unsigned frame = (unsigned)strtoul(argv[i], NULL, 10);
        DemoFrame f;
        DemoScene_Frame(frame, &f);
        DemoMatrix viewed = DemoScene_Multiply(&f.cubeWorld, &f.view);
        DemoMatrix whole = DemoScene_Multiply(&viewed, &f.projection);
        printf("frame %u width %u\ncube", frame, DemoScene_OverlayWidth(frame));
        /* Every vertex: the hull of all of them is the silhouette. */
        for (int v = 0; v < DEMO_CUBE_VERTICES; ++v)
            Project(&whole, cube[v].x, cube[v].y, cube[v].z);
        printf("\npyramid");
        DemoMatrix columns;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                columns.m[r][c] = f.vertexConstants[c][r];
        for (int v = 0; v < DEMO_PYRAMID_VERTICES; ++v)
            Project(&columns, pyramid[v].x, pyramid[v].y, pyramid[v].z);
        printf("\n");
    }
    return 0;
}
