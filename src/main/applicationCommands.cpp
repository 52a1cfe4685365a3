#include "main/applicationCommands.h"

#include "common/commonWindowsFunctions.h"
#include "common/logging.h"
#include "common/wininput.h"
#include "common/winuser.h"
#include "host/app.h"
#include "host/files.h"
#include "host/window.h"
#include "main/applicationHiding.h"
#include "main/display.h"
#include "main/QinApplication.h"
#include "shell32/shell32.h"
#include "user32/input/keyState.h"
#include "user32/windows/geometry.h"
#include "user32/windows/windowLayerServices.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using host::KeyCode::Comma;
using host::KeyCode::Slash;
namespace Modifier = host::ModifierFlag;
using Clock = std::chrono::steady_clock;

// How long an edit command holds its letter down, as a person would.
constexpr auto kEditKeyHold = std::chrono::milliseconds(300);

// A key as the edit commands post it to the game.
struct PostedKey {
    unsigned short hostKeyCode;
    WPARAM virtualKey;
    LPARAM downLParam;
    LPARAM upLParam;
};

constexpr PostedKey kCopyKey{host::KeyCode::C, 'C', 0x002E0001, LPARAM(0xC02E0001)};
constexpr PostedKey kPasteKey{host::KeyCode::V, 'V', 0x002F0001, LPARAM(0xC02F0001)};
constexpr PostedKey kCutKey{host::KeyCode::X, 'X', 0x002D0001, LPARAM(0xC02D0001)};
constexpr PostedKey kControlKey{host::KeyCode::LeftControl, VK_CONTROL, 0x001D0001, LPARAM(0xC01D0001)};

// The edit commands' key sequences: each command is a step that presses
// its keys and leaves the release, due after the hold, at the front, so a
// command given meanwhile waits for it; each looks at the Control key when
// its turn comes.
struct Step {
    Clock::time_point due;
    std::function<void()> run;
};
std::deque<Step> sSteps;

void Then(std::function<void()> release)
{
    sSteps.push_front({Clock::now() + kEditKeyHold, std::move(release)});
}

// Each key reaches the input paths as if typed, and the game window as
// its key message.
void Press(HWND window, const PostedKey& key)
{
    SimulateKeyCodeDown(key.hostKeyCode);
    WindowLayer().Qin_Internal_PostMessageToWindow(window, WM_KEYDOWN, key.virtualKey, key.downLParam);
}

void Release(HWND window, const PostedKey& key)
{
    SimulateKeyCodeUp(key.hostKeyCode);
    WindowLayer().Qin_Internal_PostMessageToWindow(window, WM_KEYUP, key.virtualKey, key.upLParam);
}

HWND KeyGameWindow()
{
    host::Window* key = host::App::KeyWindow();
    return key ? GetHWNDFromNSView(&key->ContentView()) : nullptr;
}

// With the left Control key already down the letter alone will do.
void PressLetter(HWND window, const PostedKey& letter)
{
    Press(window, letter);
    Then([=] { Release(window, letter); });
}

// The user holds Super with the letter: the letter goes up, Control goes
// down with the letter, and after the hold both go up and the letter is
// reported held again, as the user still holds it.
void PressControlWithLetter(HWND window, const PostedKey& letter)
{
    Release(window, letter);
    gControlKeysState.fetch_or(kControlKeysLeftControl);
    bool controlSetHere = !(gVirtualKeysState.fetch_or(MK_CONTROL) & MK_CONTROL);
    Press(window, kControlKey);
    Press(window, letter);
    Then([=] {
        Release(window, letter);
        gControlKeysState.fetch_and(~kControlKeysLeftControl);
        if (controlSetHere)
            gVirtualKeysState.fetch_and(~std::uint32_t(MK_CONTROL));
        Release(window, kControlKey);
        Press(window, letter);
    });
}

// The game is to see Control with the letter.
void EditCommand(const PostedKey& letter)
{
    HWND window = KeyGameWindow();
    if (!window)
        return;
    sSteps.push_back({Clock::now(), [=] {
                          if (gControlKeysState.load() & kControlKeysLeftControl)
                              PressLetter(window, letter);
                          else
                              PressControlWithLetter(window, letter);
                      }});
    ApplicationCommands_RunDueSteps();
}

struct Shortcut {
    unsigned short keyCode;
    // Command or Option, and no other of Command, Option and Control;
    // the edit commands also come with Control held.
    unsigned modifier;
    // The edit commands report their letter held again, so its release
    // is the game's; the other commands keep their key's release.
    bool editCommand;
    void (*command)();
};

// The keys whose press a command took and whose release is still to come.
std::vector<unsigned short> sKeysTaken;

const Shortcut kShortcuts[] = {
    {host::KeyCode::C, Modifier::Command, true, ApplicationCommands_Copy},
    {host::KeyCode::V, Modifier::Command, true, ApplicationCommands_Paste},
    {host::KeyCode::X, Modifier::Command, true, ApplicationCommands_Cut},
    {host::KeyCode::F, Modifier::Command, false, ApplicationCommands_ToggleFullscreen},
    {host::KeyCode::Return, Modifier::Option, false, ApplicationCommands_ToggleFullscreen},
    {host::KeyCode::M, Modifier::Command, false, ApplicationCommands_MinimizeMainWindow},
    {host::KeyCode::H, Modifier::Command, false,
     [] { Application_IsHidden() ? Application_Unhide() : Application_HideAll(); }},
    {Slash, Modifier::Command, false, ApplicationCommands_OpenGameManual},
    {Comma, Modifier::Command, false, ApplicationCommands_EvaluateSettingsDialog},
};

const char* const kSettingsText =
    "Keys of the game window:\n"
    "  Super+C, Super+V, Super+X: Copy, Paste, Cut\n"
    "  Super+F or Alt+Enter: full screen on and off\n"
    "  Super+M: minimize\n"
    "  Super+H: hide the game, and show it again\n"
    "  Super+/: the game's manual\n"
    "  Super+,: this window";

} // namespace

bool ApplicationCommands_HandleKey(const host::Event& event)
{
    if (event.type == host::EventType::KeyUp) {
        auto taken = std::find(sKeysTaken.begin(), sKeysTaken.end(), event.keyCode);
        if (taken == sKeysTaken.end())
            return false;
        sKeysTaken.erase(taken);
        return true;
    }
    if (event.type != host::EventType::KeyDown)
        return false;
    unsigned held = event.modifierFlags & (Modifier::Command | Modifier::Option | Modifier::Control);
    for (const Shortcut& shortcut : kShortcuts) {
        unsigned extra = shortcut.editCommand ? Modifier::Control : 0;
        if (shortcut.keyCode != event.keyCode || (held & ~extra) != shortcut.modifier)
            continue;
        // Holding the keys does not repeat the command.
        if (event.isRepeat)
            return true;
        if (!shortcut.editCommand)
            sKeysTaken.push_back(event.keyCode);
        shortcut.command();
        return true;
    }
    return false;
}

void ApplicationCommands_RunDueSteps()
{
    Clock::time_point now = Clock::now();
    while (!sSteps.empty() && sSteps.front().due <= now) {
        std::function<void()> run = std::move(sSteps.front().run);
        sSteps.pop_front();
        run();
    }
}

bool ApplicationCommands_HasPendingSteps()
{
    return !sSteps.empty();
}

void ApplicationCommands_Copy()
{
    EditCommand(kCopyKey);
}

void ApplicationCommands_Paste()
{
    EditCommand(kPasteKey);
}

void ApplicationCommands_Cut()
{
    EditCommand(kCutKey);
}

void ApplicationCommands_ToggleFullscreen()
{
    Qin_ToggleFullscreen();
}

void ApplicationCommands_MinimizeMainWindow()
{
    if (Display_ReallyIsFullscreen()) {
        Application_HideAll();
        return;
    }
    host::View* view = Display_GetMainWindowView();
    if (host::Window* window = view ? view->HostWindow() : nullptr)
        window->Miniaturize();
}

void ApplicationCommands_OpenGameManual()
{
    std::string path = Shell_ManualPath();
    if (!host::QueryPath(path.c_str()).exists) {
        Qin_Log(QIN_LOG_WARNING, "The game's manual '%s' is not there to open", path.c_str());
        return;
    }
    Shell_OpenManual();
}

void ApplicationCommands_EvaluateSettingsDialog()
{
    static const char* const kButtons[] = {"OK", "View Manual"};
    int chosen = host::Choose("Grylhold", kSettingsText, kButtons, 2);
    if (chosen < 0) {
        Qin_Log(QIN_LOG_INFO, "The settings window cannot be shown: there is no display");
        return;
    }
    Qin_Log(QIN_LOG_INFO, "The settings window was closed with %s", kButtons[chosen]);
    if (chosen == 1)
        ApplicationCommands_OpenGameManual();
}
