/* Text drawn into a 32-bit DIB section: "Hello, World" with ExtTextOutW on
   black and coloured backgrounds, in every alignment, opaque with and
   without a rectangle, white drawn twice; DrawText measuring, centring,
   breaking words, expanding tabs and breaking lines; ScriptStringOut of the
   same string. Each case has its own cell of the canvas. What the program
   measured goes to draw.txt; the canvas is copied into the program's
   window with BitBlt, whose title then says "drawn": the test driver
   (draw.script) captures the frame the window shows, and the font oracle
   judges the ink of every cell in that frame. The driver's move of the
   window ends the wait. */
#include "textout.h"

#include <usp10.h>

#define CANVAS_WIDTH 480
#define CANVAS_HEIGHT 480
#define CELL_WIDTH 240
#define CELL_HEIGHT 40

static const WCHAR hello[] = L"Hello, World";
static HDC canvas;
static DWORD *pixels;
static int next_cell;

/* The next free cell's top left corner, recorded with the case's name. */
static POINT cell(const char *name, COLORREF background)
{
    POINT corner = {(next_cell % 2) * CELL_WIDTH, (next_cell / 2) * CELL_HEIGHT};
    ++next_cell;
    RECT box = {corner.x, corner.y, corner.x + CELL_WIDTH, corner.y + CELL_HEIGHT};
    HBRUSH brush = CreateSolidBrush(background);
    FillRect(canvas, &box, brush);
    DeleteObject(brush);
    out_line("cell ");
    out_text(name);
    out_int(corner.x), out_int(corner.y), out_int((long)background);
    return corner;
}

static void text_case(const char *name, COLORREF background, COLORREF colour, UINT align, int dx, int dy)
{
    POINT at = cell(name, background);
    SetTextAlign(canvas, align);
    SetTextColor(canvas, colour);
    SetBkMode(canvas, TRANSPARENT);
    BOOL drawn = ExtTextOutW(canvas, at.x + dx, at.y + dy, 0, NULL, hello, 12, NULL);
    qintest_check(drawn, name, "ExtTextOutW", 0);
    out_text(" text");
    out_int(at.x + dx), out_int(at.y + dy), out_int((long)align), out_int((long)colour);
}

static void alignments(void)
{
    static const struct {
        const char *name;
        UINT align;
        int dx, dy;
    } cases[] = {
        {"left-top", TA_LEFT | TA_TOP, 10, 10},          {"left-baseline", TA_LEFT | TA_BASELINE, 10, 28},
        {"left-bottom", TA_LEFT | TA_BOTTOM, 10, 32},    {"right-top", TA_RIGHT | TA_TOP, 220, 10},
        {"right-baseline", TA_RIGHT | TA_BASELINE, 220, 28}, {"right-bottom", TA_RIGHT | TA_BOTTOM, 220, 32},
        {"center-top", TA_CENTER | TA_TOP, 120, 10},     {"center-baseline", TA_CENTER | TA_BASELINE, 120, 28},
        {"center-bottom", TA_CENTER | TA_BOTTOM, 120, 32},
    };
    for (unsigned i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
        text_case(cases[i].name, 0, RGB(255, 255, 255), cases[i].align, cases[i].dx, cases[i].dy);
    text_case("coloured", RGB(32, 64, 128), RGB(255, 255, 0), TA_LEFT | TA_TOP, 10, 10);
    text_case("red", RGB(0, 0, 0), RGB(255, 0, 0), TA_LEFT | TA_TOP, 10, 10);
}

static void opaque(void)
{
    /* With a rectangle: the rectangle takes the background colour. */
    POINT at = cell("opaque-rect", RGB(0, 0, 0));
    SetTextAlign(canvas, TA_LEFT | TA_TOP);
    SetTextColor(canvas, RGB(0, 0, 0));
    SetBkColor(canvas, RGB(0, 200, 0));
    SetBkMode(canvas, OPAQUE);
    RECT box = {at.x + 5, at.y + 5, at.x + 200, at.y + 35};
    CHECK(ExtTextOutW(canvas, at.x + 10, at.y + 10, ETO_OPAQUE, &box, hello, 12, NULL), "opaque-rect");
    out_text(" text");
    out_int(at.x + 10), out_int(at.y + 10), out_int(TA_TOP), out_int(0);
    out_text(" box");
    out_int(box.left), out_int(box.top), out_int(box.right), out_int(box.bottom);

    /* Without one: the text's own box (x, y, x + cx, y + cy). */
    at = cell("opaque-text", RGB(0, 0, 0));
    CHECK(ExtTextOutW(canvas, at.x + 10, at.y + 5, ETO_OPAQUE, NULL, hello, 12, NULL), "opaque-text");
    out_text(" text");
    out_int(at.x + 10), out_int(at.y + 5), out_int(TA_TOP), out_int(0);
    SetBkMode(canvas, TRANSPARENT);
}

static void white_twice(void)
{
    POINT at = cell("white-twice", RGB(0, 0, 0));
    SetTextAlign(canvas, TA_LEFT | TA_TOP);
    SetTextColor(canvas, RGB(255, 255, 255));
    for (int pass = 0; pass < 2; ++pass)
        CHECK(ExtTextOutW(canvas, at.x + 10, at.y + 10, 0, NULL, hello, 12, NULL), "white-twice");
    out_text(" text");
    out_int(at.x + 10), out_int(at.y + 10), out_int(TA_TOP), out_int(0xFFFFFF);
}

static void draw_text(void)
{
    SetTextAlign(canvas, TA_LEFT | TA_TOP);
    SetTextColor(canvas, RGB(255, 255, 255));
    SetBkMode(canvas, TRANSPARENT);

    POINT at = cell("drawtext-calcrect", 0);
    RECT measured = {at.x + 10, at.y + 5, at.x + 10, at.y + 5};
    int height = DrawTextW(canvas, hello, -1, &measured, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    out_text(" drawtext");
    out_int(height), out_int(measured.left), out_int(measured.top), out_int(measured.right), out_int(measured.bottom);
    CHECK(DrawTextW(canvas, hello, -1, &measured, DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP) == height,
          "drawtext-calcrect-then-draw");

    at = cell("drawtext-centred", 0);
    RECT box = {at.x, at.y, at.x + CELL_WIDTH, at.y + CELL_HEIGHT};
    height = DrawTextW(canvas, hello, -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    out_text(" drawtext");
    out_int(height), out_int(box.left), out_int(box.top), out_int(box.right), out_int(box.bottom);

    /* Two lines at the space, in a rectangle narrower than the string. */
    at = cell("drawtext-wordbreak", 0);
    RECT narrow = {at.x + 10, at.y, at.x + 70, at.y + CELL_HEIGHT};
    height = DrawTextW(canvas, hello, -1, &narrow, DT_WORDBREAK | DT_NOPREFIX);
    out_text(" drawtext");
    out_int(height), out_int(narrow.left), out_int(narrow.top), out_int(narrow.right), out_int(narrow.bottom);
    SIZE first, whole;
    GetTextExtentPoint32W(canvas, L"Hello,", 6, &first);
    GetTextExtentPoint32W(canvas, hello, 12, &whole);
    out_int(first.cx), out_int(whole.cx);

    at = cell("drawtext-tabs", 0);
    RECT tabs = {at.x + 10, at.y + 5, at.x + CELL_WIDTH, at.y + CELL_HEIGHT};
    height = DrawTextW(canvas, L"a\tb", -1, &tabs, DT_EXPANDTABS | DT_SINGLELINE | DT_NOPREFIX);
    out_text(" drawtext");
    out_int(height), out_int(tabs.left), out_int(tabs.top), out_int(tabs.right), out_int(tabs.bottom);

    at = cell("drawtext-lines", 0);
    RECT lines = {at.x + 10, at.y, at.x + CELL_WIDTH, at.y + CELL_HEIGHT};
    height = DrawTextW(canvas, L"a\nb", -1, &lines, DT_NOPREFIX);
    out_text(" drawtext");
    out_int(height), out_int(lines.left), out_int(lines.top), out_int(lines.right), out_int(lines.bottom);
}

static void script_string(void)
{
    SetTextAlign(canvas, TA_LEFT | TA_TOP);
    SetTextColor(canvas, RGB(255, 255, 255));
    POINT at = cell("scriptstring", 0);
    SCRIPT_STRING_ANALYSIS analysis = NULL;
    HRESULT hr = ScriptStringAnalyse(canvas, hello, 12, 0, -1, SSA_GLYPHS, 0, NULL, NULL, NULL, NULL, NULL,
                                     &analysis);
    CHECK_EQ(hr, S_OK, "scriptstring-analyse");
    CHECK_EQ(ScriptStringOut(analysis, at.x + 10, at.y + 10, 0, NULL, 0, 0, FALSE), S_OK, "scriptstring-out");
    CHECK_EQ(ScriptStringFree(&analysis), S_OK, "scriptstring-free");
    out_text(" text");
    out_int(at.x + 10), out_int(at.y + 10), out_int(TA_TOP), out_int(0xFFFFFF);
    /* The same string through ExtTextOutW, for the oracle to compare. */
    text_case("scriptstring-exttextout", 0, RGB(255, 255, 255), TA_LEFT | TA_TOP, 10, 10);
}

static int gMoved;

static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_MOVE) {
        gMoved = 1;
        return 0;
    }
    if (message == WM_CLOSE) {
        DestroyWindow(window);
        return 0;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void entry(void)
{
    canvas = dib_dc(CANVAS_WIDTH, CANVAS_HEIGHT, &pixels);
    CHECK(canvas != NULL, "canvas");
    HFONT font = CreateFontW(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, L"Arial");
    CHECK(font != NULL, "font");
    SelectObject(canvas, font);
    TEXTMETRICW metrics;
    SIZE size;
    ABC first;
    CHECK(GetTextMetricsW(canvas, &metrics) && GetTextExtentPoint32W(canvas, hello, 12, &size), "measure");
    out_line("measure");
    out_int(metrics.tmAscent), out_int(metrics.tmDescent), out_int(metrics.tmHeight), out_int(size.cx);
    out_int(metrics.tmAveCharWidth);
    for (const WCHAR *c = L"HdabW"; *c; ++c) {
        CHECK(GetCharABCWidthsW(canvas, *c, *c, &first), "measure-abc");
        out_line("abc");
        out_int(*c), out_int(first.abcA), out_int((long)first.abcB), out_int(first.abcC);
    }

    alignments();
    opaque();
    white_twice();
    draw_text();
    script_string();
    out_save("draw.txt");

    WNDCLASSW windowClass = {0};
    windowClass.lpfnWndProc = window_procedure;
    windowClass.hInstance = GetModuleHandleW(NULL);
    windowClass.lpszClassName = L"TextDrawing";
    RegisterClassW(&windowClass);
    /* Without a caption the client area is the whole canvas. */
    HWND window = CreateWindowExW(0, L"TextDrawing", L"Text drawing", WS_POPUP | WS_VISIBLE, 40, 40, CANVAS_WIDTH,
                                  CANVAS_HEIGHT, NULL, NULL, windowClass.hInstance, NULL);
    CHECK(window != NULL, "window");
    HDC screen = GetDC(window);
    CHECK(BitBlt(screen, 0, 0, CANVAS_WIDTH, CANVAS_HEIGHT, canvas, 0, 0, SRCCOPY), "bitblt-to-window");
    /* What the window's bitmap now holds is the canvas, pixel for pixel. */
    BITMAP shown = {0};
    GetObjectW(GetCurrentObject(screen, OBJ_BITMAP), sizeof(shown), &shown);
    DWORD *copied;
    HDC copy = dib_dc(CANVAS_WIDTH, CANVAS_HEIGHT, &copied);
    CHECK(shown.bmWidth > 100 && shown.bmHeight > 100, "window-bitmap");
    CHECK(BitBlt(copy, 0, 0, shown.bmWidth, shown.bmHeight, screen, 0, 0, SRCCOPY), "bitblt-from-window");
    int same = 1;
    for (int y = 0; y < shown.bmHeight && y < CANVAS_HEIGHT; ++y)
        for (int x = 0; x < shown.bmWidth && x < CANVAS_WIDTH; ++x)
            same = same && (copied[y * CANVAS_WIDTH + x] & 0xFFFFFF) == (pixels[y * CANVAS_WIDTH + x] & 0xFFFFFF);
    CHECK(same, "window-shows-the-text");
    ReleaseDC(window, screen);
    /* The driver captures the frame now shown, then moves the window. */
    SetWindowTextW(window, L"drawn");
    DWORD start = GetTickCount();
    MSG message;
    gMoved = 0;
    while (!gMoved && GetTickCount() - start < 120000) {
        MsgWaitForMultipleObjects(0, NULL, FALSE, 100, QS_ALLINPUT);
        while (PeekMessageW(&message, NULL, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
    }
    CHECK(gMoved, "frame-captured");
    /* Text reaches a window only through BitBlt. */
    screen = GetDC(window);
    CHECK(!ExtTextOutW(screen, 0, 0, 0, NULL, hello, 12, NULL), "no-text-into-window-dc");
    ReleaseDC(window, screen);
    DestroyWindow(window);
    while (PeekMessageW(&message, NULL, 0, 0, PM_REMOVE))
        DispatchMessageW(&message);
    qintest_finish();
}
