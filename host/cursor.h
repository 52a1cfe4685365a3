// The host cursor and pointer as the runtime's input devices need them:
// hiding the cursor, warping the pointer, and detaching it from the mouse
// (relative mode: the pointer stays put and motion still arrives as
// deltas). Main thread only; game threads post their requests there, so
// they are carried out in the order asked.
#pragma once

#include "host/geometry.h"

namespace host {

class Cursor {
public:
    static void SetHidden(bool hidden);
    static bool IsHidden();

    // Asks for the pointer detached or attached again. The grab is held
    // only while one of the runtime's windows has the keyboard, and given
    // back whenever none has it. True when the host granted relative mode
    // (a driver without it, such as the offscreen one, refuses: the
    // caller keeps the pointer in by warping it).
    static bool SetDetached(bool detached);
    // Relative mode is in force now.
    static bool IsDetached();

    // Moves the pointer to a point of the main screen (origin bottom left,
    // y up). False when the host cannot move the pointer there.
    static bool WarpTo(Point global);
};

} // namespace host
