// The few system measures the window layer itself needs, with the values
// GetSystemMetrics answers for them.
#pragma once

#include "common/wintypes.h"

// SM_CYCAPTION: the host's title-bar height.
LONG Metrics_CaptionHeight();
// SM_CXMIN, SM_CYMIN: the smallest window.
LONG Metrics_MinWidth();
LONG Metrics_MinHeight();
// SM_CXMINTRACK, SM_CYMINTRACK, SM_CXMAXTRACK, SM_CYMAXTRACK.
LONG Metrics_MinTrackWidth();
LONG Metrics_MinTrackHeight();
LONG Metrics_MaxTrackWidth();
LONG Metrics_MaxTrackHeight();
