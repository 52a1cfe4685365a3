// Private data of the DXGI objects: the runtime keeps a copy of as many
// bytes as the game names, in its own heap. When that heap cannot give
// them, SetPrivateData answers E_OUTOFMEMORY and what the object held
// before stays.
#include "allocation_failure.h"
#include "common/guids.h"
#include "dxgi/dxgi.h"
#include "memory_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

constexpr GUID kKept = {0x6B3A1C20, 0x11D2, 0x4E5F, {0x90, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE}};
constexpr GUID kNeverSet = {0x6B3A1C21, 0x11D2, 0x4E5F, {0x90, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE}};
constexpr std::size_t kLimit = 64 * 1024;

std::vector<std::uint8_t> Read(IDXGIObjectQIN* object, const GUID& name, HRESULT* result)
{
    std::vector<std::uint8_t> bytes(2 << 20);
    UINT size = UINT(bytes.size());
    *result = object->GetPrivateData(&name, &size, bytes.data());
    bytes.resize(*result == S_OK ? size : 0);
    return bytes;
}

TEST(DXGIPrivateData, DataTheRuntimeHasNoMemoryForLeavesTheObjectAsItWas)
{
    PrepareMemoryManagers();
    IDXGIFactoryQIN* factory = nullptr;
    ASSERT_EQ(Qin_CreateDXGIFactory(&IID_IDXGIFactory, reinterpret_cast<void**>(&factory)), S_OK);
    const std::vector<std::uint8_t> small(64, 0x5A);
    const std::vector<std::uint8_t> large(1 << 20, 0xA5);
    ASSERT_EQ(factory->SetPrivateData(&kKept, UINT(small.size()), small.data()), S_OK);

    HRESULT replaced, added;
    unsigned refused;
    {
        AllocationLimit limit(kLimit);
        replaced = factory->SetPrivateData(&kKept, UINT(large.size()), large.data());
        added = factory->SetPrivateData(&kNeverSet, UINT(large.size()), large.data());
        refused = limit.Refused();
    }
    EXPECT_EQ(replaced, E_OUTOFMEMORY);
    EXPECT_EQ(added, E_OUTOFMEMORY);
    EXPECT_GE(refused, 2u);
    HRESULT read;
    EXPECT_EQ(Read(factory, kKept, &read), small) << "the earlier data went";
    EXPECT_EQ(read, S_OK);
    Read(factory, kNeverSet, &read);
    EXPECT_EQ(read, DXGI_ERROR_NOT_FOUND) << "a refused name was kept";

    EXPECT_EQ(factory->SetPrivateData(&kKept, UINT(large.size()), large.data()), S_OK);
    EXPECT_EQ(Read(factory, kKept, &read), large);
    EXPECT_EQ(factory->Release(), 0u);
}

} // namespace
