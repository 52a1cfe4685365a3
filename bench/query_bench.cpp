// Occlusion queries as games use them for visibility, every frame: per
// frame 500 rounds of BEGIN, an 8 x 8 quad, END and GetData polled with
// D3DGETDATA_FLUSH until the count comes, through IDirect3DQuery9 against
// the same GL_SAMPLES_PASSED query made directly (glBeginQuery, the same
// draw, glEndQuery, glGetQueryObjectuiv polled), in one run on one core
// context drawing into a 64 x 64 framebuffer object. Also printed as a
// figure: UpdateTexture of a 256 x 256 A8R8G8B8 texture with one 64 x 64
// dirty rectangle against glTexSubImage2D of the same bytes.
#include "benchTiming.h"
#include "d3d9/device/deviceContexts.h"
#include "d3d9/device/deviceResources.h"
#include "d3d9/device/direct3ddevice9.h"
#include "d3d9/gl/glTable.h"
#include "d3d9/resources/query9.h"
#include "d3d9/resources/texture9.h"
#include "host/app.h"
#include "host/glcontext.h"
#include "host/pixelformat.h"
#include "kernel32/memory/heapImplementation.h"
#include "kernel32/memory/memoryVirtual.h"

#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kRuns = 5;
constexpr int kFrames = 10;
constexpr int kRoundsPerFrame = 500;
constexpr int kTarget = 64;

// Members are destroyed in reverse order of declaration, so the device contexts go before the
// shared context and that before the pixel format both were made from; frame is the counter a
// ResourceDevice points at.
struct Lane {
    std::unique_ptr<host::PixelFormat> format;
    std::unique_ptr<host::GLContext> shared;
    std::unique_ptr<DeviceContexts> contexts;
    DeviceResources pools;
    unsigned frame = 0;
};

// A GLSL 1.50 pair for the core profile: the quad's corners arrive in "position", which
// PrepareDraw binds to attribute 0, and every covered fragment is written white.
const char* const kVertexShader = "#version 150\n"
                                  "in vec2 position;\n"
                                  "void main() { gl_Position = vec4(position, 0.5, 1.0); }\n";
const char* const kFragmentShader = "#version 150\n"
                                    "out vec4 colour;\n"
                                    "void main() { colour = vec4(1.0); }\n";

// The compile status is not read here; a shader that fails to compile shows up only as the link
// status check in PrepareDraw.
GLuint Compile(const D3DGLFunctions& gl, GLenum kind, const char* text)
{
    GLuint shader = gl.CreateShader(kind);
    gl.ShaderSource(shader, 1, &text, nullptr);
    gl.CompileShader(shader);
    return shader;
}

// The quad's state: a program, a vertex array of four corners covering
// 8 x 8 pixels of the 64 x 64 target, and the framebuffer object, bound.
bool PrepareDraw(const D3DGLFunctions& gl, OpenGLContextCache* cache)
{
    GLuint program = gl.CreateProgram();
    gl.AttachShader(program, Compile(gl, GL_VERTEX_SHADER, kVertexShader));
    gl.AttachShader(program, Compile(gl, GL_FRAGMENT_SHADER, kFragmentShader));
    // The binding must come before LinkProgram to take effect, and location 0 is the attribute
    // VertexAttribPointer and EnableVertexAttribArray set up below.
    gl.BindAttribLocation(program, 0, "position");
    gl.LinkProgram(program);
    GLint linked = 0;
    gl.GetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked)
        return false;
    // The program is made current through the cache rather than directly, so the cache's record of
    // the bound program matches GL.
    cache->UseProgram(program);
    GLuint array = 0, buffer = 0;
    gl.GenVertexArrays(1, &array);
    gl.BindVertexArray(array);
    // Clip space spans 2 units over 64 pixels, so 8 / 64 * 2 = 0.25 units covers 8 pixels;
    // starting at the centre (0, 0), the quad covers pixels 32 to 40 on each axis.
    const float side = 8.0f / kTarget * 2.0f;
    // Strip order (0,0), (s,0), (0,s), (s,s) gives two triangles that fill the square.
    const float corners[] = {0, 0, side, 0, 0, side, side, side};
    gl.GenBuffers(1, &buffer);
    gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
    gl.BufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    // A null pointer is an offset of 0 into the buffer bound just above; the vertex array records
    // this binding for every later draw.
    gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    gl.EnableVertexAttribArray(0);
    GLuint framebuffer = 0, colour = 0;
    gl.GenRenderbuffers(1, &colour);
    gl.BindRenderbuffer(GL_RENDERBUFFER, colour);
    gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kTarget, kTarget);
    gl.GenFramebuffers(1, &framebuffer);
    gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    // An incomplete framebuffer stops the bench before any query is timed.
    if (gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        return false;
    gl.Viewport(0, 0, kTarget, kTarget);
    // With depth and scissor off every fragment passes, so each round's count depends only on the
    // quad's coverage: 8 x 8 = 64 samples in this single-sampled target.
    gl.Disable(GL_DEPTH_TEST);
    gl.Disable(GL_SCISSOR_TEST);
    return true;
}

// Each round brackets one draw with BEGIN and END and spins on GetData until it returns something
// other than S_FALSE; the last count is left in *samples.
double ThroughTheQuery(const D3DGLFunctions& gl, IDirect3DQuery9* query, GLuint* samples)
{
    return BestSeconds(kRuns, [&] {
        // kFrames * kRoundsPerFrame = 10 * 500 = 5,000 rounds in each timed run.
        for (int frame = 0; frame < kFrames * kRoundsPerFrame; ++frame) {
            query->Issue(D3DISSUE_BEGIN);
            gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
            query->Issue(D3DISSUE_END);
            DWORD count = 0;
            // D3DGETDATA_FLUSH asks for the queued work to be submitted so the result can arrive;
            // S_FALSE means not ready yet, and any other return ends the wait.
            while (query->GetData(&count, sizeof count, D3DGETDATA_FLUSH) == S_FALSE) {
            }
            *samples = count;
        }
    });
}

// One GL query name is reused for every round and deleted only after all runs.
double Direct(const D3DGLFunctions& gl, GLuint* samples)
{
    GLuint name = 0;
    gl.GenQueries(1, &name);
    double seconds = BestSeconds(kRuns, [&] {
        for (int frame = 0; frame < kFrames * kRoundsPerFrame; ++frame) {
            gl.BeginQuery(GL_SAMPLES_PASSED, name);
            gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
            gl.EndQuery(GL_SAMPLES_PASSED);
            // One flush per round stands in for the flush the other side requests with
            // D3DGETDATA_FLUSH.
            gl.Flush();
            GLuint available = 0;
            while (!available)
                gl.GetQueryObjectuiv(name, GL_QUERY_RESULT_AVAILABLE, &available);
            // The result is read only after availability is reported, so this call does not wait.
            gl.GetQueryObjectuiv(name, GL_QUERY_RESULT, samples);
        }
    });
    gl.DeleteQueries(1, &name);
    return seconds;
}

// Times 2,000 UpdateTexture calls from a system-memory texture into a default-pool one, each with
// one dirty rectangle, against 2,000 glTexSubImage2D uploads of a region the same size; both loops
// end with glFinish so queued uploads are counted.
void UpdateTextureFigure(const ResourceDevice& device, const D3DGLFunctions& gl, OpenGLContextCache* cache)
{
    auto* source = new Direct3DTexture9();
    auto* dest = new Direct3DTexture9();
    if (source->GetImplementation().Initialize(device, 256, 256, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM) != S_OK ||
        dest->GetImplementation().Initialize(device, 256, 256, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT) != S_OK) {
        std::printf("update texture: no textures\n");
        source->Release();
        dest->Release();
        return;
    }
    auto* deviceWrapper = new Direct3DDevice9();
    Direct3DDevice9Imp& updater = deviceWrapper->GetImplementation();
    updater.UpdateTexture(source, dest); // the first copy makes the GL level
    constexpr int kUpdates = 2000;
    // RECT is left, top, right, bottom: 64 to 128 on each axis, a 64 x 64 region.
    const RECT dirty = {64, 64, 128, 128};
    double ours = BestSeconds(kRuns, [&] {
        for (int i = 0; i < kUpdates; ++i) {
            // The same region is marked before every call.
            source->AddDirtyRect(&dirty);
            updater.UpdateTexture(source, dest);
        }
        gl.Finish();
    });
    std::vector<DWORD> pixels(256 * 256, 0xFF336699);
    GLuint name = 0;
    gl.GenTextures(1, &name);
    cache->glBindTextureStage(GL_TEXTURE0, GL_TEXTURE_2D, name);
    // GL_BGRA with GL_UNSIGNED_INT_8_8_8_8_REV reads each 32-bit pixel in the same layout as
    // D3DFMT_A8R8G8B8.
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 256, 256, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
    double direct = BestSeconds(kRuns, [&] {
        // Row length 256 makes GL step a full texture row between the 64-pixel rows; the offset 64
        // * 256 + 64 = 16,448 pixels starts at row 64, column 64, and the length is set back to 0
        // so later uploads see tightly packed rows.
        gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 256);
        for (int i = 0; i < kUpdates; ++i)
            gl.TexSubImage2D(GL_TEXTURE_2D, 0, 64, 64, 64, 64, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                             pixels.data() + 64 * 256 + 64);
        gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        gl.Finish();
    });
    gl.DeleteTextures(1, &name);
    std::printf("update texture 256x256, one 64x64 dirty rectangle: %.2f us, glTexSubImage2D %.2f us "
                "(update_texture_vs_gl=%.3f)\n",
                ours / kUpdates * 1e6, direct / kUpdates * 1e6, ours / direct);
    source->Release();
    dest->Release();
    deviceWrapper->Release();
}

} // namespace

// The order matters: the app and video, then low memory, then the context, device contexts and
// resource device; the texture figure runs before PrepareDraw binds the quad's program and
// framebuffer, and the direct queries run before the wrapped ones on the same bound state.
int main()
{
    if (!host::App::Start() || !host::App::VideoAvailable()) {
        std::fprintf(stderr, "query_bench: SDL video did not start (SDL_VIDEODRIVER=offscreen?)\n");
        return 1;
    }
    // COM objects come from low memory, as the loader leaves it.
    if (!VirtualMemoryManager_Initialize() || !Heap_Create(HEAP_GROWABLE, 0, 0)) {
        std::fprintf(stderr, "query_bench: no low memory\n");
        return 1;
    }
    Lane lane;
    host::PixelFormat::Attributes attributes;
    attributes.profile = host::GLProfile::Core32;
    lane.format = host::PixelFormat::Create(attributes);
    // A null format skips making a context, and the check below catches both.
    lane.shared = lane.format ? host::GLContext::Create(*lane.format, nullptr) : nullptr;
    if (!lane.shared) {
        std::fprintf(stderr, "query_bench: no core OpenGL context\n");
        return 1;
    }
    lane.contexts = std::make_unique<DeviceContexts>(*lane.format, *lane.shared, nullptr);
    OpenGLContextCache* cache = lane.contexts->GetContextCacheForThisThread();
    const D3DGLCapabilities* caps = lane.contexts->Capabilities();
    // Without glGenQueries there is no occlusion query to time.
    if (!cache || !caps || !cache->GL().GenQueries) {
        std::fprintf(stderr, "query_bench: no context cache or no queries\n");
        return 1;
    }
    const D3DGLFunctions& gl = cache->GL();
    // The resource device points into lane, so lane must outlive the query and textures made from
    // it.
    ResourceDevice device;
    device.resources = &lane.pools;
    device.contexts = lane.contexts.get();
    device.frameCounter = &lane.frame;
    device.coreBuffers = true;

    UpdateTextureFigure(device, gl, cache);
    if (!PrepareDraw(gl, cache)) {
        std::fprintf(stderr, "query_bench: the quad's program or framebuffer failed\n");
        return 1;
    }
    auto* query = new Direct3DQuery9();
    query->GetImplementation().Initialize(device, D3DQUERYTYPE_OCCLUSION);
    GLuint directSamples = 0, ourSamples = 0;
    double direct = Direct(gl, &directSamples);
    double ours = ThroughTheQuery(gl, query, &ourSamples);
    // 5,000 rounds per run; per-query microseconds are best seconds / 5,000 * 1e6.
    double rounds = double(kFrames) * kRoundsPerFrame;
    std::printf("occlusion query (%s), %d rounds a frame: direct %.2f us per query (%u samples), through "
                "IDirect3DQuery9 %.2f us per query (%u samples)\n",
                caps->versionText.c_str(), kRoundsPerFrame, direct / rounds * 1e6, directSamples,
                ours / rounds * 1e6, ourSamples);
    query->Release();
    // The query is released and the device contexts are destroyed before the current context is
    // cleared.
    lane.contexts.reset();
    host::GLContext::ClearCurrent();
    // Above 1 means the IDirect3DQuery9 path costs more per query than the direct GL query.
    std::printf("occlusion_query_vs_gl=%.3f\n", ours / direct);
    return 0;
}
