// The display a DirectDraw game sees: a faked mode (the host screen mode
// never changes), the DirectDraw window that shows it, and the services
// the application above installs for registering that window (DirectDraw
// may not reach main/).
#pragma once

#include "common/wintypes.h"

// What DirectDraw asks of the application: the shared display state's
// DirectDraw window and full-screen flag, and whether a movie holds the
// screen. Until the application installs its own, the neutral services
// keep the window and the flag here and no movie plays.
class DirectDrawApplication {
public:
    virtual ~DirectDrawApplication() = default;
    virtual void SetDirectDrawWindow(HWND window);
    virtual HWND DirectDrawWindow();
    virtual void SetFullscreen(bool fullscreen);
    virtual bool IsFullscreen();
    virtual bool MovieIsPlaying();

private:
    HWND mWindow = nullptr;
    bool mFullscreen = false;
};

DirectDrawApplication& DDraw_Application();
// Null restores the neutral services.
void DDraw_SetApplication(DirectDrawApplication* application);

// The mode size the game set, else the main screen's.
void Qin_DirectDraw_GetDisplaySize(int* width, int* height);
int Qin_DirectDraw_GetDisplayBpp();
void Qin_DirectDraw_SetDisplayMode(int width, int height, int bpp, bool fullscreen);
// Registers the window (its top-level window for a child) as the
// DirectDraw window; the window layer then answers the display size for
// its geometry and the pointer. Null forgets the registration.
void Qin_DirectDraw_SetDisplayWindow(HWND window);
// Switches the registered DirectDraw window between full screen and a
// window at the display size and the current colour depth.
int Qin_DirectDraw_ToggleFullscreen();
