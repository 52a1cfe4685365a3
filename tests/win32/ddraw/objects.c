/* DirectDraw as a game meets it, without looking at the screen: the
   object through all four interfaces, the display mode it fakes, the
   capabilities and video memory (run with QIN_TEXTURE_MEMORY_MB=384), the
   shared 60 Hz clock, surfaces with their locks, keys and flip rings,
   palettes and clippers; one table of bad input whose outputs are preset
   to markers; and every pointer handed out below 2 GB. */
#include "ddrawtest.h"

/* Preset into output pointers before calls that should fail, so a test can tell a NULL written by
   the call from an output left untouched. */
#define MARKER ((void *)0x5A5A5A5A)

/* Counts handed-out pointers at or above 0x80000000; entry requires it to be zero at the end. */
static DWORD gHigh;

static void note(const void *pointer)
{
    if (pointer && (DWORD)pointer >= 0x80000000u)
        ++gHigh;
}

/* Makes a system-memory offscreen surface of the given size and depth, marked palette-indexed at 8
   bits. The HRESULT goes to *result, and NULL is returned on any failure, whatever the call left
   in the output. */
static LPDIRECTDRAWSURFACE7 plain_surface(IDirectDraw7 *dd, DWORD width, DWORD height, DWORD bpp, HRESULT *result)
{
    DDSURFACEDESC2 desc;
    memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.dwWidth = width;
    desc.dwHeight = height;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    desc.ddpfPixelFormat.dwSize = sizeof desc.ddpfPixelFormat;
    desc.ddpfPixelFormat.dwFlags = DDPF_RGB | (bpp == 8 ? DDPF_PALETTEINDEXED8 : 0);
    desc.ddpfPixelFormat.dwRGBBitCount = bpp;
    LPDIRECTDRAWSURFACE7 surface = MARKER;
    *result = IDirectDraw7_CreateSurface(dd, &desc, &surface, NULL);
    note(surface);
    return *result == DD_OK ? surface : NULL;
}

static void interfaces(IDirectDraw7 *dd)
{
    IDirectDraw4 *dd4 = NULL;
    IDirectDraw2 *dd2 = NULL;
    IDirectDraw *dd1 = NULL;
    CHECK_EQ(IDirectDraw7_QueryInterface(dd, &IID_IDirectDraw4, (void **)&dd4), S_OK, "qi-dd4");
    note(dd4);
    if (dd4) {
        /* One object: both interfaces answer the same IUnknown. */
        IUnknown *one = NULL, *other = NULL;
        /* Both interfaces of one object must give the same IUnknown pointer. Both references are
           released again. */
        IDirectDraw7_QueryInterface(dd, &IID_IUnknown, (void **)&one);
        IDirectDraw4_QueryInterface(dd4, &IID_IUnknown, (void **)&other);
        CHECK(one && one == other, "dd4-same-object");
        if (one)
            IUnknown_Release(one);
        if (other)
            IUnknown_Release(other);
        IDirectDraw7 *seven = NULL;
        CHECK_EQ(IDirectDraw4_QueryInterface(dd4, &IID_IDirectDraw7, (void **)&seven), S_OK, "dd4-to-dd7");
        /* Asking IDirectDraw4 for IDirectDraw7 must return the very pointer dd, not a new wrapper. */
        CHECK(seven == dd, "dd4-to-dd7-same");
        if (seven)
            IDirectDraw7_Release(seven);
        /* IDirectDraw4's record has no WHQL level: nothing is written past it. */
        struct {
            DDDEVICEIDENTIFIER identifier;
            DWORD guard;
        } older;
        memset(&older, 0xCD, sizeof older);
        CHECK_EQ(IDirectDraw4_GetDeviceIdentifier(dd4, &older.identifier, 0), DD_OK, "dd4-device-identifier");
        CHECK(qintest_same(older.identifier.szDriver, "Qin Driver"), "dd4-device-identifier-filled");
        CHECK_EQ(older.guard, 0xCDCDCDCD, "dd4-device-identifier-no-write-past");
        DWORD frequency = 0;
        /* The 60 Hz answer from display() must reach IDirectDraw4 too. */
        CHECK_EQ(IDirectDraw4_GetMonitorFrequency(dd4, &frequency), DD_OK, "dd4-forwards");
        CHECK_EQ(frequency, 60, "dd4-forwards-answer");
    }
    CHECK_EQ(IDirectDraw7_QueryInterface(dd, &IID_IDirectDraw2, (void **)&dd2), S_OK, "qi-dd2");
    CHECK_EQ(IDirectDraw7_QueryInterface(dd, &IID_IDirectDraw, (void **)&dd1), S_OK, "qi-dd1");
    note(dd2);
    note(dd1);
    if (dd2) {
        /* The older records: a 108-byte mode description. */
        DDSURFACEDESC old;
        /* 0xCD marks every field, and the call must keep dwSize at the 108-byte size. It must also
           report the 640 x 480 mode that display() left. */
        memset(&old, 0xCD, sizeof old);
        old.dwSize = sizeof old;
        CHECK_EQ(IDirectDraw2_GetDisplayMode(dd2, &old), DD_OK, "dd2-display-mode");
        CHECK(old.dwSize == sizeof old && old.dwWidth == 640 && old.dwHeight == 480, "dd2-display-mode-old-record");
        DWORD total = 0, free = 0;
        /* The texture total must equal the 384 MB configured, 384 << 20 = 402653184 bytes. */
        DDSCAPS caps = {DDSCAPS_TEXTURE};
        CHECK_EQ(IDirectDraw2_GetAvailableVidMem(dd2, &caps, &total, &free), DD_OK, "dd2-vidmem");
        CHECK_EQ(total, 384u << 20, "dd2-vidmem-total");
        IDirectDraw7 *back = NULL;
        CHECK_EQ(IDirectDraw2_QueryInterface(dd2, &IID_IDirectDraw7, (void **)&back), S_OK, "dd2-to-dd7");
        CHECK(back == dd, "dd2-to-dd7-same");
        if (back)
            IDirectDraw7_Release(back);
        IDirectDraw2_Release(dd2);
    }
    if (dd1) {
        /* IDirectDraw's SetDisplayMode takes three arguments. */
        CHECK_EQ(IDirectDraw_SetDisplayMode(dd1, 640, 480, 16), DD_OK, "dd1-set-mode");
        LPDIRECTDRAWSURFACE old = NULL;
        DDSURFACEDESC desc;
        memset(&desc, 0, sizeof desc);
        desc.dwSize = sizeof desc;
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
        /* At 3 x 2 pixels and 2 bytes each, a row needs at least 6 bytes of pitch. */
        desc.dwWidth = 3;
        desc.dwHeight = 2;
        desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
        CHECK_EQ(IDirectDraw_CreateSurface(dd1, &desc, &old, NULL), DD_OK, "dd1-surface");
        if (old) {
            /* The old GetCaps writes one DWORD; the second element, preset to 0x77777777, must
               come back unchanged. */
            DDSCAPS caps[2] = {{0}, {0x77777777}};
            CHECK_EQ(IDirectDrawSurface_GetCaps(old, caps), DD_OK, "dd1-surface-caps");
            CHECK(caps[0].dwCaps & DDSCAPS_OFFSCREENPLAIN, "dd1-surface-caps-word");
            CHECK_EQ(caps[1].dwCaps, 0x77777777, "dd1-surface-caps-no-write-past");
            DDSURFACEDESC got;
            memset(&got, 0, sizeof got);
            got.dwSize = sizeof got;
            CHECK_EQ(IDirectDrawSurface_GetSurfaceDesc(old, &got), DD_OK, "dd1-surface-desc");
            /* The display depth set through IDirectDraw: 16 bits, 5-6-5. */
            CHECK(got.ddpfPixelFormat.dwRGBBitCount == 16 && got.ddpfPixelFormat.dwRBitMask == 0xF800
                      && got.lPitch >= 6,
                  "dd1-surface-display-depth");
            IDirectDrawSurface_Release(old);
        }
        /* The display is left at 16 bits; primary() later sets 32 again. */
        IDirectDraw_Release(dd1);
    }
    if (dd4)
        IDirectDraw4_Release(dd4);
}

static void display(IDirectDraw7 *dd, HWND window)
{
    /* A pitch of 1280 is 640 pixels at 2 bytes with no padding, and the masks are 5-6-5. */
    CHECK_EQ(IDirectDraw7_SetDisplayMode(dd, 640, 480, 16, 0, 0), DD_OK, "set-mode-640x480x16");
    DDSURFACEDESC2 mode;
    memset(&mode, 0, sizeof mode);
    mode.dwSize = sizeof mode;
    CHECK_EQ(IDirectDraw7_GetDisplayMode(dd, &mode), DD_OK, "display-mode");
    CHECK(mode.dwWidth == 640 && mode.dwHeight == 480 && mode.lPitch == 1280
              && mode.ddpfPixelFormat.dwRGBBitCount == 16 && mode.ddpfPixelFormat.dwRBitMask == 0xF800
              && mode.ddpfPixelFormat.dwGBitMask == 0x07E0 && mode.ddpfPixelFormat.dwBBitMask == 0x001F,
          "display-mode-640x480x16");
    /* The window layer answers the faked size for the DirectDraw window. */
    RECT client = {0, 0, 0, 0};
    /* The window was opened at 640 x 480, so its client size must match the mode. */
    GetClientRect(window, &client);
    CHECK(client.right == 640 && client.bottom == 480, "window-client-is-mode");
    CHECK_EQ(IDirectDraw7_SetDisplayMode(dd, 640, 480, 8, 0, 0), DD_OK, "set-mode-8");
    mode.dwSize = sizeof mode;
    IDirectDraw7_GetDisplayMode(dd, &mode);
    /* The 8-bit mode must report itself as palette-indexed. */
    CHECK(mode.ddpfPixelFormat.dwRGBBitCount == 8 && (mode.ddpfPixelFormat.dwFlags & DDPF_PALETTEINDEXED8),
          "display-mode-8-palette-indexed");
    /* The mode is left at 32 bits for interfaces(), which runs next. */
    CHECK_EQ(IDirectDraw7_SetDisplayMode(dd, 640, 480, 32, 0, 0), DD_OK, "set-mode-32");

    DWORD frequency = 0;
    CHECK_EQ(IDirectDraw7_GetMonitorFrequency(dd, &frequency), DD_OK, "monitor-frequency");
    CHECK_EQ(frequency, 60, "monitor-frequency-60");
    /* 60 waits for the vertical blank take at least 59 refreshes. */
    LARGE_INTEGER rate, start, end;
    QueryPerformanceFrequency(&rate);
    QueryPerformanceCounter(&start);
    int waited = 0;
    /* The count holds only waits that returned DD_OK. */
    for (int i = 0; i < 60; ++i)
        waited += IDirectDraw7_WaitForVerticalBlank(dd, DDWAITVB_BLOCKBEGIN, NULL) == DD_OK;
    QueryPerformanceCounter(&end);
    CHECK_EQ(waited, 60, "vblank-waits");
    /* The check reads elapsed ticks times 60 at least 59 times the rate, so the elapsed time is at
       least 59/60 of a second. That allows the first wait to end early. At 10,000,000 ticks a
       second, about 9,833,334 ticks are needed. */
    CHECK((end.QuadPart - start.QuadPart) * 60 >= rate.QuadPart * 59, "vblank-60-waits-take-59-refreshes");
    int inside = 1;
    for (int i = 0; i < 200; ++i) {
        /* The line is preset to 0xFFFFFFFF, so a call that does not write it fails the bound. */
        DWORD line = 0xFFFFFFFF;
        HRESULT result = IDirectDraw7_GetScanLine(dd, &line);
        /* 480 + 480 / 20 + 1 = 505, so any line from 0 to 504 counts. inside stays false after the
           first bad sample. */
        inside = inside && (result == DD_OK || result == DDERR_VERTICALBLANKINPROGRESS) && line < 480 + 480 / 20 + 1;
    }
    CHECK(inside, "scan-line-inside-frame");
    /* 7 is neither TRUE nor FALSE, so passing shows the status was written. */
    BOOL blank = 7;
    CHECK_EQ(IDirectDraw7_GetVerticalBlankStatus(dd, &blank), DD_OK, "vblank-status");
    CHECK(blank == TRUE || blank == FALSE, "vblank-status-written");

    int modes = 0;
    /* A null callback must be refused. */
    CHECK_EQ(IDirectDraw7_EnumDisplayModes(dd, 0, NULL, &modes, NULL), DDERR_INVALIDPARAMS, "enum-modes-null");
}

static HRESULT WINAPI count_mode(LPDDSURFACEDESC2 desc, LPVOID context)
{
    /* The record pointer given to the callback must also lie below 2 GB. */
    note(desc);
    int *counts = context;
    ++counts[0];
    if (desc->ddpfPixelFormat.dwRGBBitCount == 8)
        ++counts[1];
    /* DDENUMRET_OK keeps the enumeration going through every mode. */
    return DDENUMRET_OK;
}

static void surfaces(IDirectDraw7 *dd)
{
    int counts[2] = {0, 0};
    CHECK_EQ(IDirectDraw7_EnumDisplayModes(dd, 0, NULL, counts, count_mode), DD_OK, "enum-modes");
    /* The total must be three times the 8-bit count, as when every size comes at 32, 16 and 8
       bits. For example, 4 sizes give 12 modes, 4 of them at 8 bits. */
    CHECK(counts[0] > 0 && counts[0] == 3 * counts[1], "enum-modes-32-16-8");

    HRESULT result;
    LPDIRECTDRAWSURFACE7 s = plain_surface(dd, 3, 4, 16, &result);
    CHECK_EQ(result, DD_OK, "surface-3x4x16");
    if (!s)
        return;
    DDSURFACEDESC2 locked;
    memset(&locked, 0, sizeof locked);
    locked.dwSize = sizeof locked;
    CHECK_EQ(IDirectDrawSurface7_Lock(s, NULL, &locked, DDLOCK_WAIT, NULL), DD_OK, "lock");
    note(locked.lpSurface);
    /* The lock must report DDSD_LPSURFACE, a row of at least 6 bytes (3 pixels at 2 bytes), and a
       32-byte-aligned pointer. */
    CHECK(locked.lPitch >= 6 && (locked.dwFlags & DDSD_LPSURFACE) && ((DWORD)locked.lpSurface & 31) == 0,
          "lock-pitch-and-alignment");
    /* The base and pitch are kept after the unlock, and later checks compare against them as the
       surface's fixed memory. */
    BYTE *base = locked.lpSurface;
    LONG pitch = locked.lPitch;
    IDirectDrawSurface7_Unlock(s, NULL);
    /* A rectangle's lock hands out its top-left pixel. */
    RECT part = {1, 2, 3, 4};
    locked.dwSize = sizeof locked;
    CHECK_EQ(IDirectDrawSurface7_Lock(s, &part, &locked, DDLOCK_WAIT, NULL), DD_OK, "lock-rect");
    /* The rectangle starts at row 2 and column 1, so at 2 bytes a pixel the pointer must be base +
       2 * pitch + 2. */
    CHECK(locked.lpSurface == base + 2 * pitch + 2, "lock-rect-top-left");
    IDirectDrawSurface7_Unlock(s, &part);
    /* The older record: 108 bytes back. */
    DDSURFACEDESC old;
    memset(&old, 0, sizeof old);
    old.dwSize = sizeof old;
    /* A 108-byte record passed through the 7 interface must come back with its size unchanged and
       the same base. */
    CHECK_EQ(IDirectDrawSurface7_Lock(s, NULL, (DDSURFACEDESC2 *)&old, 0, NULL), DD_OK, "lock-old-record");
    CHECK(old.dwSize == sizeof old && old.lpSurface == base, "lock-old-record-address");

    /* Colour keys: set, read back, a slot never set. */
    DDCOLORKEY key = {0xF81F, 0xF81F}, got = {1, 1};
    CHECK_EQ(IDirectDrawSurface7_SetColorKey(s, DDCKEY_SRCBLT, &key), DD_OK, "color-key-set");
    CHECK_EQ(IDirectDrawSurface7_GetColorKey(s, DDCKEY_SRCBLT, &got), DD_OK, "color-key-get");
    CHECK(got.dwColorSpaceLowValue == 0xF81F, "color-key-round-trip");
    CHECK_EQ(IDirectDrawSurface7_GetColorKey(s, DDCKEY_DESTBLT, &got), DDERR_NOCOLORKEY, "color-key-none");
    CHECK_EQ(IDirectDrawSurface7_GetColorKey(s, DDCKEY_COLORSPACE, &got), DDERR_NOCOLORKEY, "color-key-colorspace");

    /* A 16-bit colour fill, the usual clear of a 16-bit back buffer. */
    DDBLTFX fx;
    memset(&fx, 0, sizeof fx);
    fx.dwSize = sizeof fx;
    fx.dwFillColor = 0x07E0;
    CHECK_EQ(IDirectDrawSurface7_Blt(s, NULL, NULL, NULL, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK, "fill-16");
    /* The last pixel of the 3 x 4 surface is row 3, column 2, that is byte 3 * pitch + 4. */
    CHECK(*(WORD *)(base + 3 * pitch + 4) == 0x07E0, "fill-16-reaches-last-pixel");

    IDirectDraw7 *owner = NULL;
    /* GetDDInterface must return the creating object itself, and the reference it adds is
       released. */
    CHECK_EQ(IDirectDrawSurface7_GetDDInterface(s, (void **)&owner), DD_OK, "dd-interface");
    CHECK(owner == dd, "dd-interface-is-owner");
    if (owner)
        IDirectDraw7_Release(owner);
    IDirectDrawSurface7_Release(s);

    /* A surface and its attached partner flip their memory. */
    LPDIRECTDRAWSURFACE7 a = plain_surface(dd, 8, 8, 32, &result);
    LPDIRECTDRAWSURFACE7 b = plain_surface(dd, 8, 8, 32, &result);
    if (a && b) {
        /* Flip with no attached surface must fail. */
        CHECK_EQ(IDirectDrawSurface7_Flip(a, NULL, 0), DDERR_INVALIDOBJECT, "flip-without-partner");
        CHECK_EQ(IDirectDrawSurface7_AddAttachedSurface(a, b), DD_OK, "attach");
        DDSURFACEDESC2 da, db;
        da.dwSize = db.dwSize = sizeof da;
        IDirectDrawSurface7_Lock(a, NULL, &da, 0, NULL);
        IDirectDrawSurface7_Lock(b, NULL, &db, 0, NULL);
        CHECK_EQ(IDirectDrawSurface7_Flip(a, NULL, 0), DD_OK, "flip-attached");
        DDSURFACEDESC2 after;
        after.dwSize = sizeof after;
        IDirectDrawSurface7_Lock(a, NULL, &after, 0, NULL);
        /* After the flip, a must hold the memory that b held before. */
        CHECK(after.lpSurface == db.lpSurface, "flip-exchanges-memory");
        CHECK_EQ(IDirectDrawSurface7_DeleteAttachedSurface(a, 0, b), DD_OK, "detach");
        /* Detaching removes the partner again, so Flip fails as at the start. */
        CHECK_EQ(IDirectDrawSurface7_Flip(a, NULL, 0), DDERR_INVALIDOBJECT, "flip-after-detach");
    }
    if (a)
        IDirectDrawSurface7_Release(a);
    if (b)
        IDirectDrawSurface7_Release(b);
}

static void palettes(IDirectDraw7 *dd)
{
    /* 260 entries, so reads and writes past 256 can be seen. Red is i cast to a byte, so entries
       256 to 259 wrap to 0 to 3. */
    PALETTEENTRY entries[256 + 4];
    for (int i = 0; i < 256 + 4; ++i) {
        entries[i].peRed = (BYTE)i;
        entries[i].peGreen = (BYTE)(255 - i);
        entries[i].peBlue = 7;
        entries[i].peFlags = 0;
    }
    LPDIRECTDRAWPALETTE palette = NULL;
    CHECK_EQ(IDirectDraw7_CreatePalette(dd, DDPCAPS_8BIT | DDPCAPS_ALLOW256, entries, &palette, NULL), DD_OK,
             "palette-256");
    note(palette);
    if (!palette)
        return;
    PALETTEENTRY back[256 + 4];
    /* 0xEE fills back, and back[256] must keep it after reading 256 entries. */
    memset(back, 0xEE, sizeof back);
    CHECK_EQ(IDirectDrawPalette_GetEntries(palette, 0, 0, 256, back), DD_OK, "palette-get-256");
    CHECK(back[255].peRed == 255 && back[255].peGreen == 0 && back[0].peRed == 0, "palette-holds-256");
    CHECK(back[256].peRed == 0xEE, "palette-get-no-write-past");
    /* A full 256-entry SetEntries fits; 200 + 100 does not. */
    CHECK_EQ(IDirectDrawPalette_SetEntries(palette, 0, 0, 256, entries), DD_OK, "palette-set-256");
    /* 200 + 100 = 300 runs past 256, so both set and get must refuse it. */
    CHECK_EQ(IDirectDrawPalette_SetEntries(palette, 0, 200, 100, entries), DDERR_INVALIDPARAMS, "palette-set-past");
    CHECK_EQ(IDirectDrawPalette_GetEntries(palette, 0, 200, 100, back), DDERR_INVALIDPARAMS, "palette-get-past");
    CHECK_EQ(IDirectDrawPalette_SetEntries(palette, 0, 0, 1, NULL), DDERR_INVALIDPARAMS, "palette-set-null");
    DWORD caps = 0;
    CHECK_EQ(IDirectDrawPalette_GetCaps(palette, &caps), DD_OK, "palette-caps");
    CHECK(caps & DDPCAPS_8BIT, "palette-caps-8bit");

    LPDIRECTDRAWPALETTE small = NULL;
    /* A 4-bit palette has 16 entries: 17 from index 0 is refused, and entry 15 alone fits. */
    CHECK_EQ(IDirectDraw7_CreatePalette(dd, DDPCAPS_4BIT, entries, &small, NULL), DD_OK, "palette-16");
    if (small) {
        CHECK_EQ(IDirectDrawPalette_SetEntries(small, 0, 0, 17, entries), DDERR_INVALIDPARAMS, "palette-16-past");
        CHECK_EQ(IDirectDrawPalette_SetEntries(small, 0, 15, 1, entries), DD_OK, "palette-16-last");
        IDirectDrawPalette_Release(small);
    }

    /* A surface holds the palette it is given and answers it. */
    HRESULT result;
    LPDIRECTDRAWSURFACE7 s = plain_surface(dd, 4, 4, 8, &result);
    CHECK_EQ(result, DD_OK, "surface-8bit");
    if (s) {
        LPDIRECTDRAWPALETTE got = MARKER;
        /* got is preset to MARKER; with no palette attached, the call must write NULL. */
        CHECK_EQ(IDirectDrawSurface7_GetPalette(s, &got), DDERR_NOPALETTEATTACHED, "get-palette-none");
        CHECK(got == NULL, "get-palette-none-null");
        CHECK_EQ(IDirectDrawSurface7_SetPalette(s, palette), DD_OK, "set-palette");
        CHECK_EQ(IDirectDrawSurface7_GetPalette(s, &got), DD_OK, "get-palette");
        CHECK(got == palette, "get-palette-same");
        /* GetPalette adds a reference, which is released only when the right palette came back. */
        if (got == palette)
            IDirectDrawPalette_Release(got);
        /* An 8-bit fill and copy. */
        DDBLTFX fx;
        memset(&fx, 0, sizeof fx);
        fx.dwSize = sizeof fx;
        fx.dwFillColor = 0x42;
        CHECK_EQ(IDirectDrawSurface7_Blt(s, NULL, NULL, NULL, DDBLT_COLORFILL, &fx), DD_OK, "fill-8");
        DDSURFACEDESC2 desc;
        desc.dwSize = sizeof desc;
        IDirectDrawSurface7_Lock(s, NULL, &desc, 0, NULL);
        /* The 8-bit fill is read back at row 3, column 3 through a fresh lock. */
        CHECK_EQ(((BYTE *)desc.lpSurface)[3 * desc.lPitch + 3], 0x42, "fill-8-value");
        IDirectDrawSurface7_Release(s);
    }
    /* The surface's reference went with it: this is the last. */
    CHECK_EQ(IDirectDrawPalette_Release(palette), 0, "palette-released");

    LPDIRECTDRAWCLIPPER clipper = NULL;
    CHECK_EQ(IDirectDraw7_CreateClipper(dd, 0, &clipper, NULL), DD_OK, "clipper");
    note(clipper);
    if (clipper) {
        HWND window = (HWND)MARKER;
        /* A new clipper holds no window, so NULL must overwrite the preset marker. */
        CHECK_EQ(IDirectDrawClipper_GetHWnd(clipper, &window), DD_OK, "clipper-hwnd");
        CHECK(window == NULL, "clipper-hwnd-null");
        HWND mine = GetForegroundWindow();
        IDirectDrawClipper_SetHWnd(clipper, 0, mine);
        IDirectDrawClipper_GetHWnd(clipper, &window);
        /* The window set must be the one read back. */
        CHECK(window == mine, "clipper-hwnd-kept");
        IDirectDrawClipper_Release(clipper);
    }
}

/* The primary with a ring of two back buffers: Flip exchanges memory with
   each in turn and waits for the refresh that shows it. Then 20 frames of
   200 sprites drawn straight into the primary: no call waits (the log,
   between the two markers, holds no wait; primary_check.py judges it), the
   primary is shown at most once a refresh, and its last picture, shown when
   it goes, holds every sprite. */
static void primary(IDirectDraw7 *dd)
{
    CHECK_EQ(IDirectDraw7_SetDisplayMode(dd, 640, 480, 32, 0, 0), DD_OK, "primary-mode");
    DDSURFACEDESC2 desc;
    memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    desc.dwBackBufferCount = 2;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    LPDIRECTDRAWSURFACE7 front = NULL;
    CHECK_EQ(IDirectDraw7_CreateSurface(dd, &desc, &front, NULL), DD_OK, "primary");
    note(front);
    if (!front)
        return;
    DDSURFACEDESC2 got;
    got.dwSize = sizeof got;
    /* Only dwSize is set; the check reads the primary's size and depth. */
    IDirectDrawSurface7_GetSurfaceDesc(front, &got);
    CHECK(got.dwWidth == 640 && got.dwHeight == 480 && got.ddpfPixelFormat.dwRGBBitCount == 32,
          "primary-is-display-mode");
    LPDIRECTDRAWSURFACE7 gdi = NULL;
    CHECK_EQ(IDirectDraw7_GetGDISurface(dd, &gdi), DD_OK, "gdi-surface");
    /* While a primary exists, GetGDISurface returns it; bad_input, run earlier, sees none. */
    CHECK(gdi == front, "gdi-surface-is-primary");
    if (gdi)
        IDirectDrawSurface7_Release(gdi);
    DDSCAPS2 caps = {DDSCAPS_BACKBUFFER, 0, 0, {0}};
    LPDIRECTDRAWSURFACE7 back = NULL;
    CHECK_EQ(IDirectDrawSurface7_GetAttachedSurface(front, &caps, &back), DD_OK, "back-buffer");
    if (back) {
        DDSURFACEDESC2 f, b;
        f.dwSize = b.dwSize = sizeof f;
        IDirectDrawSurface7_Lock(front, NULL, &f, 0, NULL);
        IDirectDrawSurface7_Lock(back, NULL, &b, 0, NULL);
        /* Memory seen under lock: front, first back buffer, then the second one, reached by asking
           the first back buffer for its own back buffer. */
        void *memory[3] = {f.lpSurface, b.lpSurface, NULL};
        LPDIRECTDRAWSURFACE7 second = NULL;
        IDirectDrawSurface7_GetAttachedSurface(back, &caps, &second);
        if (second) {
            DDSURFACEDESC2 s2;
            s2.dwSize = sizeof s2;
            IDirectDrawSurface7_Lock(second, NULL, &s2, 0, NULL);
            memory[2] = s2.lpSurface;
            IDirectDrawSurface7_Release(second);
        }
        CHECK(memory[2] && memory[2] != memory[0] && memory[2] != memory[1], "ring-of-two");
        /* The front takes the first, then the second back buffer's memory, then the first's again. */
        const int order[3] = {1, 2, 0};
        int ring = 1;
        for (int i = 0; i < 3; ++i) {
            CHECK_EQ(IDirectDrawSurface7_Flip(front, NULL, DDFLIP_WAIT), DD_OK, "flip");
            f.dwSize = sizeof f;
            IDirectDrawSurface7_Lock(front, NULL, &f, 0, NULL);
            ring = ring && f.lpSurface == memory[order[i]];
        }
        CHECK(ring, "flip-ring-order");
        IDirectDrawSurface7_Release(back);
    }
    LPDIRECTDRAWSURFACE7 sprite = NULL;
    HRESULT result;
    sprite = plain_surface(dd, 16, 16, 32, &result);
    DDSURFACEDESC2 pixels;
    pixels.dwSize = sizeof pixels;
    if (sprite && IDirectDrawSurface7_Lock(sprite, NULL, &pixels, DDLOCK_WAIT, NULL) == DD_OK) {
        /* primary_check.py draws the same sprites over the same fill. */
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                ((DWORD *)((BYTE *)pixels.lpSurface + y * pixels.lPitch))[x] =
                    (x + y) % 5 == 0 ? 0xFF00FF : (DWORD)(x * 16) << 16 | (DWORD)(y * 16) << 8 | 0x80;
        IDirectDrawSurface7_Unlock(sprite, NULL);
        DDBLTFX fx;
        memset(&fx, 0, sizeof fx);
        fx.dwSize = sizeof fx;
        /* The whole primary is filled first; primary_check.py starts from the same fill. */
        fx.dwFillColor = 0x203040;
        CHECK_EQ(IDirectDrawSurface7_Blt(front, NULL, NULL, NULL, DDBLT_COLORFILL, &fx), DD_OK, "primary-fill");
        DDCOLORKEY key = {0xFF00FF, 0xFF00FF};
        IDirectDrawSurface7_SetColorKey(sprite, DDCKEY_SRCBLT, &key);
        qintest_write("MARK sprites-begin\n");
        int drawn = 0;
        for (int frame = 0; frame < 20; ++frame) {
            for (int i = 0; i < 200; ++i)
                drawn += IDirectDrawSurface7_BltFast(front, (i * 37) % 620, (i * 53 + frame) % 460, sprite, NULL,
                                                    DDBLTFAST_SRCCOLORKEY) == DD_OK;
            /* Each frame ends with one vertical-blank wait and a MARK frame line in the log. */
            IDirectDraw7_WaitForVerticalBlank(dd, DDWAITVB_BLOCKBEGIN, NULL);
            qintest_write("MARK frame\n");
        }
        qintest_write("MARK sprites-end\n");
        /* 20 frames of 200 sprites make 4000 successful draws. */
        CHECK_EQ(drawn, 4000, "sprites-drawn");
        IDirectDrawSurface7_Release(sprite);
    }
    /* The count must reach 0 once the back buffer and GDI references are released. */
    CHECK_EQ(IDirectDrawSurface7_Release(front), 0, "primary-released");
}

/* Bad input: codes, and outputs written or left as documented. */
static void bad_input(IDirectDraw7 *dd)
{
    /* The cases are: zero size; too large; 32768 x 16384 x 4 bytes = 2^31; a pitch of 399 below
       100 * 4 = 400; a pitch of 512 that is large enough and must be kept; and an unsupported
       12-bit depth. */
    static const struct { DWORD width, height, bpp; LONG pitch; HRESULT expected; const char *name; } sizes[] = {
        {0, 0, 32, 0, DDERR_INVALIDPARAMS, "surface-0x0"},
        {65536, 65536, 32, 0, DDERR_INVALIDPARAMS, "surface-65536x65536"},
        {32768, 16384, 32, 0, DDERR_INVALIDPARAMS, "surface-2gb"},
        {100, 10, 32, 399, DDERR_INVALIDPARAMS, "surface-pitch-too-small"},
        {100, 10, 32, 512, DD_OK, "surface-pitch-given"},
        {16, 16, 12, 0, DDERR_INVALIDPARAMS, "surface-12-bits"},
    };
    for (int i = 0; i < (int)(sizeof sizes / sizeof sizes[0]); ++i) {
        DDSURFACEDESC2 desc;
        memset(&desc, 0, sizeof desc);
        desc.dwSize = sizeof desc;
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT | (sizes[i].pitch ? DDSD_PITCH : 0);
        desc.dwWidth = sizes[i].width;
        desc.dwHeight = sizes[i].height;
        desc.lPitch = sizes[i].pitch;
        desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
        desc.ddpfPixelFormat.dwSize = sizeof desc.ddpfPixelFormat;
        desc.ddpfPixelFormat.dwFlags = DDPF_RGB;
        desc.ddpfPixelFormat.dwRGBBitCount = sizes[i].bpp;
        /* The marker is preset, so each failing case must be seen writing NULL. */
        LPDIRECTDRAWSURFACE7 surface = MARKER;
        CHECK_EQ(IDirectDraw7_CreateSurface(dd, &desc, &surface, NULL), sizes[i].expected, sizes[i].name);
        if (sizes[i].expected == DD_OK && surface && surface != MARKER) {
            DDSURFACEDESC2 got;
            got.dwSize = sizeof got;
            IDirectDrawSurface7_GetSurfaceDesc(surface, &got);
            CHECK_EQ(got.lPitch, 512, "surface-pitch-kept");
            IDirectDrawSurface7_Release(surface);
        } else {
            CHECK(surface == NULL, "failed-surface-null-written");
        }
    }
    DDSURFACEDESC2 wrongSize;
    memset(&wrongSize, 0, sizeof wrongSize);
    /* 100 is neither the 108-byte nor the DDSURFACEDESC2 size. */
    wrongSize.dwSize = 100;
    LPDIRECTDRAWSURFACE7 none = MARKER;
    CHECK_EQ(IDirectDraw7_CreateSurface(dd, &wrongSize, &none, NULL), DDERR_INVALIDPARAMS, "surface-desc-size");

    HRESULT result;
    LPDIRECTDRAWSURFACE7 s = plain_surface(dd, 64, 32, 32, &result);
    if (s) {
        /* On a 64 x 32 surface these run past the right edge, start left of 0, run past the
           bottom, and have right less than left. */
        static const RECT rects[] = {{60, 0, 65, 4}, {-1, 0, 4, 4}, {0, 30, 4, 33}, {5, 5, 4, 6}};
        for (int i = 0; i < 4; ++i) {
            DDSURFACEDESC2 desc;
            memset(&desc, 0, sizeof desc);
            desc.dwSize = sizeof desc;
            RECT r = rects[i];
            CHECK_EQ(IDirectDrawSurface7_Lock(s, &r, &desc, 0, NULL), DDERR_INVALIDRECT, "lock-rect-past-edge");
            /* desc is zeroed before each Lock, so a null lpSurface means the failed Lock left it
               untouched. */
            CHECK(desc.lpSurface == NULL, "lock-rect-past-edge-unwritten");
        }
        DDSURFACEDESC2 *noDesc = NULL;
        CHECK_EQ(IDirectDrawSurface7_Lock(s, NULL, noDesc, 0, NULL), DDERR_INVALIDPARAMS, "lock-null-desc");
        DDCOLORKEY key;
        CHECK_EQ(IDirectDrawSurface7_GetColorKey(s, DDCKEY_SRCBLT, NULL), DDERR_INVALIDPARAMS, "color-key-null");
        (void)key;
        LPDIRECTDRAWCLIPPER clip = MARKER;
        /* With no clipper attached, the call fails and must still write NULL over the marker. */
        CHECK_EQ(IDirectDrawSurface7_GetClipper(s, &clip), DDERR_UNSUPPORTED, "get-clipper");
        CHECK(clip == NULL, "get-clipper-null");
        DWORD lod = 0x1234;
        /* The LOD is preset to 0x1234, and the call must write 0 even though it fails. */
        CHECK_EQ(IDirectDrawSurface7_GetLOD(s, &lod), DDERR_UNSUPPORTED, "get-lod");
        CHECK_EQ(lod, 0, "get-lod-zero");
        DDSCAPS2 caps;
        memset(&caps, 0xCD, sizeof caps);
        CHECK_EQ(IDirectDrawSurface7_GetCaps(s, &caps), DD_OK, "surface-caps");
        /* The 0xCD fill shows the second word of the four-word record was written. */
        CHECK(caps.dwCaps & DDSCAPS_OFFSCREENPLAIN && caps.dwCaps2 != 0xCDCDCDCD, "surface-caps-written");
        LPDIRECTDRAWSURFACE7 attached = MARKER;
        DDSCAPS2 want = {DDSCAPS_BACKBUFFER, 0, 0, {0}};
        /* No back buffer is attached to a plain surface, so the call must fail and write NULL. */
        CHECK_EQ(IDirectDrawSurface7_GetAttachedSurface(s, &want, &attached), DDERR_NOTFOUND, "attached-none");
        CHECK(attached == NULL, "attached-none-null");
        /* Blts with a missing key or a source of another depth. */
        LPDIRECTDRAWSURFACE7 other = plain_surface(dd, 8, 8, 16, &result);
        if (other) {
            /* A 16-bit source onto a 32-bit target is refused. */
            CHECK_EQ(IDirectDrawSurface7_BltFast(s, 0, 0, other, NULL, 0), DDERR_INVALIDPARAMS, "blt-depths-differ");
            IDirectDrawSurface7_Release(other);
        }
        LPDIRECTDRAWSURFACE7 same = plain_surface(dd, 8, 8, 32, &result);
        if (same) {
            /* The source surface never had a key set. */
            CHECK_EQ(IDirectDrawSurface7_BltFast(s, 0, 0, same, NULL, DDBLTFAST_SRCCOLORKEY), DDERR_NOCOLORKEY,
                     "blt-key-missing");
            RECT inverted = {4, 4, 2, 2};
            CHECK_EQ(IDirectDrawSurface7_Blt(s, NULL, same, &inverted, 0, NULL), DDERR_INVALIDRECT, "blt-inverted");
            IDirectDrawSurface7_Release(same);
        }
        /* A pointer that is not a surface of this object must be refused. */
        CHECK_EQ(IDirectDrawSurface7_Blt(s, NULL, (LPDIRECTDRAWSURFACE7)MARKER, NULL, 0, NULL), DDERR_INVALIDPARAMS,
                 "blt-foreign-source");
        IDirectDrawSurface7_Release(s);
    }

    /* GetCaps fills both records, each to its own size. */
    DDCAPS driver, emulation;
    memset(&driver, 0xCD, sizeof driver);
    memset(&emulation, 0xCD, sizeof emulation);
    /* Both records are 0xCD-filled and given the full size; each must carry the 384 MB total. */
    driver.dwSize = emulation.dwSize = sizeof driver;
    CHECK_EQ(IDirectDraw7_GetCaps(dd, &driver, &emulation), DD_OK, "caps-both");
    CHECK(driver.dwVidMemTotal == 384u << 20 && emulation.dwVidMemTotal == 384u << 20, "caps-both-memory");
    /* The last word of the caps must be written, as 0. */
    CHECK_EQ(driver.ddsCaps.dwCaps4, 0, "caps-last-word-written");
    CHECK_EQ(IDirectDraw7_GetCaps(dd, NULL, NULL), DDERR_INVALIDPARAMS, "caps-none");
    DWORD total = 0, free = 0;
    DDSCAPS2 caps = {DDSCAPS_TEXTURE, 0, 0, {0}};
    CHECK_EQ(IDirectDraw7_GetAvailableVidMem(dd, &caps, &total, &free), DD_OK, "vidmem");
    CHECK(total == 384u << 20 && free == 384u << 20, "vidmem-configured");
    /* With a null array, only the count is written, and it must be 0. */
    DWORD codes = 0x1234;
    CHECK_EQ(IDirectDraw7_GetFourCCCodes(dd, &codes, NULL), DD_OK, "fourcc");
    CHECK_EQ(codes, 0, "fourcc-none");
    DDDEVICEIDENTIFIER2 identifier;
    memset(&identifier, 0xCD, sizeof identifier);
    CHECK_EQ(IDirectDraw7_GetDeviceIdentifier(dd, &identifier, 0), DD_OK, "device-identifier");
    /* The description's first byte changing from 0xCD shows it was written. */
    CHECK(qintest_same(identifier.szDriver, "Qin Driver") && identifier.szDescription[0] != (char)0xCD,
          "device-identifier-filled");
    CHECK_EQ(identifier.dwWHQLLevel, 1, "device-identifier-whql-level");
    LPDIRECTDRAWSURFACE7 gdi = MARKER;
    /* No primary exists yet, because primary() runs after bad_input. */
    CHECK_EQ(IDirectDraw7_GetGDISurface(dd, &gdi), DDERR_NOTFOUND, "gdi-surface-none");
    CHECK(gdi == NULL, "gdi-surface-null");
    CHECK_EQ(IDirectDraw7_SetDisplayMode(dd, 640, 480, 12, 0, 0), DDERR_UNSUPPORTED, "mode-12-bits");
    CHECK_EQ(IDirectDraw7_WaitForVerticalBlank(dd, DDWAITVB_BLOCKBEGINEVENT, NULL), DDERR_UNSUPPORTED, "vblank-event");
    IDirectDraw7 *noDD = MARKER;
    /* DirectDrawCreateEx must refuse an interface other than 7 and write NULL. */
    CHECK_EQ(DirectDrawCreateEx(NULL, (void **)&noDD, &IID_IDirectDraw4, NULL), DDERR_INVALIDPARAMS, "create-ex-dd4");
    CHECK(noDD == NULL, "create-ex-dd4-null");
}

void entry(void)
{
    HWND window;
    /* The window is 640 x 480 in normal cooperative mode; display() checks its client size against
       the mode. */
    IDirectDraw7 *dd = open_directdraw("ddraw objects", 640, 480, DDSCL_NORMAL, &window);
    note(dd);
    if (!dd) {
        qintest_finish();
        return;
    }
    /* Order matters. display() leaves 32 bits, interfaces() sets 16 through IDirectDraw, and
       bad_input must run while no primary exists, before primary(). */
    display(dd, window);
    interfaces(dd);
    surfaces(dd);
    palettes(dd);
    bad_input(dd);
    primary(dd);
    CHECK_EQ(IDirectDraw7_Release(dd), 0, "released");
    /* Every pointer noted in all the steps must lie below 2 GB. */
    CHECK_EQ(gHigh, 0, "everything-below-2gb");
    qintest_finish();
}
