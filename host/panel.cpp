// The runtime's own panels: a title, a message and a row of buttons in a
// window of their own, drawn into SDL's window surface (a panel never
// takes an OpenGL context) and run modally on the main thread. Desktop
// message boxes are not used: SDL's X11 one runs a helper process that
// hangs when the runtime itself runs under an emulator.
//
// While a panel is up the main thread keeps running the work other
// threads hand it, so a game thread that waits for the main thread is
// served; the runtime's own event handling waits for the panel. The
// keyboard is the panel's. Presses, motion and text meant for other
// windows are dropped, as a modal panel has them; releases, modifier
// changes, window and quit events are kept and handed on after the panel
// closes, so no key stays held and no request is lost.
#include "host/app.h"
#include "host/paneltext.h"
#include "host/process.h"
#include "host/sdl_internal.h"
#include "host/window.h"

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

namespace host {
namespace {

constexpr std::uint32_t kBackground = 0xFFEDEDED;
constexpr std::uint32_t kTextColour = 0xFF1E1E1E;
constexpr std::uint32_t kButtonFace = 0xFFFAFAFA;
constexpr std::uint32_t kButtonPressed = 0xFFD4D4D4;
constexpr std::uint32_t kButtonEdge = 0xFF8C8C8C;
constexpr std::uint32_t kFocusEdge = 0xFF2F6FD0;

constexpr int kMargin = 20;
constexpr int kMinTextWidth = 280;
constexpr int kMaxTextWidth = 520;
constexpr int kTextToButtons = 18;
constexpr int kButtonHeight = 28;
constexpr int kMinButtonWidth = 88;
constexpr int kButtonPadding = 16;
constexpr int kButtonGap = 10;
// Without events the panel's loop wakes this often for the test driver.
constexpr int kLoopWaitMs = 10;

struct Button {
    std::string label;
    int x = 0;
    int width = 0;
};

class Panel {
public:
    Panel(const char* title, const char* text, const char* const* buttons, int count)
        : mTitle(title), mText(text ? text : "")
    {
        for (int i = 0; i < count; ++i)
            mButtons.push_back({buttons[i] ? buttons[i] : ""});
        LayOut(text ? text : "");
    }

    ~Panel()
    {
        if (mWindow)
            SDL_DestroyWindow(mWindow);
    }

    bool Open()
    {
        mWindow = SDL_CreateWindow(mTitle.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, mCanvas.width,
                                   mCanvas.height, SDL_WINDOW_HIDDEN | SDL_WINDOW_ALWAYS_ON_TOP);
        if (!mWindow) {
            Process::Console((std::string("The panel cannot be shown: ") + SDL_GetError()).c_str());
            return false;
        }
        mHostId = SDL_GetWindowID(mWindow);
        SDL_ShowWindow(mWindow);
        SDL_RaiseWindow(mWindow);
        // Hosts without a window manager give no keyboard to a raised
        // window; those with one do, and this changes nothing there.
        SDL_SetWindowInputFocus(mWindow);
        Draw();
        return true;
    }

    Uint32 HostId() const { return mHostId; }
    const std::string& Title() const { return mTitle; }
    const std::string& Text() const { return mText; }
    int Chosen() const { return mChosen; }
    bool IsVisible() const { return (SDL_GetWindowFlags(mWindow) & SDL_WINDOW_SHOWN) != 0; }
    const std::vector<Button>& Buttons() const { return mButtons; }
    const PanelCanvas& Canvas() const { return mCanvas; }

    void Key(const SDL_KeyboardEvent& key)
    {
        int count = int(mButtons.size());
        switch (key.keysym.scancode) {
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER:
        case SDL_SCANCODE_SPACE: mChosen = mFocused; return;
        case SDL_SCANCODE_ESCAPE: mChosen = 0; return;
        case SDL_SCANCODE_TAB:
            mFocused = (mFocused + ((key.keysym.mod & KMOD_SHIFT) ? count - 1 : 1)) % count;
            break;
        case SDL_SCANCODE_RIGHT: mFocused = (mFocused + 1) % count; break;
        case SDL_SCANCODE_LEFT: mFocused = (mFocused + count - 1) % count; break;
        default: return;
        }
        Draw();
    }

    // A button answers when the left button goes down and up on it.
    void Mouse(const SDL_MouseButtonEvent& button)
    {
        if (button.button != SDL_BUTTON_LEFT)
            return;
        int hit = ButtonAt(button.x, button.y);
        if (button.type == SDL_MOUSEBUTTONDOWN) {
            mPressed = hit;
        } else {
            if (hit >= 0 && hit == mPressed)
                mChosen = hit;
            mPressed = -1;
        }
        Draw();
    }

    void WindowEvent(const SDL_WindowEvent& change)
    {
        if (change.event == SDL_WINDOWEVENT_CLOSE)
            mChosen = 0;
        else
            Draw();
    }

private:
    void LayOut(const std::string& text)
    {
        PanelText& font = PanelText::Shared();
        mLines = font.Wrap(text, kMaxTextWidth);
        int textWidth = kMinTextWidth;
        for (const std::string& line : mLines)
            textWidth = std::max(textWidth, font.Measure(line));
        int rowWidth = 0;
        for (Button& button : mButtons) {
            button.width = std::max(kMinButtonWidth, font.Measure(button.label) + 2 * kButtonPadding);
            rowWidth += button.width + (rowWidth ? kButtonGap : 0);
        }
        mCanvas.width = 2 * kMargin + std::max(textWidth, rowWidth);
        mButtonTop = kMargin + int(mLines.size()) * font.LineHeight() + kTextToButtons;
        mCanvas.height = mButtonTop + kButtonHeight + kMargin;
        mCanvas.pixels.assign(size_t(mCanvas.width) * mCanvas.height, kBackground);
        // The buttons sit at the right, the first (the default) rightmost.
        int x = mCanvas.width - kMargin;
        for (Button& button : mButtons) {
            x -= button.width;
            button.x = x;
            x -= kButtonGap;
        }
    }

    int ButtonAt(int x, int y) const
    {
        if (y < mButtonTop || y >= mButtonTop + kButtonHeight)
            return -1;
        for (size_t i = 0; i < mButtons.size(); ++i)
            if (x >= mButtons[i].x && x < mButtons[i].x + mButtons[i].width)
                return int(i);
        return -1;
    }

    void Draw()
    {
        PanelText& font = PanelText::Shared();
        mCanvas.Fill(0, 0, mCanvas.width, mCanvas.height, kBackground);
        int baseline = kMargin + font.Ascent();
        for (const std::string& line : mLines) {
            font.Draw(mCanvas, kMargin, baseline, line, kTextColour);
            baseline += font.LineHeight();
        }
        for (size_t i = 0; i < mButtons.size(); ++i) {
            const Button& button = mButtons[i];
            bool focused = int(i) == mFocused;
            mCanvas.Fill(button.x, mButtonTop, button.width, kButtonHeight,
                         int(i) == mPressed ? kButtonPressed : kButtonFace);
            mCanvas.Frame(button.x, mButtonTop, button.width, kButtonHeight, focused ? 2 : 1,
                          focused ? kFocusEdge : kButtonEdge);
            int labelX = button.x + (button.width - font.Measure(button.label)) / 2;
            int labelBaseline = mButtonTop + (kButtonHeight - font.LineHeight()) / 2 + font.Ascent();
            font.Draw(mCanvas, labelX, labelBaseline, button.label, kTextColour);
        }
        Show();
    }

    void Show()
    {
        SDL_Surface* target = mWindow ? SDL_GetWindowSurface(mWindow) : nullptr;
        if (!target)
            return;
        SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormatFrom(
            mCanvas.pixels.data(), mCanvas.width, mCanvas.height, 32, mCanvas.width * 4, SDL_PIXELFORMAT_ARGB8888);
        if (!picture)
            return;
        SDL_SetSurfaceBlendMode(picture, SDL_BLENDMODE_NONE);
        SDL_BlitSurface(picture, nullptr, target, nullptr);
        SDL_FreeSurface(picture);
        SDL_UpdateWindowSurface(mWindow);
    }

    std::string mTitle;
    std::string mText;
    std::vector<std::string> mLines;
    std::vector<Button> mButtons;
    PanelCanvas mCanvas;
    int mButtonTop = 0;
    SDL_Window* mWindow = nullptr;
    Uint32 mHostId = 0;
    int mFocused = 0;
    int mPressed = -1;
    int mChosen = -1;
};

// Main thread only. The open panels, innermost last: an alert asked for
// while a panel is up opens over it.
std::vector<Panel*> gPanels;
// What the panels kept for the runtime, oldest first.
std::deque<SDL_Event> gHeldBack;
// Keys pressed while a panel was up: their releases and repeats are the
// panel's, also after it closed.
std::vector<SDL_Scancode> gPanelKeys;

Panel* PanelWithId(Uint32 hostId)
{
    for (Panel* panel : gPanels)
        if (panel->HostId() == hostId)
            return panel;
    return nullptr;
}

bool IsModifier(SDL_Scancode scancode)
{
    return (scancode >= SDL_SCANCODE_LCTRL && scancode <= SDL_SCANCODE_RGUI) || scancode == SDL_SCANCODE_CAPSLOCK ||
           scancode == SDL_SCANCODE_MODE;
}

void Route(const SDL_Event& sdl)
{
    Panel& innermost = *gPanels.back();
    switch (sdl.type) {
    case SDL_KEYDOWN:
        if (IsModifier(sdl.key.keysym.scancode))
            break;
        if (!sdl.key.repeat) {
            gPanelKeys.push_back(sdl.key.keysym.scancode);
            innermost.Key(sdl.key);
        }
        return;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (Panel* panel = PanelWithId(sdl.button.windowID)) {
            if (panel == &innermost)
                panel->Mouse(sdl.button);
            return;
        }
        if (sdl.type == SDL_MOUSEBUTTONDOWN)
            return;
        break;
    case SDL_WINDOWEVENT:
        if (Panel* panel = PanelWithId(sdl.window.windowID)) {
            if (panel == &innermost || sdl.window.event != SDL_WINDOWEVENT_CLOSE)
                panel->WindowEvent(sdl.window);
            return;
        }
        break;
    case SDL_MOUSEMOTION:
    case SDL_MOUSEWHEEL:
    case SDL_TEXTINPUT:
    case SDL_TEXTEDITING:
        return;
    default:
        break;
    }
    gHeldBack.push_back(sdl);
}

} // namespace

int Panel_Run(const char* title, const char* text, const char* const* buttons, int count)
{
    if (count <= 0)
        return -1;
    Panel panel(title, text, buttons, count);
    SDL_Window* hadKeyboard = SDL_GetKeyboardFocus();
    Uint32 hadKeyboardId = hadKeyboard ? SDL_GetWindowID(hadKeyboard) : 0;
    if (!panel.Open())
        return -1;
    gPanels.push_back(&panel);
    while (panel.Chosen() < 0) {
        MainThread::RunPending();
        // Events the loop took from SDL's queue before the panel came are
        // older than any still queued: the panel sees them first.
        SDL_Event sdl;
        if (const SDL_Event* taken = TakeQueuedSdlEvent()) {
            sdl = *taken;
        } else if (!SDL_WaitEventTimeout(&sdl, kLoopWaitMs)) {
            TestDriver_IdleTurn();
            continue;
        }
        if (!Panel_KeepsKeyEvent(sdl))
            Route(sdl);
    }
    gPanels.pop_back();
    int chosen = panel.Chosen();
    // The window that had the keyboard takes it back, when it is still open.
    if (SDL_Window* previous = hadKeyboardId ? SDL_GetWindowFromID(hadKeyboardId) : nullptr) {
        SDL_RaiseWindow(previous);
        SDL_SetWindowInputFocus(previous);
    }
    return chosen;
}

bool Panel_KeepsKeyEvent(const SDL_Event& sdl)
{
    if (sdl.type != SDL_KEYDOWN && sdl.type != SDL_KEYUP)
        return false;
    auto key = std::find(gPanelKeys.begin(), gPanelKeys.end(), sdl.key.keysym.scancode);
    if (key == gPanelKeys.end())
        return false;
    if (sdl.type == SDL_KEYDOWN && sdl.key.repeat)
        return true;
    // A release ends the press; a new press means its release was lost.
    gPanelKeys.erase(key);
    return sdl.type == SDL_KEYUP;
}

void Panel_Forget()
{
    gHeldBack.clear();
    gPanelKeys.clear();
}

bool Panel_TakeHeldBackEvent(SDL_Event* sdl)
{
    if (gHeldBack.empty() || !gPanels.empty())
        return false;
    *sdl = gHeldBack.front();
    gHeldBack.pop_front();
    return true;
}

Uint32 Panel_FindTitled(const std::string& title)
{
    for (auto panel = gPanels.rbegin(); panel != gPanels.rend(); ++panel)
        if ((*panel)->Title() == title)
            return (*panel)->HostId();
    return 0;
}

bool Panel_IsOpen(Uint32 hostId)
{
    return hostId && PanelWithId(hostId);
}

bool Panel_AnyOpen()
{
    return !gPanels.empty();
}

std::string Panel_Describe(Uint32 hostId)
{
    Panel* panel = PanelWithId(hostId);
    if (!panel)
        return {};
    std::string line = panel->Title() + " panel visible " + (panel->IsVisible() ? "1" : "0") + " buttons";
    for (const Button& button : panel->Buttons())
        line += " [" + button.label + "]";
    // The text on the same line, its line ends written as \n.
    line += " text ";
    for (char c : panel->Text()) {
        if (c == '\n')
            line += "\\n";
        else if (c != '\r')
            line += c;
    }
    return line;
}

bool Panel_Capture(Uint32 hostId, PixelImage* image)
{
    Panel* panel = PanelWithId(hostId);
    if (!panel)
        return false;
    const PanelCanvas& canvas = panel->Canvas();
    image->width = canvas.width;
    image->height = canvas.height;
    image->rgba.resize(canvas.pixels.size() * 4);
    for (size_t i = 0; i < canvas.pixels.size(); ++i) {
        std::uint32_t pixel = canvas.pixels[i];
        image->rgba[i * 4] = std::uint8_t(pixel >> 16);
        image->rgba[i * 4 + 1] = std::uint8_t(pixel >> 8);
        image->rgba[i * 4 + 2] = std::uint8_t(pixel);
        image->rgba[i * 4 + 3] = std::uint8_t(pixel >> 24);
    }
    return true;
}

} // namespace host
