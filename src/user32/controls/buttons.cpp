// Push buttons, check boxes, radio buttons and group boxes. A push button
// answers a click and, when it is a dialog's default one, Return; the
// automatic check box and radio button change their own state when
// clicked (the plain ones leave that to the game, as on Windows).
#include "common/logging.h"
#include "kernel32/strings/strings.h"
#include "user32/controls/controlKinds.h"
#include "user32/dialogs/dialogs.h"
#include "user32/windows/window.h"

namespace {

// The host key code that Key compares with event.keyCode; it is the only key a button answers.
constexpr unsigned short kSpaceKey = 0x31;
// Side of the check box square and diameter of the radio circle, in pixels.
constexpr int kMarkSize = 13;
// Gap between the mark and the title or image that follows it, so the title starts at x = 13 + 5 =
// 18.
constexpr int kMarkToText = 5;

// Shared by every ButtonControl through Family(), and handed to QIN_CONTROL_WINDOW_PROCEDURES at
// the end of the file.
const ControlFamily kButtonFamily{"Button window proc called not with button hwnd!!", "button control", true};
const ControlFamily kBoxFamily{"Box window proc called not with box hwnd!!", "box control", false};

// Reads the window's stored name, which is narrow text, and widens it through the code page; used
// only to seed mTitle at construction.
std::u16string TitleOf(Qin_Window* window)
{
    std::string name;
    window->GetName(&name);
    return CodePage_AnsiToWide(name.c_str());
}

// Draws the title without its mnemonic marker, then underlines the marked character with a
// one-pixel line two pixels below the baseline. The line starts at x plus the width of the text
// before that character and is as wide as that one character.
void DrawTitle(ControlCanvas& canvas, const std::u16string& title, int x, int baseline, std::uint32_t colour)
{
    ControlFont& font = ControlFont::Shared();
    Mnemonic parsed = Control_ParseMnemonic(title);
    font.Draw(canvas, x, baseline, parsed.text, colour);
    // A negative index means no mnemonic; the upper bound keeps substr inside the parsed text.
    if (parsed.underlined >= 0 && size_t(parsed.underlined) < parsed.text.size()) {
        std::u16string_view text = parsed.text;
        int from = x + font.Measure(text.substr(0, size_t(parsed.underlined)));
        int width = font.Measure(text.substr(size_t(parsed.underlined), 1));
        canvas.Fill(from, baseline + 2, width, 1, colour);
    }
}

// Measures the parsed text, not the raw title, so centring matches what DrawTitle actually draws.
int TitleWidth(const std::u16string& title)
{
    return ControlFont::Shared().Measure(Control_ParseMnemonic(title).text);
}

// One class serves push buttons, check boxes and radio buttons, choosing by Kind() and by the BS_
// type bits of the style. mTitle, mImage, mCheck and mRegularBezel are read and written under
// mLock, and Changed() is always called after the lock is released.
class ButtonControl final : public Qin_Control {
public:
    ButtonControl(ControlKind kind, Qin_Window* window) : Qin_Control(kind, window), mTitle(TitleOf(window)) {}

    const ControlFamily& Family() const override { return kButtonFamily; }
    WNDPROC Procedure(bool unicode) const override
    {
        return unicode ? Qin_Button_WindowProcW : Qin_Button_WindowProcA;
    }

    // Handles WM_SETTEXT, BM_GETCHECK, BM_SETCHECK and BM_SETIMAGE and returns true with *result
    // set; any other message returns false and leaves *result alone.
    bool Message(UINT message, WPARAM wParam, LPARAM lParam, bool unicode, LRESULT* result) override
    {
        switch (message) {
        case WM_SETTEXT:
            // The window's name is stored before the title is replaced, so a later TitleOf-style
            // read of the name agrees with what is drawn.
            Control_StoreName(Handle(), lParam, unicode);
            {
                std::lock_guard<std::mutex> guard(mLock);
                mTitle = Control_TextArgument(lParam, unicode);
                // A title set by message switches the push button to the regular bezel that Draw
                // adds.
                mRegularBezel = true;
            }
            Changed();
            *result = TRUE_;
            return true;
        case BM_GETCHECK: {
            std::lock_guard<std::mutex> guard(mLock);
            *result = mCheck;
            return true;
        }
        case BM_SETCHECK:
            SetCheck(wParam);
            *result = 0;
            return true;
        case BM_SETIMAGE:
            SetImage(wParam, lParam);
            *result = 0;
            return true;
        default: return false;
        }
    }

    // Return in a dialog: the default push button, when it can be pressed.
    bool PressAsDefault()
    {
        // Refuses, with false, anything but a visible, enabled push button whose type is
        // BS_DEFPUSHBUTTON; only then does it click, with the same effects as a mouse or space
        // press.
        DWORD style = Style();
        if (Kind() != ControlKind::PushButton || (style & BS_TYPEMASK) != BS_DEFPUSHBUTTON || !Enabled() ||
            !(style & WS_VISIBLE))
            return false;
        Click();
        return true;
    }

protected:
    // Tracks a press the way Windows does. Down marks tracking, and the button looks pressed only
    // while the pointer is inside. Up ends tracking and clicks only when inside. For example, down
    // inside, drag out, up outside: the button is drawn unpressed and no BN_CLICKED is sent. An up
    // with no earlier down is ignored.
    void Mouse(const host::Event& event, int x, int y) override
    {
        int width, height;
        ViewSize(&width, &height);
        // x and y are view coordinates, so inside means within 0..width-1 and 0..height-1.
        bool inside = x >= 0 && y >= 0 && x < width && y < height;
        switch (event.type) {
        case host::EventType::LeftMouseDown:
            mTracking = true;
            SetPressed(inside);
            break;
        case host::EventType::LeftMouseDragged:
            if (mTracking)
                SetPressed(inside);
            break;
        case host::EventType::LeftMouseUp:
            if (!mTracking)
                break;
            mTracking = false;
            SetPressed(false);
            if (inside)
                Click();
            break;
        default: break;
        }
    }

    bool Key(const host::Event& event) override
    {
        // Other keys return false, leaving them unhandled by this control.
        if (event.keyCode != kSpaceKey)
            return false;
        Click();
        return true;
    }

    // Copies the shared fields under the lock, then draws without holding it.
    void Draw(ControlCanvas& canvas) override
    {
        std::u16string title;
        ControlImage image;
        int check;
        bool regular;
        {
            std::lock_guard<std::mutex> guard(mLock);
            title = mTitle;
            image = mImage;
            check = mCheck;
            regular = mRegularBezel;
        }
        std::uint32_t text = Enabled() ? ControlColour::Text : ControlColour::GrayText;
        ControlFont& font = ControlFont::Shared();
        int baseline = font.CentredBaseline(0, canvas.height);
        if (Kind() == ControlKind::PushButton) {
            bool isDefault = (Style() & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
            // A default push button gets a dark outer frame, and its bezel is drawn one pixel in.
            // With a width of 75, the frame covers 0..74 and the edge starts at 1 with a width of
            // 73.
            int inset = isDefault ? 1 : 0;
            if (isDefault)
                canvas.Frame(0, 0, canvas.width, canvas.height, ControlColour::DarkShadow);
            canvas.Edge(inset, inset, canvas.width - 2 * inset, canvas.height - 2 * inset, mPressed);
            // The extra face-coloured frame appears only after WM_SETTEXT and only while the
            // button is not pressed.
            if (regular && !mPressed)
                canvas.Frame(inset + 1, inset + 1, canvas.width - 2 * inset - 2, canvas.height - 2 * inset - 2,
                             ControlColour::Face);
            // An image replaces the title entirely and fills the button less a two-pixel margin.
            if (!image.Empty()) {
                canvas.Image(image, 2, 2, canvas.width - 4, canvas.height - 4);
                return;
            }
            // Centres the title; pressing shifts it one pixel right and down. With a width of 75
            // and a title 25 wide, x is 25, or 26 while pressed.
            int x = (canvas.width - TitleWidth(title)) / 2 + (mPressed ? 1 : 0);
            DrawTitle(canvas, title, x, baseline + (mPressed ? 1 : 0), text);
            return;
        }
        // Centres the 13-pixel mark vertically: with a height of 20, top is 3 (integer division of
        // 7).
        int top = (canvas.height - kMarkSize) / 2;
        // The mark's field turns face-coloured while the pointer holds it down.
        std::uint32_t field = mPressed ? ControlColour::Face : ControlColour::Field;
        if (Kind() == ControlKind::CheckBox) {
            canvas.Fill(0, top, kMarkSize, kMarkSize, field);
            canvas.Edge(0, top, kMarkSize, kMarkSize, true);
            // Only BST_CHECKED draws a mark: a tick inset one pixel for a check box, or an inner
            // disc of 13 - 8 = 5 pixels at offset 4 for a radio button.
            if (check == BST_CHECKED)
                canvas.CheckMark(1, top + 1, kMarkSize - 2, text);
        } else {
            canvas.Disc(0, top, kMarkSize, field);
            canvas.Circle(0, top, kMarkSize, ControlColour::Shadow);
            if (check == BST_CHECKED)
                canvas.Disc(4, top + 4, kMarkSize - 8, text);
        }
        // Any kind that is not a push button or check box is drawn with the radio mark. Image or
        // title goes to the right of the mark, starting at x 18.
        if (!image.Empty())
            canvas.Image(image, kMarkSize + kMarkToText, 0, canvas.width - kMarkSize - kMarkToText, canvas.height);
        else
            DrawTitle(canvas, title, kMarkSize + kMarkToText, baseline, text);
    }

private:
    DWORD Type() const { return Style() & BS_TYPEMASK; }

    // Skips the redraw when the pressed look would not change, since drags send many events.
    void SetPressed(bool pressed)
    {
        if (mPressed == pressed)
            return;
        mPressed = pressed;
        Changed();
    }

    // Accepts only BST_UNCHECKED and BST_CHECKED; anything else is logged and leaves the state as
    // it was.
    void SetCheck(WPARAM state)
    {
        switch (state) {
        case BST_UNCHECKED:
        case BST_CHECKED: {
            {
                std::lock_guard<std::mutex> guard(mLock);
                mCheck = int(state);
            }
            Changed();
            // Checking an automatic radio button that is a child window clears the others in its
            // group; unchecking never touches the siblings.
            if (state == BST_CHECKED && (Style() & WS_CHILD) && Type() == BS_AUTORADIOBUTTON)
                Qin_Int_UncheckOtherRadioButtonsInGroup(Handle());
            return;
        }
        case BST_INDETERMINATE:
            Qin_Log(QIN_LOG_ERROR, "Trying to set checkbox to indeterminate state, while checkbox doesn't allow it!");
            return;
        default: Qin_Log(QIN_LOG_ERROR, "Unknown state in BM_SETCHECK message!"); return;
        }
    }

    // Only IMAGE_BITMAP is taken. A handle that yields no image is logged and the previous image
    // is kept.
    void SetImage(WPARAM type, LPARAM handle)
    {
        if (type != IMAGE_BITMAP) {
            Qin_Log(QIN_LOG_ERROR, "Unhandled image type: IMAGE_ICON in BM_SETIMAGE handler. Add it.");
            return;
        }
        ControlImage image = Qin_Int_CreateImageFromHBITMAP(reinterpret_cast<HBITMAP>(handle));
        if (image.Empty()) {
            Qin_Log(QIN_LOG_DEBUG, "Failed to create image from HBITMAP!");
            return;
        }
        {
            std::lock_guard<std::mutex> guard(mLock);
            mImage = std::move(image);
        }
        Changed();
    }

    // Main thread: what a click does, then the parent hears of it.
    void Click()
    {
        // Reads the type before locking, then changes the state under the lock. An automatic check
        // box toggles, an automatic radio button only ever becomes checked, and plain types keep
        // their state for the game to set.
        DWORD type = Type();
        bool changed = false;
        {
            std::lock_guard<std::mutex> guard(mLock);
            if (type == BS_AUTOCHECKBOX) {
                mCheck = mCheck == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
                changed = true;
            } else if (type == BS_AUTORADIOBUTTON && mCheck != BST_CHECKED) {
                mCheck = BST_CHECKED;
                changed = true;
            }
        }
        if (changed)
            Changed();
        // The group is cleared on every click of a child automatic radio button, even one that was
        // already checked.
        if (type == BS_AUTORADIOBUTTON && (Style() & WS_CHILD))
            Qin_Int_UncheckOtherRadioButtonsInGroup(Handle());
        // BN_CLICKED goes to the parent on every click, after the new state has been shown,
        // whatever the type.
        NotifyCommand(BN_CLICKED);
    }

    std::u16string mTitle;
    ControlImage mImage;
    // Holds BST_UNCHECKED or BST_CHECKED; SetCheck refuses any other value.
    int mCheck = BST_UNCHECKED;
    bool mRegularBezel = false;
    // Main thread only.
    bool mPressed = false;
    // Set only by a left press inside this control, so ups and drags that did not start here are
    // ignored.
    bool mTracking = false;
};

// Draws a group box: an etched frame with its title laid over the top edge. It answers only
// WM_SETTEXT.
class GroupBoxControl final : public Qin_Control {
public:
    explicit GroupBoxControl(Qin_Window* window) : Qin_Control(ControlKind::GroupBox, window), mTitle(TitleOf(window))
    {
    }

    const ControlFamily& Family() const override { return kBoxFamily; }
    WNDPROC Procedure(bool unicode) const override { return unicode ? Qin_Box_WindowProcW : Qin_Box_WindowProcA; }

    bool Message(UINT message, WPARAM, LPARAM lParam, bool unicode, LRESULT* result) override
    {
        if (message != WM_SETTEXT)
            return false;
        Control_StoreName(Handle(), lParam, unicode);
        {
            std::lock_guard<std::mutex> guard(mLock);
            mTitle = Control_TextArgument(lParam, unicode);
        }
        Changed();
        *result = TRUE_;
        return true;
    }

protected:
    void Draw(ControlCanvas& canvas) override
    {
        std::u16string title;
        {
            std::lock_guard<std::mutex> guard(mLock);
            title = mTitle;
        }
        ControlFont& font = ControlFont::Shared();
        // With a title, the frame's top line runs half a line down, through the middle of the
        // title; without one, it sits at the top.
        int lineY = title.empty() ? 0 : font.LineHeight() / 2;
        // An etched line: shadow, then light one pixel in.
        canvas.Frame(0, lineY, canvas.width - 1, canvas.height - lineY - 1, ControlColour::Shadow);
        // The light frame is offset by one pixel both ways, so shadow and light together give the
        // etched look.
        canvas.Frame(1, lineY + 1, canvas.width - 1, canvas.height - lineY - 1, ControlColour::Light);
        if (title.empty())
            return;
        constexpr int kTitleX = 8;
        // Paints face colour behind the title, two pixels wider on each side, cutting a gap into
        // the frame's top line.
        canvas.Fill(kTitleX - 2, 0, TitleWidth(title) + 4, font.LineHeight(), ControlColour::Face);
        // A baseline at the ascent puts the title at the very top of the box.
        DrawTitle(canvas, title, kTitleX, font.Ascent(), Enabled() ? ControlColour::Text : ControlColour::GrayText);
    }

private:
    std::u16string mTitle;
};

} // namespace

// Returns a button of the given kind; the kind is not checked here.
std::unique_ptr<Qin_Control> Button_Create(ControlKind kind, Qin_Window* window)
{
    return std::make_unique<ButtonControl>(kind, window);
}

std::unique_ptr<Qin_Control> GroupBox_Create(Qin_Window* window)
{
    return std::make_unique<GroupBoxControl>(window);
}

// dynamic_cast yields null for any other control, which gives false without a press.
bool Button_PressAsDefault(Qin_Control* control)
{
    auto* button = dynamic_cast<ButtonControl*>(control);
    return button && button->PressAsDefault();
}

// Builds the Button and Box window procedures that Procedure() hands out, each tied to its family.
QIN_CONTROL_WINDOW_PROCEDURES(Button, kButtonFamily)
QIN_CONTROL_WINDOW_PROCEDURES(Box, kBoxFamily)
