/* Cursors through the runtime: cursor files and animated cursor files
   loaded, set, hidden and shown, each step recorded by the test driver's
   script (cursors.script) and judged after the run (cursors_check.py);
   the failures a program sees directly are checked here. Each step sets
   the window title to its name and goes on when the script presses Space. */
#include <windows.h>

#include "qincalls.h"

static HWND sWindow;

static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

/* Names the step, then waits for the script's Space. */
static void Step(const char *name)
{
    MSG message;
    SetWindowTextA(sWindow, name);
    while (GetMessageA(&message, NULL, 0, 0) > 0) {
        DispatchMessageA(&message);
        if (message.message == WM_KEYDOWN && message.wParam == VK_SPACE)
            return;
    }
}

void entry(void)
{
    HMODULE module = GetModuleHandleA(NULL);
    WNDCLASSA windowClass;
    memset(&windowClass, 0, sizeof windowClass);
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = module;
    windowClass.lpszClassName = "cursors";
    RegisterClassA(&windowClass);
    sWindow = CreateWindowA("cursors", "cursors", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 120, NULL, NULL,
                            module, NULL);

    HCURSOR arrow = LoadCursorFromFileA("files\\arrow.cur");
    CHECK(arrow != NULL, "cur-loads");
    CHECK((DWORD)(ULONG_PTR)arrow < 0x80000000u, "cursor-below-2gb");
    SetCursor(arrow);
    CHECK(GetCursor() == arrow, "cur-is-current");
    Step("arrow");
    CHECK_EQ(ShowCursor(FALSE), -1, "showcursor-down");
    Step("hidden");
    CHECK_EQ(ShowCursor(TRUE), 0, "showcursor-up");
    Step("shown");

    ICONINFO info;
    memset(&info, 0, sizeof info);
    CHECK(GetIconInfo(arrow, &info), "iconinfo");
    CHECK(info.xHotspot == 3 && info.yHotspot == 5 && !info.fIcon, "iconinfo-hot-spot");
    CHECK(info.hbmColor != NULL && info.hbmMask != NULL, "iconinfo-bitmaps");
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);

    /* A 32-bit 64 x 64 image asked at 32 x 32 is reduced; a 24-bit one
       keeps its size. */
    HCURSOR reduced = LoadImageA(NULL, "files\\big32.cur", IMAGE_CURSOR, 32, 32, LR_LOADFROMFILE);
    CHECK(reduced != NULL, "reduced-loads");
    SetCursor(reduced);
    Step("reduced");
    HCURSOR kept = LoadImageA(NULL, "files\\big24.cur", IMAGE_CURSOR, 32, 32, LR_LOADFROMFILE);
    CHECK(kept != NULL, "unreduced-loads");
    SetCursor(kept);
    Step("unreduced");

    HCURSOR animated = LoadCursorFromFileA("files\\anim.ani");
    CHECK(animated != NULL, "ani-loads");
    SetCursor(animated);
    Step("animated");
    HCURSOR still = LoadCursorFromFileA("files\\anim_zero.ani");
    CHECK(still != NULL, "ani-zero-length-loads");
    SetCursor(still);
    Step("still");

    /* The shared arrow survives DestroyCursor. */
    HCURSOR standard = LoadCursorA(NULL, IDC_ARROW);
    CHECK(standard != NULL, "standard-arrow");
    CHECK(LoadCursorA(NULL, IDC_WAIT) == standard, "standard-wait-is-the-arrow");
    CHECK(DestroyCursor(standard), "standard-destroy-answers-true");
    CHECK(LoadCursorA(NULL, IDC_ARROW) == standard, "standard-still-there");
    memset(&info, 0, sizeof info);
    CHECK(!GetIconInfo(standard, &info), "standard-has-no-icon-info");
    SetCursor(standard);
    Step("standard");

    SetLastError(0);
    CHECK(SetCursor((HCURSOR)0x12345678) == NULL, "setcursor-random");
    CHECK_EQ(GetLastError(), ERROR_INVALID_CURSOR_HANDLE, "setcursor-random-error");
    SetLastError(0);
    CHECK(!DestroyCursor((HCURSOR)0x12345678), "destroycursor-random");
    CHECK_EQ(GetLastError(), ERROR_INVALID_CURSOR_HANDLE, "destroycursor-random-error");
    CHECK(!GetIconInfo((HICON)0x12345678, &info), "iconinfo-random");
    CHECK(GetCursor() == standard, "random-changed-nothing");

    static const char *const broken[] = {"files\\bad_seq.ani", "files\\bad_dir.cur", "files\\bad_planes.cur",
                                         "files\\bad_res.cur", "files\\missing.cur"};
    for (int i = 0; i < 5; ++i)
        qintest_check(LoadCursorFromFileA(broken[i]) == NULL, broken[i], "loaded", 0);

    /* Cursors and icons made from planes and bitmaps are real records that
       SetCursor takes; unusable planes and bitmaps are refused with 87. */
    static const BYTE andPlane[32] = {0xFF, 0xFF}, xorPlane[32] = {0};
    HCURSOR planes = CreateCursor(module, 1, 1, 16, 16, andPlane, xorPlane);
    CHECK(planes != NULL, "createcursor");
    CHECK(SetCursor(planes) == standard && GetCursor() == planes, "createcursor-set");
    SetLastError(0);
    CHECK(CreateCursor(module, 0, 0, 0, 16, andPlane, xorPlane) == NULL, "createcursor-no-width");
    CHECK_EQ(GetLastError(), ERROR_INVALID_PARAMETER, "createcursor-no-width-error");
    ICONINFO made;
    memset(&made, 0, sizeof made);
    made.fIcon = TRUE;
    made.hbmMask = CreateBitmap(16, 16, 1, 1, andPlane);
    made.hbmColor = CreateBitmap(16, 16, 1, 32, NULL);
    HICON indirect = CreateIconIndirect(&made);
    CHECK(indirect != NULL, "createiconindirect");
    CHECK(SetCursor(indirect) == planes, "createiconindirect-set");
    made.hbmMask = NULL;
    SetLastError(0);
    CHECK(CreateIconIndirect(&made) == NULL, "createiconindirect-no-mask");
    CHECK_EQ(GetLastError(), ERROR_INVALID_PARAMETER, "createiconindirect-no-mask-error");
    CHECK(DestroyCursor(planes) && DestroyCursor(indirect), "made-destroyed");
    SetCursor(standard);

    /* SetCursor(NULL) takes the cursor off the screen; another brings it
       back. */
    CHECK(SetCursor(NULL) == standard, "setcursor-null-answers-previous");
    Step("none");
    SetCursor(arrow);
    Step("back");
    CHECK(DestroyCursor(arrow), "destroy-current");
    CHECK(GetCursor() == NULL, "destroyed-current-is-gone");
    CHECK(DestroyCursor(reduced) && DestroyCursor(kept) && DestroyCursor(animated) && DestroyCursor(still),
          "destroy-the-others");
    qintest_finish();
}
