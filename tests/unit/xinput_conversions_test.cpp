// XInput's reading of HID element values, for what SDL's pads never
// produce: byte-range sticks, ranges without extent, values outside the
// logical range and hats of other ranges.
#include "xinput1_3/xinputConversions.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Builds a Generic Desktop input axis whose usage alone decides which gamepad field it feeds, with
// the given logical range; every axis and hat case goes through it.
recElement Axis(unsigned usage, int min, int max)
{
    recElement element;
    element.type = host::HidElementType::InputAxis;
    element.usagePage = host::HidUsage::PageGenericDesktop;
    element.usage = usage;
    element.min = min;
    element.max = max;
    return element;
}

recElement Button(unsigned usage)
{
    // Starts from a 0..1 axis and then moves it to the Button page, where the usage is read as the
    // button number, so Button(12) is button 12.
    recElement element = Axis(usage, 0, 1);
    element.type = host::HidElementType::InputButton;
    element.usagePage = host::HidUsage::PageButton;
    return element;
}

// Names one gamepad member so that each case can say which field it expects to change and the loop
// can check that every other field stayed 0.
enum class Field { Buttons, LeftTrigger, RightTrigger, LX, LY, RX, RY };

// Widens each member to int, so the unsigned button mask, the byte triggers and the signed thumb
// values all compare against one int expectation.
int Read(const XINPUT_GAMEPAD& gamepad, Field field)
{
    switch (field) {
    case Field::Buttons: return gamepad.wButtons;
    case Field::LeftTrigger: return gamepad.bLeftTrigger;
    case Field::RightTrigger: return gamepad.bRightTrigger;
    case Field::LX: return gamepad.sThumbLX;
    case Field::LY: return gamepad.sThumbLY;
    case Field::RX: return gamepad.sThumbRX;
    case Field::RY: return gamepad.sThumbRY;
    }
    return 0;
}

// x360 picks between the Microsoft and other button layouts (button 1 is 0x1000 under one and
// 0x4000 under the other); what labels a failure.
struct Case {
    const char* what;
    recElement element;
    long value;
    bool x360;
    Field field;
    int expected;
};

TEST(XInputConversions, ElementValuesReadAsTheGamepad)
{
    // Worked cases: in byte-range 0..255, Y at 0 reads 32767 and X at 0 reads -32768, so Y and Ry
    // are flipped; in full range, Ry at 100 reads -101 and Y at -32768 reads 32767, so the flip
    // maps v to -1 - v and never overflows.
    const Case kCases[] = {
        {"byte-range Y at 0 is full up", Axis(0x31, 0, 255), 0, true, Field::LY, 32767},
        {"byte-range Y at 255 is full down", Axis(0x31, 0, 255), 255, true, Field::LY, -32768},
        {"byte-range X at 0", Axis(0x30, 0, 255), 0, false, Field::LX, -32768},
        {"byte-range X at 255", Axis(0x30, 0, 255), 255, false, Field::LX, 32767},
        {"full-range X passes through", Axis(0x30, -32768, 32767), -1234, true, Field::LX, -1234},
        {"full-range Y flips", Axis(0x31, -32768, 32767), -32768, true, Field::LY, 32767},
        {"full-range Ry flips", Axis(0x34, -32768, 32767), 100, true, Field::RY, -101},
        {"byte-range Ry at 0", Axis(0x34, 0, 255), 0, true, Field::RY, 32767},
        {"X with no extent reads the centre", Axis(0x30, 5, 5), 5, true, Field::LX, 0},
        {"Y with no extent reads the centre", Axis(0x31, 7, 7), 9, true, Field::LY, 0},
        {"trigger with no extent reads 0", Axis(0x32, 3, 3), 3, true, Field::LeftTrigger, 0},
        {"X above its range reads its end", Axis(0x30, 0, 255), 400, true, Field::LX, 32767},
        {"X below its range reads its start", Axis(0x30, 0, 255), -9, true, Field::LX, -32768},
        {"full-range X beyond its range is held in it", Axis(0x30, -32768, 32767), 70000, true, Field::LX, 32767},
        {"byte trigger passes through", Axis(0x32, 0, 255), 200, true, Field::LeftTrigger, 200},
        {"byte trigger beyond its range is held in it", Axis(0x35, 0, 255), 300, true, Field::RightTrigger, 255},
        {"wide trigger scales", Axis(0x35, 0, 1023), 1023, true, Field::RightTrigger, 255},
        {"generic Z is the right stick", Axis(0x32, -32768, 32767), 42, false, Field::RX, 42},
        {"generic Rz is the right stick", Axis(0x35, 0, 255), 255, false, Field::RY, 32767},
        {"slider reads nothing", Axis(0x36, 0, 255), 255, true, Field::Buttons, 0},
        {"hat 0..7 at 3", Axis(0x39, 0, 7), 3, true, Field::Buttons, 0x000A},
        {"hat 0..7 at its null value", Axis(0x39, 0, 7), 8, true, Field::Buttons, 0},
        {"hat 1..8 at 1 is up", Axis(0x39, 1, 8), 1, true, Field::Buttons, 0x0001},
        {"hat 1..8 at 8 is up and left", Axis(0x39, 1, 8), 8, true, Field::Buttons, 0x0005},
        {"hat 0..3 at 2 is down", Axis(0x39, 0, 3), 2, true, Field::Buttons, 0x0002},
        {"hat below its range", Axis(0x39, 1, 8), 0, true, Field::Buttons, 0},
        {"hat with no extent reads centred", Axis(0x39, 4, 4), 4, true, Field::Buttons, 0},
        {"Microsoft button 1 is A", Button(1), 1, true, Field::Buttons, 0x1000},
        {"other button 1 is X", Button(1), 1, false, Field::Buttons, 0x4000},
        {"Microsoft button 12 is up", Button(12), 1, true, Field::Buttons, 0x0001},
        {"other button 12 is the right stick", Button(12), 1, false, Field::Buttons, 0x0080},
        {"other button 7 is the left trigger", Button(7), 1, false, Field::LeftTrigger, 255},
        {"other button 8 is the right trigger", Button(8), 1, false, Field::RightTrigger, 255},
        {"Microsoft button 7 is the left thumb", Button(7), 1, true, Field::Buttons, 0x0040},
        {"button 11 of Microsoft's reads nothing", Button(11), 1, true, Field::Buttons, 0},
        {"button 16 reads nothing", Button(16), 1, true, Field::Buttons, 0},
        {"a released button reads nothing", Button(1), 0, true, Field::Buttons, 0},
    };
    for (const Case& c : kCases) {
        // Each case starts from a zeroed gamepad, so an expected 0 means the element wrote
        // nothing.
        XINPUT_GAMEPAD gamepad{};
        XInput_ApplyElement(c.element, c.value, c.x360, &gamepad);
        EXPECT_EQ(Read(gamepad, c.field), c.expected) << c.what;
        // Nothing else moved.
        XINPUT_GAMEPAD alone{};
        // Every field other than the case's own must still read 0, so an element that writes two
        // fields fails here even when its own field is right.
        std::memcpy(&alone, &gamepad, sizeof alone);
        for (Field other : {Field::Buttons, Field::LeftTrigger, Field::RightTrigger, Field::LX, Field::LY, Field::RX,
                            Field::RY}) {
            if (other != c.field) {
                EXPECT_EQ(Read(alone, other), 0) << c.what;
            }
        }
    }
}

TEST(XInputConversions, ButtonsAndHatAddUp)
{
    XINPUT_GAMEPAD gamepad{};
    // Button bits and hat bits must be ORed into wButtons, not overwritten: button 1 gives 0x1000,
    // hat value 6 in 0..7 gives 0x0004, and the result holds both.
    XInput_ApplyElement(Button(1), 1, true, &gamepad);
    XInput_ApplyElement(Axis(0x39, 0, 7), 6, true, &gamepad);
    EXPECT_EQ(gamepad.wButtons, 0x1000 | 0x0004);
}

TEST(XInputConversions, NegativeValuesAboveTheMaximumReadAsNegative)
{
    // A raw value above a negative-minimum range's maximum is taken as negative: in -128..127, 255
    // reads -1 and 128 reads -128, while 127 is kept as it is.
    recElement element = Axis(0x30, -128, 127);
    EXPECT_EQ(HID_SignedValue(element, 255), -1);
    EXPECT_EQ(HID_SignedValue(element, 128), -128);
    EXPECT_EQ(HID_SignedValue(element, 127), 127);
    // With a minimum of 0 nothing is reinterpreted, so 300 stays 300 even though it is outside
    // 0..255.
    EXPECT_EQ(HID_SignedValue(Axis(0x30, 0, 255), 300), 300);
}

} // namespace
