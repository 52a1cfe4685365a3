// Showing, hiding, placing and measuring windows, in Windows coordinates
// (origin at the top left of the main screen or of the parent's client
// area, y down); every exchange with the host turns y over.
#pragma once

#include "common/wingeometry.h"
#include "common/wintext.h"

#include <functional>

namespace host {
class Window;
}
struct Qin_Window;

// GetWindowRect, GetClientRect and the point conversions for a listed
// window; false where the window has no place (a child in no host window).
bool Window_ScreenRect(Qin_Window* window, RECT* rect);
bool Window_ClientRect(Qin_Window* window, RECT* rect);
// The client area of a top-level window whose outer size is width x
// height: its title bar is its only frame, as AdjustWindowRect and the
// frame metrics say. A child's client area is its whole size.
SIZE Window_ClientSize(Qin_Window* window, LONG width, LONG height);
bool Window_ClientToScreen(Qin_Window* window, POINT* point);
bool Window_ScreenToClient(Qin_Window* window, POINT* point);

// Host work asked from game threads (frames, order, visibility, sizes,
// titles) goes to the main thread without waiting for it; it finds the
// window's host window there, if it still has one.
void Window_PostHostWork(Qin_Window* window, std::function<void(host::Window&)> work);

BOOL WINAPI Qin_ShowWindow(HWND window, int command);
BOOL WINAPI Qin_IsWindowVisible(HWND window);
BOOL WINAPI Qin_SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL WINAPI Qin_MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
BOOL WINAPI Qin_BringWindowToTop(HWND window);
BOOL WINAPI Qin_GetWindowRect(HWND window, RECT* rect);
BOOL WINAPI Qin_GetClientRect(HWND window, RECT* rect);
BOOL WINAPI Qin_AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle);
BOOL WINAPI Qin_AdjustWindowRect(RECT* rect, DWORD style, BOOL menu);
BOOL WINAPI Qin_ClientToScreen(HWND window, POINT* point);
BOOL WINAPI Qin_ScreenToClient(HWND window, POINT* point);
int WINAPI Qin_MapWindowPoints(HWND from, HWND to, POINT* points, UINT count);
BOOL WINAPI Qin_GetWindowPlacement(HWND window, WINDOWPLACEMENT* placement);
BOOL WINAPI Qin_GetWindowInfo(HWND window, WINDOWINFO* info);
BOOL WINAPI Qin_IsIconic(HWND window);

// The main Direct3D window, steered by the display code and the
// application: each works on the window of the display's main view and
// does nothing without one.
void Qin_OverrideShowingD3DWindowTitleBarForFullscreen(int hideTitleBar);
void Qin_D3DWindowGetViewOrigin(int* x, int* y);
void Qin_D3DWindowMoveAndResize(int x, int y, int width, int height);
void Qin_D3DWindowSetNotificationsBlock(int block);
// Sets or clears WS_VISIBLE without touching the host (the application
// was hidden or shown again).
void UpdateMainWindowShowStyle(int visible);
