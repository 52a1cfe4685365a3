/* DirectDraw as the user sees it, through the frame capture: at 32, 16 and
   8 bits a 160 x 120 display in a window of its size (no scaling), the
   flip ring turning, the scenes of frame_scenes.h (fills, opaque and keyed
   sprites, a destination-keyed blit, sprites half off each edge, 2x
   stretches from the sprite sheet, rectangles locked and written by hand),
   at 8 bits a palette that changes under a fixed picture, and (at 32
   bits, the depth the runtime's GDI draws text into) text drawn through
   GetDC into a primary, shown after ReleaseDC. frames_check.py
   works out every expected picture from the same tables and finds them, in
   order, among the captured frames. Every Lock pointer is below 2 GB. */
#include "ddrawtest.h"

#include "frame_scenes.h"

/* Counts pointers that note sees at or above 0x80000000; entry requires it to be zero once every
   depth has run. */
static DWORD gHigh;
/* Depth of the display mode in force, set by entry before each pass. pixel_of and put_pixel both
   read it, so it must match the mode last set, or pixels come out in the wrong width or format. */
static int gBpp;

static void note(const void *pointer)
{
    /* A null pointer is skipped, so a failed creation or Lock adds nothing to the count. */
    if (pointer && (DWORD)pointer >= 0x80000000u)
        ++gHigh;
}

/* A colour index as a pixel of the current depth. */
static DWORD pixel_of(int index)
{
    /* The table entry is read as 0xRRGGBB, the layout that the 16-bit packing below and
       set_palette's shifts both take apart. */
    DWORD rgb = kSceneColours[index];
    /* At 8 bits the index itself is the pixel, and the attached palette decides what it shows. */
    if (gBpp == 8)
        return (DWORD)index;
    /* Packs 5-6-5 from the top bits of each channel. For example, 0xFF8040 gives 0xF800 | 0x0400 |
       0x0008 = 0xFC08. */
    if (gBpp == 16)
        return ((rgb >> 8) & 0xF800) | ((rgb >> 5) & 0x07E0) | ((rgb >> 3) & 0x001F);
    return rgb;
}

/* row must already point at the start of a locked row (base plus y times pitch), because the pitch
   can be wider than the pixels; x is counted in pixels of the current depth. */
static void put_pixel(BYTE *row, int x, DWORD value)
{
    if (gBpp == 8)
        row[x] = (BYTE)value;
    else if (gBpp == 16)
        ((WORD *)row)[x] = (WORD)value;
    else
        ((DWORD *)row)[x] = value;
}

static int lock(LPDIRECTDRAWSURFACE7 surface, RECT *rect, DDSURFACEDESC2 *desc)
{
    /* The record is zeroed and sized before every Lock, so a failed Lock leaves lpSurface null for
       callers that test it. */
    memset(desc, 0, sizeof *desc);
    desc->dwSize = sizeof *desc;
    /* Returns 0 on any result but DD_OK, with nothing noted. On success the caller must Unlock
       with the same rectangle. */
    if (IDirectDrawSurface7_Lock(surface, rect, desc, DDLOCK_WAIT, NULL) != DD_OK)
        return 0;
    note(desc->lpSurface);
    return 1;
}

/* Builds a 48 x 16 system-memory sheet of three 16 x 16 cells. Its source key is scene colour 0
   converted for the current depth, so the sheet must be rebuilt after each mode change. */
static LPDIRECTDRAWSURFACE7 make_sheet(IDirectDraw7 *dd)
{
    DDSURFACEDESC2 desc;
    memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_CKSRCBLT;
    desc.dwWidth = 48;
    desc.dwHeight = 16;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    desc.ddckCKSrcBlt.dwColorSpaceLowValue = desc.ddckCKSrcBlt.dwColorSpaceHighValue = pixel_of(0);
    LPDIRECTDRAWSURFACE7 sheet = NULL;
    CHECK_EQ(IDirectDraw7_CreateSurface(dd, &desc, &sheet, NULL), DD_OK, "sheet");
    DDSURFACEDESC2 locked;
    /* On a failed creation or lock the sheet is returned as it is (null or unpainted);
       flipped_frames skips every scene only when it is null. */
    if (!sheet || !lock(sheet, NULL, &locked))
        return sheet;
    /* Colour 0 (the key) marks diagonal stripes where (x % 16 + y) % 7 == 0, restarting in each
       cell. Other pixels take colours 1 to 6 in 4 x 4 blocks shifted by the cell number. For
       example, x=5, y=3 gives (8 % 7 = 1), so colour 1 + (1 + 0 + 0) % 6 = 2; x=20, y=0 gives
       colour 1 + (5 + 0 + 1) % 6 = 1. */
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 48; ++x)
            put_pixel((BYTE *)locked.lpSurface + y * locked.lPitch, x,
                      pixel_of((x % 16 + y) % 7 == 0 ? 0 : 1 + (x / 4 + y / 4 + x / 16) % 6));
    IDirectDrawSurface7_Unlock(sheet, NULL);
    return sheet;
}

static void fill(LPDIRECTDRAWSURFACE7 surface, int colour, RECT *rect, const char *name)
{
    DDBLTFX fx;
    memset(&fx, 0, sizeof fx);
    fx.dwSize = sizeof fx;
    /* The scene colour index becomes a pixel of the current depth. A null rect fills the whole
       surface. */
    fx.dwFillColor = pixel_of(colour);
    CHECK_EQ(IDirectDrawSurface7_Blt(surface, rect, NULL, NULL, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK, name);
}

static void draw_op(LPDIRECTDRAWSURFACE7 target, LPDIRECTDRAWSURFACE7 sheet, const struct scene_op *op)
{
    const int *a = op->a;
    switch (op->op) {
    case OP_FILL: {
        RECT rect = {a[1], a[2], a[3], a[4]};
        /* A right edge of 0 in a[3] stands for the whole surface, so such a rectangle is passed as
           null. */
        fill(target, a[0], a[3] ? &rect : NULL, "scene-fill");
        break;
    }
    case OP_FAST: {
        /* a[2] picks the sheet cell: a[2]=2 gives columns 32 to 48. */
        RECT cell = {16 * a[2], 0, 16 * a[2] + 16, 16};
        /* Any nonzero a[3] makes colour-0 pixels of the cell transparent through the sheet's
           source key. */
        CHECK_EQ(IDirectDrawSurface7_BltFast(target, a[0], a[1], sheet, &cell,
                                             a[3] ? DDBLTFAST_SRCCOLORKEY : DDBLTFAST_NOCOLORKEY),
                 DD_OK, "scene-bltfast");
        break;
    }
    case OP_BLT: {
        RECT to = {a[0], a[1], a[2], a[3]}, from = {a[4], a[5], a[6], a[7]};
        /* a[8] chooses the sheet's source key, the target's destination key, or no key. */
        DWORD flags = DDBLT_WAIT | (a[8] == BLT_KEYSRC ? DDBLT_KEYSRC : a[8] == BLT_KEYDEST ? DDBLT_KEYDEST : 0);
        CHECK_EQ(IDirectDrawSurface7_Blt(target, &to, sheet, &from, flags, NULL), DD_OK, "scene-blt");
        break;
    }
    case OP_DESTKEY: {
        DDCOLORKEY key = {pixel_of(a[0]), pixel_of(a[0])};
        /* The key stays set on this ring surface, so later BLT_KEYDEST ops aimed at it draw only
           over pixels of colour a[0]. */
        CHECK_EQ(IDirectDrawSurface7_SetColorKey(target, DDCKEY_DESTBLT, &key), DD_OK, "scene-dest-key");
        break;
    }
    case OP_LOCK: {
        RECT rect = {a[0], a[1], a[2], a[3]};
        DDSURFACEDESC2 desc;
        CHECK(lock(target, &rect, &desc), "scene-lock-rect");
        if (!desc.lpSurface)
            break;
        /* The pointer is the rectangle's top-left pixel. */
        for (int y = a[1]; y < a[3]; ++y)
            for (int x = a[0]; x < a[2]; ++x)
                put_pixel((BYTE *)desc.lpSurface + (y - a[1]) * desc.lPitch, x - a[0], pixel_of(1 + (x + 2 * y) % 6));
        /* The same rectangle that was locked is unlocked. */
        IDirectDrawSurface7_Unlock(target, &rect);
        break;
    }
    }
}

static void set_palette(LPDIRECTDRAWPALETTE palette, int step)
{
    PALETTEENTRY entries[256];
    for (int i = 0; i < 256; ++i) {
        /* Entry i of the scene colours shows scene colour (i + step) mod SCENE_COLOURS, so step 1
           makes index 0 show colour 1. Entries past them get red i and green 255 - i. */
        DWORD rgb = i < SCENE_COLOURS ? kSceneColours[(i + step) % SCENE_COLOURS]
                                      : ((DWORD)i << 16 | (DWORD)(255 - i) << 8);
        entries[i].peRed = (BYTE)(rgb >> 16);
        entries[i].peGreen = (BYTE)(rgb >> 8);
        entries[i].peBlue = (BYTE)rgb;
        entries[i].peFlags = 0;
    }
    /* Sets all 256 entries from index 0 in one call. */
    CHECK_EQ(IDirectDrawPalette_SetEntries(palette, 0, 0, 256, entries), DD_OK, "palette-set-entries");
}

static LPDIRECTDRAWSURFACE7 make_primary(IDirectDraw7 *dd, DWORD backBuffers, const char *name)
{
    DDSURFACEDESC2 desc;
    memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    /* With no back buffers a single primary is made; otherwise a flipping complex chain with that
       many back buffers. */
    desc.dwFlags = DDSD_CAPS | (backBuffers ? DDSD_BACKBUFFERCOUNT : 0);
    desc.dwBackBufferCount = backBuffers;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | (backBuffers ? DDSCAPS_FLIP | DDSCAPS_COMPLEX : 0);
    LPDIRECTDRAWSURFACE7 primary = NULL;
    CHECK_EQ(IDirectDraw7_CreateSurface(dd, &desc, &primary, NULL), DD_OK, name);
    return primary;
}

/* The flip ring, the scenes and (8 bits) the palette steps. */
static void flipped_frames(IDirectDraw7 *dd, LPDIRECTDRAWPALETTE palette)
{
    LPDIRECTDRAWSURFACE7 front = make_primary(dd, 2, "ring-primary");
    if (!front)
        return;
    if (palette)
        CHECK_EQ(IDirectDrawSurface7_SetPalette(front, palette), DD_OK, "primary-palette");
    DDSCAPS2 caps = {DDSCAPS_BACKBUFFER, 0, 0, {0}};
    LPDIRECTDRAWSURFACE7 ring[2] = {NULL, NULL};
    /* Both back buffers are reached by asking for DDSCAPS_BACKBUFFER, first of the front and then
       of the first back buffer. */
    IDirectDrawSurface7_GetAttachedSurface(front, &caps, &ring[0]);
    if (ring[0])
        IDirectDrawSurface7_GetAttachedSurface(ring[0], &caps, &ring[1]);
    CHECK(ring[0] && ring[1], "ring-of-two");
    LPDIRECTDRAWSURFACE7 sheet = make_sheet(dd);
    if (ring[0] && ring[1] && sheet) {
        /* Three different colours, so the three flips that follow each show a picture of their
           own. */
        fill(front, kRingColours[0], NULL, "ring-fill");
        fill(ring[0], kRingColours[1], NULL, "ring-fill");
        fill(ring[1], kRingColours[2], NULL, "ring-fill");
        /* Flip n shows the memory of ring[n % 2] as it is then. */
        int flips = 0;
        /* flips ends at 3, so the first scene op draws into ring[1], which the next flip shows by
           the rule above. */
        for (int i = 0; i < 3; ++i, ++flips)
            CHECK_EQ(IDirectDrawSurface7_Flip(front, NULL, DDFLIP_WAIT), DD_OK, "ring-flip");
        for (int i = 0; i < SCENE_OPS; ++i) {
            if (kSceneOps[i].op == OP_SHOW) {
                CHECK_EQ(IDirectDrawSurface7_Flip(front, NULL, DDFLIP_WAIT), DD_OK, "scene-flip");
                ++flips;
            } else {
                /* Each op lands on the surface that the coming flip will show, so one OP_SHOW flip
                   presents everything drawn since the last one. */
                draw_op(ring[flips % 2], sheet, &kSceneOps[i]);
            }
        }
        /* At 8 bits, the same indices are written into all three surfaces. Whichever memory a flip
           shows, only the palette changes the picture. For example, x=20, y=30 gets index (1 + 2)
           % SCENE_COLOURS. */
        if (palette) {
            LPDIRECTDRAWSURFACE7 all[3] = {front, ring[0], ring[1]};
            for (int s = 0; s < 3; ++s) {
                DDSURFACEDESC2 desc;
                if (!lock(all[s], NULL, &desc))
                    continue;
                for (int y = 0; y < SCENE_HEIGHT; ++y)
                    for (int x = 0; x < SCENE_WIDTH; ++x)
                        put_pixel((BYTE *)desc.lpSurface + y * desc.lPitch, x, (x / 16 + y / 12) % SCENE_COLOURS);
                IDirectDrawSurface7_Unlock(all[s], NULL);
            }
            /* Each palette step is followed by a flip, so every palette has a frame of its own. */
            for (int step = 0; step < PALETTE_STEPS; ++step) {
                set_palette(palette, step);
                CHECK_EQ(IDirectDrawSurface7_Flip(front, NULL, DDFLIP_WAIT), DD_OK, "palette-flip");
            }
            /* Step 0 is restored because text_frame uses the same palette. */
            set_palette(palette, 0);
        }
    }
    if (sheet)
        IDirectDrawSurface7_Release(sheet);
    for (int i = 0; i < 2; ++i)
        if (ring[i])
            IDirectDrawSurface7_Release(ring[i]);
    /* The front's count must reach 0, so the two references taken by GetAttachedSurface are
       released first. */
    CHECK_EQ(IDirectDrawSurface7_Release(front), 0, "ring-primary-released");
}

/* GDI text into a primary: ReleaseDC shows it, and the primary's last
   picture stays when the primary goes. */
static void text_frame(IDirectDraw7 *dd, LPDIRECTDRAWPALETTE palette)
{
    LPDIRECTDRAWSURFACE7 primary = make_primary(dd, 0, "text-primary");
    if (!primary)
        return;
    /* The palette result is not checked here. */
    if (palette)
        IDirectDrawSurface7_SetPalette(primary, palette);
    fill(primary, 1, NULL, "text-fill");
    HDC dc = NULL;
    /* The DC is null if GetDC fails; then no text is drawn and ReleaseDC is skipped. */
    CHECK_EQ(IDirectDrawSurface7_GetDC(primary, &dc), DD_OK, "text-get-dc");
    /* The runtime's GDI draws text into 32-bit pixels only. */
    if (dc && gBpp == 32) {
        /* A non-antialiased font keeps text pixels white or fill colour only, so frames_check.py
           can work the picture out exactly. */
        HFONT font = CreateFontA(16, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                                 CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, DEFAULT_PITCH, "Arial");
        HGDIOBJ previous = SelectObject(dc, font);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(255, 255, 255));
        CHECK(ExtTextOutA(dc, TEXT_X, TEXT_Y, 0, NULL, "DD", 2, NULL), "text-out");
        /* The previous font is selected back before the new one is deleted, as GDI requires for a
           selected object. */
        SelectObject(dc, previous);
        DeleteObject(font);
    }
    /* The DC is released at every depth once it was obtained, even where no text was drawn. */
    if (dc)
        CHECK_EQ(IDirectDrawSurface7_ReleaseDC(primary, dc), DD_OK, "text-release-dc");
    CHECK_EQ(IDirectDrawSurface7_Release(primary), 0, "text-primary-released");
}

void entry(void)
{
    HWND window;
    /* The window is opened at 300 x 200; each pass then checks that setting the mode sized it to
       the display. */
    IDirectDraw7 *dd = open_directdraw("ddraw frames", 300, 200, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN, &window);
    note(dd);
    if (!dd) {
        qintest_finish();
        return;
    }
    /* Depths run in the order 32, 16, 8; the MARK line written to the log names each depth before
       its frames. */
    static const int depths[3] = {32, 16, 8};
    for (int d = 0; d < 3; ++d) {
        gBpp = depths[d];
        qintest_write(gBpp == 32 ? "MARK depth 32\n" : gBpp == 16 ? "MARK depth 16\n" : "MARK depth 8\n");
        CHECK_EQ(IDirectDraw7_SetDisplayMode(dd, SCENE_WIDTH, SCENE_HEIGHT, (DWORD)gBpp, 0, 0), DD_OK, "mode");
        /* The window shows the display at its size. */
        RECT client = {0, 0, 0, 0};
        GetClientRect(window, &client);
        CHECK(client.right == SCENE_WIDTH && client.bottom == SCENE_HEIGHT, "window-is-display-size");
        LPDIRECTDRAWPALETTE palette = NULL;
        /* The palette starts all black and gets step 0 before any surface takes it, and only at 8
           bits. */
        if (gBpp == 8) {
            PALETTEENTRY none[256];
            memset(none, 0, sizeof none);
            CHECK_EQ(IDirectDraw7_CreatePalette(dd, DDPCAPS_8BIT | DDPCAPS_ALLOW256, none, &palette, NULL), DD_OK,
                     "palette");
            if (palette)
                set_palette(palette, 0);
        }
        /* The flip ring runs before the text picture. */
        flipped_frames(dd, palette);
        text_frame(dd, palette);
        /* The palette is released after both primaries that held it are gone. */
        if (palette)
            IDirectDrawPalette_Release(palette);
    }
    CHECK_EQ(IDirectDraw7_Release(dd), 0, "released");
    /* A single pointer at or above 2 GB from any lock or object fails this. */
    CHECK_EQ(gHigh, 0, "locks-below-2gb");
    qintest_finish();
}
