// The test driver: when QIN_TEST_SCRIPT names a script, the main loop's
// idle turns play it, one line at a time, as a person at the machine
// would: input goes in through SDL's own queue (so the real path from SDL
// event to Windows message runs), and what the screen shows is written
// into the folder QIN_TEST_OUTPUT names. Without QIN_TEST_SCRIPT nothing
// here reads or writes anything.
//
// Script lines (blank lines and lines starting with # are skipped):
//   key-down SCANCODE [repeat]   SDL scancode, by number or by SDL's name
//   key-up SCANCODE
//   text TEXT                    text input (the rest of the line); right
//                                after a key-down it is queued with it, as
//                                hosts queue a key and its text together
//   expose | minimize | restore  window events for the target window
//   motion X Y [DX DY]           pointer in the target window, from its top left
//   warp X Y                     puts the pointer there in the target window,
//                                as the runtime's own warps do (no motion event)
//   button-down BUTTON X Y [CLICKS]   SDL button number (1 left, 2 middle, 3 right)
//   button-up BUTTON X Y [CLICKS]
//   wheel DY [DX]                notches
//   move X Y                     the target window's content to a screen position
//   resize WIDTH HEIGHT          the target window's content size
//   focus | unfocus | close      window events for the target window
//   quit                         the application's quit request
//   wait-window TITLE            until a visible window or a panel has that
//                                title; it becomes the target of the commands
//                                above (keys, clicks and close for a panel)
//   wait-title TITLE             until the target window has that title
//   wait-ms N
//   capture NAME                 NAME.pam: the target view's last presented
//                                frame (RGBA), once no redisplay is pending,
//                                or the target panel's picture
//   record-window TITLE          a line in records.txt: frame (title bar
//                                included, screen coordinates from the top
//                                left), visibility, keyboard, title; for a
//                                panel its title, visibility, buttons and
//                                text
//   record-pointer               a line in records.txt: cursor shown,
//                                relative mode, position on the screen
//   record-screen-saver          a line in records.txt: whether the host
//                                lets the screen saver start ("on") or not
//   record-cursor NAME           the cursor set last: NAME.pam (its RGBA
//                                picture) and a line in records.txt with
//                                its size, hot spot, whether it shows and
//                                whether the host made a cursor of it
//   wait-cursor-change NAME      until another picture is set as the
//                                cursor, then record-cursor NAME
//   pad-attach ID VENDOR PRODUCT AXES BUTTONS HATS NAME [controller]
//                                plugs in a virtual pad, called ID in the
//                                lines below; with "controller" SDL knows it
//                                as a game controller mapped in SDL's order
//                                (buttons A B X Y Back Guide Start, the stick
//                                clicks, the shoulders, then the directions
//                                unless the pad has a hat, which gives them;
//                                axes left X and Y, right X and Y, the left
//                                and right trigger)
//   pad-axis ID AXIS VALUE       -32768 to 32767
//   pad-button ID BUTTON 0|1
//   pad-hat ID HAT DIRECTION     0 up, 1 up and right ... 7 up and left,
//                                8 centred
//   pad-detach ID                unplugs the pad
// Pad values reach the runtime through SDL's joystick update and events,
// as a real pad's do.
//   clipboard-set TEXT           puts TEXT (the rest of the line) on the
//                                host's clipboard, as another program would
//   record-clipboard             a line in records.txt: the host
//                                clipboard's text
//   record-clipboard-reads       a line in records.txt: how many times the
//                                runtime has read the host's clipboard
//   wait-turns N                 until N more idle turns of the loop ran
//   slow-window-close MS         from now on the main thread works MS ms
//                                more on every host window it closes, as
//                                its own work for a window may take that
//                                long on a slow machine
// A wait longer than two minutes (only a guard against hangs: a game
// starting under the emulator on a loaded machine can take half a
// minute), an unknown command, a failed capture or a panel still open
// when the script has ended ends the run with status 70 and a line on
// the console.
#include "host/app.h"
#include "host/cursor.h"
#include "host/pasteboard.h"
#include "host/process.h"
#include "host/sdl_internal.h"
#include "host/window.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace host {
namespace {

constexpr Uint32 kWaitLimitMs = 120000;
constexpr int kFailureStatus = 70;

struct Driver {
    bool active = false;
    std::vector<std::string> lines;
    size_t next = 0;
    std::string output;
    Uint32 waitStart = 0;
    bool waiting = false;
    Uint32 targetId = 0;
    unsigned cursorSerial = 0;
    // The script's pads, opened for setting their values.
    std::map<std::string, SDL_Joystick*> pads;
    unsigned long turns = 0;
    unsigned long turnsAtWaitStart = 0;
    Uint32 windowCloseMs = 0;
};

Driver gDriver;

[[noreturn]] void Fail(const std::string& why)
{
    std::string text = "test driver: " + why;
    Process::Console(text.c_str());
    std::ofstream log(gDriver.output + "/driver.log", std::ios::app);
    log << text << '\n';
    log.close();
    Process::Exit(kFailureStatus, true);
}

Window* FindWindowTitled(const std::string& title, bool visibleOnly)
{
    for (Window* window : Window::FrontToBack())
        if (window->Title() == title && (!visibleOnly || window->IsVisible()))
            return window;
    return nullptr;
}

Window* Target()
{
    if (gDriver.targetId)
        if (Window* window = Window::FromHostId(gDriver.targetId))
            return window;
    if (Window* key = WindowList_Key())
        return key;
    return WindowList_Front();
}

Uint32 TargetId()
{
    if (Panel_IsOpen(gDriver.targetId))
        return gDriver.targetId;
    Window* window = Target();
    return window ? window->HostId() : 0;
}

void Push(SDL_Event& event)
{
    if (SDL_PushEvent(&event) != 1)
        Fail(std::string("SDL refused an event: ") + SDL_GetError());
}

SDL_Scancode ScancodeOf(const std::string& word)
{
    char* end = nullptr;
    long number = std::strtol(word.c_str(), &end, 10);
    if (end && *end == '\0' && number > 0 && number < SDL_NUM_SCANCODES)
        return SDL_Scancode(number);
    SDL_Scancode named = SDL_GetScancodeFromName(word.c_str());
    if (named == SDL_SCANCODE_UNKNOWN)
        Fail("no key called '" + word + "'");
    return named;
}

// The rest of the line after the command word.
std::string Rest(const std::string& line, const std::string& command)
{
    std::string rest = line.substr(command.size());
    size_t start = rest.find_first_not_of(' ');
    return start == std::string::npos ? "" : rest.substr(start);
}

void WriteRecord(const std::string& line)
{
    std::ofstream records(gDriver.output + "/records.txt", std::ios::app);
    records << line << '\n';
}

void WritePam(const std::string& name, int width, int height, const std::vector<std::uint8_t>& rgba)
{
    std::ofstream file(gDriver.output + "/" + name + ".pam", std::ios::binary);
    file << "P7\nWIDTH " << width << "\nHEIGHT " << height << "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    file.write(reinterpret_cast<const char*>(rgba.data()), std::streamsize(rgba.size()));
    if (!file)
        Fail("the picture " + name + " could not be written");
}

bool Capture(const std::string& name)
{
    PixelImage frame;
    if (!Panel_Capture(gDriver.targetId, &frame)) {
        if (View::AnyViewNeedsDisplay())
            return false;
        Window* window = Target();
        if (!window)
            Fail("capture " + name + ": there is no window");
        frame = window->ContentView().LastPresentedFrame();
    }
    if (frame.width <= 0 || frame.height <= 0)
        Fail("capture " + name + ": nothing was presented in the view");
    WritePam(name, frame.width, frame.height, frame.rgba);
    return true;
}

void RecordWindow(const std::string& title)
{
    Window* window = FindWindowTitled(title, false);
    if (!window && Panel_FindTitled(title)) {
        WriteRecord("window " + Panel_Describe(Panel_FindTitled(title)));
        return;
    }
    if (!window) {
        WriteRecord("window " + title + " absent");
        return;
    }
    Rect frame = window->Frame();
    double screenHeight = MainScreenFrame().Height();
    char line[256];
    std::snprintf(line, sizeof line, " frame %d %d %d %d visible %d key %d", int(frame.Left()),
                  int(screenHeight - frame.Bottom() - frame.Height()), int(frame.Width()), int(frame.Height()),
                  window->IsVisible() ? 1 : 0, window->IsKey() ? 1 : 0);
    WriteRecord("window " + window->Title() + line);
}

void RecordPointer()
{
    Point pointer = GlobalPointerLocation();
    char line[160];
    std::snprintf(line, sizeof line, "pointer shown %d relative %d position %d %d",
                  SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE ? 1 : 0, SDL_GetRelativeMouseMode() ? 1 : 0,
                  int(pointer.x), int(MainScreenFrame().Height() - pointer.y));
    WriteRecord(line);
}

void RecordCursor(const std::string& name)
{
    CursorObservation cursor = Cursor::LastSet();
    bool shown = SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE;
    if (!cursor.any) {
        WriteRecord("cursor " + name + " none shown " + (shown ? "1" : "0"));
        return;
    }
    static const char* const kShapes[] = {"arrow", "ibeam", "crosshair", "hand", "resize-up-down",
                                          "resize-left-right"};
    if (cursor.standard) {
        WriteRecord("cursor " + name + " standard " + kShapes[int(cursor.shape)] + " shown " + (shown ? "1" : "0"));
        return;
    }
    WritePam(name, cursor.width, cursor.height, cursor.rgba);
    char line[160];
    std::snprintf(line, sizeof line, " size %d %d hot %d %d shown %d made %d", cursor.width, cursor.height,
                  cursor.hotX, cursor.hotY, shown ? 1 : 0, cursor.made ? 1 : 0);
    WriteRecord("cursor " + name + line);
}

void PushWindowEvent(SDL_WindowEventID change, int data1 = 0, int data2 = 0)
{
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = TargetId();
    event.window.event = change;
    event.window.data1 = data1;
    event.window.data2 = data2;
    Push(event);
}

// Whether a wait is over; a wait past its limit fails the run.
bool WaitOver(bool done, const std::string& line)
{
    if (done) {
        gDriver.waiting = false;
        return true;
    }
    if (!gDriver.waiting) {
        gDriver.waiting = true;
        gDriver.waitStart = SDL_GetTicks();
    } else if (SDL_GetTicks() - gDriver.waitStart > kWaitLimitMs) {
        Fail("waited more than " + std::to_string(kWaitLimitMs / 1000) + " s: " + line);
    }
    return false;
}

enum class Step { Done, Pushed, Blocked };

SDL_Joystick* PadNamed(const std::string& id, const std::string& line)
{
    auto found = gDriver.pads.find(id);
    if (found == gDriver.pads.end())
        Fail(line + ": no pad called '" + id + "'");
    return found->second;
}

// SDL's standard order; the directions come from the first hat when there
// is one.
std::string ControllerMapping(SDL_JoystickGUID guid, const std::string& name, int axes, int buttons, int hats)
{
    static const char* const kButtons[] = {"a",         "b",          "x",           "y",
                                           "back",      "guide",      "start",       "leftstick",
                                           "rightstick", "leftshoulder", "rightshoulder", "dpup",
                                           "dpdown",    "dpleft",     "dpright"};
    static const char* const kAxes[] = {"leftx", "lefty", "rightx", "righty", "lefttrigger", "righttrigger"};
    char text[33] = {};
    SDL_JoystickGetGUIDString(guid, text, sizeof text);
    std::string mapping = std::string(text) + "," + name + ",";
    int named = hats > 0 ? 11 : 15;
    for (int i = 0; i < buttons && i < named; ++i)
        mapping += std::string(kButtons[i]) + ":b" + std::to_string(i) + ",";
    if (hats > 0)
        mapping += "dpup:h0.1,dpright:h0.2,dpdown:h0.4,dpleft:h0.8,";
    // Triggers rest at 0: only the positive half of their axis moves them.
    for (int i = 0; i < axes && i < 6; ++i)
        mapping += std::string(kAxes[i]) + (i >= 4 ? ":+a" : ":a") + std::to_string(i) + ",";
    return mapping;
}

void AttachPad(const std::string& line, std::istringstream& words)
{
    std::string id, vendorWord, productWord, rest;
    int axes = -1, buttons = -1, hats = -1;
    words >> id >> vendorWord >> productWord >> axes >> buttons >> hats >> std::ws;
    unsigned long vendor = std::strtoul(vendorWord.c_str(), nullptr, 0);
    unsigned long product = std::strtoul(productWord.c_str(), nullptr, 0);
    std::getline(words, rest);
    const std::string kControllerWord = " controller";
    bool controller = rest.size() > kControllerWord.size() &&
                      rest.compare(rest.size() - kControllerWord.size(), kControllerWord.size(), kControllerWord) == 0;
    std::string name = controller ? rest.substr(0, rest.size() - kControllerWord.size()) : rest;
    if (id.empty() || name.empty() || axes < 0 || buttons < 0 || hats < 0)
        Fail("pad-attach needs ID VENDOR PRODUCT AXES BUTTONS HATS NAME: " + line);
    if (gDriver.pads.count(id))
        Fail(line + ": pad '" + id + "' is plugged in already");
    Hid_Start();
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = Uint16(controller ? SDL_JOYSTICK_TYPE_GAMECONTROLLER : SDL_JOYSTICK_TYPE_UNKNOWN);
    desc.naxes = Uint16(axes);
    desc.nbuttons = Uint16(buttons);
    desc.nhats = Uint16(hats);
    desc.vendor_id = Uint16(vendor);
    desc.product_id = Uint16(product);
    desc.name = name.c_str();
    int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index < 0)
        Fail(line + ": " + SDL_GetError());
    if (controller) {
        std::string mapping = ControllerMapping(SDL_JoystickGetDeviceGUID(index), name, axes, buttons, hats);
        if (SDL_GameControllerAddMapping(mapping.c_str()) < 0)
            Fail(line + ": " + SDL_GetError());
    }
    SDL_Joystick* joystick = SDL_JoystickOpen(index);
    if (!joystick)
        Fail(line + ": " + SDL_GetError());
    gDriver.pads[id] = joystick;
}

void DetachPad(const std::string& line, const std::string& id)
{
    SDL_Joystick* joystick = PadNamed(id, line);
    SDL_JoystickID instance = SDL_JoystickInstanceID(joystick);
    for (int index = 0, count = SDL_NumJoysticks(); index < count; ++index)
        if (SDL_JoystickGetDeviceInstanceID(index) == instance && SDL_JoystickDetachVirtual(index) != 0)
            Fail(line + ": " + SDL_GetError());
    SDL_JoystickClose(joystick);
    gDriver.pads.erase(id);
}

// Script directions to SDL's hat bits.
Uint8 HatBits(int direction)
{
    static constexpr Uint8 kBits[] = {SDL_HAT_UP,   SDL_HAT_RIGHTUP, SDL_HAT_RIGHT, SDL_HAT_RIGHTDOWN,
                                      SDL_HAT_DOWN, SDL_HAT_LEFTDOWN, SDL_HAT_LEFT, SDL_HAT_LEFTUP};
    return direction >= 0 && direction < 8 ? kBits[direction] : SDL_HAT_CENTERED;
}

// Pad commands; false when the line is none.
bool ExecutePadCommand(const std::string& command, const std::string& line, std::istringstream& words)
{
    if (command == "pad-attach") {
        AttachPad(line, words);
        return true;
    }
    if (command == "pad-detach") {
        std::string id;
        words >> id;
        DetachPad(line, id);
        return true;
    }
    if (command != "pad-axis" && command != "pad-button" && command != "pad-hat")
        return false;
    std::string id;
    int which = 0, value = 0;
    words >> id >> which >> value;
    if (words.fail())
        Fail(command + " needs ID NUMBER VALUE: " + line);
    SDL_Joystick* joystick = PadNamed(id, line);
    int result = command == "pad-axis"     ? SDL_JoystickSetVirtualAxis(joystick, which, Sint16(value))
                 : command == "pad-button" ? SDL_JoystickSetVirtualButton(joystick, which, Uint8(value != 0))
                                           : SDL_JoystickSetVirtualHat(joystick, which, HatBits(value));
    if (result != 0)
        Fail(line + ": " + SDL_GetError());
    return true;
}

Step Execute(const std::string& line)
{
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "wait-window") {
        Window* window = FindWindowTitled(Rest(line, command), true);
        Uint32 panel = window ? 0 : Panel_FindTitled(Rest(line, command));
        if (!WaitOver(window || panel, line))
            return Step::Blocked;
        gDriver.targetId = window ? window->HostId() : panel;
        return Step::Done;
    }
    if (command == "wait-title") {
        Window* window = Target();
        return WaitOver(window && window->Title() == Rest(line, command), line) ? Step::Done : Step::Blocked;
    }
    if (command == "wait-ms") {
        Uint32 ms = 0;
        words >> ms;
        bool started = gDriver.waiting;
        bool over = started && SDL_GetTicks() - gDriver.waitStart >= ms;
        return WaitOver(over, line) ? Step::Done : Step::Blocked;
    }
    if (command == "wait-turns") {
        unsigned long turns = 0;
        words >> turns;
        if (!gDriver.waiting)
            gDriver.turnsAtWaitStart = gDriver.turns;
        return WaitOver(gDriver.turns - gDriver.turnsAtWaitStart >= turns, line) ? Step::Done : Step::Blocked;
    }
    if (command == "slow-window-close") {
        words >> gDriver.windowCloseMs;
        return Step::Done;
    }
    if (command == "clipboard-set") {
        if (SDL_SetClipboardText(Rest(line, command).c_str()) != 0)
            Fail(line + ": " + SDL_GetError());
        return Step::Done;
    }
    if (command == "record-clipboard") {
        char* text = SDL_GetClipboardText();
        WriteRecord(std::string("clipboard ") + (text ? text : ""));
        SDL_free(text);
        return Step::Done;
    }
    if (command == "record-clipboard-reads") {
        WriteRecord("clipboard-reads " + std::to_string(Pasteboard::HostReads()));
        return Step::Done;
    }
    if (command == "capture")
        return WaitOver(Capture(Rest(line, command)), line) ? Step::Done : Step::Blocked;
    if (command == "record-window") {
        RecordWindow(Rest(line, command));
        return Step::Done;
    }
    if (command == "record-pointer") {
        RecordPointer();
        return Step::Done;
    }
    if (command == "record-screen-saver") {
        WriteRecord(SDL_IsScreenSaverEnabled() ? "screen-saver on" : "screen-saver off");
        return Step::Done;
    }
    if (command == "record-cursor") {
        RecordCursor(Rest(line, command));
        return Step::Done;
    }
    if (command == "wait-cursor-change") {
        if (!gDriver.waiting)
            gDriver.cursorSerial = Cursor::LastSet().serial;
        if (!WaitOver(Cursor::LastSet().serial != gDriver.cursorSerial, line))
            return Step::Blocked;
        RecordCursor(Rest(line, command));
        return Step::Done;
    }

    if (ExecutePadCommand(command, line, words))
        return Step::Pushed;

    SDL_Event event{};
    if (command == "key-down" || command == "key-up") {
        std::string key, flag;
        words >> key >> flag;
        bool down = command == "key-down";
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.windowID = TargetId();
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = flag == "repeat";
        event.key.keysym.scancode = ScancodeOf(key);
    } else if (command == "text") {
        event.type = SDL_TEXTINPUT;
        event.text.windowID = TargetId();
        std::snprintf(event.text.text, sizeof event.text.text, "%s", Rest(line, command).c_str());
    } else if (command == "motion") {
        int x = 0, y = 0, dx = 0, dy = 0;
        words >> x >> y >> dx >> dy;
        event.type = SDL_MOUSEMOTION;
        event.motion.windowID = TargetId();
        event.motion.x = x;
        event.motion.y = y;
        event.motion.xrel = dx;
        event.motion.yrel = dy;
    } else if (command == "warp") {
        int x = 0, y = 0;
        words >> x >> y;
        Window* window = Target();
        if (!window)
            Fail(line + ": there is no window");
        window->WarpPointer({double(x), window->ContentView().GetSize().height - y});
        return Step::Done;
    } else if (command == "button-down" || command == "button-up") {
        int button = 1, x = 0, y = 0, clicks = 1;
        words >> button >> x >> y >> clicks;
        bool down = command == "button-down";
        event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.windowID = TargetId();
        event.button.button = Uint8(button);
        event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.button.clicks = Uint8(clicks);
        event.button.x = x;
        event.button.y = y;
    } else if (command == "wheel") {
        float dy = 0, dx = 0;
        words >> dy >> dx;
        event.type = SDL_MOUSEWHEEL;
        event.wheel.windowID = TargetId();
        event.wheel.preciseY = dy;
        event.wheel.preciseX = dx;
        event.wheel.y = int(dy);
        event.wheel.x = int(dx);
        event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    } else if (command == "move" || command == "resize") {
        int a = 0, b = 0;
        words >> a >> b;
        Window* window = Target();
        if (!window)
            Fail(line + ": there is no window");
        SDL_Window* host = SDL_GetWindowFromID(window->HostId());
        bool move = command == "move";
        if (move)
            SDL_SetWindowPosition(host, a, b);
        else
            SDL_SetWindowSize(host, a, b);
        PushWindowEvent(move ? SDL_WINDOWEVENT_MOVED : SDL_WINDOWEVENT_SIZE_CHANGED, a, b);
        return Step::Pushed;
    } else if (command == "focus" || command == "unfocus" || command == "close" || command == "expose" ||
               command == "minimize" || command == "restore") {
        PushWindowEvent(command == "focus"      ? SDL_WINDOWEVENT_FOCUS_GAINED
                        : command == "unfocus"  ? SDL_WINDOWEVENT_FOCUS_LOST
                        : command == "expose"   ? SDL_WINDOWEVENT_EXPOSED
                        : command == "minimize" ? SDL_WINDOWEVENT_MINIMIZED
                        : command == "restore"  ? SDL_WINDOWEVENT_RESTORED
                                                : SDL_WINDOWEVENT_CLOSE);
        return Step::Pushed;
    } else if (command == "quit") {
        event.type = SDL_QUIT;
    } else {
        Fail("unknown command: " + line);
    }
    Push(event);
    return Step::Pushed;
}

} // namespace

void TestDriver_Start()
{
    gDriver = Driver();
    const char* script = std::getenv("QIN_TEST_SCRIPT");
    if (!script || !*script)
        return;
    const char* output = std::getenv("QIN_TEST_OUTPUT");
    gDriver.output = output && *output ? output : ".";
    gDriver.active = true;
    std::ifstream file(script);
    if (!file)
        Fail(std::string("the script ") + script + " cannot be read");
    for (std::string line; std::getline(file, line);) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        gDriver.lines.push_back(line);
    }
}

void TestDriver_WindowClosing()
{
    if (gDriver.active && gDriver.windowCloseMs)
        SDL_Delay(gDriver.windowCloseMs);
}

void TestDriver_IdleTurn()
{
    if (!gDriver.active || !MainThread::IsCurrent())
        return;
    ++gDriver.turns;
    // Pushed events are handled before the next idle turn, so the lines
    // after them see their effect.
    while (gDriver.next < gDriver.lines.size()) {
        const std::string& line = gDriver.lines[gDriver.next];
        Step step = Execute(line);
        if (step == Step::Blocked)
            return;
        ++gDriver.next;
        if (step == Step::Pushed) {
            bool keyDown = line.rfind("key-down ", 0) == 0;
            if (keyDown && gDriver.next < gDriver.lines.size() && gDriver.lines[gDriver.next].rfind("text ", 0) == 0)
                Execute(gDriver.lines[gDriver.next++]);
            return;
        }
    }
    // Nobody else will answer a panel.
    if (Panel_AnyOpen())
        Fail("the script ended with a panel open");
}

bool TestDriver_Active()
{
    return gDriver.active;
}

void KeepFramesIfObserved(View& view)
{
    if (gDriver.active)
        view.KeepPresentedFrames(true);
}

} // namespace host
