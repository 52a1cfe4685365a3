// comctl32.dll: the only common control made here is the progress bar,
// whose class InitCommonControls registers; image lists, flat scroll bars,
// status bars and up-down controls answer fixed values (mostly failure),
// so a game falls back to its own drawing.
#pragma once

#include "common/wintypes.h"
#include "user32/fixedResults.h"

#include <string>

struct INITCOMMONCONTROLSEX {
    DWORD dwSize;
    DWORD dwICC;
};
static_assert(sizeof(INITCOMMONCONTROLSEX) == 8);

struct DLLVERSIONINFO {
    DWORD cbSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformID;
};
static_assert(sizeof(DLLVERSIONINFO) == 20);

constexpr DWORD ICC_PROGRESS_CLASS = 0x20;

void WINAPI Qin_InitCommonControls();
BOOL WINAPI Qin_InitCommonControlsEx(const INITCOMMONCONTROLSEX* init);
HRESULT WINAPI Qin_DllGetVersion(DLLVERSIONINFO* version);
BOOL WINAPI Qin_ImageList_GetIconSize(void* imageList, int* cx, int* cy);
void* WINAPI Qin_ImageList_Read(void* stream);
void WINAPI Qin_ImageList_EndDrag();
BOOL WINAPI Qin_FlatSB_SetScrollProp(HWND window, UINT index, DWORD_PTR value, BOOL redraw);
int WINAPI Qin_FlatSB_SetScrollInfo(HWND window, int bar, void* info, BOOL redraw);

// The text InitCommonControlsEx logs for a set of class flags.
std::string CommonControls_FlagsText(DWORD flags);

// X(name, result, argument count).
#define QIN_COMCTL32_FIXED_RESULTS(X)                                                                    \
    X(CreateUpDownControl, 0, 12) X(CreateStatusWindowA, 0, 4) X(CreateStatusWindowW, 0, 4)               \
    X(ImageList_Create, 0, 5) X(ImageList_Destroy, 1, 1) X(ImageList_Add, 0xFFFFFFFF, 3)                  \
    X(ImageList_AddMasked, 0xFFFFFFFF, 3) X(ImageList_Replace, 0, 4) X(ImageList_ReplaceIcon, 0xFFFFFFFF, 3) \
    X(ImageList_Remove, 0, 2) X(ImageList_Draw, 0, 6) X(ImageList_DrawEx, 0, 10) X(ImageList_GetIcon, 0, 3) \
    X(ImageList_SetIconSize, 0, 3) X(ImageList_GetImageCount, 0, 1) X(ImageList_SetBkColor, 0xFFFFFFFF, 2)  \
    X(ImageList_GetBkColor, 0, 1) X(ImageList_Write, 0, 2) X(ImageList_BeginDrag, 1, 4)                   \
    X(ImageList_DragMove, 1, 2) X(ImageList_DragEnter, 0, 3) X(ImageList_DragLeave, 0, 1)                 \
    X(ImageList_DragShowNolock, 0, 1) X(ImageList_GetDragImage, 0, 2) X(ImageList_SetDragCursorImage, 0, 4) \
    X(InitializeFlatSB, 0, 1) X(UninitializeFlatSB, 0, 1) X(FlatSB_GetScrollProp, 0, 3)                   \
    X(FlatSB_EnableScrollBar, 0, 3) X(FlatSB_ShowScrollBar, 0, 3) X(FlatSB_GetScrollRange, 0, 4)          \
    X(FlatSB_SetScrollRange, 0, 5) X(FlatSB_GetScrollInfo, 0, 3) X(FlatSB_GetScrollPos, 0, 2)             \
    X(FlatSB_SetScrollPos, 0, 4)

QIN_COMCTL32_FIXED_RESULTS(QIN_USER32_DECLARE_FIXED_RESULT)
