// ShowCursor's display count: the game cursor shows while it is 0 or more.
// The host cursor follows the count on the main thread; the DirectInput
// mice hide it while they are acquired.
#pragma once

#include "common/wintypes.h"

// Adds 1 (show) or -1 to the count and answers the new count.
int WINAPI Qin_ShowCursor(BOOL show);
// The count, for tests and the cursor layer.
int Cursor_DisplayCount();
// Has the main thread show or hide the pointer anew (the Direct3D device
// took or gave back the cursor).
void Cursor_VisibilityChanged();
// SetCursor(NULL) asks for no cursor on the screen; another cursor ends it.
void Cursor_SetNoCursorAsked(bool none);
