// The live key map and the user's keyboard layout over libxkbcommon and
// its compose tables (SDL translates no dead keys).
#include "host/keyboard.h"

#include "host/app.h"
#include "host/sdl_internal.h"
#include "host/window.h"

#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <atomic>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace host {
namespace {

// One bit per runtime key code, 32 codes to a word: key code 37 is bit 5 (37 & 31) of word 1 (37
// >> 5). Each bit is read and written alone with relaxed order, so nothing orders one key against
// another or against the modifier flags.
std::atomic<std::uint32_t> gKeyMap[4];
// The flags last given to Keyboard_TrackModifierFlags, stored whole, not merged; Keyboard_Forget
// clears them with the key map.
std::atomic<unsigned> gModifierFlags{0};

// Evdev codes of the runtime's key codes (0: none); xkb's key codes are
// these plus 8.
constexpr std::uint8_t kEvdevCodes[Keyboard::kKeyCodes] = {
    30, 31, 32, 33, 35, 34, 44, 45, 46, 47, 86, 48, 16, 17, 18, 19,          // 0x00
    21, 20, 2, 3, 4, 5, 7, 6, 13, 10, 8, 12, 9, 11, 27, 24,                  // 0x10
    22, 26, 23, 25, 28, 38, 36, 40, 37, 39, 43, 51, 53, 49, 50, 52,          // 0x20
    15, 57, 41, 14, 0, 1, 126, 125, 42, 58, 56, 29, 54, 100, 97, 0,          // 0x30
    187, 83, 0, 55, 0, 78, 0, 69, 0, 0, 0, 98, 96, 0, 74, 188,               // 0x40
    189, 117, 82, 79, 80, 81, 75, 76, 77, 71, 190, 72, 73, 124, 89, 121,     // 0x50
    63, 64, 65, 61, 66, 67, 123, 87, 122, 183, 186, 184, 0, 68, 0, 88,       // 0x60
    0, 185, 110, 102, 104, 111, 62, 107, 60, 109, 59, 105, 106, 108, 103, 0, // 0x70
};

// Holds the xkb objects, which are built at most once under `lock` and never freed. `tried` stays
// true after a failed load, so later calls give up without trying again.
struct Layout {
    std::mutex lock;
    bool tried = false;
    xkb_context* context = nullptr;
    xkb_keymap* keymap = nullptr;
    xkb_state* state = nullptr;
    xkb_compose_table* compose = nullptr;
    std::string name;
};

Layout gLayout;

// Gives the X server's live keymap only when SDL runs on its x11 driver. Any other driver, no
// video, or a failed connection or extension setup returns null, and the caller falls back to the
// environment's rule names. Every path closes the connection, and the keymap outlives it.
xkb_keymap* KeymapFromServer(xkb_context* context)
{
    const char* driver = App::VideoAvailable() ? SDL_GetCurrentVideoDriver() : nullptr;
    if (!driver || std::strcmp(driver, "x11") != 0)
        return nullptr;
    // The same server SDL talks to, through a connection of our own.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (!connection || xcb_connection_has_error(connection)) {
        if (connection)
            xcb_disconnect(connection);
        return nullptr;
    }
    xkb_keymap* keymap = nullptr;
    if (xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                    XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr)) {
        std::int32_t device = xkb_x11_get_core_keyboard_device_id(connection);
        if (device >= 0)
            keymap = xkb_x11_keymap_new_from_device(context, connection, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
    }
    xcb_disconnect(connection);
    return keymap;
}

// Takes the locale from LC_ALL, then LC_CTYPE, then LANG, skipping any that is unset or empty.
// When that locale has no compose table, en_US.UTF-8 and then C are tried. Null means no dead keys
// compose.
xkb_compose_table* ComposeTable(xkb_context* context)
{
    const char* locale = std::getenv("LC_ALL");
    if (!locale || !*locale)
        locale = std::getenv("LC_CTYPE");
    if (!locale || !*locale)
        locale = std::getenv("LANG");
    for (const char* name : {locale, "en_US.UTF-8", "C"}) {
        if (!name || !*name)
            continue;
        if (xkb_compose_table* table = xkb_compose_table_new_from_locale(context, name, XKB_COMPOSE_COMPILE_NO_FLAGS))
            return table;
    }
    return nullptr;
}

// With gLayout.lock held.
bool LoadLayout()
{
    // Once a load has been tried, the answer is whether a state exists, so a failure is remembered
    // rather than retried.
    if (gLayout.tried)
        return gLayout.state != nullptr;
    gLayout.tried = true;
    gLayout.context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!gLayout.context)
        return false;
    xkb_keymap* keymap = KeymapFromServer(gLayout.context);
    if (!keymap) {
        // XKB_DEFAULT_LAYOUT and its siblings fill what is left empty here.
        xkb_rule_names names{};
        keymap = xkb_keymap_new_from_names(gLayout.context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    }
    if (!keymap)
        return false;
    gLayout.keymap = keymap;
    // The keymap is kept even if no state can be made; success depends on the state alone.
    gLayout.state = xkb_state_new(keymap);
    gLayout.compose = ComposeTable(gLayout.context);
    // Only the name of layout group 0 is kept; a null name becomes an empty string.
    const char* name = xkb_keymap_layout_get_name(keymap, 0);
    gLayout.name = name ? name : "";
    return gLayout.state != nullptr;
}

// Writes one code point as UTF-16 and returns the number of units written: 0 for code 0, -1 when
// it does not fit. Example: 0x1F600 minus 0x10000 is 0xF600, which gives 0xD800 + (0xF600 >> 10) =
// 0xD83D, then 0xDC00 + (0xF600 & 0x3FF) = 0xDE00.
int PutUtf32(std::uint32_t code, char16_t* output, int capacity)
{
    if (code == 0)
        return 0;
    if (code < 0x10000) {
        if (capacity < 1)
            return -1;
        output[0] = char16_t(code);
        return 1;
    }
    if (capacity < 2)
        return -1;
    code -= 0x10000;
    output[0] = char16_t(0xD800 + (code >> 10));
    output[1] = char16_t(0xDC00 + (code & 0x3FF));
    return 2;
}

} // namespace

void Keyboard_TrackKey(unsigned keyCode, bool down)
{
    if (keyCode >= Keyboard::kKeyCodes)
        return;
    // fetch_or and fetch_and change only this key's bit, so concurrent updates to other keys in
    // the same word are kept.
    std::uint32_t bit = 1u << (keyCode & 31);
    if (down)
        gKeyMap[keyCode >> 5].fetch_or(bit, std::memory_order_relaxed);
    else
        gKeyMap[keyCode >> 5].fetch_and(~bit, std::memory_order_relaxed);
}

void Keyboard_TrackModifierFlags(unsigned flags)
{
    gModifierFlags.store(flags, std::memory_order_relaxed);
}

// Clears each word in turn without a lock; a concurrent reader may see some words cleared and
// others not.
void Keyboard_Forget()
{
    for (std::atomic<std::uint32_t>& word : gKeyMap)
        word.store(0, std::memory_order_relaxed);
    gModifierFlags.store(0, std::memory_order_relaxed);
}

bool Keyboard::IsKeyDown(unsigned keyCode)
{
    if (keyCode >= kKeyCodes)
        return false;
    return (gKeyMap[keyCode >> 5].load(std::memory_order_relaxed) >> (keyCode & 31)) & 1;
}

// Loads each word separately, so the four words are not one snapshot.
void Keyboard::ReadKeyMap(std::uint32_t words[4])
{
    for (int i = 0; i < 4; ++i)
        words[i] = gKeyMap[i].load(std::memory_order_relaxed);
}

unsigned Keyboard::ModifierFlags()
{
    return gModifierFlags.load(std::memory_order_relaxed);
}

// Returns -2 when no layout loads, and 0 for key-up, an unmapped key, no symbol or a newly started
// dead key. It returns -1 when `output` is too small, else the UTF-16 units written. The shared
// state is reset from `modifiers` on each call; only `deadKeyState` carries a pending keysym from
// one call to the next.
int Keyboard::Translate(unsigned keyCode, Action action, unsigned modifiers, std::uint32_t* deadKeyState,
                        char16_t* output, int capacity)
{
    std::lock_guard<std::mutex> guard(gLayout.lock);
    if (!LoadLayout())
        return -2;
    // This check follows the load, so a missing layout reports -2 even for key-up.
    if (action == Action::Up || keyCode >= kKeyCodes || !kEvdevCodes[keyCode])
        return 0;
    xkb_keycode_t code = kEvdevCodes[keyCode] + 8;
    xkb_keymap* keymap = gLayout.keymap;
    // A modifier name the keymap lacks adds no bit.
    xkb_mod_mask_t mask = 0;
    auto add = [&](const char* name) {
        xkb_mod_index_t index = xkb_keymap_mod_get_index(keymap, name);
        if (index != XKB_MOD_INVALID)
            mask |= xkb_mod_mask_t(1) << index;
    };
    if (modifiers & kShift)
        add(XKB_MOD_NAME_SHIFT);
    if (modifiers & kControl)
        add(XKB_MOD_NAME_CTRL);
    // Option is the key that picks a layout's third level (AltGr).
    if (modifiers & kOption) {
        // Presses the key with evdev code 100 (+8 for xkb) on a scratch state, so the keymap
        // itself says which modifier bits that key sets.
        xkb_keycode_t altGr = 100 + 8;
        xkb_state* probe = xkb_state_new(keymap);
        xkb_state_update_key(probe, altGr, XKB_KEY_DOWN);
        mask |= xkb_state_serialize_mods(probe, XKB_STATE_MODS_DEPRESSED);
        xkb_state_unref(probe);
    }
    // Only depressed modifiers are set, with latched, locked and group all zero, so lock keys
    // never change the result.
    xkb_state_update_mask(gLayout.state, mask, 0, 0, 0, 0, 0);
    xkb_keysym_t keysym = xkb_state_key_get_one_sym(gLayout.state, code);
    if (keysym == XKB_KEY_NoSymbol)
        return 0;
    // A fresh compose state is fed only the stored keysym and this key's keysym, so the whole
    // sequence lives in the caller's word.
    std::uint32_t pending = deadKeyState ? *deadKeyState : 0;
    if (gLayout.compose) {
        xkb_compose_state* compose = xkb_compose_state_new(gLayout.compose, XKB_COMPOSE_STATE_NO_FLAGS);
        if (pending)
            xkb_compose_state_feed(compose, pending);
        xkb_compose_state_feed(compose, keysym);
        xkb_compose_status status = xkb_compose_state_get_status(compose);
        xkb_keysym_t composed = xkb_compose_state_get_one_sym(compose);
        xkb_compose_state_unref(compose);
        // A key that starts a sequence while none is pending is stored and types nothing. Without
        // `deadKeyState` it types its own character instead.
        if (status == XKB_COMPOSE_COMPOSING && !pending && deadKeyState) {
            *deadKeyState = keysym;
            return 0;
        }
        // Any other outcome ends the sequence. One that is not composed falls through and types
        // only the current key.
        if (deadKeyState)
            *deadKeyState = 0;
        if (status == XKB_COMPOSE_COMPOSED && composed != XKB_KEY_NoSymbol)
            return PutUtf32(xkb_keysym_to_utf32(composed), output, capacity);
    }
    if (modifiers & kControl) {
        // Control with a letter types the letter's control character.
        std::uint32_t plain = xkb_keysym_to_utf32(xkb_keysym_to_lower(keysym));
        // Lowering first makes Shift+Control+C give the same code: 'c' - 'a' + 1 = 3.
        if (plain >= 'a' && plain <= 'z')
            return PutUtf32(plain - 'a' + 1, output, capacity);
    }
    return PutUtf32(xkb_keysym_to_utf32(keysym), output, capacity);
}

// Points into `gLayout.name`, which is set only by the single load, so the pointer stays valid;
// the result is "" when loading fails.
const char* Keyboard::LayoutName()
{
    std::lock_guard<std::mutex> guard(gLayout.lock);
    if (!LoadLayout())
        return "";
    return gLayout.name.c_str();
}

namespace {

// Main thread only: whether the host's text input ran before a field took
// the keyboard, and whether a field has it now.
bool gTextInputWasActive = false;
bool gTextEntryOpen = false;

} // namespace

// The work runs later on the main thread. Only the window's host id is captured, so a window gone
// by then still starts text input but sets no caret rectangle.
void Keyboard::BeginTextEntry(Window* window, Rect caret)
{
    std::uint32_t id = window ? window->HostId() : 0;
    MainThread::Post([id, caret] {
        if (!gTextEntryOpen) {
            // Recorded only by the first begin, so repeated begins keep the state from before any
            // field took the keyboard.
            gTextInputWasActive = SDL_IsTextInputActive();
            gTextEntryOpen = true;
        }
        SDL_StartTextInput();
        Window* host = Window::FromHostId(id);
        if (!host)
            return;
        double height = host->ContentView().GetSize().height;
        // Flips the caret's y against the content height. Example: height 600, Bottom 100 and
        // Height 20 give a top of 480.
        SDL_Rect rect{int(caret.Left()), int(height - caret.Bottom() - caret.Height()), int(caret.Width()),
                      int(caret.Height())};
        SDL_SetTextInputRect(&rect);
    });
}

void Keyboard::EndTextEntry()
{
    MainThread::Post([] {
        if (!gTextEntryOpen)
            return;
        gTextEntryOpen = false;
        // Host text input stops only if it was off before the first field opened; an end with no
        // field open does nothing.
        if (!gTextInputWasActive)
            SDL_StopTextInput();
    });
}

} // namespace host
