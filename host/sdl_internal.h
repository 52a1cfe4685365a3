// What the SDL-backed parts of host/ share. Never included outside host/.
#pragma once

#include "host/event.h"

#include <SDL.h>

#include <string>

namespace host {

class View;
class Window;
struct PixelImage;

// The next SDL event already queued, without waiting: taken from SDL's
// queue a burst at a time, one lock of SDL's queue for the burst, not one
// per event. Like SDL's own poll, the events queued when the queue was
// found drained end with one false: what was queued while they were
// handled comes after. The event stays readable until the next take.
// Main thread only.
const SDL_Event* TakeQueuedSdlEvent();
// Events taken from SDL's queue and not yet handed out are dropped.
void ForgetTakenEvents();
// Another thread's wake-up of the main loop, which carries no input.
bool IsWakeEvent(const SDL_Event& sdl);

// Turns one SDL event into the runtime's event; false for the events the
// runtime has no use for (and for the host's report of our own warps).
bool TranslateEvent(const SDL_Event& sdl, Event* event);
// The next motion to (x, y) in `window` is our own warp's echo.
void ExpectWarpEcho(const Window* window, int x, int y);
// Joystick and controller events keep the HID device list (main thread),
// once it was started (HidDeviceList::Start, Hid_Start on the main
// thread); the list's devices are closed when the application stops.
void Hid_Start();
void Hid_HandleEvent(const SDL_Event& sdl);
void Hid_Stop();

// A fresh start: no keys or buttons held.
void ForgetTrackedInput();
unsigned TrackedMouseButtons();
// The SDL id of the window the pointer was last seen or put in, 0 for none.
Uint32 PointerWindowId();
unsigned TrackedModifierFlags();
// A key-down's characters: the text event the host queued right behind it,
// else the control character a key such as Return types.
void AttachTypedText(Event* event);

// The live key map and modifier state of host::Keyboard.
void Keyboard_TrackKey(unsigned keyCode, bool down);
void Keyboard_TrackModifierFlags(unsigned flags);
void Keyboard_Forget();

// The window list, kept by window.cpp.
void WindowList_Add(Window* window);
void WindowList_Remove(Window* window);
void WindowList_BringToFront(Window* window);
void WindowList_SendToBack(Window* window);
void WindowList_PlaceBelow(Window* window, Window* other);
// Whether a move to (a, b) or a resize to a by b is the host's report of
// the runtime's own change; the expectation is spent either way.
bool Window_IsOwnFrameChange(Window* window, bool move, int a, int b);
// The host reported the window minimized or restored.
void Window_NoteMiniaturized(Window* window, bool miniaturized);
// The window's views show their presented pictures again (an expose).
void Presentation_Compose(Window* window);
// A closing window is shown no more (main thread).
void Presentation_ForgetWindow(Window* window);
// The context that shows pictures goes, before the host's display (main
// thread).
void Presentation_Stop();
void WindowList_SetKey(Window* window);
void WindowList_ResignKey(Window* window);
Window* WindowList_Key();
Window* WindowList_Main();
Window* WindowList_Front();

// The pointer's grab follows the keyboard: given back while no window of
// ours has it. A fresh start asks for no detached pointer.
void Cursor_KeyWindowChanged();
void Cursor_Forget();

// A closing window's view must not stay attached to a context.
void GLContext_ForgetView(View* view);
// A closing window's own drawable goes with it.
void GLContext_ForgetWindow(SDL_Window* window);

// A rectangle in SDL's screen coordinates (top left, y down) on the main
// screen, in the runtime's.
Rect ScreenRectFromHost(int x, int y, int width, int height);

// Host milliseconds as event time in seconds.
double EventSeconds(Uint32 ticks);

// The test driver (QIN_TEST_SCRIPT): started with the application, run on
// the loop's idle turns; views keep their presented frames while it runs.
void TestDriver_Start();
void TestDriver_IdleTurn();
// A script is being played: the driver answers panels as a person would.
bool TestDriver_Active();
// Main thread: a host window is about to close.
void TestDriver_WindowClosing();
void KeepFramesIfObserved(View& view);

// The host reported that its clipboard changed (SDL_CLIPBOARDUPDATE).
void Pasteboard_NoteHostUpdate();

// On SDL's X11 driver: a wake-up message that reaches a window the main
// thread has just destroyed no longer ends the process (x11errors.cpp).
void X11_IgnoreWakeUpsOfDestroyedWindows();
// After `window` went into full screen or out of it on SDL's X11 driver,
// with no window manager to move it: the X window takes the place and size
// SDL reports for it (x11fullscreen.cpp).
void X11_FollowFullscreen(SDL_Window* window, bool fullscreen);
// Before SDL's video starts: a Wayland compositor without an input seat,
// which SDL's wayland driver cannot start on, is left out of the drivers
// SDL may choose (one line on the console says so). False when no driver
// is left to choose.
bool Wayland_LeaveOutSeatlessCompositor();

// The runtime's own panels (panel.cpp), main thread only. Runs one until a
// button is chosen; -1 when its window cannot be made.
int Panel_Run(const char* title, const char* text, const char* const* buttons, int count);
// A key's release or repeat whose press a panel took: the panel's, also
// after it closed.
bool Panel_KeepsKeyEvent(const SDL_Event& sdl);
// The events the panels kept for the runtime, once no panel is up.
bool Panel_TakeHeldBackEvent(SDL_Event* sdl);
// A fresh start: nothing kept, no key pressed in a panel.
void Panel_Forget();
// For the test driver: the innermost open panel with that title (0 for
// none), whether one is open, a record line and its picture.
Uint32 Panel_FindTitled(const std::string& title);
bool Panel_IsOpen(Uint32 hostId);
bool Panel_AnyOpen();
std::string Panel_Describe(Uint32 hostId);
bool Panel_Capture(Uint32 hostId, PixelImage* image);

} // namespace host
