// SDL events to the runtime's events: key positions to key codes, the
// modifier state as bits per physical key, buttons and drags, wheel notches
// to 0.1 units, and window coordinates flipped to grow upwards.
#include "host/sdl_internal.h"
#include "host/thread.h"
#include "host/utf8.h"
#include "host/window.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>
#include <string_view>

namespace host {
namespace {

struct KeyMapping {
    SDL_Scancode scancode;
    unsigned short keyCode;
};

// Key positions of a PC keyboard; keys a Mac keyboard lacks take the key
// in the same place (Insert is Help, Print Screen F13, Num Lock Clear).
constexpr KeyMapping kKeyMappings[] = {
    {SDL_SCANCODE_A, 0x00}, {SDL_SCANCODE_S, 0x01}, {SDL_SCANCODE_D, 0x02}, {SDL_SCANCODE_F, 0x03},
    {SDL_SCANCODE_H, 0x04}, {SDL_SCANCODE_G, 0x05}, {SDL_SCANCODE_Z, 0x06}, {SDL_SCANCODE_X, 0x07},
    {SDL_SCANCODE_C, 0x08}, {SDL_SCANCODE_V, 0x09}, {SDL_SCANCODE_NONUSBACKSLASH, 0x0A},
    {SDL_SCANCODE_B, 0x0B}, {SDL_SCANCODE_Q, 0x0C}, {SDL_SCANCODE_W, 0x0D}, {SDL_SCANCODE_E, 0x0E},
    {SDL_SCANCODE_R, 0x0F}, {SDL_SCANCODE_Y, 0x10}, {SDL_SCANCODE_T, 0x11}, {SDL_SCANCODE_1, 0x12},
    {SDL_SCANCODE_2, 0x13}, {SDL_SCANCODE_3, 0x14}, {SDL_SCANCODE_4, 0x15}, {SDL_SCANCODE_6, 0x16},
    {SDL_SCANCODE_5, 0x17}, {SDL_SCANCODE_EQUALS, 0x18}, {SDL_SCANCODE_9, 0x19}, {SDL_SCANCODE_7, 0x1A},
    {SDL_SCANCODE_MINUS, 0x1B}, {SDL_SCANCODE_8, 0x1C}, {SDL_SCANCODE_0, 0x1D},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1E}, {SDL_SCANCODE_O, 0x1F}, {SDL_SCANCODE_U, 0x20},
    {SDL_SCANCODE_LEFTBRACKET, 0x21}, {SDL_SCANCODE_I, 0x22}, {SDL_SCANCODE_P, 0x23},
    {SDL_SCANCODE_RETURN, 0x24}, {SDL_SCANCODE_L, 0x25}, {SDL_SCANCODE_J, 0x26},
    {SDL_SCANCODE_APOSTROPHE, 0x27}, {SDL_SCANCODE_K, 0x28}, {SDL_SCANCODE_SEMICOLON, 0x29},
    {SDL_SCANCODE_BACKSLASH, 0x2A}, {SDL_SCANCODE_NONUSHASH, 0x2A}, {SDL_SCANCODE_COMMA, 0x2B},
    {SDL_SCANCODE_SLASH, 0x2C}, {SDL_SCANCODE_N, 0x2D}, {SDL_SCANCODE_M, 0x2E},
    {SDL_SCANCODE_PERIOD, 0x2F}, {SDL_SCANCODE_TAB, 0x30}, {SDL_SCANCODE_SPACE, 0x31},
    {SDL_SCANCODE_GRAVE, 0x32}, {SDL_SCANCODE_BACKSPACE, 0x33}, {SDL_SCANCODE_ESCAPE, 0x35},
    {SDL_SCANCODE_F17, 0x40}, {SDL_SCANCODE_KP_PERIOD, 0x41}, {SDL_SCANCODE_KP_MULTIPLY, 0x43},
    {SDL_SCANCODE_KP_PLUS, 0x45}, {SDL_SCANCODE_NUMLOCKCLEAR, 0x47}, {SDL_SCANCODE_KP_DIVIDE, 0x4B},
    {SDL_SCANCODE_KP_ENTER, 0x4C}, {SDL_SCANCODE_KP_MINUS, 0x4E}, {SDL_SCANCODE_F18, 0x4F},
    {SDL_SCANCODE_F19, 0x50}, {SDL_SCANCODE_KP_EQUALS, 0x51}, {SDL_SCANCODE_KP_0, 0x52},
    {SDL_SCANCODE_KP_1, 0x53}, {SDL_SCANCODE_KP_2, 0x54}, {SDL_SCANCODE_KP_3, 0x55},
    {SDL_SCANCODE_KP_4, 0x56}, {SDL_SCANCODE_KP_5, 0x57}, {SDL_SCANCODE_KP_6, 0x58},
    {SDL_SCANCODE_KP_7, 0x59}, {SDL_SCANCODE_F20, 0x5A}, {SDL_SCANCODE_KP_8, 0x5B},
    {SDL_SCANCODE_KP_9, 0x5C}, {SDL_SCANCODE_INTERNATIONAL3, 0x5D}, {SDL_SCANCODE_INTERNATIONAL1, 0x5E},
    {SDL_SCANCODE_KP_COMMA, 0x5F}, {SDL_SCANCODE_F5, 0x60}, {SDL_SCANCODE_F6, 0x61},
    {SDL_SCANCODE_F7, 0x62}, {SDL_SCANCODE_F3, 0x63}, {SDL_SCANCODE_F8, 0x64}, {SDL_SCANCODE_F9, 0x65},
    {SDL_SCANCODE_LANG2, 0x66}, {SDL_SCANCODE_F11, 0x67}, {SDL_SCANCODE_LANG1, 0x68},
    {SDL_SCANCODE_F13, 0x69}, {SDL_SCANCODE_PRINTSCREEN, 0x69}, {SDL_SCANCODE_F16, 0x6A},
    {SDL_SCANCODE_F14, 0x6B}, {SDL_SCANCODE_SCROLLLOCK, 0x6B}, {SDL_SCANCODE_F10, 0x6D},
    {SDL_SCANCODE_F12, 0x6F}, {SDL_SCANCODE_F15, 0x71}, {SDL_SCANCODE_PAUSE, 0x71},
    {SDL_SCANCODE_INSERT, 0x72}, {SDL_SCANCODE_HOME, 0x73}, {SDL_SCANCODE_PAGEUP, 0x74},
    {SDL_SCANCODE_DELETE, 0x75}, {SDL_SCANCODE_F4, 0x76}, {SDL_SCANCODE_END, 0x77},
    {SDL_SCANCODE_F2, 0x78}, {SDL_SCANCODE_PAGEDOWN, 0x79}, {SDL_SCANCODE_F1, 0x7A},
    {SDL_SCANCODE_LEFT, 0x7B}, {SDL_SCANCODE_RIGHT, 0x7C}, {SDL_SCANCODE_DOWN, 0x7D},
    {SDL_SCANCODE_UP, 0x7E},
};

constexpr unsigned short kNoKey = 0xFFFF;

struct ModifierKey {
    SDL_Scancode scancode;
    unsigned short keyCode;
    unsigned bit;
};

// The Super keys stand for Command, Alt for Option and the mode-switch key
// for Function.
constexpr ModifierKey kModifierKeys[] = {
    {SDL_SCANCODE_RGUI, KeyCode::RightCommand, ModifierFlag::RightCommand},
    {SDL_SCANCODE_LGUI, KeyCode::LeftCommand, ModifierFlag::LeftCommand},
    {SDL_SCANCODE_LSHIFT, KeyCode::LeftShift, ModifierFlag::LeftShift},
    {SDL_SCANCODE_CAPSLOCK, KeyCode::CapsLock, ModifierFlag::CapsLock},
    {SDL_SCANCODE_LALT, KeyCode::LeftOption, ModifierFlag::LeftOption},
    {SDL_SCANCODE_LCTRL, KeyCode::LeftControl, ModifierFlag::LeftControl},
    {SDL_SCANCODE_RSHIFT, KeyCode::RightShift, ModifierFlag::RightShift},
    {SDL_SCANCODE_RALT, KeyCode::RightOption, ModifierFlag::RightOption},
    {SDL_SCANCODE_RCTRL, KeyCode::RightControl, ModifierFlag::RightControl},
    {SDL_SCANCODE_MODE, KeyCode::Function, ModifierFlag::Function},
};

const std::array<unsigned short, SDL_NUM_SCANCODES>& KeyCodeTable()
{
    static const std::array<unsigned short, SDL_NUM_SCANCODES> table = [] {
        std::array<unsigned short, SDL_NUM_SCANCODES> codes;
        codes.fill(kNoKey);
        for (const KeyMapping& mapping : kKeyMappings)
            codes[mapping.scancode] = mapping.keyCode;
        return codes;
    }();
    return table;
}

const ModifierKey* FindModifierKey(SDL_Scancode scancode)
{
    for (const ModifierKey& key : kModifierKeys)
        if (key.scancode == scancode)
            return &key;
    return nullptr;
}

// SDL events taken from SDL's queue and not yet handed out, oldest first.
// Main thread only.
struct TakenEvents {
    static constexpr int kCapacity = 128;
    SDL_Event events[kCapacity];
    int next = 0;
    int count = 0;
    // The queue was drained into these: once they are handed out, the
    // poll cycle ends.
    bool cycleEnding = false;

    bool Empty() const { return next == count; }
};
TakenEvents gTaken;

// Main-thread state, read from other threads through the accessors.
LightMutex gStateLock;
unsigned gKeyBits = 0; // the per-key bits of the modifiers held, and Caps Lock
unsigned gButtons = 0;
const Window* gWarpWindow = nullptr;
int gWarpX = 0;
int gWarpY = 0;
Uint32 gWarpTicks = 0;
bool gWarpPending = false;
// The window the pointer was last reported or put in: drivers that keep no
// mouse focus (offscreen) still place it.
Uint32 gPointerWindowId = 0;
// A host that reports no echo must not leave one expected for long.
constexpr Uint32 kWarpEchoMilliseconds = 250;

// The per-kind bits follow from the per-key ones.
unsigned ModifierFlagsFrom(unsigned keyBits)
{
    unsigned flags = keyBits;
    if (keyBits & (ModifierFlag::LeftShift | ModifierFlag::RightShift))
        flags |= ModifierFlag::Shift;
    if (keyBits & (ModifierFlag::LeftControl | ModifierFlag::RightControl))
        flags |= ModifierFlag::Control;
    if (keyBits & (ModifierFlag::LeftOption | ModifierFlag::RightOption))
        flags |= ModifierFlag::Option;
    if (keyBits & (ModifierFlag::LeftCommand | ModifierFlag::RightCommand))
        flags |= ModifierFlag::Command;
    return flags;
}

int ButtonNumber(Uint8 sdlButton)
{
    switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    default: return sdlButton - 1;
    }
}

// A pointer event outside every window goes to no view, so it has no
// location to compute (the screen's size is a host query per event).
Point ViewLocation(Window* window, int x, int y)
{
    if (!window)
        return {};
    return {double(x), window->ContentView().GetSize().height - y};
}

bool TranslateKey(const SDL_KeyboardEvent& key, Event* event)
{
    bool down = key.type == SDL_KEYDOWN;
    event->window = Window::FromHostId(key.windowID);
    if (const ModifierKey* modifier = FindModifierKey(key.keysym.scancode)) {
        // A modifier reports the new state once per change; Caps Lock
        // changes on each press.
        if (key.repeat)
            return false;
        std::lock_guard<LightMutex> guard(gStateLock);
        Keyboard_TrackKey(modifier->keyCode, down);
        if (modifier->bit == ModifierFlag::CapsLock) {
            if (!down)
                return false;
            gKeyBits ^= modifier->bit;
        } else if (down) {
            gKeyBits |= modifier->bit;
        } else {
            gKeyBits &= ~modifier->bit;
        }
        Keyboard_TrackModifierFlags(ModifierFlagsFrom(gKeyBits));
        event->type = EventType::FlagsChanged;
        event->keyCode = modifier->keyCode;
        event->modifierFlags = ModifierFlagsFrom(gKeyBits);
        return true;
    }
    unsigned short code = KeyCodeTable()[key.keysym.scancode];
    if (code == kNoKey)
        return false;
    Keyboard_TrackKey(code, down);
    event->type = down ? EventType::KeyDown : EventType::KeyUp;
    event->keyCode = code;
    event->isRepeat = key.repeat != 0;
    return true;
}

// The control characters of keys that type one but report no text.
char16_t ControlCharacter(unsigned short keyCode)
{
    switch (keyCode) {
    case 0x24: // Return
    case 0x4C: // keypad Enter
        return 0x0D;
    case 0x30: return 0x09; // Tab
    case 0x33: return 0x08; // Backspace
    case 0x35: return 0x1B; // Escape
    default: return 0;
    }
}

// Stops at the first byte that is no UTF-8 or where the output is full.
int Utf8ToUtf16(std::string_view text, char16_t* output, int capacity)
{
    int count = 0;
    std::size_t at = 0;
    while (at < text.size() && count < capacity) {
        char32_t code = Utf8_Next(text, at);
        if (code == kNotUtf8)
            break;
        if (code >= 0x10000) {
            if (count + 2 > capacity)
                break;
            code -= 0x10000;
            output[count++] = char16_t(0xD800 + (code >> 10));
            output[count++] = char16_t(0xDC00 + (code & 0x3FF));
        } else {
            output[count++] = char16_t(code);
        }
    }
    return count;
}

bool TranslateButton(const SDL_MouseButtonEvent& button, Event* event)
{
    bool down = button.type == SDL_MOUSEBUTTONDOWN;
    int number = ButtonNumber(button.button);
    {
        std::lock_guard<LightMutex> guard(gStateLock);
        if (down)
            gButtons |= 1u << number;
        else
            gButtons &= ~(1u << number);
        event->modifierFlags = ModifierFlagsFrom(gKeyBits);
    }
    static constexpr EventType kTypes[3][2] = {
        {EventType::LeftMouseUp, EventType::LeftMouseDown},
        {EventType::RightMouseUp, EventType::RightMouseDown},
        {EventType::OtherMouseUp, EventType::OtherMouseDown},
    };
    event->type = kTypes[number < 2 ? number : 2][down];
    event->window = Window::FromHostId(button.windowID);
    event->location = ViewLocation(event->window, button.x, button.y);
    event->buttonNumber = number;
    event->clickCount = button.clicks;
    return true;
}

bool TranslateMotion(const SDL_MouseMotionEvent& motion, Event* event)
{
    event->window = Window::FromHostId(motion.windowID);
    unsigned buttons;
    {
        std::lock_guard<LightMutex> guard(gStateLock);
        if (gWarpPending && SDL_TICKS_PASSED(motion.timestamp, gWarpTicks + kWarpEchoMilliseconds))
            gWarpPending = false;
        // Some drivers report the echo without a window. A detached
        // pointer stays put, so its motion is all the user's.
        bool echoWindow = gWarpWindow == event->window || motion.windowID == 0;
        if (gWarpPending && echoWindow && motion.x == gWarpX && motion.y == gWarpY && !SDL_GetRelativeMouseMode()) {
            gWarpPending = false;
            return false;
        }
        buttons = gButtons;
        event->modifierFlags = ModifierFlagsFrom(gKeyBits);
        if (motion.windowID)
            gPointerWindowId = motion.windowID;
    }
    if (buttons & 1)
        event->type = EventType::LeftMouseDragged;
    else if (buttons & 2)
        event->type = EventType::RightMouseDragged;
    else if (buttons)
        event->type = EventType::OtherMouseDragged;
    else
        event->type = EventType::MouseMoved;
    event->location = ViewLocation(event->window, motion.x, motion.y);
    event->deltaX = float(motion.xrel);
    event->deltaY = float(motion.yrel);
    return true;
}

bool TranslateWheel(const SDL_MouseWheelEvent& wheel, Event* event)
{
    float direction = wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
    event->type = EventType::ScrollWheel;
    event->window = Window::FromHostId(wheel.windowID);
    event->location = ViewLocation(event->window, wheel.mouseX, wheel.mouseY);
    event->deltaX = direction * wheel.preciseX * 0.1f;
    event->deltaY = direction * wheel.preciseY * 0.1f;
    return true;
}

bool TranslateWindowEvent(const SDL_WindowEvent& change, Event* event)
{
    Window* window = Window::FromHostId(change.windowID);
    if (!window)
        return false;
    event->window = window;
    switch (change.event) {
    case SDL_WINDOWEVENT_MOVED:
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
        if (change.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            window->NoteSizeChanged();
        if (Window_IsOwnFrameChange(window, change.event == SDL_WINDOWEVENT_MOVED, change.data1, change.data2))
            return false;
        SDL_Window* host = SDL_GetWindowFromID(change.windowID);
        int x, y, width, height;
        SDL_GetWindowPosition(host, &x, &y);
        SDL_GetWindowSize(host, &width, &height);
        if (change.event == SDL_WINDOWEVENT_MOVED) {
            x = change.data1;
            y = change.data2;
            event->type = EventType::WindowMoved;
        } else {
            width = change.data1;
            height = change.data2;
            event->type = EventType::WindowResized;
        }
        event->frame = ScreenRectFromHost(x, y, width, height);
        return true;
    }
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        WindowList_SetKey(window);
        Cursor_KeyWindowChanged();
        event->type = EventType::WindowBecameKey;
        return true;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        WindowList_ResignKey(window);
        Cursor_KeyWindowChanged();
        event->type = EventType::WindowResignedKey;
        return true;
    case SDL_WINDOWEVENT_CLOSE:
        event->type = EventType::WindowCloseRequested;
        return true;
    case SDL_WINDOWEVENT_MINIMIZED:
        Window_NoteMiniaturized(window, true);
        event->type = EventType::WindowMiniaturized;
        return true;
    case SDL_WINDOWEVENT_RESTORED:
        Window_NoteMiniaturized(window, false);
        event->type = EventType::WindowDeminiaturized;
        return true;
    case SDL_WINDOWEVENT_EXPOSED:
        // The pictures the views were given come back at once.
        Presentation_Compose(window);
        event->type = EventType::WindowExposed;
        return true;
    case SDL_WINDOWEVENT_ENTER:
        event->type = EventType::MouseEntered;
        return true;
    case SDL_WINDOWEVENT_LEAVE:
        event->type = EventType::MouseExited;
        return true;
    default:
        return false;
    }
}

bool TranslateByType(const SDL_Event& sdl, Event* event)
{
    switch (sdl.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: return TranslateKey(sdl.key, event);
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return TranslateButton(sdl.button, event);
    case SDL_MOUSEMOTION: return TranslateMotion(sdl.motion, event);
    case SDL_MOUSEWHEEL: return TranslateWheel(sdl.wheel, event);
    case SDL_WINDOWEVENT: return TranslateWindowEvent(sdl.window, event);
    case SDL_QUIT: event->type = EventType::QuitRequested; return true;
    case SDL_CLIPBOARDUPDATE: Pasteboard_NoteHostUpdate(); return false;
    case SDL_JOYDEVICEADDED:
    case SDL_JOYDEVICEREMOVED:
    case SDL_JOYAXISMOTION:
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
    case SDL_JOYHATMOTION: Hid_HandleEvent(sdl); return false;
    default: return false;
    }
}

} // namespace

bool IsInputEvent(EventType type)
{
    int number = static_cast<int>(type);
    return number >= 1 && number <= static_cast<int>(EventType::OtherMouseDragged) &&
           type != EventType::MouseEntered && type != EventType::MouseExited;
}

bool TranslateEvent(const SDL_Event& sdl, Event* event)
{
    *event = Event{};
    if (!TranslateByType(sdl, event))
        return false;
    // Flag changes, buttons and motion note the modifiers under the state
    // lock they take anyway: a moving mouse takes it once per event.
    bool noted = event->type == EventType::FlagsChanged || sdl.type == SDL_MOUSEMOTION ||
                 sdl.type == SDL_MOUSEBUTTONDOWN || sdl.type == SDL_MOUSEBUTTONUP;
    if (!noted)
        event->modifierFlags = TrackedModifierFlags();
    event->timestamp = EventSeconds(sdl.common.timestamp);
    return true;
}

const SDL_Event* TakeQueuedSdlEvent()
{
    if (gTaken.Empty()) {
        // As SDL's own poll ends its cycle: events queued while these were
        // handled come after one "nothing", so a loop that drains the queue
        // ends.
        if (gTaken.cycleEnding) {
            gTaken.cycleEnding = false;
            return nullptr;
        }
        gTaken.next = 0;
        SDL_PumpEvents();
        int taken = SDL_PeepEvents(gTaken.events, TakenEvents::kCapacity, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
        gTaken.count = std::max(taken, 0);
        if (gTaken.Empty())
            return nullptr;
        // A full take may have left more behind, which the cycle takes too.
        gTaken.cycleEnding = gTaken.count < TakenEvents::kCapacity;
    }
    return &gTaken.events[gTaken.next++];
}

void ForgetTakenEvents()
{
    gTaken.next = gTaken.count = 0;
    gTaken.cycleEnding = false;
}

namespace {

// The text event right behind the key, taken already or still in SDL's
// queue, is taken with it. Another thread may wake the main loop between
// the host's queueing of the two: its wake-up carries no input, and the
// text behind it is still the key's.
bool TakeTextInputBehindKey(SDL_Event* text)
{
    int at = gTaken.next;
    while (at < gTaken.count && IsWakeEvent(gTaken.events[at]))
        ++at;
    if (at < gTaken.count) {
        if (gTaken.events[at].type != SDL_TEXTINPUT)
            return false;
        *text = gTaken.events[at];
        // The wake-ups before it stay, for the loop to see.
        std::copy_backward(&gTaken.events[gTaken.next], &gTaken.events[at], &gTaken.events[at + 1]);
        ++gTaken.next;
        return true;
    }
    SDL_PumpEvents();
    constexpr int kLookAhead = 8;
    SDL_Event ahead[kLookAhead];
    int queued = SDL_PeepEvents(ahead, kLookAhead, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    for (int i = 0; i < queued; ++i) {
        if (IsWakeEvent(ahead[i]))
            continue;
        // SDL hands out its first text event, which is this one.
        return ahead[i].type == SDL_TEXTINPUT && SDL_PeepEvents(text, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT) == 1;
    }
    return false;
}

} // namespace

void AttachTypedText(Event* event)
{
    SDL_Event next;
    if (TakeTextInputBehindKey(&next)) {
        event->characterCount = Utf8ToUtf16(next.text.text, event->characters, Event::kMaxCharacters);
        return;
    }
    if (char16_t control = ControlCharacter(event->keyCode)) {
        event->characters[0] = control;
        event->characterCount = 1;
        return;
    }
    if (event->modifierFlags & ModifierFlag::Control) {
        // Control with a letter types the letter's control character.
        for (const KeyMapping& mapping : kKeyMappings) {
            if (mapping.keyCode != event->keyCode)
                continue;
            SDL_Keycode key = SDL_GetKeyFromScancode(mapping.scancode);
            if (key >= 'a' && key <= 'z') {
                event->characters[0] = char16_t(key - 'a' + 1);
                event->characterCount = 1;
            }
            return;
        }
    }
}

void ExpectWarpEcho(const Window* window, int x, int y)
{
    std::lock_guard<LightMutex> guard(gStateLock);
    gWarpWindow = window;
    gWarpX = x;
    gWarpY = y;
    gWarpTicks = SDL_GetTicks();
    gWarpPending = true;
    if (window)
        gPointerWindowId = window->HostId();
}

Uint32 PointerWindowId()
{
    std::lock_guard<LightMutex> guard(gStateLock);
    return gPointerWindowId;
}

void ForgetTrackedInput()
{
    std::lock_guard<LightMutex> guard(gStateLock);
    gKeyBits = 0;
    gButtons = 0;
    Keyboard_Forget();
    gWarpPending = false;
    gPointerWindowId = 0;
    Cursor_Forget();
}

unsigned TrackedMouseButtons()
{
    std::lock_guard<LightMutex> guard(gStateLock);
    return gButtons;
}

unsigned TrackedModifierFlags()
{
    std::lock_guard<LightMutex> guard(gStateLock);
    return ModifierFlagsFrom(gKeyBits);
}

double EventSeconds(Uint32 ticks)
{
    return ticks / 1000.0;
}

} // namespace host
