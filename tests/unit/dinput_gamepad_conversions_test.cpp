// The DirectInput game controller's packet values for what SDL's pads never
// produce: byte-range and unsigned axes, ranges without extent, hats of
// other ranges and values outside them, and the dead zone at its edges.
#include "dinput8/gamepad8.h"

#include <gtest/gtest.h>

namespace {

// Builds a generic-desktop misc element whose logical range (min/max) and scaled range are given
// separately, so each case states only the ranges it tests.
recElement Element(unsigned usage, int min, int max, int scaledMin, int scaledMax)
{
    recElement element;
    element.type = host::HidElementType::InputMisc;
    element.usagePage = host::HidUsage::PageGenericDesktop;
    element.usage = usage;
    element.min = min;
    element.max = max;
    element.scaledMin = scaledMin;
    element.scaledMax = scaledMax;
    return element;
}

// The scaled range 0..315 is read as degrees and the logical range is mapped onto it linearly,
// then times 100: Hat(0,7) at 3 gives 3/7 of 315, 135 degrees, 13500; Hat(0,3) at 3 gives all 315,
// 31500.
recElement Hat(int min, int max)
{
    return Element(host::HidUsage::HatSwitch, min, max, 0, 315);
}

// Logical and scaled ranges are equal, so the value passed in is already in scaled units.
recElement Stick(int scaledMin, int scaledMax)
{
    return Element(host::HidUsage::X, scaledMin, scaledMax, scaledMin, scaledMax);
}

TEST(DirectInputGamepadConversions, HatsReadInHundredthsOfDegreesOrCentred)
{
    const struct {
        const char* what;
        recElement element;
        long value;
        LONG expected;
    } kCases[] = {
        {"0..7 at 0 is up", Hat(0, 7), 0, 0},
        {"0..7 at 3", Hat(0, 7), 3, 13500},
        {"0..7 at its null value 8 is centred", Hat(0, 7), 8, -1},
        {"1..8 at 1 is up", Hat(1, 8), 1, 0},
        {"1..8 at 8", Hat(1, 8), 8, 31500},
        {"1..8 below its range is centred", Hat(1, 8), 0, -1},
        {"0..3 at 3 reads seven eighths of the circle", Hat(0, 3), 3, 31500},
        {"a hat without a range is centred", Hat(4, 4), 4, -1},
        {"a reversed range is centred", Hat(7, 0), 3, -1},
    };
    // Values outside min..max and ranges with min >= max read -1, the centred value, rather than
    // an angle.
    for (const auto& c : kCases)
        EXPECT_EQ(DirectInput_HatValue(c.element, c.value), c.expected) << c.what;
}

// Dead zone is on 0..10000. Full stick at 20000 is about 0.61 of its half range, past a 4000 zone,
// so it reads its undeadened place: 20000/32767 of 1000 is 610. At 10000, about 0.31, it reads the
// centre.
TEST(DirectInputGamepadConversions, AxesScaleIntoTheGamesRangeWithTheDeadZone)
{
    // min and max are the game's range; the default 0..0xFFFF has its centre at 32767.
    const struct {
        const char* what;
        recElement element;
        long value;
        LONG min, max;
        DWORD deadZone;
        LONG expected;
    } kCases[] = {
        {"byte stick centred in the default range", Stick(-128, 127), 0, 0, 0xFFFF, 0, 32767},
        {"byte stick at its minimum", Stick(-128, 127), -128, 0, 0xFFFF, 0, 0},
        {"full stick at its minimum, -1000..1000", Stick(-32768, 32767), -32768, -1000, 1000, 0, -1000},
        {"full stick centred, -1000..1000", Stick(-32768, 32767), 0, -1000, 1000, 0, 0},
        {"unsigned trigger at rest reads the centre", Stick(0, 32767), 0, 0, 0xFFFF, 0, 32767},
        {"no scaled range reads the centre", Stick(0, 0), 1234, -1000, 1000, 0, 0},
        {"no scaled range, default range", Stick(0, 0), -5, 0, 0xFFFF, 0, 32767},
        {"inside a half dead zone: the centre", Stick(-32768, 32767), 10000, -1000, 1000, 4000, 0},
        {"outside a half dead zone: its place", Stick(-32768, 32767), 20000, -1000, 1000, 4000, 610},
        {"the whole dead zone keeps even the end at the centre", Stick(-32768, 32767), 32767, -1000, 1000, 10000, 0},
        {"the widest range does not overflow", Stick(-32768, 32767), -32768, INT32_MIN, INT32_MAX, 0, INT32_MIN},
    };
    // The INT32_MIN..INT32_MAX case needs the scaling done without overflowing 32 bits.
    for (const auto& c : kCases)
        EXPECT_EQ(DirectInput_AxisValue(c.element, c.value, c.min, c.max, c.deadZone), c.expected) << c.what;
}

} // namespace
