// The edit field: one line of text the person types into once the field
// has the keyboard (a click gives it), with a caret, Backspace, Delete and
// the arrow keys. Typing comes from the host's text input, which the field
// starts when it takes the keyboard.
#include "common/logging.h"
#include "host/keyboard.h"
#include "kernel32/strings/strings.h"
#include "user32/controls/controlKinds.h"
#include "user32/windows/window.h"

#include <algorithm>
#include <cstring>

namespace {

namespace Keys {
// Host key codes, matched against host::Event::keyCode in Key(). A key not listed here goes to
// Insert() as typed characters.
constexpr unsigned short Return = 0x24;
constexpr unsigned short Backspace = 0x33;
constexpr unsigned short KeypadEnter = 0x4C;
constexpr unsigned short Home = 0x73;
constexpr unsigned short Delete = 0x75;
constexpr unsigned short End = 0x77;
constexpr unsigned short Left = 0x7B;
constexpr unsigned short Right = 0x7C;
} // namespace Keys

// Pixels between the side and the text for left- and right-aligned text. It also keeps the caret's
// right-hand limit this far in from the right side.
constexpr int kTextInset = 3;

// Returned by Family() and given to the window-procedure macro at the end of the file.
const ControlFamily kEditFamily{"Edit box control window proc called not with edit box control hwnd!!",
                                "edit box control", true};

// mText and mCaret are read and written only under mLock. mCaret always stays between 0 and
// mText.size() inclusive, counted in UTF-16 units.
class EditFieldControl final : public Qin_Control {
public:
    explicit EditFieldControl(Qin_Window* window) : Qin_Control(ControlKind::EditField, window) {}

    // A field destroyed while it still has the keyboard ends the host text input that
    // BecomeFirstResponder started.
    ~EditFieldControl() override
    {
        if (mFocused)
            host::Keyboard::EndTextEntry();
    }

    const ControlFamily& Family() const override { return kEditFamily; }
    WNDPROC Procedure(bool unicode) const override
    {
        return unicode ? Qin_EditBox_WindowProcW : Qin_EditBox_WindowProcA;
    }

    // Only WM_SETTEXT and WM_GETTEXT are handled here, with false for any other message. Setting
    // the text puts the caret after its last unit, and the redraw comes after the lock is
    // released.
    bool Message(UINT message, WPARAM wParam, LPARAM lParam, bool unicode, LRESULT* result) override
    {
        switch (message) {
        case WM_SETTEXT: {
            std::u16string text = Control_TextArgument(lParam, unicode);
            {
                std::lock_guard<std::mutex> guard(mLock);
                mText = std::move(text);
                mCaret = mText.size();
            }
            Changed();
            *result = TRUE_;
            return true;
        }
        case WM_GETTEXT: *result = GetText(wParam, lParam, unicode); return true;
        default: return false;
        }
    }

    // The field is marked focused even without a view or host window; in that case no text input
    // is started. Otherwise the host gets the field's rectangle in content coordinates, built from
    // the converted origin and the view size.
    void BecomeFirstResponder(host::View*) override
    {
        mFocused = true;
        host::View* view = View();
        int width, height;
        ViewSize(&width, &height);
        if (view && view->HostWindow()) {
            host::Point origin = view->ConvertToContent({0, 0});
            host::Keyboard::BeginTextEntry(view->HostWindow(), {origin, {double(width), double(height)}});
        }
        Changed();
    }

    // Ends the host text input and redraws, so Draw stops showing the caret.
    void ResignFirstResponder(host::View*) override
    {
        mFocused = false;
        host::Keyboard::EndTextEntry();
        Changed();
    }

protected:
    // Only a left press or drag moves the caret; the y coordinate plays no part.
    void Mouse(const host::Event& event, int x, int) override
    {
        if (event.type != host::EventType::LeftMouseDown && event.type != host::EventType::LeftMouseDragged)
            return;
        {
            std::lock_guard<std::mutex> guard(mLock);
            ControlFont& font = ControlFont::Shared();
            int left = TextLeft(font.Measure(mText));
            size_t caret = 0;
            // The boundary nearest the pointer.
            for (size_t i = 1; i <= mText.size(); ++i) {
                // Boundary i is taken once x reaches the midpoint of character i. Example: with
                // left 3, "a" 6 wide and "b" 8 wide, the boundaries are 3, 9 and 17 and the
                // midpoints 6 and 13, so x = 12 puts the caret at 1.
                int before = left + font.Measure(std::u16string_view(mText).substr(0, i - 1));
                int after = left + font.Measure(std::u16string_view(mText).substr(0, i));
                if (x >= (before + after) / 2)
                    caret = i;
            }
            mCaret = caret;
        }
        Changed();
    }

    // Every listed key except Return and keypad Enter counts as taken even when it changes
    // nothing, such as Backspace at the start. Each taken key redraws after the lock is released.
    bool Key(const host::Event& event) override
    {
        bool taken = true;
        {
            std::lock_guard<std::mutex> guard(mLock);
            switch (event.keyCode) {
            case Keys::Backspace:
                if (mCaret > 0)
                    mText.erase(--mCaret, 1);
                break;
            case Keys::Delete:
                if (mCaret < mText.size())
                    mText.erase(mCaret, 1);
                break;
            case Keys::Left: mCaret = mCaret > 0 ? mCaret - 1 : 0; break;
            case Keys::Right: mCaret = std::min(mCaret + 1, mText.size()); break;
            case Keys::Home: mCaret = 0; break;
            case Keys::End: mCaret = mText.size(); break;
            // Return and keypad Enter are logged and left untaken, with no redraw.
            case Keys::Return:
            case Keys::KeypadEnter:
                taken = false;
                Qin_Log(QIN_LOG_ERROR, "Action notification sent from edit box control type: %p. Handle it!",
                        static_cast<void*>(this));
                break;
            // Any other key counts as taken only if it typed at least one printable character.
            default: taken = Insert(event); break;
            }
        }
        if (taken)
            Changed();
        return taken;
    }

    // The text and caret are copied under the lock, so measuring and drawing run without holding
    // it.
    void Draw(ControlCanvas& canvas) override
    {
        std::u16string text;
        size_t caret;
        {
            std::lock_guard<std::mutex> guard(mLock);
            text = mText;
            caret = mCaret;
        }
        // With WS_EX_TRANSPARENT the canvas background is left as it was. Otherwise the field is
        // white when enabled and the face colour when disabled.
        if (!(ExStyle() & WS_EX_TRANSPARENT))
            canvas.Fill(0, 0, canvas.width, canvas.height, Enabled() ? ControlColour::Field : ControlColour::Face);
        if (Style() & WS_BORDER) {
            // A sunken edge on the outer pixel, then a dark frame one pixel inside it.
            canvas.Edge(0, 0, canvas.width, canvas.height, true);
            canvas.Frame(1, 1, canvas.width - 2, canvas.height - 2, ControlColour::DarkShadow);
        }
        ControlFont& font = ControlFont::Shared();
        int width = font.Measure(text);
        int x = TextLeft(width, canvas.width);
        int caretX = x + font.Measure(std::u16string_view(text).substr(0, caret));
        // The caret stays in sight: the text moves left under it.
        int limit = canvas.width - kTextInset - 1;
        // Example: a canvas 100 wide gives a limit of 96, so a caret at 120 moves the text 24
        // pixels left and puts the caret at 96. Only the right side is checked.
        if (caretX > limit) {
            x -= caretX - limit;
            caretX = limit;
        }
        int baseline = font.CentredBaseline(0, canvas.height);
        font.Draw(canvas, x, baseline, text, Enabled() ? ControlColour::Text : ControlColour::GrayText);
        // mFocused is atomic and read here without the lock. The caret is a one-pixel bar one line
        // high, its top an ascent above the baseline.
        if (mFocused)
            canvas.Fill(caretX, baseline - font.Ascent(), 1, font.LineHeight(), ControlColour::Text);
    }

private:
    // A fieldWidth below zero means the view's width is used. For a field 100 wide and text 40
    // wide, ES_CENTER gives 30 (no inset), ES_RIGHT gives 57 and the default gives 3.
    int TextLeft(int textWidth, int fieldWidth = -1) const
    {
        if (fieldWidth < 0) {
            int height;
            ViewSize(&fieldWidth, &height);
        }
        switch (Style() & 0x3) {
        case ES_CENTER: return (fieldWidth - textWidth) / 2;
        case ES_RIGHT: return fieldWidth - kTextInset - textWidth;
        default: return kTextInset;
        }
    }

    // With the lock held: the characters the key typed, at the caret.
    bool Insert(const host::Event& event)
    {
        // Units below 0x20 and 0x7F are skipped. Each kept unit goes in at the caret and moves it
        // on by one, so several characters from one event keep their order.
        bool inserted = false;
        for (int i = 0; i < event.characterCount; ++i) {
            char16_t unit = event.characters[i];
            if (unit < 0x20 || unit == 0x7F)
                continue;
            mText.insert(mCaret++, 1, unit);
            inserted = true;
        }
        return inserted;
    }

    // WM_GETTEXT: never more than the buffer holds; a buffer of no size
    // is left alone.
    LRESULT GetText(WPARAM size, LPARAM buffer, bool unicode)
    {
        std::u16string text;
        {
            std::lock_guard<std::mutex> guard(mLock);
            text = mText;
        }
        if (!buffer || size == 0)
            return 0;
        // Wide: at most size - 1 units plus a terminator. With size 5, "hello" becomes "hell" and
        // 4 is returned.
        if (unicode) {
            size_t count = text.size() < size ? text.size() : size - 1;
            auto* out = reinterpret_cast<WCHAR*>(buffer);
            std::memcpy(out, text.data(), count * sizeof(WCHAR));
            out[count] = 0;
            return LRESULT(count);
        }
        // Narrow: the whole converted text or nothing. Bytes that would not fit along with their
        // terminator leave an empty string and return 0, so with size 5 "hello" gives 0 and "hi"
        // gives 2.
        std::string bytes = CodePage_WideToAnsi(text.c_str());
        auto* out = reinterpret_cast<char*>(buffer);
        if (bytes.size() >= size) {
            out[0] = '\0';
            return 0;
        }
        std::memcpy(out, bytes.c_str(), bytes.size() + 1);
        return LRESULT(bytes.size());
    }

    std::u16string mText;
    size_t mCaret = 0;
    // Written by the responder methods, read by Draw and the destructor.
    std::atomic<bool> mFocused{false};
};

} // namespace

std::unique_ptr<Qin_Control> EditField_Create(Qin_Window* window)
{
    return std::make_unique<EditFieldControl>(window);
}

// Given the EditBox name and kEditFamily; Procedure() hands out Qin_EditBox_WindowProcW and
// Qin_EditBox_WindowProcA.
QIN_CONTROL_WINDOW_PROCEDURES(EditBox, kEditFamily)
