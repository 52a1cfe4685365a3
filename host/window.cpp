#include "host/window.h"

#include "host/app.h"
#include "host/sdl_internal.h"

#include <algorithm>
#include <vector>

namespace host {
namespace {

// Front to back. Read from any thread, changed on the main thread.
std::mutex gWindowsLock;
std::vector<Window*> gWindows;
Window* gKeyWindow = nullptr;
Window* gMainWindow = nullptr;

} // namespace

void WindowList_Add(Window* window)
{
    std::lock_guard<std::mutex> guard(gWindowsLock);
    gWindows.insert(gWindows.begin(), window);
}

void WindowList_Remove(Window* window)
{
    std::lock_guard<std::mutex> guard(gWindowsLock);
    std::erase(gWindows, window);
    if (gKeyWindow == window)
        gKeyWindow = nullptr;
    if (gMainWindow == window)
        gMainWindow = nullptr;
}

void WindowList_BringToFront(Window* window)
{
    std::lock_guard<std::mutex> guard(gWindowsLock);
    std::erase(gWindows, window);
    gWindows.insert(gWindows.begin(), window);
}

void WindowList_SetKey(Window* window)
{
    std::lock_guard<std::mutex> guard(gWindowsLock);
    gKeyWindow = window;
    gMainWindow = window;
}

void WindowList_ResignKey(Window* window)
{
    std::lock_guard<std::mutex> guard(gWindowsLock);
    if (gKeyWindow == window)
        gKeyWindow = nullptr;
}

Window* WindowList_Key()
{
    std::lock_guard<std::mutex> guard(gWindowsLock);
    return gKeyWindow;
}

Window* WindowList_Main()
{
    std::lock_guard<std::mutex> guard(gWindowsLock);
    return gMainWindow;
}

Window* WindowList_Front()
{
    std::lock_guard<std::mutex> guard(gWindowsLock);
    return gWindows.empty() ? nullptr : gWindows.front();
}

Rect ScreenRectFromHost(int x, int y, int width, int height)
{
    double screenHeight = MainScreenFrame().Height();
    return {{double(x), screenHeight - (y + height)}, {double(width), double(height)}};
}

Rect MainScreenFrame()
{
    SDL_Rect bounds;
    if (!App::VideoAvailable() || SDL_GetDisplayBounds(0, &bounds) != 0)
        return {};
    return {{0, 0}, {double(bounds.w), double(bounds.h)}};
}

std::uint32_t PixelImage::At(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        return 0;
    const std::uint8_t* pixel = &rgba[(size_t(y) * width + x) * 4];
    return std::uint32_t(pixel[0]) << 24 | pixel[1] << 16 | pixel[2] << 8 | pixel[3];
}

Size View::GetSize() const
{
    int width = 0, height = 0;
    SDL_GetWindowSize(static_cast<SDL_Window*>(mWindow.mHostWindow), &width, &height);
    return {double(width), double(height)};
}

void View::KeepPresentedFrames(bool keep)
{
    std::lock_guard<std::mutex> guard(mFrameLock);
    mKeepFrames = keep;
}

PixelImage View::LastPresentedFrame() const
{
    std::lock_guard<std::mutex> guard(mFrameLock);
    return mLastFrame;
}

void View::StorePresentedFrame(PixelImage frame)
{
    std::lock_guard<std::mutex> guard(mFrameLock);
    mLastFrame = std::move(frame);
}

std::unique_ptr<Window> Window::Create(const char* title, const Rect& contentFrame, const Style& style)
{
    if (!App::VideoAvailable())
        return nullptr;
    // Every window can take an OpenGL context: the pixel format is chosen
    // with the window.
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if (style.resizable)
        flags |= SDL_WINDOW_RESIZABLE;
    if (!style.titled)
        flags |= SDL_WINDOW_BORDERLESS;
    int top = int(MainScreenFrame().Height() - (contentFrame.Bottom() + contentFrame.Height()));
    SDL_Window* host = SDL_CreateWindow(title, int(contentFrame.Left()), top, int(contentFrame.Width()),
                                        int(contentFrame.Height()), flags);
    if (!host)
        return nullptr;
    std::unique_ptr<Window> window(new Window);
    window->mHostWindow = host;
    window->mHostId = SDL_GetWindowID(host);
    WindowList_Add(window.get());
    return window;
}

Window::~Window()
{
    WindowList_Remove(this);
    GLContext_ForgetView(&mView);
    SDL_DestroyWindow(static_cast<SDL_Window*>(mHostWindow));
}

Window* Window::FromHostId(std::uint32_t id)
{
    std::lock_guard<std::mutex> guard(gWindowsLock);
    for (Window* window : gWindows)
        if (window->mHostId == id)
            return window;
    return nullptr;
}

Rect Window::ContentFrame() const
{
    SDL_Window* host = static_cast<SDL_Window*>(mHostWindow);
    int x, y, width, height;
    SDL_GetWindowPosition(host, &x, &y);
    SDL_GetWindowSize(host, &width, &height);
    return ScreenRectFromHost(x, y, width, height);
}

void Window::SetContentFrame(const Rect& frame)
{
    SDL_Window* host = static_cast<SDL_Window*>(mHostWindow);
    int top = int(MainScreenFrame().Height() - (frame.Bottom() + frame.Height()));
    SDL_SetWindowSize(host, int(frame.Width()), int(frame.Height()));
    SDL_SetWindowPosition(host, int(frame.Left()), top);
}

Rect Window::ScreenFrame() const
{
    SDL_Rect bounds;
    int display = SDL_GetWindowDisplayIndex(static_cast<SDL_Window*>(mHostWindow));
    if (display < 0 || SDL_GetDisplayBounds(display, &bounds) != 0)
        return MainScreenFrame();
    return ScreenRectFromHost(bounds.x, bounds.y, bounds.w, bounds.h);
}

void Window::Show()
{
    SDL_ShowWindow(static_cast<SDL_Window*>(mHostWindow));
    WindowList_BringToFront(this);
}

void Window::Hide()
{
    SDL_HideWindow(static_cast<SDL_Window*>(mHostWindow));
    WindowList_ResignKey(this);
}

bool Window::IsVisible() const
{
    return SDL_GetWindowFlags(static_cast<SDL_Window*>(mHostWindow)) & SDL_WINDOW_SHOWN;
}

void Window::MakeKeyAndOrderFront()
{
    SDL_Window* host = static_cast<SDL_Window*>(mHostWindow);
    SDL_ShowWindow(host);
    SDL_RaiseWindow(host);
    WindowList_BringToFront(this);
    WindowList_SetKey(this);
}

void Window::WarpPointerToCentre()
{
    SDL_Window* host = static_cast<SDL_Window*>(mHostWindow);
    int width, height;
    SDL_GetWindowSize(host, &width, &height);
    ExpectWarpEcho(this, width / 2, height / 2);
    SDL_WarpMouseInWindow(host, width / 2, height / 2);
}

Point Window::PointerLocation() const
{
    int x, y;
    SDL_GetMouseState(&x, &y);
    return {double(x), mView.GetSize().height - y};
}

} // namespace host
