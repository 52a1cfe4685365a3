// Vertex buffers on an in-process device, on whichever strategy the lane's
// profile gives: what each lock and unlock sends to OpenGL (counted, with
// the mapping's access and the ranges flushed), the GL buffer's contents
// read back after every upload, and the compatibility strategy's region
// fences.
#include "d3d9/resources/buffer9.h"
#include "d3d9_device_support.h"
#include "d3d9_gl_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using d3dtest::WithDevice;

struct Uploads {
    std::vector<GLbitfield> maps;
    std::vector<std::pair<long, long>> ranges; // flushed or sent with glBufferSubData
};

Uploads* sUploads = nullptr;
PFNGLMAPBUFFERRANGEPROC sMap = nullptr;
PFNGLFLUSHMAPPEDBUFFERRANGEPROC sFlush = nullptr;
PFNGLBUFFERSUBDATAPROC sSubData = nullptr;

void* APIENTRY WatchedMap(GLenum target, GLintptr offset, GLsizeiptr length, GLbitfield access)
{
    sUploads->maps.push_back(access);
    return sMap(target, offset, length, access);
}

void APIENTRY WatchedFlush(GLenum target, GLintptr offset, GLsizeiptr length)
{
    sUploads->ranges.emplace_back(long(offset), long(length));
    sFlush(target, offset, length);
}

void APIENTRY WatchedSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void* data)
{
    sUploads->ranges.emplace_back(long(offset), long(size));
    sSubData(target, offset, size, data);
}

// Counts every entry and records the uploads' arguments while it lives.
class UploadWatch {
public:
    UploadWatch() : mTable(D3DGL_MutableProfile(d3dtest::Lane())->functions)
    {
        sUploads = &uploads;
        sMap = mTable.MapBufferRange;
        sFlush = mTable.FlushMappedBufferRange;
        sSubData = mTable.BufferSubData;
        if (sMap)
            mTable.MapBufferRange = WatchedMap;
        if (sFlush)
            mTable.FlushMappedBufferRange = WatchedFlush;
        mTable.BufferSubData = WatchedSubData;
    }
    ~UploadWatch()
    {
        mTable.MapBufferRange = sMap;
        mTable.FlushMappedBufferRange = sFlush;
        mTable.BufferSubData = sSubData;
        sUploads = nullptr;
    }
    void Clear()
    {
        uploads = {};
        counts.Reset();
    }

    d3dtest::CountingGL counts; // installed first, restored last
    Uploads uploads;

private:
    D3DGLFunctions& mTable;
};

struct TestBuffer {
    TestBuffer(Direct3DDevice9Imp& device, UINT size, DWORD usage)
    {
        EXPECT_EQ(device.CreateVertexBuffer(size, usage, 0, D3DPOOL_DEFAULT, &buffer, nullptr), S_OK);
    }
    ~TestBuffer()
    {
        if (buffer) {
            EXPECT_EQ(Com_Release(buffer), 0u);
        }
    }
    Direct3DVertexBuffer9Imp& operator*() { return Direct3DVertexBuffer9_Imp(buffer); }
    Direct3DVertexBuffer9Imp* operator->() { return &Direct3DVertexBuffer9_Imp(buffer); }
    // Writes `value` over what a lock of the range gives (to the end for
    // a size of 0, cut at the end), and answers the lock.
    HRESULT Fill(UINT offset, UINT size, unsigned char value, DWORD flags = 0)
    {
        void* data = nullptr;
        HRESULT answer = (*this)->Lock(offset, size, &data, flags);
        UINT left = (*this)->Strategy()->Size() - offset;
        if (answer == S_OK)
            std::memset(data, value, size == 0 || size > left ? left : size);
        return answer;
    }
    IDirect3DVertexBuffer9* buffer = nullptr;
};

// OpenGL's copy of the buffer equals the shadow (over `bytes` from the
// start: a discarded storage holds only what was written since).
void ExpectGLHoldsTheShadow(Direct3DDevice9Imp& device, Direct3DVertexBuffer9Imp& buffer, const char* when,
                            unsigned bytes = 0)
{
    OpenGLContextCache* cache = device.Contexts()->GetContextCacheForThisThread();
    Qin_Buffer* strategy = buffer.Strategy();
    std::vector<unsigned char> gl(bytes ? bytes : strategy->Size());
    cache->glBindBuffer(strategy->Target(), strategy->Name());
    cache->GL().GetBufferSubData(strategy->Target(), 0, GLsizeiptr(gl.size()), gl.data());
    EXPECT_EQ(std::memcmp(gl.data(), strategy->Shadow(), gl.size()), 0) << when;
}

using Ranges = std::vector<std::pair<long, long>>;

} // namespace

TEST(D3D9GL, BufferLocksUploadTheMergedRangesAtTheLastUnlock)
{
    WithDevice("BufferUploads", [](Direct3DDevice9Imp& device, HWND) {
        TestBuffer buffer(device, 1000, 0);
        ASSERT_NE(buffer.buffer, nullptr);
        // New storage holds whatever OpenGL's allocator left there; written
        // once, every byte compared below is one the buffer was given.
        ASSERT_EQ(buffer.Fill(0, 0, 0), S_OK);
        EXPECT_EQ(buffer->Unlock(), S_OK);
        UploadWatch watch;

        // Nested touching locks: nothing before the last Unlock, then one range.
        ASSERT_EQ(buffer.Fill(0, 100, 0x11), S_OK);
        ASSERT_EQ(buffer.Fill(100, 100, 0x22), S_OK);
        EXPECT_EQ(buffer->Unlock(), S_OK);
        EXPECT_TRUE(watch.uploads.ranges.empty());
        EXPECT_EQ(watch.counts["MapBufferRange"], 0);
        EXPECT_EQ(buffer->Unlock(), S_OK);
        EXPECT_EQ(watch.uploads.ranges, (Ranges{{0, 200}}));
        EXPECT_LE(watch.counts["MapBufferRange"], 1);
        ExpectGLHoldsTheShadow(device, *buffer, "after the touching locks");

        // Overlapping and separate ranges, out of order.
        watch.Clear();
        buffer.Fill(0, 10, 0x33);
        buffer.Fill(500, 10, 0x44);
        buffer.Fill(5, 20, 0x55);
        for (int i = 0; i < 3; ++i)
            buffer->Unlock();
        EXPECT_EQ(watch.uploads.ranges, (Ranges{{0, 25}, {500, 10}}));
        ExpectGLHoldsTheShadow(device, *buffer, "after three ranges");

        // A read-only lock sends nothing, and reads what was written.
        watch.Clear();
        void* data = nullptr;
        ASSERT_EQ(buffer->Lock(500, 10, &data, D3DLOCK_READONLY), S_OK);
        EXPECT_EQ(static_cast<unsigned char*>(data)[9], 0x44);
        EXPECT_EQ(buffer->Unlock(), S_OK);
        EXPECT_TRUE(watch.uploads.ranges.empty());
        EXPECT_EQ(watch.counts["BufferData"], 0);
        EXPECT_EQ(watch.counts["MapBufferRange"], 0);

        // The lock's range: to the end for a size of 0, cut at the end.
        watch.Clear();
        buffer.Fill(900, 0, 0x66);
        buffer->Unlock();
        buffer.Fill(950, 0xFFFFFFF0, 0x77);
        buffer->Unlock();
        EXPECT_EQ(watch.uploads.ranges, (Ranges{{900, 100}, {950, 50}}));
        ExpectGLHoldsTheShadow(device, *buffer, "after locks to the end");
        EXPECT_EQ(buffer->Lock(1001, 0, &data, 0), D3DERR_INVALIDCALL);
        EXPECT_EQ(buffer->LockCount(), 0);
        EXPECT_EQ(buffer->Unlock(), D3DERR_INVALIDCALL);
    });
}

// Unsynchronised only while every lock since the last upload promised not
// to overwrite; a plain lock in between makes the next upload wait.
TEST(D3D9GL, NoOverwriteLocksMapUnsynchronised)
{
    WithDevice("BufferNoOverwrite", [](Direct3DDevice9Imp& device, HWND) {
        if (!device.UsingOpenGL32Core() && !device.Capabilities().mapBufferRangeBuffers)
            return; // glBufferSubData uploads: OpenGL orders them itself
        TestBuffer buffer(device, 4096, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY);
        buffer.Fill(0, 4096, 0);
        buffer->Unlock();
        UploadWatch watch;
        auto unsynchronised = [&] {
            return !watch.uploads.maps.empty() && (watch.uploads.maps.back() & GL_MAP_UNSYNCHRONIZED_BIT);
        };

        buffer.Fill(0, 64, 1, D3DLOCK_NOOVERWRITE);
        buffer->Unlock();
        EXPECT_TRUE(unsynchronised()) << "no-overwrite only";

        buffer.Fill(64, 64, 2, D3DLOCK_NOOVERWRITE);
        buffer.Fill(128, 64, 3);
        buffer->Unlock();
        buffer->Unlock();
        EXPECT_FALSE(unsynchronised()) << "a plain lock in between";

        buffer.Fill(192, 64, 4, D3DLOCK_NOOVERWRITE);
        buffer->Unlock();
        EXPECT_TRUE(unsynchronised()) << "no-overwrite only again";
        for (GLbitfield access : watch.uploads.maps)
            EXPECT_EQ(access & ~GLbitfield(GL_MAP_UNSYNCHRONIZED_BIT),
                      GLbitfield(GL_MAP_WRITE_BIT | GL_MAP_FLUSH_EXPLICIT_BIT));
        ExpectGLHoldsTheShadow(device, *buffer, "after the no-overwrite locks");
    });
}

// On the core profile a discarding lock orphans the storage once per
// upload cycle; the compatibility strategy respecifies it at every
// discarding lock. A buffer that is not dynamic never discards.
TEST(D3D9GL, DiscardingLocksRespecifyTheStorage)
{
    WithDevice("BufferDiscard", [](Direct3DDevice9Imp& device, HWND) {
        TestBuffer dynamic(device, 2048, D3DUSAGE_DYNAMIC);
        TestBuffer fixed(device, 2048, 0);
        dynamic.Fill(0, 2048, 9);
        dynamic->Unlock();
        fixed.Fill(0, 2048, 9);
        fixed->Unlock();
        UploadWatch watch;

        for (int cycle = 0; cycle < 2; ++cycle) {
            SCOPED_TRACE("cycle " + std::to_string(cycle));
            watch.Clear();
            dynamic.Fill(0, 512, 0x10, D3DLOCK_DISCARD);
            dynamic.Fill(512, 512, 0x20, D3DLOCK_DISCARD);
            dynamic->Unlock();
            dynamic->Unlock();
            EXPECT_EQ(watch.counts["BufferData"], device.UsingOpenGL32Core() ? 1 : 2);
        }
        watch.Clear();
        fixed.Fill(0, 512, 0x30, D3DLOCK_DISCARD);
        fixed->Unlock();
        EXPECT_EQ(watch.counts["BufferData"], 0) << "DISCARD without DYNAMIC";
        ExpectGLHoldsTheShadow(device, *fixed, "after a filtered discard");
        ExpectGLHoldsTheShadow(device, *dynamic, "after the discarding cycles", 1024);
    });
}

// The compatibility strategy's fenced ranges stay sorted and disjoint; a
// range inside an older one takes over its tail, so that a wait there
// still covers the older draw.
TEST(D3D9GL, RegionFencesStaySortedAndDisjoint)
{
    WithDevice("RegionFences", [](Direct3DDevice9Imp& device, HWND) {
        using Range = std::pair<unsigned, unsigned>; // start, end
        struct Case {
            const char* name;
            std::vector<Range> fenced;
            std::vector<Range> expected;
        };
        const Case cases[] = {
            {"one", {{100, 200}}, {{100, 200}}},
            {"after", {{100, 200}, {300, 400}}, {{100, 200}, {300, 400}}},
            {"before", {{300, 400}, {100, 200}}, {{100, 200}, {300, 400}}},
            {"same", {{100, 200}, {100, 200}}, {{100, 200}}},
            {"over-the-end", {{100, 200}, {150, 250}}, {{100, 150}, {150, 250}}},
            {"over-the-start", {{100, 200}, {50, 150}}, {{50, 150}, {150, 200}}},
            {"covering-two", {{100, 200}, {300, 400}, {50, 450}}, {{50, 450}}},
            {"across-two", {{100, 200}, {300, 400}, {150, 350}}, {{100, 150}, {150, 350}, {350, 400}}},
            {"strictly-inside", {{100, 400}, {200, 250}}, {{100, 200}, {200, 400}}},
            {"clipped-at-the-end", {{900, 1200}}, {{900, 1000}}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            Qin_Buffer_MapWithFences buffer(device.Contexts(), BufferFlags{});
            ASSERT_EQ(buffer.Initialize(false, 1000, 0), S_OK);
            for (const Range& range : c.fenced)
                buffer.SetFence(range.first, range.second - range.first, 1);
            std::vector<Range> seen;
            for (const BufferRegionFence* record = buffer.RegionFences(); record; record = record->next)
                seen.emplace_back(record->start, record->start + record->size);
            EXPECT_EQ(seen, c.expected);
        }

        // A wait takes every record it touches, one beginning right at
        // its end included, and leaves the others.
        Qin_Buffer_MapWithFences buffer(device.Contexts(), BufferFlags{});
        ASSERT_EQ(buffer.Initialize(false, 1000, 0), S_OK);
        for (Range range : {Range{0, 100}, Range{100, 200}, Range{300, 400}, Range{500, 600}})
            buffer.SetFence(range.first, range.second - range.first, 1);
        buffer.FinishFence(150, 150, 1);
        std::vector<Range> left;
        for (const BufferRegionFence* record = buffer.RegionFences(); record; record = record->next)
            left.emplace_back(record->start, record->start + record->size);
        EXPECT_EQ(left, (std::vector<Range>{{0, 100}, {500, 600}}));
    });
}

// The Direct3D 8 layer calls Lock, Unlock and GetDesc by their slots in the
// implementation's own table (10, 11 and 12, after the two destructors and
// the resource's eight).
TEST(D3D9GL, BufferImplementationsKeepTheirSlots)
{
    WithDevice("BufferSlots", [](Direct3DDevice9Imp& device, HWND) {
        TestBuffer buffer(device, 64, 0);
        ASSERT_NE(buffer.buffer, nullptr);
        Direct3DVertexBuffer9Imp* imp = &*buffer;
        void** table = *reinterpret_cast<void***>(imp);
        using Lock = HRESULT (*)(Direct3DVertexBuffer9Imp*, UINT, UINT, void**, DWORD);
        using Unlock = HRESULT (*)(Direct3DVertexBuffer9Imp*);
        using GetDesc = HRESULT (*)(Direct3DVertexBuffer9Imp*, D3DVERTEXBUFFER_DESC*);
        void* data = nullptr;
        EXPECT_EQ(reinterpret_cast<Lock>(table[10])(imp, 0, 0, &data, 0), S_OK);
        EXPECT_EQ(data, buffer->Strategy()->Shadow());
        EXPECT_EQ(imp->LockCount(), 1);
        EXPECT_EQ(reinterpret_cast<Unlock>(table[11])(imp), S_OK);
        EXPECT_FALSE(imp->NotYetUnlocked());
        D3DVERTEXBUFFER_DESC desc = {};
        EXPECT_EQ(reinterpret_cast<GetDesc>(table[12])(imp, &desc), S_OK);
        EXPECT_EQ(desc.Size, 64u);
        EXPECT_EQ(desc.Format, D3DFMT_VERTEXDATA);

        IDirect3DIndexBuffer9* indices = nullptr;
        ASSERT_EQ(device.CreateIndexBuffer(32, 0, D3DFMT_INDEX32, D3DPOOL_DEFAULT, &indices, nullptr), S_OK);
        Direct3DIndexBuffer9Imp* index = &Direct3DIndexBuffer9_Imp(indices);
        void** indexTable = *reinterpret_cast<void***>(index);
        using GetIndexDesc = HRESULT (*)(Direct3DIndexBuffer9Imp*, D3DINDEXBUFFER_DESC*);
        D3DINDEXBUFFER_DESC indexDesc = {};
        EXPECT_EQ(reinterpret_cast<GetIndexDesc>(indexTable[12])(index, &indexDesc), S_OK);
        EXPECT_EQ(indexDesc.Format, D3DFMT_INDEX32);
        EXPECT_EQ(Com_Release(indices), 0u);
    });
}
