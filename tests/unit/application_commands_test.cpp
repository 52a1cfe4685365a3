// The host application's commands: the edit commands' key sequences with
// their hold, the shortcuts that reach them, minimizing and hiding with and
// without full screen.
#include "common/wininput.h"
#include "host/app.h"
#include "host/window.h"
#include "host_test_support.h"
#include "main/applicationCommands.h"
#include "main/applicationHiding.h"
#include "main/display.h"
#include "thread_support.h"
#include "user32/input/keyState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;
// Key stamps each expected message with this handle, so comparisons with the posted messages
// include the target window.
const HWND kGame = FakeHwnd(0xC0);

class ApplicationCommands : public ::testing::Test {
protected:
    // Both key-state globals start at zero, as when the user holds no modifier; the cases then set
    // what the user holds.
    void SetUp() override
    {
        mWindow = &mApp.MakeWindow(64, 48, kGame);
        mApp.layer.rawKeyboard = true;
        gControlKeysState = 0;
        gVirtualKeysState = 0;
    }
    void TearDown() override
    {
        // A test's presenter is gone by now.
        Display_SetDirect3D(nullptr);
        // Undoes any hide a test made, so it does not carry into the next test.
        Application_Unhide();
        gControlKeysState = 0;
        gVirtualKeysState = 0;
    }

    HostAppFixture mApp;
    host::Window* mWindow = nullptr;
};

// Without a held Control, atOnce releases the letter, presses Control and presses the letter.
// afterHold releases both and presses the letter again, so the game sees it held as before.
struct EditCase {
    const char* name;
    void (*command)();
    bool leftControlHeld;
    // What the game and raw input get at once, and after the hold.
    std::vector<PostedMessage> atOnce;
    std::vector<PostedMessage> afterHold;
    Strings rawInput;
};

PostedMessage Key(UINT message, WPARAM vk, DWORD lParam)
{
    return {kGame, message, vk, LPARAM(lParam)};
}

TEST_F(ApplicationCommands, EditCommandsGiveTheGameControlWithTheLetterAfterTheHoldWithoutHoldingTheLoop)
{
    const EditCase cases[] = {
        {"copy",
         ApplicationCommands_Copy,
         false,
         {Key(WM_KEYUP, 'C', 0xC02E0001), Key(WM_KEYDOWN, VK_CONTROL, 0x001D0001), Key(WM_KEYDOWN, 'C', 0x002E0001)},
         {Key(WM_KEYUP, 'C', 0xC02E0001), Key(WM_KEYUP, VK_CONTROL, 0xC01D0001), Key(WM_KEYDOWN, 'C', 0x002E0001)},
         {"key 8 0", "key 59 1", "key 8 1", "key 8 0", "key 59 0", "key 8 1"}},
        {"paste",
         ApplicationCommands_Paste,
         false,
         {Key(WM_KEYUP, 'V', 0xC02F0001), Key(WM_KEYDOWN, VK_CONTROL, 0x001D0001), Key(WM_KEYDOWN, 'V', 0x002F0001)},
         {Key(WM_KEYUP, 'V', 0xC02F0001), Key(WM_KEYUP, VK_CONTROL, 0xC01D0001), Key(WM_KEYDOWN, 'V', 0x002F0001)},
         {"key 9 0", "key 59 1", "key 9 1", "key 9 0", "key 59 0", "key 9 1"}},
        {"cut with the left Control key held: the letter alone",
         ApplicationCommands_Cut,
         true,
         {Key(WM_KEYDOWN, 'X', 0x002D0001)},
         {Key(WM_KEYUP, 'X', 0xC02D0001)},
         {"key 7 1", "key 7 0"}},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        mApp.layer.rawInput.Clear();
        size_t before = mApp.layer.Posted().size();
        // With left Control already held, the command posts only the letter, and the globals must
        // stay as they are throughout.
        std::uint32_t controlKeys = c.leftControlHeld ? kControlKeysLeftControl : 0;
        std::uint32_t virtualKeys = c.leftControlHeld ? MK_CONTROL : 0;
        gControlKeysState = controlKeys;
        gVirtualKeysState = virtualKeys;

        std::uint64_t start = NowMs();
        c.command();
        std::vector<PostedMessage> posted = mApp.layer.Posted();
        // Only messages posted since `before` are compared, so earlier cases' messages do not
        // count.
        EXPECT_EQ(std::vector<PostedMessage>(posted.begin() + long(before), posted.end()), c.atOnce);
        // Asserted so the wait below cannot pass on an empty queue.
        ASSERT_TRUE(ApplicationCommands_HasPendingSteps());
        if (!c.leftControlHeld) {
            // During the hold, the command itself reports left Control down.
            EXPECT_EQ(gControlKeysState.load(), kControlKeysLeftControl);
            EXPECT_EQ(gVirtualKeysState.load(), std::uint32_t(MK_CONTROL));
        }
        // The loop goes on meanwhile: its turns run the rest when it is due.
        ASSERT_TRUE(WaitUntil([] {
            ApplicationCommands_RunDueSteps();
            return !ApplicationCommands_HasPendingSteps();
        }));
        // The hold lasts at least 300 ms, measured from before the command was given.
        EXPECT_GE(NowMs() - start, 300u);
        posted = mApp.layer.Posted();
        std::vector<PostedMessage> expected = c.atOnce;
        expected.insert(expected.end(), c.afterHold.begin(), c.afterHold.end());
        EXPECT_EQ(std::vector<PostedMessage>(posted.begin() + long(before), posted.end()), expected);
        EXPECT_EQ(mApp.layer.rawInput.Entries(), c.rawInput);
        // Control is as the user left it.
        EXPECT_EQ(gControlKeysState.load(), controlKeys);
        EXPECT_EQ(gVirtualKeysState.load(), virtualKeys);
    }
}

TEST_F(ApplicationCommands, ACommandGivenWhileAnothersKeysAreOnTheirWayFollowsThem)
{
    // Paste is given before copy's steps are done; its six messages must follow copy's six rather
    // than mix with them.
    ApplicationCommands_Copy();
    ApplicationCommands_Paste();
    ASSERT_TRUE(WaitUntil([] {
        ApplicationCommands_RunDueSteps();
        return !ApplicationCommands_HasPendingSteps();
    }));
    Strings letters;
    for (const PostedMessage& message : mApp.layer.Posted())
        letters.push_back(std::string(message.message == WM_KEYDOWN ? "down " : "up ") + char(message.wParam));
    // Control shows as "\x11" because the letter list takes char(wParam) of VK_CONTROL.
    EXPECT_EQ(letters, (Strings{"up C", "down \x11", "down C", "up C", "up \x11", "down C", "up V", "down \x11",
                                "down V", "up V", "up \x11", "down V"}));
}

TEST_F(ApplicationCommands, WithoutAKeyWindowTheEditCommandsDoNothing)
{
    // Hiding the only window leaves no key window, so nothing is queued or posted.
    mWindow->Hide();
    ASSERT_EQ(host::App::KeyWindow(), nullptr);
    ApplicationCommands_Copy();
    EXPECT_FALSE(ApplicationCommands_HasPendingSteps());
    EXPECT_TRUE(mApp.layer.Posted().empty());
}

// taken is whether HandleKey consumes the key-down; presenterCalls is what the device records over
// the whole case.
struct ShortcutCase {
    const char* name;
    unsigned short keyCode;
    unsigned modifiers;
    bool repeat;
    bool taken;
    Strings presenterCalls;
};

TEST_F(ApplicationCommands, ShortcutsTakeTheirKeysFromTheWindows)
{
    namespace M = host::ModifierFlag;
    // Command+F and Option+Return toggle full screen, with or without Shift. A repeat is taken
    // without a second toggle. Control with Command+F, Command with Option+Return, and a key with
    // no shortcut are not taken. Control with Command+C is taken as an edit command.
    const ShortcutCase cases[] = {
        {"super f", host::KeyCode::F, M::LeftCommand | M::Command, false, true, {"toggle"}},
        {"alt enter", host::KeyCode::Return, M::LeftOption | M::Option, false, true, {"toggle"}},
        {"held super f does not repeat", host::KeyCode::F, M::RightCommand | M::Command, true, true, {}},
        {"super with shift still counts", host::KeyCode::F, M::Command | M::Shift, false, true, {"toggle"}},
        {"f alone", host::KeyCode::F, 0, false, false, {}},
        {"enter alone", host::KeyCode::Return, 0, false, false, {}},
        {"control super f", host::KeyCode::F, M::Command | M::Control, false, false, {}},
        {"control super c stays an edit command", host::KeyCode::C, M::Command | M::Control, true, true, {}},
        {"alt super c", host::KeyCode::C, M::Command | M::Option, false, false, {}},
        {"alt super enter", host::KeyCode::Return, M::Command | M::Option, false, false, {}},
        {"super a", 0, M::Command, false, false, {}},
    };
    RecordingDevice device;
    // Recording the device's calls shows whether a case toggled; TearDown clears the device, since
    // it lives only in this test.
    Display_SetDirect3D(&device);
    for (const ShortcutCase& c : cases) {
        SCOPED_TRACE(c.name);
        device.calls.Clear();
        host::Event event;
        event.type = host::EventType::KeyDown;
        event.window = mWindow;
        event.keyCode = c.keyCode;
        event.modifierFlags = c.modifiers;
        event.isRepeat = c.repeat;
        EXPECT_EQ(ApplicationCommands_HandleKey(event), c.taken);
        // A command's key goes up as the application's, once; an edit
        // command's letter goes up to the game, which saw it pressed again.
        bool upTaken = c.taken && !c.repeat && c.keyCode != host::KeyCode::C;
        event.type = host::EventType::KeyUp;
        event.isRepeat = false;
        EXPECT_EQ(ApplicationCommands_HandleKey(event), upTaken);
        EXPECT_FALSE(ApplicationCommands_HandleKey(event));
        EXPECT_EQ(device.calls.Entries(), c.presenterCalls);
    }
}

TEST_F(ApplicationCommands, MinimizingPutsAwayTheMainWindowOrInFullScreenHidesTheGame)
{
    RecordingDevice device;
    device.view = &mWindow->ContentView();
    Display_SetDirect3D(&device);

    // Windowed, minimizing only miniaturizes the window: the application is not hidden and the
    // device is not called.
    ApplicationCommands_MinimizeMainWindow();
    EXPECT_TRUE(mWindow->IsMiniaturized());
    EXPECT_FALSE(Application_IsHidden());
    EXPECT_TRUE(device.calls.Entries().empty());
    // Shown again so the full-screen half starts from the same state.
    mWindow->Deminiaturize();

    device.reallyFullscreen = true;
    // In full screen, the same command hides the application and toggles full screen once, and the
    // window ends miniaturized too.
    ApplicationCommands_MinimizeMainWindow();
    EXPECT_TRUE(Application_IsHidden());
    EXPECT_TRUE(mWindow->IsMiniaturized());
    EXPECT_EQ(device.calls.Entries(), Strings{"toggle"});
}

} // namespace
