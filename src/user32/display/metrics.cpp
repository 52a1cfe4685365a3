/*
 * Answers the window-size metrics: the caption height comes from the host title bar, the minimum
 * sizes are fixed, and the maximum track sizes come from the main screen.
 */
#include "user32/display/metrics.h"

#include "host/window.h"

namespace {

constexpr LONG kMinWidth = 112;
constexpr LONG kMinHeight = 27;
// Windows lets a window be dragged this much beyond the screen.
constexpr LONG kMaxTrackMargin = 12;

} // namespace

LONG Metrics_CaptionHeight()
{
    return host::TitleBarHeight();
}

LONG Metrics_MinWidth()
{
    return kMinWidth;
}

LONG Metrics_MinHeight()
{
    return kMinHeight;
}

LONG Metrics_MinTrackWidth()
{
    return kMinWidth;
}

LONG Metrics_MinTrackHeight()
{
    return kMinHeight;
}

LONG Metrics_MaxTrackWidth()
{
    // The frame is read on each call, so a 1440-pixel-wide main screen answers 1452.
    return LONG(host::MainScreenFrame().Width()) + kMaxTrackMargin;
}

LONG Metrics_MaxTrackHeight()
{
    return LONG(host::MainScreenFrame().Height()) + kMaxTrackMargin;
}
