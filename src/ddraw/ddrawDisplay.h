// What the shared display state asks of DirectDraw.
#pragma once

// Switches the registered DirectDraw window between full screen and a
// window at the display size and the current colour depth.
int Qin_DirectDraw_ToggleFullscreen();
