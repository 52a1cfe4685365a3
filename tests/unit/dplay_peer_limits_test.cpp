// What a DirectPlay 8 peer holds for others and what it promises its game:
// bytes held for a connection stay within its limit, player information
// that cannot travel is refused before anything changes, a peer released
// from its own handler goes without waiting for itself, and an enumeration
// that cannot run says so. Outside senders are played by datagrams handed
// straight to the peer's receive path.
#include "dplay_test_support.h"
#include "dpnet/datagram.h"
#include "memory_test_support.h"
#include "thread_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

dpwire::Endpoint Loopback(std::uint16_t port)
{
    dpwire::Endpoint endpoint;
    endpoint.ip[0] = 127;
    endpoint.ip[3] = 1;
    endpoint.port = port;
    return endpoint;
}

// Polls a condition for up to a minute (a hang guard, not a margin).
bool Eventually(const std::function<bool()>& condition)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A sender outside the runtime: frames from one address, its reliable
// numbers in order, every number of the other side acknowledged as far as
// `acknowledged`.
class OutsideSender {
public:
    OutsideSender(dpnet::NetworkThread& target, std::uint16_t port) : mTarget(target), mFrom(Loopback(port)) {}

    void Acknowledge(std::uint32_t count)
    {
        while (mAcknowledged.First() < count)
            mAcknowledged.Add(mAcknowledged.First());
    }

    void System(const dpwire::SystemMessage& message)
    {
        std::uint8_t bytes[dpwire::kPartSize];
        dpwire::Writer writer(bytes, sizeof bytes);
        dpwire::WriteSystemMessage(writer, message);
        ASSERT_FALSE(writer.Overflowed());
        Raw(bytes, static_cast<std::uint32_t>(writer.Position()));
    }

    // A system record of the given bytes, whatever they say.
    void Raw(const std::uint8_t* bytes, std::uint32_t size)
    {
        dpwire::Record record;
        record.flags = dpwire::kRecordSystem | dpwire::kRecordReliable;
        record.reliable = mNextReliable++;
        record.data = {bytes, size};
        Send({record});
    }

    // A game message of whole parts, eight parts to a frame.
    void GameMessage(std::uint32_t parts)
    {
        static const std::vector<std::uint8_t> part(dpwire::kPartSize, 0x5A);
        std::uint32_t first = mNextReliable;
        std::vector<dpwire::Record> records;
        for (std::uint32_t index = 0; index < parts; ++index) {
            dpwire::Record record;
            record.flags = dpwire::kRecordReliable | dpwire::kRecordMultiPart;
            record.partIndex = index;
            record.totalParts = parts;
            record.reliable = first + index;
            record.data = {part.data(), dpwire::kPartSize};
            records.push_back(record);
            if (records.size() == 8 || index + 1 == parts) {
                Send(records);
                records.clear();
            }
        }
        mNextReliable = first + parts;
    }

private:
    void Send(const std::vector<dpwire::Record>& records)
    {
        std::vector<std::uint8_t> bytes(dpwire::kDatagramCapacity);
        dpwire::Writer writer(bytes.data(), bytes.size());
        dpwire::WriteFrameHeader(writer, {0x41, 0});
        mAcknowledged.Write(writer);
        for (const dpwire::Record& record : records)
            dpwire::WriteRecord(writer, record);
        writer.U8(dpwire::kRecordEnd);
        ASSERT_FALSE(writer.Overflowed());
        mTarget.Dispatch(bytes.data(), writer.Position(), mFrom);
    }

    dpnet::NetworkThread& mTarget;
    dpwire::Endpoint mFrom;
    dpwire::ReceiveWindow mAcknowledged;
    std::uint32_t mNextReliable = 0;
};

class DPlayPeerLimits : public ::testing::Test {
protected:
    void SetUp() override
    {
        PrepareMemoryManagers();
        EnsureThreadRuntime();
    }
};

// A sender nobody admitted gets room for the protocol's own traffic; one
// the session knows (here the host a peer is joining) room for the
// largest message and more. Past either, the connection goes.
TEST_F(DPlayPeerLimits, ConnectionsHoldingPastTheirLimitAreDropped)
{
    {
        SCOPED_TRACE("a sender never admitted");
        TestPeer host;
        ASSERT_EQ(host.Host(), S_OK);
        OutsideSender stranger(host.Imp().Thread(), FreeUdpPort());
        // A connect request the host cannot read still opens a connection.
        const std::uint8_t unreadable[] = {dpwire::kSystemConnect};
        stranger.Raw(unreadable, sizeof unreadable);
        ASSERT_EQ(host.Imp().Thread().ActiveConnectionCount(), 1u);
        // Messages of 100,000 bytes wait for a player that never comes.
        for (int i = 0; i < 8; ++i)
            stranger.GameMessage(100);
        EXPECT_EQ(host.Imp().Thread().ActiveConnectionCount(), 1u) << "dropped below its limit";
        for (int i = 0; i < 12; ++i)
            stranger.GameMessage(100);
        EXPECT_EQ(host.Imp().Thread().ActiveConnectionCount(), 0u);
    }
    {
        SCOPED_TRACE("the host of a join still completing");
        TestPeer joining;
        std::uint16_t hostPort = FreeUdpPort();
        ASSERT_EQ(joining.Connect(hostPort, false), DPNSUCCESS_PENDING);
        OutsideSender host(joining.Imp().Thread(), hostPort);
        host.Acknowledge(1);
        dpwire::SystemMessage reply;
        reply.type = dpwire::kSystemConnectReply;
        reply.result = S_OK;
        reply.hostId = 1;
        reply.playerId = 2;
        host.System(reply);
        ASSERT_FALSE(joining.Imp().Thread().Connecting());
        // Messages of 1,000,000 bytes wait for the own player's creation.
        for (int i = 0; i < 24; ++i)
            host.GameMessage(1000);
        EXPECT_EQ(joining.Imp().Thread().ActiveConnectionCount(), 1u) << "dropped below its limit";
        EXPECT_EQ(joining.Count(DPN_MSGID_CONNECT_COMPLETE), 0u);
        for (int i = 0; i < 12; ++i)
            host.GameMessage(1000);
        EXPECT_EQ(joining.Imp().Thread().ActiveConnectionCount(), 0u);
        // The game hears that its join failed.
        EXPECT_EQ(joining.Count(DPN_MSGID_CONNECT_COMPLETE), 1u);
        EXPECT_EQ(joining.connectResult, DPNERR_NOCONNECTION);
    }
}

// A player is announced to every peer, and to every later one, in one
// message part: information that does not fit is refused before anything
// changes, and information that does reaches everybody.
TEST_F(DPlayPeerLimits, PeerInformationTravelsWholeOrIsRefused)
{
    TestPeer host;
    std::vector<std::uint8_t> before(10, 0x11);
    std::u16string beforeName = u"FIRST";
    DPN_PLAYER_INFO info{};
    info.dwSize = sizeof info;
    info.dwInfoFlags = DPNINFO_NAME | DPNINFO_DATA;
    info.pwszName = beforeName.data();
    info.pvData = before.data();
    info.dwDataSize = static_cast<DWORD>(before.size());
    ASSERT_EQ(host.peer->SetPeerInfo(&info, nullptr, nullptr, DPNOP_SYNC), S_OK);

    // An announcement takes 31 bytes besides the name's units and the data.
    struct Case {
        const char* name;
        std::size_t nameUnits;
        DWORD dataSize;
        bool inSession;
        bool synchronous;
    };
    const Case tooLarge[] = {
        {"before hosting", 100, 770, false, true},
        {"one byte too many", 100, 770, true, true},
        {"a long name alone", 490, 0, true, true},
        {"asynchronous", 0, 975, true, false},
    };
    TestPeer client;
    DPNID hostId = 0;
    for (const Case& test : tooLarge) {
        SCOPED_TRACE(test.name);
        if (test.inSession && !hostId) {
            ASSERT_EQ(host.Host(), S_OK);
            ASSERT_EQ(client.Connect(host.Port()), S_OK);
            hostId = host.players.front();
        }
        std::u16string name(test.nameUnits, u'N');
        std::vector<std::uint8_t> data(test.dataSize, 0x22);
        DPN_PLAYER_INFO large{};
        large.dwSize = sizeof large;
        large.dwInfoFlags = DPNINFO_NAME | DPNINFO_DATA;
        large.pwszName = name.data();
        large.pvData = data.empty() ? nullptr : data.data();
        large.dwDataSize = test.dataSize;
        DPNHANDLE handle = 0xABCD;
        EXPECT_EQ(host.peer->SetPeerInfo(&large, nullptr, test.synchronous ? nullptr : &handle,
                                         test.synchronous ? DPNOP_SYNC : 0),
                  DPNERR_INVALIDPARAM);
        EXPECT_EQ(handle, 0xABCDu);
        if (!hostId)
            continue;
        // Nothing changed on the host.
        BYTE buffer[sizeof(DPN_PLAYER_INFO)];
        auto* own = reinterpret_cast<DPN_PLAYER_INFO*>(buffer);
        own->dwSize = sizeof *own;
        DWORD size = sizeof buffer;
        ASSERT_EQ(host.peer->GetPeerInfo(hostId, own, &size, 0), S_OK);
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(own->pwszName)), beforeName);
        EXPECT_EQ(own->dwDataSize, before.size());
    }
    ASSERT_NE(hostId, 0u);
    EXPECT_EQ(client.Count(DPN_MSGID_PEER_INFO), 0u);

    // The largest that fits: to the peer in the session, and to one that
    // joins later, which learns the player and completes its join.
    std::u16string name(100, u'M');
    std::vector<std::uint8_t> data(769, 0x33);
    info.pwszName = name.data();
    info.pvData = data.data();
    info.dwDataSize = static_cast<DWORD>(data.size());
    ASSERT_EQ(host.peer->SetPeerInfo(&info, nullptr, nullptr, DPNOP_SYNC), S_OK);
    ASSERT_TRUE(client.WaitFor([&] { return client.Count(DPN_MSGID_PEER_INFO) == 1; }));
    TestPeer later;
    ASSERT_EQ(later.Connect(host.Port()), S_OK);
    ASSERT_TRUE(later.WaitFor([&] { return later.players.size() == 3; }));
    for (TestPeer* peer : {&client, &later}) {
        BYTE buffer[sizeof(DPN_PLAYER_INFO)];
        auto* seen = reinterpret_cast<DPN_PLAYER_INFO*>(buffer);
        seen->dwSize = sizeof *seen;
        DWORD size = sizeof buffer;
        ASSERT_EQ(peer->peer->GetPeerInfo(hostId, seen, &size, 0), S_OK);
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(seen->pwszName)), name);
        ASSERT_EQ(seen->dwDataSize, data.size());
        EXPECT_EQ(std::memcmp(seen->pvData, data.data(), data.size()), 0);
    }
}

// A connect request that arrives whole but whose player could not be
// announced is refused before the host's game hears of it.
TEST_F(DPlayPeerLimits, HostRefusesAJoinItCouldNotAnnounce)
{
    TestPeer host;
    ASSERT_EQ(host.Host(), S_OK);
    std::vector<std::uint8_t> data(970, 0x44);
    dpwire::SystemMessage request;
    request.type = dpwire::kSystemConnect;
    request.data = {data.data(), static_cast<std::uint32_t>(data.size())};
    OutsideSender joining(host.Imp().Thread(), FreeUdpPort());
    joining.System(request);
    EXPECT_EQ(host.Count(DPN_MSGID_INDICATE_CONNECT), 0u);

    // One byte less is announced, so the game is asked.
    data.pop_back();
    request.data = {data.data(), static_cast<std::uint32_t>(data.size())};
    OutsideSender fits(host.Imp().Thread(), FreeUdpPort());
    fits.System(request);
    EXPECT_EQ(host.Count(DPN_MSGID_INDICATE_CONNECT), 1u);
}

// The game lets go of the peer from inside its own message handler, on the
// peer's network thread: the release returns, and the peer goes once the
// work that called the handler is over.
struct ReleasingGame {
    DirectPlay8Peer* peer = nullptr;
    std::atomic<bool> released{false};
    std::atomic<int> destroyed{0};
};

HRESULT WINAPI QuietHandler(void*, DWORD, void*)
{
    return S_OK;
}

HRESULT WINAPI ReleasingHandler(void* context, DWORD id, void*)
{
    auto* game = static_cast<ReleasingGame*>(context);
    if (id == DPN_MSGID_INDICATE_CONNECT && !game->released) {
        game->peer->Release();
        game->released = true;
    }
    if (id == DPN_MSGID_DESTROY_PLAYER)
        ++game->destroyed;
    return S_OK;
}

TEST_F(DPlayPeerLimits, ReleaseFromTheHandlerFinishesOnTheNetworkThread)
{
    // Lives past the peer: the peer's last messages reach it.
    static ReleasingGame game;
    game.peer = DirectPlay8Peer_Create();
    ASSERT_EQ(game.peer->Initialize(&game, ReleasingHandler, 0), S_OK);
    DPN_APPLICATION_DESC desc{};
    desc.dwSize = sizeof desc;
    desc.guidApplication = kTestApplication;
    desc.dwMaxPlayers = 4;
    std::uint16_t port = 0;
    HRESULT hosted = E_FAIL;
    for (int attempt = 0; attempt < 20 && hosted != S_OK; ++attempt) {
        port = FreeUdpPort();
        IDirectPlay8AddressQIN* device = TestAddress(port, false);
        hosted = game.peer->Host(&desc, &device, 1, nullptr, nullptr, nullptr, 0);
        device->Release();
    }
    ASSERT_EQ(hosted, S_OK);

    TestPeer client;
    ASSERT_EQ(client.Connect(port, false), DPNSUCCESS_PENDING);
    ASSERT_TRUE(Eventually([] { return game.released.load(); })) << "the release never returned";
    // The peer closed: its own player's end was told, and its port is free.
    ASSERT_TRUE(Eventually([] { return game.destroyed.load() == 1; }));
    ASSERT_TRUE(Eventually([port] {
        int s = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        bool bound = bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(s);
        return bound;
    }));
}

// No network thread (no descriptor was left for its wake-up channel when
// the peer was made): an enumeration answers the failure instead of
// waiting for a thread that never runs it.
TEST_F(DPlayPeerLimits, EnumerationWithoutItsThreadAnswersTheFailure)
{
    std::vector<int> held;
    int first = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(first, 0);
    held.push_back(first);
    for (int fd; (fd = dup(first)) >= 0;)
        held.push_back(fd);
    DirectPlay8Peer* peer = DirectPlay8Peer_Create();
    // Room again for the enumeration's own socket.
    for (int i = 0; i < 16; ++i) {
        close(held.back());
        held.pop_back();
    }
    ASSERT_NE(peer, nullptr);
    ASSERT_EQ(peer->Initialize(nullptr, QuietHandler, 0), S_OK);

    DPN_APPLICATION_DESC desc{};
    desc.dwSize = sizeof desc;
    desc.guidApplication = kTestApplication;
    IDirectPlay8AddressQIN* target = TestAddress(FreeUdpPort());
    IDirectPlay8AddressQIN* device = TestAddress(0, false);
    DPNHANDLE handle = 0;
    EXPECT_EQ(peer->EnumHosts(&desc, target, device, nullptr, 0, 1, 100, 100, nullptr, &handle, 0), E_FAIL);
    // Only once the asynchronous call answered: a synchronous one that
    // does not would wait for ever.
    if (!HasFailure()) {
        EXPECT_EQ(peer->EnumHosts(&desc, target, device, nullptr, 0, 1, 100, 100, nullptr, nullptr, DPNOP_SYNC),
                  E_FAIL);
    }
    target->Release();
    device->Release();
    for (int fd : held)
        close(fd);
    peer->Close(0);
    peer->Release();
}

} // namespace
