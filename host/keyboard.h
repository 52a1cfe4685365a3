// The keyboard as the host sees it: which keys are down now (from the
// events taken so far, readable from any thread without a lock) and the
// user's layout for turning a key into the text it types, with dead keys.
#pragma once

#include "host/geometry.h"

#include <cstdint>

namespace host {

class Window;

class Keyboard {
public:
    // Key codes 0 to 127 (the runtime's keyboard-position numbering).
    static constexpr unsigned kKeyCodes = 128;

    static bool IsKeyDown(unsigned keyCode);
    // Bit (code & 31) of word (code >> 5) is set while the key is down.
    static void ReadKeyMap(std::uint32_t words[4]);
    // The modifier bits (ModifierFlag) of the keys held now.
    static unsigned ModifierFlags();

    enum class Action { Down, Up, AutoRepeat };
    // Modifier bits of Translate.
    static constexpr unsigned kShift = 0x02;
    static constexpr unsigned kOption = 0x08;
    static constexpr unsigned kControl = 0x10;

    // What the key types with the user's layout: UTF-16 units into
    // `output` (at most `capacity`), their count, 0 for a dead key (kept
    // in *deadKeyState, which combines with the next key) or a key that
    // types nothing, -1 when `capacity` is too small, -2 without a layout.
    // The layout is the X server's when the video driver is X11, else
    // xkbcommon's defaults (XKB_DEFAULT_LAYOUT and its siblings). Any
    // thread; *deadKeyState is the caller's.
    static int Translate(unsigned keyCode, Action action, unsigned modifiers, std::uint32_t* deadKeyState,
                         char16_t* output, int capacity);
    // A name for the layout in use, which changes when the user picks
    // another one ("" without a layout).
    static const char* LayoutName();

    // A field of the runtime's that takes typing got the keyboard: the
    // host's text input runs, its input method placed at the caret (in the
    // window's content, y up). Any thread; done on the main thread.
    static void BeginTextEntry(Window* window, Rect caret);
    // The field let the keyboard go. Text input stays on for the game's
    // own windows, whose characters come from it too.
    static void EndTextEntry();
};

} // namespace host
