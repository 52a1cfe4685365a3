/*
 * Three file-local singletons answer the upward calls of the window layer, the Direct3D 9 layer
 * and the DirectDraw layer, each by forwarding to main-thread services, the shared display state,
 * the movie flags or application hiding. `WindowLayerApplication_Install` runs `User32_Install`
 * first and then hands each layer the address of its singleton. The window layer gets host window
 * creation and deletion, cursor, modal sessions, full-screen queries and mouse position and delta
 * tracking. The Direct3D side also starts movies and reads their flags, and the DirectDraw side
 * keeps its window and full-screen flag in the display state.
 */
#include "main/windowLayerApplication.h"

#include "d3d9/displayServices.h"
#include "ddraw/ddrawDisplay.h"
#include "host/window.h"
#include "main/applicationHiding.h"
#include "main/display.h"
#include "main/mainThreadServices.h"
#include "main/playmovie.h"
#include "user32/applicationServices.h"
#include "user32/windows/windowLayer.h"

namespace {

// Each override is a one-line forward, so the behaviour, including which thread does the work, is
// that of the `MainThread_`, `Display_` and `Application_` function it calls.
class MainApplication final : public WindowLayerApplication {
public:
    void CreateNSWindow(Qin_Window* window) override { MainThread_Qin_Window_CreateNSWindow(window); }
    void DeleteNSWindow(Qin_Window* window) override { MainThread_Qin_Window_DeleteNSWindow(window); }
    void ApplyCurrentCursor() override { MainThread_ApplyCurrentCursor(); }
    void BeginModalSession(HWND dialog, host::Window* hostWindow) override
    {
        MainThread_BeginModalSession(dialog, hostWindow);
    }
    void EndModalSession(HWND dialog) override { MainThread_EndModalSession(dialog); }
    // A null view is never the main Direct3D view; the null test short-circuits before the display
    // state is asked.
    bool ViewIsMainD3DWindowView(host::View* view) override { return view && Display_ViewIsMainD3DWindowView(view); }
    host::View* MainWindowView() override { return Display_GetMainWindowView(); }
    bool GameThinksIsFullscreen() override { return Display_GameThinksIsFullscreen(); }
    bool ReallyIsFullscreen() override { return Display_ReallyIsFullscreen(); }
    void HideApplication() override { Application_Hide(); }
    void MainBackbufferDimensions(int* width, int* height) override
    {
        Display_GetMainBackbufferDimensions(width, height);
    }
    int AdjustReportedMousePosition(host::Point* point, host::View* view) override
    {
        return Display_AdjustReportedMousePosition(point, view);
    }
    void DirectDrawDisplaySize(int* width, int* height) override { Qin_DirectDraw_GetDisplaySize(width, height); }
    int RegisterForMouseDelta() override { return Display_RegisterForMouseDelta(); }
    void UnregisterForMouseDelta(int slot) override { Display_UnregisterForMouseDelta(slot); }
    void GetLastMouseDelta(int slot, int* dx, int* dy) override { Display_GetLastMouseDelta(slot, dx, dy); }
};

// A static object for the life of the process, so the pointer that `WindowLayer_SetApplication`
// keeps never dangles.
MainApplication sApplication;

// The Direct3D device's way up: it registers as the display's presenter
// and plays the intro movie through the main loop.
class MainDirect3DApplication final : public Direct3DDisplayApplication {
public:
    void SetDirect3D(Direct3DDevice9Display* device) override { Display_SetDirect3D(device); }
    // Blocks the calling thread until the movie ends or is skipped, since `MainThread_PlayMovie`
    // returns only then.
    void PlayMovie(const char* path, int width, int height) override { MainThread_PlayMovie(path, width, height); }
    bool MovieIsPlaying() override { return gPlayMovieIsPlaying != 0; }
    // `exchange(0)` reads and clears the flag in one atomic step, so the first caller after a
    // movie sees true and any later caller sees false until another movie has played.
    bool TakeMovieMeddledWithContext() override { return gPlayMovieWasPlayingAndMeddledWithOpenGLContext.exchange(0); }
    // Counts as hidden when the application is hidden or when the main view's host window is
    // miniaturized; with no main view or no host window only the first test can make it true.
    bool ApplicationIsHidden() override
    {
        if (Application_IsHidden())
            return true;
        host::View* view = Display_GetMainWindowView();
        host::Window* window = view ? view->HostWindow() : nullptr;
        return window && window->IsMiniaturized();
    }
};

MainDirect3DApplication sDirect3DApplication;

// DirectDraw's window and full-screen flag live in the shared display
// state, which the full-screen toggle reads.
class MainDirectDrawApplication final : public DirectDrawApplication {
public:
    void SetDirectDrawWindow(HWND window) override { Display_SetDirectDraw(window); }
    HWND DirectDrawWindow() override { return Display_GetDirectDraw(); }
    void SetFullscreen(bool fullscreen) override { Display_DirectDrawSetFullscreen(fullscreen); }
    bool IsFullscreen() override { return Display_DirectDrawIsFullscreen(); }
    // Reads the same atomic flag as the Direct3D side, so both layers see a movie at once.
    bool MovieIsPlaying() override { return gPlayMovieIsPlaying != 0; }
};

MainDirectDrawApplication sDirectDrawApplication;

} // namespace

// `User32_Install` runs before any layer is given its application object; the three objects are
// file statics, so each pointer stays valid afterwards.
void WindowLayerApplication_Install()
{
    User32_Install();
    WindowLayer_SetApplication(&sApplication);
    D3D9_SetApplication(&sDirect3DApplication);
    DDraw_SetApplication(&sDirectDrawApplication);
}
