// The length of shader byte code measured where the game left it: only
// memory the runtime rules readable is read, so code ending at the edge of
// a mapped page is measured, or refused, without a fault.
#include "d3d9/shaders/bytecodeLength.h"
#include "memory_test_support.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

const std::uint32_t kVertexShader[] = {0xFFFE0101, 0x0000001F, 0x80000000, 0x900F0000, 0x00000001, 0xC00F0000,
                                       0x90E40000, 0x0000FFFF};

class ShaderAtPageEdge : public ::testing::Test {
protected:
    void SetUp() override
    {
        PrepareMemoryManagers();
        mRegion = static_cast<std::uint8_t*>(Qin_VirtualAlloc(nullptr, 0x2000, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        ASSERT_NE(mRegion, nullptr);
        DWORD old = 0;
        ASSERT_TRUE(Qin_VirtualProtect(mRegion + 0x1000, 0x1000, PAGE_NOACCESS, &old));
    }
    void TearDown() override { Qin_VirtualFree(mRegion, 0, MEM_RELEASE); }

    // The tokens placed so that their last byte is the page's last.
    const void* PlaceAtEdge(const std::uint32_t* tokens, std::size_t count)
    {
        std::uint8_t* at = mRegion + 0x1000 - count * 4;
        std::memcpy(at, tokens, count * 4);
        return at;
    }

    std::uint8_t* mRegion = nullptr;
};

TEST_F(ShaderAtPageEdge, CodeEndingAtTheEdgeIsMeasured)
{
    const void* code = PlaceAtEdge(kVertexShader, 8);
    int isPixel = -1;
    EXPECT_EQ(DetermineBytecodeLength(code, &isPixel), sizeof kVertexShader);
    EXPECT_EQ(isPixel, 0);
}

TEST_F(ShaderAtPageEdge, CodeWithoutItsEndTokenIsRefusedAtTheEdge)
{
    // The same code less its end token: the next token would lie on the
    // unreadable page.
    const void* code = PlaceAtEdge(kVertexShader, 7);
    int isPixel = -1;
    EXPECT_EQ(DetermineBytecodeLength(code, &isPixel), 0u);
    EXPECT_EQ(isPixel, 0);
}

TEST_F(ShaderAtPageEdge, CodeSpanningPagesIsMeasuredAcrossThem)
{
    // A comment long enough to cross from the first page into the second,
    // readable again now.
    DWORD old = 0;
    ASSERT_TRUE(Qin_VirtualProtect(mRegion + 0x1000, 0x1000, PAGE_READWRITE, &old));
    std::uint32_t* code = reinterpret_cast<std::uint32_t*>(mRegion + 0x800);
    code[0] = 0xFFFF0200;
    code[1] = 0xFFFE | (700u << 16);
    std::memset(code + 2, 0, 700 * 4);
    code[702] = 0x0000FFFF;
    EXPECT_EQ(DetermineBytecodeLength(code, nullptr), 703u * 4);
    EXPECT_EQ(DetermineBytecodeLength(nullptr, nullptr), 0u);
}

} // namespace
