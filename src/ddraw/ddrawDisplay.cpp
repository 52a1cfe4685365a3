#include "ddraw/ddrawDisplay.h"

// Until DirectDraw exists no DirectDraw window is ever registered, so the
// toggle has nothing to switch.
int Qin_DirectDraw_ToggleFullscreen()
{
    return 0;
}
