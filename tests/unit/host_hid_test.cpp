// The host's HID device list over SDL: pads plugged in through the test
// driver's virtual pads reach the list through SDL's own joystick events,
// with element trees laid out per kind of pad, live values, removal and
// the same serial when the same model comes back.
#include "host/app.h"
#include "host/hid.h"
#include "host_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <string>
#include <vector>

namespace {

std::atomic<int> gAdded{0};

void CountAdded()
{
    ++gAdded;
}

const host::HidDevice* Named(const std::vector<host::HidDevice>& devices, const std::string& name)
{
    for (const host::HidDevice& device : devices)
        if (device.name == name)
            return &device;
    return nullptr;
}

// The value of the device's first element with that usage, INT_MIN when
// it has none or is gone.
int ValueOf(const host::HidDevice& device, unsigned page, unsigned usage)
{
    for (const host::HidElement& element : device.elements) {
        if (element.usagePage != page || element.usage != usage || element.type == host::HidElementType::Collection)
            continue;
        int value = 0;
        return host::HidDeviceList::ReadValue(device.id, element.cookie, &value) ? value : INT_MIN;
    }
    return INT_MIN;
}

constexpr unsigned kDesktop = host::HidUsage::PageGenericDesktop;
constexpr unsigned kButton = host::HidUsage::PageButton;

constexpr char kScript[] = "pad-attach stick 0x1234 0x5678 3 12 1 Plain Stick\n"
                           "pad-attach xbox 0x045E 0x028E 6 11 1 Microsoft Pad controller\n"
                           "pad-attach other 0x054C 0x05C4 6 11 1 Other Pad controller\n"
                           "pad-axis stick 0 -32768\n"
                           "pad-axis stick 2 32767\n"
                           "pad-button stick 11 1\n"
                           "pad-hat stick 0 3\n"
                           "pad-button xbox 0 1\n"
                           "pad-axis xbox 4 32767\n"
                           "pad-hat xbox 0 2\n"
                           "pad-button other 0 1\n"
                           "pad-axis other 4 32767\n"
                           "pad-axis other 3 -32768\n"
                           "wait-window hid\n"
                           "wait-title unplug\n"
                           "pad-detach stick\n"
                           "wait-title replug\n"
                           "pad-attach stick 0x1234 0x5678 3 12 1 Plain Stick\n";

struct Expectation {
    const char* device;
    unsigned page;
    unsigned usage;
    int value;
};

TEST(HostHid, VirtualPadsArriveWithTheirElementsValuesAndRemoval)
{
    ScopedDataFolder data;
    ScopedDriverScript script(data.Root(), kScript);
    HostAppFixture app(HostAppFixture::DataFolder::Inherited);
    host::App::SetApplication(nullptr);
    gAdded = 0;
    host::HidDeviceList::SetAddedHandler(CountAdded);
    host::Window& window = app.MakeWindow(32, 32);
    window.SetTitle("hid");

    // The last value each pad was given has arrived.
    auto settled = [] {
        auto devices = host::HidDeviceList::Devices();
        const host::HidDevice* stick = Named(devices, "Plain Stick");
        const host::HidDevice* other = Named(devices, "Other Pad");
        const host::HidDevice* xbox = Named(devices, "Microsoft Pad");
        return stick && other && xbox && ValueOf(*stick, kDesktop, host::HidUsage::HatSwitch) == 3 &&
               ValueOf(*xbox, kDesktop, host::HidUsage::HatSwitch) == 2 && ValueOf(*other, kDesktop, 0x35) == -32768;
    };
    ASSERT_TRUE(PumpUntil(settled));
    auto devices = host::HidDeviceList::Devices();
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(gAdded.load(), 3);

    const host::HidDevice& stick = *Named(devices, "Plain Stick");
    const host::HidDevice& xbox = *Named(devices, "Microsoft Pad");
    const host::HidDevice& other = *Named(devices, "Other Pad");
    EXPECT_EQ(stick.usage, host::HidUsage::Joystick);
    EXPECT_EQ(xbox.usage, host::HidUsage::GamePad);
    EXPECT_EQ(other.usage, host::HidUsage::GamePad);
    EXPECT_EQ(stick.vendor, 0x1234u);
    EXPECT_EQ(stick.product, 0x5678u);
    EXPECT_FALSE(stick.serial.empty());
    EXPECT_NE(stick.serial, xbox.serial);
    EXPECT_EQ(std::vector<int>({stick.axes, stick.buttons, stick.hats}), std::vector<int>({3, 12, 1}));
    EXPECT_EQ(std::vector<int>({xbox.axes, xbox.buttons, xbox.hats}), std::vector<int>({6, 15, 1}));
    EXPECT_EQ(std::vector<int>({other.axes, other.buttons, other.hats}), std::vector<int>({6, 13, 1}));
    // A collection, then the controls, cookies counting from 1.
    for (const host::HidDevice* device : {&stick, &xbox, &other}) {
        ASSERT_FALSE(device->elements.empty());
        EXPECT_EQ(device->elements[0].type, host::HidElementType::Collection);
        for (size_t i = 0; i < device->elements.size(); ++i)
            EXPECT_EQ(device->elements[i].cookie, unsigned(i + 1));
    }
    for (const host::HidElement& element : stick.elements) {
        if (element.usagePage == kDesktop && element.usage >= 0x30 && element.usage <= 0x32) {
            EXPECT_EQ(std::vector<int>({element.min, element.max}), std::vector<int>({-32768, 32767}));
        }
    }

    const Expectation kExpected[] = {
        // Plain joystick: axis i on X + i, button i on usage i + 1.
        {"stick", kDesktop, 0x30, -32768},
        {"stick", kDesktop, 0x31, 0},
        {"stick", kDesktop, 0x32, 32767},
        {"stick", kButton, 12, 1},
        {"stick", kButton, 1, 0},
        // Microsoft's pad: A first, the left trigger on Z, the directions
        // as buttons 12 to 15 and as the hat.
        {"xbox", kButton, 1, 1},
        {"xbox", kButton, 3, 0},
        {"xbox", kDesktop, 0x32, 32767},
        {"xbox", kButton, 15, 1},
        {"xbox", kButton, 12, 0},
        // Another maker's: X first and A second, the left trigger pressed
        // as button 7 and travelling on the slider, the right stick on Z
        // and Z rotation.
        {"other", kButton, 1, 0},
        {"other", kButton, 2, 1},
        {"other", kButton, 7, 1},
        {"other", kButton, 8, 0},
        {"other", kDesktop, 0x36, 32767},
        {"other", kDesktop, 0x35, -32768},
        {"other", kDesktop, 0x32, 0},
        {"other", kDesktop, 0x33, INT_MIN},
    };
    for (const Expectation& expected : kExpected) {
        const host::HidDevice& device = std::string(expected.device) == "stick" ? stick
                                        : std::string(expected.device) == "xbox" ? xbox
                                                                                  : other;
        EXPECT_EQ(ValueOf(device, expected.page, expected.usage), expected.value)
            << expected.device << " page " << expected.page << " usage 0x" << std::hex << expected.usage;
    }

    // Unplugged: gone from the list, its values no longer answered.
    window.SetTitle("unplug");
    ASSERT_TRUE(PumpUntil([&] { return !host::HidDeviceList::IsAttached(stick.id); }));
    int values[32];
    EXPECT_FALSE(host::HidDeviceList::ReadValues(stick.id, values, 32));
    EXPECT_EQ(ValueOf(stick, kButton, 12), INT_MIN);
    EXPECT_EQ(host::HidDeviceList::Devices().size(), 2u);

    // The same model again: a new id, the same serial, a fresh start.
    window.SetTitle("replug");
    ASSERT_TRUE(PumpUntil([] { return Named(host::HidDeviceList::Devices(), "Plain Stick") != nullptr; }));
    host::HidDevice again = *Named(host::HidDeviceList::Devices(), "Plain Stick");
    EXPECT_NE(again.id, stick.id);
    EXPECT_EQ(again.serial, stick.serial);
    EXPECT_EQ(ValueOf(again, kButton, 12), 0);
    EXPECT_EQ(gAdded.load(), 4);
    host::HidDeviceList::SetAddedHandler(nullptr);
}

} // namespace
