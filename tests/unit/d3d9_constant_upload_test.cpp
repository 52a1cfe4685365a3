// The vertex float registers' uniform block on the core profile, read back
// from the chunk a draw bound: the registers the game set are there, a
// shader's own definitions are there for its draws only, and a register the
// game never set reads zero, also after another program's definition of it
// was written into an earlier chunk (uploads write only the registers in
// use, over storage that starts as zeros). A shader that reads its
// registers by number only gets a block, and a bound range, of just the
// registers it reads. The fixed-function rare block holds the world
// matrices whenever a program that reads them draws, though draws with
// programs that do not read them leave the block alone. A draw after a
// change of a block only the vertex stage reads binds no new range.
#include "d3d9/device/uniformBufferManager.h"
#include "d3d9/gl/openGLContextCache.h"
#include "d3d9_device_support.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <vector>

namespace {

using d3dtest::CountingGL;
using d3dtest::WithDevice;

constexpr D3DPRIMITIVETYPE D3DPT_TRIANGLELIST = 4;
constexpr DWORD kFVFXYZ = 0x002;

// vs_2_0: dcl_position v0; [def c10, 1, 2, 3, 4;] mova a0.x, c0.w;
// m4x4 oPos, v0, c0; mov oD0, c[a0.x + 10]. A shader that indexes its
// constants keeps its definitions in the block.
const DWORD kWithDefinition[] = {0xFFFE0200, 0x0200001F, 0x80000000, 0x900F0000, 0x05000051, 0xA00F000A,
                                 0x3F800000, 0x40000000, 0x40400000, 0x40800000, 0x0200002E, 0xB0010000,
                                 0xA0FF0000, 0x03000014, 0xC00F0000, 0x90E40000, 0xA0E40000, 0x03000001,
                                 0xD00F0000, 0xA0E4200A, 0xB0000000, 0x0000FFFF};
const DWORD kWithoutDefinition[] = {0xFFFE0200, 0x0200001F, 0x80000000, 0x900F0000, 0x0200002E, 0xB0010000,
                                    0xA0FF0000, 0x03000014, 0xC00F0000, 0x90E40000, 0xA0E40000, 0x03000001,
                                    0xD00F0000, 0xA0E4200A, 0xB0000000, 0x0000FFFF};

// vs_2_0: dcl_position v0; m4x4 oPos, v0, c0; mov oD0, c6: reads c0-c6.
const DWORD kDirect[] = {0xFFFE0200, 0x0200001F, 0x80000000, 0x900F0000, 0x03000014, 0xC00F0000, 0x90E40000,
                         0xA0E40000, 0x02000001, 0xD00F0000, 0xA0E40006, 0x0000FFFF};

// A managed vertex buffer of one triangle covering the middle of the
// target, position only; null on failure.
IDirect3DVertexBuffer9* Triangle(Direct3DDevice9Imp& device)
{
    IDirect3DVertexBuffer9* vertices = nullptr;
    if (device.CreateVertexBuffer(3 * 12, 0, kFVFXYZ, D3DPOOL_MANAGED, &vertices, nullptr) != S_OK)
        return nullptr;
    void* data = nullptr;
    if (vertices->Lock(0, 0, &data, 0) != S_OK) {
        Com_Release(vertices);
        return nullptr;
    }
    const float corners[9] = {-1, -1, 0.5f, -1, 1, 0.5f, 1, -1, 0.5f};
    std::memcpy(data, corners, sizeof corners);
    vertices->Unlock();
    return vertices;
}

// The registers of the bound uniform range that starts with `first` (the
// game's c0) and holds `count` registers at least, read back; empty when
// no binding holds it. `size`: the range's bytes.
std::vector<float> BoundRegisters(OpenGLContextCache& cache, const float (&first)[4], int count = 256,
                                  GLint* rangeSize = nullptr)
{
    const D3DGLFunctions& gl = cache.GL();
    for (GLuint index = 0; index < 16; ++index) {
        GLint buffer = 0, start = 0, size = 0;
        gl.GetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, index, &buffer);
        gl.GetIntegeri_v(GL_UNIFORM_BUFFER_START, index, &start);
        gl.GetIntegeri_v(GL_UNIFORM_BUFFER_SIZE, index, &size);
        if (!buffer || size < count * 16)
            continue;
        std::vector<float> registers(size_t(count) * 4);
        cache.glBindBuffer(GL_UNIFORM_BUFFER, GLuint(buffer));
        gl.GetBufferSubData(GL_UNIFORM_BUFFER, start, count * 16, registers.data());
        if (std::memcmp(registers.data(), first, sizeof first) == 0) {
            if (rangeSize)
                *rangeSize = size;
            return registers;
        }
    }
    return {};
}

TEST(D3D9GL, VertexFloatChunksHoldTheSetRegistersAndZerosBeyond)
{
    WithDevice("ConstantUploadTest", [](Direct3DDevice9Imp& device, HWND) {
        if (!device.UsingOpenGL32Core())
            return; // the legacy dialect uploads uniforms one by one
        OpenGLContextCache* cache = device.Contexts()->GetContextCacheForThisThread();
        ASSERT_NE(cache, nullptr);
        IDirect3DVertexBuffer9* vertices = Triangle(device);
        ASSERT_NE(vertices, nullptr);
        IDirect3DVertexShader9* defining = nullptr;
        IDirect3DVertexShader9* plain = nullptr;
        ASSERT_EQ(device.CreateVertexShader(kWithDefinition, &defining), S_OK);
        ASSERT_EQ(device.CreateVertexShader(kWithoutDefinition, &plain), S_OK);
        ASSERT_EQ(device.SetFVF(kFVFXYZ), S_OK);
        ASSERT_EQ(device.SetStreamSource(0, vertices, 0, 12), S_OK);

        const float transform[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
        ASSERT_EQ(device.SetVertexShaderConstantF(0, &transform[0][0], 4), S_OK);
        struct Step {
            const char* name;
            IDirect3DVertexShader9* shader;
            float c10[4]; // what the shader reads at c10
        } steps[] = {
            {"definition", defining, {1, 2, 3, 4}},
            {"never-set", plain, {0, 0, 0, 0}},
            {"definition-again", defining, {1, 2, 3, 4}},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            ASSERT_EQ(device.SetVertexShader(step.shader), S_OK);
            // A new value of c0 each time, so that each draw uploads.
            float first[4] = {1, 0, 0, float(&step - steps)};
            ASSERT_EQ(device.SetVertexShaderConstantF(0, first, 1), S_OK);
            ASSERT_EQ(device.DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), S_OK);
            std::vector<float> registers = BoundRegisters(*cache, first);
            ASSERT_FALSE(registers.empty()) << "no uniform range starts with c0";
            EXPECT_EQ(std::memcmp(&registers[4], transform[1], 48), 0) << "c1-c3";
            EXPECT_EQ(std::memcmp(&registers[40], step.c10, 16), 0)
                << "c10 reads " << registers[40] << " " << registers[41] << " " << registers[42] << " "
                << registers[43];
            for (int reg = 4; reg < 256; ++reg) {
                if (reg == 10)
                    continue;
                ASSERT_EQ(registers[size_t(reg) * 4], 0.0f) << "c" << reg;
            }
            EXPECT_EQ(cache->CheckCacheIntegrity(), 0);
        }

        // A register set late joins every upload from then on.
        const float late[4] = {5, 6, 7, 8};
        ASSERT_EQ(device.SetVertexShaderConstantF(200, late, 1), S_OK);
        ASSERT_EQ(device.DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), S_OK);
        float first[4] = {1, 0, 0, 2};
        std::vector<float> registers = BoundRegisters(*cache, first);
        ASSERT_FALSE(registers.empty());
        EXPECT_EQ(std::memcmp(&registers[800], late, 16), 0) << "c200";

        // A shader reading c0-c6 by number: a range of those seven only,
        // c6 the game's, whatever the game set above them.
        IDirect3DVertexShader9* direct = nullptr;
        ASSERT_EQ(device.CreateVertexShader(kDirect, &direct), S_OK);
        ASSERT_EQ(device.SetVertexShader(direct), S_OK);
        const float c6[4] = {0.25f, 0.5f, 0.75f, 1};
        ASSERT_EQ(device.SetVertexShaderConstantF(6, c6, 1), S_OK);
        first[3] = 3;
        ASSERT_EQ(device.SetVertexShaderConstantF(0, first, 1), S_OK);
        ASSERT_EQ(device.DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), S_OK);
        GLint size = 0;
        registers = BoundRegisters(*cache, first, 7, &size);
        ASSERT_FALSE(registers.empty()) << "no uniform range starts with c0";
        EXPECT_EQ(size, 7 * 16);
        EXPECT_EQ(std::memcmp(&registers[4], transform[1], 48), 0) << "c1-c3";
        EXPECT_EQ(std::memcmp(&registers[24], c6, 16), 0) << "c6";
        // Back to the indexing shader: all 256 again, c200 still there.
        ASSERT_EQ(device.SetVertexShader(plain), S_OK);
        first[3] = 4;
        ASSERT_EQ(device.SetVertexShaderConstantF(0, first, 1), S_OK);
        ASSERT_EQ(device.DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), S_OK);
        registers = BoundRegisters(*cache, first, 256, &size);
        ASSERT_FALSE(registers.empty());
        EXPECT_EQ(size, 4096);
        EXPECT_EQ(std::memcmp(&registers[24], c6, 16), 0) << "c6";
        EXPECT_EQ(std::memcmp(&registers[800], late, 16), 0) << "c200";
        for (int reg = 7; reg < 256; ++reg) {
            if (reg == 200)
                continue;
            ASSERT_EQ(registers[size_t(reg) * 4], 0.0f) << "c" << reg;
        }
        EXPECT_EQ(cache->CheckCacheIntegrity(), 0);

        device.SetVertexShader(nullptr);
        device.SetStreamSource(0, nullptr, 0, 0);
        Com_Release(direct);
        Com_Release(defining);
        Com_Release(plain);
        Com_Release(vertices);
    });
}

// The world matrix of the rare block bound for the last draw, read back;
// all zeros when the program binds none.
D3DMATRIX BoundWorld(Direct3DDevice9Imp& device, OpenGLContextCache& cache)
{
    D3DMATRIX world = {};
    const Qin_LinkedProgramData* program = device.LinkedProgram();
    if (!program)
        return world;
    const D3DGLFunctions& gl = cache.GL();
    for (GLuint index = 0; index < GLuint(kUniformBlockKinds) && program->blockKinds[index] >= 0; ++index) {
        if (program->blockKinds[index] != kBlockFixedPipelineVertexOnlyRare)
            continue;
        GLint buffer = 0, start = 0;
        gl.GetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, index, &buffer);
        gl.GetIntegeri_v(GL_UNIFORM_BUFFER_START, index, &start);
        cache.glBindBuffer(GL_UNIFORM_BUFFER, GLuint(buffer));
        gl.GetBufferSubData(GL_UNIFORM_BUFFER, start + 512, sizeof world, &world);
    }
    return world;
}

TEST(D3D9GL, TheRareBlockHoldsTheWorldForEveryProgramThatReadsIt)
{
    WithDevice("RareWorldTest", [](Direct3DDevice9Imp& device, HWND) {
        if (!device.UsingOpenGL32Core())
            return; // the legacy dialect sends the world matrices as uniforms
        OpenGLContextCache* cache = device.Contexts()->GetContextCacheForThisThread();
        ASSERT_NE(cache, nullptr);
        IDirect3DVertexBuffer9* vertices = Triangle(device);
        ASSERT_NE(vertices, nullptr);
        ASSERT_EQ(device.SetFVF(kFVFXYZ), S_OK);
        ASSERT_EQ(device.SetStreamSource(0, vertices, 0, 12), S_OK);
        ASSERT_EQ(device.SetRenderState(D3DRS_LIGHTING, 0), S_OK);
        const float plane[4] = {1, 0, 0, 0};
        ASSERT_EQ(device.SetClipPlane(0, plane), S_OK);
        auto translation = [](float x) {
            D3DMATRIX m = {};
            m.m[0][0] = m.m[1][1] = m.m[2][2] = m.m[3][3] = 1;
            m.m[3][0] = x;
            return m;
        };
        auto draw = [&](bool clipped, float x) {
            D3DMATRIX world = translation(x);
            EXPECT_EQ(device.SetTransform(D3DTS_WORLD, &world), S_OK);
            EXPECT_EQ(device.SetRenderState(D3DRS_CLIPPLANEENABLE, clipped ? 1 : 0), S_OK);
            EXPECT_EQ(device.DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), S_OK);
        };
        // Each row: whether the clip plane is on (then the program reads
        // the world, and the block must hold this one) and the world's
        // translation.
        struct Step {
            const char* name;
            bool clipped;
            float x;
        } steps[] = {
            {"unclipped", false, 1}, {"unclipped-moved", false, 2}, {"clipped-after-moves", true, 3},
            {"clipped-moved", true, 4}, {"unclipped-again", false, 5}, {"clipped-again", true, 6},
            {"clipped-same", true, 6},
        };
        Qin_UniformBufferManager& blocks = *device.UniformBuffers();
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            int before = blocks.RingIndex();
            draw(step.clipped, step.x);
            // The first draw fills the block whatever it reads.
            if (step.clipped) {
                EXPECT_EQ(BoundWorld(device, *cache).m[3][0], step.x);
            } else if (&step != steps) {
                EXPECT_EQ(blocks.RingIndex(), before) << "a world the program does not read is not uploaded";
            }
            EXPECT_EQ(cache->CheckCacheIntegrity(), 0);
        }

        device.SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
        device.SetStreamSource(0, nullptr, 0, 0);
        Com_Release(vertices);
    });
}

// vs_2_0: dcl_position v0; m4x4 oPos, v0, c0; mov r0, c4; rep i1;
// add r0, r0, c5; endrep; mov oD0, r0: reads i0-i1 and no bool register.
const DWORD kRepeating[] = {0xFFFE0200, 0x0200001F, 0x80000000, 0x900F0000, 0x03000014, 0xC00F0000, 0x90E40000,
                            0xA0E40000, 0x02000001, 0x800F0000, 0xA0E40004, 0x01000026, 0xF0E40001, 0x03000002,
                            0x800F0000, 0x80E40000, 0xA0E40005, 0x00000027, 0x02000001, 0xD00F0000, 0x80E40000,
                            0x0000FFFF};

// The range bound for the last draw's block of `kind` (its size, its first
// `bytes` read back); size -1 when the program has no such block.
GLint BoundBlock(Direct3DDevice9Imp& device, OpenGLContextCache& cache, int kind, std::vector<std::int32_t>* bytes)
{
    const Qin_LinkedProgramData* program = device.LinkedProgram();
    const D3DGLFunctions& gl = cache.GL();
    for (GLuint index = 0; program && index < GLuint(kUniformBlockKinds) && program->blockKinds[index] >= 0;
         ++index) {
        if (program->blockKinds[index] != kind)
            continue;
        GLint buffer = 0, start = 0, size = 0;
        gl.GetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, index, &buffer);
        gl.GetIntegeri_v(GL_UNIFORM_BUFFER_START, index, &start);
        gl.GetIntegeri_v(GL_UNIFORM_BUFFER_SIZE, index, &size);
        if (bytes && size > 0) {
            bytes->assign(size_t(size) / 4, 0);
            cache.glBindBuffer(GL_UNIFORM_BUFFER, GLuint(buffer));
            gl.GetBufferSubData(GL_UNIFORM_BUFFER, start, size, bytes->data());
        }
        return size;
    }
    return -1;
}

// Int and bool registers are only read by number: a shader gets blocks, and
// bound ranges, of the registers it reads, and none of a kind it does not
// read, so that a draw binds no register block it has no use for.
TEST(D3D9GL, IntAndBoolBlocksHoldOnlyTheRegistersTheShaderReads)
{
    WithDevice("IntBlockTest", [](Direct3DDevice9Imp& device, HWND) {
        if (!device.UsingOpenGL32Core())
            return; // the legacy dialect uploads uniforms one by one
        OpenGLContextCache* cache = device.Contexts()->GetContextCacheForThisThread();
        ASSERT_NE(cache, nullptr);
        IDirect3DVertexBuffer9* vertices = Triangle(device);
        ASSERT_NE(vertices, nullptr);
        IDirect3DVertexShader9* repeating = nullptr;
        IDirect3DVertexShader9* direct = nullptr;
        ASSERT_EQ(device.CreateVertexShader(kRepeating, &repeating), S_OK);
        ASSERT_EQ(device.CreateVertexShader(kDirect, &direct), S_OK);
        ASSERT_EQ(device.SetFVF(kFVFXYZ), S_OK);
        ASSERT_EQ(device.SetStreamSource(0, vertices, 0, 12), S_OK);
        const int ints[3][4] = {{7, 0, 0, 0}, {3, 0, 1, 0}, {9, 9, 9, 9}};
        ASSERT_EQ(device.SetVertexShaderConstantI(0, &ints[0][0], 3), S_OK);

        ASSERT_EQ(device.SetVertexShader(repeating), S_OK);
        ASSERT_EQ(device.DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), S_OK);
        std::vector<std::int32_t> bound;
        EXPECT_EQ(BoundBlock(device, *cache, kBlockAsmVertexInt, &bound), 2 * 16) << "i0-i1";
        ASSERT_EQ(bound.size(), 8u);
        EXPECT_EQ(std::memcmp(bound.data(), ints, 32), 0);
        EXPECT_EQ(BoundBlock(device, *cache, kBlockAsmVertexBool, nullptr), -1) << "no bool register read";

        ASSERT_EQ(device.SetVertexShader(direct), S_OK);
        ASSERT_EQ(device.DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), S_OK);
        EXPECT_EQ(BoundBlock(device, *cache, kBlockAsmVertexInt, nullptr), -1) << "no int register read";
        EXPECT_EQ(BoundBlock(device, *cache, kBlockAsmVertexBool, nullptr), -1) << "no bool register read";
        EXPECT_EQ(cache->CheckCacheIntegrity(), 0);

        device.SetVertexShader(nullptr);
        device.SetStreamSource(0, nullptr, 0, 0);
        Com_Release(direct);
        Com_Release(repeating);
        Com_Release(vertices);
    });
}

// A new binding of any uniform block makes the driver take up every
// stage's blocks again, the pixel stage's too, at a cost that dwarfs the
// draw: a draw after a game changes only what the vertex stage reads (its
// float registers, or the world matrix of the fixed-function vertex block)
// writes that block where it is bound, and the block then holds the new
// values.
TEST(D3D9GL, ADrawAfterAVertexStageChangeBindsNoNewRange)
{
    WithDevice("VertexRewriteTest", [](Direct3DDevice9Imp& device, HWND) {
        if (!device.UsingOpenGL32Core())
            return; // the legacy dialect uploads uniforms one by one
        OpenGLContextCache* cache = device.Contexts()->GetContextCacheForThisThread();
        ASSERT_NE(cache, nullptr);
        IDirect3DVertexBuffer9* vertices = Triangle(device);
        ASSERT_NE(vertices, nullptr);
        IDirect3DVertexShader9* direct = nullptr;
        ASSERT_EQ(device.CreateVertexShader(kDirect, &direct), S_OK);
        ASSERT_EQ(device.SetFVF(kFVFXYZ), S_OK);
        ASSERT_EQ(device.SetStreamSource(0, vertices, 0, 12), S_OK);
        ASSERT_EQ(device.SetRenderState(D3DRS_LIGHTING, 0), S_OK);
        const float c6[4] = {0.25f, 0.5f, 0.75f, 1};
        ASSERT_EQ(device.SetVertexShaderConstantF(6, c6, 1), S_OK);

        // Each case: the shader, the change before draw `step`, and the
        // value the bound block must then hold.
        struct Case {
            const char* name;
            IDirect3DVertexShader9* shader;
            std::function<void(float)> change;
            std::function<float()> held;
        } cases[] = {
            {"float registers", direct,
             [&](float value) {
                 const float first[4] = {1, 0, 0, value};
                 EXPECT_EQ(device.SetVertexShaderConstantF(0, first, 1), S_OK);
             },
             [&] {
                 std::vector<std::int32_t> bytes;
                 EXPECT_EQ(BoundBlock(device, *cache, kBlockAsmVertexFloat, &bytes), 7 * 16);
                 EXPECT_EQ(std::memcmp(&bytes[24], c6, 16), 0) << "c6 kept";
                 return bytes.size() < 4 ? -1.0f : std::bit_cast<float>(bytes[3]);
             }},
            {"world matrix", nullptr,
             [&](float value) {
                 D3DMATRIX world = {};
                 world.m[0][0] = world.m[1][1] = world.m[2][2] = world.m[3][3] = 1;
                 world.m[3][0] = value;
                 EXPECT_EQ(device.SetTransform(D3DTS_WORLD, &world), S_OK);
             },
             [&] {
                 // The model-view matrix leads the block; the view is the
                 // identity, so its translation is the world's.
                 std::vector<std::int32_t> bytes;
                 EXPECT_GT(BoundBlock(device, *cache, kBlockFixedPipelineVertexOnly, &bytes), 0);
                 return bytes.size() < 13 ? -1.0f : std::bit_cast<float>(bytes[12]);
             }},
        };
        for (const Case& test : cases) {
            SCOPED_TRACE(test.name);
            ASSERT_EQ(device.SetVertexShader(test.shader), S_OK);
            for (int step = 0; step < 3; ++step) {
                SCOPED_TRACE(step);
                float value = 2.0f + float(step);
                test.change(value);
                CountingGL gl;
                ASSERT_EQ(device.DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), S_OK);
                // The first draw of the case binds the block's range.
                if (step > 0) {
                    EXPECT_EQ(gl["BindBufferRange"] + gl["BindBufferBase"], 0);
                    EXPECT_EQ(gl["BufferSubData"], 1);
                }
                EXPECT_EQ(test.held(), value);
                EXPECT_EQ(cache->CheckCacheIntegrity(), 0);
            }
        }

        device.SetVertexShader(nullptr);
        device.SetStreamSource(0, nullptr, 0, 0);
        Com_Release(direct);
        Com_Release(vertices);
    });
}

} // namespace
