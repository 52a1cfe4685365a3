/* A DirectDraw program on a real X server, driven step by step by
   frames_xvfb.sh: at 32, 16 and 8 bits (the last with a palette) a
   640 x 480 display whose window the program then sizes to another shape,
   wider or taller than the display, so that the primary's picture is
   letterboxed between black bars. Each step fills the primary with a
   colour of its own, a block of another in its top left quarter, and
   waits for a key; then it gives the window another shape without drawing
   again (the picture must follow the window by itself) and waits for
   another. */
#define COBJMACROS
#include "qincalls.h"

#include <initguid.h>
#include <ddraw.h>

enum { kWidth = 640, kHeight = 480 };

struct Step {
    int bpp;
    int windowWidth, windowHeight;
    int resizedWidth, resizedHeight;
    DWORD fill, block; /* as pixels of the depth (8 bits: palette indices) */
};

static const struct Step kSteps[] = {
    {32, 800, 480, 640, 600, 0x0000FF00, 0x00FF00FF},
    {16, 640, 600, 960, 480, 0xF800, 0x001F},
    {8, 960, 480, 800, 480, 1, 2},
};

static void wait_key(void)
{
    MSG message;
    while (GetMessageA(&message, NULL, 0, 0) > 0) {
        if (message.message == WM_KEYDOWN)
            return;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

static void fill(LPDIRECTDRAWSURFACE7 surface, DWORD colour, RECT *rect, const char *name)
{
    DDBLTFX fx;
    memset(&fx, 0, sizeof fx);
    fx.dwSize = sizeof fx;
    fx.dwFillColor = colour;
    CHECK_EQ(IDirectDrawSurface7_Blt(surface, rect, NULL, NULL, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK, name);
}

/* Index 1 blue, 2 yellow, every other entry black. */
static LPDIRECTDRAWPALETTE make_palette(IDirectDraw7 *dd)
{
    PALETTEENTRY entries[256];
    memset(entries, 0, sizeof entries);
    LPDIRECTDRAWPALETTE palette = NULL;
    CHECK_EQ(IDirectDraw7_CreatePalette(dd, DDPCAPS_8BIT | DDPCAPS_ALLOW256, entries, &palette, NULL), DD_OK,
             "palette");
    if (!palette)
        return NULL;
    entries[1].peBlue = 255;
    entries[2].peRed = entries[2].peGreen = 255;
    CHECK_EQ(IDirectDrawPalette_SetEntries(palette, 0, 0, 256, entries), DD_OK, "palette-entries");
    return palette;
}

/* A window of the program's own class (a key reaches its queue). */
static HWND make_window(void)
{
    WNDCLASSA windowClass;
    memset(&windowClass, 0, sizeof windowClass);
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(NULL);
    windowClass.lpszClassName = "QinLetterbox";
    RegisterClassA(&windowClass);
    HWND window = CreateWindowExA(0, "QinLetterbox", "ddraw letterbox", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, NULL,
                                  NULL, GetModuleHandleA(NULL), NULL);
    CHECK(window != NULL, "window");
    ShowWindow(window, SW_SHOWNORMAL);
    return window;
}

void entry(void)
{
    HWND window = make_window();
    IDirectDraw7 *dd = NULL;
    CHECK_EQ(DirectDrawCreateEx(NULL, (void **)&dd, &IID_IDirectDraw7, NULL), DD_OK, "create");
    if (dd)
        CHECK_EQ(IDirectDraw7_SetCooperativeLevel(dd, window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK,
                 "cooperative-level");
    if (!window || !dd) {
        qintest_finish();
        return;
    }
    for (int s = 0; s < (int)(sizeof kSteps / sizeof kSteps[0]); ++s) {
        const struct Step *step = &kSteps[s];
        CHECK_EQ(IDirectDraw7_SetDisplayMode(dd, kWidth, kHeight, (DWORD)step->bpp, 0, 0), DD_OK, "mode");
        CHECK(MoveWindow(window, 0, 0, step->windowWidth, step->windowHeight, TRUE), "window-shape");
        DDSURFACEDESC2 desc;
        memset(&desc, 0, sizeof desc);
        desc.dwSize = sizeof desc;
        desc.dwFlags = DDSD_CAPS;
        desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
        LPDIRECTDRAWSURFACE7 primary = NULL;
        CHECK_EQ(IDirectDraw7_CreateSurface(dd, &desc, &primary, NULL), DD_OK, "primary");
        if (!primary)
            break;
        LPDIRECTDRAWPALETTE palette = step->bpp == 8 ? make_palette(dd) : NULL;
        if (palette)
            CHECK_EQ(IDirectDrawSurface7_SetPalette(primary, palette), DD_OK, "primary-palette");
        RECT block = {kWidth / 8, kHeight / 8, kWidth / 4, kHeight / 4};
        fill(primary, step->fill, NULL, "fill");
        fill(primary, step->block, &block, "block");
        wait_key();
        CHECK(MoveWindow(window, 0, 0, step->resizedWidth, step->resizedHeight, TRUE), "window-reshaped");
        wait_key();
        if (palette)
            IDirectDrawPalette_Release(palette);
        CHECK_EQ(IDirectDrawSurface7_Release(primary), 0, "primary-released");
    }
    CHECK_EQ(IDirectDraw7_Release(dd), 0, "released");
    qintest_finish();
}
