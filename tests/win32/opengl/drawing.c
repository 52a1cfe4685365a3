/* Draws the frames drawing_check.py works out for itself, presenting each
   with SwapBuffers (the runtime captures them): a clear, flat triangles
   from glBegin, a texture built with gluBuild2DMipmaps, a GLU sphere, a
   concave self-intersecting star tessellated through stdcall callbacks,
   and text from wglUseFontBitmapsA lists. The text's box goes to the log
   as "textbox LEFT BOTTOM RIGHT TOP" for the checker. */
#include "gltest.h"

#define WIDTH 160
#define HEIGHT 120

static HDC gDC;

/* The window's coordinates in pixels, origin at the bottom left. */
static void pixel_projection(void)
{
    /* The ortho box matches the viewport one to one, so every vertex below is in window pixels
       with the origin at the bottom left. Depth runs from -100 to 100, which keeps the whole
       sphere of radius 40 drawn at z 0. */
    glViewport(0, 0, WIDTH, HEIGHT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, WIDTH, 0, HEIGHT, -100, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

static void present(void)
{
    /* Every frame ends here. CHECK logs "swap" when SwapBuffers fails. */
    CHECK(SwapBuffers(gDC), "swap");
}

static void frame_clear(void)
{
    glClearColor(0.2f, 0.4f, 0.6f, 1);
    /* The depth buffer is cleared too, though entry turns the depth test off before any frame is
       drawn. */
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    present();
}

static void frame_triangles(void)
{
    /* Black stays the clear colour for every later frame, because none of them sets another. */
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    /* With the flat shading entry selects, each triangle takes the colour of its last vertex. Here
       all three vertices of a triangle share one colour anyway. */
    glBegin(GL_TRIANGLES);
    glColor3ub(255, 0, 0);
    glVertex2i(10, 10);
    glVertex2i(70, 10);
    glVertex2i(10, 100);
    glColor3ub(0, 255, 0);
    glVertex2i(150, 110);
    glVertex2i(90, 110);
    glVertex2i(150, 20);
    glEnd();
    present();
}

/* An 8 x 8 texture of four 4 x 4 blocks (red, green / blue, white from the
   bottom), drawn 64 x 64 at (48, 28) with nearest sampling. */
static void frame_texture(void)
{
    /* A texel's colour index is (y / 4) * 2 + x / 4, the block row then the block column. For x 5,
       y 2 that is 0 * 2 + 1, green; for x 2, y 6 it is 1 * 2 + 0, blue. Row 0 of the array is
       texture row t = 0, the bottom. */
    static const BYTE colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    BYTE texels[8 * 8 * 3];
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            for (int c = 0; c < 3; ++c)
                texels[(y * 8 + x) * 3 + c] = colours[(y / 4) * 2 + x / 4][c];
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    /* The rows are read as the loop wrote them, with no padding between them. */
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    /* gluBuild2DMipmaps returns 0 on success. From the 8 x 8 base it builds the levels down to 1 x
       1. */
    CHECK(gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGB, 8, 8, GL_RGB, GL_UNSIGNED_BYTE, texels) == 0, "build-mipmaps");
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
    GLint levels = 0;
    /* Level 3 of an 8 x 8 base is 8 >> 3 = 1 texel wide. A width of 1 therefore shows the whole
       chain was built, although the variable holds a width, not a count. */
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 3, GL_TEXTURE_WIDTH, &levels);
    CHECK(levels == 1, "mipmap-levels");
    /* REPLACE makes the texel colours ignore the current colour, which is still the green left by
       frame_triangles. */
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glEnable(GL_TEXTURE_2D);
    glClear(GL_COLOR_BUFFER_BIT);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    /* Texture coordinate (0, 0) meets the bottom left corner. The 64 pixel quad spreads 8 texels,
       so each texel covers 8 x 8 pixels and each block 32 x 32. */
    glVertex2i(48, 28);
    glTexCoord2f(1, 0);
    glVertex2i(112, 28);
    glTexCoord2f(1, 1);
    glVertex2i(112, 92);
    glTexCoord2f(0, 1);
    glVertex2i(48, 92);
    glEnd();
    /* Texturing is switched off and the texture deleted before the frames that follow, so the
       sphere and the star draw untextured. */
    glDisable(GL_TEXTURE_2D);
    glDeleteTextures(1, &texture);
    present();
}

/* A white sphere of radius 40 at the window's centre. */
static void frame_sphere(void)
{
    glClear(GL_COLOR_BUFFER_BIT);
    GLUquadric *quadric = gluNewQuadric();
    CHECK(quadric != NULL, "quadric");
    glColor3ub(255, 255, 255);
    /* The translation goes onto the identity modelview that pixel_projection left. The
       glLoadIdentity after the sphere restores it for the later frames. */
    glTranslated(80, 60, 0);
    /* The sphere has 48 slices and 24 stacks. Under flat white colour and no lighting its
       silhouette is a plain disc. */
    gluSphere(quadric, 40, 48, 24);
    glLoadIdentity();
    gluDeleteQuadric(quadric);
    present();
}

/* The tessellator's callbacks, stdcall as a game's are, counting calls. */
static int gBegins, gEnds, gVertices, gCombines, gErrors;
/* The combine callback returns pointers into this ring, and they must stay valid until
   gluTessEndPolygon. The star needs five of them, so the ring never wraps here. */
static GLdouble gCombined[64][3];

/* The primitive type GLU chose is passed straight to glBegin. The counter lets frame_star check
   that begins and ends pair up. */
static void WINAPI tess_begin(GLenum type)
{
    ++gBegins;
    glBegin(type);
}

/* data is the pointer given as the last argument of gluTessVertex, or one that tess_combine
   returned. Both point at three doubles. */
static void WINAPI tess_vertex(void *data)
{
    ++gVertices;
    glVertex3dv((const GLdouble *)data);
}

static void WINAPI tess_end(void)
{
    ++gEnds;
    glEnd();
}

/* This is called once for each edge crossing. Only the position is kept, since the vertices carry
   no colour or other data to blend. */
static void WINAPI tess_combine(GLdouble coords[3], void *data[4], GLfloat weight[4], void **out)
{
    (void)data;
    (void)weight;
    GLdouble *vertex = gCombined[gCombines++ % 64];
    vertex[0] = coords[0];
    vertex[1] = coords[1];
    vertex[2] = coords[2];
    *out = vertex;
}

static void WINAPI tess_error(GLenum error)
{
    (void)error;
    ++gErrors;
}

/* A five-pointed star drawn in one stroke: its edges cross, and the
   odd winding rule leaves the pentagon in its middle empty. */
static void frame_star(void)
{
    /* Visiting the points in this order steps to every second corner of a pentagon. That is why
       the five edges cross five times, as the gCombines check requires. */
    static GLdouble star[5][3] = {
        {80, 110, 0}, {109, 20, 0}, {33, 76, 0}, {127, 76, 0}, {51, 20, 0},
    };
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3ub(255, 255, 0);
    GLUtesselator *tess = gluNewTess();
    /* The cast goes through void * to get from a stdcall function of another signature to the
       generic callback type. GLU calls it with the signature that GLU_TESS_BEGIN implies. */
    gluTessCallback(tess, GLU_TESS_BEGIN, (void (CALLBACK *)(void))(void *)tess_begin);
    gluTessCallback(tess, GLU_TESS_VERTEX, (void (CALLBACK *)(void))(void *)tess_vertex);
    gluTessCallback(tess, GLU_TESS_END, (void (CALLBACK *)(void))(void *)tess_end);
    gluTessCallback(tess, GLU_TESS_COMBINE, (void (CALLBACK *)(void))(void *)tess_combine);
    gluTessCallback(tess, GLU_TESS_ERROR, (void (CALLBACK *)(void))(void *)tess_error);
    /* The inner pentagon is circled twice, giving a winding number of 2, so the odd rule leaves it
       out. */
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
    gluTessBeginPolygon(tess, NULL);
    gluTessBeginContour(tess);
    for (int i = 0; i < 5; ++i)
        gluTessVertex(tess, star[i], star[i]);
    gluTessEndContour(tess);
    gluTessEndPolygon(tess);
    gluDeleteTess(tess);
    /* The counters are never reset, so these checks rely on frame_star running only once, as entry
       does. */
    CHECK(gBegins > 0 && gBegins == gEnds, "tess-begin-end");
    /* The five point triangles, at three vertices each, give the 15 vertices this check requires
       at least. */
    CHECK(gVertices >= 15, "tess-vertices");
    CHECK(gCombines == 5, "tess-combines");
    CHECK(gErrors == 0, "tess-no-error");
    present();
}

static void frame_text(void)
{
    /* A height of -24 asks for a character height of 24 pixels. The font is selected into the GL
       window's DC, so the bitmaps and the metrics come from it. */
    HFONT font = CreateFontA(-24, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
    HGDIOBJ old = SelectObject(gDC, font);
    /* 96 lists hold characters 32 to 127. Character c goes to list base + c - 32, so 'H' (72) is
       base + 40. */
    GLuint base = glGenLists(96);
    CHECK(base && wglUseFontBitmapsA(gDC, 32, 96, base), "font-lists");
    CHECK(glIsList(base + 'H' - 32), "font-list-made");
    SIZE extent = {0, 0};
    TEXTMETRICA metrics;
    memset(&metrics, 0, sizeof metrics);
    /* The extent and the metrics are taken while the font is still selected, before the old object
       comes back. */
    GetTextExtentPoint32A(gDC, "Hello, GL", 9, &extent);
    GetTextMetricsA(gDC, &metrics);
    SelectObject(gDC, old);
    DeleteObject(font);

    glClear(GL_COLOR_BUFFER_BIT);
    glColor3ub(255, 255, 255);
    /* The raster position is the text's baseline origin, which the textbox line below reports as
       its left edge. */
    glRasterPos2i(20, 50);
    /* With the list base at base - 32, each byte c of the string calls list base - 32 + c,
       matching the numbering wglUseFontBitmapsA used. */
    glListBase(base - 32);
    glCallLists(9, GL_UNSIGNED_BYTE, "Hello, GL");
    glDeleteLists(base, 96);
    char line[96];
    char *at = gltest_append(line, "textbox ");
    at = gltest_append_number(at, 20);
    at = gltest_append(at, " ");
    /* The box's bottom is the baseline minus the descent and its top the baseline plus the ascent.
       With an ascent of 22 and a descent of 5, the line would read "textbox 20 45 20+cx 72". */
    at = gltest_append_number(at, 50 - metrics.tmDescent);
    at = gltest_append(at, " ");
    at = gltest_append_number(at, 20 + extent.cx);
    at = gltest_append(at, " ");
    at = gltest_append_number(at, 50 + metrics.tmAscent);
    gltest_append(at, "\n");
    qintest_write(line);
    /* The box is logged before this check, so the checker gets it even when the check fails. */
    CHECK(extent.cx > 40 && metrics.tmAscent > 10, "text-extent");
    present();
}

static void check_swap_interval(void)
{
    typedef BOOL(WINAPI * SwapInterval)(int);
    typedef int(WINAPI * GetSwapInterval)(void);
    /* Both functions are looked up by name as WGL extension functions, which needs the current
       context entry made. */
    SwapInterval set = (SwapInterval)(void *)wglGetProcAddress("wglSwapIntervalEXT");
    GetSwapInterval get = (GetSwapInterval)(void *)wglGetProcAddress("wglGetSwapIntervalEXT");
    CHECK(set && get, "swap-interval-functions");
    if (!set || !get)
        return;
    CHECK(set(0) && get() == 0, "swap-interval-0");
    CHECK(set(1) && get() == 1, "swap-interval-1");
    SetLastError(0);
    /* The last error is cleared first so that only this call can set ERROR_INVALID_DATA. The
       rejected -1 must leave the interval at 1. */
    CHECK(!set(-1) && GetLastError() == ERROR_INVALID_DATA && get() == 1, "swap-interval-negative");
    /* An interval of 0 stops the later SwapBuffers calls from waiting for vertical sync. */
    CHECK(set(0), "swap-interval-back-to-0");
}

void entry(void)
{
    /* The order is required: the DC needs its pixel format before a context can be made, and the
       context must be current before any GL or wglGetProcAddress call. */
    HWND window = gltest_window(WIDTH, HEIGHT);
    gDC = gltest_dc(window);
    HGLRC context = gltest_context(gDC);
    check_swap_interval();
    pixel_projection();
    glDisable(GL_DEPTH_TEST);
    glShadeModel(GL_FLAT);
    frame_clear();
    frame_triangles();
    frame_texture();
    frame_sphere();
    frame_star();
    frame_text();
    /* The context is released from the thread before it is deleted. */
    wglMakeCurrent(NULL, NULL);
    wglDeleteContext(context);
    qintest_finish();
}
