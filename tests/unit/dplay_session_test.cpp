// DirectPlay 8 sessions between peers inside the test process, over
// 127.0.0.1: joining (directly and through the other members), messages of
// every kind arriving whole, once and in order, and members leaving.
#include "dplay_test_support.h"
#include "dpnet/datagram.h"
#include "memory_test_support.h"
#include "thread_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

class DPlaySession : public ::testing::Test {
protected:
    void SetUp() override
    {
        PrepareMemoryManagers();
        EnsureThreadRuntime();
    }

    static HRESULT Send(TestPeer& from, DPNID to, const std::vector<std::uint8_t>& bytes, DWORD flags)
    {
        DPN_BUFFER_DESC buffer{static_cast<DWORD>(bytes.size()), const_cast<BYTE*>(bytes.data())};
        DPNHANDLE handle = 0;
        return from.peer->SendTo(to, &buffer, 1, 0, nullptr, (flags & DPNOP_SYNC) ? nullptr : &handle, flags);
    }

    static std::vector<std::uint8_t> Numbered(std::uint32_t number, std::size_t size)
    {
        std::vector<std::uint8_t> bytes(size);
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<std::uint8_t>(number * 31 + i);
        std::memcpy(bytes.data(), &number, std::min<std::size_t>(4, size));
        return bytes;
    }

    static DPNID HostIdOf(TestPeer& peer)
    {
        DPNID ids[8];
        DWORD count = 8;
        peer.peer->EnumPlayersAndGroups(ids, &count, DPNENUM_PLAYERS);
        for (DWORD i = 0; i < count; ++i) {
            BYTE buffer[sizeof(DPN_PLAYER_INFO)];
            auto* info = reinterpret_cast<DPN_PLAYER_INFO*>(buffer);
            info->dwSize = sizeof *info;
            DWORD size = sizeof buffer;
            if (peer.peer->GetPeerInfo(ids[i], info, &size, 0) == S_OK && (info->dwPlayerFlags & DPNPLAYER_HOST))
                return ids[i];
        }
        return 0;
    }
};

TEST_F(DPlaySession, JoinCompletesBeforeAnyPlayerIsAnnounced)
{
    TestPeer host;
    ASSERT_EQ(host.Host(), S_OK);
    TestPeer client;
    ASSERT_EQ(client.Connect(host.Port()), S_OK);

    std::vector<DWORD> seen = client.Seen();
    auto complete = std::find(seen.begin(), seen.end(), DPN_MSGID_CONNECT_COMPLETE);
    auto firstPlayer = std::find(seen.begin(), seen.end(), DPN_MSGID_CREATE_PLAYER);
    ASSERT_NE(complete, seen.end());
    EXPECT_LT(complete - seen.begin(), firstPlayer - seen.begin());
    EXPECT_EQ(client.connectResult, S_OK);
    EXPECT_NE(client.localId, 0u);
    EXPECT_EQ(client.Count(DPN_MSGID_CREATE_PLAYER), 2u);
    // The joining peer's own player comes last.
    EXPECT_EQ(client.players.back(), client.localId);
    ASSERT_TRUE(host.WaitFor([&] { return host.Count(DPN_MSGID_CREATE_PLAYER) == 2; }));
    EXPECT_EQ(host.Count(DPN_MSGID_INDICATE_CONNECT), 1u);
}

TEST_F(DPlaySession, ReliableSequentialMessagesArriveOnceInOrderAndWhole)
{
    TestPeer host;
    ASSERT_EQ(host.Host(), S_OK);
    TestPeer client;
    ASSERT_EQ(client.Connect(host.Port()), S_OK);
    DPNID hostId = HostIdOf(client);
    ASSERT_NE(hostId, 0u);

    const int kSmall = 300;
    for (int i = 0; i < kSmall; ++i)
        ASSERT_EQ(Send(client, hostId, Numbered(i, 20), DPNSEND_GUARANTEED), DPNSUCCESS_PENDING);
    // Messages of several parts, and one of exactly one part's size.
    for (std::size_t size : {3000u, 1000u, 1001u, 70000u})
        ASSERT_EQ(Send(client, hostId, Numbered(static_cast<std::uint32_t>(size), size), DPNSEND_GUARANTEED),
                  DPNSUCCESS_PENDING);
    ASSERT_TRUE(host.WaitFor([&] { return host.Received().size() == kSmall + 4; }));
    auto received = host.Received();
    for (int i = 0; i < kSmall; ++i)
        EXPECT_EQ(received[i], Numbered(i, 20)) << i;
    int index = kSmall;
    for (std::size_t size : {3000u, 1000u, 1001u, 70000u})
        EXPECT_EQ(received[index++], Numbered(static_cast<std::uint32_t>(size), size)) << size;
    EXPECT_FALSE(host.sawHighBuffer);
    // Game code on the network thread reads the one fixed id all such
    // threads present.
    EXPECT_EQ(host.receiveThreadId, 0xFFFFFFF0u);
    ASSERT_TRUE(client.WaitFor([&] { return client.Count(DPN_MSGID_SEND_COMPLETE) == kSmall + 4; }));
}

TEST_F(DPlaySession, ThirdPeerJoinsThroughTheOthersAndLeaves)
{
    TestPeer host;
    ASSERT_EQ(host.Host(), S_OK);
    TestPeer first;
    ASSERT_EQ(first.Connect(host.Port()), S_OK);
    TestPeer second;
    ASSERT_EQ(second.Connect(host.Port()), S_OK);
    for (TestPeer* peer : {&host, &first, &second})
        ASSERT_TRUE(peer->WaitFor([&] { return peer->players.size() == 3; }));
    EXPECT_EQ(host.Imp().Thread().ActiveConnectionCount(), 2u);
    EXPECT_EQ(first.Imp().Thread().ActiveConnectionCount(), 2u);
    EXPECT_EQ(second.Imp().Thread().ActiveConnectionCount(), 2u);

    // The clients reach each other directly.
    ASSERT_EQ(Send(first, second.localId, Numbered(7, 40), DPNSEND_GUARANTEED), DPNSUCCESS_PENDING);
    ASSERT_EQ(Send(second, first.localId, Numbered(8, 40), DPNSEND_GUARANTEED), DPNSUCCESS_PENDING);
    ASSERT_TRUE(second.WaitFor([&] { return second.Received().size() == 1; }));
    ASSERT_TRUE(first.WaitFor([&] { return first.Received().size() == 1; }));
    EXPECT_EQ(second.Received()[0], Numbered(7, 40));
    EXPECT_EQ(first.Received()[0], Numbered(8, 40));

    second.peer->Close(0);
    for (TestPeer* peer : {&host, &first})
        ASSERT_TRUE(peer->WaitFor([&] {
            return peer->players.size() == 2 && peer->Imp().Thread().ActiveConnectionCount() == 1;
        }));
}

// The game's handler runs on the network thread, inside the work that
// called it; what it may do there must not pull that work's state away.
TEST_F(DPlaySession, HandlerMayConnectAgainFromARefusal)
{
    // A session of one: every connect is refused, and the game's handler
    // tries again at once, from inside the refusal's delivery.
    TestPeer host;
    ASSERT_EQ(host.Host(1), S_OK);
    TestPeer client;
    std::uint16_t port = host.Port();
    std::atomic<int> attempts{1};
    client.onMessage = [&](DWORD id, void* message) {
        if (id != DPN_MSGID_CONNECT_COMPLETE || attempts >= 3)
            return;
        EXPECT_EQ(static_cast<DPNMSG_CONNECT_COMPLETE*>(message)->hResultCode, DPNERR_SESSIONFULL);
        ++attempts;
        EXPECT_EQ(client.Connect(port, false), DPNSUCCESS_PENDING);
    };
    ASSERT_EQ(client.Connect(port, false), DPNSUCCESS_PENDING);
    ASSERT_TRUE(client.WaitFor([&] { return client.Count(DPN_MSGID_CONNECT_COMPLETE) == 3; }));
    EXPECT_EQ(client.connectResult, DPNERR_SESSIONFULL);
    EXPECT_EQ(host.Count(DPN_MSGID_INDICATE_CONNECT), 0u);
}

TEST_F(DPlaySession, HandlerMayCancelTheEnumerationThatAnswers)
{
    TestPeer host;
    ASSERT_EQ(host.Host(), S_OK);
    TestPeer client;
    DPNHANDLE handle = 0;
    client.onMessage = [&](DWORD id, void*) {
        if (id == DPN_MSGID_ENUM_HOSTS_RESPONSE) {
            EXPECT_EQ(client.peer->CancelAsyncOperation(handle, 0), S_OK);
        }
    };
    DPN_APPLICATION_DESC desc{};
    desc.dwSize = sizeof desc;
    desc.guidApplication = kTestApplication;
    IDirectPlay8AddressQIN* target = TestAddress(host.Port());
    IDirectPlay8AddressQIN* device = TestAddress(0, false);
    {
        // The answer waits until the handle is known.
        std::lock_guard<std::recursive_mutex> hold(client.Imp().Thread().Lock());
        ASSERT_EQ(client.peer->EnumHosts(&desc, target, device, nullptr, 0, 10, 200, 60000, nullptr, &handle, 0),
                  DPNSUCCESS_PENDING);
    }
    target->Release();
    device->Release();
    ASSERT_TRUE(client.WaitFor([&] { return client.Count(DPN_MSGID_ASYNC_OP_COMPLETE) == 1; }));
    EXPECT_EQ(client.Count(DPN_MSGID_ENUM_HOSTS_RESPONSE), 1u);
}

// A disconnect notice carries no connection ids. Before the other side has
// spoken on a connection, a notice from its address is the end of an
// earlier connection there (a refused join tried again at once); after, it
// ends the session.
TEST_F(DPlaySession, DisconnectNoticeEndsOnlyAConnectionThatHasHeardItsOtherSide)
{
    std::uint8_t notice[dpwire::kHeaderSize];
    dpwire::Writer writer(notice, sizeof notice);
    writer.Header(dpwire::kPacketDisconnect);
    auto loopback = [](std::uint16_t port) {
        dpwire::Endpoint endpoint;
        endpoint.ip[0] = 127;
        endpoint.ip[3] = 1;
        endpoint.port = port;
        return endpoint;
    };

    TestPeer waiting;
    std::uint16_t silent = FreeUdpPort();
    ASSERT_EQ(waiting.Connect(silent, false), DPNSUCCESS_PENDING);
    waiting.Imp().Thread().Dispatch(notice, sizeof notice, loopback(silent));
    EXPECT_TRUE(waiting.Imp().Thread().Connecting());
    EXPECT_EQ(waiting.Count(DPN_MSGID_CONNECT_COMPLETE), 0u);

    TestPeer host;
    ASSERT_EQ(host.Host(), S_OK);
    TestPeer joined;
    ASSERT_EQ(joined.Connect(host.Port()), S_OK);
    joined.Imp().Thread().Dispatch(notice, sizeof notice, loopback(host.Port()));
    EXPECT_EQ(joined.Count(DPN_MSGID_TERMINATE_SESSION), 1u);
}

} // namespace
