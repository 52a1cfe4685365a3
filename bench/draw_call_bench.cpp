// Draw-call overhead: frames of 1,000 DrawIndexedPrimitive calls of a
// 12-triangle mesh on a 128 x 128 device, then Present (the packed program
// drawcalls/draws.c, run by the runtime, reports its time per frame for
// three kinds: each draw after SetTransform(WORLD), SetTexture on stage 0
// and one render-state change with fixed-function lighting; no state
// change between draws; vs_2_0/ps_2_0 with SetVertexShaderConstantF per
// draw), against the same work written by hand on a host context of the
// same profile: one program pair, one uniform range updated per draw, the
// texture binds, glDrawElements, the swap.
//
// A busy machine moves either side's times by a factor of two or more, so
// each side takes the median of runs in which its kinds take turns, and
// the two sides take turns too: a round runs the device's program, then
// the direct work; each round gives a ratio per kind, and the figures are
// the medians of the rounds' ratios. Prints every round's ratio of the
// first kind, the figures, the ratios of the other two kinds and, last,
// draw_calls_vs_gl=<ours / direct per draw> for the first.
#include "benchSpawn.h"
#include "benchTiming.h"
#include "host/app.h"
#include "host/glcontext.h"
#include "host/window.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 128;
constexpr int kDraws = 1000;
constexpr int kFrames = 10;
constexpr int kRuns = 9;
constexpr int kTextures = 8;
// Rounds of both sides; fewer through the emulator, where each takes long.
constexpr int kRounds = sizeof(QIN_EMULATOR) > 1 ? 3 : 5;
const char* const kKinds[3] = {"state_us", "still_us", "shaders_us"};

// Microseconds per frame of each kind the packed program reports; empty on
// failure.
std::map<std::string, double> DeviceFrameMicroseconds()
{
    std::map<std::string, double> figures;
    char pattern[] = "/tmp/qin-draw-bench-XXXXXX";
    if (!mkdtemp(pattern))
        return figures;
    std::string data = std::string(pattern) + "/data";
    std::vector<std::string> environment = {"XDG_DATA_HOME=" + data, "SDL_VIDEODRIVER=offscreen"};
    bool ran = RunQuietly(QIN_EMULATOR, QIN_DRAW_GAME "/grylhold", environment);
    std::ifstream log(data + "/Grylhold/Logs/qin.txt");
    std::stringstream text;
    text << log.rdbuf();
    for (const char* kind : {"state_us", "still_us", "shaders_us"}) {
        const std::string marker = std::string("Game stdout/err: ") + kind + " ";
        size_t at = text.str().find(marker);
        if (ran && at != std::string::npos)
            figures[kind] = std::atof(text.str().c_str() + at + marker.size());
    }
    std::string command = "rm -rf '" + std::string(pattern) + "'";
    if (std::system(command.c_str()) != 0)
        figures.clear();
    return figures;
}

const char* const kVertex =
    "#version 150\nin vec3 Position;\nin vec3 Normal;\nin vec2 TexCoord;\nuniform vec4 C[4];\n"
    "uniform vec3 Light;\nout vec2 T;\nout float L;\n"
    "void main() { vec4 p = vec4(Position, 1.0);\n"
    "  gl_Position = vec4(dot(p, C[0]), dot(p, C[1]), dot(p, C[2]), dot(p, C[3]));\n"
    "  T = TexCoord; L = max(dot(Normal, -Light), 0.0); }\n";
const char* const kFragment = "#version 150\nin vec2 T;\nin float L;\nuniform sampler2D S;\nout vec4 C;\n"
                              "void main() { C = texture(S, T) * vec4(vec3(L), 1.0); }\n";
const char* const kVertexLegacy =
    "attribute vec3 Position;\nattribute vec3 Normal;\nattribute vec2 TexCoord;\nuniform vec4 C[4];\n"
    "uniform vec3 Light;\nvarying vec2 T;\nvarying float L;\n"
    "void main() { vec4 p = vec4(Position, 1.0);\n"
    "  gl_Position = vec4(dot(p, C[0]), dot(p, C[1]), dot(p, C[2]), dot(p, C[3]));\n"
    "  T = TexCoord; L = max(dot(Normal, -Light), 0.0); }\n";
const char* const kFragmentLegacy = "varying vec2 T;\nvarying float L;\nuniform sampler2D S;\n"
                                    "void main() { gl_FragColor = texture2D(S, T) * vec4(vec3(L), 1.0); }\n";

template <typename Function>
Function Entry(host::GLContext& context, const char* name)
{
    return reinterpret_cast<Function>(context.ProcAddress(name));
}

// The same draws made on a host context, for the three kinds: uniforms
// and texture per draw, nothing per draw, the uniforms per draw.
class DirectDraws {
public:
    bool Start()
    {
        if (!host::App::Start())
            return false;
        mWindow = host::Window::Create("direct", host::Rect{{0, 0}, {kSize, kSize}}, {});
        if (!mWindow)
            return false;
        mWindow->Show();
        const char* setting = std::getenv("QIN_GL_PROFILE");
        bool legacy = setting && std::string(setting) == "legacy";
        mContext = host::GLContext::Create(mWindow->ContentView(),
                                           legacy ? host::GLProfile::Legacy : host::GLProfile::Core32);
        if (!mContext)
            return false;
        const host::GLFunctions& gl = mContext->Functions();
        mDrawElements = Entry<PFNGLDRAWELEMENTSPROC>(*mContext, "glDrawElements");
        auto uniform3f = Entry<PFNGLUNIFORM3FPROC>(*mContext, "glUniform3f");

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
        gl.BindAttribLocation(program, 1, "Normal");
        gl.BindAttribLocation(program, 2, "TexCoord");
        gl.LinkProgram(program);
        gl.UseProgram(program);
        mConstants = gl.GetUniformLocation(program, "C");
        uniform3f(gl.GetUniformLocation(program, "Light"), 0.3f, -0.4f, 0.866f);
        if (!legacy) {
            GLuint vertexArray = 0;
            gl.GenVertexArrays(1, &vertexArray);
            gl.BindVertexArray(vertexArray);
        }

        // The same cube: 24 vertices of position, normal and texture
        // coordinates, 36 indices.
        std::vector<float> vertices;
        std::vector<GLushort> indices;
        for (int face = 0; face < 6; ++face) {
            int axis = face / 2;
            float sign = (face & 1) ? -1.0f : 1.0f;
            for (int corner = 0; corner < 4; ++corner) {
                float p[3], n[3] = {0, 0, 0};
                p[axis] = 0.05f * sign;
                p[(axis + 1) % 3] = (corner & 1) ? 0.05f : -0.05f;
                p[(axis + 2) % 3] = (corner & 2) ? 0.05f : -0.05f;
                n[axis] = sign;
                vertices.insert(vertices.end(),
                                {p[0], p[1], p[2], n[0], n[1], n[2], float(corner & 1), float(corner >> 1)});
            }
            for (int k : {0, 1, 2, 2, 1, 3})
                indices.push_back(GLushort(face * 4 + k));
        }
        GLuint buffers[2];
        gl.GenBuffers(2, buffers);
        gl.BindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(float)), vertices.data(), GL_STATIC_DRAW);
        gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
        gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(GLushort)), indices.data(),
                      GL_STATIC_DRAW);
        for (GLuint attribute = 0; attribute < 3; ++attribute) {
            static const GLint sizes[3] = {3, 3, 2};
            gl.VertexAttribPointer(attribute, sizes[attribute], GL_FLOAT, GL_FALSE, 32,
                                   reinterpret_cast<const void*>(uintptr_t(attribute * 12)));
            gl.EnableVertexAttribArray(attribute);
        }
        gl.GenTextures(kTextures, mTextures);
        std::vector<std::uint32_t> texels(16 * 16);
        for (int t = 0; t < kTextures; ++t) {
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x)
                    texels[size_t(y * 16 + x)] = 0xFF000000u | std::uint32_t(t * 30) << 16 |
                                                 std::uint32_t(x * 16) << 8 | std::uint32_t(y * 16);
            gl.BindTexture(GL_TEXTURE_2D, mTextures[t]);
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
        }
        mWorlds.resize(size_t(kDraws) * 16);
        for (int i = 0; i < kDraws; ++i) {
            float* m = &mWorlds[size_t(i) * 16];
            for (int k = 0; k < 16; ++k)
                m[k] = k % 5 == 0 ? 1.0f : 0.0f;
            m[3] = float(i % 32) / 16.0f - 0.97f;
            m[7] = float(i / 32) / 16.0f - 0.97f;
        }
        gl.Viewport(0, 0, kSize, kSize);
        return true;
    }

    // Microseconds per frame of each kind: the kinds take turns, run after
    // run, and each gives the median of its runs.
    std::map<std::string, double> Measure()
    {
        std::vector<double> samples[3];
        for (int kind = 0; kind < 3; ++kind)
            Frames(kind, 3);
        for (int run = 0; run < kRuns; ++run)
            for (int kind = 0; kind < 3; ++kind) {
                Frames(kind, 1);
                samples[kind].push_back(BestSeconds(1, [&] { Frames(kind, kFrames); }) * 1e6 / kFrames);
            }
        std::map<std::string, double> figures;
        for (int kind = 0; kind < 3; ++kind)
            figures[kKinds[kind]] = Median(samples[kind]);
        return figures;
    }

private:
    void Frames(int kind, int count)
    {
        const host::GLFunctions& gl = mContext->Functions();
        gl.BindTexture(GL_TEXTURE_2D, mTextures[0]);
        for (int frame = 0; frame < count; ++frame) {
            for (int i = 0; i < kDraws; ++i) {
                if (kind != 1)
                    gl.Uniform4fv(mConstants, 4, &mWorlds[size_t(i) * 16]);
                if (kind == 0)
                    gl.BindTexture(GL_TEXTURE_2D, mTextures[i % kTextures]);
                mDrawElements(GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, nullptr);
            }
            mContext->Present();
        }
    }

    std::unique_ptr<host::Window> mWindow;
    std::unique_ptr<host::GLContext> mContext;
    PFNGLDRAWELEMENTSPROC mDrawElements = nullptr;
    GLint mConstants = -1;
    GLuint mTextures[kTextures] = {};
    std::vector<float> mWorlds;
};

} // namespace

int main()
{
    DirectDraws direct;
    if (!direct.Start()) {
        std::fprintf(stderr, "draw_call_bench: no direct OpenGL context\n");
        return 1;
    }
    std::map<std::string, std::vector<double>> ratios, ours, theirs;
    for (int round = 0; round < kRounds; ++round) {
        std::map<std::string, double> device = DeviceFrameMicroseconds();
        if (!device.count("state_us") || !device.count("still_us")) {
            std::fprintf(stderr, "draw_call_bench: the device's frames did not run\n");
            return 1;
        }
        std::map<std::string, double> hand = direct.Measure();
        for (const char* kind : kKinds) {
            if (!device.count(kind))
                continue;
            ratios[kind].push_back(device[kind] / hand[kind]);
            ours[kind].push_back(device[kind]);
            theirs[kind].push_back(hand[kind]);
        }
    }
    std::printf("draw_calls_vs_gl by round:");
    for (double ratio : ratios["state_us"])
        std::printf(" %.3f", ratio);
    std::printf("\n");
    for (const char* kind : kKinds) {
        if (!ours.count(kind))
            continue;
        double device = Median(ours[kind]);
        std::printf("%s: device %.1f us per frame (%.2f us per draw), direct %.1f us per frame (medians of %d "
                    "rounds)\n",
                    kind, device, device / kDraws, Median(theirs[kind]), kRounds);
    }
    std::printf("no_state_change_vs_gl=%.3f\n", Median(ratios["still_us"]));
    if (ratios.count("shaders_us"))
        std::printf("shaders_vs_gl=%.3f\n", Median(ratios["shaders_us"]));
    else
        std::printf("shaders_vs_gl: the device made no shaders\n");
    std::printf("draw_calls_vs_gl=%.3f\n", Median(ratios["state_us"]));
    return 0;
}
