/*
 * Loads accelerator resources into a locked map from counter-made handles to entry vectors.
 * Translation looks up the table, compares the message's key and the live Shift, Control and Alt
 * state with each entry in order, and sends WM_COMMAND for the first match. The A and W translate
 * calls share one path, while Create, Copy and Destroy answer a fixed failure and touch no table.
 */
#include "user32/input/accelerators.h"

#include "common/logging.h"
#include "kernel32/loader/resources.h"
#include "kernel32/strings/strings.h"
#include "user32/input/keyboard.h"
#include "user32/windows/windowMessaging.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr WORD RT_ACCELERATOR = 9;
// Each resource entry is eight bytes, of which the first six are read as flags, key and command.
constexpr std::uint32_t kResourceEntrySize = 8;
constexpr std::uintptr_t kFirstHandle = 0x20;
// Handles go 0x20, 0x24, 0x28 and so on, and none is handed out twice.
constexpr std::uintptr_t kHandleStep = 4;
constexpr LPARAM kExtendedKey = 1 << 24;
// Bit 24 of a key message's lParam marks an extended key, and bit 29 means Alt was held.
constexpr LPARAM kAltContext = 1 << 29;

std::mutex sTablesLock;
std::map<HACCEL, std::vector<ACCEL>> sAcceleratorTables;
// Read and advanced only under sTablesLock.
std::uintptr_t sNextAccelTableHandle = kFirstHandle;

bool KeyDown(int virtualKey)
{
    return (Qin_GetKeyState(virtualKey) & 0x8000) != 0;
}

// A virtual-key entry matches when Shift, Control and Alt are down exactly
// as its flags say; a character entry only as an Alt key of a system
// key-down.
bool Qualifies(const ACCEL& entry, LPARAM lParam, BYTE modifiers)
{
    // With entry flags FVIRTKEY|FCONTROL, Control alone (0x08) matches, but Control with Shift
    // (0x0C) does not.
    if (entry.fVirt & FVIRTKEY)
        return (entry.fVirt & (FSHIFT | FCONTROL | FALT)) == modifiers;
    // Character entries ignore the modifier byte and need the Alt context bit on a non-extended
    // key.
    return (lParam & kAltContext) && !(lParam & kExtendedKey) && (entry.fVirt & FALT);
}

int TranslateAcceleratorU(HWND window, HACCEL table, MSG* message)
{
    if (!window || !table || !message)
        return 0;
    // Anything but a key-down answers 0, meaning not translated.
    if (message->message != WM_KEYDOWN && message->message != WM_SYSKEYDOWN)
        return 0;
    BYTE modifiers = BYTE((KeyDown(VK_SHIFT) ? FSHIFT : 0) | (KeyDown(VK_CONTROL) ? FCONTROL : 0) |
                          (KeyDown(VK_MENU) ? FALT : 0));
    WORD command = 0;
    bool matched = false;
    {
        std::lock_guard<std::mutex> guard(sTablesLock);
        auto found = sAcceleratorTables.find(table);
        if (found == sAcceleratorTables.end()) {
            Qin_Log(QIN_LOG_WARNING, "TranslateAccelerator: %p is no accelerator table", table);
            return 0;
        }
        // The first qualifying entry in resource order wins.
        for (const ACCEL& entry : found->second) {
            if (entry.key == message->wParam && Qualifies(entry, message->lParam, modifiers)) {
                command = entry.cmd;
                matched = true;
                break;
            }
        }
    }
    if (!matched)
        return 0;
    // High word 1: the command came from an accelerator.
    Qin_SendMessageW(window, WM_COMMAND, 0x10000 | command, 0);
    return 1;
}

} // namespace

HACCEL WINAPI Qin_LoadAcceleratorsW(HINSTANCE module, LPCWSTR name)
{
    HRSRC resource =
        Qin_FindResourceW(module, name, reinterpret_cast<LPCWSTR>(static_cast<std::uintptr_t>(RT_ACCELERATOR)));
    if (!resource) {
        Qin_Log(QIN_LOG_WARNING, "Couldn't load acelerator table.");
        return nullptr;
    }
    const BYTE* data = static_cast<const BYTE*>(Qin_LockResource(Qin_LoadResource(module, resource)));
    DWORD size = Qin_SizeofResource(module, resource);
    // A resource shorter than one entry yields no table.
    if (!data || size < kResourceEntrySize)
        return nullptr;
    std::vector<ACCEL> entries;
    // Stops at the entry flagged last or when fewer than eight bytes remain; with a size of 20,
    // entries at 0 and 8 are read.
    for (DWORD at = 0; at + kResourceEntrySize <= size; at += kResourceEntrySize) {
        WORD flags, key, command;
        std::memcpy(&flags, data + at, 2);
        std::memcpy(&key, data + at + 2, 2);
        std::memcpy(&command, data + at + 4, 2);
        // Masking with 0x7F drops the last flag, and character keys keep only their low byte.
        entries.push_back({BYTE(flags & 0x7F), WORD(flags & FVIRTKEY ? key : key & 0xFF), command});
        if (flags & kAcceleratorLast)
            break;
    }
    // The list holds at least one entry because the size is at least eight, so the last flag is
    // set on the final entry even if the resource lacked it.
    entries.back().fVirt |= kAcceleratorLast;
    std::lock_guard<std::mutex> guard(sTablesLock);
    auto handle = reinterpret_cast<HACCEL>(sNextAccelTableHandle);
    sNextAccelTableHandle += kHandleStep;
    sAcceleratorTables.emplace(handle, std::move(entries));
    return handle;
}

HACCEL WINAPI Qin_LoadAcceleratorsA(HINSTANCE module, LPCSTR name)
{
    // Values up to 0xFFFF are integer resource ids and pass through unconverted.
    if (reinterpret_cast<std::uintptr_t>(name) <= 0xFFFF)
        return Qin_LoadAcceleratorsW(module, reinterpret_cast<LPCWSTR>(name));
    std::u16string wide = CodePage_AnsiToWide(name);
    return Qin_LoadAcceleratorsW(module, wide.c_str());
}

int WINAPI Qin_TranslateAcceleratorA(HWND window, HACCEL table, MSG* message)
{
    return TranslateAcceleratorU(window, table, message);
}

int WINAPI Qin_TranslateAcceleratorW(HWND window, HACCEL table, MSG* message)
{
    return TranslateAcceleratorU(window, table, message);
}

HACCEL WINAPI Qin_CreateAcceleratorTableA(const ACCEL*, int)
{
    return nullptr;
}

HACCEL WINAPI Qin_CreateAcceleratorTableW(const ACCEL*, int)
{
    return nullptr;
}

int WINAPI Qin_CopyAcceleratorTableA(HACCEL, ACCEL*, int)
{
    return 0;
}

int WINAPI Qin_CopyAcceleratorTableW(HACCEL, ACCEL*, int)
{
    return 0;
}

BOOL WINAPI Qin_DestroyAcceleratorTable(HACCEL)
{
    return FALSE_;
}
