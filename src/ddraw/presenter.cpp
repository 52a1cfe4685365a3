#include "ddraw/presenter.h"

#include "common/logging.h"
#include "common/rasterClock.h"
#include "ddraw/ddrawDisplay.h"
#include "ddraw/surface.h"
#include "host/glcontext.h"
#include "host/pixelformat.h"
#include "host/window.h"
#include "user32/windows/window.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// How long a Flip, and the primary's last picture, wait for the window
// without a picture being drawn: a hang guard only.
constexpr std::chrono::seconds kLongestWait{5};

// One format for every primary of the process, made on first use: 8-bit
// colour in the compatibility profile, which every host offers.
const host::PixelFormat* PrimaryPixelFormat()
{
    static const std::unique_ptr<host::PixelFormat> format = [] {
        host::PixelFormat::Attributes attributes;
        attributes.colorBits = 24;
        attributes.profile = host::GLProfile::Legacy;
        return host::PixelFormat::Create(attributes);
    }();
    return format.get();
}

} // namespace

PictureRect DirectDraw_PictureRect(int viewWidth, int viewHeight, int width, int height)
{
    if (viewWidth <= 0 || viewHeight <= 0 || width <= 0 || height <= 0)
        return {0, 0, viewWidth, viewHeight};
    float sx = float(viewWidth) / float(width);
    float sy = float(viewHeight) / float(height);
    float scale = std::min(sx, sy);
    if (sy > sx) {
        int n = int(std::floor(float(height) * scale));
        int margin = (viewHeight - n) / 2;
        return {0, viewHeight - margin - n, viewWidth, n};
    }
    if (sx > sy) {
        int n = int(std::floor(float(width) * scale));
        int margin = (viewWidth - n) / 2;
        return {margin, 0, n, viewHeight};
    }
    return {0, 0, viewWidth, viewHeight};
}

void DirectDraw_ExpandPixels(const std::uint8_t* pixels, std::int32_t pitch, int width, int height,
                             int bytesPerPixel, const std::uint32_t palette[256], std::uint32_t* out)
{
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = pixels + std::int64_t(y) * pitch;
        std::uint32_t* to = out + std::size_t(y) * width;
        switch (bytesPerPixel) {
        case 1:
            for (int x = 0; x < width; ++x)
                to[x] = palette[row[x]];
            break;
        case 2:
            for (int x = 0; x < width; ++x) {
                std::uint16_t p;
                std::memcpy(&p, row + 2 * x, 2);
                std::uint32_t r = (p >> 11) & 0x1F, g = (p >> 5) & 0x3F, b = p & 0x1F;
                to[x] = ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
            }
            break;
        case 3:
            for (int x = 0; x < width; ++x)
                to[x] = row[3 * x] | (row[3 * x + 1] << 8) | (std::uint32_t(row[3 * x + 2]) << 16);
            break;
        default:
            for (int x = 0; x < width; ++x) {
                std::uint32_t p;
                std::memcpy(&p, row + 4 * x, 4);
                to[x] = p & 0xFFFFFF;
            }
            break;
        }
    }
}

struct DirectDrawPresenter::Graphics {
    std::unique_ptr<host::GLContext> context;
    GLuint texture = 0;
    GLuint framebuffer = 0;
    host::View* swapIntervalSetFor = nullptr;
    bool drawFailureLogged = false;
    // The view the last picture was drawn into, its size then, and its
    // window's count of size changes.
    host::View* drawnAt = nullptr;
    host::Size drawnSize;
    std::uint64_t drawnAfterSizeChanges = 0;
};

DirectDrawPresenter::DirectDrawPresenter(DirectDrawSurface7Imp* primary) : mPrimary(primary)
{
    try {
        mThread = std::thread([this] { Run(); });
    } catch (...) {
        Qin_Log(QIN_LOG_ERROR, "DirectDraw: the primary surface's presenting thread could not start");
        return;
    }
    // The thread makes its context and texture before it presents anything.
    std::unique_lock<std::mutex> lock(mLock);
    mSignal.wait(lock, [&] { return mStarted; });
    if (!mReady) {
        lock.unlock();
        mThread.join();
    }
}

DirectDrawPresenter::~DirectDrawPresenter()
{
    mStop = true;
    if (mThread.joinable())
        mThread.join();
    // A Flip still waiting is not possible: the game's last Release of the
    // primary comes from the thread that would be waiting.
}

void DirectDrawPresenter::MarkChanged()
{
    mChanged.store(true, std::memory_order_release);
}

void DirectDrawPresenter::PresentAndWait()
{
    if (!mReady)
        return;
    std::unique_lock<std::mutex> lock(mLock);
    mChanged.store(true, std::memory_order_release);
    // A picture being shown now may have been taken before this change: the
    // next one taken has it.
    std::uint64_t wanted = mTaken + 1;
    Qin_Log(QIN_LOG_DEBUG, "DirectDraw: waiting for the vertical blank (Flip)");
    // The thread shows the picture at the next refresh. The guard gives up
    // only after a whole wait in which no picture was drawn (the window's
    // view held elsewhere all along): a driver that makes its code at its
    // first pictures (llvmpipe under an emulator on a busy machine) takes
    // longer than the guard to draw one, and a Flip that went on then
    // would let the game draw over a picture never shown.
    std::uint64_t begun = mDrawsBegun;
    while (!mSignal.wait_for(lock, kLongestWait, [&] { return mShown >= wanted || mStop.load(); })) {
        if (!mDrawing && mDrawsBegun == begun) {
            Qin_Log(QIN_LOG_WARNING, "DirectDraw: a Flip goes on unshown: nothing was drawn on the window for %lld s",
                    static_cast<long long>(kLongestWait.count()));
            return;
        }
        begun = mDrawsBegun;
    }
}

void DirectDrawPresenter::Run()
{
    bool made = MakeGraphics();
    {
        std::lock_guard<std::mutex> lock(mLock);
        mReady = made;
        mStarted = true;
    }
    mSignal.notify_all();
    if (!made)
        return;
    while (!mStop.load()) {
        std::uint64_t refresh = RasterClock_WaitForNextRefresh();
        if (mStop.load())
            break;
        if (!mChanged.exchange(false, std::memory_order_acq_rel) && !ViewResized())
            continue;
        // A window whose surface another thread holds for a moment (the
        // main thread showing the window's own pictures) is drawn into at
        // the next refresh.
        if (!Show()) {
            mChanged.store(true, std::memory_order_release);
            continue;
        }
        Qin_Log(QIN_LOG_DEBUG, "DirectDraw: presented the primary at refresh %llu",
                static_cast<unsigned long long>(refresh));
    }
    // The last picture the game drew stays on the screen, as it would on
    // Windows after the primary is gone; a window held elsewhere is waited
    // for as long as a Flip waits.
    if (mChanged.exchange(false, std::memory_order_acq_rel)) {
        auto giveUp = std::chrono::steady_clock::now() + kLongestWait;
        while (!Show() && std::chrono::steady_clock::now() < giveUp)
            RasterClock_WaitForNextRefresh();
        Qin_Log(QIN_LOG_DEBUG, "DirectDraw: presented the primary's last picture");
    }
    ReleaseGraphics();
}

bool DirectDrawPresenter::MakeGraphics()
{
    const host::PixelFormat* format = PrimaryPixelFormat();
    if (!format) {
        Qin_Log(QIN_LOG_ERROR, "DirectDraw: the host has no pixel format for the primary surface");
        return false;
    }
    std::string error;
    auto graphics = std::make_unique<Graphics>();
    graphics->context = host::GLContext::Create(*format, nullptr, &error);
    if (!graphics->context || !graphics->context->Functions().complete) {
        Qin_Log(QIN_LOG_ERROR, "DirectDraw: no OpenGL context for the primary surface (%s)", error.c_str());
        return false;
    }
    if (!graphics->context->MakeCurrentWithoutSurface()) {
        Qin_Log(QIN_LOG_ERROR, "DirectDraw: the primary surface's OpenGL context cannot be made current");
        return false;
    }
    const host::GLFunctions& gl = graphics->context->Functions();
    BlitSurface surface = mPrimary->Pixels();
    for (int stale = 0; stale < 16 && gl.GetError() != GL_NO_ERROR; ++stale) {
    }
    gl.GenTextures(1, &graphics->texture);
    gl.BindTexture(GL_TEXTURE_2D, graphics->texture);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, surface.width, surface.height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    gl.GenFramebuffers(1, &graphics->framebuffer);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, graphics->framebuffer);
    gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, graphics->texture, 0);
    bool complete = gl.CheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    GLenum failure = gl.GetError();
    mGraphics = std::move(graphics);
    if (!complete || failure != GL_NO_ERROR) {
        Qin_Log(QIN_LOG_ERROR, "DirectDraw: no texture of %d x %d for the primary surface (OpenGL error 0x%x)",
                surface.width, surface.height, unsigned(failure));
        ReleaseGraphics();
        return false;
    }
    host::GLContext::ClearCurrent();
    return true;
}

void DirectDrawPresenter::ReleaseGraphics()
{
    if (!mGraphics)
        return;
    if (mGraphics->context->MakeCurrentWithoutSurface()) {
        const host::GLFunctions& gl = mGraphics->context->Functions();
        if (mGraphics->framebuffer)
            gl.DeleteFramebuffers(1, &mGraphics->framebuffer);
        if (mGraphics->texture)
            gl.DeleteTextures(1, &mGraphics->texture);
    }
    host::GLContext::ClearCurrent();
    mGraphics.reset();
}

bool DirectDrawPresenter::Show()
{
    std::uint64_t taking;
    {
        std::lock_guard<std::mutex> lock(mLock);
        taking = ++mTaken;
    }
    DirectDrawApplication& application = DDraw_Application();
    if (!application.MovieIsPlaying()) {
        HWND window = application.DirectDrawWindow();
        WindowRef held = window ? Window_Get(window) : WindowRef();
        host::View* view = held ? held->View() : nullptr;
        if (view && !Draw(*view))
            return false;
    }
    {
        std::lock_guard<std::mutex> lock(mLock);
        mShown = std::max(mShown, taking);
        mDrawing = false;
    }
    mSignal.notify_all();
    return true;
}

bool DirectDrawPresenter::ViewResized()
{
    if (!mGraphics->drawnAt || DDraw_Application().MovieIsPlaying())
        return false;
    HWND window = DDraw_Application().DirectDrawWindow();
    WindowRef held = window ? Window_Get(window) : WindowRef();
    host::View* view = held ? held->View() : nullptr;
    if (!view)
        return false;
    host::Size size = view->GetSize();
    return view != mGraphics->drawnAt || view->HostWindowSizeChanges() != mGraphics->drawnAfterSizeChanges ||
           size.width != mGraphics->drawnSize.width || size.height != mGraphics->drawnSize.height;
}

bool DirectDrawPresenter::Draw(host::View& view)
{
    BlitSurface surface = mPrimary->Pixels();
    mPrimary->CopyPicture(mPicture);

    // Read before the context takes the drawable's size (as it may when
    // made current): a window resized from here on differs from them, and
    // the picture is drawn again.
    mGraphics->drawnAt = &view;
    mGraphics->drawnAfterSizeChanges = view.HostWindowSizeChanges();
    mGraphics->drawnSize = view.GetSize();

    host::GLContext& context = *mGraphics->context;
    // The view's surface is current here only while drawing: the window's
    // own pictures are drawn into it by the main thread.
    if (!context.MakeCurrent(view)) {
        if (!mGraphics->drawFailureLogged)
            Qin_Log(QIN_LOG_WARNING, "DirectDraw: the window's view is held elsewhere, the primary waits for it: %s",
                    host::GLContext::LastRefusal().c_str());
        mGraphics->drawFailureLogged = true;
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(mLock);
        mDrawing = true;
        ++mDrawsBegun;
    }
    if (mGraphics->swapIntervalSetFor != &view) {
        context.SetSwapInterval(1);
        mGraphics->swapIntervalSetFor = &view;
    }
    const host::GLFunctions& gl = context.Functions();
    host::Size drawable = context.DrawableSize();
    int viewWidth = int(drawable.width);
    int viewHeight = int(drawable.height);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.Disable(GL_SCISSOR_TEST);
    gl.Viewport(0, 0, viewWidth, viewHeight);
    gl.ClearColor(0, 0, 0, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.BindTexture(GL_TEXTURE_2D, mGraphics->texture);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, surface.width, surface.height, GL_BGRA, GL_UNSIGNED_BYTE,
                     mPicture.data());
    PictureRect picture = DirectDraw_PictureRect(viewWidth, viewHeight, surface.width, surface.height);
    // The surface's first row is the picture's top; OpenGL counts rows
    // from the bottom.
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, mGraphics->framebuffer);
    gl.BlitFramebuffer(0, 0, surface.width, surface.height, picture.x, viewHeight - picture.y,
                       picture.x + picture.width, viewHeight - picture.y - picture.height, GL_COLOR_BUFFER_BIT,
                       GL_LINEAR);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    context.Present();
    host::GLContext::ClearCurrent();
    return true;
}
