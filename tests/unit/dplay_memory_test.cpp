// DirectPlay keeps copies of what the game hands it (the bytes of a send,
// an address's components) in the runtime's own heap. When that heap
// cannot give a copy, the call answers DPNERR_OUTOFMEMORY (DPERR_OUTOFMEMORY
// through DirectPlay 4) before anything has changed: nobody receives the
// message, nothing is queued, the address keeps what it held; and the same
// call succeeds once there is memory.
#include "allocation_failure.h"
#include "common/MemoryAllocationDatabase.h"
#include "common/logging.h"
#include "dplay_test_support.h"
#include "dplayx/directPlay4.h"
#include "memory_test_support.h"
#include "test_support.h"
#include "thread_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kLimit = 64 * 1024;

std::vector<std::uint8_t> Pattern(std::size_t size, std::uint8_t seed)
{
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 11));
    return bytes;
}

class DPlayMemory : public ::testing::Test {
protected:
    void SetUp() override
    {
        PrepareMemoryManagers();
        EnsureThreadRuntime();
    }
};

TEST_F(DPlayMemory, ASendTheRuntimeCannotCopyReachesNobody)
{
    TestPeer host;
    ASSERT_EQ(host.Host(), S_OK);
    TestPeer client;
    ASSERT_EQ(client.Connect(host.Port()), S_OK);
    ASSERT_TRUE(host.WaitFor([&] { return host.players.size() == 2; }));

    const std::vector<std::uint8_t> message = Pattern(1 << 20, 3);
    DPN_BUFFER_DESC buffer{DWORD(message.size()), const_cast<BYTE*>(message.data())};
    struct Case {
        const char* name;
        DWORD flags;
    };
    // To everyone, the sender included: its own copy would come first.
    const Case cases[] = {
        {"asynchronous", DPNSEND_GUARANTEED},
        {"synchronous", DPNSEND_GUARANTEED | DPNOP_SYNC},
        {"no-completion", DPNSEND_NOCOMPLETE},
    };
    for (const Case& c : cases) {
        DPNHANDLE handle = 0xABCD;
        HRESULT result;
        unsigned refused;
        {
            AllocationLimit limit(kLimit);
            result = client.peer->SendTo(0, &buffer, 1, 0, nullptr, (c.flags & DPNOP_SYNC) ? nullptr : &handle,
                                         c.flags);
            refused = limit.Refused();
        }
        EXPECT_EQ(result, DPNERR_OUTOFMEMORY) << c.name;
        EXPECT_GE(refused, 1u) << c.name;
        EXPECT_EQ(handle, 0xABCDu) << c.name << ": a handle was handed out";
        DWORD messages = 1, bytes = 1;
        EXPECT_EQ(client.peer->GetSendQueueInfo(0, &messages, &bytes, 0), S_OK);
        EXPECT_EQ(messages, 0u) << c.name;
        EXPECT_EQ(bytes, 0u) << c.name;
    }
    EXPECT_TRUE(client.Received().empty()) << "the sender had its own copy of a refused send";

    ASSERT_EQ(client.peer->SendTo(0, &buffer, 1, 0, nullptr, nullptr, DPNSEND_GUARANTEED | DPNOP_SYNC), S_OK);
    ASSERT_TRUE(host.WaitFor([&] { return !host.Received().empty(); }));
    EXPECT_EQ(host.Received(), std::vector<std::vector<std::uint8_t>>{message});
    EXPECT_EQ(client.Received(), std::vector<std::vector<std::uint8_t>>{message});
}

// The COM objects of a class still alive, by the runtime's accounting.
int Alive(const ScopedDataFolder& data, const char* className)
{
    std::size_t earlier = ReadLines(data.LogPath()).size();
    MADReport(QIN_LOG_INFO);
    std::vector<std::string> lines = ReadLines(data.LogPath());
    std::string info = std::string("info: '") + className + "'";
    int alive = 0;
    for (std::size_t i = earlier; i < lines.size(); ++i)
        alive += lines[i].find("MAD REPORT: Leaked") != std::string::npos && lines[i].find(info) != std::string::npos;
    return alive;
}

std::vector<std::uint8_t> Component(IDirectPlay8AddressQIN* address, const char16_t* name, HRESULT* result)
{
    DWORD size = 0, type = 0;
    *result = address->GetComponentByName(name, nullptr, &size, &type);
    if (*result != DPNERR_BUFFERTOOSMALL)
        return {};
    std::vector<std::uint8_t> bytes(size);
    *result = address->GetComponentByName(name, bytes.data(), &size, &type);
    return bytes;
}

TEST_F(DPlayMemory, AnAddressTheRuntimeCannotCopyStaysAsItWas)
{
    ScopedDataFolder data;
    IDirectPlay8AddressQIN* address = DirectPlay8Address_Create();
    ASSERT_TRUE(address);
    const std::vector<std::uint8_t> small = Pattern(16, 1);
    const std::vector<std::uint8_t> large = Pattern(1 << 20, 2);
    ASSERT_EQ(address->AddComponent(u"blob", small.data(), DWORD(small.size()), DPNA_DATATYPE_BINARY), S_OK);

    HRESULT replaced, added;
    {
        AllocationLimit limit(kLimit);
        replaced = address->AddComponent(u"blob", large.data(), DWORD(large.size()), DPNA_DATATYPE_BINARY);
        added = address->AddComponent(u"other", large.data(), DWORD(large.size()), DPNA_DATATYPE_BINARY);
    }
    EXPECT_EQ(replaced, DPNERR_OUTOFMEMORY);
    EXPECT_EQ(added, DPNERR_OUTOFMEMORY);
    DWORD count = 0;
    EXPECT_EQ(address->GetNumComponents(&count), S_OK);
    EXPECT_EQ(count, 1u);
    HRESULT read;
    EXPECT_EQ(Component(address, u"blob", &read), small) << "the component a refused one would replace went";
    Component(address, u"other", &read);
    EXPECT_EQ(read, DPNERR_DOESNOTEXIST);

    ASSERT_EQ(address->AddComponent(u"blob", large.data(), DWORD(large.size()), DPNA_DATATYPE_BINARY), S_OK);
    EXPECT_EQ(Component(address, u"blob", &read), large);

    int before = Alive(data, "DirectPlay8AddressImp");
    IDirectPlay8AddressQIN* copy = address;
    HRESULT duplicated;
    {
        AllocationLimit limit(kLimit);
        duplicated = address->Duplicate(&copy);
    }
    EXPECT_EQ(duplicated, DPNERR_OUTOFMEMORY);
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(Alive(data, "DirectPlay8AddressImp"), before) << "the refused duplicate stayed alive";

    ASSERT_EQ(address->Duplicate(&copy), S_OK);
    EXPECT_EQ(Component(copy, u"blob", &read), large);
    EXPECT_EQ(copy->Release(), 0u);
    EXPECT_EQ(address->Release(), 0u);
}

BOOL WINAPI KeepConnection(const GUID*, void* connection, DWORD size, const DPNAME*, DWORD, void* context)
{
    auto* kept = static_cast<std::vector<std::uint8_t>*>(context);
    kept->assign(static_cast<std::uint8_t*>(connection), static_cast<std::uint8_t*>(connection) + size);
    return FALSE_;
}

// DirectPlay 4 hosts on its own fixed port: a DirectPlay 8 peer joins it.
TEST_F(DPlayMemory, ADirectPlay4SendTheRuntimeCannotCopyIsRefused)
{
    DirectPlay4* play = DirectPlay4_Create(false);
    ASSERT_TRUE(play);
    std::vector<std::uint8_t> connection;
    ASSERT_EQ(play->EnumConnections(nullptr, KeepConnection, &connection, 0), DP_OK);
    ASSERT_EQ(play->InitializeConnection(connection.data(), 0), DP_OK);
    DPSESSIONDESC2 session{};
    session.dwSize = sizeof session;
    session.guidApplication = kTestApplication;
    session.dwMaxPlayers = 4;
    ASSERT_EQ(play->Open(&session, DPOPEN_CREATE), DP_OK);
    TestPeer client;
    ASSERT_EQ(client.Connect(kDirectPlay4Port), S_OK);
    ASSERT_NE(client.localId, 0u);
    DWORD size = 0;
    ASSERT_TRUE(WaitUntil([&] { return play->GetPlayerName(client.localId, nullptr, &size) == DPERR_BUFFERTOOSMALL; }))
        << "the host never knew the joining player";

    std::vector<std::uint8_t> message = Pattern(1 << 20, 4);
    HRESULT result;
    {
        AllocationLimit limit(kLimit);
        result = play->Send(0, client.localId, DPSEND_GUARANTEED, message.data(), DWORD(message.size()));
    }
    EXPECT_EQ(result, DPERR_OUTOFMEMORY);
    ASSERT_EQ(play->Send(0, client.localId, DPSEND_GUARANTEED, message.data(), DWORD(message.size())), DP_OK);
    ASSERT_TRUE(client.WaitFor([&] { return !client.Received().empty(); }));
    EXPECT_EQ(client.Received(), std::vector<std::vector<std::uint8_t>>{message});
    client.Restart();
    EXPECT_EQ(play->Close(), DP_OK);
    EXPECT_EQ(play->Release(), 0u);
}

} // namespace
