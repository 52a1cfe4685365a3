// What needs painting and what the game painted. Invalidation adds to a
// window's update rectangle (client coordinates) and posts WM_PAINT, at
// most one waiting per window; the rectangle stays until BeginPaint or
// ValidateRect empties it, so GetUpdateRect and rcPaint report it. The
// game's own drawing only shows its bitmap and never asks for painting.
#pragma once

#include "common/winuser.h"

struct Qin_Window;

// Adds `rect` (null: the whole client area) to the update rectangle and
// posts WM_PAINT unless one already waits. Any thread.
void Window_Invalidate(Qin_Window* window, const RECT* rect);
// The update rectangle; false when it is empty.
bool Window_GetUpdateRect(Qin_Window* window, RECT* rect);
// BeginPaint: the update rectangle (empty when nothing waits) is answered
// and emptied. False when it was empty.
bool Window_BeginPaint(Qin_Window* window, RECT* paint);
// Takes `rect` (null: everything) out of the update rectangle; a rectangle
// that does not cover it leaves the bounding rectangle of the rest.
void Window_Validate(Qin_Window* window, const RECT* rect);
// A WM_PAINT for the window left its queue: the next invalidation posts again.
void Window_PaintMessageTaken(HWND window);

// Shows 32-bit pixels (bytes blue, green, red, unused) in the window's view:
// EndPaint and drawing into the window's device context. `rowBytes` from
// one row to the next; with `bottomUp` the first row is the bottom one.
// Nothing happens while the view's own drawing is switched off (a movie
// plays in it) or for the main Direct3D window, which Direct3D presents.
void Window_PresentBitmap(Qin_Window* window, const void* bits, int width, int height, int rowBytes, bool bottomUp);

BOOL WINAPI Qin_InvalidateRect(HWND window, const RECT* rect, BOOL erase);
BOOL WINAPI Qin_ValidateRect(HWND window, const RECT* rect);
BOOL WINAPI Qin_RedrawWindow(HWND window, const RECT* rect, HRGN region, UINT flags);
BOOL WINAPI Qin_UpdateWindow(HWND window);
BOOL WINAPI Qin_GetUpdateRect(HWND window, RECT* rect, BOOL erase);
