/* A window painted with GDI: WM_PAINT draws the scene of paint_scene.h
   (written by expected_paint.py) between BeginPaint and EndPaint, from
   memory DCs holding DIB sections of both row orders, a 24-bit section
   and two BMP resources converted with SetDIBits, and with a FillRect
   straight into the window DC. Its title then says "painted" for the
   script to capture the view. Once the script grows the window, a GetDC
   fills the whole new client area, read back through BitBlt, and the
   title says "grown"; a move of the window afterwards ends the program. */
#include "gditest.h"
#include "paint_scene.h"

static HWND sWindow;
static volatile LONG sPaints;
static int sGrown;

static void draw_section(HDC dc)
{
    for (unsigned i = 0; i < sizeof kBars / sizeof kBars[0]; ++i) {
        HBRUSH brush;
        if (kBars[i].kind == BAR_STOCK)
            brush = GetStockObject(kBars[i].value);
        else if (kBars[i].kind == BAR_SYSCOLOR)
            brush = GetSysColorBrush(kBars[i].value);
        else
            brush = CreateSolidBrush(kBars[i].value);
        CHECK_EQ(FillRect(dc, &kBars[i].rect, brush), 1, "section-bar");
        if (kBars[i].kind == BAR_SOLID)
            DeleteObject(brush);
    }
    for (int y = CHECKER_TOP; y < SECTION_HEIGHT; ++y)
        for (int x = 0; x < SECTION_WIDTH; ++x)
            SetPixel(dc, x, y, kChecker[(x + y) % 2]);
}

/* A 32-bit bitmap holding a BMP resource, converted with SetDIBits. */
static HBITMAP from_resource(int id)
{
    HRSRC found = FindResourceA(NULL, MAKEINTRESOURCEA(id), (LPCSTR)RT_BITMAP);
    const BITMAPINFO *info = LockResource(LoadResource(NULL, found));
    const BITMAPINFOHEADER *header = &info->bmiHeader;
    DWORD colours = header->biClrUsed ? header->biClrUsed : 1u << header->biBitCount;
    const BYTE *bits = (const BYTE *)info + header->biSize + colours * 4;
    HBITMAP bitmap = CreateBitmap(header->biWidth, header->biHeight, 1, 32, NULL);
    CHECK_EQ(SetDIBits(NULL, bitmap, 0, header->biHeight, bits, info, DIB_RGB_COLORS), header->biHeight,
             id == 1 ? "setdibits-4-bit-width-7" : "setdibits-8-bit-width-13");
    return bitmap;
}

static void paint(HDC window)
{
    void *bits;
    HBITMAP up = make_section(SECTION_WIDTH, SECTION_HEIGHT, 32, &bits);
    HBITMAP down = make_section(SECTION_WIDTH, -SECTION_HEIGHT, 32, &bits);
    HBITMAP wide = make_section(WIDE_WIDTH, -WIDE_HEIGHT, 24, &bits);
    BYTE *bytes = bits;
    for (DWORD i = 0; i < dib_stride(WIDE_WIDTH, 24) * WIDE_HEIGHT; ++i)
        bytes[i] = (BYTE)(i * 37 + 11);
    HDC sources[5] = {dc_with(up), dc_with(down), dc_with(wide), dc_with(from_resource(1)),
                      dc_with(from_resource(2))};
    draw_section(sources[FROM_UP]);
    draw_section(sources[FROM_DOWN]);
    for (unsigned i = 0; i < sizeof kBlits / sizeof kBlits[0]; ++i)
        CHECK_EQ(BitBlt(window, kBlits[i].x, kBlits[i].y, kBlits[i].width, kBlits[i].height,
                        sources[kBlits[i].source], kBlits[i].source_x, kBlits[i].source_y, SRCCOPY),
                 1, "window-bitblt");
    for (unsigned i = 0; i < sizeof kWindowFills / sizeof kWindowFills[0]; ++i) {
        HBRUSH brush = CreateSolidBrush(kWindowFills[i].colour);
        CHECK_EQ(FillRect(window, &kWindowFills[i].rect, brush), 1, "window-fillrect");
        DeleteObject(brush);
    }
    for (int i = 0; i < 5; ++i) {
        HBITMAP bitmap = GetCurrentObject(sources[i], OBJ_BITMAP);
        DeleteDC(sources[i]);
        DeleteObject(bitmap);
    }
}

static void fill_window(HDC dc, int width, int height)
{
    RECT all = {0, 0, width, height};
    HBRUSH brush = CreateSolidBrush(GROWN_COLOUR);
    FillRect(dc, &all, brush);
    DeleteObject(brush);
}

static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        CHECK(dc != NULL, "beginpaint");
        if (InterlockedIncrement(&sPaints) == 1)
            paint(dc);
        else if (sGrown)
            fill_window(dc, LOWORD(sGrown), HIWORD(sGrown));
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_SIZE:
        if (LOWORD(lParam) > WINDOW_WIDTH && !sGrown) {
            RECT client;
            GetClientRect(hwnd, &client);
            sGrown = MAKELONG(client.right, client.bottom);
            HDC dc = GetDC(hwnd);
            BITMAP bm;
            GetObjectA(GetCurrentObject(dc, OBJ_BITMAP), sizeof bm, &bm);
            qintest_check(bm.bmWidth >= client.right && bm.bmHeight >= client.bottom, "grown-bitmap-covers-client",
                          "bitmap size", (DWORD)bm.bmWidth << 16 | (DWORD)bm.bmHeight);
            fill_window(dc, client.right, client.bottom);
            /* Read the window's bitmap back: the fill reached every pixel of
               the new client area. */
            void *bits;
            HBITMAP copy = make_section(client.right, -client.bottom, 32, &bits);
            HDC reader = dc_with(copy);
            BitBlt(reader, 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
            DWORD expected = (GROWN_COLOUR & 0xFF) << 16 | (GROWN_COLOUR & 0xFF00) | GROWN_COLOUR >> 16;
            DWORD wrong = 0;
            for (LONG i = 0; i < client.right * client.bottom; ++i)
                wrong += ((DWORD *)bits)[i] != expected;
            qintest_check(wrong == 0, "grown-client-area-drawn", "pixels not drawn", wrong);
            DeleteDC(reader);
            DeleteObject(copy);
            ReleaseDC(hwnd, dc);
            SetWindowTextA(hwnd, "grown");
        }
        return 0;
    case WM_MOVE:
        if (sGrown)
            PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

/* Handles what arrives for `ms` milliseconds. */
static void pump(DWORD ms)
{
    DWORD start = GetTickCount();
    MSG msg;
    while (GetTickCount() - start < ms) {
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        Sleep(10);
    }
}

void entry(void)
{
    sWindow = make_window("gdipaint", Proc, WS_POPUP, WINDOW_WIDTH, WINDOW_HEIGHT);
    CHECK(sWindow != NULL, "window");
    InvalidateRect(sWindow, NULL, FALSE);
    while (sPaints == 0)
        pump(10);
    /* The frame is shown without asking for another paint. */
    pump(1000);
    CHECK_EQ(sPaints, 1, "painting-does-not-loop");
    SetWindowTextA(sWindow, "painted");

    MSG msg;
    while (GetMessageA(&msg, NULL, 0, 0) > 0)
        DispatchMessageA(&msg);
    CHECK(sGrown != 0, "grown");
    qintest_finish();
}
