// One Direct3D frame against the same OpenGL work made directly: a device
// on a 256 x 256 offscreen view, presentation interval immediate, running
// frames of {SetRenderTarget(offscreen target), Clear, SetRenderTarget(back
// buffer), Clear with four rectangles, Present} (the packed program
// d3dframe/frames.c, run by the runtime, reports its time per frame),
// against a host context doing the framebuffer binds, glClear, four
// scissored glClear, the blit into a texture, the textured quad and the
// swap itself. Both sides draw with the same Mesa driver (GALLIUM_DRIVER as
// the environment gives it, else Mesa's default). With DISPLAY set (an X
// server such as Xvfb), both sides also run presenting into real X11
// windows of the same size. The two sides take turns round by round, the
// one going first changing each round, so that a busy spell of the machine
// falls on both; each figure is the median of its rounds' ratios, printed
// with the rounds: window_frame_vs_gl=<ours / direct> before the offscreen
// figures, and last d3d_frame_vs_gl=<ours / direct>.
#include "benchSpawn.h"
#include "benchTiming.h"
#include "host/app.h"
#include "host/glcontext.h"
#include "host/window.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 256;
constexpr int kFrames = 60;
constexpr int kRuns = 5;
// Each round starts the runtime twice, which takes long under the emulator.
constexpr int kRounds = sizeof(QIN_EMULATOR) > 1 ? 3 : 5;

// Microseconds per frame the packed program reports, its windows made by
// SDL's `driver`; negative on failure.
double DeviceFrameMicroseconds(const std::string& driver)
{
    char pattern[] = "/tmp/qin-frame-bench-XXXXXX";
    if (!mkdtemp(pattern))
        return -1;
    std::string data = std::string(pattern) + "/data";
    // The program inherits the Mesa driver the direct side draws with.
    std::vector<std::string> environment = {"XDG_DATA_HOME=" + data, "SDL_VIDEODRIVER=" + driver};
    if (!RunQuietly(QIN_EMULATOR, QIN_FRAME_GAME "/grylhold", environment))
        return -1;
    std::ifstream log(data + "/Grylhold/Logs/qin.txt");
    std::stringstream text;
    text << log.rdbuf();
    const std::string marker = "Game stdout/err: frame_us ";
    size_t at = text.str().find(marker);
    std::string command = "rm -rf '" + std::string(pattern) + "'";
    if (std::system(command.c_str()) != 0)
        return -1;
    return at == std::string::npos ? -1 : std::atof(text.str().c_str() + at + marker.size());
}

template <typename Function>
Function Entry(host::GLContext& context, const char* name)
{
    return reinterpret_cast<Function>(context.ProcAddress(name));
}

const char* const kVertex = "#version 150\nin vec3 Position;\nin vec2 TexCoord;\nout vec2 T;\n"
                            "void main() { gl_Position = vec4(Position, 1.0); T = TexCoord; }\n";
const char* const kFragment = "#version 150\nin vec2 T;\nuniform sampler2D S;\nout vec4 C;\n"
                              "void main() { C = texture(S, T); }\n";
const char* const kVertexLegacy = "attribute vec3 Position;\nattribute vec2 TexCoord;\nvarying vec2 T;\n"
                                  "void main() { gl_Position = vec4(Position, 1.0); T = TexCoord; }\n";
const char* const kFragmentLegacy = "varying vec2 T;\nuniform sampler2D S;\n"
                                    "void main() { gl_FragColor = texture2D(S, T); }\n";

double DirectFrames();

// Microseconds per frame of the same work made on a host context, in a
// window SDL's `driver` makes.
double DirectFrameMicroseconds(const char* driver)
{
    setenv("SDL_VIDEODRIVER", driver, 1);
    if (!host::App::Start())
        return -1;
    double microseconds = DirectFrames();
    host::App::Stop();
    return microseconds;
}

double DirectFrames()
{
    std::unique_ptr<host::Window> window = host::Window::Create("direct", host::Rect{{0, 0}, {kSize, kSize}}, {});
    if (!window)
        return -1;
    window->Show();
    const char* setting = std::getenv("QIN_GL_PROFILE");
    bool legacy = setting && std::string(setting) == "legacy";
    std::unique_ptr<host::GLContext> context =
        host::GLContext::Create(window->ContentView(), legacy ? host::GLProfile::Legacy : host::GLProfile::Core32);
    if (!context)
        return -1;
    const host::GLFunctions& gl = context->Functions();
    auto genRenderbuffers = Entry<PFNGLGENRENDERBUFFERSPROC>(*context, "glGenRenderbuffers");
    auto bindRenderbuffer = Entry<PFNGLBINDRENDERBUFFERPROC>(*context, "glBindRenderbuffer");
    auto renderbufferStorage = Entry<PFNGLRENDERBUFFERSTORAGEPROC>(*context, "glRenderbufferStorage");
    auto framebufferRenderbuffer = Entry<PFNGLFRAMEBUFFERRENDERBUFFERPROC>(*context, "glFramebufferRenderbuffer");
    auto scissor = Entry<PFNGLSCISSORPROC>(*context, "glScissor");
    auto readBuffer = Entry<PFNGLREADBUFFERPROC>(*context, "glReadBuffer");
    auto enable = Entry<PFNGLENABLEPROC>(*context, "glEnable");

    GLuint renderbuffers[2], framebuffers[3], texture, buffer, vertexArray = 0;
    genRenderbuffers(2, renderbuffers);
    gl.GenFramebuffers(3, framebuffers);
    for (int i = 0; i < 2; ++i) {
        bindRenderbuffer(GL_RENDERBUFFER, renderbuffers[i]);
        renderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kSize, kSize);
        gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffers[i]);
        framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffers[i]);
    }
    gl.GenTextures(1, &texture);
    gl.BindTexture(GL_TEXTURE_2D, texture);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSize, kSize, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffers[2]);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    GLuint program = gl.CreateProgram();
    const char* sources[2] = {legacy ? kVertexLegacy : kVertex, legacy ? kFragmentLegacy : kFragment};
    GLenum kinds[2] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER};
    for (int i = 0; i < 2; ++i) {
        GLuint shader = gl.CreateShader(kinds[i]);
        gl.ShaderSource(shader, 1, &sources[i], nullptr);
        gl.CompileShader(shader);
        gl.AttachShader(program, shader);
    }
    gl.BindAttribLocation(program, 0, "Position");
    gl.BindAttribLocation(program, 1, "TexCoord");
    gl.LinkProgram(program);
    gl.UseProgram(program);
    if (!legacy) {
        gl.GenVertexArrays(1, &vertexArray);
        gl.BindVertexArray(vertexArray);
    }
    gl.GenBuffers(1, &buffer);
    static const GLint kRects[4][4] = {{0, 0, 64, 64}, {64, 64, 64, 64}, {128, 0, 64, 64}, {0, 192, 256, 64}};
    auto frame = [&](int i) {
        gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffers[0]);
        gl.Disable(GL_SCISSOR_TEST);
        gl.ClearColor(0, 0, float(i & 255) / 255.0f, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffers[1]);
        enable(GL_SCISSOR_TEST);
        gl.ClearColor(0, 1, float(i & 255) / 255.0f, 1);
        for (const GLint* rect : kRects) {
            scissor(rect[0], rect[1], rect[2], rect[3]);
            gl.Clear(GL_COLOR_BUFFER_BIT);
        }
        gl.Disable(GL_SCISSOR_TEST);
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, framebuffers[1]);
        readBuffer(GL_COLOR_ATTACHMENT0);
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffers[2]);
        gl.BlitFramebuffer(0, 0, kSize, kSize, 0, 0, kSize, kSize, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.Viewport(0, 0, kSize, kSize);
        gl.BindTexture(GL_TEXTURE_2D, texture);
        const float u = 1.0f;
        const float quad[6][5] = {{-1, 1, 0.5f, 0, 0}, {-1, -1, 0.5f, 0, u}, {1, -1, 0.5f, u, u},
                                  {-1, 1, 0.5f, 0, 0}, {1, -1, 0.5f, u, u},  {1, 1, 0.5f, u, 0}};
        gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
        gl.BufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STREAM_DRAW);
        gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 20, nullptr);
        gl.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<const void*>(12));
        gl.EnableVertexAttribArray(0);
        gl.EnableVertexAttribArray(1);
        gl.DrawArrays(GL_TRIANGLES, 0, 6);
        context->Present();
    };
    for (int i = 0; i < 20; ++i)
        frame(i);
    double seconds = BestSeconds(kRuns, [&] {
        for (int i = 0; i < kFrames; ++i)
            frame(i);
    });
    return seconds * 1e6 / kFrames;
}

// Microseconds per frame of each side, round by round, and their ratios.
struct Rounds {
    std::vector<double> device;
    std::vector<double> direct;
    std::vector<double> ratios;
};

// One round of both sides in windows of SDL's `driver`; false, saying
// which side failed, when either drew nothing.
bool MeasureRound(const char* driver, int round, Rounds* rounds)
{
    double device = 0;
    double direct = 0;
    if (round % 2 == 0) {
        device = DeviceFrameMicroseconds(driver);
        direct = device > 0 ? DirectFrameMicroseconds(driver) : 0;
    } else {
        direct = DirectFrameMicroseconds(driver);
        device = direct > 0 ? DeviceFrameMicroseconds(driver) : 0;
    }
    if (device <= 0 || direct <= 0) {
        std::fprintf(stderr, "d3d_frame_bench: %s (SDL driver %s)\n",
                     device <= 0 ? "the device's frames did not run" : "no direct OpenGL context", driver);
        return false;
    }
    rounds->device.push_back(device);
    rounds->direct.push_back(direct);
    rounds->ratios.push_back(device / direct);
    return true;
}

} // namespace

int main()
{
    const char* display = std::getenv("DISPLAY");
    bool windows = display && *display;
    Rounds window, offscreen;
    for (int round = 0; round < kRounds; ++round) {
        if (windows && !MeasureRound("x11", round, &window)) {
            std::fprintf(stderr, "d3d_frame_bench: no frames in X11 windows on %s\n", display);
            return 1;
        }
        if (!MeasureRound("offscreen", round, &offscreen))
            return 1;
    }
    if (windows) {
        std::printf("device frame in an X11 window: %.1f us (median of %d rounds)\n", Median(window.device), kRounds);
        std::printf("direct OpenGL frame in an X11 window: %.1f us (median of %d rounds)\n", Median(window.direct),
                    kRounds);
        std::printf("window_frame_vs_gl=%.3f\n", PrintRounds("window_frame_vs_gl", window.ratios));
    }
    std::printf("device frame: %.1f us (median of %d rounds)\n", Median(offscreen.device), kRounds);
    std::printf("direct OpenGL frame: %.1f us (median of %d rounds)\n", Median(offscreen.direct), kRounds);
    double ratio = PrintRounds("d3d_frame_vs_gl", offscreen.ratios);
    std::printf("d3d_frame_vs_gl=%.3f\n", ratio);
    return 0;
}
