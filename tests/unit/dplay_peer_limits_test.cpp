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

} // namespace
