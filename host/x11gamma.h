// The main display's gamma ramp on an X server, through RandR's gamma
// tables of the display's CRTC: the display's own transfer table, as a
// game's ramp means it. SDL's X11 driver offers a window's gamma only
// through a DirectColor colormap, which windows that draw through EGL
// never have. Never included outside host/.
#pragma once

#include "host/display.h"

namespace host {

// Whether the X server named by DISPLAY has a gamma table for its main
// CRTC (RandR 1.2 or later, a CRTC showing a picture, a table of at least
// two entries). Any thread.
bool X11Gamma_Available();
// The ramp spread over the CRTC's table, the table it had before kept for
// X11Gamma_Restore. False when the server has no table or refused it.
bool X11Gamma_Set(const GammaRamp& ramp);
// The CRTC's table as 256 entries a channel.
bool X11Gamma_Get(GammaRamp* ramp);
// Puts back the table the CRTC had before the first X11Gamma_Set; nothing
// when none was set. Never waits for another thread.
void X11Gamma_Restore();
// `count` entries spread over a table of `size` (both at least 2), each
// between its neighbours in proportion; the same count comes through
// unchanged. A ramp of 256 entries meets CRTC tables of any size so.
void X11Gamma_Spread(const unsigned short* from, int count, unsigned short* to, int size);

} // namespace host
