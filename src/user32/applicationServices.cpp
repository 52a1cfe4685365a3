/*
 * Gives the neutral WindowLayerApplication and the process-wide pointer that WindowLayerApp reads.
 * Creating and deleting host windows and applying the cursor are handed to the host's main thread,
 * which calls the matching MainThreadSide_ method of WindowLayer(). Every other neutral method
 * gives a fixed answer: false, null, zero sizes, no mouse slot and no motion.
 * DirectDrawDisplaySize alone asks the host, reporting the width and height of the main screen's
 * frame.
 */
#include "user32/applicationServices.h"

#include "host/app.h"
#include "host/window.h"
#include "user32/windows/windowLayerServices.h"

namespace {

WindowLayerApplication sNeutral;
// sInstalled is never null: it starts at sNeutral, and WindowLayer_SetApplication puts sNeutral
// back for a null argument, so WindowLayerApp dereferences it without a check.
WindowLayerApplication* sInstalled = &sNeutral;

} // namespace

void WindowLayerApplication::CreateNSWindow(Qin_Window* window)
{
    host::MainThread::Run([window] { WindowLayer().MainThreadSide_CreateNSWindow(window); });
}

void WindowLayerApplication::DeleteNSWindow(Qin_Window* window)
{
    host::MainThread::Run([window] { WindowLayer().MainThreadSide_DeleteNSWindow(window); });
}

void WindowLayerApplication::ApplyCurrentCursor()
{
    host::MainThread::RunWhileServed([] { WindowLayer().MainThreadSide_ApplyCurrentCursor(); });
}

void WindowLayerApplication::BeginModalSession(HWND, host::Window*) {}

void WindowLayerApplication::EndModalSession(HWND) {}

bool WindowLayerApplication::ViewIsMainD3DWindowView(host::View*)
{
    return false;
}

host::View* WindowLayerApplication::MainWindowView()
{
    return nullptr;
}

bool WindowLayerApplication::GameThinksIsFullscreen()
{
    return false;
}

bool WindowLayerApplication::ReallyIsFullscreen()
{
    return false;
}

void WindowLayerApplication::HideApplication() {}

void WindowLayerApplication::MainBackbufferDimensions(int* width, int* height)
{
    *width = 0;
    *height = 0;
}

int WindowLayerApplication::AdjustReportedMousePosition(host::Point*, host::View*)
{
    return 0;
}

void WindowLayerApplication::DirectDrawDisplaySize(int* width, int* height)
{
    host::Rect screen = host::MainScreenFrame();
    *width = int(screen.Width());
    *height = int(screen.Height());
}

int WindowLayerApplication::RegisterForMouseDelta()
{
    return -1;
}

void WindowLayerApplication::UnregisterForMouseDelta(int) {}

void WindowLayerApplication::GetLastMouseDelta(int, int* dx, int* dy)
{
    *dx = 0;
    *dy = 0;
}

WindowLayerApplication& WindowLayerApp()
{
    return *sInstalled;
}

void WindowLayer_SetApplication(WindowLayerApplication* application)
{
    sInstalled = application ? application : &sNeutral;
}
