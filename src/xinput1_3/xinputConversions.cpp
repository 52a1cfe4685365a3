/*
 * Converts HID element values into XInput gamepad fields. XInput_ApplyElement takes one element
 * and its signed value. Buttons set bits through one of two usage tables, axes with usages 0x30 to
 * 0x35 are scaled to stick or trigger ranges, and the hat switch sets d-pad bits. The layout flag
 * decides whether usages 0x32 and 0x35, or button usages 7 and 8, drive the triggers.
 * XInput_ApplyCapability marks each control that is present with a full value.
 */
#include "xinput1_3/xinputConversions.h"

#include <algorithm>

namespace {

using namespace XInputButton;

// Marks usages that map to no button; ORing zero leaves wButtons unchanged.
constexpr WORD kNone = 0;
// By button usage 1 to 15.
constexpr WORD kX360Buttons[15] = {A,  B,     X,    Y,         LeftShoulder, RightShoulder, LeftThumb, RightThumb,
                                   Start, Back, kNone, DpadUp, DpadDown,     DpadLeft,      DpadRight};
// The generic layout's usages 7 and 8 are the triggers (handled apart).
constexpr WORD kGenericButtons[15] = {X,     A,    B,         Y,          LeftShoulder, RightShoulder, kNone, kNone,
                                      Start, Back, LeftThumb, RightThumb, kNone,        kNone,         kNone};
// Hat angles 0, 4500 ... 31500.
constexpr WORD kHatDirections[8] = {DpadUp,   DpadUp | DpadRight,  DpadRight, DpadDown | DpadRight,
                                    DpadDown, DpadDown | DpadLeft, DpadLeft,  DpadUp | DpadLeft};

// In the generic layout these buttons press a trigger fully (255) instead of setting a bit.
constexpr unsigned kGenericLeftTriggerButton = 7;
constexpr unsigned kGenericRightTriggerButton = 8;

bool IsButton(const recElement& element)
{
    // Needs both the button element type and the button usage page; anything else is handled as an
    // axis or hat.
    return element.type == host::HidElementType::InputButton && element.usagePage == host::HidUsage::PageButton;
}

bool FullRange(const recElement& element)
{
    // Elements already in SHORT range pass through without scaling.
    return element.min == -32768 && element.max == 32767;
}

bool ByteRange(const recElement& element)
{
    return element.min == 0 && element.max == 255;
}

// The value inside the element's range.
long Clamped(const recElement& element, long value)
{
    return std::clamp(value, long(element.min), long(element.max));
}

// Where the value lies in the range, 0 to 1; the middle for a range with
// no extent.
float Position(const recElement& element, long value)
{
    // Guards the division; for example, 0..255 with value 51 gives 0.2.
    if (element.max == element.min)
        return 0.5f;
    float n = float(value - element.min) / float(long(element.max) - long(element.min));
    return std::clamp(n, 0.0f, 1.0f);
}

SHORT Stick(const recElement& element, long value)
{
    if (FullRange(element))
        return SHORT(Clamped(element, value));
    if (element.max == element.min)
        return 0;
    // For range 0..255, value 0 gives -32768 and 255 gives 32767.
    return SHORT(int(Position(element, value) * 65535.0f - 32768.0f));
}

// Up is positive in XInput and down in HID.
SHORT InvertedStick(const recElement& element, long value)
{
    // -1 - v maps -32768 to 32767 and 32767 to -32768, staying in SHORT range where plain negation
    // of -32768 would not.
    if (FullRange(element))
        return SHORT(-1 - Clamped(element, value));
    if (element.max == element.min)
        return 0;
    // For range 0..255, value 0 gives 32767 and 255 gives -32768.
    return SHORT(int((1.0f - Position(element, value)) * 65535.0f - 32768.0f));
}

BYTE Trigger(const recElement& element, long value)
{
    if (ByteRange(element))
        return BYTE(Clamped(element, value));
    if (element.max == element.min)
        return 0;
    // For range 0..1023, value 1023 gives 255 and 512 gives int(0.5005 * 255) = 127.
    return BYTE(int(Position(element, value) * 255.0f));
}

WORD HatButtons(const recElement& element, long value)
{
    // A value outside the range reads as no direction.
    if (element.max <= element.min || value < element.min || value > element.max)
        return 0;
    // The range is stretched over the eight directions. For range 0..7, value 2 gives step 2,
    // DpadRight; for range 0..3, value 1 gives int(7/3) = 2, also DpadRight.
    int step = int(7.0 / (double(element.max) - double(element.min)) * double(value - element.min));
    return step >= 0 && step < 8 ? kHatDirections[step] : 0;
}

} // namespace

// Buttons and hats OR bits into wButtons, while axes overwrite their field, so of two elements
// with the same axis usage the later one wins.
void XInput_ApplyElement(const recElement& element, long value, bool x360Layout, XINPUT_GAMEPAD* gamepad)
{
    if (IsButton(element)) {
        // A released button, or a usage outside 1..15, changes nothing.
        if (value == 0 || element.usage < 1 || element.usage > 15)
            return;
        if (!x360Layout && element.usage == kGenericLeftTriggerButton)
            gamepad->bLeftTrigger = 255;
        else if (!x360Layout && element.usage == kGenericRightTriggerButton)
            gamepad->bRightTrigger = 255;
        else
            gamepad->wButtons |= (x360Layout ? kX360Buttons : kGenericButtons)[element.usage - 1];
        return;
    }
    // In both layouts, 0x30/0x31 are the left stick and 0x33/0x34 the right; the Y axes are
    // inverted.
    switch (element.usage) {
    case 0x30: gamepad->sThumbLX = Stick(element, value); break;
    case 0x31: gamepad->sThumbLY = InvertedStick(element, value); break;
    // x360 reads this as the left trigger; the generic layout reads it as right stick X, and 0x35
    // likewise as right stick Y.
    case 0x32:
        if (x360Layout)
            gamepad->bLeftTrigger = Trigger(element, value);
        else
            gamepad->sThumbRX = Stick(element, value);
        break;
    case 0x33: gamepad->sThumbRX = Stick(element, value); break;
    case 0x34: gamepad->sThumbRY = InvertedStick(element, value); break;
    case 0x35:
        if (x360Layout)
            gamepad->bRightTrigger = Trigger(element, value);
        else
            gamepad->sThumbRY = Stick(element, value);
        break;
    // The hat's d-pad bits add to any d-pad bits set by buttons.
    case host::HidUsage::HatSwitch: gamepad->wButtons |= HatButtons(element, value); break;
    default: break;
    }
}

// Buttons always go through kX360Buttons, whatever the controller's layout. Usages 0x32 and 0x35
// are always reported as triggers; sticks get all bits set (-1), triggers 0xFF.
void XInput_ApplyCapability(const recElement& element, XINPUT_GAMEPAD* gamepad)
{
    if (IsButton(element)) {
        if (element.usage >= 1 && element.usage <= 15)
            gamepad->wButtons |= kX360Buttons[element.usage - 1];
        return;
    }
    switch (element.usage) {
    case 0x30: gamepad->sThumbLX = SHORT(-1); break;
    case 0x31: gamepad->sThumbLY = SHORT(-1); break;
    case 0x33: gamepad->sThumbRX = SHORT(-1); break;
    case 0x34: gamepad->sThumbRY = SHORT(-1); break;
    case 0x32: gamepad->bLeftTrigger = 0xFF; break;
    case 0x35: gamepad->bRightTrigger = 0xFF; break;
    default: break;
    }
}
