// The streamed uniform buffers on the lane's real contexts, with lasting
// (persistent) mappings where the context has immutable storage and with a
// mapping per chunk where it has not: every chunk bound reads back as it
// was written, zero past its data, also once the chunks have run through
// more GL buffers than are kept and the oldest ones come back; only the
// per-chunk road maps and unmaps for each chunk. The per-chunk road runs
// second, on the names the lasting one gave back: immutable storage must
// not come back with them.
#include "d3d9/gl/uniformBuffers.h"
#include "d3d9_gl_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using d3dtest::CountingGL;
using d3dtest::TestDevice;

constexpr unsigned kBufferBytes = 1024; // four 256-byte chunks a buffer
constexpr unsigned kData = 100;
constexpr unsigned kBlock = 128;
constexpr GLuint kBinding = 3;

// The bytes of the range bound at kBinding, and its start.
std::vector<unsigned char> BoundBytes(OpenGLContextCache& cache, GLint* start)
{
    const D3DGLFunctions& gl = cache.GL();
    GLint buffer = 0, size = 0;
    gl.GetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, kBinding, &buffer);
    gl.GetIntegeri_v(GL_UNIFORM_BUFFER_START, kBinding, start);
    gl.GetIntegeri_v(GL_UNIFORM_BUFFER_SIZE, kBinding, &size);
    std::vector<unsigned char> bytes(size_t(size > 0 ? size : 0));
    if (!buffer || bytes.empty())
        return bytes;
    cache.glBindBuffer(GL_UNIFORM_BUFFER, GLuint(buffer));
    gl.GetBufferSubData(GL_UNIFORM_BUFFER, *start, size, bytes.data());
    return bytes;
}

TEST(D3D9GL, StreamedUniformChunksReadBackOnBothMappingRoads)
{
    if (d3dtest::Lane() != host::GLProfile::Core32)
        GTEST_SKIP() << "uniform blocks are the core profile's";
    TestDevice device;
    OpenGLContextCache& cache = device.Cache();
    D3DGLFunctions& table = D3DGL_MutableProfile(d3dtest::Lane())->functions;
    const PFNGLBUFFERSTORAGEPROC storage = table.BufferStorage;
    for (bool lasting : {true, false}) {
        SCOPED_TRACE(lasting ? "lasting mappings" : "a mapping per chunk");
        if (lasting && !storage) {
            ADD_FAILURE() << "the lane's contexts lack immutable buffer storage";
            continue;
        }
        table.BufferStorage = lasting ? storage : nullptr;
        Qin_UniformBufferStreamed stream(*device.contexts, kBufferBytes, false);
        // Ten buffers' worth: past kMaxBuffers, so retired buffers come back.
        const int chunks = 4 * (Qin_UniformBufferStreamed::kMaxBuffers + 2);
        CountingGL counting;
        for (int i = 0; i < chunks; ++i) {
            SCOPED_TRACE(i);
            std::vector<unsigned char> data(kData, static_cast<unsigned char>(i + 1));
            stream.UpdateToNextBatch(&cache, kBinding, data.data(), kData, kBlock);
            ASSERT_LE(stream.BufferCount(), Qin_UniformBufferStreamed::kMaxBuffers);
            // A wrong chunk binds an earlier chunk's bytes: reading through
            // OpenGL's binding catches both a stale copy and a wrong range.
            GLint start = -1;
            std::vector<unsigned char> bound = BoundBytes(cache, &start);
            ASSERT_EQ(bound.size(), kBlock);
            EXPECT_EQ(start, GLint(256 * (i % 4)));
            EXPECT_EQ(std::memcmp(bound.data(), data.data(), kData), 0);
            EXPECT_EQ(std::vector<unsigned char>(bound.begin() + kData, bound.end()),
                      std::vector<unsigned char>(kBlock - kData, 0));
        }
        int maps = counting["MapBufferRange"];
        if (lasting) {
            EXPECT_LE(maps, Qin_UniformBufferStreamed::kMaxBuffers) << "one lasting mapping a buffer";
            EXPECT_EQ(counting["UnmapBuffer"], 0);
        } else {
            EXPECT_EQ(maps, chunks);
            EXPECT_EQ(counting["UnmapBuffer"], chunks);
        }
        stream.Release(&cache);
        EXPECT_EQ(stream.BufferCount(), 0);
    }
    table.BufferStorage = storage;
    EXPECT_EQ(cache.CheckCacheIntegrity(), 0);
}

} // namespace
