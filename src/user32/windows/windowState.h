// Window state and queries: window longs, parent and sibling relations,
// focus, activation and capture, enabling, window text,
// properties, enumeration and search, and the functions that only answer.
#pragma once

#include "common/winuser.h"
#include "user32/fixedResults.h"

LONG WINAPI Qin_GetWindowLongA(HWND window, int index);
LONG WINAPI Qin_GetWindowLongW(HWND window, int index);
LONG WINAPI Qin_SetWindowLongA(HWND window, int index, LONG value);
LONG WINAPI Qin_SetWindowLongW(HWND window, int index, LONG value);

HWND WINAPI Qin_SetParent(HWND window, HWND newParent);
HWND WINAPI Qin_GetParent(HWND window);
HWND WINAPI Qin_GetAncestor(HWND window, UINT flags);
BOOL WINAPI Qin_IsChild(HWND parent, HWND window);
HWND WINAPI Qin_GetWindow(HWND window, UINT command);
HWND WINAPI Qin_GetTopWindow(HWND window);
BOOL WINAPI Qin_IsWindow(HWND window);
DWORD WINAPI Qin_GetWindowThreadProcessId(HWND window, DWORD* processId);

HWND WINAPI Qin_GetFocus();
HWND WINAPI Qin_SetFocus(HWND window);
HWND WINAPI Qin_GetActiveWindow();
HWND WINAPI Qin_GetForegroundWindow();
HWND WINAPI Qin_SetActiveWindow(HWND window);
BOOL WINAPI Qin_SetForegroundWindow(HWND window);
// Gives the keyboard to the frontmost game window (for the OpenGL library).
void Qin_Int_MakeTopWindowKey();
HWND WINAPI Qin_SetCapture(HWND window);
HWND WINAPI Qin_GetCapture();
BOOL WINAPI Qin_ReleaseCapture();
BOOL WINAPI Qin_EnableWindow(HWND window, BOOL enable);
BOOL WINAPI Qin_IsWindowEnabled(HWND window);

BOOL WINAPI Qin_SetWindowTextA(HWND window, LPCSTR text);
BOOL WINAPI Qin_SetWindowTextW(HWND window, LPCWSTR text);
int WINAPI Qin_GetWindowTextA(HWND window, LPSTR buffer, int size);
int WINAPI Qin_GetWindowTextW(HWND window, LPWSTR buffer, int size);

BOOL WINAPI Qin_SetPropA(HWND window, LPCSTR name, HANDLE value);
HANDLE WINAPI Qin_GetPropA(HWND window, LPCSTR name);
HANDLE WINAPI Qin_RemovePropA(HWND window, LPCSTR name);

BOOL WINAPI Qin_EnumWindows(WNDENUMPROC procedure, LPARAM lParam);
BOOL WINAPI Qin_EnumThreadWindows(DWORD threadId, WNDENUMPROC procedure, LPARAM lParam);
HWND WINAPI Qin_FindWindowA(LPCSTR className, LPCSTR windowName);
HWND WINAPI Qin_FindWindowExA(HWND parent, HWND after, LPCSTR className, LPCSTR windowName);
HWND WINAPI Qin_ChildWindowFromPointEx(HWND parent, POINT point, UINT flags);
HWND WINAPI Qin_ChildWindowFromPoint(HWND parent, POINT point);
HWND WINAPI Qin_WindowFromPoint(POINT point);

// The game window a window belongs to (its superview's, or for a
// top-level window its host parent window's), or null.
HWND Window_ParentGameWindow(Qin_Window* window);

// Window functions that answer a fixed value and do nothing:
// X(name, result, argument count).
#define QIN_USER32_WINDOW_FIXED_RESULTS(X)                                                               \
    X(LockWindowUpdate, 1, 1) X(LockSetForegroundWindow, 1, 1) X(SetLayeredWindowAttributes, 1, 4)      \
    X(GetLayeredWindowAttributes, 1, 4) X(RegisterHotKey, 1, 4) X(IsZoomed, 1, 1) \
    X(CloseWindow, 0, 1) X(AnimateWindow, 0, 3) X(UpdateLayeredWindow, 0, 9) X(SetWindowPlacement, 0, 2) \
    X(GetLastActivePopup, 0, 1) X(ScrollWindowEx, 0, 8) X(ScrollWindow, 0, 5) X(GetTitleBarInfo, 0, 2) \
    X(GetScrollPos, 0, 2) X(ShowScrollBar, 0, 3) X(SetScrollPos, 0, 4) X(SetScrollRange, 0, 5)         \
    X(SetScrollInfo, 0, 4) X(GetScrollInfo, 0, 3) X(GetScrollRange, 0, 4) X(EnableScrollBar, 0, 3)      \
    X(BeginDeferWindowPos, 0, 1) X(DeferWindowPos, 0, 8) X(EndDeferWindowPos, 0, 1) X(SetMenu, 0, 2)    \
    X(GetSystemMenu, 0, 2) X(GetMenuBarInfo, 0, 4) X(ShowOwnedPopups, 0, 2) X(UnregisterHotKey, 0, 2)   \
    X(FlashWindow, 0, 2) X(EnumChildWindows, 0, 3) X(DefMDIChildProcA, 0, 4) X(DefMDIChildProcW, 0, 4)  \
    X(DefFrameProcA, 0, 5) X(DefFrameProcW, 0, 5) X(SetWindowRgn, 0, 3) X(GetWindowRgn, 0, 2)            \
    X(GetUpdateRgn, 0, 3) X(GetDCEx, 0, 3) X(GetDesktopWindow, 0, 0) X(GetWindowTextLengthA, 0, 1)      \
    X(GetWindowTextLengthW, 0, 1) X(SetPropW, 0, 3) X(GetPropW, 0, 2) X(RemovePropW, 0, 2)             \
    X(FindWindowW, 0, 2)
QIN_USER32_WINDOW_FIXED_RESULTS(QIN_USER32_DECLARE_FIXED_RESULT)
