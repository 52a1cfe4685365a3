// The slider ("msctls_trackbar32"): a thumb dragged along a track with 16
// tick marks, stopping on the marks only. When the person lets go, the
// parent hears NM_RELEASEDCAPTURE, then WM_HSCROLL (WM_VSCROLL for an
// upright slider) with TB_THUMBTRACK, TB_THUMBPOSITION and TB_ENDTRACK.
#include "user32/controls/controlKinds.h"

#include <algorithm>
#include <cmath>

namespace {

// 16 marks split the track into 15 equal gaps, so a drag can only put the thumb on one of 16
// values.
constexpr int kTickMarks = 16;
constexpr int kThumbLength = 10;
constexpr int kThumbBreadth = 18;
// The track runs this far in from each end, so the thumb fits at both.
constexpr int kTrackInset = kThumbLength / 2 + 2;

// Returned by Family() and given to the window-procedure macro at the end of the file.
const ControlFamily kSliderFamily{"Slider window proc called not with slider hwnd!!", "slider control", false};

class SliderControl final : public Qin_Control {
public:
    explicit SliderControl(Qin_Window* window) : Qin_Control(ControlKind::Slider, window) {}

    const ControlFamily& Family() const override { return kSliderFamily; }
    WNDPROC Procedure(bool unicode) const override
    {
        return unicode ? Qin_Slider_WindowProcW : Qin_Slider_WindowProcA;
    }

    // Only TBM_GETPOS, TBM_SETPOS and TBM_SETRANGE are handled. The getter returns without a
    // redraw; the setters return 0 and redraw after the lock is released. TBM_SETPOS takes its
    // position from lParam, and wParam is ignored.
    bool Message(UINT message, WPARAM, LPARAM lParam, bool, LRESULT* result) override
    {
        {
            std::lock_guard<std::mutex> guard(mLock);
            switch (message) {
            case TBM_GETPOS: *result = mPosition; return true;
            case TBM_SETPOS:
                mPosition = Clamped(int(lParam));
                break;
            case TBM_SETRANGE:
                // Minimum from the low word and maximum from the high word, both unsigned 16-bit.
                mMinimum = int(lParam & 0xFFFF);
                mMaximum = int((DWORD(lParam) >> 16) & 0xFFFF);
                mPosition = Clamped(mPosition);
                break;
            default: return false;
            }
        }
        *result = 0;
        Changed();
        return true;
    }

protected:
    // A left press starts tracking; drags move the thumb only while tracking. A release that ends
    // tracking moves the thumb once more and then notifies the parent.
    void Mouse(const host::Event& event, int x, int y) override
    {
        switch (event.type) {
        case host::EventType::LeftMouseDown:
            mTracking = true;
            MoveTo(x, y);
            break;
        case host::EventType::LeftMouseDragged:
            if (mTracking)
                MoveTo(x, y);
            break;
        case host::EventType::LeftMouseUp:
            if (!mTracking)
                break;
            mTracking = false;
            MoveTo(x, y);
            Released();
            break;
        default: break;
        }
    }

    void Draw(ControlCanvas& canvas) override
    {
        int minimum, maximum, position;
        {
            std::lock_guard<std::mutex> guard(mLock);
            minimum = mMinimum;
            maximum = mMaximum;
            position = mPosition;
        }
        // A slider taller than it is wide is upright. The box lambda swaps the along and across
        // coordinates for it, so one set of sums serves both orientations.
        bool upright = Upright(canvas.width, canvas.height);
        int length = (upright ? canvas.height : canvas.width) - 2 * kTrackInset;
        int breadth = upright ? canvas.width : canvas.height;
        double fraction = maximum > minimum ? double(position - minimum) / (maximum - minimum) : 0;
        // Example: a canvas 114 wide gives a length of 100. With range 0..100 and position 50, the
        // thumb centre lands at 7 + 50 = 57.
        int thumbCentre = kTrackInset + int(std::lround(fraction * length));
        // At most 10 (half the thumb breadth plus one), and less for a control thinner than 20
        // pixels.
        int trackMiddle = std::min(breadth / 2, kThumbBreadth / 2 + 1);
        auto box = [&](int along, int across, int alongSize, int acrossSize, std::uint32_t colour) {
            if (upright)
                canvas.Fill(across, along, acrossSize, alongSize, colour);
            else
                canvas.Fill(along, across, alongSize, acrossSize, colour);
        };
        box(kTrackInset, trackMiddle - 2, length, 4, ControlColour::Field);
        if (upright)
            canvas.Edge(trackMiddle - 2, kTrackInset, 4, length, true);
        else
            canvas.Edge(kTrackInset, trackMiddle - 2, length, 4, true);
        for (int tick = 0; tick < kTickMarks; ++tick) {
            // For a length of 100 the marks fall at 7, 14, 20 and so on up to 107, the last one at
            // the far end of the track.
            int at = kTrackInset + int(std::lround(double(tick) * length / (kTickMarks - 1)));
            // Each mark is 1 by 4 pixels, set just past the thumb's far side.
            box(at, trackMiddle + kThumbBreadth / 2 + 2, 1, 4, ControlColour::Text);
        }
        int thumbStart = thumbCentre - kThumbLength / 2;
        int thumbAcross = trackMiddle - kThumbBreadth / 2;
        // While held, the thumb is drawn in the light colour instead of the face colour.
        box(thumbStart, thumbAcross, kThumbLength, kThumbBreadth, mTracking ? ControlColour::Light : ControlColour::Face);
        if (upright)
            canvas.Edge(thumbAcross, thumbStart, kThumbBreadth, kThumbLength, false);
        else
            canvas.Edge(thumbStart, thumbAcross, kThumbLength, kThumbBreadth, false);
    }

private:
    static bool Upright(int width, int height) { return height > width; }

    // With the lock held.
    int Clamped(int value) const
    {
        // An empty or reversed range pins every value to the minimum.
        if (mMaximum <= mMinimum)
            return mMinimum;
        return std::clamp(value, mMinimum, mMaximum);
    }

    // The pointer moved the thumb: to the tick mark nearest to it.
    void MoveTo(int x, int y)
    {
        int width, height;
        ViewSize(&width, &height);
        bool upright = Upright(width, height);
        int length = (upright ? height : width) - 2 * kTrackInset;
        // Example: a view 114 wide and x = 40 give along 33 and fraction 0.33. That rounds to mark
        // 5 (of 0 to 15), and for range 0..100 the value is round(5 × 100 / 15) = 33.
        int along = (upright ? y : x) - kTrackInset;
        double fraction = length > 0 ? std::clamp(double(along) / length, 0.0, 1.0) : 0;
        int tick = int(std::lround(fraction * (kTickMarks - 1)));
        {
            std::lock_guard<std::mutex> guard(mLock);
            int value = mMinimum + int(std::lround(double(tick) * (mMaximum - mMinimum) / (kTickMarks - 1)));
            mPosition = Clamped(value);
        }
        // The thumb is drawn lit while it is held, whether it moved or not.
        Changed();
    }

    // The parent is told in this order: the NM_RELEASEDCAPTURE header through WM_NOTIFY, then the
    // track, position and end-track scroll codes. The position is cut to 16 bits in the high word,
    // and lParam carries the slider's handle.
    void Released()
    {
        int width, height;
        ViewSize(&width, &height);
        UINT scroll = Upright(width, height) ? WM_VSCROLL : WM_HSCROLL;
        int position;
        {
            std::lock_guard<std::mutex> guard(mLock);
            position = mPosition;
        }
        NMHDR header{Handle(), ControlId(), NM_RELEASEDCAPTURE};
        NotifyParentWithBlock(WM_NOTIFY, ControlId(), &header, sizeof header);
        LPARAM self = reinterpret_cast<LPARAM>(Handle());
        NotifyParent(scroll, MakeWParam(TB_THUMBTRACK, WORD(position)), self);
        NotifyParent(scroll, MakeWParam(TB_THUMBPOSITION, WORD(position)), self);
        NotifyParent(scroll, TB_ENDTRACK, self);
    }

    // Guarded by mLock; the defaults are a range of 0..100 at position 0.
    int mMinimum = 0;
    int mMaximum = 100;
    int mPosition = 0;
    // Main thread only.
    bool mTracking = false;
};

} // namespace

std::unique_ptr<Qin_Control> Slider_Create(Qin_Window* window)
{
    return std::make_unique<SliderControl>(window);
}

// Given the Slider name and kSliderFamily; Procedure() hands out the matching W and A procedures.
QIN_CONTROL_WINDOW_PROCEDURES(Slider, kSliderFamily)
