// Functions a game may import that have no counterpart here: menus (a game
// window has none), DDE, help and shutting the system down. Each answers a
// fixed value and writes nothing: X(name, result, argument count).
#pragma once

#include "common/wintypes.h"
#include "user32/fixedResults.h"

// Every menu function answers 0, that is a null handle, FALSE or a zero count, so a game finds
// that its window has no menu. GetMenuDefaultItem alone answers 0xFFFFFFFF, which as a UINT is -1,
// the Win32 answer for a menu without a default item.
#define QIN_USER32_MENU_FIXED_RESULTS(X)                                                                 \
    X(CreateMenu, 0, 0) X(CreatePopupMenu, 0, 0) X(DestroyMenu, 0, 1) X(LoadMenuA, 0, 2)                  \
    X(LoadMenuW, 0, 2) X(GetMenu, 0, 1) X(GetSubMenu, 0, 2) X(GetMenuItemCount, 0, 1)                    \
    X(GetMenuItemID, 0, 2) X(GetMenuState, 0, 3) X(GetMenuStringA, 0, 5) X(GetMenuStringW, 0, 5)         \
    X(GetMenuItemInfoA, 0, 4) X(GetMenuItemInfoW, 0, 4) X(SetMenuItemInfoA, 0, 4)                        \
    X(SetMenuItemInfoW, 0, 4) X(AppendMenuA, 0, 4) X(AppendMenuW, 0, 4) X(InsertMenuA, 0, 5)              \
    X(InsertMenuW, 0, 5) X(InsertMenuItemA, 0, 4) X(InsertMenuItemW, 0, 4) X(ModifyMenuA, 0, 5)           \
    X(ModifyMenuW, 0, 5) X(RemoveMenu, 0, 3) X(DeleteMenu, 0, 3) X(EnableMenuItem, 0, 3)                  \
    X(CheckMenuItem, 0, 3) X(CheckMenuRadioItem, 0, 5) X(SetMenuItemBitmaps, 0, 5)                        \
    X(SetMenuDefaultItem, 0, 3) X(IsMenu, 0, 1) X(DrawMenuBar, 0, 1) X(TrackPopupMenu, 0, 7)              \
    X(TrackPopupMenuEx, 0, 6) X(GetMenuCheckMarkDimensions, 0, 0) X(TranslateMDISysAccel, 0, 2)           \
    X(GetMenuDefaultItem, 0xFFFFFFFF, 3)

// DMLERR_SYS_ERROR for the functions that report a DDE error.
#define QIN_USER32_DDE_FIXED_RESULTS(X)                                                                  \
    X(DdeConnect, 0, 4) X(DdeDisconnect, 0, 1) X(DdeNameService, 0, 4) X(DdeClientTransaction, 0, 8)      \
    X(DdePostAdvise, 0, 3) X(DdeCreateStringHandleA, 0, 3) X(DdeCreateStringHandleW, 0, 3)                \
    X(DdeFreeStringHandle, 0, 2) X(DdeQueryStringA, 0, 5) X(DdeQueryStringW, 0, 5)                        \
    X(DdeCreateDataHandle, 0, 7) X(DdeGetData, 0, 4) X(DdeFreeDataHandle, 0, 1) X(DdeUninitialize, 0, 1)  \
    X(ReuseDDElParam, 0, 5) X(UnpackDDElParam, 0, 4) X(DdeInitializeA, 0x400F, 4)                         \
    X(DdeInitializeW, 0x400F, 4) X(DdeGetLastError, 0x400F, 1)

// TrackMouseEvent succeeds, though no WM_MOUSELEAVE ever comes.
#define QIN_USER32_SYSTEM_FIXED_RESULTS(X)                                                               \
    X(WinHelpA, 0, 4) X(WinHelpW, 0, 4) X(ExitWindowsEx, 0, 2) X(SetWindowContextHelpId, 0, 2)            \
    X(RegisterDeviceNotificationA, 0, 3) X(InvalidateRgn, 1, 3) X(TrackMouseEvent, 1, 1)

// Expands the same three lists as constantAnswers.cpp, here into declarations, so an entry added
// to a list is declared and defined together, with the same result and argument count.
QIN_USER32_MENU_FIXED_RESULTS(QIN_USER32_DECLARE_FIXED_RESULT)
QIN_USER32_DDE_FIXED_RESULTS(QIN_USER32_DECLARE_FIXED_RESULT)
QIN_USER32_SYSTEM_FIXED_RESULTS(QIN_USER32_DECLARE_FIXED_RESULT)

void WINAPI Qin_SetLastErrorEx(DWORD error, DWORD type);
