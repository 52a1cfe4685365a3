#include "ddraw/ddrawDisplay.h"

#include "common/logging.h"
#include "host/app.h"
#include "host/window.h"
#include "user32/windows/window.h"
#include "user32/windows/windowState.h"

#include <atomic>
#include <mutex>

namespace {

DirectDrawApplication sNeutral;
std::atomic<DirectDrawApplication*> sApplication{nullptr};

// The faked mode; a size of 0 × 0 stands for the main screen's.
std::mutex sModeLock;
int sFakeWidth = 0;
int sFakeHeight = 0;
int sBpp = 32;
// Until the game sets a mode, its window keeps the size it was given: a
// game drawing in a window never asks for one.
bool sModeSet = false;

void MainScreenSize(int* width, int* height)
{
    host::Rect screen = host::MainScreenFrame();
    *width = int(screen.Width());
    *height = int(screen.Height());
}

// The DirectDraw window shows the display: centred on the main screen at
// the display's size, or covering the screen, the picture letterboxed
// inside. The host's screen mode never changes.
void PlaceDisplayWindow(HWND window)
{
    int width = 0, height = 0;
    Qin_DirectDraw_GetDisplaySize(&width, &height);
    bool fullscreen = DDraw_Application().IsFullscreen();
    host::MainThread::Run([&] {
        WindowRef held = Window_Get(window);
        host::Window* host = held ? held->HostWindow() : nullptr;
        if (!host || width <= 0 || height <= 0)
            return;
        if (fullscreen) {
            if (!host->IsFullscreen())
                host->SetFullscreen(true);
        } else {
            if (host->IsFullscreen())
                host->SetFullscreen(false);
            // Halves of a display larger than the screen are negative: the
            // window then reaches past the screen's edges.
            host::Rect screen = host::MainScreenFrame();
            int left = (int(screen.Width()) - width) / 2;
            int top = (int(screen.Height()) - height) / 2;
            // The host counts from the bottom.
            double bottom = screen.Bottom() + screen.Height() - top - height;
            host->SetContentFrame(host::Rect{{screen.Left() + left, bottom}, {double(width), double(height)}});
        }
        host->MakeKey();
    });
}

} // namespace

void DirectDrawApplication::SetDirectDrawWindow(HWND window)
{
    mWindow = window;
}

HWND DirectDrawApplication::DirectDrawWindow()
{
    return mWindow;
}

void DirectDrawApplication::SetFullscreen(bool fullscreen)
{
    mFullscreen = fullscreen;
}

bool DirectDrawApplication::IsFullscreen()
{
    return mFullscreen;
}

bool DirectDrawApplication::MovieIsPlaying()
{
    return false;
}

DirectDrawApplication& DDraw_Application()
{
    DirectDrawApplication* application = sApplication.load(std::memory_order_acquire);
    return application ? *application : sNeutral;
}

void DDraw_SetApplication(DirectDrawApplication* application)
{
    sApplication.store(application, std::memory_order_release);
}

void Qin_DirectDraw_GetDisplaySize(int* width, int* height)
{
    {
        std::lock_guard<std::mutex> lock(sModeLock);
        if (sFakeWidth > 0 && sFakeHeight > 0) {
            *width = sFakeWidth;
            *height = sFakeHeight;
            return;
        }
    }
    MainScreenSize(width, height);
}

int Qin_DirectDraw_GetDisplayBpp()
{
    std::lock_guard<std::mutex> lock(sModeLock);
    return sBpp;
}

void Qin_DirectDraw_SetDisplayMode(int width, int height, int bpp, bool fullscreen)
{
    int screenWidth = 0, screenHeight = 0;
    MainScreenSize(&screenWidth, &screenHeight);
    int currentWidth = 0, currentHeight = 0;
    Qin_DirectDraw_GetDisplaySize(&currentWidth, &currentHeight);
    bool wasSet;
    {
        std::lock_guard<std::mutex> lock(sModeLock);
        sBpp = bpp;
        wasSet = sModeSet;
        sModeSet = true;
    }
    HWND window = DDraw_Application().DirectDrawWindow();
    // Only the depth changed: the window stays as it is.
    if (wasSet && window && width == currentWidth && height == currentHeight && fullscreen == DDraw_Application().IsFullscreen())
        return;
    {
        std::lock_guard<std::mutex> lock(sModeLock);
        bool fake = width != screenWidth || height != screenHeight;
        sFakeWidth = fake ? width : 0;
        sFakeHeight = fake ? height : 0;
    }
    DDraw_Application().SetFullscreen(fullscreen);
    Qin_DirectDraw_SetDisplayWindow(window ? window : Qin_GetTopWindow(nullptr));
}

void Qin_DirectDraw_SetDisplayWindow(HWND window)
{
    if (!window) {
        DDraw_Application().SetDirectDrawWindow(nullptr);
        return;
    }
    // A child stands for its top-level window, which shows the display.
    HWND topLevel = Qin_GetAncestor(window, 2 /* GA_ROOT */);
    if (topLevel)
        window = topLevel;
    WindowRef held = Window_Get(window);
    if (!held)
        return;
    HWND previous = DDraw_Application().DirectDrawWindow();
    if (previous && previous != window) {
        WindowRef old = Window_Get(previous);
        if (old)
            old->mIsDirectDrawWindow = 0;
    }
    held->mIsDirectDrawWindow = 1;
    DDraw_Application().SetDirectDrawWindow(window);
    bool modeSet;
    {
        std::lock_guard<std::mutex> lock(sModeLock);
        modeSet = sModeSet;
    }
    if (modeSet)
        PlaceDisplayWindow(window);
}

int Qin_DirectDraw_ToggleFullscreen()
{
    int width = 0, height = 0;
    Qin_DirectDraw_GetDisplaySize(&width, &height);
    Qin_DirectDraw_SetDisplayMode(width, height, Qin_DirectDraw_GetDisplayBpp(), !DDraw_Application().IsFullscreen());
    return 1;
}
