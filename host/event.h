// Host events in the runtime's own terms. Conversion from the platform's
// events happens once, inside host/:
// - locations are in the window's content view, origin bottom left, y up;
// - mouse deltas grow rightwards and downwards, as the pointer moved;
// - wheel deltas are 0.1 per notch, positive when turned away from the user;
// - key codes and modifier bits are the runtime's (below).
#pragma once

#include "host/geometry.h"

namespace host {

class Window;

// The input types keep the runtime's numbers; window and application
// events follow them.
enum class EventType {
    None = 0,
    LeftMouseDown = 1,
    LeftMouseUp = 2,
    RightMouseDown = 3,
    RightMouseUp = 4,
    MouseMoved = 5,
    LeftMouseDragged = 6,
    RightMouseDragged = 7,
    MouseEntered = 8,
    MouseExited = 9,
    KeyDown = 10,
    KeyUp = 11,
    FlagsChanged = 12,
    ScrollWheel = 22,
    OtherMouseDown = 25,
    OtherMouseUp = 26,
    OtherMouseDragged = 27,

    WindowMoved = 100,
    WindowResized,
    WindowBecameKey,
    WindowResignedKey,
    WindowCloseRequested,
    QuitRequested,
    WindowMiniaturized,
    WindowDeminiaturized,
    // The host showed the window again: its picture may need painting.
    WindowExposed,
};

// Keyboard, mouse button, motion and wheel events.
bool IsInputEvent(EventType type);

// Key codes of the keys the runtime names; letters, digits and the rest
// follow the same keyboard-position numbering.
namespace KeyCode {
constexpr unsigned short F = 3;
constexpr unsigned short H = 4;
constexpr unsigned short X = 7;
constexpr unsigned short C = 8;
constexpr unsigned short V = 9;
constexpr unsigned short Return = 36;
constexpr unsigned short Comma = 43;
constexpr unsigned short Slash = 44;
constexpr unsigned short M = 46;
constexpr unsigned short Escape = 53;
constexpr unsigned short RightCommand = 54;
constexpr unsigned short LeftCommand = 55;
constexpr unsigned short LeftShift = 56;
constexpr unsigned short CapsLock = 57;
constexpr unsigned short LeftOption = 58;
constexpr unsigned short LeftControl = 59;
constexpr unsigned short RightShift = 60;
constexpr unsigned short RightOption = 61;
constexpr unsigned short RightControl = 62;
constexpr unsigned short Function = 63;
constexpr unsigned short F1 = 122;
} // namespace KeyCode

// Modifier bits: one per physical key, and one per kind of modifier.
namespace ModifierFlag {
constexpr unsigned LeftControl = 0x01;
constexpr unsigned LeftShift = 0x02;
constexpr unsigned RightShift = 0x04;
constexpr unsigned LeftCommand = 0x08;
constexpr unsigned RightCommand = 0x10;
constexpr unsigned LeftOption = 0x20;
constexpr unsigned RightOption = 0x40;
constexpr unsigned RightControl = 0x2000;
constexpr unsigned CapsLock = 0x10000;
constexpr unsigned Shift = 0x20000;
constexpr unsigned Control = 0x40000;
constexpr unsigned Option = 0x80000;
constexpr unsigned Command = 0x100000;
constexpr unsigned Function = 0x800000;
} // namespace ModifierFlag

struct Event {
    EventType type = EventType::None;
    // The window the event belongs to; null for application events and
    // for pointer events outside every window.
    Window* window = nullptr;
    double timestamp = 0; // seconds since the host started
    // Pointer events: in the window's content view; (0, 0) without a window.
    Point location;
    float deltaX = 0;
    float deltaY = 0;
    unsigned short keyCode = 0;
    unsigned modifierFlags = 0; // the state after this event
    int buttonNumber = 0;       // 0 left, 1 right, 2 middle, 3 and up the others
    int clickCount = 0;
    bool isRepeat = false;
    Rect frame; // WindowMoved and WindowResized: the new content frame on screen
    // KeyDown: the UTF-16 characters the key typed, as the host's text
    // input reported them with it (none for keys that type nothing).
    static constexpr int kMaxCharacters = 8;
    char16_t characters[kMaxCharacters] = {};
    int characterCount = 0;
};

} // namespace host
