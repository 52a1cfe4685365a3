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
#include "user32/windows/windowLayer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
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

// The sending peer's own copy of a send reaches its handler on the sending
// thread, inside the budget: this handler counts without allocating.
struct SenderTally {
    const std::vector<std::uint8_t>* message = nullptr;
    std::atomic<int> players{0};
    std::atomic<int> copies{0}; // of `message`
    std::atomic<int> others{0};
};

HRESULT WINAPI TallyWithoutAllocating(void* context, DWORD id, void* message)
{
    auto* tally = static_cast<SenderTally*>(context);
    if (id == DPN_MSGID_CREATE_PLAYER)
        ++tally->players;
    if (id != DPN_MSGID_RECEIVE)
        return S_OK;
    const auto* receive = static_cast<const DPNMSG_RECEIVE*>(message);
    const std::vector<std::uint8_t>& expected = *tally->message;
    bool same = receive->dwReceiveDataSize == expected.size() &&
                std::memcmp(receive->pReceiveData, expected.data(), expected.size()) == 0;
    ++(same ? tally->copies : tally->others);
    return S_OK;
}

// A send to everyone, the sender included, with ever more memory from none
// up: until it succeeds each call is refused with DPNERR_OUTOFMEMORY
// before anyone, the sender's own player included, has the message; the
// call that succeeds reaches everyone once.
TEST_F(DPlayMemory, ASendShortOfMemoryAnywhereReachesNobody)
{
    // A synchronous send's wait runs as in a game, through the message
    // queues.
    User32_Install();
    TestPeer host;
    ASSERT_EQ(host.Host(), S_OK);
    const std::vector<std::uint8_t> message = Pattern(100, 5);
    SenderTally tally;
    tally.message = &message;
    auto closeAndRelease = [](DirectPlay8Peer* peer) {
        peer->Close(0);
        peer->Release();
    };
    std::unique_ptr<DirectPlay8Peer, decltype(closeAndRelease)> sender(DirectPlay8Peer_Create(), closeAndRelease);
    ASSERT_TRUE(sender);
    ASSERT_EQ(sender->Initialize(&tally, TallyWithoutAllocating, 0), S_OK);
    DPN_APPLICATION_DESC desc{};
    desc.dwSize = sizeof desc;
    desc.guidApplication = kTestApplication;
    IDirectPlay8AddressQIN* hostAddress = TestAddress(host.Port());
    IDirectPlay8AddressQIN* device = TestAddress(0, false);
    ASSERT_EQ(sender->Connect(&desc, hostAddress, device, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr,
                              DPNOP_SYNC),
              S_OK);
    hostAddress->Release();
    device->Release();
    ASSERT_TRUE(host.WaitFor([&] { return host.players.size() == 2; }));
    ASSERT_TRUE(WaitUntil([&] { return tally.players == 2; }));

    DPN_BUFFER_DESC buffer{DWORD(message.size()), const_cast<BYTE*>(message.data())};
    const struct {
        const char* name;
        DWORD flags;
        HRESULT sent;
    } cases[] = {
        {"asynchronous", DPNSEND_GUARANTEED, DPNSUCCESS_PENDING},
        {"synchronous", DPNSEND_GUARANTEED | DPNOP_SYNC, S_OK},
        {"no-completion", DPNSEND_NOCOMPLETE, DPNSUCCESS_PENDING},
    };
    auto queued = [&] {
        DWORD messages = 1, bytes = 1;
        EXPECT_EQ(sender->GetSendQueueInfo(0, &messages, &bytes, 0), S_OK);
        return messages + bytes;
    };
    int copies = 0;
    for (const auto& c : cases) {
        ASSERT_TRUE(WaitUntil([&] { return queued() == 0; })) << c.name;
        HRESULT result = E_FAIL;
        int refused = 0;
        for (std::size_t budget = 0; budget < (1u << 20); budget += 8) {
            DPNHANDLE handle = 0xABCD;
            DPNHANDLE* wanted = (c.flags & DPNOP_SYNC) ? nullptr : &handle;
            bool escaped = false;
            {
                ScopedAllocationBudget limit(budget);
                try {
                    result = sender->SendTo(0, &buffer, 1, 0, nullptr, wanted, c.flags);
                } catch (...) {
                    escaped = true;
                }
            }
            ASSERT_FALSE(escaped) << c.name << ": an exception left the send with a budget of " << budget
                                  << ", the sender having " << tally.copies - copies << " copies of it";
            if (result != DPNERR_OUTOFMEMORY)
                break;
            ++refused;
            ASSERT_EQ(tally.copies, copies) << c.name << ": the sender had its own copy of a refused send";
            EXPECT_EQ(handle, 0xABCDu) << c.name << ": a refused send handed out a handle";
            EXPECT_EQ(queued(), 0u) << c.name << ": a refused send left parts queued";
        }
        EXPECT_EQ(result, c.sent) << c.name;
        EXPECT_GT(refused, 1) << c.name;
        EXPECT_EQ(tally.copies, ++copies) << c.name;
    }

    // A message after them, in order: once the host has that one, it has
    // had every copy it will ever get of the others.
    const std::vector<std::uint8_t> after = Pattern(100, 6);
    DPN_BUFFER_DESC next{DWORD(after.size()), const_cast<BYTE*>(after.data())};
    ASSERT_EQ(sender->SendTo(0, &next, 1, 0, nullptr, nullptr, DPNSEND_GUARANTEED | DPNOP_SYNC), S_OK);
    ASSERT_TRUE(host.WaitFor([&] { return host.Received().size() >= 4; }));
    EXPECT_EQ(host.Received(), (std::vector<std::vector<std::uint8_t>>{message, message, message, after}));
    EXPECT_EQ(tally.copies, 3);
    EXPECT_EQ(tally.others, 1);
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
