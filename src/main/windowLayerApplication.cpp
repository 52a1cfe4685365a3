#include "main/windowLayerApplication.h"

#include "main/display.h"
#include "main/mainThreadServices.h"
#include "user32/applicationServices.h"
#include "user32/windows/windowLayer.h"

namespace {

class MainApplication final : public WindowLayerApplication {
public:
    void CreateNSWindow(Qin_Window* window) override { MainThread_Qin_Window_CreateNSWindow(window); }
    void DeleteNSWindow(Qin_Window* window) override { MainThread_Qin_Window_DeleteNSWindow(window); }
    bool ViewIsMainD3DWindowView(host::View* view) override { return view && Display_ViewIsMainD3DWindowView(view); }
    host::View* MainWindowView() override { return Display_GetMainWindowView(); }
    bool GameThinksIsFullscreen() override { return Display_GameThinksIsFullscreen(); }
    bool ReallyIsFullscreen() override { return Display_ReallyIsFullscreen(); }
    void MainBackbufferDimensions(int* width, int* height) override
    {
        Display_GetMainBackbufferDimensions(width, height);
    }
    int AdjustReportedMousePosition(host::Point* point, host::View* view) override
    {
        return Display_AdjustReportedMousePosition(point, view);
    }
    int RegisterForMouseDelta() override { return Display_RegisterForMouseDelta(); }
    void UnregisterForMouseDelta(int slot) override { Display_UnregisterForMouseDelta(slot); }
    void GetLastMouseDelta(int slot, int* dx, int* dy) override { Display_GetLastMouseDelta(slot, dx, dy); }
};

MainApplication sApplication;

} // namespace

void WindowLayerApplication_Install()
{
    User32_Install();
    WindowLayer_SetApplication(&sApplication);
}
