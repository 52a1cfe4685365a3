// What is on screen, answered for the whole runtime: the one registered
// presenter (a Direct3D 9 device or a DirectDraw window) answers the
// display questions, and the relative-mouse accumulator gives DirectInput
// and raw input the pointer's motion.
#pragma once

#include "common/wintypes.h"
#include "host/geometry.h"

namespace host {
class GLContext;
class View;
class Window;
}
class Direct3DDevice9Display;

// Registration, by the graphics code as devices and windows come and go.
void Display_SetDirect3D(Direct3DDevice9Display* device);
void Display_SetDirectDraw(HWND window);
HWND Display_GetDirectDraw();
void Display_DirectDrawSetFullscreen(bool fullscreen);
bool Display_DirectDrawIsFullscreen();

bool Display_GameThinksIsFullscreen();
bool Display_ReallyIsFullscreen();
bool Display_ViewIsMainD3DWindowView(host::View* view);
bool Display_IsUsingOpenGL32();
host::View* Display_GetMainWindowView();
void Display_GetMainBackbufferDimensions(int* width, int* height);
int Display_AdjustReportedMousePosition(host::Point* point, host::View* view);
int Qin_SetDisplayMode(int width, int height, int fullscreen);
int Qin_ToggleFullscreen();
// Main thread only. A window restored after a minimise lost what it
// showed while it was away: when it holds the registered device's view,
// the device shows its last picture again once the window is exposed
// (drawn before, the picture may never reach the screen). Other exposures
// leave the device alone: a game that presents keeps its window drawn.
void Display_WindowRestored(host::Window* window);
void Display_WindowExposed(host::Window* window);
bool D3DDevice_IndexBufferIs32bit(int bufferName);

// The calling thread's current OpenGL context.
host::GLContext* Qin_NSOpenGLCurrentContext();

constexpr int kMouseDeltaSlots = 4;
// A free slot 0 to 3, or -1 when all are taken.
int Display_RegisterForMouseDelta();
// Slots outside 0 to 3 are ignored.
void Display_UnregisterForMouseDelta(int slot);
// The motion state is guarded by InputReceivers_Lock(): registering takes
// it, feeding and reading expect it held.
//
// One host event's motion: y grows downwards.
void Display_FeedMouseDeltaFromEvent(float dx, float dy);
// Whole-pixel motion since the slot's last read, y positive downwards; 0
// and 0 for a slot outside 0 to 3.
void Display_GetLastMouseDelta(int slot, int* dx, int* dy);
