// Raw input's pending records with a real game window: the oldest of an
// unread flood give way, and a record is read once; registrations replace
// the one for the same usage.
#include "host_test_support.h"
#include "thread_support.h"
#include "user32/input/rawInput.h"
#include "user32/messages/messageQueue.h"
#include "user32/windows/windowClasses.h"
#include "user32/windows/windowLayer.h"
#include "user32/windows/windowMessaging.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Each test starts with one window that is registered for raw input on usage page 1, usage 2 (the
// mouse), so WM_INPUT for that usage is posted to mWindow.
class RawInputRecords : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureThreadRuntime(); }
    void SetUp() override
    {
        User32_Install();
        WNDCLASSA wc{};
        wc.lpfnWndProc = Qin_DefWindowProcA;
        wc.lpszClassName = "RawInputTest";
        Qin_RegisterClassA(&wc);
        mWindow = Qin_CreateWindowExA(0, "RawInputTest", "raw", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr,
                                      nullptr, nullptr);
        ASSERT_NE(mWindow, nullptr);
        // The fields are usage page, usage, flags and target window; naming mWindow as the target
        // is what lets Announced find the WM_INPUT messages by filtering on this window.
        RAWINPUTDEVICE mouse{1, 2, 0, mWindow};
        ASSERT_TRUE(Qin_RegisterRawInputDevices(&mouse, 1, sizeof mouse));
    }
    void TearDown() override
    {
        // The removal runs before the window is destroyed, so no registration is left pointing at
        // a destroyed window. It carries no target window.
        RAWINPUTDEVICE removal{1, 2, RIDEV_REMOVE, nullptr};
        Qin_RegisterRawInputDevices(&removal, 1, sizeof removal);
        Qin_DestroyWindow(mWindow);
    }

    // The records WM_INPUT announced, in order.
    std::vector<HRAWINPUT> Announced()
    {
        std::vector<HRAWINPUT> handles;
        MSG msg;
        // This drains every message for the window and drops those that are not WM_INPUT, so each
        // call returns only the records announced since the previous call.
        while (Qin_PeekMessageA(&msg, mWindow, 0, 0, PM_REMOVE))
            if (msg.message == WM_INPUT)
                handles.push_back(reinterpret_cast<HRAWINPUT>(msg.lParam));
        return handles;
    }

    HostAppFixture mApp;
    HWND mWindow = nullptr;
};

TEST_F(RawInputRecords, TheOldestOfAnUnreadFloodGiveWayAndAnswerMinusOne)
{
    constexpr unsigned kOver = 10;
    for (unsigned i = 0; i < kMaximumPendingRawInput + kOver; ++i)
        RawInput_ProcessMouseButton(0, int(i % 2));
    std::vector<HRAWINPUT> handles = Announced();
    // Every event is still announced. Only the records behind the first kOver handles give way.
    ASSERT_EQ(handles.size(), kMaximumPendingRawInput + kOver);
    RAWINPUT record;
    UINT size = sizeof record;
    for (unsigned i = 0; i < kOver; ++i)
        EXPECT_EQ(Qin_GetRawInputData(handles[i], RID_INPUT, &record, &size, sizeof(RAWINPUTHEADER)), UINT(-1)) << i;
    // handles[kOver] is the oldest record that survived. With kOver = 10, i = 10 was sent with 10
    // % 2 = 0, so the record is a button-up.
    EXPECT_EQ(Qin_GetRawInputData(handles[kOver], RID_INPUT, &record, &size, sizeof(RAWINPUTHEADER)), 40u);
    EXPECT_EQ(record.data.mouse.usButtonFlags, (kOver % 2) ? RI_MOUSE_LEFT_BUTTON_DOWN : RI_MOUSE_LEFT_BUTTON_UP);
    // Read out of order, the later ones stay readable; each only once.
    EXPECT_EQ(Qin_GetRawInputData(handles.back(), RID_HEADER, &record, &size, sizeof(RAWINPUTHEADER)), 16u);
    EXPECT_EQ(Qin_GetRawInputData(handles.back(), RID_INPUT, &record, &size, sizeof(RAWINPUTHEADER)), UINT(-1));
    // The record just after the dropped ones is still readable after a later record was read
    // first.
    EXPECT_EQ(Qin_GetRawInputData(handles[kOver + 1], RID_INPUT, &record, &size, sizeof(RAWINPUTHEADER)), 40u);
    for (size_t i = kOver + 2; i + 1 < handles.size(); ++i)
        Qin_GetRawInputData(handles[i], RID_INPUT, &record, &size, sizeof(RAWINPUTHEADER));
}

TEST_F(RawInputRecords, AMouseMoveWithoutMotionMakesNoRecordAndTheWheelKeepsItsRemainder)
{
    // A move with no motion must add nothing, so the first turn's empty expectation also checks
    // this call.
    RawInput_ProcessMouseMoved();
    struct Turn {
        float amount;
        std::vector<std::int16_t> records;
    } turns[] = {{60, {}}, {60, {120}}, {1800, {1200}}, {-130, {-120}}, {-115, {-120}}, {2400, {1200}}, {0, {}}};
    for (const Turn& turn : turns) {
        SCOPED_TRACE(turn.amount);
        RawInput_ProcessMouseWheel(turn.amount);
        std::vector<std::int16_t> amounts;
        for (HRAWINPUT handle : Announced()) {
            RAWINPUT record;
            UINT size = sizeof record;
            ASSERT_EQ(Qin_GetRawInputData(handle, RID_INPUT, &record, &size, sizeof(RAWINPUTHEADER)), 40u);
            EXPECT_EQ(record.data.mouse.usButtonFlags, RI_MOUSE_WHEEL);
            // usButtonData is unsigned, so the cast recovers negative wheel amounts such as -120.
            amounts.push_back(std::int16_t(record.data.mouse.usButtonData));
        }
        EXPECT_EQ(amounts, turn.records);
    }
}

// A registration for a usage page and usage takes the place of the one
// before it, as on Windows: a game that excluded the mouse and registers it
// again gets its records, and one that registers every frame still has
// its registrations answer as one.
TEST_F(RawInputRecords, ARegistrationReplacesTheOneForTheSameUsage)
{
    struct Case {
        const char* name;
        std::vector<RAWINPUTDEVICE> registrations;
        bool recordsArrive;
    };
    const Case cases[] = {
        {"excluded-then-registered", {{1, 2, RIDEV_EXCLUDE, nullptr}, {1, 2, 0, mWindow}}, true},
        {"registered-then-excluded", {{1, 2, 0, mWindow}, {1, 2, RIDEV_EXCLUDE, nullptr}}, false},
        {"page-excluded-then-usage-registered", {{1, 0, RIDEV_PAGEONLY | RIDEV_EXCLUDE, nullptr}, {1, 2, 0, mWindow}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const RAWINPUTDEVICE& registration : c.registrations)
            ASSERT_TRUE(Qin_RegisterRawInputDevices(&registration, 1, sizeof registration));
        // A press and a release make two records when the mouse is on.
        RawInput_ProcessMouseButton(0, 1);
        RawInput_ProcessMouseButton(0, 0);
        std::vector<HRAWINPUT> handles = Announced();
        EXPECT_EQ(handles.size(), c.recordsArrive ? 2u : 0u);
        // The records are read so none carry over into the next case.
        for (HRAWINPUT handle : handles) {
            RAWINPUT record;
            UINT size = sizeof record;
            Qin_GetRawInputData(handle, RID_INPUT, &record, &size, sizeof(RAWINPUTHEADER));
        }
        // Removing the page-only entry and registering the mouse again restores the state SetUp
        // left, so every case starts from the same registration.
        const RAWINPUTDEVICE removals[] = {{1, 0, RIDEV_PAGEONLY | RIDEV_REMOVE, nullptr},
                                           {1, 2, 0, mWindow}};
        ASSERT_TRUE(Qin_RegisterRawInputDevices(removals, 2, sizeof removals[0]));
    }
    // A hundred thousand frames' registrations, then one removal: the
    // mouse is off, as after a single registration.
    const RAWINPUTDEVICE everyFrame{1, 2, 0, mWindow};
    for (int frame = 0; frame < 100000; ++frame)
        ASSERT_TRUE(Qin_RegisterRawInputDevices(&everyFrame, 1, sizeof everyFrame));
    RawInput_ProcessMouseButton(0, 1);
    // A hundred thousand identical registrations still produce one record per event, not one per
    // registration.
    EXPECT_EQ(Announced().size(), 1u);
    const RAWINPUTDEVICE removal{1, 2, RIDEV_REMOVE, nullptr};
    ASSERT_TRUE(Qin_RegisterRawInputDevices(&removal, 1, sizeof removal));
    RawInput_ProcessMouseButton(0, 0);
    EXPECT_TRUE(Announced().empty());
    // Registers the mouse again, as SetUp did, so TearDown's removal finds a registration to
    // remove.
    ASSERT_TRUE(Qin_RegisterRawInputDevices(&everyFrame, 1, sizeof everyFrame));
}

} // namespace
