/* One DirectDraw object, one surface, several interfaces: every pair of
   the object's interfaces (IDirectDraw, 2, 4, 7) and of a surface's
   (IDirectDrawSurface, 2, 3, 4, 7), one reached from the other, share one
   count and one IUnknown, and go in either order of release (the log read
   after the run holds no release or reference of a dead count, each case
   named before it runs). Each interface answers in its own records: the
   older surfaces' caps are one word, the newer ones' four, whichever was
   asked for first; the older interfaces hand out older surfaces. */
#include "ddrawtest.h"

typedef struct {
    const IID *iid;
    const char *name;
} Face;

static const Face kObjectFaces[] = {
    {&IID_IDirectDraw, "dd1"},
    {&IID_IDirectDraw2, "dd2"},
    {&IID_IDirectDraw4, "dd4"},
    {&IID_IDirectDraw7, "dd7"},
};

static const Face kSurfaceFaces[] = {
    {&IID_IDirectDrawSurface, "dds1"},  {&IID_IDirectDrawSurface2, "dds2"}, {&IID_IDirectDrawSurface3, "dds3"},
    {&IID_IDirectDrawSurface4, "dds4"}, {&IID_IDirectDrawSurface7, "dds7"},
};

#define COUNT(table) ((int)(sizeof table / sizeof table[0]))

static char gCase[96];

/* The case's name, in the log before anything it does. */
static void begin(const char *kind, const char *first, const char *second, const char *order)
{
    char line[128];
    wsprintfA(gCase, "%s-%s-%s-%s", kind, first, second, order);
    wsprintfA(line, "case %s\n", gCase);
    qintest_write(line);
}

static void begin_named(const char *name)
{
    char line[128];
    lstrcpyA(gCase, name);
    wsprintfA(line, "case %s\n", gCase);
    qintest_write(line);
}

static IUnknown *identity(IUnknown *face)
{
    IUnknown *unknown = NULL;
    if (face && IUnknown_QueryInterface(face, &IID_IUnknown, (void **)&unknown) == S_OK)
        IUnknown_Release(unknown);
    return unknown;
}

/* `first` holds the only reference; `second` is asked of it. Both answer
   the same IUnknown, an AddRef on either counts on both, and the two
   releases answer 1 and then 0 in the order asked. */
static void pair(IUnknown *first, const IID *iid, int secondFirst)
{
    IUnknown *second = NULL;
    CHECK_EQ(IUnknown_QueryInterface(first, iid, (void **)&second), S_OK, gCase);
    if (!second) {
        IUnknown_Release(first);
        return;
    }
    CHECK(identity(first) == identity(second) && identity(first) != NULL, gCase);
    CHECK_EQ(IUnknown_AddRef(second), 3, gCase);
    CHECK_EQ(IUnknown_Release(first), 2, gCase);
    IUnknown *gone = secondFirst ? second : first;
    IUnknown *last = secondFirst ? first : second;
    CHECK_EQ(IUnknown_Release(gone), 1, gCase);
    CHECK_EQ(IUnknown_Release(last), 0, gCase);
}

/* The object as `face`, made through DirectDrawCreateEx and asked for it;
   the reference that made it given back. */
static IUnknown *object_as(const IID *face)
{
    IDirectDraw7 *dd = NULL;
    if (DirectDrawCreateEx(NULL, (void **)&dd, &IID_IDirectDraw7, NULL) != DD_OK || !dd)
        return NULL;
    IUnknown *asked = NULL;
    IDirectDraw7_QueryInterface(dd, face, (void **)&asked);
    IDirectDraw7_Release(dd);
    return asked;
}

static LPDIRECTDRAWSURFACE7 plain_surface(IDirectDraw7 *dd)
{
    DDSURFACEDESC2 desc;
    memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.dwWidth = 8;
    desc.dwHeight = 8;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    desc.ddpfPixelFormat.dwSize = sizeof desc.ddpfPixelFormat;
    desc.ddpfPixelFormat.dwFlags = DDPF_RGB;
    desc.ddpfPixelFormat.dwRGBBitCount = 32;
    LPDIRECTDRAWSURFACE7 surface = NULL;
    IDirectDraw7_CreateSurface(dd, &desc, &surface, NULL);
    return surface;
}

static IUnknown *surface_as(IDirectDraw7 *dd, const IID *face)
{
    LPDIRECTDRAWSURFACE7 surface = plain_surface(dd);
    if (!surface)
        return NULL;
    IUnknown *asked = NULL;
    IDirectDrawSurface7_QueryInterface(surface, face, (void **)&asked);
    IDirectDrawSurface7_Release(surface);
    return asked;
}

static void object_pairs(void)
{
    for (int a = 0; a < COUNT(kObjectFaces); ++a)
        for (int b = 0; b < COUNT(kObjectFaces); ++b)
            for (int order = 0; order < 2; ++order) {
                if (a == b)
                    continue;
                begin("object", kObjectFaces[a].name, kObjectFaces[b].name, order ? "second-first" : "first-first");
                IUnknown *first = object_as(kObjectFaces[a].iid);
                CHECK(first != NULL, gCase);
                if (first)
                    pair(first, kObjectFaces[b].iid, order);
            }
    /* DirectDrawCreate's IDirectDraw and the IDirectDraw7 asked of it. */
    for (int order = 0; order < 2; ++order) {
        begin("object", "created-dd1", "dd7", order ? "second-first" : "first-first");
        IDirectDraw *dd = NULL;
        CHECK_EQ(DirectDrawCreate(NULL, &dd, NULL), DD_OK, gCase);
        if (dd)
            pair((IUnknown *)dd, &IID_IDirectDraw7, order);
    }
}

static void surface_pairs(IDirectDraw7 *dd)
{
    for (int a = 0; a < COUNT(kSurfaceFaces); ++a)
        for (int b = 0; b < COUNT(kSurfaceFaces); ++b)
            for (int order = 0; order < 2; ++order) {
                if (a == b)
                    continue;
                begin("surface", kSurfaceFaces[a].name, kSurfaceFaces[b].name, order ? "second-first" : "first-first");
                IUnknown *first = surface_as(dd, kSurfaceFaces[a].iid);
                CHECK(first != NULL, gCase);
                if (first)
                    pair(first, kSurfaceFaces[b].iid, order);
            }
}

/* GetCaps through each surface interface, after the surface was asked for
   the other kind: the older ones write one word, the newer ones four. */
static void caps_rows(IDirectDraw7 *dd)
{
    static const struct {
        const IID *asked;   /* queried first, and released */
        const IID *through; /* GetCaps called through it */
        int words;
        const char *name;
    } rows[] = {
        {&IID_IDirectDrawSurface, &IID_IDirectDrawSurface7, 4, "caps-dds7-after-dds1"},
        {&IID_IDirectDrawSurface3, &IID_IDirectDrawSurface4, 4, "caps-dds4-after-dds3"},
        {&IID_IDirectDrawSurface7, &IID_IDirectDrawSurface, 1, "caps-dds1-after-dds7"},
        {&IID_IDirectDrawSurface4, &IID_IDirectDrawSurface2, 1, "caps-dds2-after-dds4"},
    };
    for (int i = 0; i < COUNT(rows); ++i) {
        begin_named(rows[i].name);
        LPDIRECTDRAWSURFACE7 surface = plain_surface(dd);
        CHECK(surface != NULL, rows[i].name);
        if (!surface)
            continue;
        IUnknown *asked = NULL, *through = NULL;
        IDirectDrawSurface7_QueryInterface(surface, rows[i].asked, (void **)&asked);
        if (asked)
            IUnknown_Release(asked);
        IDirectDrawSurface7_QueryInterface(surface, rows[i].through, (void **)&through);
        CHECK(through != NULL, rows[i].name);
        if (through) {
            /* GetCaps sits in the same slot of every surface table. */
            DWORD words[5];
            memset(words, 0xCD, sizeof words);
            CHECK_EQ(IDirectDrawSurface7_GetCaps((LPDIRECTDRAWSURFACE7)through, (DDSCAPS2 *)words), DD_OK,
                     rows[i].name);
            int written = 0;
            for (int w = 0; w < 5; ++w)
                written += words[w] != 0xCDCDCDCD;
            CHECK(words[0] & DDSCAPS_OFFSCREENPLAIN, rows[i].name);
            CHECK_EQ(written, rows[i].words, rows[i].name);
            IUnknown_Release(through);
        }
        IDirectDrawSurface7_Release(surface);
    }
}

/* What the older interfaces hand out is the older surface, and one of
   them is taken wherever a surface is passed in. */
static void handed_out(void)
{
    begin_named("handed-out");
    IDirectDraw *dd1 = NULL;
    CHECK_EQ(DirectDrawCreate(NULL, &dd1, NULL), DD_OK, "created-dd1");
    if (!dd1)
        return;
    DDSURFACEDESC desc;
    memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.dwWidth = 8;
    desc.dwHeight = 8;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
    desc.ddpfPixelFormat.dwSize = sizeof desc.ddpfPixelFormat;
    desc.ddpfPixelFormat.dwFlags = DDPF_RGB;
    desc.ddpfPixelFormat.dwRGBBitCount = 32;
    LPDIRECTDRAWSURFACE a = NULL, b = NULL;
    IDirectDraw_CreateSurface(dd1, &desc, &a, NULL);
    IDirectDraw_CreateSurface(dd1, &desc, &b, NULL);
    CHECK(a && b, "dd1-surfaces");
    if (a && b) {
        IUnknown *older = NULL;
        IDirectDrawSurface_QueryInterface(a, &IID_IDirectDrawSurface, (void **)&older);
        CHECK(older == (IUnknown *)a, "dd1-surface-is-idirectdrawsurface");
        if (older)
            IUnknown_Release(older);
        CHECK_EQ(IDirectDrawSurface_AddAttachedSurface(a, b), DD_OK, "dd1-surface-attach");
        DDSCAPS caps = {0};
        LPDIRECTDRAWSURFACE attached = NULL;
        CHECK_EQ(IDirectDrawSurface_GetAttachedSurface(a, &caps, &attached), DD_OK, "dd1-attached");
        CHECK(attached == b, "dd1-attached-is-older-surface");
        if (attached)
            IDirectDrawSurface_Release(attached);
        CHECK_EQ(IDirectDrawSurface_BltFast(a, 0, 0, b, NULL, 0), DD_OK, "dd1-blt-from-older-surface");
        CHECK_EQ(IDirectDrawSurface_Flip(a, b, 0), DD_OK, "dd1-flip-onto-older-surface");
        CHECK_EQ(IDirectDrawSurface_DeleteAttachedSurface(a, 0, b), DD_OK, "dd1-detach-older-surface");
    }
    if (a)
        CHECK_EQ(IDirectDrawSurface_Release(a), 0, "dd1-surface-a-released");
    if (b)
        CHECK_EQ(IDirectDrawSurface_Release(b), 0, "dd1-surface-b-released");
    CHECK_EQ(IDirectDraw_Release(dd1), 0, "dd1-released");
}

void entry(void)
{
    HWND window;
    IDirectDraw7 *dd = open_directdraw("ddraw interfaces", 320, 240, DDSCL_NORMAL, &window);
    if (!dd) {
        qintest_finish();
        return;
    }
    object_pairs();
    surface_pairs(dd);
    caps_rows(dd);
    handed_out();
    begin_named("end");
    CHECK_EQ(IDirectDraw7_Release(dd), 0, "released");
    qintest_finish();
}
