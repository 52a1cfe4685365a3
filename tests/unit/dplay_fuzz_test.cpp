// Hostile datagrams fed through the network thread's dispatch into a peer
// in each state (hosting, connecting, connected): the golden datagrams'
// prefixes, edge values, hand-made breakages and 200,000 seeded mutations.
// Nothing may crash or assert, the peers keep working, and the process
// stays small. Address blocks inside the datagrams are pointed at a socket
// of the test's own on 127.0.0.1, so whatever a peer is talked into sending
// goes nowhere else. Also: messages cut into parts as the golden splits say.
#include "dplay_golden.h"
#include "dplay_test_support.h"
#include "dpnet/transport.h"
#include "memory_test_support.h"
#include "thread_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The peak resident size the fuzzed process may reach.
constexpr long kPeakResidentLimitKiB = 384 * 1024;
constexpr std::uint32_t kMutations = 200000;

// A UDP socket of the test's own: where peers' answers to forged sources,
// and anything a forged address block names, go.
class Sink {
public:
    Sink()
    {
        mSocket = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(mSocket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        getsockname(mSocket, reinterpret_cast<sockaddr*>(&address), &length);
        endpoint.ip[0] = 127;
        endpoint.ip[3] = 1;
        endpoint.port = ntohs(address.sin_port);
    }
    ~Sink() { close(mSocket); }
    // Throws away what arrived, so the socket's buffer never fills.
    void Drain()
    {
        char buffer[8192];
        while (recv(mSocket, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
        }
    }

    dpwire::Endpoint endpoint;

private:
    int mSocket = -1;
};

dpwire::Endpoint Loopback(std::uint16_t port)
{
    dpwire::Endpoint endpoint;
    endpoint.ip[0] = 127;
    endpoint.ip[3] = 1;
    endpoint.port = port;
    return endpoint;
}

// Every place the reader would take as an address block names the sink.
void PointAddressesAt(std::vector<std::uint8_t>& datagram, const dpwire::Endpoint& sink)
{
    for (std::size_t i = 0; i + 8 <= datagram.size(); ++i) {
        if (datagram[i] != 16 || datagram[i + 1] != 2)
            continue;
        datagram[i + 2] = static_cast<std::uint8_t>(sink.port >> 8);
        datagram[i + 3] = static_cast<std::uint8_t>(sink.port);
        std::memcpy(&datagram[i + 4], sink.ip, 4);
    }
}

long PeakResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

class DPlayFuzz : public ::testing::Test {
protected:
    void SetUp() override
    {
        PrepareMemoryManagers();
        EnsureThreadRuntime();
        mDatagrams = GoldenDatagrams(LoadGoldenCases());
        ASSERT_FALSE(mDatagrams.empty());
    }

    // Feeds every hostile datagram to the peer from each source; frames
    // from `session` carry the ids of the peer's live connection to it, so
    // they reach that connection's records. `restore` puts the peer back
    // in its state when a datagram ended it.
    void Feed(TestPeer& target, const std::vector<dpwire::Endpoint>& sources, const dpwire::Endpoint* session,
              const std::function<void()>& restore, std::uint32_t seed)
    {
        std::size_t fed = 0;
        ForEachHostileDatagram(mDatagrams, kMutations, seed, [&](const std::vector<std::uint8_t>& variant) {
            std::vector<std::uint8_t> datagram = variant;
            PointAddressesAt(datagram, mSink.endpoint);
            const dpwire::Endpoint& from = sources[fed % sources.size()];
            std::uint8_t own = 0, other = 0;
            if (session && from == *session && datagram.size() >= 5 && datagram[2] == dpwire::kPacketFrame &&
                target.Imp().Thread().ConnectionIds(from, &own, &other)) {
                datagram[3] = other ? other : datagram[3];
                datagram[4] = own;
            }
            target.Imp().Thread().Dispatch(datagram.data(), datagram.size(), from);
            if (++fed % 4096 == 0) {
                mSink.Drain();
                restore();
            }
        });
        EXPECT_GT(fed, kMutations);
    }

    std::vector<std::vector<std::uint8_t>> mDatagrams;
    Sink mSink;
};

TEST_F(DPlayFuzz, HostingPeerSurvivesAndStillAdmits)
{
    TestPeer host;
    ASSERT_EQ(host.Host(), S_OK);
    Sink other;
    Feed(host, {mSink.endpoint, other.endpoint}, nullptr, [] {}, 1);
    // The session carries on: a client still joins and is heard.
    TestPeer client;
    ASSERT_EQ(client.Connect(host.Port()), S_OK);
    std::uint8_t bytes[20] = {1, 2, 3};
    DPN_BUFFER_DESC buffer{sizeof bytes, bytes};
    DPNHANDLE handle = 0;
    ASSERT_EQ(client.peer->SendTo(0, &buffer, 1, 0, nullptr, &handle, DPNSEND_GUARANTEED | DPNSEND_NOLOOPBACK),
              DPNSUCCESS_PENDING);
    ASSERT_TRUE(host.WaitFor([&] { return !host.Received().empty(); }));
    EXPECT_FALSE(host.sawHighBuffer);
    EXPECT_LT(PeakResidentKiB(), kPeakResidentLimitKiB);
}

TEST_F(DPlayFuzz, ConnectingPeerSurvives)
{
    TestPeer client;
    // A host that never answers: the test speaks for it.
    ASSERT_EQ(client.Connect(mSink.endpoint.port, false), DPNSUCCESS_PENDING);
    Sink other;
    dpwire::Endpoint host = mSink.endpoint;
    Feed(client, {host, other.endpoint}, &host, [&] {
        if (!client.Imp().Thread().Connecting()) {
            client.Restart();
            client.Connect(mSink.endpoint.port, false);
        }
    }, 2);
    EXPECT_LT(PeakResidentKiB(), kPeakResidentLimitKiB);
}

TEST_F(DPlayFuzz, ConnectedPeerSurvivesAndStillHearsItsHost)
{
    TestPeer host;
    ASSERT_EQ(host.Host(0), S_OK);
    TestPeer client;
    ASSERT_EQ(client.Connect(host.Port()), S_OK);
    dpwire::Endpoint hostAddress = Loopback(host.Port());
    auto rejoin = [&] {
        DPNID ids[4];
        DWORD count = 4;
        if (client.peer->EnumPlayersAndGroups(ids, &count, DPNENUM_PLAYERS) == S_OK && count == 2)
            return;
        client.Restart();
        client.Connect(host.Port());
    };
    Feed(client, {hostAddress, mSink.endpoint}, &hostAddress, rejoin, 3);
    // A forger speaking for the host with the connection's ids may leave
    // that connection in any state; the peer itself still joins and hears.
    client.Restart();
    ASSERT_EQ(client.Connect(host.Port()), S_OK);
    std::uint8_t bytes[20] = {9, 8, 7};
    DPN_BUFFER_DESC buffer{sizeof bytes, bytes};
    DPNHANDLE handle = 0;
    std::size_t before = client.Received().size();
    ASSERT_EQ(host.peer->SendTo(0, &buffer, 1, 0, nullptr, &handle, DPNSEND_GUARANTEED | DPNSEND_NOLOOPBACK),
              DPNSUCCESS_PENDING);
    ASSERT_TRUE(client.WaitFor([&] { return client.Received().size() > before; }));
    EXPECT_LT(PeakResidentKiB(), kPeakResidentLimitKiB);
}

// The golden splits: a message of 1,000 bytes is one part, one of 1,001
// two parts (1,000 and 1 bytes), one of 2,500 three.
TEST(DPlayParts, MessagesAreCutAsTheGoldenSplitsSay)
{
    for (const GoldenCase& golden : LoadGoldenCases()) {
        if (golden.kind != "split")
            continue;
        SCOPED_TRACE(golden.name);
        std::vector<std::uint8_t> message;
        for (const GoldenRecord& record : golden.records)
            message.insert(message.end(), record.data.begin(), record.data.end());
        ASSERT_EQ(message.size(), golden.Number("size"));
        dpnet::MessageJob job;
        job.SetData(message.data(), static_cast<std::uint32_t>(message.size()), true);
        ASSERT_EQ(job.totalParts, golden.records.size());
        std::vector<std::uint8_t> bytes(dpwire::kDatagramCapacity * 4);
        dpwire::Writer writer(bytes.data(), bytes.size());
        for (std::uint32_t index = 0; index < job.totalParts; ++index) {
            dpwire::Record record = golden.records[index].record;
            record.partIndex = index;
            record.totalParts = job.totalParts;
            record.data = {job.data + index * dpwire::kPartSize, job.PartSize(index)};
            dpwire::WriteRecord(writer, record);
        }
        bytes.resize(writer.Position());
        EXPECT_EQ(bytes, golden.bytes);
    }
}

} // namespace
