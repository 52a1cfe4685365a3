// Host input to window messages: keys with their characters, modifier
// changes, buttons with click counts, the wheel, host moves and resizes,
// activation. Everything is posted to the owner thread's queue; nothing
// is sent.
#include "common/logging.h"
#include "common/wininput.h"
#include "user32/input/keyState.h"
#include "user32/input/keyTables.h"
#include "user32/messages/messageQueue.h"
#include "user32/windows/geometry.h"
#include "user32/windows/window.h"
#include "user32/windows/windowClasses.h"

#include <cmath>

// Modifier bits that FlagsChanged sets and clears. OptionBit reads them for the context bit, and
// UpdateVirtualKeysFromModifiers reads them for MK_SHIFT and MK_CONTROL.
std::atomic<std::uint32_t> gControlKeysState{0};
// The MK_ bits sent as wParam of every mouse message. SetButton keeps the button bits, and
// UpdateVirtualKeysFromModifiers keeps Shift and Control.
std::atomic<std::uint32_t> gVirtualKeysState{0};
// For each virtual key, how many key-downs have arrived since its last release. KeyDown uses a
// nonzero count to set the previous-state bit, and FlagsChanged uses it to find F keys still held.
std::uint8_t gKeysDown[256];
// Set when a left press with command held was reported as a right press, so the matching
// MouseLeftButtonUp posts WM_RBUTTONUP and clears MK_RBUTTON.
std::uint8_t gWasRightClick = 0;

namespace {

// lParam bit 30: the key was already down before this message.
constexpr LPARAM kPreviousStateBit = 0x40000000;
// lParam bit 29, the context code, set while the Option modifier is held.
constexpr LPARAM kContextBit = 0x20000000;
// Bit 31, the transition bit, together with a repeat count of 1; every key-up carries both.
constexpr LPARAM kKeyUpBits = LPARAM(0x80000001);

// Wheel movement short of a whole notch, in 120-per-notch units. It keeps its sign and is added
// into the next MouseScrollWheel call.
float sMouseWheelRemainder = 0;

LPARAM OptionBit()
{
    return (gControlKeysState.load(std::memory_order_relaxed) & kControlKeysOption) ? kContextBit : 0;
}

void Post(Qin_Window* window, UINT message, WPARAM wParam, LPARAM lParam)
{
    Qin_Internal_PostMessageToWindow(window, message, wParam, lParam);
}

// Keys that type no character, whatever the host says.
bool TypesNoCharacter(int vk)
{
    return vk == 0 || (vk >= 0x10 && vk <= 0x1A) || (vk >= 0x21 && vk <= 0x2F) || (vk >= 0x5B && vk <= 0x5E) ||
           (vk >= 0x70 && vk <= 0xB9) || (vk >= 0xC1 && vk <= 0xDA);
}

// Each coordinate is cut to a signed 16-bit word, y in the high word and x in the low. For
// example, x = -2 and y = 5 pack to 0x0005FFFE.
LPARAM Pack(LONG x, LONG y)
{
    return LPARAM((DWORD(WORD(short(y))) << 16) | WORD(short(x)));
}

// One host modifier key: its host code, the host flag bit set while it is down, the
// gControlKeysState bit it drives (0 for none), and the virtual key and scan code posted for it.
struct ModifierKey {
    unsigned long code;
    unsigned long pressedFlag;
    std::uint32_t stateBit;
    int vk;
    int scan;
};

// FlagsChanged looks entries up by code. An entry whose stateBit is 0 still posts key messages but
// changes no modifier state.
constexpr ModifierKey kModifierKeys[] = {
    {54, 0x10, 0, 0x5B, 0x15C},    {55, 0x08, 0, 0x5B, 0x15B},     {56, 0x02, 0x01, 0x10, 0x2A},
    {57, 0x10000, 0x10, 0x14, 0x3A}, {58, 0x20, 0x20, 0x12, 0x38},   {59, 0x01, 0x04, 0x11, 0x1D},
    {60, 0x04, 0x02, 0x10, 0x36},  {61, 0x40, 0x40, 0x12, 0x138}, {62, 0x2000, 0x08, 0x11, 0x11D},
};

// The MK_SHIFT and MK_CONTROL bits from the modifier keys; the button
// bits stay. Shift follows the Shift keys only.
void UpdateVirtualKeysFromModifiers()
{
    std::uint32_t keys = gControlKeysState.load(std::memory_order_relaxed);
    // Both bits are cleared first, so releasing the last Shift or Control key drops its bit.
    std::uint32_t state = gVirtualKeysState.load(std::memory_order_relaxed) & ~(MK_SHIFT | MK_CONTROL);
    if (keys & (kControlKeysLeftShift | kControlKeysRightShift))
        state |= MK_SHIFT;
    if (keys & (kControlKeysLeftControl | kControlKeysRightControl))
        state |= MK_CONTROL;
    gVirtualKeysState.store(state, std::memory_order_relaxed);
}

void SetButton(WPARAM bit, bool down)
{
    if (down)
        gVirtualKeysState.fetch_or(std::uint32_t(bit), std::memory_order_relaxed);
    else
        gVirtualKeysState.fetch_and(~std::uint32_t(bit), std::memory_order_relaxed);
}

bool IsDoubleClick(Qin_Window* window, int clickCount)
{
    // Only classes with CS_DBLCLKS get double-clicks, and then every even click count counts. So
    // clicks 2 and 4 post double-clicks, while click 3 posts a plain press.
    return (GetWindowClassStyle(window->mClassAtom) & CS_DBLCLKS) && clickCount > 0 && clickCount % 2 == 0;
}

} // namespace

// --- Keys -------------------------------------------------------------------------------

void Qin_Window::KeyDown(unsigned long code, bool hasCharacter, WCHAR character)
{
    // Codes of 128 and up are refused before the translation tables are indexed.
    if (code >= 128) {
        Qin_Log(QIN_LOG_ERROR, "Unknown key code %u in keyDown!! Please add translation to the table in "
                               "Qin_KeyCodeToScanCode.", unsigned(code));
        return;
    }
    int scan = Qin_KeyCodeToScanCode(code);
    int vk = Qin_KeyCodeToVirtualKey(code);
    // Post-increment: previous is 0 on the first press and nonzero on each auto-repeat after it,
    // which sets the previous-state bit.
    std::uint8_t previous = gKeysDown[vk]++;
    // The repeat count is 1 in the low word and the scan code starts at bit 16. The same lParam
    // goes with the WM_CHAR below.
    LPARAM lParam = 1 | LPARAM(scan) << 16 | (previous ? kPreviousStateBit : 0) | OptionBit();
    Post(this, WM_KEYDOWN, WPARAM(vk), lParam);
    if (TypesNoCharacter(vk))
        return;
    // Backspace and Escape post their own virtual key as WM_CHAR, whatever the host gave. Other
    // keys post WM_CHAR only when the host supplied a character.
    if (vk == VK_BACK || vk == VK_ESCAPE)
        Post(this, WM_CHAR, WPARAM(vk), lParam);
    else if (hasCharacter)
        Post(this, WM_CHAR, WPARAM(character), lParam);
}

void Qin_Window::KeyUp(unsigned long code)
{
    if (code >= 128) {
        Qin_Log(QIN_LOG_ERROR, "Unknown key code %u in keyUp!! Please add translation to the table in "
                               "Qin_KeyCodeToScanCode.", unsigned(code));
        return;
    }
    int vk = Qin_KeyCodeToVirtualKey(code);
    // Any release clears the count, so the next press is a first press again.
    gKeysDown[vk] = 0;
    Post(this, WM_KEYUP, WPARAM(vk), kKeyUpBits | LPARAM(Qin_KeyCodeToScanCode(code)) << 16 | OptionBit());
}

void Qin_Window::FlagsChanged(unsigned long code, unsigned long modifierFlags)
{
    if (code == 0)
        return;
    if (code == 63) {
        // The Function key's release lets go of every F key still held.
        if (modifierFlags & 0x10)
            return;
        // Each F key whose count is nonzero gets a WM_KEYUP with no scan code and has its count
        // cleared. While flag 0x10 is set, nothing is posted.
        for (int vk = VK_F1; vk <= VK_F24; ++vk) {
            if (!gKeysDown[vk])
                continue;
            gKeysDown[vk] = 0;
            Post(this, WM_KEYUP, WPARAM(vk), kKeyUpBits | OptionBit());
        }
        return;
    }
    const ModifierKey* key = nullptr;
    // The loop does not stop at a match, so the last entry with the code wins.
    for (const ModifierKey& candidate : kModifierKeys)
        if (candidate.code == code)
            key = &candidate;
    if (!key) {
        Qin_Log(QIN_LOG_ERROR, "Unknown flag change: %u", unsigned(code));
        return;
    }
    bool pressed = (modifierFlags & key->pressedFlag) != 0;
    if (key->stateBit) {
        if (pressed)
            gControlKeysState.fetch_or(key->stateBit, std::memory_order_relaxed);
        else
            gControlKeysState.fetch_and(~key->stateBit, std::memory_order_relaxed);
    }
    // This runs even for keys without a state bit, so MK_SHIFT and MK_CONTROL are always
    // recomputed from every modifier.
    UpdateVirtualKeysFromModifiers();
    // A press carries repeat count 1 and no previous-state bit. A release carries kKeyUpBits.
    LPARAM lParam = LPARAM(key->scan) << 16 | (pressed ? 1 : kKeyUpBits) | OptionBit();
    Post(this, pressed ? WM_KEYDOWN : WM_KEYUP, WPARAM(key->vk), lParam);
}

// --- Pointer -------------------------------------------------------------------------------

namespace {

// WM_NCHITTEST at the screen point, then the message with the client point
// (negative coordinates raised to 0).
void PostMouse(Qin_Window* window, POINT point, UINT message, WPARAM wParam)
{
    POINT screen = point;
    Window_ClientToScreen(window, &screen);
    // The hit-test carries screen coordinates, while the mouse message that follows carries client
    // coordinates.
    Post(window, WM_NCHITTEST, 0, Pack(screen.x, screen.y));
    Post(window, message, wParam, Pack(point.x < 0 ? 0 : point.x, point.y < 0 ? 0 : point.y));
}

WPARAM State()
{
    return gVirtualKeysState.load(std::memory_order_relaxed);
}

} // namespace

void Qin_Window::MouseMoved(POINT point)
{
    PostMouse(this, point, WM_MOUSEMOVE, State());
}

void Qin_Window::MouseLeftButtonDown(POINT point, bool command, int clickCount)
{
    bool twice = IsDoubleClick(this, clickCount);
    // With command held, a left press turns into a right press: it sets MK_RBUTTON, posts a
    // right-button message, and sets gWasRightClick so the release matches.
    SetButton(command ? MK_RBUTTON : MK_LBUTTON, true);
    UINT message = command ? (twice ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN) : (twice ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN);
    PostMouse(this, point, message, State());
    gWasRightClick = command ? 1 : 0;
}

void Qin_Window::MouseLeftButtonUp(POINT point)
{
    // The bits are cleared before posting, so the up message's wParam no longer shows the released
    // button.
    SetButton(MK_LBUTTON, false);
    if (gWasRightClick)
        SetButton(MK_RBUTTON, false);
    PostMouse(this, point, gWasRightClick ? WM_RBUTTONUP : WM_LBUTTONUP, State());
    gWasRightClick = 0;
}

void Qin_Window::MouseRightButtonDown(POINT point, int clickCount)
{
    SetButton(MK_RBUTTON, true);
    PostMouse(this, point, IsDoubleClick(this, clickCount) ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN, State());
}

void Qin_Window::MouseRightButtonUp(POINT point)
{
    SetButton(MK_RBUTTON, false);
    PostMouse(this, point, WM_RBUTTONUP, State());
}

void Qin_Window::MouseMiddleButtonDown(POINT point, int clickCount)
{
    SetButton(MK_MBUTTON, true);
    PostMouse(this, point, IsDoubleClick(this, clickCount) ? WM_MBUTTONDBLCLK : WM_MBUTTONDOWN, State());
}

void Qin_Window::MouseMiddleButtonUp(POINT point)
{
    SetButton(MK_MBUTTON, false);
    PostMouse(this, point, WM_MBUTTONUP, State());
}

namespace {

void XButton(Qin_Window* window, POINT point, WORD button, bool down, int clickCount)
{
    SetButton(button == XBUTTON1 ? MK_XBUTTON1 : MK_XBUTTON2, down);
    UINT message = !down ? WM_XBUTTONUP : IsDoubleClick(window, clickCount) ? WM_XBUTTONDBLCLK : WM_XBUTTONDOWN;
    // The low word of wParam keeps the MK_ bits and the high word names the X button. A release is
    // never a double click.
    PostMouse(window, point, message, (State() & 0xFFFF) | WPARAM(button) << 16);
}

} // namespace

void Qin_Window::MouseX1ButtonDown(POINT point, int clickCount)
{
    XButton(this, point, XBUTTON1, true, clickCount);
}

void Qin_Window::MouseX1ButtonUp(POINT point)
{
    XButton(this, point, XBUTTON1, false, 0);
}

void Qin_Window::MouseX2ButtonDown(POINT point, int clickCount)
{
    XButton(this, point, XBUTTON2, true, clickCount);
}

void Qin_Window::MouseX2ButtonUp(POINT point)
{
    XButton(this, point, XBUTTON2, false, 0);
}

void Qin_Window::MouseScrollWheel(POINT point, float deltaY)
{
    POINT screen = point;
    Window_ClientToScreen(this, &screen);
    LPARAM packed = Pack(screen.x, screen.y);
    Post(this, WM_NCHITTEST, 0, packed);
    // One notch is 0.1 of host movement. For example, deltaY 0.25 gives 300: 2 notches (240) are
    // posted and 60 is carried. A following 0.05 adds 60 to reach 120, which is one more notch
    // with nothing left over.
    float value = deltaY * 120.0f / 0.1f + sMouseWheelRemainder;
    // A whole notch is 120; what is left of one waits for the next turn.
    float magnitude = std::fabs(value);
    // The 1e-4 slack lets a sum a hair under 120 still count as a whole notch.
    int notches = int(std::floor(magnitude / 120.0f + 1e-4f));
    int sign = value >= 0 ? 1 : -1;
    sMouseWheelRemainder = sign * (magnitude - 120.0f * notches);
    if (std::fabs(sMouseWheelRemainder) < 1e-3f)
        sMouseWheelRemainder = 0;
    // At most three notches are posted per call. The remainder was already set from the full
    // count, so the part beyond three is not carried.
    if (notches > 3)
        notches = 3;
    if (notches == 0)
        return;
    // The signed delta goes in the high word of wParam and the MK_ bits in the low word. For
    // example, -2 notches is -240, which is 0xFF10 in the high word. lParam keeps the screen
    // point.
    WPARAM wheel = WPARAM(WORD(short(sign * notches * 120))) << 16;
    Post(this, WM_MOUSEWHEEL, wheel | State(), packed);
}

// --- Activation --------------------------------------------------------------------------------

void Qin_Window::WindowBecameKey(bool miniaturized)
{
    // Activation is posted as three messages in this order. The high word of WM_ACTIVATE's wParam
    // is set when the window is minimised.
    Post(this, WM_ACTIVATEAPP, TRUE_, 0);
    Post(this, WM_NCACTIVATE, TRUE_, 0);
    Post(this, WM_ACTIVATE, WA_ACTIVE | (miniaturized ? 0x10000 : 0), 0);
}

void Qin_Window::WindowResignedKey(bool)
{
    // The game never hears that it lost the keyboard.
}
