// Frame capture for tests and bug reports: with QIN_CAPTURE_FRAMES set to
// "<folder>[,<count>]" (read once), every frame presented into a view is
// written as frame-NNNNN.png (RGB, top row first) into the folder, up to
// the count (600 when none is given), so that a long run cannot fill the
// disk. Host-internal.
#pragma once

#include "host/window.h"

namespace host {

bool FrameCapture_Active();
// Writes the next frame's file; frames past the count are dropped.
void FrameCapture_Write(const PixelImage& frame);

} // namespace host
