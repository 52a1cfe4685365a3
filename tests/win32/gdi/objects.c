/* GDI objects, DCs, bitmaps, device capabilities, pixel formats and the
   functions without effect, through the runtime's gdi32. */
#include "gditest.h"

/* --- Objects and DC state ---------------------------------------------------------- */

static void objects(void)
{
    /* A memory DC with no device behind it; its first pen is the stock black pen, which
       SelectObject hands back as the previous object. */
    HDC dc = CreateCompatibleDC(NULL);
    LOGPEN pen_record;
    HPEN pen = CreatePen(PS_SOLID, 3, RGB(1, 2, 3));
    HGDIOBJ old = SelectObject(dc, pen);
    CHECK(old == GetStockObject(BLACK_PEN), "pen-select-answers-previous");
    /* DeleteObject of a pen that is still selected answers 0 and leaves the pen usable: GetObjectA
       keeps filling the LOGPEN until the pen is deselected, and only then answers 0. */
    CHECK_EQ(DeleteObject(pen), 0, "pen-selected-delete-answers-0");
    CHECK_EQ(GetObjectA(pen, sizeof pen_record, &pen_record), sizeof pen_record, "pen-lives-while-selected");
    /* Selecting the stock pen back returns the pen, and this release is when the deferred delete
       takes effect. */
    CHECK(SelectObject(dc, old) == pen, "pen-deselected");
    CHECK_EQ(GetObjectA(pen, sizeof pen_record, &pen_record), 0, "pen-freed-when-deselected");
    /* The handle is already freed, so a second DeleteObject also answers 0. */
    CHECK_EQ(DeleteObject(pen), 0, "pen-second-delete-answers-0");

    /* A pen held only by a saved state goes when that state is dropped. */
    pen = CreatePen(PS_SOLID, 1, 0);
    /* The pen is selected before SaveDC so that the saved state holds it; selecting old afterwards
       leaves the saved state as the pen's only holder. */
    SelectObject(dc, pen);
    int saved = SaveDC(dc);
    SelectObject(dc, old);
    CHECK_EQ(DeleteObject(pen), 0, "pen-in-saved-state-delete-deferred");
    CHECK_EQ(GetObjectA(pen, sizeof pen_record, &pen_record), sizeof pen_record, "pen-lives-in-saved-state");
    /* RestoreDC pops the saved state and puts the pen back into the DC; the SelectObject of old
       that follows drops that last hold, which is when the deferred delete frees it. */
    RestoreDC(dc, saved);
    SelectObject(dc, old);
    CHECK_EQ(GetObjectA(pen, sizeof pen_record, &pen_record), 0, "pen-freed-with-saved-state");

    HGDIOBJ white = GetStockObject(WHITE_BRUSH);
    LOGBRUSH brush_record;
    /* Stock objects refuse deletion with 0 and stay valid: the white brush still reads back with
       lbColor 0xFFFFFF. */
    CHECK_EQ(DeleteObject(white), 0, "stock-delete-answers-0");
    CHECK(GetObjectA(white, sizeof brush_record, &brush_record) == sizeof brush_record &&
              brush_record.lbColor == 0xFFFFFF,
          "stock-still-usable");
    /* The checks expect DeleteObject to refuse this fixed handle and GetDeviceCaps to keep
       answering 96 for it afterwards. */
    HDC screen = (HDC)0x97979797;
    CHECK_EQ(DeleteObject(screen), 0, "screen-dc-delete-answers-0");
    CHECK_EQ(GetDeviceCaps(screen, LOGPIXELSX), 96, "screen-dc-still-in-use");

    /* GetObject of stock fonts answers like a font of one's own. */
    LOGFONTW font;
    /* The returned LOGFONTW is compared field by field with fixed values; under LOGFONT's rules a
       negative lfHeight means a character height rather than a cell height. */
    CHECK(GetObjectW(GetStockObject(SYSTEM_FONT), sizeof font, &font) == sizeof font && font.lfHeight == -11 &&
              font.lfWeight == 400 && font.lfCharSet == 238 && qintest_same_wide(font.lfFaceName, L"Arial"),
          "stock-font-logfont");

    /* Each save level gets its own background colour, so the previous colour that every later
       SetBkColor returns shows which state is current. */
    HDC states = CreateCompatibleDC(NULL);
    SetBkColor(states, 0x111111);
    CHECK_EQ(SaveDC(states), 1, "savedc-first");
    SetBkColor(states, 0x222222);
    CHECK_EQ(SaveDC(states), 2, "savedc-second");
    SetBkColor(states, 0x333333);
    /* Only two states are saved, so a relative restore three levels back fails with 0 and changes
       nothing; SetBkColor then still answers 0x333333. */
    CHECK_EQ(RestoreDC(states, -3), 0, "restoredc-minus-3-of-two");
    CHECK_EQ(SetBkColor(states, 0x333333), 0x333333, "restoredc-minus-3-changes-nothing");
    /* RestoreDC with -1 brings back the newest state, the one saved with 0x222222, and pops it, so
       only state 1 remains on the stack. */
    CHECK_EQ(RestoreDC(states, -1), 1, "restoredc-minus-1");
    CHECK_EQ(SetBkColor(states, 0x444444), 0x222222, "restoredc-minus-1-restores-second");
    /* Restoring state 1 by its number brings back 0x111111 and pops it too; state 2 is therefore
       gone, and the next RestoreDC of it fails with 0. */
    CHECK_EQ(RestoreDC(states, 1), 1, "restoredc-1");
    CHECK_EQ(SetBkColor(states, 0x555555), 0x111111, "restoredc-1-restores-first");
    CHECK_EQ(RestoreDC(states, 2), 0, "restoredc-popped-state");
    /* After the stack has been emptied, the check expects SaveDC to answer 3 rather than start
       again from 1. */
    CHECK_EQ(SaveDC(states), 3, "savedc-numbers-keep-growing");

    SetTextColor(states, 0x0000FF);
    /* A COLORREF with a nonzero top byte is refused with CLR_INVALID and leaves the text colour at
       0x0000FF, which the next SetTextColor returns. */
    CHECK_EQ(SetTextColor(states, 0x01000000), CLR_INVALID, "settextcolor-refuses-non-rgb");
    CHECK_EQ(SetTextColor(states, 0), 0x0000FF, "settextcolor-keeps-colour");
    /* Mode 3 is refused with 0 and the mode stays OPAQUE, the value that the following SetBkMode
       returns. */
    CHECK_EQ(SetBkMode(states, 3), 0, "setbkmode-3-refused");
    CHECK_EQ(SetBkMode(states, TRANSPARENT), OPAQUE, "setbkmode-keeps-mode");
    /* ROP2 codes run from R2_BLACK (1) to R2_WHITE (16), so 17 is out of range and answers 0. */
    CHECK_EQ(SetROP2(states, 17), 0, "setrop2-17-refused");

    /* Left 10 lies past right 5, so the rectangle is empty, yet a region is still made. */
    HRGN region = CreateRectRgn(10, 10, 5, 20);
    CHECK(region != NULL, "empty-region-made");
    /* The check expects a region to be answered with HGDI_ERROR, so the region is never selected
       and the DeleteObject that follows succeeds with 1. */
    CHECK(SelectObject(states, region) == HGDI_ERROR, "region-not-selected");
    CHECK_EQ(DeleteObject(region), 1, "region-deleted");

    /* Both DCs go only after every check on them has run. */
    DeleteDC(states);
    DeleteDC(dc);
}

/* --- Bitmaps -------------------------------------------------------------------------- */

static void bitmaps(void)
{
    BITMAP bm;
    /* 20 bits per pixel are rounded up to 24, so a row of 10 pixels takes 10 × 3 = 30 bytes. */
    HBITMAP plain = CreateBitmap(10, 10, 1, 20, NULL);
    CHECK(GetObjectA(plain, sizeof bm, &bm) == sizeof bm && bm.bmBitsPixel == 24 && bm.bmWidthBytes == 30,
          "createbitmap-20-bits-gives-24");
    DeleteObject(plain);
    /* A zero height makes no bitmap. */
    CHECK(CreateBitmap(10, 0, 1, 32, NULL) == NULL, "createbitmap-height-0");
    /* Clearing the last error first means that an ERROR_INVALID_PARAMETER seen below can only come
       from this CreateBitmap, which refuses a second plane. */
    SetLastError(0);
    CHECK(CreateBitmap(4, 4, 2, 32, NULL) == NULL && GetLastError() == ERROR_INVALID_PARAMETER,
          "createbitmap-2-planes");

    /* bits starts out non-NULL, so the check can see the refused call write NULL into it. */
    void *bits = (void *)1;
    CHECK(make_section(4, 4, 8, &bits) == NULL && bits == NULL, "dibsection-8-bits-refused");

    /* A negative height asks for a top-down section of 4 × 3 pixels. */
    HBITMAP topdown = make_section(4, -3, 32, &bits);
    DIBSECTION ds;
    /* 84 is the 32-bit size of DIBSECTION: BITMAP (24) + BITMAPINFOHEADER (40) + three masks (12)
       + section handle (4) + offset (4). */
    CHECK_EQ(GetObjectA(topdown, sizeof ds, &ds), 84, "dibsection-getobject-84");
    /* The BITMAP part reports a positive height, while the header keeps the sign that marks the
       row order. */
    CHECK(ds.dsBm.bmHeight == 3 && ds.dsBmih.biHeight == -3, "dibsection-top-down-heights");
    /* The 32-bit masks place red, green and blue in the third, second and first byte of each pixel
       DWORD. */
    CHECK(ds.dsBitfields[0] == 0xFF0000 && ds.dsBitfields[1] == 0xFF00 && ds.dsBitfields[2] == 0xFF,
          "dibsection-masks");
    CHECK(GetObjectA(topdown, sizeof bm, &bm) == sizeof bm && bm.bmBits == bits, "dibsection-bitmap-points-at-bits");
    /* 4 × 3 = 12 DWORD pixels, all of which must read 0. */
    DWORD *pixels = bits;
    int zero = 1;
    for (int i = 0; i < 12; ++i)
        zero = zero && pixels[i] == 0;
    CHECK(zero, "dibsection-zero-filled");

    /* Colours land as Windows stores them, and every operation finds (x, y)
       in the same place, whatever the section's row order. */
    for (int order = 0; order < 2; ++order) {
        /* Order 0 makes a bottom-up 2 × 2 section and order 1 a top-down one; both orders share
           the same drawing and the same expected values. */
        int height = order ? -2 : 2;
        void *section_bits;
        HBITMAP section = make_section(2, height, 32, &section_bits);
        HDC dc = dc_with(section);
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        RECT top = {0, 0, 2, 1};
        /* The top row is filled red, which is stored as the DWORD 0x00FF0000, while RGB(255, 0, 0)
           as a COLORREF is 0x000000FF. */
        FillRect(dc, &top, red);
        /* Blue, RGB(0, 0, 255) = 0x00FF0000 as a COLORREF, is stored as 0x000000FF; the two forms
           keep their colour bytes in reverse order. */
        SetPixel(dc, 1, 1, RGB(0, 0, 255));
        /* The names are indexed by row order and then by check, so each failure says which order
           broke. */
        static const char *names[2][4] = {
            {"bottom-up-fillrect-top-row", "bottom-up-setpixel", "bottom-up-getpixel", "bottom-up-outside"},
            {"top-down-fillrect-top-row", "top-down-setpixel", "top-down-getpixel", "top-down-outside"},
        };
        CHECK(section_pixel(section_bits, 2, height, 0, 0) == 0x00FF0000, names[order][0]);
        CHECK(section_pixel(section_bits, 2, height, 1, 1) == 0x000000FF, names[order][1]);
        CHECK(GetPixel(dc, 0, 0) == RGB(255, 0, 0) && GetPixel(dc, 1, 1) == RGB(0, 0, 255), names[order][2]);
        /* x = 2 and y = 2 each lie one past the 2 × 2 section; GetPixel answers CLR_INVALID there
           and SetPixel answers 0. */
        CHECK(GetPixel(dc, 2, 0) == CLR_INVALID && SetPixel(dc, 0, 2, 0) == 0, names[order][3]);
        /* The DC goes before the section selected into it, then the brush. */
        DeleteDC(dc);
        DeleteObject(section);
        DeleteObject(red);
    }

    void *source_bits, *target_bits;
    /* Two top-down single-row sections: the 24-bit source holds 6 bytes of pixels and the 32-bit
       target holds 8. */
    HBITMAP source = make_section(2, -1, 24, &source_bits);
    HBITMAP target = make_section(2, -1, 32, &target_bits);
    BYTE *in = source_bits;
    /* The source bytes are 1 to 6, so its two pixels are (B, G, R) = (1, 2, 3) and (4, 5, 6). */
    for (int i = 0; i < 6; ++i)
        in[i] = (BYTE)(i + 1);
    HDC from = dc_with(source), to = dc_with(target);
    /* SRCPAINT is refused with 0, and the zero-filled target stays untouched. */
    CHECK_EQ(BitBlt(to, 0, 0, 2, 1, from, 0, 0, SRCPAINT), 0, "bitblt-srcpaint-refused");
    DWORD *out = target_bits;
    CHECK(out[0] == 0 && out[1] == 0, "bitblt-srcpaint-copies-nothing");
    CHECK_EQ(BitBlt(to, 0, 0, 2, 1, from, 0, 0, SRCCOPY), 1, "bitblt-24-to-32");
    /* Each 3-byte source pixel is widened to a DWORD whose fourth byte is 0xFF: the bytes 01 02 03
       read back little-endian as 0xFF030201. */
    CHECK(out[0] == 0xFF030201 && out[1] == 0xFF060504, "bitblt-24-to-32-sets-fourth-byte");

    RECT all = {0, 0, 2, 1};
    /* A NULL_BRUSH fill reports success yet leaves both pixels as the BitBlt left them. */
    CHECK_EQ(FillRect(to, &all, GetStockObject(NULL_BRUSH)), 1, "fillrect-null-brush-answers-1");
    CHECK(out[0] == 0xFF030201 && out[1] == 0xFF060504, "fillrect-null-brush-draws-nothing");
    /* StretchBlt answers 0 here, even for a copy of the same size. */
    CHECK_EQ(StretchBlt(to, 0, 0, 2, 1, from, 0, 0, 2, 1, SRCCOPY), 0, "stretchblt-answers-0");
    /* FillRect takes a system colour index plus one in place of a brush; COLOR_WINDOW fills white
       with a fourth byte of 0, unlike the BitBlt result. */
    CHECK_EQ(FillRect(to, &all, (HBRUSH)(COLOR_WINDOW + 1)), 1, "fillrect-system-colour");
    CHECK(out[0] == 0x00FFFFFF, "fillrect-system-colour-is-window-white");
    /* The system colour brush overwrites both pixels and the check reads out[1]; this brush also
       refuses deletion with 0. */
    HBRUSH system = GetSysColorBrush(COLOR_HIGHLIGHT);
    CHECK_EQ(FillRect(to, &all, system), 1, "fillrect-syscolor-brush");
    CHECK(out[1] == 0x000A246A, "fillrect-syscolor-brush-colour");
    CHECK_EQ(DeleteObject(system), 0, "syscolor-brush-not-deleted");
    /* Each DC is deleted before the section selected into it. */
    DeleteDC(from);
    DeleteDC(to);
    DeleteObject(source);
    DeleteObject(target);
}

/* --- DCs, capabilities and pixel formats --------------------------------------------- */

static void device_contexts(void)
{
    /* The array is static so that 200 handles do not sit on the stack; 200 only bounds the loop,
       which stops at the first NULL. */
    static HDC dcs[200];
    int count = 0;
    while (count < 200 && (dcs[count] = CreateCompatibleDC(NULL)) != NULL)
        ++count;
    /* Slot 0 is the screen's. */
    CHECK_EQ(count, 127, "dc-table-holds-128");
    void *bits;
    HBITMAP section = make_section(1, 1, 32, &bits);
    SelectObject(dcs[5], section);
    RECT one = {0, 0, 1, 1};
    HBRUSH black = GetStockObject(BLACK_BRUSH);
    *(DWORD *)bits = 0x12345678;
    /* The pixel starts nonzero, so a zero afterwards shows that the stock black brush really wrote
       through DC 5 while no DC slot was free. */
    CHECK(FillRect(dcs[5], &one, black) == 1 && *(DWORD *)bits == 0, "dc-works-when-table-full");
    /* Every created DC is deleted, and the section only after no DC holds it. */
    for (int i = 0; i < count; ++i)
        DeleteDC(dcs[i]);
    DeleteObject(section);
    /* A new DC succeeds only if the deletions gave their slots back. */
    HDC again = CreateCompatibleDC(NULL);
    CHECK(again != NULL, "dc-slots-come-back");

    HDC screen = GetDC(NULL);
    CHECK_EQ(GetDeviceCaps(screen, LOGPIXELSX), 96, "devicecaps-logpixelsx-screen");
    CHECK_EQ(GetDeviceCaps(again, LOGPIXELSY), 96, "devicecaps-logpixelsy-memory-dc");
    /* 42 is an index the runtime does not answer, so it yields 0. */
    CHECK_EQ(GetDeviceCaps(screen, 42), 0, "devicecaps-42");
    CHECK(GetDeviceCaps(screen, HORZRES) > 0 && GetDeviceCaps(screen, VERTRES) > 0, "devicecaps-resolution");
    CHECK(GetDeviceCaps(screen, VREFRESH) > 0, "devicecaps-refresh");
    /* RASTERCAPS is compared with one fixed set of bits. */
    CHECK_EQ(GetDeviceCaps(screen, RASTERCAPS), 0x3A89, "devicecaps-rastercaps");

    /* Each row gives which DC to ask (screen or the memory DC), the format index, the size passed,
       whether a buffer is passed, the expected answer, and how many leading bytes of the buffer
       must change. */
    static const struct {
        const char *name;
        int screen;
        int format;
        UINT size;
        int with_descriptor;
        int result;
        UINT written;
    } describe[] = {
        {"describe-format-0-no-descriptor", 1, 0, 0, 0, 1, 0},
        {"describe-format-2-writes-nothing", 1, 2, 40, 1, 1, 0},
        {"describe-format-1", 1, 1, 40, 1, 1, 40},
        {"describe-format-1-short-buffer", 1, 1, 8, 1, 1, 8},
        {"describe-memory-dc", 0, 1, 40, 1, 0, 0},
    };
    for (unsigned i = 0; i < sizeof describe / sizeof describe[0]; ++i) {
        BYTE buffer[40];
        memset(buffer, 0xAB, sizeof buffer);
        /* The screen answers 1 for every row, even format 0 with no descriptor; format 2 writes
           nothing, a size of 8 writes exactly 8 bytes, and the memory DC answers 0. */
        int result = DescribePixelFormat(describe[i].screen ? screen : again, describe[i].format, describe[i].size,
                                         describe[i].with_descriptor ? (PIXELFORMATDESCRIPTOR *)buffer : NULL);
        /* No byte of the descriptor is 0xAB. */
        UINT written = 0;
        /* The scan stops at the first 0xAB, so written counts the changed bytes from the start of
           the buffer. */
        while (written < sizeof buffer && buffer[written] != 0xAB)
            ++written;
        int ok = result == describe[i].result && written == describe[i].written;
        /* Only a fully written descriptor has its fields compared with fixed values. */
        if (ok && describe[i].written == 40) {
            PIXELFORMATDESCRIPTOR *pfd = (PIXELFORMATDESCRIPTOR *)buffer;
            ok = pfd->nSize == 40 && pfd->dwFlags == 0x1225 && pfd->cColorBits == 24 && pfd->cAlphaShift == 24 &&
                 pfd->cDepthBits == 24 && pfd->cStencilBits == 8 && pfd->cAuxBuffers == 4;
        }
        CHECK(ok, describe[i].name);
    }

    /* A zeroed request for a double-buffered OpenGL window format with 24 colour bits and 15 depth
       bits; the screen maps it to format 1, which SetPixelFormat sets and GetPixelFormat then
       reports. */
    PIXELFORMATDESCRIPTOR wanted;
    memset(&wanted, 0, sizeof wanted);
    wanted.nSize = sizeof wanted;
    wanted.nVersion = 1;
    wanted.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    wanted.cColorBits = 24;
    wanted.cDepthBits = 15;
    CHECK_EQ(ChoosePixelFormat(screen, &wanted), 1, "choosepixelformat");
    CHECK_EQ(SetPixelFormat(screen, 1, &wanted), 1, "setpixelformat");
    CHECK_EQ(GetPixelFormat(screen), 1, "getpixelformat");
    /* A handle that no call made gets 0 from ChoosePixelFormat. */
    CHECK_EQ(ChoosePixelFormat((HDC)0x12345678, &wanted), 0, "choosepixelformat-no-dc");
    /* The screen DC from GetDC goes back through ReleaseDC and the memory DC through DeleteDC. */
    ReleaseDC(NULL, screen);
    DeleteDC(again);
}

/* --- Functions without effect ---------------------------------------------------------- */

static void without_effect(void)
{
    /* The point is static so its address stays valid to pass as a DWORD; the values 7 and 9 reveal
       any write to it. */
    static POINT point = {7, 9};
    /* The first word is a fixed handle and the rest are filler, of which each function takes as
       many as its count says. */
    static const DWORD arguments[12] = {0x97979797, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    static DWORD point_arguments[2] = {0x97979797, 0};
    /* The pointer is stored as a 32-bit word. */
    point_arguments[1] = (DWORD)&point;
    /* One row per answer. */
    static const struct {
        const char *name;
        /* count is how many words the function takes; under stdcall the callee pops them, so a
           wrong count would leave the stack unbalanced. */
        DWORD count;
        DWORD result;
    } rows[] = {
        {"GetCharABCWidthsA", 4, 1},          {"GetBkColor", 1, CLR_INVALID},
        {"GetTextColor", 1, CLR_INVALID},     {"GetGlyphOutlineA", 7, GDI_ERROR},
        {"GetClipRgn", 2, 0xFFFFFFFF},        {"SetTextCharacterExtra", 2, 0x80000000},
        {"StretchBlt", 11, 0},                {"PatBlt", 6, 0},
        {"Rectangle", 5, 0},                  {"LineTo", 3, 0},
        {"TextOutA", 5, 0},                   {"SetDIBitsToDevice", 12, 0},
        {"MaskBlt", 12, 0},                   {"SelectPalette", 3, 0},
        {"RealizePalette", 1, 0},             {"GetObjectType", 1, 0},
    };
    /* Each name is looked up in the loaded gdi32 and called with the first count words of
       arguments. */
    HMODULE gdi = GetModuleHandleA("gdi32.dll");
    for (unsigned i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        void *function = (void *)GetProcAddress(gdi, rows[i].name);
        int balanced = 0;
        /* A missing function gets 0xDEAD, but its check fails anyway on the null function. */
        DWORD result = function ? call_stdcall(function, arguments, rows[i].count, &balanced) : 0xDEAD;
        qintest_check(function && balanced && result == rows[i].result, rows[i].name, "answer or stack", result);
    }
    static const char *untouched[] = {"GetViewportOrgEx", "GetWindowExtEx", "GetBrushOrgEx"};
    for (unsigned i = 0; i < 3; ++i) {
        /* Each of these takes the handle and a pointer to point, and passes only if it answers 0
           and leaves point at (7, 9); a missing function fails because balanced stays 0. */
        void *function = (void *)GetProcAddress(gdi, untouched[i]);
        int balanced = 0;
        DWORD result = function ? call_stdcall(function, point_arguments, 2, &balanced) : 0xDEAD;
        qintest_check(balanced && result == 0 && point.x == 7 && point.y == 9, untouched[i], "wrote or answered",
                      result);
    }
}

void entry(void)
{
    /* The groups run in turn, and qintest_finish comes after every check. */
    objects();
    bitmaps();
    device_contexts();
    without_effect();
    qintest_finish();
}
