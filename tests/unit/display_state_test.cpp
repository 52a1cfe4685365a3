/*
 * Tests the display layer's shared state, which has two parts. The first is a fixed table of
 * mouse-delta reader slots: each slot gathers motion fed in from events and hands it out once per
 * read. The second is the presenter registry, where a registered Direct3D device answers the
 * fullscreen, view, backbuffer, mouse-position, mode and index-buffer questions, and a DirectDraw
 * window answers some of them when no device is set. Feeds and reads go through helpers that hold
 * the input-receivers lock. Each fixture's TearDown puts the process-wide state back, so the tests
 * can run in any order.
 */
#include "main/display.h"
#include "common/inputReceivers.h"
#include "host_test_support.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace {

// Every slot free again, and the accumulated motion read away.
class MouseDeltas : public ::testing::Test {
protected:
    // The slot table is process-wide, so every slot is freed here; without this, the next test's
    // registrations would not start at slot 0.
    void TearDown() override
    {
        for (int slot = 0; slot < kMouseDeltaSlots; ++slot)
            Display_UnregisterForMouseDelta(slot);
    }

    // The outputs start at 99 so a getter that wrote nothing would show up. Out-of-range slots are
    // expected to read (0, 0), so the getter must write zeros for them.
    static std::pair<int, int> Read(int slot)
    {
        int dx = 99, dy = 99;
        // Reads and feeds here are always made while holding the input-receivers lock, the same
        // lock the device test takes by hand.
        std::lock_guard<host::LightMutex> guard(InputReceivers_Lock());
        Display_GetLastMouseDelta(slot, &dx, &dy);
        return {dx, dy};
    }

    static void Feed(float dx, float dy)
    {
        std::lock_guard<host::LightMutex> guard(InputReceivers_Lock());
        Display_FeedMouseDeltaFromEvent(dx, dy);
    }
};

// Slots are handed out lowest free first: with all four taken the fifth registration returns -1,
// and freeing slot 2 makes the next registration return 2.
TEST_F(MouseDeltas, FourSlotsAndAFreedOneIsTakenAgain)
{
    std::vector<int> slots;
    for (int i = 0; i < kMouseDeltaSlots; ++i)
        slots.push_back(Display_RegisterForMouseDelta());
    EXPECT_EQ(slots, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(Display_RegisterForMouseDelta(), -1);
    Display_UnregisterForMouseDelta(2);
    EXPECT_EQ(Display_RegisterForMouseDelta(), 2);
}

TEST_F(MouseDeltas, SlotsOutsideTheRangeAreIgnored)
{
    for (int i = 0; i < kMouseDeltaSlots; ++i)
        Display_RegisterForMouseDelta();
    // INT_MIN is written as -2147483647 - 1 because the literal 2147483648 does not fit in an int.
    // None of these values may free a real slot, and each must read as zeros.
    for (int slot : {-1, 4, 1000, -2147483647 - 1}) {
        Display_UnregisterForMouseDelta(slot);
        EXPECT_EQ(Read(slot), std::make_pair(0, 0)) << slot;
    }
    EXPECT_EQ(Display_RegisterForMouseDelta(), -1) << "an invalid slot freed a real one";
}

TEST_F(MouseDeltas, MotionIsReadOncePerSlotInWholePixelsDownwardsPositive)
{
    int first = Display_RegisterForMouseDelta();
    int second = Display_RegisterForMouseDelta();
    // These first reads empty whatever earlier motion the slots held, so only the feeds below
    // count.
    Read(first);
    Read(second);
    Feed(2.5f, 1.0f);
    Feed(0.0f, 1.0f); // no reversal: 0 is no direction
    Feed(1.0f, 1.0f);
    // X adds up to 2.5 + 0 + 1 = 3.5 and is reported as 3. The leftover half stays in the slot:
    // the next read gives (0, 0), but the half is added to later motion.
    EXPECT_EQ(Read(first), std::make_pair(3, 3));
    EXPECT_EQ(Read(first), std::make_pair(0, 0));
    // The event that flips y's sign is dropped whole, x included. First's x is the leftover 0.5
    // plus 1 = 1.5, read as 1. Second, never read since, gets x 2.5 + 0 + 1 + 1 = 4.5, read as 4,
    // and y 1 + 1 + 1 - 4 = -1.
    Feed(1.0f, -4.0f); // y reverses: dropped
    Feed(1.0f, -4.0f);
    EXPECT_EQ(Read(first), std::make_pair(1, -4));
    EXPECT_EQ(Read(second), std::make_pair(4, -1));
}

TEST_F(MouseDeltas, ALongWayKeepsEveryReadersMotion)
{
    int early = Display_RegisterForMouseDelta();
    int late = Display_RegisterForMouseDelta();
    Read(early);
    Read(late);
    for (int i = 0; i < 130; ++i)
        Feed(100.0f, 0.0f);
    // Early reads 130 × 100. Late, not read until later, then gets all 140 × 100, while early gets
    // only the 10 × 100 fed since its own read.
    EXPECT_EQ(Read(early), std::make_pair(13000, 0));
    for (int i = 0; i < 10; ++i)
        Feed(100.0f, 0.0f);
    EXPECT_EQ(Read(late), std::make_pair(14000, 0));
    EXPECT_EQ(Read(early), std::make_pair(1000, 0));
    // Far beyond what 32 bits of sub-pixels hold, and a fraction.
    for (int i = 0; i < 20000; ++i)
        Feed(1000.0f, -0.5f);
    // 20000 × 1000 = 20,000,000 and 20000 × -0.5 = -10,000 exactly, so the half pixels are summed
    // rather than cut off per event.
    EXPECT_EQ(Read(late), std::make_pair(20000000, -10000));
}

class DisplayPresenter : public ::testing::Test {
protected:
    // The tests register locals and fake handles, so the device, the window, the fullscreen flag
    // and the window layer are all cleared before those addresses go stale.
    void TearDown() override
    {
        Display_SetDirect3D(nullptr);
        Display_SetDirectDraw(nullptr);
        Display_DirectDrawSetFullscreen(false);
        WindowLayer_Install(nullptr);
    }
};

// With nothing registered, each query gives a neutral answer: false, a null view, a 0 × 0
// backbuffer, 0 with the point left as it was, and 0 from the mode calls.
TEST_F(DisplayPresenter, WithoutAPresenterTheAnswersAreNeutral)
{
    int width = -1, height = -1;
    Display_GetMainBackbufferDimensions(&width, &height);
    host::Point point{5, 6};
    EXPECT_FALSE(Display_GameThinksIsFullscreen());
    EXPECT_FALSE(Display_ReallyIsFullscreen());
    EXPECT_FALSE(Display_IsUsingOpenGL32());
    EXPECT_EQ(Display_GetMainWindowView(), nullptr);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    EXPECT_EQ(Display_AdjustReportedMousePosition(&point, nullptr), 0);
    EXPECT_EQ(point.x, 5);
    EXPECT_EQ(Qin_SetDisplayMode(640, 480, 1), 0);
    EXPECT_EQ(Qin_ToggleFullscreen(), 0);
    EXPECT_FALSE(D3DDevice_IndexBufferIs32bit(7));
}

TEST_F(DisplayPresenter, ADeviceAnswersEveryQuestion)
{
    RecordingDevice device;
    // The address is only compared and handed back, never dereferenced.
    host::View* view = reinterpret_cast<host::View*>(0x5000);
    device.view = view;
    device.reallyFullscreen = true;
    device.openGL32 = true;
    Display_SetDirect3D(&device);
    // A DirectDraw window registered at the same time does not count.
    Display_SetDirectDraw(FakeHwnd(0xDD));

    int width = 0, height = 0;
    Display_GetMainBackbufferDimensions(&width, &height);
    host::Point point{5, 6};
    // With a device set, the game is not told it is fullscreen even though the device really is,
    // and the DirectDraw window registered alongside does not change that.
    EXPECT_FALSE(Display_GameThinksIsFullscreen());
    EXPECT_TRUE(Display_ReallyIsFullscreen());
    EXPECT_TRUE(Display_IsUsingOpenGL32());
    EXPECT_TRUE(Display_ViewIsMainD3DWindowView(view));
    EXPECT_FALSE(Display_ViewIsMainD3DWindowView(nullptr));
    EXPECT_EQ(Display_GetMainWindowView(), view);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
    EXPECT_EQ(Display_AdjustReportedMousePosition(&point, view), 1);
    EXPECT_EQ(point.x, 10);
    EXPECT_EQ(Qin_SetDisplayMode(640, 480, 5), 1);
    EXPECT_EQ(Qin_ToggleFullscreen(), 1);
    EXPECT_TRUE(D3DDevice_IndexBufferIs32bit(7));
    // Only the calls that reached the device are recorded, in order. The mode passed with 5 is
    // logged with a third value of 1.
    EXPECT_EQ(device.calls.Entries(), (std::vector<std::string>{"set mode 640 480 1", "toggle"}));
}

// The first read empties the slot before the device is set. The one feed of (3, 4) is then
// multiplied by the device's scale of 2. A unique_lock lets the lock be released before the slot
// is unregistered.
TEST_F(DisplayPresenter, ADeviceScalesTheMouseMotion)
{
    RecordingDevice device;
    device.scale = 2;
    int slot = Display_RegisterForMouseDelta();
    int dx, dy;
    std::unique_lock<host::LightMutex> guard(InputReceivers_Lock());
    Display_GetLastMouseDelta(slot, &dx, &dy);
    Display_SetDirect3D(&device);
    Display_FeedMouseDeltaFromEvent(3.0f, 4.0f);
    Display_GetLastMouseDelta(slot, &dx, &dy);
    guard.unlock();
    Display_UnregisterForMouseDelta(slot);
    EXPECT_EQ(dx, 6);
    EXPECT_EQ(dy, 8);
}

// With no device, the DirectDraw window answers alone. The game thinks it is fullscreen as soon as
// the window is registered, but it is really fullscreen only after the fullscreen flag is set. The
// main view comes from the installed window layer, whose view owner is the registered window, yet
// that view is not the main D3D view.
TEST_F(DisplayPresenter, ADirectDrawWindowAnswersWithoutADevice)
{
    RecordingWindowLayer layer;
    host::View* view = reinterpret_cast<host::View*>(0x6000);
    layer.viewOwner = FakeHwnd(0xDD);
    layer.view = view;
    WindowLayer_Install(&layer);
    Display_SetDirectDraw(FakeHwnd(0xDD));
    EXPECT_EQ(Display_GetDirectDraw(), FakeHwnd(0xDD));
    EXPECT_TRUE(Display_GameThinksIsFullscreen());
    EXPECT_FALSE(Display_ReallyIsFullscreen());
    Display_DirectDrawSetFullscreen(true);
    EXPECT_TRUE(Display_DirectDrawIsFullscreen());
    EXPECT_TRUE(Display_ReallyIsFullscreen());
    EXPECT_EQ(Display_GetMainWindowView(), view);
    EXPECT_FALSE(Display_ViewIsMainD3DWindowView(view));
}

} // namespace
