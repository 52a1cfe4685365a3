// The host cursor and pointer as the runtime's input devices need them:
// hiding the cursor, warping the pointer, and detaching it from the mouse
// (relative mode: the pointer stays put and motion still arrives as
// deltas). Main thread only; game threads post their requests there, so
// they are carried out in the order asked.
#pragma once

#include "host/geometry.h"

#include <cstdint>
#include <vector>

namespace host {

// The host's standard shapes.
enum class StandardCursor { Arrow, IBeam, Crosshair, PointingHand, ResizeUpDown, ResizeLeftRight };

// A cursor picture: straight (not premultiplied) RGBA, top row first, with
// its hot spot, or one of the standard shapes. Made on any thread; the
// host's own cursor behind it is made on the main thread when it is first
// set. One owner: Release gives it back (on the main thread, after any
// Set asked for before).
class CursorImage;

// What was set last, for tests to read.
struct CursorObservation {
    bool any = false;
    // The host made a cursor of its own for the picture.
    bool made = false;
    // Counts every Set, so that a change can be waited for.
    unsigned serial = 0;
    bool standard = false;
    StandardCursor shape = StandardCursor::Arrow;
    int width = 0;
    int height = 0;
    int hotX = 0;
    int hotY = 0;
    std::vector<std::uint8_t> rgba;
};

class Cursor {
public:
    // Null for an empty or oversized picture.
    static CursorImage* CreateColor(const std::uint8_t* rgba, int width, int height, int hotX, int hotY);
    static CursorImage* CreateStandard(StandardCursor shape);
    static void Release(CursorImage* image);
    // Main thread only: shows the picture as the pointer. A driver without
    // cursors (the offscreen one) shows nothing, says so once on the
    // console, and still records what was set.
    static void Set(CursorImage* image);
    static CursorObservation LastSet();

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
