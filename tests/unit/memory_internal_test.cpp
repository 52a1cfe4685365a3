/*
 * Checks the virtual memory manager's internal allocator: blocks must come back 64 KB aligned, at
 * or above 0x00400000 and below 0x7FFF0000, writable to their last byte and not overlapping one
 * another, while a zero-byte request and one as large as the whole range are refused.
 */
#include "kernel32/memory/memoryVirtual.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

class InternalMemory : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(VirtualMemoryManager_Initialize()); }
};

TEST_F(InternalMemory, BlocksAreLowAlignedWritableAndDistinct)
{
    char* a = static_cast<char*>(VirtualMemory_AllocateInternal(0x9000));
    char* b = static_cast<char*>(VirtualMemory_AllocateInternal(1 << 20));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    for (char* block : {a, b}) {
        auto address = reinterpret_cast<std::uintptr_t>(block);
        EXPECT_LT(address, 0x7FFF0000u);
        EXPECT_GE(address, 0x00400000u);
        EXPECT_EQ(address % 0x10000, 0u);
    }
    EXPECT_TRUE(b + (1 << 20) <= a || a + 0x9000 <= b);
    std::memset(a, 0x5A, 0x9000);
    std::memset(b, 0xA5, 1 << 20);
    EXPECT_EQ(a[0x8FFF], 0x5A);
    VirtualMemory_FreeInternal(a);
    VirtualMemory_FreeInternal(b);
}

TEST_F(InternalMemory, RefusesWhatCannotFit)
{
    EXPECT_EQ(VirtualMemory_AllocateInternal(0), nullptr);
    // A block this size starting at 0x00400000 or higher would end past the 0x7FFF0000 bound
    // checked above, so no placement can satisfy it.
    EXPECT_EQ(VirtualMemory_AllocateInternal(0x7FFF0000u), nullptr);
}

} // namespace
