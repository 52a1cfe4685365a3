// HID element values to XInput's gamepad record, by the element's usage and
// the controller's layout. Ranges of any size are read; a range with no
// extent reads as the centre and a hat outside its range as no direction.
#pragma once

#include "common/hidDeviceList.h"
#include "xinput1_3/xinput.h"

namespace XInputButton {
constexpr WORD DpadUp = 0x0001;
constexpr WORD DpadDown = 0x0002;
constexpr WORD DpadLeft = 0x0004;
constexpr WORD DpadRight = 0x0008;
constexpr WORD Start = 0x0010;
constexpr WORD Back = 0x0020;
constexpr WORD LeftThumb = 0x0040;
constexpr WORD RightThumb = 0x0080;
constexpr WORD LeftShoulder = 0x0100;
constexpr WORD RightShoulder = 0x0200;
constexpr WORD A = 0x1000;
constexpr WORD B = 0x2000;
constexpr WORD X = 0x4000;
constexpr WORD Y = 0x8000;
} // namespace XInputButton

// Adds one input element's value to the gamepad.
void XInput_ApplyElement(const recElement& element, long value, bool x360Layout, XINPUT_GAMEPAD* gamepad);
// What the element says the controller has, for its capabilities.
void XInput_ApplyCapability(const recElement& element, XINPUT_GAMEPAD* gamepad);
