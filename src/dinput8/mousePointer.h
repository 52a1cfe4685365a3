// The host pointer as the DirectInput mice steer it: parked at the centre
// of the game window, detached from the mouse while a mouse is acquired
// exclusively. Asked on game threads, carried out on the main thread in
// the order asked.
#pragma once

#include "common/wintypes.h"

// The centre of the window's host window; a window without one (a child)
// gives the screen's top left corner.
void DirectInputPointer_ParkAtCentreOf(HWND window);
// Detached, the pointer stays put and the mouse still moves the game:
// where the host grants no relative mode, the event dispatcher brings the
// pointer back to the window centre after every move.
void DirectInputPointer_Detach(bool detach);
