#include "main/playmovie.h"

#include "common/commonWindowsFunctions.h"
#include "main/display.h"
#include "common/logging.h"
#include "main/mainThreadServices.h"
#include "host/app.h"
#include "host/glcontext.h"
#include "host/movie.h"
#include "host/window.h"
#include "main/startup.h"

#include <cstdint>
#include <memory>
#include <new>
#include <string>

std::atomic<int> gPlayMovieIsPlaying{0};
std::atomic<int> gPlayMovieWasPlayingAndMeddledWithOpenGLContext{0};

namespace {
MoviePlaybackRecord gLastPlayback;
}

MoviePlaybackRecord PlayMovie_LastPlayback()
{
    return gLastPlayback;
}

namespace {

const char* const kCopyVertexShaderLegacy =
    "// Vertex program for StretchRect() and other direct copying functions\n"
    "attribute vec3 Qin_Position;\n"
    "attribute vec2 Qin_TexCoord;\n"
    "varying vec2 Qin_TexCoordV;\n"
    "void main()\n"
    "{\n"
    "    gl_Position = vec4(Qin_Position, 1.0);\n"
    "    Qin_TexCoordV = Qin_TexCoord;\n"
    "}\n";

const char* const kCopyFragmentShaderLegacy =
    "// Fragment program for StretchRect() and other direct copying functions\n"
    "uniform sampler2D CopySampler;\n"
    "varying vec2 Qin_TexCoordV;\n"
    "void main()\n"
    "{\n"
    "    gl_FragColor = texture2D(CopySampler, Qin_TexCoordV);\n"
    "}\n";

const char* const kCopyVertexShader32 =
    "// Vertex program for StretchRect() and other direct copying functions\n"
    "#version 150\n"
    "in vec3 Qin_Position;\n"
    "in vec2 Qin_TexCoord;\n"
    "out vec2 Qin_TexCoordV;\n"
    "void main()\n"
    "{\n"
    "    gl_Position = vec4(Qin_Position, 1.0);\n"
    "    Qin_TexCoordV = Qin_TexCoord;\n"
    "}\n";

const char* const kCopyFragmentShader32 =
    "// Fragment program for StretchRect() and other direct copying functions\n"
    "#version 150\n"
    "uniform sampler2D CopySampler;\n"
    "in vec2 Qin_TexCoordV;\n"
    "out vec4 FragColor;\n"
    "void main()\n"
    "{\n"
    "    FragColor = texture(CopySampler, Qin_TexCoordV);\n"
    "}\n";

// A movie larger than this on either side is refused: its frame buffer
// would not fit the address space beside the game.
constexpr int kLargestMovieSide = 16384;
constexpr std::uintptr_t kBufferAlignment = 32;
constexpr int kQuadFloats = 6 * 5;

// Player state, valid during one playback.
// The player's context's functions, while a movie plays.
const host::GLFunctions* gGLFunctions = nullptr;

const host::GLFunctions& GL()
{
    return *gGLFunctions;
}
std::unique_ptr<host::Movie> gMovie;
GLuint gTexture = 0;
std::unique_ptr<std::uint8_t[]> gPointer;
std::uint8_t* gBuffer = nullptr;
unsigned gWidth = 0;    // the buffer's row, in pixels: the movie's width rounded up to 8
unsigned gHeight = 0;
unsigned gBoxWidth = 0; // the movie's own width
GLuint gVAO = 0;
GLuint gDrawQuadBufferID = 0;
GLuint gCopyProgram = 0;
bool gIsOpenGL32 = false;

GLuint CompileCopyShader(GLenum kind, const char* source, const char* failure)
{
    GLuint shader = GL().CreateShader(kind);
    GL().ShaderSource(shader, 1, &source, nullptr);
    GL().CompileShader(shader);
    GLint compiled = GL_FALSE;
    GL().GetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled != GL_TRUE) {
        Qin_Log(QIN_LOG_ERROR, "%s", failure);
        Qin_Log(QIN_LOG_ERROR, "Shader code:\n%s", source);
        char infoLog[2048] = {};
        GLsizei length = 0;
        GL().GetShaderInfoLog(shader, sizeof infoLog, &length, infoLog);
        if (length > 0)
            Qin_Log(QIN_LOG_ERROR, "Shader info log:\n%s", infoLog);
        else
            Qin_Log(QIN_LOG_ERROR, "No shader info log.");
    }
    return shader;
}

GLuint GetCopyProgram()
{
    if (gCopyProgram)
        return gCopyProgram;
    Qin_Log(QIN_LOG_DEBUG, "Compiling and linking special GLSL copy program in OpenGL...");
    GLuint vertexShader = CompileCopyShader(GL_VERTEX_SHADER,
                                            gIsOpenGL32 ? kCopyVertexShader32 : kCopyVertexShaderLegacy,
                                            "Copy vertex shader failed to compile!");
    GLuint fragmentShader = CompileCopyShader(GL_FRAGMENT_SHADER,
                                              gIsOpenGL32 ? kCopyFragmentShader32 : kCopyFragmentShaderLegacy,
                                              "Copy fragment shader failed to compile!");
    gCopyProgram = GL().CreateProgram();
    GL().AttachShader(gCopyProgram, vertexShader);
    GL().AttachShader(gCopyProgram, fragmentShader);
    GL().LinkProgram(gCopyProgram);
    GL().UseProgram(gCopyProgram);
    GL().BindAttribLocation(gCopyProgram, 0, "Qin_Position");
    GL().BindAttribLocation(gCopyProgram, 1, "Qin_TexCoord");
    GL().LinkProgram(gCopyProgram);
    GL().Uniform1i(GL().GetUniformLocation(gCopyProgram, "CopySampler"), 0);
    // The program keeps them alive while it lives.
    GL().DeleteShader(vertexShader);
    GL().DeleteShader(fragmentShader);
    return gCopyProgram;
}

void InitializeOpenGLBuffers(unsigned viewWidth, unsigned viewHeight)
{
    GL().UseProgram(GetCopyProgram());
    GL().GenVertexArrays(1, &gVAO);
    GL().BindVertexArray(gVAO);

    // The movie fits the view with its own proportions, centred, with
    // bars where it does not reach. The buffer's padding columns are not
    // part of the picture.
    unsigned drawnWidth = viewWidth;
    unsigned drawnHeight = gHeight * viewWidth / gBoxWidth;
    if (drawnHeight > viewHeight) {
        drawnWidth = gBoxWidth * viewHeight / gHeight;
        drawnHeight = viewHeight;
    }
    if (!gDrawQuadBufferID) {
        float sx = viewWidth ? 2.0f * drawnWidth / viewWidth : 0;
        float sy = viewHeight ? 2.0f * drawnHeight / viewHeight : 0;
        float x0 = (2 - sx) * 0.5f - 1;
        float y0 = (2 - sy) * 0.5f - 1;
        float right = float(gBoxWidth) / float(gWidth);
        // The first row of the buffer is drawn at the top.
        const float quad[kQuadFloats] = {
            x0,      y0 + sy, 0.5f, 0,     0, // top left
            x0,      y0,      0.5f, 0,     1, // bottom left
            x0 + sx, y0,      0.5f, right, 1, // bottom right
            x0,      y0 + sy, 0.5f, 0,     0, // top left
            x0 + sx, y0,      0.5f, right, 1, // bottom right
            x0 + sx, y0 + sy, 0.5f, right, 0, // top right
        };
        GL().GenBuffers(1, &gDrawQuadBufferID);
        GL().BindBuffer(GL_ARRAY_BUFFER, gDrawQuadBufferID);
        GL().BufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STREAM_DRAW);
        GL().BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    constexpr GLsizei stride = 5 * sizeof(float);
    GL().EnableVertexAttribArray(0);
    GL().VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    GL().EnableVertexAttribArray(1);
    GL().VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(3 * sizeof(float)));
    for (GLuint attribute = 2; attribute < 16; ++attribute)
        GL().DisableVertexAttribArray(attribute);
}

void Cleanup()
{
    gMovie.reset();
    if (gTexture)
        GL().DeleteTextures(1, &gTexture);
    gTexture = 0;
    gPointer.reset();
    gBuffer = nullptr;
    if (gVAO) {
        GL().BindVertexArray(0);
        GL().DeleteVertexArrays(1, &gVAO);
    }
    gVAO = 0;
    if (gDrawQuadBufferID)
        GL().DeleteBuffers(1, &gDrawQuadBufferID);
    gDrawQuadBufferID = 0;
    if (gCopyProgram)
        GL().DeleteProgram(gCopyProgram);
    gCopyProgram = 0;
}

// The texture over a buffer the movie draws into; false when the movie's
// size cannot have one.
bool PrepareFrameBuffer(unsigned viewWidth, unsigned viewHeight)
{
    gMovie->GoToBeginning();
    GL().ActiveTexture(GL_TEXTURE0);
    GL().GenTextures(1, &gTexture);
    GL().BindTexture(GL_TEXTURE_2D, gTexture);
    int width = gMovie->Width();
    int height = gMovie->Height();
    if (width <= 0 || height <= 0 || width > kLargestMovieSide || height > kLargestMovieSide) {
        Qin_Log(QIN_LOG_ERROR, "A movie of %d x %d pixels cannot be played", width, height);
        return false;
    }
    gBoxWidth = unsigned(width);
    gWidth = (gBoxWidth + 7) & ~7u;
    gHeight = unsigned(height);
    InitializeOpenGLBuffers(viewWidth, viewHeight);
    size_t bytes = size_t(gWidth) * 4 * gHeight + kBufferAlignment;
    gPointer.reset(new (std::nothrow) std::uint8_t[bytes]());
    if (!gPointer) {
        Qin_Log(QIN_LOG_ERROR, "No memory for a movie frame of %u x %u pixels", gWidth, gHeight);
        return false;
    }
    auto address = reinterpret_cast<std::uintptr_t>(gPointer.get());
    gBuffer = reinterpret_cast<std::uint8_t*>((address + kBufferAlignment - 1) & ~(kBufferAlignment - 1));
    gMovie->SetFrameBuffer(gBuffer, int(gWidth * 4));
    GL().PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    GL().TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(gWidth), GLsizei(gHeight), 0, GL_BGRA, GL_UNSIGNED_BYTE,
                   gBuffer);
    GL().TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    GL().TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    GL().TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    GL().TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    return true;
}

// The padding columns repeat the picture's last column, so that filtering
// at the right edge blends nothing from outside the picture.
void RepeatLastColumn()
{
    if (gBoxWidth == gWidth)
        return;
    auto* pixels = reinterpret_cast<std::uint32_t*>(gBuffer);
    for (unsigned row = 0; row < gHeight; ++row) {
        std::uint32_t* line = pixels + size_t(row) * gWidth;
        for (unsigned column = gBoxWidth; column < gWidth; ++column)
            line[column] = line[gBoxWidth - 1];
    }
}

void DrawFrame(host::GLContext& context, unsigned viewWidth, unsigned viewHeight, bool newFrame)
{
    GL().Viewport(0, 0, GLsizei(viewWidth), GLsizei(viewHeight));
    GL().ClearColor(0, 0, 0, 1);
    GL().Clear(GL_COLOR_BUFFER_BIT);
    if (newFrame) {
        RepeatLastColumn();
        GL().TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(gWidth), GLsizei(gHeight), GL_BGRA, GL_UNSIGNED_BYTE,
                          gBuffer);
    }
    GL().DrawArrays(GL_TRIANGLES, 0, 6);
    GL().Flush();
    context.Present();
}

// Plays until the end, or until a mouse button seen down is released.
// Between frames the loop waits for events, not longer than the next
// frame's time, so input keeps flowing without holding a processor.
void PlayFrames(host::GLContext& context, unsigned viewWidth, unsigned viewHeight)
{
    gMovie->GoToBeginning();
    gMovie->Start();
    bool sawButtonDown = false;
    bool first = true;
    gLastPlayback.framesLoopStarted = true;
    for (;;) {
        ++gLastPlayback.loopTurns;
        int wait = first ? 0 : gMovie->MillisecondsToNextFrame();
        host::Event event;
        if (host::App::NextEvent(wait < 0 ? 0 : wait, &event))
            host::App::SendEvent(event);
        if (gMovie->IsDone())
            break;
        if (host::App::PressedMouseButtons())
            sawButtonDown = true;
        else if (sawButtonDown) {
            gLastPlayback.skipped = true;
            break;
        }
        bool newFrame = gMovie->Task();
        if (newFrame || first)
            DrawFrame(context, viewWidth, viewHeight, newFrame);
        if (newFrame)
            ++gLastPlayback.framesDrawn;
        first = false;
    }
    gMovie->Stop();
}

host::Window* MovieWindow()
{
    if (host::Window* window = host::App::MainWindow())
        return window;
    if (host::Window* window = host::App::KeyWindow())
        return window;
    return host::App::FrontWindow();
}

// The window takes the requested content size, centred on its screen;
// the presenter's view in full screen is left as it is.
void ResizeForMovie(host::Window& window, int width, int height)
{
    if (!width && !height)
        return;
    if (Display_ViewIsMainD3DWindowView(&window.ContentView()) && Display_ReallyIsFullscreen())
        return;
    host::Rect screen = window.ScreenFrame();
    window.SetContentFrame({{screen.Left() + (screen.Width() - width) * 0.5,
                             screen.Bottom() + (screen.Height() - height) * 0.5},
                            {double(width), double(height)}});
}

// Host paths stay; Windows paths are converted; a relative path is in the
// archive's folder.
std::string MoviePathOnHost(const char* path)
{
    std::string text(path);
    if (text.size() >= 2 && text[1] == ':') {
        char host[kQinMaxPath];
        return WinToMacPath(path, host, sizeof host) > 0 ? host : "";
    }
    for (char& c : text)
        if (c == '\\')
            c = '/';
    if (!text.empty() && text[0] == '/')
        return text;
    return ArchiveFolder() + "/" + text;
}

void Play(std::unique_ptr<host::Movie> movie, host::GLContext& context, unsigned viewWidth, unsigned viewHeight)
{
    gMovie = std::move(movie);
    if (PrepareFrameBuffer(viewWidth, viewHeight))
        PlayFrames(context, viewWidth, viewHeight);
}

} // namespace

// The player draws into the window's view on the main thread, and a view's
// surface is current on one thread at a time: a game thread whose context
// draws into a view when it asks for a movie (as a device does when it
// changes the display mode) lends the view for the movie's length, its
// context current without a surface meanwhile, and takes it back after.
void MainThread_PlayMovie(const char* path, int width, int height)
{
    host::GLContext::Binding binding = host::GLContext::CurrentBinding();
    bool lend = binding.view && !host::MainThread::IsCurrent();
    if (lend && !binding.context->MakeCurrentWithoutSurface())
        Qin_Log(QIN_LOG_WARNING, "Movie '%s': the asking thread's context could not let its view go (%s)", path,
                host::GLContext::LastRefusal().c_str());
    MainThread_PlayMovieWithSize(path, width, height);
    if (lend && !host::GLContext::Restore(binding))
        Qin_Log(QIN_LOG_ERROR, "Movie '%s': the asking thread's context cannot draw into its view again (%s)", path,
                host::GLContext::LastRefusal().c_str());
}

void MainThreadSide_PlayMovieWithSize(const char* path, int width, int height)
{
    gLastPlayback = MoviePlaybackRecord();
    host::Window* window = MovieWindow();
    if (!window) {
        Qin_Log(QIN_LOG_ERROR, "No window to play the movie '%s' in", path);
        return;
    }
    // Opened before anything else is touched: a movie that is not there
    // leaves the window and the game's context alone.
    std::string hostPath = MoviePathOnHost(path);
    host::Movie::OpenError openError = host::Movie::OpenError::None;
    std::unique_ptr<host::Movie> movie = host::Movie::Open(hostPath.c_str(), &openError);
    if (!movie) {
        Qin_Log(QIN_LOG_ERROR, "Movie '%s' could not be opened (host error %d)", hostPath.c_str(), int(openError));
        return;
    }
    if (!movie->HasVideo()) {
        Qin_Log(QIN_LOG_ERROR, "Movie '%s' has no video to show", hostPath.c_str());
        return;
    }

    gPlayMovieIsPlaying = 1;
    host::GLContext* remembered = Qin_NSOpenGLCurrentContext();
    host::View* rememberedView = remembered ? remembered->AttachedView() : nullptr;
    if (remembered)
        host::GLContext::ClearCurrent();

    ResizeForMovie(*window, width, height);
    host::View& view = window->ContentView();
    host::Size size = view.GetSize();
    gIsOpenGL32 = Display_IsUsingOpenGL32();
    std::string error;
    std::unique_ptr<host::GLContext> context = host::GLContext::Create(
        view, gIsOpenGL32 ? host::GLContext::Profile::Core32 : host::GLContext::Profile::Legacy, &error);
    if (!context) {
        Qin_Log(QIN_LOG_ERROR, "No OpenGL context for the movie '%s': %s", path, error.c_str());
    } else if (!context->Functions().complete) {
        Qin_Log(QIN_LOG_ERROR, "The OpenGL context for the movie '%s' lacks functions it needs", path);
    } else {
        if (view.Responder())
            view.Responder()->EnableOurDrawRect(false);
        gGLFunctions = &context->Functions();
        Cleanup();
        Play(std::move(movie), *context, unsigned(size.width), unsigned(size.height));
        Cleanup();
        gGLFunctions = nullptr;
        if (view.Responder())
            view.Responder()->EnableOurDrawRect(true);
    }
    host::GLContext::ClearCurrent();
    if (remembered && rememberedView)
        remembered->MakeCurrent(*rememberedView);
    gPlayMovieWasPlayingAndMeddledWithOpenGLContext = 1;
    gPlayMovieIsPlaying = 0;
}
