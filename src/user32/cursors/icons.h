// user32's icons, cursors and images: LoadImage and the functions over it,
// CreateIconFromResourceEx, SetCursor and its companions.
#pragma once

#include "common/wingdi.h"
#include "common/winuser.h"
#include "user32/cursors/cursor.h"
#include "user32/fixedResults.h"

// The values of the `type` argument that LoadImageA and LoadImageW take, telling which kind of
// image the resource or file holds.
constexpr UINT IMAGE_BITMAP = 0;
constexpr UINT IMAGE_ICON = 1;
constexpr UINT IMAGE_CURSOR = 2;
// Bits of the `flags` argument. Each one is a distinct power of two, so callers may combine them
// and one mask test reads each.
constexpr UINT LR_MONOCHROME = 0x1;
constexpr UINT LR_LOADFROMFILE = 0x10;
constexpr UINT LR_LOADTRANSPARENT = 0x20;
constexpr UINT LR_DEFAULTSIZE = 0x40;
constexpr UINT LR_LOADMAP3DCOLORS = 0x1000;
constexpr UINT LR_CREATEDIBSECTION = 0x2000;
constexpr UINT LR_SHARED = 0x8000;

// Both forms take the same arguments and differ only in the encoding of `name`; `cx` and `cy` are
// the wanted size in pixels.
HANDLE WINAPI Qin_LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int cx, int cy, UINT flags);
HANDLE WINAPI Qin_LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags);
HICON WINAPI Qin_LoadIconA(HINSTANCE instance, LPCSTR name);
HICON WINAPI Qin_LoadIconW(HINSTANCE instance, LPCWSTR name);
HBITMAP WINAPI Qin_LoadBitmapA(HINSTANCE instance, LPCSTR name);
HCURSOR WINAPI Qin_LoadCursorA(HINSTANCE instance, LPCSTR name);
HCURSOR WINAPI Qin_LoadCursorW(HINSTANCE instance, LPCWSTR name);
HCURSOR WINAPI Qin_LoadCursorFromFileA(LPCSTR path);
// `isIcon` chooses between an icon and a cursor for one image's data of `size` bytes at `bits`.
HICON WINAPI Qin_CreateIconFromResourceEx(BYTE* bits, DWORD size, BOOL isIcon, DWORD version, int cx, int cy,
                                          UINT flags);
HCURSOR WINAPI Qin_SetCursor(HCURSOR cursor);
HCURSOR WINAPI Qin_GetCursor();
BOOL WINAPI Qin_DestroyCursor(HCURSOR cursor);
BOOL WINAPI Qin_GetIconInfo(HICON icon, ICONINFO* info);
HCURSOR WINAPI Qin_CreateCursor(HINSTANCE instance, int hotX, int hotY, int width, int height, const void* andPlane,
                                const void* xorPlane);
HICON WINAPI Qin_CreateIconIndirect(const ICONINFO* info);

// What answers NULL or FALSE and does nothing.
#define QIN_USER32_ICON_FIXED_RESULTS(X)                                                                 \
    X(CreateIconFromResource, 0, 4) X(CreateIcon, 0, 7) X(CopyIcon, 0, 1) X(CopyImage, 0, 5)             \
    X(LoadBitmapW, 0, 2) X(LoadCursorFromFileW, 0, 1) X(DestroyIcon, 0, 1) X(DrawIcon, 0, 4)             \
    X(DrawIconEx, 0, 9) X(SetSystemCursor, 0, 2) X(GetCursorInfo, 0, 1)

// Each list entry has the form X(name, result, argument count). This line hands every entry to the
// declaring macro, so adding an entry to the list also declares its function.
QIN_USER32_ICON_FIXED_RESULTS(QIN_USER32_DECLARE_FIXED_RESULT)
