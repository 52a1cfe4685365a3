// The progress bar ("msctls_progress32", registered by InitCommonControls):
// always smooth and horizontal, the part of its range done filled.
#include "common/logging.h"
#include "user32/controls/controlKinds.h"

#include <algorithm>
#include <cmath>

namespace {

// Returned by Family() and given to the window-procedure macro at the end of the file.
const ControlFamily kProgressFamily{"Progress bar window proc called not with progress bar hwnd!!",
                                    "progress bar control", false};

// Minimum in the low word, maximum in the high word, each truncated to int and then cut to 16
// bits. For the range 0..100 this gives 0x00640000, and a minimum of -1 becomes 0xFFFF.
LRESULT PackedRange(double minimum, double maximum)
{
    return LRESULT((DWORD(int(minimum)) & 0xFFFF) | (DWORD(int(maximum)) & 0xFFFF) << 16);
}

class ProgressBarControl final : public Qin_Control {
public:
    // The style flags are only logged. Draw always fills a smooth horizontal bar whatever they ask
    // for.
    explicit ProgressBarControl(Qin_Window* window) : Qin_Control(ControlKind::ProgressBar, window)
    {
        DWORD style = Style();
        if (!(style & PBS_SMOOTH))
            Qin_Log(QIN_LOG_WARNING, "The game wants to use non-smooth prograss bar control (with squares inside). "
                                     "There's no Apple common control for that, so using smooth one.");
        if (style & PBS_VERTICAL)
            Qin_Log(QIN_LOG_WARNING, "The game wants to use vertical progress bar control. There's no Apple common "
                                     "control for that, so using a horizontal one.");
        if (style & PBS_MARQUEE)
            Qin_Log(QIN_LOG_WARNING, "The game wants to use indeterminate progress bar control. Add animation calls "
                                     "for it here, when you need this type.");
    }

    const ControlFamily& Family() const override { return kProgressFamily; }
    WNDPROC Procedure(bool unicode) const override
    {
        return unicode ? Qin_ProgressBar_WindowProcW : Qin_ProgressBar_WindowProcA;
    }

    // Everything runs under mLock. changed decides whether to redraw afterwards: the getters and
    // PBM_SETSTEP leave the picture alone.
    bool Message(UINT message, WPARAM wParam, LPARAM lParam, bool, LRESULT* result) override
    {
        bool changed = true;
        {
            std::lock_guard<std::mutex> guard(mLock);
            switch (message) {
            // PBM_SETRANGE reads both bounds as unsigned 16-bit words (0 to 65535); PBM_SETRANGE32
            // takes full ints from wParam and lParam.
            case PBM_SETRANGE: *result = SetRange(int(lParam & 0xFFFF), int((DWORD(lParam) >> 16) & 0xFFFF)); break;
            case PBM_SETRANGE32: *result = SetRange(int(wParam), int(lParam)); break;
            // Returns the previous position, then stores the new one clamped to the range.
            case PBM_SETPOS:
                *result = LRESULT(mValue);
                mValue = Clamped(int(wParam));
                break;
            case PBM_DELTAPOS:
                *result = LRESULT(mValue);
                mValue = Clamped(mValue + int(wParam));
                break;
            case PBM_SETSTEP:
                *result = mStep;
                mStep = int(wParam);
                changed = false;
                break;
            case PBM_STEPIT:
                *result = LRESULT(mValue);
                // Past the end the bar starts again.
                mValue = mValue + mStep > mMaximum ? mMinimum : Clamped(mValue + mStep);
                break;
            case PBM_GETRANGE:
                // The PBRANGE is filled only when lParam is non-null. The result is the minimum
                // for a non-zero wParam, otherwise the maximum.
                if (auto* range = reinterpret_cast<PBRANGE*>(lParam))
                    *range = {int(mMinimum), int(mMaximum)};
                *result = wParam ? LRESULT(mMinimum) : LRESULT(mMaximum);
                changed = false;
                break;
            case PBM_GETPOS:
                *result = LRESULT(mValue);
                changed = false;
                break;
            case PBM_GETSTEP:
                *result = mStep;
                changed = false;
                break;
            default: return false;
            }
        }
        if (changed)
            Changed();
        return true;
    }

protected:
    void Draw(ControlCanvas& canvas) override
    {
        double fraction;
        {
            std::lock_guard<std::mutex> guard(mLock);
            // Example: range 0..200 and value 50 give 0.25; on a canvas 102 wide the inner width
            // is 100, so 25 pixels are filled.
            fraction = mMaximum > mMinimum ? (mValue - mMinimum) / (mMaximum - mMinimum) : 0;
        }
        canvas.Fill(0, 0, canvas.width, canvas.height, ControlColour::Field);
        canvas.Edge(0, 0, canvas.width, canvas.height, true);
        int inner = canvas.width - 2;
        int filled = int(std::lround(std::clamp(fraction, 0.0, 1.0) * inner));
        canvas.Fill(1, 1, filled, canvas.height - 2, ControlColour::Progress);
    }

private:
    // With the lock held.
    double Clamped(double value) const { return std::clamp(value, mMinimum, std::max(mMinimum, mMaximum)); }

    // The previous range, packed; 0 with nothing changed for an empty or
    // reversed one.
    LRESULT SetRange(int minimum, int maximum)
    {
        // An equal or reversed pair changes nothing and returns 0.
        if (minimum >= maximum)
            return 0;
        LRESULT previous = PackedRange(mMinimum, mMaximum);
        mMinimum = minimum;
        mMaximum = maximum;
        // The current position is pulled into the new range.
        mValue = Clamped(mValue);
        return previous;
    }

    // The defaults are a range of 0..100 at position 0. A step of 0 makes PBM_STEPIT leave the
    // position where it is until PBM_SETSTEP sets one.
    double mMinimum = 0;
    double mMaximum = 100;
    double mValue = 0;
    int mStep = 0;
};

} // namespace

std::unique_ptr<Qin_Control> ProgressBar_Create(Qin_Window* window)
{
    return std::make_unique<ProgressBarControl>(window);
}

// Given the ProgressBar name and kProgressFamily; Procedure() hands out the matching W and A
// procedures.
QIN_CONTROL_WINDOW_PROCEDURES(ProgressBar, kProgressFamily)
