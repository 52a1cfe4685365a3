/* The primary's presenting thread copies its picture at every refresh
   while the game moves and frees what that picture is read from. A plain
   surface with the primary attached flips memory with it and is released
   at once, so the primary's previous memory (a block large enough to be
   given back to the system) goes while a copy may be reading it; an 8-bit
   primary gets a new palette at every frame, the previous one released,
   and flips its ring. Each runs for some seconds of presents; the program
   must end normally with every call answered. */
#include "ddrawtest.h"

/* Long enough for the presenting thread to copy the picture a few hundred
   times. */
enum { kWidth = 640, kHeight = 480, kMemorySeconds = 6, kPaletteSeconds = 2 };

static LPDIRECTDRAWSURFACE7 make_surface(IDirectDraw7 *dd, DWORD caps, DWORD backBuffers, DWORD bpp)
{
    DDSURFACEDESC2 desc;
    memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = caps;
    if (backBuffers) {
        desc.dwFlags |= DDSD_BACKBUFFERCOUNT;
        desc.dwBackBufferCount = backBuffers;
    }
    if (!(caps & DDSCAPS_PRIMARYSURFACE)) {
        desc.dwFlags |= DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        desc.dwWidth = kWidth;
        desc.dwHeight = kHeight;
        desc.ddpfPixelFormat.dwSize = sizeof desc.ddpfPixelFormat;
        desc.ddpfPixelFormat.dwFlags = DDPF_RGB;
        desc.ddpfPixelFormat.dwRGBBitCount = bpp;
    }
    LPDIRECTDRAWSURFACE7 surface = NULL;
    IDirectDraw7_CreateSurface(dd, &desc, &surface, NULL);
    return surface;
}

static HRESULT fill(LPDIRECTDRAWSURFACE7 surface, DWORD colour)
{
    DDBLTFX fx;
    memset(&fx, 0, sizeof fx);
    fx.dwSize = sizeof fx;
    fx.dwFillColor = colour;
    return IDirectDrawSurface7_Blt(surface, NULL, NULL, NULL, DDBLT_COLORFILL, &fx);
}

static void report_rounds(const char *name, int rounds)
{
    char line[64];
    wsprintfA(line, "rounds %s %d\n", name, rounds);
    qintest_write(line);
}

/* The primary's memory flipped away into a surface that is then released. */
static void memory_freed_under_copy(IDirectDraw7 *dd)
{
    CHECK_EQ(IDirectDraw7_SetDisplayMode(dd, kWidth, kHeight, 32, 0, 0), DD_OK, "mode-32");
    LPDIRECTDRAWSURFACE7 primary = make_surface(dd, DDSCAPS_PRIMARYSURFACE, 0, 32);
    CHECK(primary != NULL, "primary-32");
    if (!primary)
        return;
    int rounds = 0, answered = 0;
    DWORD start = GetTickCount();
    LPDIRECTDRAWSURFACE7 other = make_surface(dd, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY, 0, 32);
    while (other && GetTickCount() - start < kMemorySeconds * 1000u) {
        ++rounds;
        int ok = IDirectDrawSurface7_AddAttachedSurface(other, primary) == DD_OK;
        ok = ok && IDirectDrawSurface7_Flip(other, NULL, 0) == DD_OK;
        ok = ok && IDirectDrawSurface7_DeleteAttachedSurface(other, 0, primary) == DD_OK;
        /* The primary's previous memory goes; a picture taken of it may
           still be read while the primary is drawn into. */
        ok = ok && IDirectDrawSurface7_Release(other) == 0;
        ok = ok && fill(primary, 0x00102030u + (DWORD)rounds) == DD_OK;
        answered += ok;
        other = make_surface(dd, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY, 0, 32);
    }
    if (other)
        IDirectDrawSurface7_Release(other);
    report_rounds("memory", rounds);
    CHECK(rounds > 0, "memory-rounds-ran");
    CHECK_EQ(answered, rounds, "memory-rounds-answered");
    CHECK_EQ(IDirectDrawSurface7_Release(primary), 0, "primary-32-released");
}

/* A palette made, set and let go at every frame of a flipping primary. */
static void palettes_replaced_under_copy(IDirectDraw7 *dd)
{
    CHECK_EQ(IDirectDraw7_SetDisplayMode(dd, kWidth, kHeight, 8, 0, 0), DD_OK, "mode-8");
    LPDIRECTDRAWSURFACE7 primary =
        make_surface(dd, DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX, 1, 8);
    CHECK(primary != NULL, "primary-8");
    if (!primary)
        return;
    DDSCAPS2 caps = {DDSCAPS_BACKBUFFER, 0, 0, {0}};
    LPDIRECTDRAWSURFACE7 back = NULL;
    IDirectDrawSurface7_GetAttachedSurface(primary, &caps, &back);
    CHECK(back != NULL, "primary-8-back-buffer");
    PALETTEENTRY entries[256];
    int rounds = 0, answered = 0;
    DWORD start = GetTickCount();
    while (back && GetTickCount() - start < kPaletteSeconds * 1000u) {
        ++rounds;
        for (int i = 0; i < 256; ++i) {
            entries[i].peRed = (BYTE)(rounds + i);
            entries[i].peGreen = (BYTE)(rounds * 3);
            entries[i].peBlue = (BYTE)(255 - i);
            entries[i].peFlags = 0;
        }
        LPDIRECTDRAWPALETTE palette = NULL;
        int ok = IDirectDraw7_CreatePalette(dd, DDPCAPS_8BIT | DDPCAPS_ALLOW256, entries, &palette, NULL) == DD_OK;
        ok = ok && IDirectDrawSurface7_SetPalette(primary, palette) == DD_OK;
        /* The primary holds the palette now; the one before goes. */
        ok = ok && IDirectDrawPalette_Release(palette) == 1;
        ok = ok && fill(back, (DWORD)rounds & 0xFF) == DD_OK;
        ok = ok && IDirectDrawSurface7_Flip(primary, NULL, DDFLIP_WAIT) == DD_OK;
        answered += ok;
    }
    report_rounds("palette", rounds);
    CHECK(rounds > 0, "palette-rounds-ran");
    CHECK_EQ(answered, rounds, "palette-rounds-answered");
    if (back)
        IDirectDrawSurface7_Release(back);
    CHECK_EQ(IDirectDrawSurface7_Release(primary), 0, "primary-8-released");
}

void entry(void)
{
    HWND window;
    IDirectDraw7 *dd = open_directdraw("ddraw presenting", kWidth, kHeight, DDSCL_NORMAL, &window);
    if (!dd) {
        qintest_finish();
        return;
    }
    memory_freed_under_copy(dd);
    palettes_replaced_under_copy(dd);
    CHECK_EQ(IDirectDraw7_Release(dd), 0, "released");
    qintest_finish();
}
