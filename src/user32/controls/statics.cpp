// Static text and static pictures: they show what the game sets and take
// neither the pointer nor the keyboard.
#include "common/logging.h"
#include "kernel32/strings/strings.h"
#include "user32/controls/controlKinds.h"
#include "user32/windows/window.h"

#include <algorithm>

namespace {

// Each family is returned by its control's Family() and given to its window-procedure macro at the
// end of the file.
const ControlFamily kStaticFamily{"Static control window proc called not with static control hwnd!!",
                                  "static control", true};
const ControlFamily kStaticBitmapFamily{
    "Static bitmap control window proc called not with static bitmap control hwnd!!", "static bitmap control", true};

// The text is shown without its ampersands. The window's name is not
// shown until the game sets a text.
class StaticTextControl final : public Qin_Control {
public:
    explicit StaticTextControl(Qin_Window* window) : Qin_Control(ControlKind::StaticText, window) {}

    const ControlFamily& Family() const override { return kStaticFamily; }
    WNDPROC Procedure(bool unicode) const override
    {
        return unicode ? Qin_Static_WindowProcW : Qin_Static_WindowProcA;
    }

    // Only WM_SETTEXT is handled. The name is stored first, then every "&" is dropped, so "&Open"
    // shows as "Open" and "A && B" as "A  B".
    bool Message(UINT message, WPARAM, LPARAM lParam, bool unicode, LRESULT* result) override
    {
        if (message != WM_SETTEXT)
            return false;
        Control_StoreName(Handle(), lParam, unicode);
        std::u16string text = Control_TextArgument(lParam, unicode);
        std::erase(text, u'&');
        Qin_Log(QIN_LOG_DEBUG, "Static control %p shows '%s'", static_cast<void*>(Handle()),
                CodePage_WideToUtf8(text).c_str());
        {
            std::lock_guard<std::mutex> guard(mLock);
            mText = std::move(text);
        }
        Changed();
        *result = TRUE_;
        return true;
    }

protected:
    // No background is filled, so only the border and the text are drawn. The text sits near the
    // top, with its baseline one pixel below the ascent, and is not centred vertically.
    void Draw(ControlCanvas& canvas) override
    {
        std::u16string text;
        {
            std::lock_guard<std::mutex> guard(mLock);
            text = mText;
        }
        DWORD style = Style();
        if (style & WS_BORDER)
            canvas.Frame(0, 0, canvas.width, canvas.height, ControlColour::DarkShadow);
        ControlFont& font = ControlFont::Shared();
        int width = font.Measure(text);
        // The low two style bits choose the alignment. Left and right alignment keep one pixel
        // from the side; centred text has no inset.
        DWORD alignment = style & 0x3;
        int x = alignment == SS_CENTER ? (canvas.width - width) / 2
                : alignment == SS_RIGHT ? canvas.width - width - 1
                                        : 1;
        font.Draw(canvas, x, font.Ascent() + 1, text, Enabled() ? ControlColour::Text : ControlColour::GrayText);
    }

private:
    std::u16string mText;
};

class StaticBitmapControl final : public Qin_Control {
public:
    explicit StaticBitmapControl(Qin_Window* window) : Qin_Control(ControlKind::StaticBitmap, window) {}

    const ControlFamily& Family() const override { return kStaticBitmapFamily; }
    WNDPROC Procedure(bool unicode) const override
    {
        return unicode ? Qin_StaticBitmap_WindowProcW : Qin_StaticBitmap_WindowProcA;
    }

    // The result is 0 unless the text is set. STM_SETIMAGE with anything but IMAGE_BITMAP, or with
    // a bitmap that cannot be converted, is logged and counted as handled, keeps the previous
    // image and causes no redraw.
    bool Message(UINT message, WPARAM wParam, LPARAM lParam, bool unicode, LRESULT* result) override
    {
        *result = 0;
        switch (message) {
        case WM_SETTEXT: {
            Control_StoreName(Handle(), lParam, unicode);
            // The lock is held to the end of this case block, so Changed() runs only after it is
            // released.
            std::lock_guard<std::mutex> guard(mLock);
            mText = Control_TextArgument(lParam, unicode);
            *result = TRUE_;
            break;
        }
        case STM_SETIMAGE: {
            if (wParam != IMAGE_BITMAP) {
                Qin_Log(QIN_LOG_ERROR, "Unhandled image type: IMAGE_ICON in STM_SETIMAGE handler. Add it.");
                return true;
            }
            // A failed conversion yields an empty image, which the check below turns away.
            ControlImage image = Qin_Int_CreateImageFromHBITMAP(reinterpret_cast<HBITMAP>(lParam));
            if (image.Empty()) {
                Qin_Log(QIN_LOG_DEBUG, "Failed to create image from HBITMAP (2)!");
                return true;
            }
            std::lock_guard<std::mutex> guard(mLock);
            mImage = std::move(image);
            break;
        }
        default: return false;
        }
        Changed();
        return true;
    }

protected:
    // Image and text are copied under the lock, then drawn without it. A non-empty image is drawn
    // at its own size from the top-left corner and hides the text. Otherwise the text is drawn
    // vertically centred, one pixel from the left.
    void Draw(ControlCanvas& canvas) override
    {
        ControlImage image;
        std::u16string text;
        {
            std::lock_guard<std::mutex> guard(mLock);
            image = mImage;
            text = mText;
        }
        if (!image.Empty()) {
            canvas.Image(image, 0, 0, image.width, image.height);
            return;
        }
        ControlFont& font = ControlFont::Shared();
        font.Draw(canvas, 1, font.CentredBaseline(0, canvas.height), text, ControlColour::Text);
    }

private:
    ControlImage mImage;
    std::u16string mText;
};

} // namespace

std::unique_ptr<Qin_Control> StaticText_Create(Qin_Window* window)
{
    return std::make_unique<StaticTextControl>(window);
}

std::unique_ptr<Qin_Control> StaticBitmap_Create(Qin_Window* window)
{
    return std::make_unique<StaticBitmapControl>(window);
}

// Given the Static and StaticBitmap names with their families; each control's Procedure() hands
// out the matching W and A procedures.
QIN_CONTROL_WINDOW_PROCEDURES(Static, kStaticFamily)
QIN_CONTROL_WINDOW_PROCEDURES(StaticBitmap, kStaticBitmapFamily)
