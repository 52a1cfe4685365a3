/* Resources through the runtime: strings, icons and their choice, cursors,
   bitmaps read back against ImageMagick's decode, accelerators pressed by
   the test driver's script, message boxes it answers, and registered
   messages. make_resources.sh made the resources and data/. */
#include <windows.h>

#include "qincalls.h"

static HWND sWindow;
static int sKeyDowns;
static DWORD sCommands[8];
static int sCommandCount;
static int sTranslations;

static void SetCount(void)
{
    /* The count is written as one character after "keys ", so 3 key downs gives "keys 3"; the
       zero-filled rest of the array ends the string. */
    char title[16] = "keys ";
    title[5] = (char)('0' + sKeyDowns);
    SetWindowTextA(sWindow, title);
}

static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    /* TranslateAcceleratorA delivers accelerator commands here as WM_COMMAND; the first eight are
       kept and later ones are dropped, while every message still goes on to DefWindowProcA. */
    if (message == WM_COMMAND && sCommandCount < 8)
        sCommands[sCommandCount++] = (DWORD)wParam;
    return DefWindowProcA(window, message, wParam, lParam);
}

/* Room for 16384 32-bit pixels, e.g. 128x128, both for what GetDIBits returns and for the
   reference file. */
static BYTE sBuffer[65536];
static BYTE sReference[65536];


/* A bitmap's pixels through GetDIBits (32 bits, top row first) against
   ImageMagick's RGBA. */
static void CheckBitmap(HBITMAP bitmap, const char *reference, const char *name)
{
    BITMAP description;
    BITMAPINFO info;
    /* GetObjectA must fill the whole BITMAP; a null handle or a short answer fails the named check
       and skips the pixel comparison. */
    if (!bitmap || GetObjectA(bitmap, sizeof description, &description) != sizeof description) {
        CHECK(0, name);
        return;
    }
    memset(&info, 0, sizeof info);
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = description.bmWidth;
    /* A negative height asks GetDIBits for top-down rows, the reference's first-row-first order. */
    info.bmiHeader.biHeight = -description.bmHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    DWORD pixels = (DWORD)(description.bmWidth * description.bmHeight);
    /* The reference must hold exactly four bytes per pixel, e.g. 1024 bytes for 16x16. */
    CHECK_EQ(qintest_read_bytes(reference, sReference, sizeof sReference), pixels * 4, name);
    /* GetDIBits returns the number of scan lines copied, so a full copy equals the height. */
    CHECK_EQ(GetDIBits(GetDC(NULL), bitmap, 0, (UINT)description.bmHeight, sBuffer, &info, DIB_RGB_COLORS),
             description.bmHeight, name);
    DWORD differing = 0;
    /* GetDIBits gives blue, green, red per pixel where the reference has red, green, blue, so the
       first and third bytes are crossed; the fourth byte is not compared. */
    for (DWORD i = 0; i < pixels; ++i)
        if (sBuffer[4 * i] != sReference[4 * i + 2] || sBuffer[4 * i + 1] != sReference[4 * i + 1] ||
            sBuffer[4 * i + 2] != sReference[4 * i])
            ++differing;
    qintest_check(differing == 0, name, "pixels differ from ImageMagick's", differing);
}

/* The RT_ICON identifier of entry `index` of an icon group. */
static WORD IconImage(HMODULE module, int group, int index)
{
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(group), (LPCSTR)RT_GROUP_ICON);
    const BYTE *bytes = found ? LockResource(LoadResource(module, found)) : NULL;
    if (!bytes)
        return 0;
    /* A group directory is a 6-byte header then 14-byte entries whose RT_ICON identifier sits at
       offset 12, so index 2 reads the WORD at 6 + 28 + 12 = 46; a missing group gives 0. */
    return *(const WORD *)(bytes + 6 + 14 * index + 12);
}

static void Strings(HMODULE module)
{
    WCHAR wide[8];
    char narrow[8];
    const WCHAR *pointer = NULL;
    /* A 3-unit buffer holds two characters and the terminator, so the answer is 2, not the
       string's 4. */
    CHECK_EQ(LoadStringW(module, 3, wide, 3), 2, "loadstringw-3-units");
    CHECK(wide[0] == 'P' && wide[1] == 'l' && wide[2] == 0, "loadstringw-3-units-text");
    /* With a size of zero LoadStringW stores a pointer into the resource and returns the full
       length; that text need not be terminated, so only indices 0 and 3 are read. */
    CHECK_EQ(LoadStringW(module, 3, (LPWSTR)&pointer, 0), 4, "loadstringw-pointer-length");
    CHECK(pointer && pointer[0] == 'P' && pointer[3] == 'y', "loadstringw-pointer-text");
    /* The 'x' filling shows LoadStringA writes nothing past its terminator. */
    memset(narrow, 'x', sizeof narrow);
    CHECK_EQ(LoadStringA(module, 3, narrow, 3), 2, "loadstringa-3-bytes");
    CHECK(narrow[0] == 'P' && narrow[1] == 'l' && narrow[2] == 0 && narrow[3] == 'x', "loadstringa-3-bytes-text");
    narrow[0] = 'x';
    /* ID 2 has no string, yet the buffer is still set to an empty string, which the 'x' written
       first makes visible. */
    CHECK_EQ(LoadStringA(module, 2, narrow, 8), 0, "loadstringa-empty-slot");
    CHECK_EQ(narrow[0], 0, "loadstringa-empty-slot-text");
    /* String IDs come in blocks of sixteen, so 20 lies in the second block. */
    CHECK_EQ(LoadStringA(module, 20, narrow, 8), 6, "loadstringa-second-block");
    /* A size far beyond the buffer, as "big enough". */
    memset(narrow, 'x', sizeof narrow);
    /* narrow[5] staying 'x' shows only the four characters and the terminator were written despite
       the huge size. */
    CHECK(LoadStringA(module, 3, narrow, 0x7FFFFFFF) == 4 && narrow[4] == 0 && narrow[5] == 'x',
          "loadstringa-size-beyond-memory");
    CHECK_EQ(LoadStringW(module, 3, NULL, 8), 0, "loadstringw-null-buffer");
}

static void Images(HMODULE module)
{
    /* 16x16x4, 32x32x4 and 32x32x8 asked at 32x32: the 8-bit one, whose
       picture the script records (it is green where the others are red). */
    HICON icon = LoadImageA(module, MAKEINTRESOURCEA(1), IMAGE_ICON, 32, 32, 0);
    CHECK(icon != NULL, "icon-loads");
    /* The handle, cast to 32 bits, must lie below 0x80000000. */
    CHECK((DWORD)(ULONG_PTR)icon < 0x80000000u, "icon-record-below-2gb");
    /* An icon handle is used as a cursor and read back. */
    SetCursor(icon);
    CHECK(GetCursor() == icon, "icon-is-the-cursor");

    /* Entry 2 of group 1 is the third image, the one LoadImageA picked above; entry 0 of group 2
       is the large image that must not be scaled down. */
    WORD chosen = IconImage(module, 1, 2), big = IconImage(module, 2, 0);
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(chosen), (LPCSTR)RT_ICON);
    BYTE *bits = found ? LockResource(LoadResource(module, found)) : NULL;
    DWORD size = found ? SizeofResource(module, found) : 0;
    CHECK(bits && size, "icon-image-resource");
    /* Format version 0x20000 is refused; 0x30000 is the one accepted below. */
    CHECK(CreateIconFromResourceEx(bits, size, TRUE, 0x20000, 0, 0, 0) == NULL, "icon-version-2-refused");
    HICON made = CreateIconFromResourceEx(bits, size, TRUE, 0x30000, 32, 32, 0);
    CHECK(made != NULL, "icon-from-resource");
    /* Dropping the last byte must make the same data fail. */
    CHECK(CreateIconFromResourceEx(bits, size - 1, TRUE, 0x30000, 32, 32, 0) == NULL, "icon-one-byte-short");
    found = FindResourceA(module, MAKEINTRESOURCEA(big), (LPCSTR)RT_ICON);
    bits = found ? LockResource(LoadResource(module, found)) : NULL;
    size = found ? SizeofResource(module, found) : 0;
    /* Asked at 32x32, the larger image is refused rather than stretched. */
    CHECK(CreateIconFromResourceEx(bits, size, TRUE, 0x30000, 32, 32, 0) == NULL, "icon-48-not-stretched");
    CHECK(DestroyCursor(made), "icon-destroyed");

    HCURSOR cursor = LoadCursorA(module, MAKEINTRESOURCEA(1));
    CHECK(cursor != NULL, "cursor-resource-loads");
    /* A cursor from a resource is shared: loading it again gives the same handle, and
       DestroyCursor reports success without freeing it. */
    CHECK(LoadCursorA(module, MAKEINTRESOURCEA(1)) == cursor, "cursor-resource-cached");
    CHECK(DestroyCursor(cursor), "cursor-cached-destroy-answers-true");
    CHECK(LoadCursorA(module, MAKEINTRESOURCEA(1)) == cursor, "cursor-cached-still-there");
    /* Group 7's directory counts more images than its resource holds, so loading must fail. */
    CHECK(LoadImageA(module, MAKEINTRESOURCEA(7), IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE) == NULL,
          "cursor-group-count-past-its-resource");

    CheckBitmap(LoadBitmapA(module, MAKEINTRESOURCEA(1)), "data\\bmp_pal4.bmp.rgba", "bitmap-40-byte-header");
    CheckBitmap(LoadBitmapA(module, MAKEINTRESOURCEA(2)), "data\\bmp_v5.bmp.rgba", "bitmap-v5-header");
    CheckBitmap(LoadImageA(NULL, "data\\file_v5.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), "data\\file_v5.bmp.rgba",
                "bitmap-from-file");
    /* A missing file and an empty one must both give NULL. */
    CHECK(LoadImageA(NULL, "data\\missing.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE) == NULL, "bitmap-missing-file");
    CHECK(LoadImageA(NULL, "data\\empty.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE) == NULL, "bitmap-empty-file");
}

static void RegisteredMessages(void)
{
    UINT first = RegisterWindowMessageA("QinResourcesMessage");
    CHECK(first >= 0xC000 && first <= 0xFFFF, "registered-range");
    /* The same name returns the same number, and each new name takes the next one, which holds
       only while nothing else registers in between. */
    CHECK_EQ(RegisterWindowMessageA("QinResourcesMessage"), first, "registered-twice");
    CHECK_EQ(RegisterWindowMessageA("QinResourcesOther"), first + 1, "registered-new-name");
    /* A name that differs only in case is expected to get its own number. */
    CHECK_EQ(RegisterWindowMessageA("qinresourcesmessage"), first + 2, "registered-names-keep-case");
}

static void Accelerators(HMODULE module)
{
    HACCEL table = LoadAcceleratorsA(module, MAKEINTRESOURCEA(1));
    CHECK(table != NULL, "accelerators-load");
    MSG message;
    memset(&message, 0, sizeof message);
    message.hwnd = sWindow;
    message.message = WM_KEYDOWN;
    message.wParam = VK_F1;
    /* A handle that is no accelerator table translates nothing and returns 0. */
    CHECK_EQ(TranslateAcceleratorA(sWindow, (HACCEL)0x12345678, &message), 0, "accelerators-random-table");

    /* The script presses F1, Control with S, and S alone, then F12. */
    while (GetMessageA(&message, NULL, 0, 0) > 0) {
        /* Translating before dispatch makes an accelerator key down reach WindowProc as WM_COMMAND
           at once; only key downs are expected to translate. */
        if (TranslateAcceleratorA(sWindow, table, &message)) {
            ++sTranslations;
            if (message.message != WM_KEYDOWN)
                CHECK(0, "accelerators-only-key-downs");
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
        if (message.message == WM_KEYDOWN) {
            /* F12 ends the loop uncounted; every earlier key down, translated or not, raises the
               title count. */
            if (message.wParam == VK_F12)
                break;
            ++sKeyDowns;
            SetCount();
        }
    }
    CHECK_EQ(sCommandCount, 2, "accelerators-two-commands");
    /* In WM_COMMAND's wParam a high word of 1 marks an accelerator, and the low word is the
       command identifier from the table. */
    CHECK_EQ(sCommands[0], 0x00010064, "accelerators-f1");
    CHECK_EQ(sCommands[1], 0x000100C8, "accelerators-control-s");
    /* Only F1 and Control+S translate; S alone and every key up do not. */
    CHECK_EQ(sTranslations, 2, "accelerators-s-alone-and-key-ups-untranslated");
}

static void MessageBoxes(void)
{
    /* Each expected result is the button the driver's script presses for that box. */
    CHECK_EQ(MessageBoxA(sWindow, "100%", "Box OK", MB_OK), IDOK, "box-ok");
    CHECK_EQ(MessageBoxW(sWindow, L"Caf\x00e9 \x2615", L"Box YesNo", MB_YESNO), IDNO, "box-yesno-second");
    /* MB_DEFBUTTON3 makes Cancel the default button. */
    CHECK_EQ(MessageBoxA(sWindow, "Escape", "Box YesNoCancel", MB_YESNOCANCEL | MB_DEFBUTTON3), IDCANCEL,
             "box-yesnocancel-default-third");
    CHECK_EQ(MessageBoxA(sWindow, "Again?", "Box RetryCancel", MB_RETRYCANCEL), IDRETRY, "box-retrycancel-first");
    CHECK_EQ(MessageBoxA(sWindow, "Line one\nLine two", "Box AbortRetryIgnore", MB_ABORTRETRYIGNORE), IDIGNORE,
             "box-abortretryignore-third");
}

void entry(void)
{
    HMODULE module = GetModuleHandleA(NULL);
    /* These checks need no window; the window is created only for the accelerator loop and the
       message boxes that follow. */
    Strings(module);
    RegisteredMessages();
    Images(module);

    WNDCLASSA windowClass;
    memset(&windowClass, 0, sizeof windowClass);
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = module;
    windowClass.lpszClassName = "resources";
    RegisterClassA(&windowClass);
    sWindow = CreateWindowA("resources", "resources", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 120, NULL, NULL,
                            module, NULL);
    CHECK(sWindow != NULL, "window");
    Accelerators(module);
    MessageBoxes();
    qintest_finish();
}
