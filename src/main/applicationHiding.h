// Hiding the application, as the desktop's own hide would: the display
// leaves full screen when it really is, the game's main window loses
// WS_VISIBLE and the windows hidden go to the task bar. When the person
// restores one of them, or unhides the game, they come back, and full
// screen and WS_VISIBLE with them.
#pragma once

namespace host {
class Window;
}

// Any thread; waits until the main thread has done it. Only a game that is
// really full screen is hidden, its main window put away (a link or the
// manual opens over it); nothing happens otherwise.
void Application_Hide();
// Main thread: the person's hide. Every shown window of the game goes,
// full screen or not.
void Application_HideAll();
// Main thread: the person's unhide; nothing when nothing is hidden.
void Application_Unhide();
bool Application_IsHidden();
// Main thread: the host restored `window` from the task bar; a window the
// hide put away unhides the game.
void Application_WindowRestored(host::Window* window);
