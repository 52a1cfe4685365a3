/* Surface transfers as a game makes them, the pixels read back with
   GetRenderTargetData (or a lock, for a default-pool plain surface) and
   compared with the picture worked out here: StretchRect between every pair
   of surface kinds, unscaled and scaled, point and linear, and the
   rectangles it refuses; UpdateSurface at and past the bottom-right corner;
   UpdateTexture's dirty regions level by level, levels matched by size,
   compressed and volume textures; ColorFill under a smaller viewport;
   GetRenderTargetData top row first; GetFrontBufferData, whose picture also
   goes into front.raw for the after-run check against the frame the capture
   wrote. */
#include "devicetest.h"

/* The colours are A8R8G8B8 values: alpha in the top byte, then red, green, blue. */
#define WHITE 0xFFFFFFFFu
#define RED 0xFFFF0000u
#define GREEN 0xFF00FF00u
#define BLUE 0xFF0000FFu
/* This is the value of D3DLOCK_NO_DIRTY_UPDATE, named here and passed by write_levels. */
#define LOCK_NO_DIRTY_UPDATE 0x00008000
/* The window's size, which the captured frame has. */
#define BACK_WIDTH 160
#define BACK_HEIGHT 120

/* Holds check names built by wsprintfA in stretch_rect_table, such as
   "stretchrect-plain-to-level1-scaled-linear". */
static char gName[160];
/* One buffer is shared by every read-back and overwritten by each one. It must hold the largest
   surface read: the 256 x 256 level 0 in levels_hold, which is larger than the 160 x 120 back
   buffer. */
static DWORD gPixels[256 * 256];

/* The 16 x 16 picture every StretchRect source holds at its top-left
   corner: white 8 x 4 corner, red below it, green right half; blue around
   it. The corner shows which way is up. */
static DWORD picture(LONG x, LONG y)
{
    /* Anything outside the 16 x 16 area is blue. This is what makes a scaled copy's out-of-range
       neighbours count as non-matching in wrong_pixels. */
    if (x < 0 || y < 0 || x >= 16 || y >= 16)
        return BLUE;
    /* For example, (3, 2) is white, (3, 10) is red, and (9, 2) is green. */
    return x < 8 && y < 4 ? WHITE : x < 8 ? RED : GREEN;
}

/* Fills a rectangle (the whole surface for a null one); 1 when it was. */
static int fill(IDirect3DDevice9 *device, IDirect3DSurface9 *surface, const RECT *rect, DWORD colour)
{
    /* Success is counted only when the device answers S_OK. */
    return device->lpVtbl->ColorFill(device, surface, rect, colour) == S_OK;
}

static int paint_picture(IDirect3DDevice9 *device, IDirect3DSurface9 *surface)
{
    /* The order matters because each fill paints over part of the one before: blue everywhere,
       then green 16 x 16, red on its left half, and white on the top-left 8 x 4. The && chain
       stops at the first fill that fails, and the result is then 0. */
    static const RECT area = {0, 0, 16, 16}, left = {0, 0, 8, 16}, corner = {0, 0, 8, 4};
    return fill(device, surface, NULL, BLUE) && fill(device, surface, &area, GREEN) &&
           fill(device, surface, &left, RED) && fill(device, surface, &corner, WHITE);
}

/* Any 32-bit surface the device holds, rows from the top: render targets
   through GetRenderTargetData, a lockable default-pool plain surface through
   its lock. */
static int read_surface(IDirect3DDevice9 *device, IDirect3DSurface9 *surface, DWORD *pixels)
{
    /* Pixels are packed Width apart with no pitch padding, so the buffer must hold Width x Height
       DWORDs. The result is 0 if GetDesc or the lock fails. */
    D3DSURFACE_DESC desc;
    if (surface->lpVtbl->GetDesc(surface, &desc) != S_OK)
        return 0;
    /* Surfaces with render-target usage go through read_target, and every other kind is read
       through a read-only lock. */
    if (desc.Usage & D3DUSAGE_RENDERTARGET)
        return read_target(device, surface, pixels);
    D3DLOCKED_RECT locked;
    if (surface->lpVtbl->LockRect(surface, &locked, NULL, D3DLOCK_READONLY) != S_OK)
        return 0;
    for (UINT y = 0; y < desc.Height; ++y)
        for (UINT x = 0; x < desc.Width; ++x)
            pixels[y * desc.Width + x] = ((const DWORD *)((const BYTE *)locked.pBits + y * locked.Pitch))[x];
    surface->lpVtbl->UnlockRect(surface);
    return 1;
}

static int near_colour(DWORD a, DWORD b)
{
    /* Each of the four bytes may differ by at most 1. For example, 0xFF00FF00 and 0xFF01FE00
       differ by 0, 1, -1 and 0, so they count as near. */
    for (int shift = 0; shift < 32; shift += 8) {
        int difference = (int)((a >> shift) & 0xFF) - (int)((b >> shift) & 0xFF);
        if (difference < -1 || difference > 1)
            return 0;
    }
    return 1;
}

/* Pixels of the surface that differ from `from` of the picture drawn at
   `to` over blue. Point copies are exact; a linear one is checked within
   1/255 wherever the texel and its neighbours share one colour (its edges
   blend, as they should). */
static int wrong_pixels(const DWORD *pixels, UINT width, UINT height, RECT from, RECT to, int linear)
{
    /* Each destination pixel inside `to` is mapped back into `from` in proportion, using integer
       division. Everything outside `to` must be blue. When `to` is the empty rectangle, every
       pixel falls outside, so the division is never reached and the whole surface must be blue. */
    int wrong = 0;
    for (LONG y = 0; y < (LONG)height; ++y)
        for (LONG x = 0; x < (LONG)width; ++x) {
            DWORD have = pixels[y * width + x];
            if (x < to.left || x >= to.right || y < to.top || y >= to.bottom) {
                wrong += have != BLUE;
                continue;
            }
            /* Take to = {0, 0, 32, 32} and from = {0, 0, 16, 16}. Pixel x = 17 maps to sx = 17 *
               16 / 32 = 8, which is green. */
            LONG sx = from.left + (x - to.left) * (from.right - from.left) / (to.right - to.left);
            LONG sy = from.top + (y - to.top) * (from.bottom - from.top) / (to.bottom - to.top);
            DWORD want = picture(sx, sy);
            if (!linear) {
                wrong += have != want;
                continue;
            }
            int flat = 1;
            for (LONG dy = -1; dy <= 1; ++dy)
                for (LONG dx = -1; dx <= 1; ++dx)
                    flat &= picture(sx + dx < 0 ? 0 : sx + dx, sy + dy < 0 ? 0 : sy + dy) == want;
            /* In linear mode, only flat texels that are off by more than 1 per channel count as
               wrong. Blended edges are never counted. */
            wrong += flat && !near_colour(have, want);
        }
    return wrong;
}

/* A surface under test, with the size wrong_pixels walks and read_surface fills. */
typedef struct {
    const char *name;
    IDirect3DSurface9 *surface;
    UINT width, height;
} Kind;

/* StretchRect is tried between every ordered pair of six surface kinds, in three modes each, and
   then on rectangles and surfaces it must refuse. */
static void stretch_rect_table(IDirect3DDevice9 *device)
{
    IDirect3DSurface9 *back = NULL, *target = NULL, *level0 = NULL, *level1 = NULL, *face = NULL, *plain = NULL;
    IDirect3DTexture9 *texture = NULL;
    IDirect3DCubeTexture9 *cube = NULL;
    CHECK_EQ(device->lpVtbl->GetBackBuffer(device, 0, 0, D3DBACKBUFFER_TYPE_MONO, &back), S_OK, "back-buffer");
    CHECK_EQ(device->lpVtbl->CreateRenderTarget(device, 32, 32, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE,
                                                &target, NULL),
             S_OK, "render-target");
    CHECK_EQ(device->lpVtbl->CreateTexture(device, 32, 32, 2, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                           D3DPOOL_DEFAULT, (void **)&texture, NULL),
             S_OK, "target-texture");
    CHECK_EQ(device->lpVtbl->CreateCubeTexture(device, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                               D3DPOOL_DEFAULT, (void **)&cube, NULL),
             S_OK, "cube-texture");
    CHECK_EQ(device->lpVtbl->CreateOffscreenPlainSurface(device, 32, 32, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &plain,
                                                         NULL),
             S_OK, "default-plain");
    if (!back || !target || !texture || !cube || !plain)
        return;
    /* Levels 0 and 1 of the two-level texture are 32 x 32 and 16 x 16. The cube contributes the -Y
       face of its only level. */
    texture->lpVtbl->GetSurfaceLevel(texture, 0, &level0);
    texture->lpVtbl->GetSurfaceLevel(texture, 1, &level1);
    cube->lpVtbl->GetCubeMapSurface(cube, D3DCUBEMAP_FACE_NEGATIVE_Y, 0, &face);
    const Kind kinds[] = {{"backbuffer", back, BACK_WIDTH, BACK_HEIGHT}, {"target", target, 32, 32}, {"level0", level0, 32, 32},
                          {"level1", level1, 16, 16},   {"cubeface", face, 32, 32},  {"plain", plain, 32, 32}};
    const int count = sizeof kinds / sizeof kinds[0];
    static const struct {
        const char *name;
        DWORD filter;
        int scaled;
    } modes[] = {{"unscaled", D3DTEXF_POINT, 0}, {"scaled-point", D3DTEXF_POINT, 1}, {"scaled-linear", D3DTEXF_LINEAR, 1}};
    const RECT from = {0, 0, 16, 16};
    /* Every ordered pair of distinct kinds is tried, giving 6 x 5 = 30 pairs times 3 modes, or 90
       checks. */
    for (int s = 0; s < count; ++s)
        for (int d = 0; d < count; ++d) {
            if (s == d)
                continue;
            for (int m = 0; m < 3; ++m) {
                const Kind *dest = &kinds[d];
                /* The 16 x 16 level takes the picture whole, or squeezed
                   to half its height; the others at (5, 3), or twice its
                   size. */
                RECT to = {5, 3, 21, 19};
                /* The scaled rectangle for the 16-wide level is 16 x 8. With from being 16 x 16,
                   row y maps to source row y * 16 / 8 = 2y. */
                if (dest->width == 16) {
                    RECT small[2] = {{0, 0, 16, 16}, {0, 0, 16, 8}};
                    to = small[modes[m].scaled];
                } else if (modes[m].scaled) {
                    RECT twice = {0, 0, 32, 32};
                    to = twice;
                }
                /* The source is repainted on every pass, because an earlier pass may have used it
                   as a destination and filled it blue. The destination is cleared to blue so that
                   wrong_pixels can require blue outside `to`. */
                int painted = paint_picture(device, kinds[s].surface) && fill(device, dest->surface, NULL, BLUE);
                wsprintfA(gName, "stretchrect-%s-to-%s-%s", kinds[s].name, dest->name, modes[m].name);
                HRESULT answer =
                    device->lpVtbl->StretchRect(device, kinds[s].surface, &from, dest->surface, &to, modes[m].filter);
                /* The destination is read even when StretchRect failed, so the single CHECK below
                   covers painting, answer, read and pixels together. */
                int read = read_surface(device, dest->surface, gPixels);
                CHECK(painted && answer == S_OK && read &&
                          wrong_pixels(gPixels, dest->width, dest->height, from, to, modes[m].filter == D3DTEXF_LINEAR) ==
                              0,
                      gName);
            }
        }

    /* Rectangles refused before anything moves. */
    static const struct {
        const char *name;
        RECT from, to;
    } refused[] = {
        {"stretchrect-empty-source", {4, 4, 4, 8}, {0, 0, 4, 4}},
        {"stretchrect-inverted-source", {8, 8, 4, 4}, {0, 0, 4, 4}},
        {"stretchrect-empty-destination", {0, 0, 4, 4}, {2, 2, 6, 2}},
        {"stretchrect-inverted-destination", {0, 0, 4, 4}, {8, 8, 4, 4}},
        {"stretchrect-source-past-edge", {0, 0, 16, 33}, {0, 0, 16, 16}},
        {"stretchrect-destination-past-edge", {0, 0, 16, 16}, {20, 20, 36, 36}},
        {"stretchrect-negative-destination", {0, 0, 16, 16}, {-1, 0, 15, 16}},
    };
    /* The source is painted once, and level0 is refilled blue before each case. painted
       accumulates across cases, so one failed fill fails every later case. */
    int painted = paint_picture(device, target);
    for (int i = 0; i < (int)(sizeof refused / sizeof refused[0]); ++i) {
        painted &= fill(device, level0, NULL, BLUE);
        HRESULT answer =
            device->lpVtbl->StretchRect(device, target, &refused[i].from, level0, &refused[i].to, D3DTEXF_POINT);
        RECT none = {0, 0, 0, 0};
        /* Because the call is refused, nothing may move. With `none` as both rectangles,
           wrong_pixels requires all 32 x 32 pixels of level0 to stay blue. */
        CHECK(painted && answer == D3DERR_INVALIDCALL && read_surface(device, level0, gPixels) &&
                  wrong_pixels(gPixels, 32, 32, none, none, 0) == 0,
              refused[i].name);
    }
    IDirect3DSurface9 *system = NULL;
    CHECK_EQ(device->lpVtbl->CreateOffscreenPlainSurface(device, 32, 32, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &system,
                                                         NULL),
             S_OK, "system-plain");
    /* System-memory surfaces are refused on either side of StretchRect. */
    CHECK_EQ(device->lpVtbl->StretchRect(device, system, NULL, target, NULL, D3DTEXF_POINT), D3DERR_INVALIDCALL,
             "stretchrect-from-system-memory");
    CHECK_EQ(device->lpVtbl->StretchRect(device, target, NULL, system, NULL, D3DTEXF_POINT), D3DERR_INVALIDCALL,
             "stretchrect-into-system-memory");
    CHECK_EQ(device->lpVtbl->StretchRect(device, NULL, NULL, target, NULL, D3DTEXF_POINT), D3DERR_INVALIDCALL,
             "stretchrect-null-source");
    /* The same surface as both source and destination is refused, even with null rectangles. */
    CHECK_EQ(device->lpVtbl->StretchRect(device, target, NULL, target, NULL, D3DTEXF_POINT), D3DERR_INVALIDCALL,
             "stretchrect-onto-itself");
    system->lpVtbl->Release(system);

    /* The face and level references are released before their textures, so those textures can
       reach a count of 0 at the checks below. The back buffer's count is not checked. */
    face->lpVtbl->Release(face);
    level1->lpVtbl->Release(level1);
    level0->lpVtbl->Release(level0);
    plain->lpVtbl->Release(plain);
    CHECK_EQ(cube->lpVtbl->Release(cube), 0, "cube-release");
    CHECK_EQ(texture->lpVtbl->Release(texture), 0, "texture-release");
    CHECK_EQ(target->lpVtbl->Release(target), 0, "target-release");
    back->lpVtbl->Release(back);
}

/* A system-memory surface holding the picture from (0, 0). */
static IDirect3DSurface9 *system_picture(IDirect3DDevice9 *device)
{
    IDirect3DSurface9 *surface = NULL;
    D3DLOCKED_RECT locked;
    /* The create and the lock are tried in order, and the surface is returned even if the lock
       failed. */
    if (device->lpVtbl->CreateOffscreenPlainSurface(device, 16, 16, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &surface,
                                                    NULL) != S_OK ||
        surface->lpVtbl->LockRect(surface, &locked, NULL, 0) != S_OK)
        return surface;
    /* Writing picture(x, y) for x and y in 0..15 lays down the same image that paint_picture draws
       with fills. */
    for (LONG y = 0; y < 16; ++y)
        for (LONG x = 0; x < 16; ++x)
            ((DWORD *)((BYTE *)locked.pBits + y * locked.Pitch))[x] = picture(x, y);
    surface->lpVtbl->UnlockRect(surface);
    return surface;
}

static void update_surface(IDirect3DDevice9 *device)
{
    IDirect3DSurface9 *source = system_picture(device);
    IDirect3DTexture9 *texture = NULL;
    IDirect3DSurface9 *level = NULL, *back = NULL;
    CHECK_EQ(device->lpVtbl->CreateTexture(device, 32, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                           D3DPOOL_DEFAULT, (void **)&texture, NULL),
             S_OK, "update-texture-made");
    CHECK_EQ(device->lpVtbl->GetBackBuffer(device, 0, 0, D3DBACKBUFFER_TYPE_MONO, &back), S_OK, "back-buffer");
    if (!source || !texture || !back)
        return;
    texture->lpVtbl->GetSurfaceLevel(texture, 0, &level);
    /* The destination offsets below are chosen against this 12 x 9 size. */
    const RECT part = {2, 1, 14, 10}; /* 12 x 9 */
    static const struct {
        const char *name;
        int intoBack;
        POINT at;
        HRESULT answer;
    } cases[] = {
        {"updatesurface-at-bottom-right-corner", 0, {20, 23}, S_OK},
        {"updatesurface-one-past-the-corner", 0, {21, 24}, D3DERR_INVALIDCALL},
        {"updatesurface-outside", 0, {40, 40}, D3DERR_INVALIDCALL},
        {"updatesurface-back-buffer-corner", 1, {BACK_WIDTH - 12, BACK_HEIGHT - 9}, S_OK},
    };
    for (int i = 0; i < (int)(sizeof cases / sizeof cases[0]); ++i) {
        IDirect3DSurface9 *dest = cases[i].intoBack ? back : level;
        UINT width = cases[i].intoBack ? BACK_WIDTH : 32, height = cases[i].intoBack ? BACK_HEIGHT : 32;
        int painted = fill(device, dest, NULL, BLUE);
        HRESULT answer = device->lpVtbl->UpdateSurface(device, source, &part, dest, &cases[i].at);
        RECT to = {cases[i].at.x, cases[i].at.y, cases[i].at.x + 12, cases[i].at.y + 9};
        RECT none = {0, 0, 0, 0};
        /* On success, the 12 x 9 part must appear one-to-one at `to`. On refusal, the empty
           rectangles require the whole destination to stay blue. A failed read gives -1, which
           fails the check. */
        int wrong = read_surface(device, dest, gPixels)
                        ? wrong_pixels(gPixels, width, height, answer == S_OK ? part : none, answer == S_OK ? to : none, 0)
                        : -1;
        CHECK(painted && answer == cases[i].answer && wrong == 0, cases[i].name);
    }
    CHECK_EQ(device->lpVtbl->UpdateSurface(device, source, NULL, NULL, NULL), D3DERR_INVALIDCALL,
             "updatesurface-null-destination");
    /* The level is released before its texture, so the texture can reach 0. */
    level->lpVtbl->Release(level);
    back->lpVtbl->Release(back);
    CHECK_EQ(texture->lpVtbl->Release(texture), 0, "update-texture-release");
    CHECK_EQ(source->lpVtbl->Release(source), 0, "update-source-release");
}

static DWORD pattern(int generation, UINT level, UINT x, UINT y)
{
    /* Generation goes from bit 20 up, level into bits 16 to 19, x into bits 8 to 15, and y into
       the low byte. For example, pattern(2, 1, 5, 7) = 0xFF210507. Generations up to 5 and levels
       up to 10 both fit their fields. */
    return 0xFF000000u | (DWORD)generation << 20 | (DWORD)level << 16 | (x & 0xFF) << 8 | (y & 0xFF);
}

/* Every level of a system-memory texture written with the generation's
   pattern; `flags` D3DLOCK_NO_DIRTY_UPDATE leaves the dirty region alone. */
static void write_levels(IDirect3DTexture9 *texture, int generation, DWORD flags)
{
    /* Every level is locked whole. A level whose lock fails is skipped and keeps its old contents. */
    DWORD levels = texture->lpVtbl->GetLevelCount(texture);
    for (UINT level = 0; level < levels; ++level) {
        D3DSURFACE_DESC desc;
        D3DLOCKED_RECT locked;
        texture->lpVtbl->GetLevelDesc(texture, level, &desc);
        if (texture->lpVtbl->LockRect(texture, level, &locked, NULL, flags) != S_OK)
            continue;
        for (UINT y = 0; y < desc.Height; ++y)
            for (UINT x = 0; x < desc.Width; ++x)
                ((DWORD *)((BYTE *)locked.pBits + y * locked.Pitch))[x] = pattern(generation, level, x, y);
        texture->lpVtbl->UnlockRect(texture, level);
    }
}

typedef struct {
    RECT rect;  /* level-0 region of this generation, or empty */
    int generation;
} Layer;

/* Whether every level of the 256 x 256 nine-level destination holds, at
   each pixel, the newest layer whose region (halved per level, rounded
   outwards) covers it; `sourceLevel0` is the source level matched with the
   destination's level 0. */
static int levels_hold(IDirect3DDevice9 *device, IDirect3DTexture9 *dest, const Layer *layers, int count,
                       UINT sourceLevel0)
{
    /* Destination level L is compared with source level L + sourceLevel0, whose region is the
       level-0 rectangle shifted right by that amount. Right and bottom edges are rounded up
       through grow. For example, {3, 3, 5, 5} covers x 1..2 at shift 1, 0..1 at shift 2, and only
       0 at shift 8. */
    for (UINT level = 0; level < 9; ++level) {
        IDirect3DSurface9 *surface = NULL;
        UINT size = 256 >> level;
        dest->lpVtbl->GetSurfaceLevel(dest, level, &surface);
        /* The surface reference is dropped before the result is tested, so an early return does
           not hold it. */
        int read = surface && read_target(device, surface, gPixels);
        if (surface)
            surface->lpVtbl->Release(surface);
        if (!read)
            return 0;
        UINT shift = level + sourceLevel0, grow = (1u << shift) - 1;
        for (UINT y = 0; y < size; ++y)
            for (UINT x = 0; x < size; ++x) {
                int generation = 0;
                /* Layers are ordered oldest first, and a later match overrides an earlier one, so
                   each pixel gets the newest covering generation. If none covers it, the
                   generation is 0. */
                for (int i = 0; i < count; ++i) {
                    const RECT *r = &layers[i].rect;
                    if (x >= (UINT)r->left >> shift && x < ((UINT)r->right + grow) >> shift &&
                        y >= (UINT)r->top >> shift && y < ((UINT)r->bottom + grow) >> shift)
                        generation = layers[i].generation;
                }
                /* The expected level number is the source level's, because the copied pixel
                   carries the level it was written at. */
                if (gPixels[y * size + x] != pattern(generation, level + sourceLevel0, x, y))
                    return 0;
            }
    }
    return 1;
}

static void update_texture(IDirect3DDevice9 *device)
{
    IDirect3DTexture9 *source = NULL, *dest = NULL, *large = NULL;
    CHECK_EQ(device->lpVtbl->CreateTexture(device, 256, 256, 9, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM,
                                           (void **)&source, NULL),
             S_OK, "updatetexture-source");
    CHECK_EQ(device->lpVtbl->CreateTexture(device, 256, 256, 9, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                           D3DPOOL_DEFAULT, (void **)&dest, NULL),
             S_OK, "updatetexture-destination");
    CHECK_EQ(device->lpVtbl->CreateTexture(device, 1024, 1024, 11, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM,
                                           (void **)&large, NULL),
             S_OK, "updatetexture-eleven-levels");
    if (!source || !dest || !large)
        return;
    /* A new texture is dirty all over. */
    Layer layers[3] = {{{0, 0, 256, 256}, 1}, {{64, 64, 128, 128}, 2}, {{3, 3, 5, 5}, 3}};
    write_levels(source, 1, 0);
    CHECK_EQ(device->lpVtbl->UpdateTexture(device, source, dest), S_OK, "updatetexture-whole-answer");
    CHECK(levels_hold(device, dest, layers, 1, 0), "updatetexture-whole");

    /* Generation 2 is written without marking anything dirty, and only this rectangle is then
       added. The expectation assumes the previous update left the source clean, so generation 2
       appears inside the halved rectangle and generation 1 stays elsewhere. */
    write_levels(source, 2, LOCK_NO_DIRTY_UPDATE);
    source->lpVtbl->AddDirtyRect(source, &layers[1].rect);
    CHECK_EQ(device->lpVtbl->UpdateTexture(device, source, dest), S_OK, "updatetexture-dirty-answer");
    CHECK(levels_hold(device, dest, layers, 2, 0), "updatetexture-one-dirty-rectangle-halved-per-level");

    /* {3, 3, 5, 5} is off the even grid, so the outward rounding is exercised. At level 1 it
       covers pixels 1..2, not 1 alone. */
    write_levels(source, 3, LOCK_NO_DIRTY_UPDATE);
    source->lpVtbl->AddDirtyRect(source, &layers[2].rect);
    CHECK_EQ(device->lpVtbl->UpdateTexture(device, source, dest), S_OK, "updatetexture-small-answer");
    CHECK(levels_hold(device, dest, layers, 3, 0), "updatetexture-rectangle-3-3-5-5");

    /* Nothing is marked dirty this time, so the expectation is unchanged. No pixel of generation 4
       may reach the destination. */
    write_levels(source, 4, LOCK_NO_DIRTY_UPDATE);
    CHECK_EQ(device->lpVtbl->UpdateTexture(device, source, dest), S_OK, "updatetexture-clean-answer");
    CHECK(levels_hold(device, dest, layers, 3, 0), "updatetexture-no-dirty-rectangle-copies-nothing");

    /* Writing with flags 0 leaves all of large dirty. Levels are matched by size: the
       destination's 256 x 256 level 0 is large's level 2 (1024 >> 2), so sourceLevel0 is 2. */
    write_levels(large, 5, 0);
    Layer whole = {{0, 0, 1024, 1024}, 5};
    CHECK_EQ(device->lpVtbl->UpdateTexture(device, large, dest), S_OK, "updatetexture-eleven-answer");
    CHECK(levels_hold(device, dest, &whole, 1, 2), "updatetexture-eleven-levels-into-nine");

    /* The destination is a default-pool texture, so using it as the source is refused. */
    CHECK_EQ(device->lpVtbl->UpdateTexture(device, dest, source), D3DERR_INVALIDCALL, "updatetexture-pools-swapped");
    CHECK_EQ(device->lpVtbl->UpdateTexture(device, NULL, dest), D3DERR_INVALIDCALL, "updatetexture-null-source");
    CHECK_EQ(large->lpVtbl->Release(large), 0, "updatetexture-large-release");
    CHECK_EQ(dest->lpVtbl->Release(dest), 0, "updatetexture-destination-release");
    CHECK_EQ(source->lpVtbl->Release(source), 0, "updatetexture-source-release");

    /* Compressed levels down to 1 x 1, and a volume texture. */
    IDirect3DTexture9 *dxtSource = NULL, *dxtDest = NULL;
    /* A 16 x 16 DXT1 texture with 5 levels goes down to 2 x 2 and 1 x 1, below the 4 x 4 block
       size. Only the answer is checked. */
    if (device->lpVtbl->CreateTexture(device, 16, 16, 5, 0, D3DFMT_DXT1, D3DPOOL_SYSTEMMEM, (void **)&dxtSource,
                                      NULL) == S_OK &&
        device->lpVtbl->CreateTexture(device, 16, 16, 5, 0, D3DFMT_DXT1, D3DPOOL_DEFAULT, (void **)&dxtDest, NULL) ==
            S_OK) {
        RECT small = {0, 0, 2, 2};
        dxtSource->lpVtbl->AddDirtyRect(dxtSource, &small);
        CHECK_EQ(device->lpVtbl->UpdateTexture(device, dxtSource, dxtDest), S_OK, "updatetexture-small-dxt-levels");
    }
    if (dxtDest)
        dxtDest->lpVtbl->Release(dxtDest);
    if (dxtSource)
        dxtSource->lpVtbl->Release(dxtSource);
    IDirect3DVolumeTexture9 *volumeSource = NULL, *volumeDest = NULL;
    /* The volume is 8 x 8 x 4 with 2 levels. Only the answer of the volume update is checked. */
    CHECK_EQ(device->lpVtbl->CreateVolumeTexture(device, 8, 8, 4, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM,
                                                 (void **)&volumeSource, NULL),
             S_OK, "updatetexture-volume-source");
    CHECK_EQ(device->lpVtbl->CreateVolumeTexture(device, 8, 8, 4, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                                 (void **)&volumeDest, NULL),
             S_OK, "updatetexture-volume-destination");
    if (volumeSource && volumeDest)
        CHECK_EQ(device->lpVtbl->UpdateTexture(device, volumeSource, volumeDest), S_OK, "updatetexture-volume");
    if (volumeDest)
        volumeDest->lpVtbl->Release(volumeDest);
    if (volumeSource)
        volumeSource->lpVtbl->Release(volumeSource);
}

static void color_fill(IDirect3DDevice9 *device)
{
    IDirect3DSurface9 *target = NULL;
    CHECK_EQ(device->lpVtbl->CreateRenderTarget(device, 32, 32, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE,
                                                &target, NULL),
             S_OK, "colorfill-target");
    if (!target)
        return;
    /* The viewport is 8 x 8 at (2, 2) with depth range 0 to 1. Together with the scissor
       rectangle, it must not clip ColorFill, which is expected to reach all 32 x 32 pixels. */
    D3DVIEWPORT9 viewport = {2, 2, 8, 8, 0.0f, 1.0f}, viewportAfter;
    RECT scissor = {1, 1, 5, 5}, scissorAfter, part = {4, 4, 20, 10};
    device->lpVtbl->SetViewport(device, &viewport);
    device->lpVtbl->SetScissorRect(device, &scissor);
    CHECK_EQ(device->lpVtbl->ColorFill(device, target, NULL, RED), S_OK, "colorfill-whole-answer");
    /* -1 marks a failed read, so the check against 0 fails instead of passing with nothing
       counted. */
    int wrong = -1;
    if (read_target(device, target, gPixels)) {
        wrong = 0;
        for (int i = 0; i < 32 * 32; ++i)
            wrong += gPixels[i] != RED;
    }
    CHECK_EQ(wrong, 0, "colorfill-whole-target-under-a-smaller-viewport");
    CHECK_EQ(device->lpVtbl->ColorFill(device, target, &part, GREEN), S_OK, "colorfill-rectangle-answer");
    wrong = -1;
    if (read_target(device, target, gPixels)) {
        wrong = 0;
        for (LONG y = 0; y < 32; ++y)
            for (LONG x = 0; x < 32; ++x) {
                /* part is 16 x 6, from (4, 4) to (20, 10), and everything else must stay red from
                   the first fill. */
                int inside = x >= part.left && x < part.right && y >= part.top && y < part.bottom;
                wrong += gPixels[y * 32 + x] != (inside ? GREEN : RED);
            }
    }
    CHECK_EQ(wrong, 0, "colorfill-rectangle");
    /* Both fills must leave the viewport and scissor rectangle exactly as they were set. */
    device->lpVtbl->GetViewport(device, &viewportAfter);
    device->lpVtbl->GetScissorRect(device, &scissorAfter);
    CHECK(viewportAfter.X == 2 && viewportAfter.Y == 2 && viewportAfter.Width == 8 && viewportAfter.Height == 8,
          "colorfill-viewport-unchanged");
    CHECK(scissorAfter.left == 1 && scissorAfter.top == 1 && scissorAfter.right == 5 && scissorAfter.bottom == 5,
          "colorfill-scissor-unchanged");
    /* left 20 is greater than right 4, so the rectangle is inverted. */
    RECT inverted = {20, 4, 4, 10};
    CHECK_EQ(device->lpVtbl->ColorFill(device, target, &inverted, BLUE), D3DERR_INVALIDCALL,
             "colorfill-inverted-rectangle");
    CHECK_EQ(device->lpVtbl->ColorFill(device, NULL, NULL, BLUE), D3DERR_INVALIDCALL, "colorfill-null");
    CHECK_EQ(target->lpVtbl->Release(target), 0, "colorfill-release");
}

/* The back buffer and an offscreen target, a red top row over blue, read
   back top row first; a locked destination is refused. */
static void render_target_data(IDirect3DDevice9 *device)
{
    IDirect3DSurface9 *back = NULL, *target = NULL;
    device->lpVtbl->GetBackBuffer(device, 0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    /* A target wider than it is tall keeps rows and columns from being confused. Its creation
       answer is not checked; a NULL result fails under the target's name below. */
    device->lpVtbl->CreateRenderTarget(device, 32, 16, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &target, NULL);
    const Kind kinds[] = {{"getrendertargetdata-back-buffer-top-row-first", back, BACK_WIDTH, BACK_HEIGHT},
                          {"getrendertargetdata-offscreen-top-row-first", target, 32, 16}};
    for (int k = 0; k < 2; ++k) {
        if (!kinds[k].surface) {
            CHECK(0, kinds[k].name);
            continue;
        }
        RECT top = {0, 0, (LONG)kinds[k].width, 1};
        int wrong = -1;
        if (fill(device, kinds[k].surface, NULL, BLUE) && fill(device, kinds[k].surface, &top, RED) &&
            read_target(device, kinds[k].surface, gPixels)) {
            wrong = 0;
            /* The first width entries of gPixels are row 0. If the rows came back bottom first,
               the red row would land at the end instead. */
            for (UINT i = 0; i < kinds[k].width * kinds[k].height; ++i)
                wrong += gPixels[i] != (i < kinds[k].width ? RED : BLUE);
        }
        CHECK_EQ(wrong, 0, kinds[k].name);
    }
    IDirect3DSurface9 *copy = NULL;
    D3DLOCKED_RECT locked;
    /* The marker pixel sits in the locked destination. The refused call must leave it unchanged,
       and the surface is unlocked only after both checks. */
    if (target && device->lpVtbl->CreateOffscreenPlainSurface(device, 32, 16, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM,
                                                              &copy, NULL) == S_OK &&
        copy->lpVtbl->LockRect(copy, &locked, NULL, 0) == S_OK) {
        ((DWORD *)locked.pBits)[0] = GREEN;
        CHECK_EQ(device->lpVtbl->GetRenderTargetData(device, target, copy), D3DERR_INVALIDCALL,
                 "getrendertargetdata-locked-destination");
        CHECK_EQ(((DWORD *)locked.pBits)[0], GREEN, "getrendertargetdata-locked-destination-untouched");
        copy->lpVtbl->UnlockRect(copy);
    }
    if (copy)
        copy->lpVtbl->Release(copy);
    if (target)
        target->lpVtbl->Release(target);
    if (back)
        back->lpVtbl->Release(back);
}

/* The presented picture: blue, a red top band, a green left band and a
   white block low on the right. */
static DWORD front_picture(LONG x, LONG y)
{
    /* The block is tested first and the side band before the top band. This matches the fill order
       in front_buffer, where the side is painted over the band and the block over both. For
       example, (3, 2) is green and (50, 35) is white. */
    if (x >= 40 && x < 60 && y >= 30 && y < 44)
        return WHITE;
    return x < 8 ? GREEN : y < 8 ? RED : BLUE;
}

/* GetFrontBufferData after one Present: what was presented (a clear after
   it is not seen), also written to front.raw, rows from the top, for the
   after-run comparison with the captured frame. */
static void front_buffer(IDirect3DDevice9 *device)
{
    IDirect3DSurface9 *back = NULL, *copy = NULL, *small = NULL;
    device->lpVtbl->GetBackBuffer(device, 0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    /* The copy has the window's size. A 32 x 32 surface is refused further down. */
    CHECK_EQ(device->lpVtbl->CreateOffscreenPlainSurface(device, BACK_WIDTH, BACK_HEIGHT, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy,
                                                         NULL),
             S_OK, "front-copy");
    if (!back || !copy)
        return;
    static const RECT band = {0, 0, BACK_WIDTH, 8}, side = {0, 0, 8, BACK_HEIGHT}, block = {40, 30, 60, 44};
    CHECK(fill(device, back, NULL, BLUE) && fill(device, back, &band, RED) && fill(device, back, &side, GREEN) &&
              fill(device, back, &block, WHITE),
          "front-picture-painted");
    CHECK_EQ(device->lpVtbl->Present(device, NULL, NULL, NULL, NULL), S_OK, "front-present");
    /* Filling the back buffer red after Present must not show up in the front buffer data. The
       answer to this fill is not checked. */
    device->lpVtbl->ColorFill(device, back, NULL, RED);
    CHECK_EQ(device->lpVtbl->GetFrontBufferData(device, 0, copy), S_OK, "getfrontbufferdata-answer");
    D3DLOCKED_RECT locked;
    int wrong = -1;
    if (copy->lpVtbl->LockRect(copy, &locked, NULL, D3DLOCK_READONLY) == S_OK) {
        wrong = 0;
        /* CREATE_ALWAYS replaces any earlier file. Each row is written as 160 x 4 = 640 bytes with
           no pitch padding, giving 120 rows, and it is written before being compared, so the file
           is complete even when pixels differ. */
        HANDLE file = CreateFileA("front.raw", GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
        for (LONG y = 0; y < BACK_HEIGHT; ++y) {
            const DWORD *row = (const DWORD *)((const BYTE *)locked.pBits + y * locked.Pitch);
            DWORD written = 0;
            WriteFile(file, row, BACK_WIDTH * 4, &written, NULL);
            for (LONG x = 0; x < BACK_WIDTH; ++x)
                wrong += row[x] != front_picture(x, y);
        }
        CloseHandle(file);
        copy->lpVtbl->UnlockRect(copy);
    }
    CHECK_EQ(wrong, 0, "getfrontbufferdata-the-picture-presented");
    CHECK_EQ(device->lpVtbl->CreateOffscreenPlainSurface(device, 32, 32, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &small,
                                                         NULL),
             S_OK, "front-small");
    CHECK_EQ(device->lpVtbl->GetFrontBufferData(device, 0, small), D3DERR_INVALIDCALL,
             "getfrontbufferdata-other-size");
    CHECK_EQ(device->lpVtbl->GetFrontBufferData(device, 0, NULL), D3DERR_INVALIDCALL, "getfrontbufferdata-null");
    /* A swap chain index of 1 is refused here. */
    CHECK_EQ(device->lpVtbl->GetFrontBufferData(device, 1, copy), D3DERR_INVALIDCALL,
             "getfrontbufferdata-other-swap-chain");
    if (small)
        small->lpVtbl->Release(small);
    copy->lpVtbl->Release(copy);
    back->lpVtbl->Release(back);
}

/* The groups run in this order, with front_buffer last. It holds this file's only Present. */
static void transfers(IDirect3DDevice9 *device)
{
    stretch_rect_table(device);
    update_surface(device);
    update_texture(device);
    color_fill(device);
    render_target_data(device);
    front_buffer(device);
}

/* As run_device_program, on a device of the window's size. */
void entry(void)
{
    read_lane();
    IDirect3D9 *d3d = Direct3DCreate9(D3D_SDK_VERSION);
    IDirect3DDevice9 *device = make_depth_device(d3d, BACK_WIDTH, BACK_HEIGHT);
    if (device) {
        transfers(device);
        /* The expected count of 0 requires every object the groups created to have been released. */
        CHECK_EQ(device->lpVtbl->Release(device), 0, "device-release");
    }
    CHECK_EQ(d3d->lpVtbl->Release(d3d), 0, "direct3d-release");
    qintest_finish();
}
