// What the shared display state and the main thread ask of a Direct3D 9
// device: its full-screen state and view, its back buffer, the display-mode
// switch, and the scaling of mouse motion to the game's resolution. The
// device implementation derives from this and registers itself with
// Display_SetDirect3D.
#pragma once

#include "host/geometry.h"

namespace host {
class View;
}

class Direct3DDevice9Display {
public:
    // The game asked for a full-screen mode.
    virtual bool Display_GameThinksIsFullscreen() = 0;
    // The device's window now covers the screen.
    virtual bool Display_ReallyIsFullscreen() = 0;
    virtual bool Display_IsUsingOpenGL32() = 0;
    // The presentation view; null before one exists.
    virtual host::View* Display_GetView() = 0;
    virtual void Display_GetMainBackbufferDimensions(int* width, int* height) = 0;
    // Maps a point in `view` to the game's resolution; other views are left alone.
    virtual int Display_AdjustReportedMousePosition(host::Point* point, host::View* view) = 0;
    virtual int Display_SetMode(int width, int height, bool fullscreen) = 0;
    virtual int Display_ToggleFullscreen() = 0;
    // Main thread only: the host lost what the window showed (it was
    // mapped again after a minimise), so the picture last presented is
    // shown again, as Windows keeps a window's pixels for a game that
    // presents no more.
    virtual void Display_ShowPictureAgain() = 0;
    // Main thread only.
    virtual void Real_SetDisplayMode(int width, int height, bool fullscreen, int* x, int* y) = 0;
    // Motion between two accumulated pointer positions (y up), in the
    // game's pixels when the device is really full screen. Called with the
    // input receivers' registration lock held (common/inputReceivers.h).
    virtual void RescaleMouseDelta(host::Point from, host::Point to, int* dx, int* dy) = 0;
    virtual bool IndexBufferIs32bit(int bufferName) = 0;

protected:
    ~Direct3DDevice9Display() = default;
};

// What the device asks of the application above it: registration as the
// display's presenter (the display module forwards its questions to the
// registered device) and the movies it plays over the window. The
// application installs its services at start-up; until then the neutral
// ones answer: nothing is registered and no movie plays.
class Direct3DDisplayApplication {
public:
    virtual ~Direct3DDisplayApplication() = default;

    virtual void SetDirect3D(Direct3DDevice9Display* device);
    // Plays the movie (a path in the archive's folder) at the window
    // content size given and returns when it has ended.
    virtual void PlayMovie(const char* path, int width, int height);
    virtual bool MovieIsPlaying();
    // Whether a movie took the window's OpenGL context away since the last
    // call (the flag is cleared).
    virtual bool TakeMovieMeddledWithContext();
    // The game is out of sight (hidden, or its window minimised): nothing
    // it draws is seen, and occlusion queries report everything visible.
    virtual bool ApplicationIsHidden();
};

Direct3DDisplayApplication& D3D9_Application();
// Registers the device with the application (null: none) and keeps it for
// the subsystem's own questions (the OpenGL console's).
void D3D9_RegisterDevice(Direct3DDevice9Display* device);
Direct3DDevice9Display* D3D9_RegisteredDevice();
// Null restores the neutral services.
void D3D9_SetApplication(Direct3DDisplayApplication* application);
