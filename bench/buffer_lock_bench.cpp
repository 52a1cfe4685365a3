// A dynamic vertex buffer locked as games stream vertices into it: per
// frame 200 locks of 4 KB with D3DLOCK_NOOVERWRITE into a 2 MB buffer
// (D3DLOCK_DISCARD when it wraps), each a 4 KB write and an Unlock,
// against the same ranges written straight into a GL buffer with
// glMapBufferRange(WRITE | UNSYNCHRONIZED | INVALIDATE_RANGE), orphaned at
// the same points, in one run on one context. The core lane's ratio is the
// last line; the compatibility lane's ratio and the time to apply a
// D3DSBT_ALL state block are printed as figures before it.
#include "benchTiming.h"
#include "d3d9/device/deviceContexts.h"
#include "d3d9/device/deviceResources.h"
#include "d3d9/device/direct3ddevice9.h"
#include "d3d9/device/stateBlock9.h"
#include "d3d9/gl/glTable.h"
#include "d3d9/resources/buffer9.h"
#include "host/app.h"
#include "host/glcontext.h"
#include "host/pixelformat.h"
#include "kernel32/memory/heapImplementation.h"
#include "kernel32/memory/memoryVirtual.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kRuns = 5;
constexpr int kFrames = 60;
constexpr int kLocksPerFrame = 200;
constexpr unsigned kLockBytes = 4096;
constexpr unsigned kBufferBytes = 2u << 20;

struct Lane {
    std::unique_ptr<host::PixelFormat> format;
    std::unique_ptr<host::GLContext> shared;
    std::unique_ptr<DeviceContexts> contexts;
    DeviceResources pools;
    unsigned frame = 0;
};

// The next lock's offset; true when the buffer wraps (a discarding lock).
bool Advance(unsigned& offset)
{
    if (offset + kLockBytes > kBufferBytes) {
        offset = 0;
        return true;
    }
    return false;
}

double ThroughTheBuffer(Lane& lane, IDirect3DVertexBuffer9* buffer, const unsigned char* source)
{
    const D3DGLFunctions& gl = lane.contexts->GetContextCacheForThisThread()->GL();
    return BestSeconds(kRuns, [&] {
        unsigned offset = kBufferBytes; // the first lock discards
        for (int frame = 0; frame < kFrames; ++frame, ++lane.frame) {
            for (int lock = 0; lock < kLocksPerFrame; ++lock, offset += kLockBytes) {
                DWORD flags = Advance(offset) ? D3DLOCK_DISCARD : D3DLOCK_NOOVERWRITE;
                void* data = nullptr;
                buffer->Lock(offset, kLockBytes, &data, flags);
                std::memcpy(data, source + (lock & 7) * 64, kLockBytes);
                buffer->Unlock();
            }
        }
        gl.Finish();
    });
}

double Direct(Lane& lane, const unsigned char* source)
{
    OpenGLContextCache* cache = lane.contexts->GetContextCacheForThisThread();
    const D3DGLFunctions& gl = cache->GL();
    GLuint name = 0;
    gl.GenBuffers(1, &name);
    gl.BindBuffer(GL_ARRAY_BUFFER, name);
    gl.BufferData(GL_ARRAY_BUFFER, kBufferBytes, nullptr, GL_STREAM_DRAW);
    const bool mapRange = gl.MapBufferRange != nullptr;
    double seconds = BestSeconds(kRuns, [&] {
        unsigned offset = kBufferBytes;
        for (int frame = 0; frame < kFrames; ++frame) {
            for (int lock = 0; lock < kLocksPerFrame; ++lock, offset += kLockBytes) {
                if (Advance(offset))
                    gl.BufferData(GL_ARRAY_BUFFER, kBufferBytes, nullptr, GL_STREAM_DRAW);
                const unsigned char* bytes = source + (lock & 7) * 64;
                if (!mapRange) {
                    gl.BufferSubData(GL_ARRAY_BUFFER, offset, kLockBytes, bytes);
                    continue;
                }
                void* data = gl.MapBufferRange(GL_ARRAY_BUFFER, offset, kLockBytes,
                                               GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT |
                                                   GL_MAP_INVALIDATE_RANGE_BIT);
                std::memcpy(data, bytes, kLockBytes);
                gl.UnmapBuffer(GL_ARRAY_BUFFER);
            }
        }
        gl.Finish();
    });
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    cache->mBufferBindings[0] = OpenGLContextCache::kUnknown;
    gl.DeleteBuffers(1, &name);
    return seconds;
}

// Ours over the direct writes per lock on one profile; 0 when the profile
// has no context here.
double LaneRatio(host::GLProfile profile, const char* name, const unsigned char* source)
{
    Lane lane;
    host::PixelFormat::Attributes attributes;
    attributes.profile = profile;
    lane.format = host::PixelFormat::Create(attributes);
    lane.shared = lane.format ? host::GLContext::Create(*lane.format, nullptr) : nullptr;
    if (!lane.shared) {
        std::printf("%s: no OpenGL context of this profile\n", name);
        return 0;
    }
    lane.contexts =
        std::make_unique<DeviceContexts>(*lane.format, *lane.shared, nullptr);
    OpenGLContextCache* cache = lane.contexts->GetContextCacheForThisThread();
    const D3DGLCapabilities* caps = lane.contexts->Capabilities();
    if (!cache || !caps) {
        std::printf("%s: no context cache\n", name);
        return 0;
    }
    ResourceDevice device;
    device.resources = &lane.pools;
    device.contexts = lane.contexts.get();
    device.frameCounter = &lane.frame;
    device.coreBuffers = caps->Core();
    device.bufferFlags.mapBufferRange = caps->Offers(30, "GL_ARB_map_buffer_range");
    device.bufferFlags.syncFences = caps->Offers(32, "GL_ARB_sync");
    auto* buffer = new Direct3DVertexBuffer9();
    if (buffer->GetImplementation().Initialize(device, kBufferBytes, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0,
                                               D3DPOOL_DEFAULT) != S_OK) {
        std::printf("%s: no buffer\n", name);
        buffer->Release();
        return 0;
    }
    double direct = Direct(lane, source);
    double ours = ThroughTheBuffer(lane, buffer, source);
    double locks = double(kFrames) * kLocksPerFrame;
    std::printf("%s (%s): direct %.0f ns per lock, through the buffer %.0f ns per lock\n", name,
                caps->versionText.c_str(), direct / locks * 1e9, ours / locks * 1e9);
    buffer->Release();
    lane.contexts.reset();
    host::GLContext::ClearCurrent();
    return ours / direct;
}

// Applying a D3DSBT_ALL block through the setters: onto a device already
// holding its values (each setter one comparison), and alternating with a
// block of other values (each setter translating).
void StateBlockFigures()
{
    auto* wrapper = new Direct3DDevice9();
    Direct3DDevice9Imp& device = wrapper->GetImplementation();
    IDirect3DStateBlock9* initial = nullptr;
    IDirect3DStateBlock9* other = nullptr;
    device.CreateStateBlock(D3DSBT_ALL, &initial);
    device.SetRenderState(D3DRS_ZFUNC, 2);
    device.SetRenderState(D3DRS_SRCBLEND, 5);
    device.SetRenderState(D3DRS_FOGCOLOR, 0xFF102030);
    device.SetRenderState(D3DRS_AMBIENT, 0xFF405060);
    for (DWORD sampler = 0; sampler < 16; ++sampler)
        device.SetSamplerState(sampler, D3DSAMP_ADDRESSU, 3);
    D3DMATRIX scale = {};
    for (int i = 0; i < 4; ++i)
        scale.m[i][i] = 2.0f;
    device.SetTransform(D3DTS_VIEW, &scale);
    device.SetTransform(D3DTS_PROJECTION, &scale);
    device.CreateStateBlock(D3DSBT_ALL, &other);
    if (!initial || !other) {
        std::printf("state blocks: none made\n");
        wrapper->Release();
        return;
    }
    size_t records = Direct3DStateBlock9_Imp(initial).RecordCount();
    constexpr int kApplies = 2000;
    double same = BestSeconds(kRuns, [&] {
        for (int i = 0; i < kApplies; ++i)
            initial->Apply();
    });
    double alternating = BestSeconds(kRuns, [&] {
        for (int i = 0; i < kApplies; ++i)
            (i & 1 ? initial : other)->Apply();
    });
    std::printf("apply D3DSBT_ALL (%zu records): %.2f us onto the same values, %.2f us alternating with "
                "another block\n",
                records, same / kApplies * 1e6, alternating / kApplies * 1e6);
    std::printf("state_block_apply_all_us=%.2f\n", alternating / kApplies * 1e6);
    initial->Release();
    other->Release();
    wrapper->Release();
}

} // namespace

int main()
{
    if (!host::App::Start() || !host::App::VideoAvailable()) {
        std::fprintf(stderr, "buffer_lock_bench: SDL video did not start (SDL_VIDEODRIVER=offscreen?)\n");
        return 1;
    }
    // Buffer shadows and COM objects come from low memory, as the loader
    // leaves it.
    if (!VirtualMemoryManager_Initialize() || !Heap_Create(HEAP_GROWABLE, 0, 0)) {
        std::fprintf(stderr, "buffer_lock_bench: no low memory\n");
        return 1;
    }
    std::vector<unsigned char> source(kLockBytes + 8 * 64);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = (unsigned char)(i * 7);

    StateBlockFigures();
    double legacy = LaneRatio(host::GLProfile::Legacy, "legacy lane", source.data());
    double core = LaneRatio(host::GLProfile::Core32, "core lane", source.data());
    std::printf("buffer_lock_vs_gl_legacy=%.3f\n", legacy);
    std::printf("buffer_lock_vs_gl=%.3f\n", core);
    return 0;
}
