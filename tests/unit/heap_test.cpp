// Windows heaps: block sizes and placement, reallocation in place and by
// moving, large blocks, freeing, growth and release of subheaps, threads
// sharing a heap, and the validator.
#include "common/logging.h"
#include "kernel32/memory/memoryHeap.h"
#include "kernel32/threads/threads.h"
#include "memory_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr SIZE_T kLargeThreshold = 0x7EFF0; // n + 16 reaches 0x7F000

// A call on a heap and a block that fails with the given error.
struct FailingCall {
    // Label streamed into each failure message so a failing case can be told apart from the others
    // in the same table.
    const char* name;
    HANDLE heap;
    void* block;
    // The last error expected after the call; 0 means the call must fail without setting any error
    // at all.
    DWORD error;
};

class Heap : public ::testing::Test {
protected:
    // Runs before every test, so each test starts with a fresh growable heap in mHeap; the memory
    // managers are prepared first because the heap is created on top of them.
    void SetUp() override
    {
        PrepareMemoryManagers();
        mHeap = Qin_HeapCreate(0, 0, 0);
        ASSERT_NE(mHeap, nullptr);
    }
    // Every test must leave mHeap free of inconsistencies, even with blocks still allocated, and
    // destroying it releases whatever the test did not free.
    void TearDown() override
    {
        EXPECT_EQ(Heap_FindInconsistencies(mHeap), std::vector<std::string>{});
        EXPECT_TRUE(Qin_HeapDestroy(mHeap));
    }

    // Allocates from the fixture's heap and returns char* so tests can index and memset the block
    // directly.
    char* Alloc(SIZE_T bytes, DWORD flags = 0) { return static_cast<char*>(Qin_HeapAlloc(mHeap, flags, bytes)); }
    // Whether the block is a large block: a region of its own, data 16 bytes in.
    static bool IsLargeBlock(const void* block) { return Query(Address(block)).allocationBase == Address(block) - 16; }

    // Created in SetUp and destroyed in TearDown; tests that need a fixed size or a second heap
    // create and destroy their own.
    HANDLE mHeap = nullptr;
};

TEST_F(Heap, SizesReadBack)
{
    // request is what is asked for, size what HeapSize must report back, and large whether the
    // block must get a region of its own.
    struct Case {
        SIZE_T request, size;
        bool large;
    };
    // kLargeThreshold - 8 plus its 16 bytes is 0x7EFF8, still below 0x7F000, so it stays in the
    // subheap; kLargeThreshold itself reaches 0x7F000 and becomes large. 600001 is reported as
    // 600008, the next multiple of 8.
    const Case cases[] = {
        {0, 0, false},
        {1, 1, false},
        {16, 16, false},
        {17, 17, false},
        {4000, 4000, false},
        {kLargeThreshold - 8, kLargeThreshold - 8, false},
        {kLargeThreshold, kLargeThreshold, true},
        {600000, 600000, true},
        {600001, 600008, true}, // large blocks keep the rounded size
    };
    for (const Case& c : cases) {
        char* block = Alloc(c.request);
        ASSERT_NE(block, nullptr) << c.request;
        EXPECT_EQ(Qin_HeapSize(mHeap, 0, block), c.size) << c.request;
        EXPECT_EQ(IsLargeBlock(block), c.large) << c.request;
        EXPECT_EQ(Address(block) % 8, 0u) << c.request;
        // The whole block, not just its start, must lie below 0x80000000.
        EXPECT_LT(Address(block) + c.request, 0x80000000u) << c.request;
        // Writing every byte would disturb a neighbour's header if the block were shorter than
        // reported, and TearDown's check would then fail.
        std::memset(block, 0x77, c.request);
        EXPECT_TRUE(Qin_HeapFree(mHeap, 0, block)) << c.request;
    }
}

TEST_F(Heap, HeapsWithAMaximumSizeHaveNoLargeBlocksAndRunOut)
{
    ScopedDataFolder data;
    // A nonzero maximum makes the heap fixed: 0x120000 bytes in all, with no growth and no regions
    // of its own for large requests.
    HANDLE fixed = Qin_HeapCreate(0, 0, 0x120000);
    ASSERT_NE(fixed, nullptr);
    EXPECT_LT(Address(fixed), 0x80000000u);
    void* big = Qin_HeapAlloc(fixed, 0, kLargeThreshold);
    ASSERT_NE(big, nullptr);
    // In a fixed heap even a request at the threshold is carved from the heap's own space.
    EXPECT_FALSE(IsLargeBlock(big));
    std::vector<void*> blocks;
    // Fills the heap with 0x10000-byte blocks until a request fails.
    while (void* block = Qin_HeapAlloc(fixed, 0, 0x10000))
        blocks.push_back(block);
    // After the 0x7EFF0-byte block, 0x120000 leaves room for about ten 0x10000 blocks at most; the
    // lower bound allows for headers and the heap's own overhead.
    EXPECT_GE(blocks.size(), 7u);
    EXPECT_LE(blocks.size(), 10u);
    // The failed request must write this message to the log in the scoped data folder.
    EXPECT_NE(ReadFile(data.LogPath()).find("Not enough space in non-growable heap!"), std::string::npos);
    EXPECT_EQ(Heap_FindInconsistencies(fixed), std::vector<std::string>{});
    EXPECT_TRUE(Qin_HeapDestroy(fixed));
}

TEST_F(Heap, BlocksDoNotOverlapAndKeepTheirContents)
{
    std::vector<std::pair<char*, SIZE_T>> blocks;
    // Sizes run 1, 2, 4, 7, 11, 17, 26, 40 and on up to 18205, 23 blocks in all; the next value,
    // 27308, ends the loop.
    for (SIZE_T size = 1; size < 20000; size = size * 3 / 2 + 1) {
        char* block = Alloc(size);
        ASSERT_NE(block, nullptr);
        // Each block is filled with its own index byte, so bytes written through an overlapping
        // neighbour would show up as a different value.
        std::memset(block, static_cast<int>(blocks.size()), size);
        blocks.emplace_back(block, size);
    }
    // Sorting the pairs by address makes neighbouring entries neighbours in memory.
    std::sort(blocks.begin(), blocks.end());
    for (size_t i = 1; i < blocks.size(); ++i)
        EXPECT_LE(blocks[i - 1].first + blocks[i - 1].second + 8, blocks[i].first) << "header room between blocks";
    for (const auto& [block, size] : blocks)
        EXPECT_EQ(std::count(block, block + size, block[0]), static_cast<long>(size));
}

// A request takes the smallest free hole that holds it, whatever the
// order the holes were freed in: splitting a large hole for a small
// request leaves pieces too small for the next large one, and the heap
// grows around them.
TEST_F(Heap, RequestsLeaveLargerHolesWhole)
{
    // Freed smallest first, so a heap that took the first or the newest hole would not hand out
    // the one that fits best.
    const SIZE_T holeSizes[] = {5000, 20000, 60000}; // freed in this order: the largest last
    std::vector<char*> holes;
    for (SIZE_T size : holeSizes) {
        holes.push_back(Alloc(size));
        // Without a used block between them, the freed holes would merge into one free area and
        // there would be no separate holes left to choose from.
        ASSERT_NE(Alloc(16), nullptr) << "a used block keeps the holes apart";
    }
    for (char* hole : holes)
        ASSERT_TRUE(Qin_HeapFree(mHeap, 0, hole));

    struct Case {
        SIZE_T request;
        int hole;
    };
    // Each request fits only its own hole or larger ones: 4500 fits the 5000 hole, 15000 the 20000
    // one and 50000 the 60000 one, so taking a larger hole for an earlier request would leave a
    // later one without a place.
    const Case cases[] = {{4500, 0}, {15000, 1}, {50000, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(Alloc(c.request), holes[c.hole]) << c.request;
}

// A full heap still finds the one hole that fits, however many smaller
// holes of about its size were freed after it.
TEST_F(Heap, AFullHeapFindsTheHoleThatFits)
{
    ScopedDataFolder data;
    HANDLE fixed = Qin_HeapCreate(0, 0, 0x20000);
    ASSERT_NE(fixed, nullptr);
    std::vector<void*> holes;
    // Only the first hole, 4600 bytes, can hold the 4500-byte request made at the end; the five
    // 4200-byte holes are freed after it.
    for (SIZE_T size : {4600, 4200, 4200, 4200, 4200, 4200}) {
        holes.push_back(Qin_HeapAlloc(fixed, 0, size));
        ASSERT_NE(holes.back(), nullptr);
        ASSERT_NE(Qin_HeapAlloc(fixed, 0, 16), nullptr) << "a used block keeps the holes apart";
    }
    // Halving from 0x4000 down to 1 fills space of every size until each size fails, so no free
    // space outside the holes is big enough for 4500 bytes.
    for (SIZE_T size = 0x4000; size > 0; size /= 2)
        while (Qin_HeapAlloc(fixed, 0, size)) {
        }
    // Zero-byte requests still take room, so this loop uses up the last slivers and ends when one
    // fails.
    while (Qin_HeapAlloc(fixed, 0, 0)) {
    }
    for (void* hole : holes)
        ASSERT_TRUE(Qin_HeapFree(fixed, 0, hole));

    // Only the 4600-byte hole can hold 4500 bytes, so the search must reach past the five smaller
    // holes freed after it.
    EXPECT_EQ(Qin_HeapAlloc(fixed, 0, 4500), holes[0]);
    EXPECT_EQ(Heap_FindInconsistencies(fixed), std::vector<std::string>{});
    EXPECT_TRUE(Qin_HeapDestroy(fixed));
}

TEST_F(Heap, ZeroMemoryZeroesWhatWasUsedBefore)
{
    char* dirty = Alloc(1000);
    std::memset(dirty, 0xAA, 1000);
    Qin_HeapFree(mHeap, 0, dirty);
    // The heap reuses the freed area, which still holds 0xAA, so the zero flag has to clear old
    // contents and not rely on fresh pages.
    char* clean = Alloc(1000, HEAP_ZERO_MEMORY);
    EXPECT_EQ(clean, dirty) << "the freed area is the first fit";
    EXPECT_EQ(std::count(clean, clean + 1000, 0), 1000);
}

TEST_F(Heap, FreeCases)
{
    char* block = Alloc(100);
    HANDLE other = Qin_HeapCreate(0, 0, 0);
    char* foreign = static_cast<char*>(Qin_HeapAlloc(other, 0, 100));
    // Freeing a null pointer is not an error.
    EXPECT_TRUE(Qin_HeapFree(mHeap, 0, nullptr));

    const FailingCall cases[] = {
        {"inside a block", mHeap, block + 8, ERROR_INVALID_PARAMETER},
        {"another heap's block", mHeap, foreign, ERROR_INVALID_PARAMETER},
        {"no heap", nullptr, block, ERROR_INVALID_HANDLE},
        {"not a heap", block, block, ERROR_INVALID_HANDLE},
    };
    for (const FailingCall& c : cases) {
        Qin_SetLastError(0);
        EXPECT_FALSE(Qin_HeapFree(c.heap, 0, c.block)) << c.name;
        EXPECT_EQ(Qin_GetLastError(), c.error) << c.name;
        // HeapSize reports a failure as 0xFFFFFFFF for the same bad arguments.
        EXPECT_EQ(Qin_HeapSize(c.heap, 0, c.block), 0xFFFFFFFFu) << c.name;
    }
    EXPECT_TRUE(Qin_HeapFree(mHeap, 0, block));
    Qin_SetLastError(0);
    // A second free of the same block is caught and fails with ERROR_INVALID_PARAMETER.
    EXPECT_FALSE(Qin_HeapFree(mHeap, 0, block)) << "twice";
    EXPECT_EQ(Qin_GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(Qin_HeapDestroy(other));
}

// Requests no address space can hold fail cleanly, whatever the rounding.
TEST_F(Heap, OversizedRequestsFail)
{
    char* block = Alloc(40);
    std::memset(block, 3, 40);
    // These sizes lie near the top of 32 bits, where adding the header or rounding up to 8 would
    // pass 0xFFFFFFFF; each must fail and not wrap around to a small block.
    for (SIZE_T bytes : {SIZE_T{0xFFFFFFFF}, SIZE_T{0xFFFFFFF9}, SIZE_T{0xFFFF0000}, SIZE_T{0x80000000}}) {
        Qin_SetLastError(0);
        EXPECT_EQ(Alloc(bytes), nullptr) << bytes;
        EXPECT_EQ(Qin_GetLastError(), ERROR_NOT_ENOUGH_MEMORY) << bytes;
        Qin_SetLastError(0);
        EXPECT_EQ(Qin_HeapReAlloc(mHeap, 0, block, bytes), nullptr) << bytes;
        EXPECT_EQ(Qin_GetLastError(), ERROR_NOT_ENOUGH_MEMORY) << bytes;
    }
    // The failed reallocations must leave the original block's size and contents as they were.
    EXPECT_EQ(Qin_HeapSize(mHeap, 0, block), 40u);
    EXPECT_EQ(std::count(block, block + 40, 3), 40);
}

TEST_F(Heap, ReallocationInPlaceAndByMoving)
{
    char* a = Alloc(100);
    char* b = Alloc(100);
    char* c = Alloc(100);
    std::memset(a, 'a', 100);

    // Shrinking 100 to 40 keeps the address; the 60 freed bytes stay behind the block.
    EXPECT_EQ(Qin_HeapReAlloc(mHeap, 0, a, 40), a) << "shrinking stays";
    EXPECT_EQ(Qin_HeapSize(mHeap, 0, a), 40u);
    EXPECT_EQ(Qin_HeapReAlloc(mHeap, HEAP_REALLOC_IN_PLACE_ONLY, a, 100), a) << "growing back into its own tail";

    Qin_SetLastError(0);
    // b sits right after a, so 300 bytes cannot fit in place, and HEAP_REALLOC_IN_PLACE_ONLY
    // forbids a move.
    EXPECT_EQ(Qin_HeapReAlloc(mHeap, HEAP_REALLOC_IN_PLACE_ONLY, a, 300), nullptr) << "b is in the way";
    EXPECT_EQ(Qin_GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(Qin_HeapSize(mHeap, 0, a), 100u);

    Qin_HeapFree(mHeap, 0, b);
    // With b freed, a's 100 bytes, b's header and b's 100 bytes together hold 200 without moving.
    EXPECT_EQ(Qin_HeapReAlloc(mHeap, HEAP_REALLOC_IN_PLACE_ONLY, a, 200), a) << "over the freed b";
    EXPECT_EQ(Qin_HeapSize(mHeap, 0, a), 200u);

    char* moved = static_cast<char*>(Qin_HeapReAlloc(mHeap, 0, a, 5000));
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, a) << "c is in the way";
    // Only the first 40 bytes are checked, since the shrink to 40 kept just those as the block's
    // contents.
    EXPECT_EQ(std::count(moved, moved + 40, 'a'), 40);
    EXPECT_EQ(Qin_HeapSize(mHeap, 0, moved), 5000u);
    // After a move the old address is no longer a block, so freeing it fails.
    EXPECT_FALSE(Qin_HeapFree(mHeap, 0, a)) << "the old block went back to the heap";
    (void)c;
}

TEST_F(Heap, ZeroMemoryOnReallocationCoversOnlyTheNewBytes)
{
    char* block = Alloc(100);
    std::memset(block, 'x', 100);
    // The shrink keeps the address, and bytes 50 to 99 still hold 'x' behind the new end.
    ASSERT_EQ(Qin_HeapReAlloc(mHeap, 0, block, 50), block);
    // The bytes 50..99 still hold 'x' behind the block's end.
    char* grown = static_cast<char*>(Qin_HeapReAlloc(mHeap, HEAP_ZERO_MEMORY, block, 3000));
    ASSERT_NE(grown, nullptr);
    // The zero flag must clear every byte past the old size of 50, the stale 'x' bytes included,
    // and keep the first 50.
    EXPECT_EQ(std::count(grown, grown + 50, 'x'), 50);
    EXPECT_EQ(std::count(grown + 50, grown + 3000, 0), 2950);
}

TEST_F(Heap, LargeBlocks)
{
    char* large = Alloc(600000);
    ASSERT_TRUE(IsLargeBlock(large));
    std::memset(large, 'L', 600000);
    // Queried at the header 16 bytes below the data, which is the start of the block's own region.
    SIZE_T region = Query(Address(large) - 16).regionSize;
    // 600000 plus 16 is 600016, and rounded up to 4096-byte pages that is 147 pages, 602112 bytes.
    EXPECT_EQ(region, 602112u) << "the data and its 16-byte header, in whole pages";

    EXPECT_EQ(Qin_HeapReAlloc(mHeap, 0, large, 1000), large) << "shrinking keeps the region";
    EXPECT_EQ(Qin_HeapSize(mHeap, 0, large), 1000u);
    // region - 16 is 602096, the most the region holds after its header, so growing to it needs no
    // move.
    EXPECT_EQ(Qin_HeapReAlloc(mHeap, HEAP_ZERO_MEMORY, large, region - 16), large) << "growing within it too";
    EXPECT_EQ(large[999], 'L');
    EXPECT_EQ(large[1000], 0) << "what lies beyond the old size is zeroed on request";
    Qin_SetLastError(0);
    // region bytes plus the 16-byte header do not fit in the region, and in-place-only forbids a
    // move.
    EXPECT_EQ(Qin_HeapReAlloc(mHeap, HEAP_REALLOC_IN_PLACE_ONLY, large, region), nullptr);
    EXPECT_EQ(Qin_GetLastError(), ERROR_NOT_ENOUGH_MEMORY);

    char* moved = static_cast<char*>(Qin_HeapReAlloc(mHeap, 0, large, 2 * region));
    ASSERT_NE(moved, nullptr);
    EXPECT_TRUE(IsLargeBlock(moved));
    EXPECT_EQ(moved[0], 'L');
    // A moved large block gets a new region, and the old one is released, not kept.
    EXPECT_EQ(Query(Address(large) - 16).state, MEM_FREE) << "the old region is released";

    // A small block that grows past the threshold becomes a large one.
    char* small = Alloc(1000);
    std::memset(small, 's', 1000);
    // 700000 is past kLargeThreshold, so the grown block has to leave the subheap for a region of
    // its own.
    char* grown = static_cast<char*>(Qin_HeapReAlloc(mHeap, 0, small, 700000));
    ASSERT_NE(grown, nullptr);
    EXPECT_TRUE(IsLargeBlock(grown));
    EXPECT_EQ(std::count(grown, grown + 1000, 's'), 1000);

    EXPECT_TRUE(Qin_HeapFree(mHeap, 0, moved));
    EXPECT_EQ(Query(Address(moved) - 16).state, MEM_FREE);
    EXPECT_TRUE(Qin_HeapFree(mHeap, 0, grown));
}

TEST_F(Heap, ReallocationFailures)
{
    char* block = Alloc(64);
    // A null block fails with the last error left at 0, while a pointer 16 bytes into a live block
    // is not a block and fails with ERROR_INVALID_PARAMETER.
    const FailingCall cases[] = {
        {"no block", mHeap, nullptr, 0},
        {"no heap", nullptr, block, ERROR_INVALID_HANDLE},
        {"not a block", mHeap, block + 16, ERROR_INVALID_PARAMETER},
    };
    for (const FailingCall& c : cases) {
        Qin_SetLastError(0);
        EXPECT_EQ(Qin_HeapReAlloc(c.heap, 0, c.block, 128), nullptr) << c.name;
        EXPECT_EQ(Qin_GetLastError(), c.error) << c.name;
    }
}

// Growth adds subheaps; a subheap whose blocks are all freed goes back,
// and the first one shrinks back to one spare 64 KB.
TEST_F(Heap, SubheapsGrowAndGoBack)
{
    // Committed bytes before the test, so growth and release are measured against this baseline.
    std::uint64_t before = VirtualMemory_CommittedBytes();
    std::vector<char*> blocks;
    // 120 blocks of 0x8000 bytes, 3.75 MB in all, are more than the first subheap holds.
    for (int i = 0; i < 120; ++i) {
        blocks.push_back(Alloc(0x8000));
        ASSERT_NE(blocks.back(), nullptr);
        // Writing the last byte makes sure the whole block is committed memory.
        blocks.back()[0x7FFF] = 1;
    }
    std::uintptr_t last = Address(blocks.back());
    // The last block lying in a different reservation from the first shows the heap grew by a new
    // subheap.
    EXPECT_NE(Query(last).allocationBase, Query(Address(blocks.front())).allocationBase) << "a second subheap";
    // Commit grows by more than the data alone, since headers and subheap overhead come on top.
    EXPECT_GT(VirtualMemory_CommittedBytes(), before + 120 * 0x8000);
    for (char* block : blocks)
        EXPECT_TRUE(Qin_HeapFree(mHeap, 0, block));
    // Freeing every block releases the second subheap entirely.
    EXPECT_EQ(Query(last).state, MEM_FREE);
    EXPECT_LE(VirtualMemory_CommittedBytes(), before + 0x10000) << "one spare 64 KB stays committed";
}

// The same with small blocks of many sizes, freed in the order they came:
// none of them stays behind to hold the second subheap or the first one's
// commit, as blocks set aside for the next requests of their size would.
TEST_F(Heap, SubheapsOfSmallBlocksGoBack)
{
    std::uint64_t before = VirtualMemory_CommittedBytes();
    std::vector<char*> blocks;
    // Sizes cycle 8, 16, up to 512, then back to 8 through 512 % 512 + 8, 64 sizes over 9000
    // blocks.
    for (SIZE_T size = 8; blocks.size() < 9000; size = size % 512 + 8) {
        blocks.push_back(Alloc(size));
        ASSERT_NE(blocks.back(), nullptr);
    }
    std::uintptr_t last = Address(blocks.back());
    ASSERT_NE(Query(last).allocationBase, Query(Address(blocks.front())).allocationBase) << "a second subheap";
    for (char* block : blocks)
        EXPECT_TRUE(Qin_HeapFree(mHeap, 0, block));
    EXPECT_EQ(Query(last).state, MEM_FREE);
    EXPECT_LE(VirtualMemory_CommittedBytes(), before + 0x10000) << "one spare 64 KB stays committed";
}

// Small blocks just freed are room for the next requests of any size.
// The 600-byte requests (about 54 KB) and the small blocks (about 17 KB)
// together pass the first 64 KB; the requests alone fit in it: the heap
// commits nothing more.
TEST_F(Heap, FreedSmallBlocksMakeTheHeapCommitNoMore)
{
    std::uint64_t before = VirtualMemory_CommittedBytes();
    std::vector<char*> small;
    for (SIZE_T size = 16; size <= 512; size += 8)
        small.push_back(Alloc(size));
    // The used block after the freed run keeps it from joining the free space at the heap's end,
    // so the 600-byte requests have to be served from the freed small blocks themselves.
    ASSERT_NE(Alloc(16), nullptr) << "a used block after them";
    for (char* block : small)
        ASSERT_TRUE(Qin_HeapFree(mHeap, 0, block));
    for (int i = 0; i < 90; ++i)
        ASSERT_NE(Alloc(600), nullptr);
    // Exactly no new commit: every 600-byte request was served from memory already committed.
    EXPECT_EQ(VirtualMemory_CommittedBytes(), before);
}

TEST_F(Heap, DestroyReleasesEverything)
{
    // A growable heap with 0x30000 committed at the start; the 1000000-byte request gets a large
    // block's region of its own.
    HANDLE heap = Qin_HeapCreate(0, 0x30000, 0);
    void* small = Qin_HeapAlloc(heap, 0, 10);
    void* large = Qin_HeapAlloc(heap, 0, 1000000);
    EXPECT_TRUE(Qin_HeapDestroy(heap));
    // Both the subheap block and the large block's region must be released by destroying the heap.
    EXPECT_EQ(Query(Address(small)).state, MEM_FREE);
    EXPECT_EQ(Query(Address(large)).state, MEM_FREE);
    EXPECT_FALSE(Qin_HeapDestroy(nullptr));
    // Destroying a null handle or a block address that is not a heap fails.
    EXPECT_FALSE(Qin_HeapDestroy(small));
}

TEST_F(Heap, TheProcessHeapStays)
{
    HANDLE process = Qin_GetProcessHeap();
    ASSERT_NE(process, nullptr);
    EXPECT_LT(Address(process), 0x80000000u);
    // The process heap refuses to be destroyed and keeps working afterwards.
    EXPECT_FALSE(Qin_HeapDestroy(process));
    void* block = Qin_HeapAlloc(process, 0, 10);
    EXPECT_NE(block, nullptr);
    EXPECT_TRUE(Qin_HeapFree(process, 0, block));

    // Called with no buffer, it returns how many heaps exist.
    DWORD count = Qin_GetProcessHeaps(0, nullptr);
    EXPECT_GE(count, 2u) << "the process heap and the test's";
    std::vector<HANDLE> heaps(count + 1, nullptr);
    // A buffer one entry too small still gets the count back, but nothing is written into it.
    EXPECT_EQ(Qin_GetProcessHeaps(count - 1, heaps.data()), count);
    EXPECT_EQ(heaps[0], nullptr) << "too small: nothing written";
    // With room for count + 1 entries the whole list is written, and the extra null entry stays
    // null.
    EXPECT_EQ(Qin_GetProcessHeaps(count + 1, heaps.data()), count);
    EXPECT_NE(std::find(heaps.begin(), heaps.end(), process), heaps.end());
    EXPECT_NE(std::find(heaps.begin(), heaps.end(), mHeap), heaps.end());
}

TEST_F(Heap, InformationAndNeutralAnswers)
{
    DWORD value = 0xFFFF;
    SIZE_T returned = 0;
    Qin_SetLastError(0);
    // Only information class 0 is answered; class 1 fails with ERROR_INVALID_PARAMETER.
    EXPECT_FALSE(Qin_HeapQueryInformation(mHeap, 1, &value, sizeof value, &returned));
    EXPECT_EQ(Qin_GetLastError(), ERROR_INVALID_PARAMETER);
    // A 2-byte buffer is too small, and the needed 4 bytes are reported through returned.
    EXPECT_FALSE(Qin_HeapQueryInformation(mHeap, 0, &value, 2, &returned));
    EXPECT_EQ(Qin_GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(returned, 4u);
    // A null size pointer is allowed, and class 0 answers 0.
    EXPECT_TRUE(Qin_HeapQueryInformation(mHeap, 0, &value, sizeof value, nullptr));
    EXPECT_EQ(value, 0u);

    // The calls below give fixed answers: setting information fails, validation passes, compaction
    // reports 0, walking fails, and lock and unlock succeed for a real heap only.
    EXPECT_FALSE(Qin_HeapSetInformation(mHeap, 0, &value, sizeof value));
    EXPECT_TRUE(Qin_HeapValidate(mHeap, 0, nullptr));
    EXPECT_EQ(Qin_HeapCompact(mHeap, 0), 0u);
    EXPECT_FALSE(Qin_HeapWalk(mHeap, &value));
    EXPECT_TRUE(Heap_Lock(mHeap));
    EXPECT_TRUE(Heap_Unlock(mHeap));
    EXPECT_FALSE(Heap_Lock(nullptr));
    for (BOOL result : {Qin_Heap32First(&value, 0, 0), Qin_Heap32Next(&value), Qin_Heap32ListFirst(nullptr, &value),
                        Qin_Heap32ListNext(nullptr, &value)}) {
        EXPECT_FALSE(result);
        EXPECT_EQ(Qin_GetLastError(), ERROR_NO_MORE_FILES);
    }
}

// Threads allocating, growing and freeing on one heap at once never get
// overlapping blocks, and leave the heap whole.
TEST_F(Heap, ThreadsShareAHeap)
{
    constexpr int kThreads = 4;
    constexpr int kSteps = 4000;
    std::atomic<int> damaged{0};
    auto work = [&](int id) {
        // Each thread is seeded with its id, so the threads run different sequences of sizes and
        // actions.
        std::mt19937 random(id);
        std::vector<std::pair<char*, SIZE_T>> blocks;
        auto intact = [&](const std::pair<char*, SIZE_T>& block) {
            // A block is intact when every byte still holds the thread's id; a write from another
            // thread's overlapping block would change some of them.
            return std::count(block.first, block.first + block.second, static_cast<char>(id)) ==
                   static_cast<long>(block.second);
        };
        for (int step = 0; step < kSteps; ++step) {
            SIZE_T size = 1 + random() % 3000;
            // Allocations come first until a thread holds 32 blocks, then alloc, realloc and free
            // each come up at random.
            if (blocks.size() < 32 || random() % 2) {
                char* block = Alloc(size);
                std::memset(block, id, size);
                blocks.emplace_back(block, size);
                continue;
            }
            auto& victim = blocks[random() % blocks.size()];
            // The block is checked before it is reallocated or freed, while its contents are still
            // the thread's.
            damaged += !intact(victim);
            if (random() % 2) {
                victim.first = static_cast<char*>(Qin_HeapReAlloc(mHeap, 0, victim.first, size));
                // After a realloc the block is refilled at its new size, so the next check covers
                // all of it.
                std::memset(victim.first, id, size);
                victim.second = size;
            } else {
                Qin_HeapFree(mHeap, 0, victim.first);
                // Moving the last entry into the freed slot removes it from the vector without
                // shifting the rest.
                victim = blocks.back();
                blocks.pop_back();
            }
        }
        for (const auto& block : blocks) {
            damaged += !intact(block);
            Qin_HeapFree(mHeap, 0, block.first);
        }
    };
    std::vector<std::thread> threads;
    for (int id = 1; id <= kThreads; ++id)
        threads.emplace_back(work, id);
    for (std::thread& thread : threads)
        thread.join();
    // Threads may add to damaged at once, so it is atomic; any nonzero count means blocks
    // overlapped.
    EXPECT_EQ(damaged, 0);
}

// HeapLock keeps other threads' calls out until HeapUnlock.
TEST_F(Heap, LockedHeapsMakeOtherThreadsWait)
{
    std::atomic<bool> allocated{false};
    // The lock is taken on the main thread before the other thread starts, so that thread's Alloc
    // runs into it.
    ASSERT_TRUE(Heap_Lock(mHeap));
    std::thread other([&] {
        void* block = Alloc(100);
        allocated = true;
        Qin_HeapFree(mHeap, 0, block);
    });
    // 20 ms is ample time for an unblocked allocation; allocated still false shows the other
    // thread is waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(allocated);
    EXPECT_TRUE(Heap_Unlock(mHeap));
    // Unlocking lets the waiting Alloc finish; join waits for it before allocated is read again.
    other.join();
    EXPECT_TRUE(allocated);
}

// Small blocks freed into a heap of fixed size all come back to it: after
// the heap was filled with them and they were freed, the largest block an
// empty heap holds fits again.
TEST_F(Heap, FreedSmallBlocksAllComeBackToAFixedHeap)
{
    HANDLE fixed = Qin_HeapCreate(0, 0, 0x20000);
    ASSERT_NE(fixed, nullptr);
    SIZE_T largest = 0x20000;
    void* big = nullptr;
    // Finds the largest request the empty fixed heap holds by stepping down 64 bytes at a time
    // from the heap's full size.
    while (largest > 0 && !(big = Qin_HeapAlloc(fixed, 0, largest)))
        largest -= 64;
    ASSERT_NE(big, nullptr);
    ASSERT_TRUE(Qin_HeapFree(fixed, 0, big));

    std::vector<void*> blocks;
    // Sizes run 8, 32, 56 up to 392, then 416, then 40, 64 and on, so the blocks vary in size
    // until the heap is full.
    for (SIZE_T size = 8;; size = size % 400 + 24) {
        void* block = Qin_HeapAlloc(fixed, 0, size);
        if (!block)
            break;
        blocks.push_back(block);
    }
    // More than 500 blocks show the heap really was filled with small blocks.
    ASSERT_GT(blocks.size(), 500u);
    for (void* block : blocks)
        ASSERT_TRUE(Qin_HeapFree(fixed, 0, block));
    // If any freed block were held back instead of merged into free space, this request, which fit
    // the empty heap, would fail.
    EXPECT_NE(Qin_HeapAlloc(fixed, 0, largest), nullptr);
    EXPECT_EQ(Heap_FindInconsistencies(fixed), std::vector<std::string>{});
    EXPECT_TRUE(Qin_HeapDestroy(fixed));
}

// The validator notices a damaged heap.
TEST_F(Heap, ValidatorFindsDamage)
{
    char* a = Alloc(64);
    char* b = Alloc(64);
    // A third block after b keeps the freed b from merging into the heap's free end, so b stays a
    // free block with its own header and links.
    Alloc(64);
    Qin_HeapFree(mHeap, 0, b);
    EXPECT_EQ(Heap_FindInconsistencies(mHeap), std::vector<std::string>{});
    // The all-heaps check reports 0 before the damage, so the damage is the only reason for the
    // report below.
    EXPECT_EQ(ValidateAllHeaps(), 0u);

    // A buffer overrun from a into the free b's header and links.
    char saved[16];
    // a's 64 bytes end where the next header begins, so the 16 bytes after them cover the freed
    // b's header and links.
    std::memcpy(saved, a + 64, sizeof saved);
    std::memset(a + 64, 0x41, sizeof saved);
    std::vector<std::string> problems = Heap_FindInconsistencies(mHeap);
    ASSERT_FALSE(problems.empty());
    EXPECT_NE(problems[0].find("AREA HEADER IS INVALID"), std::string::npos) << problems[0];
    // Putting the saved bytes back before TearDown lets its consistency check and HeapDestroy
    // pass.
    std::memcpy(a + 64, saved, sizeof saved);
}

} // namespace
