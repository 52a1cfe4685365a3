// LocalAlloc and GlobalAlloc: fixed and movable blocks, lock counts,
// discarding, reallocation, bad handles, and the memory status queries.
#include "kernel32/memory/memoryHeap.h"
#include "kernel32/threads/threads.h"
#include "memory_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Turns a handle into a plain integer so tests can place it on either side of 0x10000: movable
// handle numbers fall below it and fixed block addresses at or above it.
std::uintptr_t Value(HANDLE handle)
{
    return Address(handle);
}

class LocalGlobal : public ::testing::Test {
protected:
    void SetUp() override { PrepareMemoryManagers(); }
    // After every test the process heap is scanned, and any inconsistency it reports fails the
    // test, so each test must free what it allocates.
    void TearDown() override { EXPECT_EQ(Heap_FindInconsistencies(Qin_GetProcessHeap()), std::vector<std::string>{}); }
};

TEST_F(LocalGlobal, FixedBlocksAreTheirOwnHandles)
{
    HLOCAL fixed = Qin_LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, 100);
    ASSERT_NE(fixed, nullptr);
    // A fixed block's handle is its own address, so it lies at or above 0x10000, the range movable
    // handle numbers never use.
    EXPECT_GE(Value(fixed), 0x10000u);
    EXPECT_EQ(Qin_LocalLock(fixed), fixed);
    EXPECT_TRUE(Qin_LocalUnlock(fixed));
    EXPECT_EQ(Qin_LocalSize(fixed), 100u);
    auto* bytes = static_cast<char*>(fixed);
    EXPECT_EQ(std::count(bytes, bytes + 100, 0), 100);
    EXPECT_EQ(Qin_GlobalFlags(fixed), 0u);
    EXPECT_EQ(Qin_LocalHandle(fixed), fixed) << "GlobalFree(GlobalHandle(p)) frees a fixed block";
    EXPECT_EQ(Qin_LocalFree(fixed), nullptr);
    // Once the block is gone, LocalFree returns its argument instead of null; BadHandles shows
    // GlobalFree follows the same rule.
    EXPECT_EQ(Qin_LocalFree(fixed), fixed) << "a second free fails and hands the handle back";
}

TEST_F(LocalGlobal, MovableHandlesAreSmallNumbersThatComeBack)
{
    HGLOBAL first = Qin_GlobalAlloc(GMEM_MOVEABLE, 10);
    ASSERT_NE(first, nullptr);
    // Movable handles are numbers in a handle table, so they stay below 0x10000.
    EXPECT_LT(Value(first), 0x10000u);
    EXPECT_EQ(Qin_GlobalFree(first), nullptr);
    // The next movable allocation takes the freed slot again, even with a different size and
    // flags.
    HGLOBAL again = Qin_GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 20);
    EXPECT_EQ(again, first) << "the freed slot is used again";
    void* block = Qin_GlobalLock(again);
    ASSERT_NE(block, nullptr);
    // GlobalHandle maps a locked data pointer back to its movable handle.
    EXPECT_EQ(Qin_GlobalHandle(block), again);
    EXPECT_EQ(Qin_GlobalSize(again), 20u);
    Qin_SetLastError(0);
    EXPECT_EQ(Qin_LocalLock(again), nullptr) << "the two families do not share handles";
    EXPECT_EQ(Qin_GetLastError(), ERROR_INVALID_HANDLE);
    // The failed LocalLock left the lock count alone, so this unlock takes it from 1 to 0 and
    // returns FALSE.
    EXPECT_FALSE(Qin_GlobalUnlock(again));
    EXPECT_EQ(Qin_GlobalFree(again), nullptr);
}

TEST_F(LocalGlobal, LockCounts)
{
    HGLOBAL handle = Qin_GlobalAlloc(GMEM_MOVEABLE, 10);
    EXPECT_EQ(Qin_GlobalFlags(handle), 0u);
    void* block = Qin_GlobalLock(handle);
    EXPECT_EQ(Qin_GlobalLock(handle), block);
    // The low byte of the flags is the lock count, which two locks have raised to 2.
    EXPECT_EQ(Qin_GlobalFlags(handle), 2u);
    // Seeding the last error with 1234 shows that an unlock reaching 0 writes ERROR_SUCCESS itself
    // rather than leaving the old value.
    Qin_SetLastError(1234);
    EXPECT_TRUE(Qin_GlobalUnlock(handle));
    EXPECT_FALSE(Qin_GlobalUnlock(handle)) << "the count reached 0";
    EXPECT_EQ(Qin_GetLastError(), ERROR_SUCCESS) << "no error: the caller tells this FALSE from a failure";
    EXPECT_FALSE(Qin_GlobalUnlock(handle));
    EXPECT_EQ(Qin_GetLastError(), ERROR_NOT_LOCKED);

    // The count stops at 255 instead of wrapping to 0.
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(Qin_GlobalLock(handle), block);
    // After 300 locks the flags equal GMEM_LOCKCOUNT, the lock-count mask, which is the saturated
    // count of 255.
    EXPECT_EQ(Qin_GlobalFlags(handle), GMEM_LOCKCOUNT);
    // From 255, the first 254 unlocks return TRUE; the 255th reaches 0 and returns FALSE, so the
    // 45 locks beyond the cap are lost.
    for (int i = 0; i < 254; ++i)
        EXPECT_TRUE(Qin_GlobalUnlock(handle));
    EXPECT_FALSE(Qin_GlobalUnlock(handle));
    EXPECT_EQ(Qin_GlobalFree(handle), nullptr);
}

TEST_F(LocalGlobal, DiscardingKeepsTheHandle)
{
    HGLOBAL handle = Qin_GlobalAlloc(GMEM_MOVEABLE, 100);
    // Reallocating an unlocked movable block to size 0 discards its memory but keeps the handle,
    // which now reports GMEM_DISCARDED.
    EXPECT_EQ(Qin_GlobalReAlloc(handle, 0, GMEM_MOVEABLE), handle);
    EXPECT_EQ(Qin_GlobalFlags(handle), GMEM_DISCARDED);
    Qin_SetLastError(0);
    EXPECT_EQ(Qin_GlobalLock(handle), nullptr);
    // A discarded handle is still valid, so the lock fails with ERROR_DISCARDED rather than
    // ERROR_INVALID_HANDLE.
    EXPECT_EQ(Qin_GetLastError(), ERROR_DISCARDED);
    EXPECT_EQ(Qin_GlobalSize(handle), 0u);
    EXPECT_EQ(Qin_GlobalReAlloc(handle, 0, GMEM_MOVEABLE), handle) << "discarding twice";
    // A nonzero size gives the discarded handle storage again, and GMEM_ZEROINIT zeroes all 50
    // bytes.
    EXPECT_EQ(Qin_GlobalReAlloc(handle, 50, GMEM_ZEROINIT), handle) << "brought back";
    auto* bytes = static_cast<char*>(Qin_GlobalLock(handle));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::count(bytes, bytes + 50, 0), 50);
    // The lock above still holds the block, so the discard request fails and leaves the block in
    // place.
    EXPECT_EQ(Qin_GlobalReAlloc(handle, 0, GMEM_MOVEABLE), nullptr) << "a locked block is not discarded";
    Qin_GlobalUnlock(handle);
    EXPECT_EQ(Qin_GlobalFree(handle), nullptr);

    HLOCAL local = Qin_LocalAlloc(LMEM_MOVEABLE, 10);
    // LocalDiscard has the same effect on the Local side: the handle is kept and its size drops to
    // 0.
    EXPECT_EQ(Qin_LocalDiscard(local), local);
    EXPECT_EQ(Qin_LocalSize(local), 0u);
    EXPECT_EQ(Qin_LocalFree(local), nullptr);
}

TEST_F(LocalGlobal, LockedBlocksGrowOnlyInPlace)
{
    HLOCAL handle = Qin_LocalAlloc(LMEM_MOVEABLE, 64);
    // The fixed allocation made next is expected to take the space after the movable block, so
    // growing it to 4000 bytes cannot happen in place.
    void* blocker = Qin_LocalAlloc(LMEM_FIXED, 64);
    auto* block = static_cast<char*>(Qin_LocalLock(handle));
    std::memset(block, 'm', 64);
    // A locked block may not move, so the realloc fails and the old address stays valid.
    EXPECT_EQ(Qin_LocalReAlloc(handle, 4000, LMEM_MOVEABLE), nullptr);
    // The lock count is now 2, which is why two unlocks follow.
    EXPECT_EQ(Qin_LocalLock(handle), block);
    Qin_LocalUnlock(handle);
    Qin_LocalUnlock(handle);
    // With the count back at 0 the block may move: the handle stays the same while the data
    // pointer changes, and all 64 bytes come along.
    EXPECT_EQ(Qin_LocalReAlloc(handle, 4000, LMEM_MOVEABLE), handle);
    auto* moved = static_cast<char*>(Qin_LocalLock(handle));
    EXPECT_NE(moved, block);
    EXPECT_EQ(std::count(moved, moved + 64, 'm'), 64);
    Qin_LocalUnlock(handle);
    Qin_LocalFree(handle);
    Qin_LocalFree(blocker);
}

TEST_F(LocalGlobal, FixedBlocksMoveOnlyWhenAllowed)
{
    auto* fixed = static_cast<char*>(Qin_GlobalAlloc(GMEM_FIXED, 64));
    void* blocker = Qin_GlobalAlloc(GMEM_FIXED, 64);
    std::memset(fixed, 'f', 64);
    EXPECT_EQ(Qin_GlobalReAlloc(fixed, 32, 0), fixed) << "shrinking stays";
    // With flags of 0 a fixed block may not move, and there is no room after it.
    EXPECT_EQ(Qin_GlobalReAlloc(fixed, 4000, 0), nullptr) << "no room after it";
    // GMEM_MOVEABLE lets the fixed block move. Only 32 bytes are checked because the block was
    // shrunk to 32 first.
    auto* moved = static_cast<char*>(Qin_GlobalReAlloc(fixed, 4000, GMEM_MOVEABLE));
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, fixed);
    EXPECT_EQ(std::count(moved, moved + 32, 'f'), 32);
    EXPECT_EQ(Qin_GlobalSize(moved), 4000u);
    EXPECT_EQ(Qin_GlobalFree(moved), nullptr);
    EXPECT_EQ(Qin_GlobalFree(blocker), nullptr);
}

TEST_F(LocalGlobal, ModifyTurnsBlocksFixedOrMovable)
{
    void* fixed = Qin_GlobalAlloc(GMEM_FIXED, 16);
    EXPECT_EQ(Qin_GlobalReAlloc(fixed, 0, GMEM_MODIFY), fixed);
    // GMEM_MODIFY with GMEM_MOVEABLE turns the fixed block movable: a handle below 0x10000 is
    // issued, yet locking it yields the original address, so the data stayed put.
    HGLOBAL handle = Qin_GlobalReAlloc(fixed, 0, GMEM_MODIFY | GMEM_MOVEABLE);
    ASSERT_NE(handle, nullptr);
    EXPECT_LT(Value(handle), 0x10000u);
    EXPECT_EQ(Qin_GlobalLock(handle), fixed);
    Qin_GlobalUnlock(handle);
    EXPECT_EQ(Qin_GlobalReAlloc(handle, 0, GMEM_MODIFY | GMEM_MOVEABLE), handle);
    // Dropping GMEM_MOVEABLE under GMEM_MODIFY makes the block fixed again and returns its
    // address, and the handle's slot is released.
    EXPECT_EQ(Qin_GlobalReAlloc(handle, 0, GMEM_MODIFY), fixed) << "fixed again";
    EXPECT_EQ(Qin_GlobalFlags(handle), GMEM_INVALID_HANDLE) << "its slot is free";
    EXPECT_EQ(Qin_GlobalFree(fixed), nullptr);
}

TEST_F(LocalGlobal, BadHandles)
{
    HANDLE unused = reinterpret_cast<HANDLE>(0xFFF0);
    HANDLE pointerLike = reinterpret_cast<HANDLE>(0xFFFF);
    for (HANDLE bad : {unused, pointerLike}) {
        SCOPED_TRACE(Value(bad));
        Qin_SetLastError(0);
        EXPECT_EQ(Qin_GlobalFree(bad), bad);
        EXPECT_EQ(Qin_GetLastError(), ERROR_INVALID_HANDLE);
        Qin_SetLastError(0);
        EXPECT_EQ(Qin_GlobalLock(bad), nullptr);
        EXPECT_EQ(Qin_GetLastError(), ERROR_INVALID_HANDLE);
        Qin_SetLastError(0);
        // GlobalUnlock returns TRUE for a bad handle but still sets ERROR_INVALID_HANDLE, so only
        // the last error reveals the failure.
        EXPECT_TRUE(Qin_GlobalUnlock(bad));
        EXPECT_EQ(Qin_GetLastError(), ERROR_INVALID_HANDLE);
        Qin_SetLastError(0);
        EXPECT_EQ(Qin_GlobalSize(bad), 0u);
        EXPECT_EQ(Qin_GetLastError(), ERROR_INVALID_HANDLE);
        Qin_SetLastError(0);
        EXPECT_EQ(Qin_GlobalFlags(bad), GMEM_INVALID_HANDLE);
        EXPECT_EQ(Qin_GetLastError(), ERROR_INVALID_HANDLE);
        Qin_SetLastError(0);
        EXPECT_EQ(Qin_GlobalReAlloc(bad, 10, GMEM_MOVEABLE), nullptr);
        // GlobalReAlloc reports a bad handle as ERROR_NOT_ENOUGH_MEMORY.
        EXPECT_EQ(Qin_GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    }
    Qin_SetLastError(0);
    EXPECT_EQ(Qin_GlobalReAlloc(nullptr, 10, GMEM_MOVEABLE), nullptr);
    EXPECT_EQ(Qin_GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    // Null is treated as nothing to do: freeing it succeeds, locking gives null and unlocking
    // returns TRUE.
    EXPECT_EQ(Qin_GlobalFree(nullptr), nullptr);
    EXPECT_EQ(Qin_GlobalLock(nullptr), nullptr);
    EXPECT_TRUE(Qin_GlobalUnlock(nullptr));
    Qin_SetLastError(0);
    // A value at or above 0x10000 is taken as a block address, and with no block there the size
    // reported is 0.
    EXPECT_EQ(Qin_LocalSize(reinterpret_cast<HLOCAL>(0x500000)), 0u) << "no block there";
    Qin_SetLastError(0);
    EXPECT_EQ(Qin_LocalAlloc(LMEM_MOVEABLE, 0xFFFFFFFF), nullptr);
    EXPECT_EQ(Qin_GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
}

// 0xFFFE movable handles at most; the next one fails instead of wrapping.
TEST_F(LocalGlobal, TheHandleTableHasALimit)
{
    std::vector<HLOCAL> handles;
    // The loop stops on the first failure. The cap just above 0x10000 ends it even if the table
    // had no limit.
    while (HLOCAL handle = Qin_LocalAlloc(LMEM_MOVEABLE, 1)) {
        handles.push_back(handle);
        if (handles.size() > 0x10000)
            break;
    }
    EXPECT_LE(handles.size(), 0xFFFEu);
    EXPECT_EQ(Qin_GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    ASSERT_FALSE(handles.empty());
    EXPECT_EQ(Value(handles.back()), 0xFFFEu);
    for (HLOCAL handle : handles)
        EXPECT_EQ(Qin_LocalFree(handle), nullptr);
}

TEST_F(LocalGlobal, MemoryStatus)
{
    MEMORYSTATUS status;
    // Filling with 0xFF bytes and a wrong dwLength shows that GlobalMemoryStatus writes each
    // checked field and dwLength itself.
    std::memset(&status, 0xFF, sizeof status);
    status.dwLength = 12345;
    Qin_GlobalMemoryStatus(&status);
    EXPECT_EQ(status.dwLength, sizeof(MEMORYSTATUS));
    EXPECT_EQ(status.dwMemoryLoad, 0u);
    EXPECT_GT(status.dwTotalPhys, 0u);
    // Values that do not fit a signed 32-bit field are clamped.
    EXPECT_LE(status.dwTotalPhys, 0x7FFFFFFFu);
    EXPECT_EQ(status.dwAvailPhys, status.dwTotalPhys);
    EXPECT_EQ(status.dwTotalPageFile, status.dwTotalPhys);
    EXPECT_EQ(status.dwAvailPageFile, 0u);
    EXPECT_EQ(status.dwTotalVirtual, 0x7FFEFFFFu);
    EXPECT_EQ(status.dwAvailVirtual, 0x7FFEFFFFu);

    MEMORYSTATUSEX wrong{};
    wrong.dwLength = 32;
    Qin_SetLastError(0);
    EXPECT_FALSE(Qin_GlobalMemoryStatusEx(&wrong));
    EXPECT_EQ(Qin_GetLastError(), ERROR_INVALID_PARAMETER);

    MEMORYSTATUSEX first{}, second{};
    // The record refreshes once a second, so two calls can straddle a refresh and differ; three
    // tries give a pair within one second, which must match byte for byte.
    for (int attempt = 0; attempt < 3; ++attempt) {
        first.dwLength = second.dwLength = sizeof(MEMORYSTATUSEX);
        ASSERT_TRUE(Qin_GlobalMemoryStatusEx(&first));
        ASSERT_TRUE(Qin_GlobalMemoryStatusEx(&second));
        if (std::memcmp(&first, &second, sizeof first) == 0)
            break;
    }
    EXPECT_EQ(std::memcmp(&first, &second, sizeof first), 0) << "one record per second";
    EXPECT_LE(first.dwMemoryLoad, 100u);
    EXPECT_LE(first.ullAvailPhys, first.ullTotalPhys);
    // Page file figures come from physical memory: with 8 GiB total and 3 GiB available, the total
    // page file is 11 GiB and the available page file 6 GiB.
    EXPECT_EQ(first.ullTotalPageFile, first.ullTotalPhys + first.ullAvailPhys);
    EXPECT_EQ(first.ullAvailPageFile, 2 * first.ullAvailPhys);
    // The extended query reports 0x7FFCFFFF as total virtual memory, not the 0x7FFEFFFF that
    // GlobalMemoryStatus gives.
    EXPECT_EQ(first.ullTotalVirtual, 0x7FFCFFFFu);
    EXPECT_GT(first.ullAvailVirtual, 0u);
    EXPECT_LE(first.ullAvailVirtual, first.ullTotalVirtual);
    EXPECT_EQ(first.ullAvailExtendedVirtual, 0u);

    EXPECT_GT(Qin_UpdateAddressSpaceAvailable(), 0u);
}

} // namespace
