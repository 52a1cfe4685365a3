#include "main/applicationHiding.h"

#include "host/window.h"
#include "main/display.h"
#include "main/mainThreadServices.h"
#include "user32/windows/geometry.h"

namespace {

// Whether the main window was hidden out of full screen and not restored
// yet. Main thread only.
bool sHiddenFromFullscreen = false;

host::Window* MainHostWindow()
{
    host::View* view = Display_GetMainWindowView();
    return view ? view->HostWindow() : nullptr;
}

void MainThreadSide_Hide(void*)
{
    host::Window* window = MainHostWindow();
    // Without a window to put away, leaving full screen would only lose it.
    if (!window || !Display_ReallyIsFullscreen())
        return;
    Qin_ToggleFullscreen();
    UpdateMainWindowShowStyle(0);
    sHiddenFromFullscreen = true;
    window->Miniaturize();
}

} // namespace

void Application_Hide()
{
    MainThreadService_Perform(MainThreadSide_Hide, nullptr);
}

void Application_WindowRestored(host::Window* window)
{
    if (!sHiddenFromFullscreen || !window || window != MainHostWindow())
        return;
    sHiddenFromFullscreen = false;
    UpdateMainWindowShowStyle(1);
    if (!Display_ReallyIsFullscreen())
        Qin_ToggleFullscreen();
}
