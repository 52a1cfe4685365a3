/*
 * Tests of how host events queued on a test window are dispatched to the runtime's input paths.
 * These are the DirectInput-style receivers with their sequence numbers, the raw input the layer
 * records, the window-level host::Event stream, relative mouse deltas and pointer capture. Events
 * pushed with the Push helpers wait in the queue until DispatchPendingEvents runs. The globals for
 * the receivers, the sequence counter and the exclusive flag are shared state that each test sets
 * before dispatching. Quit handling is checked in child processes, because quitting ends the
 * process, and the rule for an overdue answer to a close request is checked as a pure function.
 */
#include "main/display.h"
#include "common/inputReceivers.h"
#include "common/logging.h"
#include "main/mainThreadServices.h"
#include "host/app.h"
#include "host_test_support.h"
#include "main/QinApplication.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// An event script and what the input paths received from it.
struct InputScript {
    // Shown by SCOPED_TRACE so a failure names its script.
    const char* name;
    std::function<void(const host::Window*)> inject;
    // Expected receiver entries, each prefixed with the sequence number it was given.
    Strings receiverCalls;
    // Expected entries in the layer's raw-input recording, which carry no sequence numbers.
    Strings rawInput;
};

class EventDispatch : public ::testing::Test {
protected:
    // The 64x48 size matters later: the height flips y coordinates and the size fixes the centre
    // at 32,24.
    void SetUp() override { mWindow = &mApp.MakeWindow(64, 48, FakeHwnd(0xC0)); }
    template <size_t N>
    void RunScripts(const InputScript (&scripts)[N], Recording& receiverCalls);

    HostAppFixture mApp;
    host::Window* mWindow = nullptr;
    RecordingKeyboard mKeyboard;
    RecordingMouse mMouse;
};

// Each script from a sequence number of 1; the counter ends one past the
// receiver calls.
template <size_t N>
void EventDispatch::RunScripts(const InputScript (&scripts)[N], Recording& receiverCalls)
{
    // Each script resets the counter to 1 and clears both recordings, so its expectations always
    // start at "1 ...". Each receiver call takes one number, so the counter ends at calls + 1:
    // three calls leave it at 4.
    for (const InputScript& script : scripts) {
        SCOPED_TRACE(script.name);
        gDirectInputSequenceCount = 1;
        receiverCalls.Clear();
        mApp.layer.rawInput.Clear();
        script.inject(mWindow);
        // Nothing reaches a receiver or the raw-input recording until this call drains the queue.
        DispatchPendingEvents();
        EXPECT_EQ(receiverCalls.Entries(), script.receiverCalls);
        EXPECT_EQ(mApp.layer.rawInput.Entries(), script.rawInput);
        EXPECT_EQ(gDirectInputSequenceCount, script.receiverCalls.size() + 1);
    }
}

TEST_F(EventDispatch, MouseScriptsReachRawInputAndTheReceiver)
{
    const InputScript scripts[] = {
        {"plain click",
         [](auto w) { PushButton(w, SDL_BUTTON_LEFT, true); PushButton(w, SDL_BUTTON_LEFT, false); },
         {"1 left down", "2 left up"},
         {"button 0 1", "button 0 0"}},
        {"command-click is the secondary click",
         [](auto w) {
             // Holding left command turns the left click into a secondary click: the receiver sees
             // right down and up, and raw input reports button 1 instead of 0.
             PushKey(w, SDL_SCANCODE_LGUI, true);
             PushButton(w, SDL_BUTTON_LEFT, true);
             PushButton(w, SDL_BUTTON_LEFT, false);
             PushKey(w, SDL_SCANCODE_LGUI, false);
         },
         {"1 right down", "2 right up"},
         {"button 1 1", "button 1 0"}},
        {"command-click while the right button is held sends nothing",
         [](auto w) {
             // The right button is already down, so the command-click's left presses add nothing;
             // only the real right button's down and up are reported.
             PushButton(w, SDL_BUTTON_RIGHT, true);
             PushKey(w, SDL_SCANCODE_RGUI, true);
             PushButton(w, SDL_BUTTON_LEFT, true);
             PushButton(w, SDL_BUTTON_LEFT, false);
             PushKey(w, SDL_SCANCODE_RGUI, false);
             PushButton(w, SDL_BUTTON_RIGHT, false);
         },
         {"1 right down", "2 right up"},
         {"button 1 1", "button 1 0"}},
        {"the release ending a command-click keeps a held right button down",
         [](auto w) {
             // Though both a command-click and a real right press happen, only one right down and
             // one right up are reported in all.
             PushKey(w, SDL_SCANCODE_LGUI, true);
             PushButton(w, SDL_BUTTON_LEFT, true);
             PushButton(w, SDL_BUTTON_RIGHT, true);
             PushButton(w, SDL_BUTTON_LEFT, false);
             PushButton(w, SDL_BUTTON_RIGHT, false);
             PushKey(w, SDL_SCANCODE_LGUI, false);
         },
         {"1 right down", "2 right up"},
         {"button 1 1", "button 1 0"}},
        {"other buttons",
         [](auto w) {
             // Middle and X1 both reach the receiver as "other", while raw input numbers them 2
             // and 3; the middle button is never released, so it has no up.
             PushButton(w, SDL_BUTTON_MIDDLE, true);
             PushButton(w, SDL_BUTTON_X1, true);
             PushButton(w, SDL_BUTTON_X1, false);
         },
         {"1 other down", "2 other down", "3 other up"},
         {"button 2 1", "button 3 1", "button 3 0"}},
        {"wheel: 0.1 host units a notch, 120 Windows units",
         [](auto w) { PushWheel(w, 1.0f); PushWheel(w, -3.0f); PushWheel(w, 10.0f); },
         {"1 wheel 120", "2 wheel -360", "3 wheel 1200"},
         {"wheel 120", "wheel -360", "wheel 1200"}},
        {"motion",
         [](auto w) { PushMotion(w, 5, 5, 1, 0); PushMotion(w, 6, 5, 1, 0); },
         {"1 moved", "2 moved"},
         {"moved", "moved"}},
    };
    // Raw mouse input is turned on so the layer records it alongside the receiver's calls.
    mApp.layer.rawMouse = true;
    gMouseEventReceiver = &mMouse;
    RunScripts(scripts, mMouse.calls);
}

TEST_F(EventDispatch, KeyScriptsFollowTheModifierRules)
{
    const InputScript scripts[] = {
        {"keys by host key code, repeats included",
         [](auto w) {
             // SDL_SCANCODE_A maps to key code 0 and F1 to 122; the repeated press (third argument
             // true) is still delivered as a down.
             PushKey(w, SDL_SCANCODE_A, true);
             PushKey(w, SDL_SCANCODE_A, true, true);
             PushKey(w, SDL_SCANCODE_A, false);
             PushKey(w, SDL_SCANCODE_F1, true);
         },
         {"1 down 0", "2 down 0", "3 up 0", "4 down 122"},
         {"key 0 1", "key 0 1", "key 0 0", "key 122 1"}},
        {"modifier keys go down and up like keys",
         [](auto w) {
             // Left shift maps to 56, right control to 62 and right option/alt to 61, each
             // reported as plain downs and ups.
             PushKey(w, SDL_SCANCODE_LSHIFT, true);
             PushKey(w, SDL_SCANCODE_RCTRL, true);
             PushKey(w, SDL_SCANCODE_RCTRL, false);
             PushKey(w, SDL_SCANCODE_LSHIFT, false);
             PushKey(w, SDL_SCANCODE_RALT, true);
         },
         {"1 down 56", "2 down 62", "3 up 62", "4 up 56", "5 down 61"},
         {"key 56 1", "key 62 1", "key 62 0", "key 56 0", "key 61 1"}},
        {"caps lock changes on each press",
         [](auto w) {
             // Caps lock is reported by its changes: the first press gives the down, the release
             // gives nothing, and the second press gives the up.
             PushKey(w, SDL_SCANCODE_CAPSLOCK, true);
             PushKey(w, SDL_SCANCODE_CAPSLOCK, false);
             PushKey(w, SDL_SCANCODE_CAPSLOCK, true);
         },
         {"1 down 57", "2 up 57"},
         {"key 57 1", "key 57 0"}},
        {"the function key releases held function keys, numbered by the receiver",
         [](auto w) {
             // Pressing and releasing the function key each make the receiver release F1 and F2,
             // which take four sequence numbers; raw input records two releases, and B then
             // arrives as key 11 with number 5.
             PushKey(w, SDL_SCANCODE_MODE, true);
             PushKey(w, SDL_SCANCODE_MODE, false);
             PushKey(w, SDL_SCANCODE_B, true);
         },
         {"1 release F1", "2 release F2", "3 release F1", "4 release F2", "5 down 11"},
         {"release function keys", "release function keys", "key 11 1"}},
        {"not while right command holds the function key's bit",
         [](auto w) {
             // With right command held, the function key's press and release send nothing; only
             // right command itself (54) is reported.
             PushKey(w, SDL_SCANCODE_RGUI, true);
             PushKey(w, SDL_SCANCODE_MODE, true);
             PushKey(w, SDL_SCANCODE_MODE, false);
             PushKey(w, SDL_SCANCODE_RGUI, false);
         },
         {"1 down 54", "2 up 54"},
         {"key 54 1", "key 54 0"}},
    };
    mApp.layer.rawKeyboard = true;
    gKeyboardEventReceiver = &mKeyboard;
    RunScripts(scripts, mKeyboard.calls);
}

TEST_F(EventDispatch, SequenceNumbersCountOnlyEventsThatReachedAReceiver)
{
    // No mouse receiver is set, so motion, wheel and button events take no number. C maps to 8 and
    // left control to 59, and the counter starts at 40, so it ends at 44 after four keyboard
    // calls.
    gKeyboardEventReceiver = &mKeyboard;
    gDirectInputSequenceCount = 40;
    PushMotion(mWindow, 1, 1, 1, 1);
    PushKey(mWindow, SDL_SCANCODE_C, true);
    PushWheel(mWindow, 1.0f);
    PushButton(mWindow, SDL_BUTTON_LEFT, true);
    PushKey(mWindow, SDL_SCANCODE_C, false);
    DispatchPendingEvents();
    // Simulated key codes reach the receiver directly, without another dispatch.
    SimulateKeyCodeDown(host::KeyCode::LeftControl);
    SimulateKeyCodeUp(host::KeyCode::LeftControl);
    EXPECT_EQ(mKeyboard.calls.Entries(), (Strings{"40 down 8", "41 up 8", "42 down 59", "43 up 59"}));
    EXPECT_EQ(gDirectInputSequenceCount, 44u);
}

TEST_F(EventDispatch, EveryEventReachesTheWindowViewInTheRuntimesTerms)
{
    // No receiver and no raw input: the command-click only changes state,
    // and the window layer still sees every event.
    PushKey(mWindow, SDL_SCANCODE_LSHIFT, true);
    // Seven pushes give exactly seven window events, in order.
    PushKey(mWindow, SDL_SCANCODE_LGUI, true);
    PushButton(mWindow, SDL_BUTTON_LEFT, true, 10, 8);
    PushMotion(mWindow, 12, 10, 2, 2);
    PushButton(mWindow, SDL_BUTTON_LEFT, false, 12, 10);
    PushKey(mWindow, SDL_SCANCODE_ESCAPE, true);
    PushWindowEvent(mWindow, SDL_WINDOWEVENT_MOVED, 200, 100);
    DispatchPendingEvents();

    std::vector<host::Event> events = mApp.responder.Events();
    ASSERT_EQ(events.size(), 7u);
    using host::EventType;
    using namespace host::ModifierFlag;
    EXPECT_EQ(events[0].type, EventType::FlagsChanged);
    EXPECT_EQ(events[0].keyCode, host::KeyCode::LeftShift);
    // Each modifier sets both its side-specific flag and the general flag.
    EXPECT_EQ(events[0].modifierFlags, LeftShift | Shift);
    EXPECT_EQ(events[1].modifierFlags, LeftShift | Shift | LeftCommand | Command);
    EXPECT_EQ(events[2].type, EventType::LeftMouseDown);
    EXPECT_EQ(events[2].modifierFlags & Command, Command);
    // The origin is at the bottom left of the 48-pixel-high view.
    EXPECT_EQ(events[2].location.x, 10);
    // The view's origin is at the bottom left, so a click at host y 8 in the 48-high view lands at
    // 48 - 8 = 40.
    EXPECT_EQ(events[2].location.y, 40);
    EXPECT_EQ(events[3].type, EventType::LeftMouseDragged);
    EXPECT_EQ(events[3].deltaY, 2); // downwards, as the pointer moved
    EXPECT_EQ(events[4].type, EventType::LeftMouseUp);
    EXPECT_EQ(events[5].type, EventType::KeyDown);
    EXPECT_EQ(events[5].keyCode, host::KeyCode::Escape);
    EXPECT_EQ(events[6].type, EventType::WindowMoved);
    host::Rect screen = host::MainScreenFrame();
    EXPECT_EQ(events[6].frame.origin.x, 200);
    // The host puts the window 100 down from the top of the screen, while the runtime's frame
    // measures from the bottom: screen height - 100 - the window's 48.
    EXPECT_EQ(events[6].frame.origin.y, screen.Height() - 100 - 48);
    EXPECT_EQ(events[6].frame.size.width, 64);
    for (const host::Event& event : events)
        EXPECT_EQ(event.window, mWindow);
}

TEST_F(EventDispatch, RelativeMotionDropsTheFirstEventOfAReversal)
{
    // The slot must be given back at the end so other tests see no registered reader.
    int slot = Display_RegisterForMouseDelta();
    ASSERT_GE(slot, 0);
    struct Step {
        int dx, dy;
        int expectedX, expectedY;
    } steps[] = {{5, 0, 5, 0}, {5, 0, 5, 0}, {-3, 0, 0, 0}, {-3, 0, -3, 0}, {0, 2, 0, 2}, {0, 2, 0, 2}};
    for (const Step& step : steps) {
        PushMotion(mWindow, 20, 20, step.dx, step.dy);
        DispatchPendingEvents();
        // 99 is a sentinel that no expected delta uses, so a read that wrote nothing would fail.
        int dx = 99, dy = 99;
        {
            // The last delta is read under the input receivers' lock.
            std::lock_guard<host::LightMutex> guard(InputReceivers_Lock());
            Display_GetLastMouseDelta(slot, &dx, &dy);
        }
        EXPECT_EQ(dx, step.expectedX) << "after " << step.dx << "," << step.dy;
        EXPECT_EQ(dy, step.expectedY) << "after " << step.dx << "," << step.dy;
    }
    Display_UnregisterForMouseDelta(slot);
}

TEST_F(EventDispatch, ACapturedMouseIsHeldAtTheWindowCentre)
{
    struct Case {
        const char* name;
        bool rawMouse;
        bool receiver;
        bool exclusive;
        bool held;
    } cases[] = {
        {"shared DirectInput mouse", false, true, false, false},
        {"exclusive DirectInput mouse", false, true, true, true},
        {"raw input", true, false, false, true},
        {"exclusive flag without a receiver", false, false, true, false},
    };
    // The centre of the 64x48 window.
    host::Point centre{32, 24};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With nothing capturing, the pointer is warped to 3,3 first, so each case starts away
        // from the centre.
        mApp.layer.rawMouse = false;
        gMouseEventReceiver = nullptr;
        SDL_WarpMouseInWindow(SDL_GetWindowFromID(mWindow->HostId()), 3, 3);
        DispatchPendingEvents();
        mApp.layer.rawMouse = c.rawMouse;
        gMouseEventReceiver = c.receiver ? &mMouse : nullptr;
        gDirectInputMouseExclusive = c.exclusive;
        mMouse.calls.Clear();
        for (int step = 0; step < 3; ++step) {
            // Motion to (40 + step, 10) lies off centre; only a captured pointer is warped back to
            // 32,24 after it.
            PushMotion(mWindow, 40 + step, 10, 4, 1);
            DispatchPendingEvents();
            host::Point pointer = mWindow->PointerLocation();
            bool atCentre = pointer.x == centre.x && pointer.y == centre.y;
            EXPECT_EQ(atCentre, c.held) << "step " << step;
        }
        // The host's report of our own warp is no motion of the user's.
        if (c.receiver) {
            // Three user motions give exactly three receiver calls.
            EXPECT_EQ(mMouse.calls.Entries().size(), 3u);
        }
    }
}

TEST(EventDispatchWithoutWindows, ACapturedMouseWithoutAWindowIsLogged)
{
    HostAppFixture app;
    // The level is lowered to warnings so the message is written, and it is restored afterwards.
    int previous = Qin_SetLogLevel(QIN_LOG_WARNING);
    RecordingMouse mouse;
    gMouseEventReceiver = &mouse;
    gDirectInputMouseExclusive = 1;
    // A motion with no window: the receiver still gets it, but the pointer cannot be locked.
    PushMotion(nullptr, 5, 5, 1, 1);
    DispatchPendingEvents();
    Qin_SetLogLevel(previous);
    EXPECT_EQ(mouse.calls.Entries(), Strings{"1 moved"});
    // The log lies under XDG_DATA_HOME.
    std::string log = ReadFile(std::string(getenv("XDG_DATA_HOME")) + "/Grylhold/Logs/qin.txt");
    EXPECT_NE(log.find("[W]: No main window, no key window, can't lock mouse!"), std::string::npos) << log;
}

// Quitting ends the process, so each case runs in a child process.
class Quitting : public ::testing::Test {
protected:
    // The fast style forks the child straight from this point of the test.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }

    ScopedDataFolder mData;
};

TEST_F(Quitting, TheFirstQuitAsksTheGameWindowAndASecondEndsTheProcess)
{
    // The first quit must post WM_CLOSE to the game window; the second must end the process with 0
    // before "still running" prints, and the "$" anchors "asked the game" as the last output.
    EXPECT_EXIT(
        {
            HostAppFixture app(HostAppFixture::DataFolder::Inherited);
            app.MakeWindow(64, 48, FakeHwnd(0xC0));
            PushQuit();
            DispatchPendingEvents();
            if (app.layer.Posted() == std::vector<PostedMessage>{{FakeHwnd(0xC0), WM_CLOSE, 0, 0}})
                fprintf(stderr, "asked the game\n");
            PushQuit();
            DispatchPendingEvents();
            fprintf(stderr, "still running\n");
        },
        ::testing::ExitedWithCode(0), "asked the game\n$");
}

TEST_F(Quitting, ClosingAGameWindowAsksThatWindow)
{
    // The close goes to the window that was closed (0xD0), not to the first window; _Exit(3) sets
    // this exit apart from the quit path's 0.
    EXPECT_EXIT(
        {
            HostAppFixture app(HostAppFixture::DataFolder::Inherited);
            app.MakeWindow(64, 48, FakeHwnd(0xC0));
            host::Window& other = app.MakeWindow(32, 32, FakeHwnd(0xD0));
            PushWindowEvent(&other, SDL_WINDOWEVENT_CLOSE);
            DispatchPendingEvents();
            if (app.layer.Posted() == std::vector<PostedMessage>{{FakeHwnd(0xD0), WM_CLOSE, 0, 0}})
                fprintf(stderr, "asked the closed window\n");
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(3), "asked the closed window\n$");
}

// The request leaves the loop running (work posted to it still runs), and
// the answer timer, not the loop, ends the process: status 0 and its line.
TEST_F(Quitting, AGameThatDoesNotEndInTimeIsEnded)
{
    // With an answer time of 300 ms and a bound of 30 s, the game never answers. The posted task's
    // line must be the last output, which shows that the loop ran and never returned.
    EXPECT_EXIT(
        {
            HostAppFixture app(HostAppFixture::DataFolder::Inherited);
            app.MakeWindow(64, 48, FakeHwnd(0xC0));
            Application_RequestQuit(FakeHwnd(0xC0), {std::chrono::milliseconds(300), std::chrono::seconds(30)});
            host::MainThread::Post([] { fprintf(stderr, "the loop ran after the request\n"); });
            MainThread_RunLoop();
            fprintf(stderr, "the loop returned\n");
        },
        ::testing::ExitedWithCode(0), "the loop ran after the request\n$");
    // The log is read in the parent once the child has ended.
    EXPECT_NE(ReadFile(mData.LogPath()).find("Quitting: the game did not end in time"), std::string::npos);
}

TEST_F(Quitting, WithoutAGameWindowQuitEndsAtOnce)
{
    // With no game window, nobody is asked: the process exits with 0 and prints nothing.
    EXPECT_EXIT(
        {
            HostAppFixture app(HostAppFixture::DataFolder::Inherited);
            PushQuit();
            DispatchPendingEvents();
            fprintf(stderr, "still running\n");
        },
        ::testing::ExitedWithCode(0), "^$");
}

// The answer time runs from the game's taking of the request. Until then
// a game taking the messages queued before it is busy, not stuck, as long
// as it goes on taking them and the bound has not passed; one that takes
// nothing for the answer time hangs. The answer time leaves out the game's
// waits for the main thread; the bound does not, so a game whose threads
// keep waiting for it is still ended by one close.
TEST(QuitAnswerTime, CountsFromTheRequestOrTheLastMessageTakenUpToTheBound)
{
    using namespace std::chrono_literals;
    using Unwaited = host::UnwaitedClock::duration;
    using Monotonic = std::chrono::steady_clock::duration;
    // The posted moment sits at arbitrary points of both clocks; only the differences from it
    // matter.
    const QuitMoment posted{host::UnwaitedClock::time_point{} + 1h, std::chrono::steady_clock::time_point{} + 2h};
    // An answer time of 5 s and a bound of 30 s.
    const QuitAnswerTimes times{5s, 30s};
    // Messages were taken, the last at posted + last, but not the close request itself.
    auto taken = [&](Unwaited last) { return CloseRequestProgress{true, posted.unwaited + last, false, {}}; };
    // The close request itself was taken at posted + close.
    auto closed = [&](Unwaited last, Unwaited close) {
        return CloseRequestProgress{true, posted.unwaited + last, true, posted.unwaited + close};
    };
    struct Case {
        const char* name;
        CloseRequestProgress progress;
        Unwaited sincePost;
        // Past `sincePost` by the game's waits for the main thread.
        Monotonic waited;
        bool overdue;
    };
    // Worked cases: after taken(1s), 5 s since posting is 4 s since the last message and not
    // overdue, while 6 s makes 5 s and is. taken(2s) with 27 s waited reaches 29 s of the
    // monotonic clock, under the bound; 28 s reaches 30 s. After closed(0s, 0s), 1 s plus 33 s
    // waited is 34 s; 34 s waited makes 35 s and is overdue.
    const Case cases[] = {
        {"nothing taken, within the time", {}, 4s, 0s, false},
        {"nothing taken, the time used up", {}, 5s, 0s, true},
        {"nothing taken while waiting for the main thread", {}, 4s, 20s, false},
        {"taking earlier messages, the last just now", taken(19s), 20s, 0s, false},
        {"one earlier message taken, then a hang within the time", taken(1s), 5s, 0s, false},
        {"one earlier message taken, then a hang past the time", taken(1s), 6s, 0s, true},
        {"taking only other messages, just before the bound", taken(29s), 29s, 0s, false},
        {"taking only other messages, at the bound", taken(30s), 30s, 0s, true},
        {"taking only other messages while waiting for the main thread, just before the bound", taken(2s), 2s,
         27s, false},
        {"taking only other messages while waiting for the main thread, at the bound", taken(2s), 2s, 28s, true},
        {"the request taken late, within the time since", closed(30s, 30s), 34s, 0s, false},
        {"the request taken late, past the bound and the time since", closed(30s, 30s), 35s, 0s, true},
        {"the request taken at once, within the time", closed(0s, 0s), 4s, 0s, false},
        {"the request taken at once, the time used up", closed(0s, 0s), 5s, 0s, true},
        {"the request taken, then waiting for the main thread up to the bound and the time", closed(0s, 0s), 1s,
         33s, false},
        {"the request taken, then waiting for the main thread past the bound and the time", closed(0s, 0s), 1s,
         34s, true},
        {"the window destroyed unread, within the time since", {false, {}, true, posted.unwaited + 10s}, 12s, 0s,
         false},
    };
    for (const Case& c : cases) {
        // The unwaited clock leaves out the game's waits for the main thread, so only the
        // monotonic clock adds them.
        const QuitMoment now{posted.unwaited + c.sincePost, posted.monotonic + c.sincePost + c.waited};
        EXPECT_EQ(Application_QuitAnswerOverdue(c.progress, posted, times, now), c.overdue) << c.name;
    }
}

} // namespace
