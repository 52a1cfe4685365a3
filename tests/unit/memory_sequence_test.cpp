// A seeded random sequence of commits, decommits, protection changes, heap
// allocations, reallocations and frees, checked after every step against
// a plain model of what each page and each block should hold, and against
// both managers' own validators.
#include "kernel32/memory/memoryHeap.h"
#include "kernel32/threads/threads.h"
#include "memory_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// Requests of kLargeRequest bytes or more are modelled as large blocks, whose reported size is
// rounded rather than exact.
constexpr SIZE_T kPage = 0x1000;
constexpr int kPages = 48;
constexpr SIZE_T kLargeRequest = 0x7EFF0;
constexpr int kSteps = 3000;

// Expected state of one live heap block: its owning heap, its requested size, whether it counts as
// large, and the byte every one of its bytes should hold.
struct ModelBlock {
    HANDLE heap;
    SIZE_T size;
    bool large;
    unsigned char fill;
};

// Expected state of one page of the reserved region; the zero-initialized array starts every page
// as reserved only.
struct ModelPage {
    bool committed;
    DWORD protect;
    unsigned char fill;
};

bool IsReadable(DWORD protect)
{
    return protect == PAGE_READONLY || protect == PAGE_READWRITE || protect == PAGE_EXECUTE_READ ||
           protect == PAGE_EXECUTE_READWRITE;
}

bool IsWritable(DWORD protect)
{
    return protect == PAGE_READWRITE || protect == PAGE_EXECUTE_READWRITE;
}

// Checks the half-open range [from, to); an empty range holds any value.
bool Holds(const char* block, SIZE_T from, SIZE_T to, unsigned char value)
{
    for (SIZE_T i = from; i < to; ++i)
        if (static_cast<unsigned char>(block[i]) != value)
            return false;
    return true;
}

class MemorySequence : public ::testing::Test {
protected:
    // Reserves 48 no-access pages as the region that Commit, Decommit and Protect work on; nothing
    // is committed yet, which matches the zeroed page model.
    void SetUp() override
    {
        PrepareMemoryManagers();
        mHeaps[0] = Qin_GetProcessHeap();
        mHeaps[1] = Qin_HeapCreate(0, 0, 0);
        ASSERT_NE(mHeaps[1], nullptr);
        mRegion = static_cast<char*>(Qin_VirtualAlloc(nullptr, kPages * kPage, MEM_RESERVE, PAGE_NOACCESS));
        ASSERT_NE(mRegion, nullptr);
        ASSERT_EQ(Address(mRegion) % 0x10000, 0u);
        ASSERT_LT(Address(mRegion), 0x80000000u);
    }
    // The process heap is only freed from, never destroyed; each remaining block is freed through
    // the heap recorded for it.
    void TearDown() override
    {
        for (const auto& [block, model] : mBlocks)
            EXPECT_TRUE(Qin_HeapFree(model.heap, 0, block));
        EXPECT_TRUE(Qin_HeapDestroy(mHeaps[1]));
        EXPECT_TRUE(Qin_VirtualFree(mRegion, 0, MEM_RELEASE));
    }

    // Bands of 70, 20, 8 and 2 percent: 0..256, 256..8447, 8192..110591 and 409600..819199 bytes.
    // kLargeRequest (520176) falls inside the top band, so that band yields both ordinary and
    // large blocks, and the first band can yield a zero-byte request.
    SIZE_T DrawSize()
    {
        int band = Draw(100);
        if (band < 70)
            return Draw(257);
        if (band < 90)
            return 256 + Draw(8 * 1024);
        if (band < 98)
            return 8 * 1024 + Draw(100 * 1024);
        return 400 * 1024 + Draw(400 * 1024);
    }
    int Draw(int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(mRandom); }

    // Reported sizes: exact for ordinary blocks, rounded for large ones.
    static SIZE_T ReportedSize(const ModelBlock& block)
    {
        // Large stays set after a shrinking reallocation, so small sizes are rounded too: size 3
        // reports 16, size 520177 reports 520184.
        return block.large ? std::max<SIZE_T>(16, (block.size + 7) & ~SIZE_T{7}) : block.size;
    }

    void CheckBlock(const char* block, const ModelBlock& model)
    {
        ASSERT_EQ(Qin_HeapSize(model.heap, 0, block), ReportedSize(model)) << static_cast<const void*>(block);
        ASSERT_TRUE(Holds(block, 0, model.size, model.fill)) << static_cast<const void*>(block);
    }

    void CheckNewBlock(char* block, SIZE_T size)
    {
        // Expects the block not to be in mBlocks yet; lower_bound finds the first live block at or
        // after it, and the one before that is the previous neighbour.
        ASSERT_EQ(Address(block) % 8, 0u);
        ASSERT_LT(Address(block) + size, 0x80000000u);
        auto next = mBlocks.lower_bound(block);
        if (next != mBlocks.end()) {
            ASSERT_LE(block + size, next->first) << "overlaps the block after it";
        }
        if (next != mBlocks.begin()) {
            auto previous = std::prev(next);
            ASSERT_LE(previous->first + previous->second.size, block) << "overlaps the block before it";
        }
    }

    void Allocate()
    {
        HANDLE heap = mHeaps[Draw(2)];
        SIZE_T size = DrawSize();
        DWORD flags = Draw(4) == 0 ? HEAP_ZERO_MEMORY : 0;
        // One request in four asks for zeroed memory; every block is then filled with its own
        // random byte, so a later write by another block or a page operation shows up as a changed
        // byte.
        char* block = static_cast<char*>(Qin_HeapAlloc(heap, flags, size));
        ASSERT_NE(block, nullptr) << size;
        CheckNewBlock(block, size);
        if (flags & HEAP_ZERO_MEMORY) {
            ASSERT_TRUE(Holds(block, 0, size, 0));
        }
        ModelBlock model{heap, size, size >= kLargeRequest, static_cast<unsigned char>(Draw(256))};
        std::memset(block, model.fill, size);
        mBlocks[block] = model;
        CheckBlock(block, model);
    }

    std::map<char*, ModelBlock>::iterator AnyBlock()
    {
        // Callers must make sure mBlocks is not empty, since Draw needs a bound of at least one.
        return std::next(mBlocks.begin(), Draw(static_cast<int>(mBlocks.size())));
    }

    void Reallocate()
    {
        if (mBlocks.empty())
            return;
        auto entry = AnyBlock();
        char* old = entry->first;
        ModelBlock model = entry->second;
        // One request in three halves the current size; each flag is also chosen one time in
        // three, independently of the size.
        SIZE_T size = Draw(3) == 0 ? model.size / 2 : DrawSize();
        DWORD flags = (Draw(3) == 0 ? HEAP_REALLOC_IN_PLACE_ONLY : 0) | (Draw(3) == 0 ? HEAP_ZERO_MEMORY : 0);
        // Clearing the error first ensures the check below reads a value set by this reallocation,
        // not one left from an earlier call.
        Qin_SetLastError(0);
        char* block = static_cast<char*>(Qin_HeapReAlloc(model.heap, flags, old, size));
        // A failed reallocation must leave the old block, its size and its contents exactly as
        // they were.
        if (!block) {
            ASSERT_TRUE(flags & HEAP_REALLOC_IN_PLACE_ONLY) << "only an in-place request may fail";
            ASSERT_EQ(Qin_GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
            CheckBlock(old, model);
            return;
        }
        if (flags & HEAP_REALLOC_IN_PLACE_ONLY) {
            ASSERT_EQ(block, old);
        }
        // The old entry is removed before CheckNewBlock so that a block returned at the same
        // address is not compared with itself.
        mBlocks.erase(entry);
        CheckNewBlock(block, size);
        ASSERT_TRUE(Holds(block, 0, std::min(size, model.size), model.fill)) << "contents survive";
        if ((flags & HEAP_ZERO_MEMORY) && size > model.size) {
            ASSERT_TRUE(Holds(block, model.size, size, 0)) << "the new bytes are zero";
        }
        model.large = model.large || size >= kLargeRequest;
        model.size = size;
        model.fill = static_cast<unsigned char>(Draw(256));
        std::memset(block, model.fill, size);
        mBlocks[block] = model;
        CheckBlock(block, model);
    }

    void Free()
    {
        if (mBlocks.empty())
            return;
        auto entry = AnyBlock();
        CheckBlock(entry->first, entry->second);
        ASSERT_TRUE(Qin_HeapFree(entry->second.heap, 0, entry->first));
        mBlocks.erase(entry);
    }

    // first is 0..47 and count is 1..min(8, pages left), so a range never runs past the region;
    // for example first 45 allows counts 1 to 3.
    void PageRange(int* first, int* count)
    {
        *first = Draw(kPages);
        *count = 1 + Draw(std::min(8, kPages - *first));
    }

    void Commit()
    {
        static const DWORD kProtections[] = {PAGE_READWRITE, PAGE_READONLY, PAGE_EXECUTE_READWRITE, PAGE_NOACCESS};
        int first, count;
        PageRange(&first, &count);
        DWORD protect = kProtections[Draw(4)];
        char* start = mRegion + first * kPage;
        ASSERT_EQ(Qin_VirtualAlloc(start, count * kPage, MEM_COMMIT, protect), start);
        for (int page = first; page < first + count; ++page) {
            // Pages committed afresh must read as zero, while pages that were already committed
            // keep their contents under the new protection.
            if (!mPages[page].committed)
                mPages[page].fill = 0;
            mPages[page].committed = true;
            mPages[page].protect = protect;
        }
    }

    void Decommit()
    {
        int first, count;
        PageRange(&first, &count);
        ASSERT_TRUE(Qin_VirtualFree(mRegion + first * kPage, count * kPage, MEM_DECOMMIT));
        // The fill byte is kept here; Commit resets it to zero when the page is committed again.
        for (int page = first; page < first + count; ++page)
            mPages[page].committed = false;
    }

    void Protect()
    {
        static const DWORD kProtections[] = {PAGE_READWRITE, PAGE_READONLY, PAGE_EXECUTE_READ, PAGE_NOACCESS};
        int first, count;
        PageRange(&first, &count);
        DWORD protect = kProtections[Draw(4)];
        bool allCommitted = true;
        // Changing protection must fail with ERROR_INVALID_ADDRESS when any page in the range is
        // only reserved, and in that case the model is left unchanged.
        for (int page = first; page < first + count; ++page)
            allCommitted = allCommitted && mPages[page].committed;
        DWORD old = 0;
        Qin_SetLastError(0);
        BOOL changed = Qin_VirtualProtect(mRegion + first * kPage, count * kPage, protect, &old);
        ASSERT_EQ(changed, allCommitted ? TRUE_ : FALSE_);
        if (!allCommitted) {
            ASSERT_EQ(Qin_GetLastError(), ERROR_INVALID_ADDRESS);
            return;
        }
        // The old protection returned is that of the first page of the range.
        ASSERT_EQ(old, mPages[first].protect);
        for (int page = first; page < first + count; ++page)
            mPages[page].protect = protect;
    }

    void WritePage()
    {
        int page = Draw(kPages);
        // Only committed, writable pages are written; for any other page this step does nothing.
        if (!mPages[page].committed || !IsWritable(mPages[page].protect))
            return;
        mPages[page].fill = static_cast<unsigned char>(Draw(256));
        std::memset(mRegion + page * kPage, mPages[page].fill, kPage);
    }

    void CheckPages()
    {
        for (int page = 0; page < kPages; ++page) {
            const ModelPage& model = mPages[page];
            // Counts the pages from this one that share its state and, when committed, its
            // protection. With pages 3 to 5 committed read-write and page 6 read-only, a query at
            // page 3 gives 3 pages and at page 4 gives 2.
            int run = 1;
            while (page + run < kPages && mPages[page + run].committed == model.committed &&
                   (!model.committed || mPages[page + run].protect == model.protect))
                ++run;
            QueryResult r = Query(Address(mRegion) + page * kPage);
            ASSERT_EQ(r.state, model.committed ? MEM_COMMIT : MEM_RESERVE) << page;
            ASSERT_EQ(r.protect, model.committed ? model.protect : 0u) << page;
            ASSERT_EQ(r.regionSize, run * kPage) << page;
            ASSERT_EQ(r.allocationBase, Address(mRegion));
            ASSERT_EQ(r.allocationProtect, PAGE_NOACCESS);
            // Contents are only compared on readable pages, since reading any other page would
            // fault.
            if (model.committed && IsReadable(model.protect)) {
                ASSERT_TRUE(Holds(mRegion + page * kPage, 0, kPage, model.fill)) << page;
            }
        }
    }

    void CheckEverything()
    {
        // Checks every block's full contents and both validators; as the heaviest check, it runs
        // every 100 steps and once at the end.
        for (const auto& [block, model] : mBlocks)
            CheckBlock(block, model);
        for (HANDLE heap : mHeaps)
            ASSERT_EQ(Heap_FindInconsistencies(heap), std::vector<std::string>{});
        ASSERT_EQ(ValidateVirtualMemory(), 0u);
    }

    // A fixed seed makes every run draw the same sequence, so a failing step number reproduces.
    std::mt19937 mRandom{0x5EED1234};
    HANDLE mHeaps[2] = {};
    std::map<char*, ModelBlock> mBlocks;
    char* mRegion = nullptr;
    ModelPage mPages[kPages] = {};
};

TEST_F(MemorySequence, RandomStepsAgreeWithTheModel)
{
    for (int step = 0; step < kSteps; ++step) {
        SCOPED_TRACE(step);
        // Allocation leads while the live set is small, frees once it grows.
        int allocateWeight = mBlocks.size() < 150 ? 5 : 2;
        int choice = Draw(allocateWeight + 9);
        if (choice < allocateWeight) {
            ASSERT_NO_FATAL_FAILURE(Allocate());
        }
        else if (choice < allocateWeight + 2)
            ASSERT_NO_FATAL_FAILURE(Reallocate());
        else if (choice < allocateWeight + 4)
            ASSERT_NO_FATAL_FAILURE(Free());
        else if (choice < allocateWeight + 6)
            ASSERT_NO_FATAL_FAILURE(Commit());
        else if (choice < allocateWeight + 7)
            ASSERT_NO_FATAL_FAILURE(Decommit());
        else if (choice < allocateWeight + 8)
            ASSERT_NO_FATAL_FAILURE(Protect());
        else
            ASSERT_NO_FATAL_FAILURE(WritePage());
        // After every step the page model and both heaps' internal consistency are checked, so a
        // fault is reported at the step that caused it.
        ASSERT_NO_FATAL_FAILURE(CheckPages());
        for (HANDLE heap : mHeaps)
            ASSERT_EQ(Heap_FindInconsistencies(heap), std::vector<std::string>{});
        if (step % 100 == 0) {
            ASSERT_NO_FATAL_FAILURE(CheckEverything());
        }
    }
    ASSERT_NO_FATAL_FAILURE(CheckEverything());
}

} // namespace
