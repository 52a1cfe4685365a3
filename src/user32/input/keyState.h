// The key and button state the host input builds up on the main thread,
// read by the keyboard functions of game threads without a lock.
#pragma once

#include <atomic>
#include <cstdint>

// Modifier keys held: 0x01 left Shift, 0x02 right Shift, 0x04 left
// Control, 0x08 right Control, 0x10 Caps Lock, 0x20 left Option, 0x40
// right Option.
extern std::atomic<std::uint32_t> gControlKeysState;
// The MK_* word of mouse messages.
extern std::atomic<std::uint32_t> gVirtualKeysState;
// WM_KEYDOWN messages posted per virtual key since its release (wraps).
extern std::uint8_t gKeysDown[256];
// The left press being reported is a Command-click standing for the right
// button.
extern std::uint8_t gWasRightClick;

constexpr std::uint32_t kControlKeysLeftShift = 0x01;
constexpr std::uint32_t kControlKeysRightShift = 0x02;
constexpr std::uint32_t kControlKeysLeftControl = 0x04;
constexpr std::uint32_t kControlKeysRightControl = 0x08;
constexpr std::uint32_t kControlKeysCapsLock = 0x10;
constexpr std::uint32_t kControlKeysOption = 0x60;
