// Hiding the application while the display is really full screen, as the
// desktop's own hide would: the display leaves full screen, the game's
// main window loses WS_VISIBLE and goes to the task bar. When the person
// restores that window, full screen and WS_VISIBLE come back.
#pragma once

namespace host {
class Window;
}

// Any thread; waits until the main thread has done it. Nothing happens
// when the display is not really full screen.
void Application_Hide();
// Main thread: the host restored `window` from the task bar.
void Application_WindowRestored(host::Window* window);
