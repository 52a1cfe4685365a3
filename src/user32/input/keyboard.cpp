/*
 * Answers the Windows keyboard queries from live host state. Mouse buttons come from the shared
 * gVirtualKeysState bit set and Shift, Control and Alt from the host's modifier flags. Every other
 * key is mapped through the key tables to a host key code, and the host says whether that key is
 * down. ToUnicodeEx turns a virtual key and a message-style scan code into a host key, an action
 * and modifiers, and the host translates them with the user's layout, keeping the dead-key state
 * between calls under a lock. The layout, name and type calls answer fixed values.
 */
#include "user32/input/keyboard.h"

#include "common/fail.h"
#include "common/logging.h"
#include "host/event.h"
#include "host/keyboard.h"
#include "kernel32/strings/strings.h"
#include "user32/input/keyState.h"
#include "user32/input/keyTables.h"

#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// The high bit of the SHORT, which is the only bit these state queries ever set; 0 means up.
constexpr SHORT kDown = SHORT(0x8000);
// The one keyboard layout the runtime names.
HKL const kLayout = reinterpret_cast<HKL>(0x10800);

// Mouse buttons as virtual keys, with their MK_* bit.
struct ButtonKey {
    int virtualKey;
    std::uint32_t bit;
};
// GetAsyncKeyState searches this table before the modifiers and the key tables, so these five
// virtual keys always answer from the button bits.
constexpr ButtonKey kButtonKeys[] = {
    {VK_LBUTTON, MK_LBUTTON},   {VK_RBUTTON, MK_RBUTTON},   {VK_MBUTTON, MK_MBUTTON},
    {VK_XBUTTON1, MK_XBUTTON1}, {VK_XBUTTON2, MK_XBUTTON2},
};

// keyMap holds 128 bits in four words, and host key k sits at bit k&31 of word k>>5, so key 37 is
// word 1, bit 5. kNoHostKey and anything above it read as up, which also keeps the index inside
// the four words.
bool IsDown(const std::uint32_t keyMap[4], unsigned hostKey)
{
    return hostKey < kNoHostKey && (keyMap[hostKey >> 5] >> (hostKey & 31)) & 1;
}

// The modifier keys answer from the host's modifier flags, which count
// both keys of a pair.
bool ModifierDown(int virtualKey, unsigned flags)
{
    // Callers pass only VK_SHIFT, VK_CONTROL and VK_MENU, so the default case serves VK_MENU.
    switch (virtualKey) {
    case VK_SHIFT: return flags & host::ModifierFlag::Shift;
    case VK_CONTROL: return flags & host::ModifierFlag::Control;
    default: return flags & host::ModifierFlag::Option;
    }
}

// ToUnicodeEx's dead key waits here for the next key; a new layout
// forgets it.
std::mutex sDeadKeyLock;
std::uint32_t deadKeyState = 0;
// Starts empty, and ToUnicodeEx returns before the lock on an empty layout name, so its first
// translation always resets deadKeyState.
std::string lastKeyboardLayoutID;

} // namespace

// Virtual keys that no host key gives (the tables answer 127) read as up, and no toggle or
// pressed-since bit is ever set.
SHORT WINAPI Qin_GetAsyncKeyState(int virtualKey)
{
    for (const ButtonKey& button : kButtonKeys)
        if (button.virtualKey == virtualKey)
            return (gVirtualKeysState.load(std::memory_order_relaxed) & button.bit) ? kDown : 0;
    if (virtualKey == VK_SHIFT || virtualKey == VK_CONTROL || virtualKey == VK_MENU)
        return ModifierDown(virtualKey, host::Keyboard::ModifierFlags()) ? kDown : 0;
    unsigned hostKey = KeyTables_HostKeyOfVirtualKey(unsigned(virtualKey));
    return hostKey < kNoHostKey && host::Keyboard::IsKeyDown(hostKey) ? kDown : 0;
}

// Reads the same live state, not a snapshot taken as messages are processed.
SHORT WINAPI Qin_GetKeyState(int virtualKey)
{
    return Qin_GetAsyncKeyState(virtualKey);
}

// state must hold 256 bytes. The table loop runs first and the modifier and button loops then
// overwrite their entries, so those always follow the same sources as GetAsyncKeyState.
BOOL WINAPI Qin_GetKeyboardState(BYTE* state)
{
    if (!state)
        return Qin_Fail(FALSE_, ERROR_NOACCESS, QIN_LOG_WARNING, "GetKeyboardState: no buffer");
    std::uint32_t keyMap[4];
    host::Keyboard::ReadKeyMap(keyMap);
    unsigned flags = host::Keyboard::ModifierFlags();
    std::uint32_t buttons = gVirtualKeysState.load(std::memory_order_relaxed);
    // Every virtual key, the OEM keys and Num Lock above 127 included, so
    // that the table agrees with GetAsyncKeyState.
    for (unsigned vk = 0; vk < 256; ++vk)
        state[vk] = IsDown(keyMap, KeyTables_HostKeyOfVirtualKey(vk)) ? 0x80 : 0;
    for (int vk : {VK_SHIFT, VK_CONTROL, VK_MENU})
        state[vk] = ModifierDown(vk, flags) ? 0x80 : 0;
    for (const ButtonKey& button : kButtonKeys)
        state[button.virtualKey] = (buttons & button.bit) ? 0x80 : 0;
    return TRUE_;
}

// mapType 0 and 2 share the virtual-key-to-scan-code table, and every other type uses the reverse
// table. The layout is ignored.
UINT WINAPI Qin_MapVirtualKeyExA(UINT code, UINT mapType, HKL)
{
    if (mapType == 0 || mapType == 2)
        return KeyTables_VirtualKeyToScanCode(code);
    return KeyTables_ScanCodeToVirtualKey(code);
}

UINT WINAPI Qin_MapVirtualKeyExW(UINT code, UINT mapType, HKL layout)
{
    return Qin_MapVirtualKeyExA(code, mapType, layout);
}

UINT WINAPI Qin_MapVirtualKeyA(UINT code, UINT mapType)
{
    return Qin_MapVirtualKeyExA(code, mapType, nullptr);
}

UINT WINAPI Qin_MapVirtualKeyW(UINT code, UINT mapType)
{
    return Qin_MapVirtualKeyExA(code, mapType, nullptr);
}

// Bits 16 to 23 of lParam give the scan code and bit 24 the extended flag, so 0x011C0000 asks for
// extended scan code 0x1C. The result counts characters without the terminator.
int WINAPI Qin_GetKeyNameTextW(LONG lParam, LPWSTR buffer, int size)
{
    if (!buffer)
        return Qin_Fail(0, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "GetKeyNameTextW: no buffer");
    const char16_t* name = KeyTables_KeyName((DWORD(lParam) >> 16) & 0xFF, (DWORD(lParam) >> 24) & 1);
    if (!name)
        return 0;
    int length = 0;
    while (name[length])
        ++length;
    // The terminator needs room too, so a 5-character name needs size 6. The name is never
    // truncated, and a size of 0 or less always fails.
    if (length >= size)
        return Qin_Fail(0, ERROR_INSUFFICIENT_BUFFER, QIN_LOG_DEBUG,
                        "GetKeyNameTextW: a name of %d characters does not fit in %d", length, size);
    std::memcpy(buffer, name, (length + 1) * sizeof(WCHAR));
    return length;
}

int WINAPI Qin_GetKeyNameTextA(LONG, LPSTR, int)
{
    return 0;
}

int WINAPI Qin_ToUnicodeEx(UINT virtualKey, UINT scanCode, const BYTE* keyState, LPWSTR buffer, int size, UINT,
                           HKL layout)
{
    if (layout && layout != kLayout)
        Qin_Log(QIN_LOG_ERROR, "Qin_ToUnicodeEx doesn't support hkl parameter at the moment.");
    if (!buffer && size > 0)
        return Qin_Fail(0, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "ToUnicodeEx: no buffer");
    std::string layoutName = host::Keyboard::LayoutName();
    if (layoutName.empty()) {
        Qin_Log(QIN_LOG_ERROR, "Qin_ToUnicodeEx cannot determine keyboard layout (1)!");
        return 0;
    }
    // scanCode is read like a key message's lParam, where nine bits give the scan code with its
    // extended bit. For example, 0x411C0000 gives 0x11C and, through bit 30, AutoRepeat.
    unsigned extendedScan = (scanCode >> 16) & 0x1FF;
    unsigned hostKey = Qin_Int_DetermineKeyCode(virtualKey, extendedScan);
    // Bit 31 is tested first, so a value with both bits set is a key-up.
    host::Keyboard::Action action = (scanCode & 0x80000000u)   ? host::Keyboard::Action::Up
                                    : (scanCode & 0x40000000u) ? host::Keyboard::Action::AutoRepeat
                                                               : host::Keyboard::Action::Down;
    // Only the 0x80 bit of these three entries counts; without keyState the key translates
    // unmodified.
    unsigned modifiers = 0;
    if (keyState) {
        if (keyState[VK_SHIFT] & 0x80)
            modifiers |= host::Keyboard::kShift;
        if (keyState[VK_MENU] & 0x80)
            modifiers |= host::Keyboard::kOption;
        if (keyState[VK_CONTROL] & 0x80)
            modifiers |= host::Keyboard::kControl;
    }
    int produced;
    {
        // The layout check and the translation share one lock, so two threads cannot interleave
        // updates to the dead-key state or reset it mid-translation.
        std::lock_guard<std::mutex> guard(sDeadKeyLock);
        if (layoutName != lastKeyboardLayoutID) {
            lastKeyboardLayoutID = layoutName;
            deadKeyState = 0;
        }
        produced = host::Keyboard::Translate(hostKey, action, modifiers, &deadKeyState, buffer, size > 0 ? size : 0);
    }
    // Every failure becomes 0, so this function never returns a negative count.
    if (produced == -1) {
        Qin_Log(QIN_LOG_ERROR, "Qin_ToUnicodeEx - buffer too small.");
        return 0;
    }
    if (produced < 0) {
        Qin_Log(QIN_LOG_ERROR, "Qin_ToUnicodeEx cannot determine keyboard layout (2)!");
        return 0;
    }
    return produced;
}

int WINAPI Qin_ToUnicode(UINT virtualKey, UINT scanCode, const BYTE* keyState, LPWSTR buffer, int size, UINT flags)
{
    return Qin_ToUnicodeEx(virtualKey, scanCode, keyState, buffer, size, flags, nullptr);
}

// At most two wide characters are produced, and they are converted into the two bytes of
// characters; nothing is written when the count is 0.
int WINAPI Qin_ToAsciiEx(UINT virtualKey, UINT scanCode, const BYTE* keyState, WORD* characters, UINT flags,
                         HKL layout)
{
    WCHAR wide[2] = {};
    int result = Qin_ToUnicodeEx(virtualKey, scanCode, keyState, wide, 2, flags, layout);
    int count = result < 0 ? 1 : result;
    if (count && characters)
        Qin_WideCharToMultiByte(0, 0, wide, count, reinterpret_cast<LPSTR>(characters), 2, nullptr, nullptr);
    return result;
}

int WINAPI Qin_ToAscii(UINT virtualKey, UINT scanCode, const BYTE* keyState, WORD* characters, UINT flags)
{
    return Qin_ToAsciiEx(virtualKey, scanCode, keyState, characters, flags, nullptr);
}

HKL WINAPI Qin_GetKeyboardLayout(DWORD)
{
    return kLayout;
}

int WINAPI Qin_GetKeyboardLayoutList(int count, HKL* list)
{
    // A count of 0 only asks how many layouts there are.
    if (count == 0)
        return 1;
    if (!list)
        return 0;
    list[0] = reinterpret_cast<HKL>(0xDEAD0809);
    return 1;
}

BOOL WINAPI Qin_GetKeyboardLayoutNameA(LPSTR name)
{
    if (!name)
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "GetKeyboardLayoutNameA: no buffer");
    // name must hold 9 bytes: eight characters and the terminator.
    std::memcpy(name, "00000452", 9);
    return TRUE_;
}

BOOL WINAPI Qin_GetKeyboardLayoutNameW(LPWSTR)
{
    return FALSE_;
}

// Only these two identifiers give a handle, and each handle equals the identifier's number read in
// hex. Any other identifier, or a null one, gives null.
HKL WINAPI Qin_LoadKeyboardLayoutA(LPCSTR id, UINT flags)
{
    Qin_Log(QIN_LOG_DEBUG, "LoadKeyboardLayoutA( pszKLID = '%s', Flags = %u )", id ? id : "(null)", flags);
    if (!id)
        return nullptr;
    if (std::strcmp(id, "00000409") == 0)
        return reinterpret_cast<HKL>(0x409);
    if (std::strcmp(id, "00000452") == 0)
        return reinterpret_cast<HKL>(0x452);
    return nullptr;
}

HKL WINAPI Qin_LoadKeyboardLayoutW(LPCWSTR, UINT)
{
    return nullptr;
}

HKL WINAPI Qin_ActivateKeyboardLayout(HKL, UINT)
{
    return nullptr;
}

SHORT WINAPI Qin_VkKeyScanA(CHAR)
{
    return 0;
}

SHORT WINAPI Qin_VkKeyScanW(WCHAR)
{
    return 0;
}

// Indices 0 to 2 answer fixed values, and every other index answers 0.
int WINAPI Qin_GetKeyboardType(int which)
{
    switch (which) {
    case 0: return 4;
    case 1: return 1;
    case 2: return 12;
    default: return 0;
    }
}

// Nothing is synthesised: games' own injected input goes nowhere.
void WINAPI Qin_keybd_event(BYTE, BYTE, DWORD, ULONG_PTR) {}

void WINAPI Qin_mouse_event(DWORD, DWORD, DWORD, DWORD, ULONG_PTR) {}
