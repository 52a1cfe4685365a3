/* LockRect on plain surfaces in system memory, as a game fills them:
   the DXT1 pitch (one row of 4x4 blocks) and block offsets, rectangles
   refused (empty, inverted, outside, off the block grid) with the surface
   left unlocked, formats of no known size refused at creation, a partial
   lock that leaves the pixels around it untouched, and every plain surface
   CheckDeviceFormat offers made. */
#include "devicetest.h"

/* The device every test in this file creates its surfaces on. It is set by entry's CreateDevice,
   and the tests run only when that call left it non-null. */
static IDirect3DDevice9 *gDevice;

/* Creates a plain surface in system memory. The HRESULT always comes back through result, but the
   surface only when that answer is S_OK; otherwise NULL is returned whatever the call wrote.
   Callers can therefore test either the answer or the pointer. */
static IDirect3DSurface9 *plain(UINT width, UINT height, D3DFORMAT format, HRESULT *result)
{
    /* The preset marker never reaches a caller, because a failed create returns NULL at the line
       below. */
    IDirect3DSurface9 *surface = (IDirect3DSurface9 *)0xBAADF00D;
    *result = gDevice->lpVtbl->CreateOffscreenPlainSurface(gDevice, width, height, format, D3DPOOL_SYSTEMMEM,
                                                           &surface, NULL);
    return *result == S_OK ? surface : NULL;
}

static void dxt_layout(void)
{
    HRESULT result;
    /* DXT1 packs each 4x4 block into 8 bytes. A 16-wide surface has 4 blocks per row, so the pitch
       checked below is 4 x 8 = 32. */
    IDirect3DSurface9 *surface = plain(16, 16, D3DFMT_DXT1, &result);
    CHECK_EQ(result, S_OK, "dxt1-create");
    if (!surface)
        return;
    D3DLOCKED_RECT whole, part;
    /* whole.pBits is kept after this unlock as the base the partial lock's address is measured
       against. */
    CHECK(surface->lpVtbl->LockRect(surface, &whole, NULL, 0) == S_OK && whole.Pitch == 32, "dxt1-pitch");
    surface->lpVtbl->UnlockRect(surface);
    /* Each edge lies on the 4-pixel block grid: 8 and 16 across, 4 and 8 down. Otherwise the lock
       would be refused, as refused_rectangles shows. */
    RECT blocks = {8, 4, 16, 8};
    CHECK_EQ(surface->lpVtbl->LockRect(surface, &part, &blocks, 0), S_OK, "dxt1-lock-blocks");
    /* One row of blocks (the pitch) and two blocks of 8 bytes in. */
    CHECK((BYTE *)part.pBits - (BYTE *)whole.pBits == 32 + 16, "dxt1-block-offset");
    surface->lpVtbl->UnlockRect(surface);
    surface->lpVtbl->Release(surface);

    /* A 5x3 DXT1 surface rounds out to whole blocks: 5 becomes 2 blocks across and 3 becomes 1
       block row. The pitch is 2 x 8 = 16. */
    surface = plain(5, 3, D3DFMT_DXT1, &result);
    CHECK(surface && surface->lpVtbl->LockRect(surface, &whole, NULL, 0) == S_OK && whole.Pitch == 16,
          "dxt1-5x3-pitch");
    /* The surface is NULL when creation failed. The CHECK above has already recorded that, so
       there is only cleanup left. */
    if (surface) {
        surface->lpVtbl->UnlockRect(surface);
        surface->lpVtbl->Release(surface);
    }
}

static void refused_rectangles(void)
{
    /* One case per refused rectangle. Each gets a fresh 16x16 surface of its own format. The last
       two sit off the 4-pixel block grid: left 1 for DXT1, bottom 6 for DXT5. */
    static const struct {
        const char *name;
        D3DFORMAT format;
        RECT rect;
    } kCases[] = {
        {"refused-empty", D3DFMT_A8R8G8B8, {4, 4, 4, 8}},
        {"refused-inverted", D3DFMT_A8R8G8B8, {8, 8, 4, 4}},
        {"refused-outside", D3DFMT_A8R8G8B8, {0, 0, 17, 16}},
        {"refused-negative", D3DFMT_A8R8G8B8, {-1, 0, 4, 4}},
        {"refused-dxt1-off-grid", D3DFMT_DXT1, {1, 0, 8, 4}},
        {"refused-dxt5-off-grid", D3DFMT_DXT5, {0, 4, 8, 6}},
    };
    for (unsigned i = 0; i < sizeof kCases / sizeof kCases[0]; ++i) {
        HRESULT result;
        IDirect3DSurface9 *surface = plain(16, 16, kCases[i].format, &result);
        /* A failed creation counts as this case's failure under its own name, and the loop goes
           on. */
        if (!surface) {
            CHECK(0, kCases[i].name);
            continue;
        }
        D3DLOCKED_RECT locked;
        CHECK_EQ(surface->lpVtbl->LockRect(surface, &locked, &kCases[i].rect, 0), D3DERR_INVALIDCALL,
                 kCases[i].name);
        /* Refused, so not locked: the whole surface locks. */
        CHECK_EQ(surface->lpVtbl->LockRect(surface, &locked, NULL, 0), S_OK, "refused-left-unlocked");
        /* A second lock while the first one holds is refused. This proves the lock at the line
           above actually took, and UnlockRect below releases that single lock. */
        CHECK_EQ(surface->lpVtbl->LockRect(surface, &locked, NULL, 0), D3DERR_INVALIDCALL, "second-lock");
        surface->lpVtbl->UnlockRect(surface);
        surface->lpVtbl->Release(surface);
    }
}

static void unknown_formats(void)
{
    /* None of these formats has a known size per pixel. The middle one is a four-character code
       built by QIN_FOURCC. */
    static const D3DFORMAT kFormats[] = {D3DFMT_UNKNOWN, QIN_FOURCC('Q', 'I', 'N', '?'), D3DFMT_VERTEXDATA};
    for (unsigned i = 0; i < sizeof kFormats / sizeof kFormats[0]; ++i) {
        /* The marker preset lets the check below see that a refused call wrote NULL back, rather
           than leaving the pointer untouched. */
        IDirect3DSurface9 *surface = (IDirect3DSurface9 *)0xBAADF00D;
        HRESULT result = gDevice->lpVtbl->CreateOffscreenPlainSurface(gDevice, 8, 8, kFormats[i], D3DPOOL_SYSTEMMEM,
                                                                      &surface, NULL);
        CHECK(result == D3DERR_INVALIDCALL && surface == NULL, "unknown-format-refused");
    }
    IDirect3DSurface9 *surface = (IDirect3DSurface9 *)0xBAADF00D;
    /* CreateOffscreenPlainSurface refuses the managed pool, and the output pointer must be cleared
       here too. */
    CHECK_EQ(gDevice->lpVtbl->CreateOffscreenPlainSurface(gDevice, 8, 8, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &surface,
                                                          NULL),
             D3DERR_INVALIDCALL, "managed-pool-refused");
    CHECK(surface == NULL, "managed-pool-nothing");
}

/* Every plain surface CheckDeviceFormat offers can be made: a game that
   asks first never meets a refusal. (Some formats it does not offer are
   made all the same.) */
static void offered_formats_are_made(IDirect3D9 *d3d)
{
    /* These are candidates only. A format is created just when CheckDeviceFormat offers it for a
       surface on adapter 0, HAL, with an X8R8G8B8 display and usage 0. */
    static const D3DFORMAT kFormats[] = {
        D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8,      D3DFMT_R5G6B5, D3DFMT_X1R5G5B5,    D3DFMT_A1R5G5B5,
        D3DFMT_A4R4G4B4, D3DFMT_A2B10G10R10,   D3DFMT_G16R16, D3DFMT_A2R10G10B10, D3DFMT_A16B16G16R16,
        D3DFMT_A8P8,     D3DFMT_P8,            D3DFMT_UYVY,   D3DFMT_YUY2,        D3DFMT_R16F,
        D3DFMT_G16R16F,  D3DFMT_A16B16G16R16F, D3DFMT_R32F,   D3DFMT_G32R32F,     D3DFMT_A32B32G32R32F,
        D3DFMT_L8,       D3DFMT_DXT1,
    };
    int refused = 0;
    for (unsigned i = 0; i < sizeof kFormats / sizeof kFormats[0]; ++i) {
        if (d3d->lpVtbl->CheckDeviceFormat(d3d, 0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_SURFACE,
                                           kFormats[i]) != S_OK)
            continue;
        HRESULT made;
        IDirect3DSurface9 *surface = plain(8, 8, kFormats[i], &made);
        /* The surface is released at once, because only the creation answer matters. */
        if (surface)
            surface->lpVtbl->Release(surface);
        /* Each refusal is printed with its format code in hex, and the single check at the end
           carries the count. One run therefore lists every offender instead of stopping at the
           first. */
        if (made != S_OK) {
            ++refused;
            qintest_write("  offered but not made: format ");
            qintest_write_hex((DWORD)kFormats[i]);
            qintest_write("\n");
        }
    }
    qintest_check(refused == 0, "offered-plain-surfaces-are-made", "offered formats refused", (DWORD)refused);
}

static void partial_lock_keeps_the_rest(void)
{
    HRESULT result;
    IDirect3DSurface9 *surface = plain(8, 8, D3DFMT_A8R8G8B8, &result);
    CHECK_EQ(result, S_OK, "guard-create");
    if (!surface)
        return;
    D3DLOCKED_RECT locked;
    surface->lpVtbl->LockRect(surface, &locked, NULL, 0);
    /* A8R8G8B8 is 4 bytes per pixel, so 8 pixels give a pitch of 32. */
    CHECK_EQ(locked.Pitch, 32, "a8r8g8b8-pitch");
    /* Every pixel gets a guard value, so any write outside the later partial lock shows up as a
       changed guard. */
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ((DWORD *)((BYTE *)locked.pBits + y * locked.Pitch))[x] = 0xA5A5A5A5u;
    surface->lpVtbl->UnlockRect(surface);
    /* This is 4 pixels wide (2 to 6) and 2 tall (3 to 5). pBits then points at pixel (2, 3), and
       the loops below run y < 2 and x < 4 from there. */
    RECT middle = {2, 3, 6, 5};
    surface->lpVtbl->LockRect(surface, &locked, &middle, 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            ((DWORD *)((BYTE *)locked.pBits + y * locked.Pitch))[x] = 0x11223344u;
    surface->lpVtbl->UnlockRect(surface);
    /* A read-only lock of the whole surface checks all 64 pixels. The loop stops scanning once ok
       drops. */
    int ok = surface->lpVtbl->LockRect(surface, &locked, NULL, D3DLOCK_READONLY) == S_OK;
    for (int y = 0; ok && y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            /* These are the same bounds as middle: x in 2..5, y in 3..4. */
            int inside = x >= 2 && x < 6 && y >= 3 && y < 5;
            DWORD want = inside ? 0x11223344u : 0xA5A5A5A5u;
            if (((DWORD *)((BYTE *)locked.pBits + y * locked.Pitch))[x] != want)
                ok = 0;
        }
    CHECK(ok, "guard-pattern-untouched");
    surface->lpVtbl->UnlockRect(surface);
    D3DSURFACE_DESC desc;
    CHECK(surface->lpVtbl->GetDesc(surface, &desc) == S_OK && desc.Pool == D3DPOOL_SYSTEMMEM && desc.Usage == 0 &&
              desc.Width == 8,
          "plain-desc");
    /* Release must return 0, meaning no other reference to the surface is left. */
    CHECK_EQ(surface->lpVtbl->Release(surface), 0, "plain-release");
}

void entry(void)
{
    read_lane();
    IDirect3D9 *d3d = Direct3DCreate9(D3D_SDK_VERSION);
    /* The window is 160 x 120, and the presentation parameters ask for a windowed X8R8G8B8 back
       buffer of that size. */
    HWND window = make_window(160, 120);
    D3DPRESENT_PARAMETERS pp = windowed_parameters(window, 160, 120, D3DFMT_X8R8G8B8);
    CHECK_EQ(d3d->lpVtbl->CreateDevice(d3d, 0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                                       &gDevice),
             S_OK, "create");
    /* Every test uses gDevice, so nothing runs if creation failed. The CHECK above has recorded
       that failure. */
    if (gDevice) {
        dxt_layout();
        refused_rectangles();
        unknown_formats();
        partial_lock_keeps_the_rest();
        /* This test needs the IDirect3D9 object itself for CheckDeviceFormat. */
        offered_formats_are_made(d3d);
        /* The expected count of 0 requires every surface made by the tests above to have been
           released already. */
        CHECK_EQ(gDevice->lpVtbl->Release(gDevice), 0, "device-release");
    }
    d3d->lpVtbl->Release(d3d);
    qintest_finish();
}
