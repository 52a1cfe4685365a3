// Pictures the runtime hands to views, shown by the main thread with one
// OpenGL context for every host window: every view's picture is uploaded
// into a texture and copied into the window's framebuffer with a
// framebuffer blit, back to front, then the window is swapped. Views that
// keep their presented frames get the composed window read back first.
#include "host/app.h"
#include "host/glcontext.h"
#include "host/sdl_internal.h"
#include "host/window.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <set>

namespace host {
namespace {

// One context serves every window: the host builds what a context copies
// with (its blit programs) once per context, which costs far more than the
// copy of a dialog's pictures. Main thread only.
struct Presenter {
    std::unique_ptr<GLContext> context;
    GLuint texture = 0;
    GLuint framebuffer = 0;
};
Presenter gPresenter;
// Windows for which no context could be made: they show nothing, and say
// so once. Main thread only.
std::set<Window*> gWindowsWithoutPresenter;

// Windows waiting for the main thread to show their pictures.
std::mutex gPendingLock;
std::vector<Window*> gPendingWindows;

struct Picture {
    std::vector<std::uint32_t> pixels;
    int width = 0;
    int height = 0;
};

// The views of a window's tree that are shown, back to front.
void CollectShown(View* view, std::vector<View*>* views)
{
    if (view->IsHidden())
        return;
    views->push_back(view);
    for (View* subview : view->Subviews())
        CollectShown(subview, views);
}

// The shared context, made on the first window that shows a picture. It
// is left current only while drawing.
Presenter* PresenterFor(Window* window)
{
    if (gPresenter.context)
        return &gPresenter;
    if (gWindowsWithoutPresenter.count(window))
        return nullptr;
    std::string error;
    GLContext* previous = GLContext::Current();
    View* previousView = previous ? previous->AttachedView() : nullptr;
    gPresenter.context = GLContext::Create(window->ContentView(), GLContext::Profile::Legacy, &error);
    bool made = gPresenter.context && gPresenter.context->Functions().complete;
    if (!made) {
        std::fprintf(stderr, "host: no OpenGL context to show pictures in a window: %s\n", error.c_str());
        gPresenter.context.reset();
        gWindowsWithoutPresenter.insert(window);
    }
    GLContext::ClearCurrent();
    if (previous && previousView)
        previous->MakeCurrent(*previousView);
    return made ? &gPresenter : nullptr;
}

} // namespace

void Presentation_ForgetWindow(Window* window)
{
    {
        std::lock_guard<std::mutex> guard(gPendingLock);
        std::erase(gPendingWindows, window);
    }
    gWindowsWithoutPresenter.erase(window);
}

void Presentation_Stop()
{
    gWindowsWithoutPresenter.clear();
    if (!gPresenter.context)
        return;
    // The texture and framebuffer go with the context.
    if (GLContext::Current() == gPresenter.context.get())
        GLContext::ClearCurrent();
    gPresenter = Presenter();
}

void Presentation_Compose(Window* window)
{
    View& content = window->ContentView();
    std::vector<View*> views;
    CollectShown(&content, &views);
    bool any = false;
    for (View* view : views)
        any = any || view->HasPresentedPixels();
    if (!any)
        return;
    Presenter* presenter = PresenterFor(window);
    if (!presenter)
        return;
    GLContext* previous = GLContext::Current();
    View* previousView = previous ? previous->AttachedView() : nullptr;
    GLContext& context = *presenter->context;
    if (!context.MakeCurrent(content)) {
        if (previous && previousView)
            previous->MakeCurrent(*previousView);
        return;
    }
    const GLFunctions& gl = context.Functions();
    Size size = content.GetSize();
    int windowWidth = int(size.width);
    int windowHeight = int(size.height);
    if (!presenter->texture)
        gl.GenTextures(1, &presenter->texture);
    if (!presenter->framebuffer)
        gl.GenFramebuffers(1, &presenter->framebuffer);
    gl.Disable(GL_SCISSOR_TEST);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.Viewport(0, 0, windowWidth, windowHeight);
    gl.ClearColor(0, 0, 0, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, presenter->texture);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    for (View* view : views) {
        Picture picture;
        {
            std::lock_guard<std::mutex> guard(view->mPixelsLock);
            if (view->mPixels.empty())
                continue;
            try {
                picture.pixels = view->mPixels;
            } catch (const std::bad_alloc&) {
                continue;
            }
            picture.width = view->mPixelsWidth;
            picture.height = view->mPixelsHeight;
        }
        Size viewSize = view->GetSize();
        int width = std::min(picture.width, int(viewSize.width));
        int height = std::min(picture.height, int(viewSize.height));
        if (width <= 0 || height <= 0)
            continue;
        // The picture's top row is the texture's first; the blit turns it
        // over into the window's bottom-up framebuffer.
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, picture.width, picture.height, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                      picture.pixels.data());
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, presenter->framebuffer);
        gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, presenter->texture, 0);
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        Point bottomLeft = view->ConvertToContent({0, 0});
        int left = int(bottomLeft.x);
        int top = int(bottomLeft.y + viewSize.height);
        gl.BlitFramebuffer(0, 0, width, height, left, top, left + width, top - height, GL_COLOR_BUFFER_BIT,
                           GL_NEAREST);
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    }
    gl.BindTexture(GL_TEXTURE_2D, 0);
    gl.Flush();
    context.Present();
    GLContext::ClearCurrent();
    if (previous && previousView)
        previous->MakeCurrent(*previousView);
}

bool FitPicture(int* width, int* height)
{
    int fittedWidth = std::clamp(*width, 0, kLargestPictureSide);
    int fittedHeight = std::clamp(*height, 0, kLargestPictureSide);
    if (fittedWidth > 0 && std::int64_t(fittedWidth) * fittedHeight > kLargestPicturePixels)
        fittedHeight = int(kLargestPicturePixels / fittedWidth);
    bool whole = fittedWidth == *width && fittedHeight == *height;
    *width = fittedWidth;
    *height = fittedHeight;
    return whole;
}

PictureTaken View::PresentPixels(const std::uint32_t* pixels, int width, int height, int rowPixels, bool bottomUp)
{
    if (!pixels || width <= 0 || height <= 0 || rowPixels < width)
        return PictureTaken::Refused;
    // The rows keep their place in the source: a cut picture is its top
    // left part (its last rows when they come bottom up).
    int sourceHeight = height;
    PictureTaken taken = FitPicture(&width, &height) ? PictureTaken::Whole : PictureTaken::Cut;
    {
        std::lock_guard<std::mutex> guard(mPixelsLock);
        try {
            mPixels.resize(std::size_t(width) * std::size_t(height));
        } catch (const std::bad_alloc&) {
            mPixels.clear();
            mPixelsWidth = 0;
            mPixelsHeight = 0;
            return PictureTaken::Refused;
        }
        for (int row = 0; row < height; ++row) {
            const std::uint32_t* source = pixels + std::size_t(bottomUp ? sourceHeight - 1 - row : row) * rowPixels;
            std::copy_n(source, width, &mPixels[std::size_t(row) * width]);
        }
        mPixelsWidth = width;
        mPixelsHeight = height;
    }
    Window* window = HostWindow();
    if (!window)
        return taken;
    {
        std::lock_guard<std::mutex> guard(gPendingLock);
        if (std::find(gPendingWindows.begin(), gPendingWindows.end(), window) != gPendingWindows.end())
            return taken;
        gPendingWindows.push_back(window);
    }
    MainThread::Post([] {
        for (;;) {
            Window* next;
            {
                std::lock_guard<std::mutex> guard(gPendingLock);
                if (gPendingWindows.empty())
                    return;
                next = gPendingWindows.front();
                gPendingWindows.erase(gPendingWindows.begin());
            }
            Presentation_Compose(next);
        }
    });
    return taken;
}

void View::ClearPresentedPixels()
{
    std::lock_guard<std::mutex> guard(mPixelsLock);
    mPixels.clear();
    mPixelsWidth = 0;
    mPixelsHeight = 0;
}

bool View::HasPresentedPixels() const
{
    std::lock_guard<std::mutex> guard(mPixelsLock);
    return !mPixels.empty();
}

} // namespace host
