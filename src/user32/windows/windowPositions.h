// Host moves and resizes reach a game window as a posted QIN_WM_INTERNAL
// whose lParam is a token of this table, never a pointer: whatever the
// game does with the message (drops it, posts its own with any lParam,
// hands it to either default procedure), the runtime frees nothing it did
// not make.
#pragma once

#include "common/winuser.h"

// Keeps the position and posts its token to the window's thread.
void WindowPositions_Post(Qin_Window* window, const WINDOWPOS& position);
// The position a token stands for when it was posted to `window`; the
// token is then spent. False for any other value.
bool WindowPositions_Take(HWND window, LPARAM token, WINDOWPOS* position);
// A destroyed window's tokens go with it.
void WindowPositions_Forget(Qin_Window* window);
