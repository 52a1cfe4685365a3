// GL state requests as a draw loop makes them (texture binds on 16 units,
// framebuffer and buffer binds, enables, depth, stencil and blend state)
// sent through a thread's context cache against the same stream sent
// straight to GL, on one context in one run. Prints the ratio for a stream
// without repeats first (the cache's own bookkeeping), then, last,
// context_cache_vs_gl=<cache / direct> for a stream in which half the
// requests repeat the value already set.
#include "benchContexts.h"
#include "benchTiming.h"

#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kRuns = 5;
// Each stream holds this many requests, and each timed run sends the whole stream.
constexpr int kRequests = 200000;

// Count stays last so that it equals the number of kinds; it is used both to draw a kind and to
// size the table in MakeStream.
enum class Kind { Texture, Framebuffer, Buffer, Blend, DepthTest, DepthFunc, StencilFunc, BlendFunc, Count };

// For Texture, a is the unit (0–15) and b is a texture name. For Framebuffer and Buffer, a is an
// object name. For every other kind, a is an index 0–3, and the enable kinds read only its bit 0.
struct Request {
    Kind kind;
    GLuint a;
    GLuint b;
};

// StencilFunc also draws its comparison from this table.
constexpr GLenum kDepthFuncs[4] = {GL_LESS, GL_LEQUAL, GL_GREATER, GL_ALWAYS};
// BlendFunc pairs index a with 3 - a: for a = 2 the source is GL_SRC_ALPHA and the destination is
// kBlendFactors[1], GL_ZERO.
constexpr GLenum kBlendFactors[4] = {GL_ONE, GL_ZERO, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};

// Every request differs from the state its item holds; with `repeats`
// every other request sets the value already there.
std::vector<Request> MakeStream(bool repeats, const GLuint* textures, const GLuint* framebuffers,
                                const GLuint* buffers)
{
    std::mt19937 random(7);
    std::vector<Request> stream;
    // For each kind, and for each unit in the case of textures, this holds the index of the value
    // last put in the stream; every entry starts at 0.
    GLuint last[int(Kind::Count)][16] = {};
    Request previous{};
    for (int i = 0; i < kRequests; ++i) {
        // With repeats, every odd request copies the one before it, so exactly half the requests
        // set a value that is already in place.
        if (repeats && i % 2 == 1) {
            stream.push_back(previous);
            continue;
        }
        Request request{Kind(random() % unsigned(Kind::Count)), 0, 0};
        int slot = 0;
        switch (request.kind) {
        case Kind::Texture:
            request.a = random() % 16;
            slot = int(request.a);
            // Adding 1 to 3 before taking mod 4 never lands on the last index; for example, last 2
            // with a draw of 2 gives (2 + 1 + 2) % 4 = 1.
            request.b = textures[(last[int(request.kind)][slot] + 1 + random() % 3) % 4];
            break;
        // With only two objects, each framebuffer or buffer request switches to the other one.
        case Kind::Framebuffer: request.a = framebuffers[(last[int(request.kind)][0] + 1) % 2]; break;
        case Kind::Buffer: request.a = buffers[(last[int(request.kind)][0] + 1) % 2]; break;
        // Stepping the index through 0, 1, 2, 3 flips bit 0 on each step, so each enable request
        // toggles its state and each depth, stencil or blend function request changes it.
        default: request.a = (last[int(request.kind)][0] + 1) % 4; break;
        }
        last[int(request.kind)][slot] = request.kind == Kind::Texture ? (request.b - textures[0]) % 4 : request.a;
        stream.push_back(request);
        previous = request;
    }
    return stream;
}

void SendDirect(const D3DGLFunctions& gl, const std::vector<Request>& stream)
{
    // Every request reaches GL, whether or not it repeats the current value.
    for (const Request& request : stream) {
        switch (request.kind) {
        case Kind::Texture:
            gl.ActiveTexture(GL_TEXTURE0 + request.a);
            gl.BindTexture(GL_TEXTURE_2D, request.b);
            break;
        case Kind::Framebuffer: gl.BindFramebuffer(GL_FRAMEBUFFER, request.a); break;
        case Kind::Buffer: gl.BindBuffer(GL_ARRAY_BUFFER, request.a); break;
        case Kind::Blend: request.a & 1 ? gl.Enable(GL_BLEND) : gl.Disable(GL_BLEND); break;
        case Kind::DepthTest: request.a & 1 ? gl.Enable(GL_DEPTH_TEST) : gl.Disable(GL_DEPTH_TEST); break;
        case Kind::DepthFunc: gl.DepthFunc(kDepthFuncs[request.a]); break;
        case Kind::StencilFunc: gl.StencilFunc(kDepthFuncs[request.a], GLint(request.a), 0xFF); break;
        case Kind::BlendFunc:
            gl.BlendFuncSeparate(kBlendFactors[request.a], kBlendFactors[3 - request.a], GL_ONE, GL_ZERO);
            break;
        default: break;
        }
    }
    // Finish makes each timing include the time for GL to complete the work, not just to queue the
    // calls.
    gl.Finish();
}

// As the draw-time code does for state without a wrapper: compare with the
// shadow, send and record.
void SendThroughCache(OpenGLContextCache& cache, const std::vector<Request>& stream)
{
    const D3DGLFunctions& gl = cache.GL();
    for (const Request& request : stream) {
        switch (request.kind) {
        case Kind::Texture: cache.glBindTextureStage(GL_TEXTURE0 + request.a, GL_TEXTURE_2D, request.b); break;
        case Kind::Framebuffer: cache.glBindFramebufferEXT(GL_FRAMEBUFFER, request.a); break;
        case Kind::Buffer: cache.glBindBuffer(GL_ARRAY_BUFFER, request.a); break;
        case Kind::Blend:
            // A call reaches GL only when the shadow differs, and the shadow is updated right
            // after it so the next comparison sees the new value.
            if (cache.mEnables.blend != bool(request.a & 1)) {
                request.a & 1 ? gl.Enable(GL_BLEND) : gl.Disable(GL_BLEND);
                cache.mEnables.blend = request.a & 1;
            }
            break;
        case Kind::DepthTest:
            if (cache.mEnables.depthTest != bool(request.a & 1)) {
                request.a & 1 ? gl.Enable(GL_DEPTH_TEST) : gl.Disable(GL_DEPTH_TEST);
                cache.mEnables.depthTest = request.a & 1;
            }
            break;
        case Kind::DepthFunc:
            if (cache.mDepthFunc != GLint(kDepthFuncs[request.a])) {
                gl.DepthFunc(kDepthFuncs[request.a]);
                cache.mDepthFunc = GLint(kDepthFuncs[request.a]);
            }
            break;
        case Kind::StencilFunc:
            // The mask is part of the comparison, so a mask other than 0xFF in the shadow also
            // causes the call to be sent.
            if (cache.mStencilFunc != GLint(kDepthFuncs[request.a]) || cache.mStencilRef != GLint(request.a) ||
                cache.mStencilValueMask != 0xFF) {
                gl.StencilFunc(kDepthFuncs[request.a], GLint(request.a), 0xFF);
                cache.mStencilFunc = GLint(kDepthFuncs[request.a]);
                cache.mStencilRef = GLint(request.a);
                cache.mStencilValueMask = 0xFF;
            }
            break;
        case Kind::BlendFunc:
            if (cache.mBlendSource != GLint(kBlendFactors[request.a]) ||
                cache.mBlendDestination != GLint(kBlendFactors[3 - request.a]) || cache.mBlendSourceAlpha != GL_ONE ||
                cache.mBlendDestinationAlpha != GL_ZERO) {
                gl.BlendFuncSeparate(kBlendFactors[request.a], kBlendFactors[3 - request.a], GL_ONE, GL_ZERO);
                cache.mBlendSource = GLint(kBlendFactors[request.a]);
                cache.mBlendDestination = GLint(kBlendFactors[3 - request.a]);
                cache.mBlendSourceAlpha = GL_ONE;
                cache.mBlendDestinationAlpha = GL_ZERO;
            }
            break;
        default: break;
        }
    }
    gl.Finish();
}

} // namespace

int main()
{
    BenchContexts lane;
    OpenGLContextCache* cache = lane.cache;
    // BenchContexts has already printed why when no cache exists.
    if (!cache)
        return 1;
    const D3DGLFunctions& gl = cache->GL();
    GLuint textures[4], buffers[2];
    gl.GenTextures(4, textures);
    for (GLuint texture : textures) {
        // Binding through the cache keeps its unit-0 shadow in step; TexImage2D gives each texture
        // 4×4 RGBA8 storage.
        cache->glBindTextureStage(GL_TEXTURE0, GL_TEXTURE_2D, texture);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    GLuint framebuffers[2] = {cache->CreateAndBindFramebuffer(), cache->CreateAndBindFramebuffer()};
    gl.GenBuffers(2, buffers);

    double figures[2];
    // Pass 0 builds a stream with no repeats and pass 1 one with half repeats; the two ratios fill
    // figures[0] and figures[1].
    for (int repeats = 0; repeats < 2; ++repeats) {
        std::vector<Request> stream = MakeStream(repeats, textures, framebuffers, buffers);
        // The direct stream leaves GL behind the cache's back: every run
        // starts from a shadow that knows nothing.
        double direct = BestSeconds(kRuns, [&] { SendDirect(gl, stream); });
        // Only the texture, active unit, framebuffer and array-buffer shadows are set back to
        // kUnknown before each run.
        double cached = BestSeconds(kRuns, [&] {
            for (auto& unit : cache->mTextureBindings)
                for (GLint& binding : unit)
                    binding = OpenGLContextCache::kUnknown;
            cache->mActiveTexture = OpenGLContextCache::kUnknown;
            cache->mReadFramebuffer = cache->mDrawFramebuffer = OpenGLContextCache::kUnknown;
            cache->mBufferBindings[0] = OpenGLContextCache::kUnknown;
            SendThroughCache(*cache, stream);
        });
        // For example, 0.030 s through the cache over 0.040 s direct gives 0.750, where values
        // below 1 mean the cache is faster.
        figures[repeats] = cached / direct;
        std::printf("%s: direct %.4f s, through the cache %.4f s\n", repeats ? "half repeats" : "no repeats",
                    direct, cached);
    }
    std::printf("context_cache_bookkeeping=%.3f\n", figures[0]);
    // This line is printed last.
    std::printf("context_cache_vs_gl=%.3f\n", figures[1]);
    return 0;
}
