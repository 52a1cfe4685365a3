// The combo box: a field showing the chosen item, and a list of the items
// that opens below it (above the dialog's other controls, in the same
// host window) when clicked. Choosing an item closes the list and tells
// the parent CBN_SELENDOK, then CBN_SELCHANGE.
#include "common/logging.h"
#include "host/app.h"
#include "user32/controls/controlKinds.h"
#include "user32/windows/window.h"

#include <algorithm>
#include <vector>

namespace {

// Every item of the open list takes this much height.
constexpr int kItemHeight = 20;
// Width of the arrow button at the field's right, inside its one-pixel edge.
constexpr int kButtonWidth = 17;

// Passed to QIN_CONTROL_WINDOW_PROCEDURES at the end of the file and returned by Family().
const ControlFamily kComboFamily{"Combo box window proc called not with combo box hwnd!!", "combo box control",
                                 false};

// Folds only ASCII capitals, by adding the 0x20 that separates 'A' from 'a'; other units are
// compared as they are.
WCHAR LowerUnit(WCHAR unit)
{
    return unit >= u'A' && unit <= u'Z' ? WCHAR(unit + 0x20) : unit;
}

// The title matches when it and the text agree, without regard to case,
// as far as the shorter of the two goes.
bool Matches(const std::u16string& title, const std::u16string& text)
{
    // Only the common prefix is compared, so an empty text matches every item, and "abc" matches
    // an item titled "AB".
    size_t length = std::min(title.size(), text.size());
    for (size_t i = 0; i < length; ++i)
        if (LowerUnit(title[i]) != LowerUnit(text[i]))
            return false;
    return true;
}

class ComboBoxControl;

// The open list: a view of its own in front of everything in the window.
class ComboList final : public host::ViewResponder {
public:
    // The combo box owns this object as mList, so the reference lives exactly as long as the list
    // does.
    explicit ComboList(ComboBoxControl& combo) : mCombo(combo) {}
    void HandleEvent(const host::Event& event) override;
    bool TracksMouse() const override { return true; }

private:
    ComboBoxControl& mCombo;
};

class ComboBoxControl final : public Qin_Control {
public:
    // mList is given *this during construction; ComboList only stores the reference and uses it
    // later.
    explicit ComboBoxControl(Qin_Window* window) : Qin_Control(ControlKind::ComboBox, window), mList(*this)
    {
        mItems.reserve(16);
    }

    // Closes an open list so its view leaves the window before mList, its responder, is destroyed.
    ~ComboBoxControl() override { Close(); }

    const ControlFamily& Family() const override { return kComboFamily; }
    WNDPROC Procedure(bool unicode) const override
    {
        return unicode ? Qin_ComboBox_WindowProcW : Qin_ComboBox_WindowProcA;
    }

    // Every case runs under mLock; Changed() is called only after the lock is released and only
    // when the items or the selection changed.
    bool Message(UINT message, WPARAM wParam, LPARAM lParam, bool unicode, LRESULT* result) override
    {
        bool changed = false;
        {
            std::lock_guard<std::mutex> guard(mLock);
            switch (message) {
            case CB_ADDSTRING:
                // A null string pointer is refused with CB_ERR and adds nothing.
                if (!lParam) {
                    *result = CB_ERR;
                    break;
                }
                if (Style() & CBS_SORT)
                    Qin_Log(QIN_LOG_DEBUG, "Combo box has CBS_SORT style. Handle sorting of items.");
                // The new item goes at the end with data 0, and its index is the result: the first
                // item added returns 0.
                mItems.push_back({Control_TextArgument(lParam, unicode), 0});
                *result = LRESULT(mItems.size() - 1);
                changed = true;
                break;
            case CB_GETCOUNT: *result = LRESULT(mItems.size()); break;
            case CB_GETCURSEL: *result = mSelected; break;
            case CB_RESETCONTENT:
                mItems.clear();
                mSelected = -1;
                *result = 0;
                changed = true;
                break;
            case CB_FINDSTRING:
            case CB_SELECTSTRING: {
                *result = lParam ? Find(wParam, Control_TextArgument(lParam, unicode)) : CB_ERR;
                if (message == CB_SELECTSTRING && *result != CB_ERR) {
                    mSelected = int(*result);
                    changed = true;
                }
                break;
            }
            case CB_SETCURSEL:
                // WPARAM is unsigned, so -1 arrives as a huge value and is refused with CB_ERR,
                // keeping the current selection.
                if (wParam < mItems.size()) {
                    mSelected = int(wParam);
                    *result = 0;
                    changed = true;
                } else {
                    *result = CB_ERR;
                }
                break;
            // An index out of range answers CB_ERR for both reading and writing item data.
            case CB_GETITEMDATA: *result = wParam < mItems.size() ? LRESULT(mItems[wParam].data) : CB_ERR; break;
            case CB_SETITEMDATA:
                if (wParam < mItems.size()) {
                    mItems[wParam].data = DWORD(lParam);
                    *result = 0;
                } else {
                    *result = CB_ERR;
                }
                break;
            default: return false;
            }
        }
        if (changed)
            Changed();
        return true;
    }

    // Losing the keyboard to any view other than the list closes the list. The close is posted to
    // the main thread and finds the control again through its window handle, so it does nothing
    // when the window has meanwhile lost its combo box.
    void ResignFirstResponder(host::View* next) override
    {
        // The list itself takes the keyboard when clicked: it stays open.
        if (next && next == mPopup.get())
            return;
        WindowRef held = Window_Get(Handle());
        if (held)
            host::MainThread::Post([held] {
                if (auto* combo = dynamic_cast<ComboBoxControl*>(held->Control()))
                    combo->Close();
            });
    }

    // Main thread: the list's own events.
    void ListEvent(const host::Event& event)
    {
        if (!mPopup)
            return;
        host::Size size = mPopup->GetSize();
        int y = int(size.height - event.location.y);
        int x = int(event.location.x);
        int item = x >= 0 && x < size.width && y >= 1 ? (y - 1) / kItemHeight : -1;
        int count;
        {
            std::lock_guard<std::mutex> guard(mLock);
            count = int(mItems.size());
        }
        // A point below the last item, or any point in an empty list, counts as no item.
        if (item >= count)
            item = -1;
        switch (event.type) {
        case host::EventType::LeftMouseDown:
        case host::EventType::LeftMouseDragged:
        case host::EventType::MouseMoved:
            // The list is redrawn only when the highlighted row changes.
            if (item != mHot) {
                mHot = item;
                DrawList();
            }
            break;
        case host::EventType::LeftMouseUp:
            // A release over an item chooses it; a release elsewhere leaves the list open.
            if (item >= 0)
                Choose(item);
            break;
        default: break;
        }
    }

protected:
    // Any left press on the field toggles the list; coordinates do not matter.
    void Mouse(const host::Event& event, int, int) override
    {
        if (event.type != host::EventType::LeftMouseDown)
            return;
        if (mPopup)
            Close();
        else
            Open();
    }

    void Draw(ControlCanvas& canvas) override
    {
        std::u16string title;
        {
            std::lock_guard<std::mutex> guard(mLock);
            // The field is blank when nothing is selected.
            if (mSelected >= 0 && size_t(mSelected) < mItems.size())
                title = mItems[size_t(mSelected)].title;
        }
        canvas.Fill(0, 0, canvas.width, canvas.height, Enabled() ? ControlColour::Field : ControlColour::Face);
        canvas.Edge(0, 0, canvas.width, canvas.height, true);
        int buttonX = canvas.width - kButtonWidth - 1;
        canvas.Fill(buttonX, 1, kButtonWidth, canvas.height - 2, ControlColour::Face);
        // The arrow button is drawn sunken while the list is open.
        canvas.Edge(buttonX, 1, kButtonWidth, canvas.height - 2, mPopup != nullptr);
        canvas.DownArrow(buttonX + kButtonWidth / 2, canvas.height / 2, ControlColour::Text);
        ControlFont& font = ControlFont::Shared();
        font.Draw(canvas, 4, font.CentredBaseline(0, canvas.height), title,
                  Enabled() ? ControlColour::Text : ControlColour::GrayText);
    }

private:
    struct Item {
        std::u16string title;
        DWORD data;
    };

    // With the lock held: CB_FINDSTRING's search, starting after `after`
    // and wrapping round once.
    LRESULT Find(WPARAM after, const std::u16string& text) const
    {
        size_t count = mItems.size();
        for (size_t i = 0; i < count; ++i) {
            size_t index = (size_t(after) + 1 + i) % count;
            if (Matches(mItems[index].title, text))
                return LRESULT(index);
        }
        return CB_ERR;
    }

    // Main thread.
    void Open()
    {
        // Does nothing when the field has no view in a host window. The highlight starts on the
        // current selection.
        host::View* view = View();
        host::Window* window = view ? view->HostWindow() : nullptr;
        if (!window)
            return;
        int count;
        {
            std::lock_guard<std::mutex> guard(mLock);
            count = int(mItems.size());
            mHot = mSelected;
        }
        host::Size size = view->GetSize();
        // Each item takes 20 pixels, plus 2 for the frame; an empty list still gets one row, so it
        // is 22 high.
        double height = std::max(count, 1) * kItemHeight + 2;
        host::Point origin = view->ConvertToContent({0, 0});
        // Host y grows upward, so subtracting the height places the list below the field. A field
        // whose bottom sits at 300 with three items gives 238. A field whose bottom sits at 40
        // would give -22, so the list moves up by 62 + the field's height and starts at the
        // field's top.
        origin.y -= height;
        // Where there is no room below, the list opens above.
        if (origin.y < 0)
            origin.y += height + size.height;
        mPopup = host::View::Create({origin, {size.width, height}});
        // The responder is set before the view joins the window, so the list's first events
        // already reach ListEvent.
        mPopup->SetResponder(&mList);
        window->ContentView().AddSubview(mPopup.get());
        mPopup->SetFrame({origin, {size.width, height}});
        DrawList();
        Changed();
    }

    void Close()
    {
        if (!mPopup)
            return;
        // Removes the view and drops its responder before freeing it, so no event reaches mList
        // through a freed view.
        mPopup->RemoveFromSuperview();
        mPopup->SetResponder(nullptr);
        mPopup.reset();
        mHot = -1;
        // The window shows its views again without the list.
        Changed();
    }

    void Choose(int item)
    {
        {
            std::lock_guard<std::mutex> guard(mLock);
            // The selection is stored before closing and notifying, so a parent that asks
            // CB_GETCURSEL in its handler sees the new item; both notifications are sent even when
            // the same item is chosen again.
            mSelected = item;
        }
        Close();
        NotifyCommand(CBN_SELENDOK);
        NotifyCommand(CBN_SELCHANGE);
    }

    // Renders the whole list into a fresh canvas and presents it, holding mLock while the items
    // are read and drawn. Row i starts at 1 + 20 * i.
    void DrawList()
    {
        if (!mPopup)
            return;
        host::Size size = mPopup->GetSize();
        ControlCanvas canvas(int(size.width), int(size.height), ControlColour::Field);
        canvas.Frame(0, 0, canvas.width, canvas.height, ControlColour::DarkShadow);
        ControlFont& font = ControlFont::Shared();
        std::lock_guard<std::mutex> guard(mLock);
        for (size_t i = 0; i < mItems.size(); ++i) {
            int top = 1 + int(i) * kItemHeight;
            bool hot = int(i) == mHot;
            if (hot)
                canvas.Fill(1, top, canvas.width - 2, kItemHeight, ControlColour::Highlight);
            font.Draw(canvas, 4, font.CentredBaseline(top, kItemHeight), mItems[i].title,
                      hot ? ControlColour::HighlightText : ControlColour::Text);
        }
        Control_Present(mPopup.get(), canvas);
    }

    // mItems and mSelected are shared with messages and are read and written under mLock.
    std::vector<Item> mItems;
    int mSelected = -1;
    // Main thread only.
    ComboList mList;
    // Non-null exactly while the list is open; Mouse, Draw and ListEvent decide by it.
    std::unique_ptr<host::View> mPopup;
    // Index of the highlighted row, or -1 for none; reset whenever the list closes.
    int mHot = -1;
};

// Sends every event of the list view back to the combo box that owns it.
void ComboList::HandleEvent(const host::Event& event)
{
    mCombo.ListEvent(event);
}

} // namespace

std::unique_ptr<Qin_Control> ComboBox_Create(Qin_Window* window)
{
    return std::make_unique<ComboBoxControl>(window);
}

// Builds the ComboBox window procedures that Procedure() hands out.
QIN_CONTROL_WINDOW_PROCEDURES(ComboBox, kComboFamily)
