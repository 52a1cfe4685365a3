#include "main/applicationHiding.h"

#include "host/window.h"
#include "main/display.h"
#include "main/mainThreadServices.h"
#include "user32/windows/geometry.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// Main thread only: whether the game is hidden, whether that hide left
// full screen, and the windows it put away (by host id: a window may close
// meanwhile).
bool sHidden = false;
bool sHiddenFromFullscreen = false;
std::vector<std::uint32_t> sWindowsHidden;

host::Window* MainHostWindow()
{
    host::View* view = Display_GetMainWindowView();
    return view ? view->HostWindow() : nullptr;
}

void HideWindows(const std::vector<host::Window*>& windows)
{
    // Only the hide that left full screen brings it back.
    sHiddenFromFullscreen = Display_ReallyIsFullscreen();
    if (sHiddenFromFullscreen)
        Qin_ToggleFullscreen();
    UpdateMainWindowShowStyle(0);
    sWindowsHidden.clear();
    for (host::Window* window : windows) {
        window->Miniaturize();
        sWindowsHidden.push_back(window->HostId());
    }
    sHidden = true;
}

void MainThreadSide_Hide(void*)
{
    host::Window* window = MainHostWindow();
    // Without a window to put away, leaving full screen would only lose it.
    if (sHidden || !window || !Display_ReallyIsFullscreen())
        return;
    HideWindows({window});
}

} // namespace

void Application_Hide()
{
    MainThreadService_Perform(MainThreadSide_Hide, nullptr);
}

void Application_HideAll()
{
    if (sHidden)
        return;
    std::vector<host::Window*> shown;
    for (host::Window* window : host::Window::FrontToBack())
        if (window->IsVisible() && !window->IsMiniaturized())
            shown.push_back(window);
    HideWindows(shown);
}

void Application_Unhide()
{
    if (!sHidden)
        return;
    sHidden = false;
    for (std::uint32_t id : sWindowsHidden)
        if (host::Window* window = host::Window::FromHostId(id))
            window->Deminiaturize();
    sWindowsHidden.clear();
    UpdateMainWindowShowStyle(1);
    if (sHiddenFromFullscreen && !Display_ReallyIsFullscreen())
        Qin_ToggleFullscreen();
}

bool Application_IsHidden()
{
    return sHidden;
}

void Application_WindowRestored(host::Window* window)
{
    if (!sHidden || !window ||
        std::find(sWindowsHidden.begin(), sWindowsHidden.end(), window->HostId()) == sWindowsHidden.end())
        return;
    Application_Unhide();
}
