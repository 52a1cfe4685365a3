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

// A peer whose handler allocates nothing: its own player's copies of its
// sends reach it on the sending thread, inside the failures under test.
// It keeps every buffer marked 'K', 'O' or 'I', and on an 'O' sends the
// `nested` message to everyone from inside the handler.
struct Quiet {
    DirectPlay8Peer* peer = nullptr;
    const DPN_BUFFER_DESC* nested = nullptr;
    std::atomic<int> players{0};
    std::atomic<int> connects{0};
    std::atomic<int> terminations{0};
    std::atomic<int> outers{0};
    std::atomic<int> inners{0};
    std::atomic<int> others{0};
    std::atomic<HRESULT> nestedSend{S_FALSE};
    std::atomic<int> keptCount{0};
    DPNHANDLE kept[64]{};
};

HRESULT WINAPI QuietHandler(void* context, DWORD id, void* message)
{
    auto* quiet = static_cast<Quiet*>(context);
    switch (id) {
    case DPN_MSGID_CREATE_PLAYER: ++quiet->players; return S_OK;
    case DPN_MSGID_DESTROY_PLAYER: --quiet->players; return S_OK;
    case DPN_MSGID_CONNECT_COMPLETE: ++quiet->connects; return S_OK;
    case DPN_MSGID_TERMINATE_SESSION: ++quiet->terminations; return S_OK;
    case DPN_MSGID_RECEIVE: break;
    default: return S_OK;
    }
    const auto* receive = static_cast<const DPNMSG_RECEIVE*>(message);
    switch (receive->pReceiveData[0]) {
    case 'O':
        ++quiet->outers;
        if (quiet->nested) {
            DPNHANDLE handle = 0;
            quiet->nestedSend = quiet->peer->SendTo(0, quiet->nested, 1, 0, nullptr, &handle, DPNSEND_GUARANTEED);
        }
        break;
    case 'I': ++quiet->inners; break;
    case 'K': break;
    default: ++quiet->others; return S_OK;
    }
    quiet->kept[quiet->keptCount++] = receive->hBufferHandle;
    return DPNSUCCESS_PENDING;
}

struct CloseAndRelease {
    void operator()(DirectPlay8Peer* peer) const
    {
        peer->Close(0);
        peer->Release();
    }
};
using PeerPointer = std::unique_ptr<DirectPlay8Peer, CloseAndRelease>;

PeerPointer QuietPeer(Quiet* quiet)
{
    PeerPointer peer(DirectPlay8Peer_Create());
    if (peer && peer->Initialize(quiet, QuietHandler, 0) != S_OK)
        peer.reset();
    quiet->peer = peer.get();
    return peer;
}

DPN_APPLICATION_DESC TestDescription()
{
    DPN_APPLICATION_DESC desc{};
    desc.dwSize = sizeof desc;
    desc.guidApplication = kTestApplication;
    return desc;
}

// A quiet peer in the session of the host on `port`, its players known.
PeerPointer JoinQuietly(Quiet* quiet, std::uint16_t port)
{
    PeerPointer peer = QuietPeer(quiet);
    if (!peer)
        return peer;
    DPN_APPLICATION_DESC desc = TestDescription();
    IDirectPlay8AddressQIN* host = TestAddress(port);
    IDirectPlay8AddressQIN* device = TestAddress(0, false);
    HRESULT result =
        peer->Connect(&desc, host, device, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, DPNOP_SYNC);
    host->Release();
    device->Release();
    if (result != S_OK || !WaitUntil([&] { return quiet->players == 2; }))
        peer.reset();
    return peer;
}

// A quiet peer hosting a session; its port in `port`.
PeerPointer HostQuietly(Quiet* quiet, std::uint16_t* port)
{
    PeerPointer peer = QuietPeer(quiet);
    DPN_APPLICATION_DESC desc = TestDescription();
    desc.dwMaxPlayers = 8;
    HRESULT result = E_FAIL;
    for (int attempt = 0; peer && attempt < 20 && result != S_OK; ++attempt) {
        *port = FreeUdpPort();
        IDirectPlay8AddressQIN* device = TestAddress(*port, false);
        result = peer->Host(&desc, &device, 1, nullptr, nullptr, nullptr, 0);
        device->Release();
    }
    if (result != S_OK)
        peer.reset();
    return peer;
}

int MarkedReceived(TestPeer& peer, std::uint8_t mark)
{
    int count = 0;
    for (const auto& bytes : peer.Received())
        count += !bytes.empty() && bytes[0] == mark;
    return count;
}

// The game's handler sends to everyone from inside the delivery of its own
// send and keeps both buffers, with the kept list one place short of full
// and a failure at every point where the outer send asks for memory: no
// exception leaves either send, each is refused whole or reaches everyone,
// and every buffer the game kept is the runtime's to take back, once.
TEST_F(DPlayMemory, BuffersKeptInsideTheGamesOwnSendsAreKeptShortOfMemoryAnywhere)
{
    User32_Install();
    TestPeer host;
    ASSERT_EQ(host.Host(), S_OK);
    Quiet quiet;
    PeerPointer sender = JoinQuietly(&quiet, host.Port());
    ASSERT_TRUE(sender);
    const BYTE keep[] = {'K'}, outer[] = {'O', 1}, inner[] = {'I', 2}, last[] = {'E', 3};
    DPN_BUFFER_DESC keepBuffer{1, const_cast<BYTE*>(keep)};
    DPN_BUFFER_DESC outerBuffer{2, const_cast<BYTE*>(outer)};
    DPN_BUFFER_DESC innerBuffer{2, const_cast<BYTE*>(inner)};
    DPN_BUFFER_DESC lastBuffer{2, const_cast<BYTE*>(last)};
    quiet.nested = &innerBuffer;
    // The list's first room is four places: three kept leave one, which
    // the nested send's buffer takes.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(sender->SendTo(0, &keepBuffer, 1, 0, nullptr, nullptr, DPNSEND_GUARANTEED | DPNOP_SYNC), S_OK);
    ASSERT_EQ(quiet.keptCount, 3);

    int refused = 0, nestedRefused = 0, sent = 0, nestedSent = 0;
    for (std::size_t nth = 1;; ++nth) {
        const int keptBefore = quiet.keptCount, outersBefore = quiet.outers, innersBefore = quiet.inners;
        quiet.nestedSend = S_FALSE;
        HRESULT result = E_FAIL;
        bool escaped = false, failed;
        {
            FailingRequest failing(nth);
            try {
                DPNHANDLE handle = 0;
                result = sender->SendTo(0, &outerBuffer, 1, 0, nullptr, &handle, DPNSEND_GUARANTEED);
            } catch (...) {
                escaped = true;
            }
            failed = failing.Failed();
        }
        ASSERT_FALSE(escaped) << "an exception left the send when request " << nth << " failed";
        if (result == DPNERR_OUTOFMEMORY) {
            ++refused;
            EXPECT_EQ(quiet.outers, outersBefore) << nth << ": the sender had its own copy of a refused send";
            EXPECT_EQ(quiet.keptCount, keptBefore) << nth;
        } else {
            ASSERT_EQ(result, DPNSUCCESS_PENDING) << nth;
            ++sent;
            EXPECT_EQ(quiet.outers, outersBefore + 1) << nth;
            if (quiet.nestedSend == DPNERR_OUTOFMEMORY) {
                ++nestedRefused;
                EXPECT_EQ(quiet.inners, innersBefore) << nth << ": the sender had its own copy of a refused send";
                EXPECT_EQ(quiet.keptCount, keptBefore + 1) << nth;
            } else {
                EXPECT_EQ(quiet.nestedSend, DPNSUCCESS_PENDING) << nth;
                ++nestedSent;
                EXPECT_EQ(quiet.inners, innersBefore + 1) << nth;
                EXPECT_EQ(quiet.keptCount, keptBefore + 2) << nth;
            }
        }
        for (int i = keptBefore; i < quiet.keptCount; ++i) {
            EXPECT_EQ(sender->ReturnBuffer(quiet.kept[i], 0), S_OK) << nth << ": a kept buffer was not kept";
            EXPECT_EQ(sender->ReturnBuffer(quiet.kept[i], 0), DPNERR_INVALIDHANDLE) << nth;
        }
        quiet.keptCount = keptBefore;
        if (!failed)
            break;
    }
    EXPECT_GT(refused, 0);
    EXPECT_GT(nestedRefused, 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(sender->ReturnBuffer(quiet.kept[i], 0), S_OK);

    // In order after them: once the host has the last, it has every copy
    // it will ever get of the others.
    ASSERT_EQ(sender->SendTo(0, &lastBuffer, 1, 0, nullptr, nullptr, DPNSEND_GUARANTEED | DPNOP_SYNC), S_OK);
    ASSERT_TRUE(host.WaitFor([&] { return MarkedReceived(host, 'E') == 1; }));
    EXPECT_EQ(MarkedReceived(host, 'O'), sent);
    EXPECT_EQ(MarkedReceived(host, 'I'), nestedSent);
}

// The game's heap refuses each block a send to everyone asks it for in
// turn: until the send succeeds it is refused with DPNERR_OUTOFMEMORY and
// the sender's own player has nothing; the send that succeeds reaches it.
TEST_F(DPlayMemory, ASendTheGamesHeapRefusesAnywhereReachesNobody)
{
    User32_Install();
    TestPeer host;
    ASSERT_EQ(host.Host(), S_OK);
    Quiet quiet;
    PeerPointer sender = JoinQuietly(&quiet, host.Port());
    ASSERT_TRUE(sender);
    const BYTE plain[] = {'P', 1, 2, 3};
    DPN_BUFFER_DESC buffer{sizeof plain, const_cast<BYTE*>(plain)};
    const struct {
        const char* name;
        DWORD flags;
        HRESULT sent;
    } cases[] = {
        {"asynchronous", DPNSEND_GUARANTEED, DPNSUCCESS_PENDING},
        {"synchronous", DPNSEND_GUARANTEED | DPNOP_SYNC, S_OK},
    };
    for (const auto& c : cases) {
        int refused = 0;
        for (std::size_t nth = 1;; ++nth) {
            const int before = quiet.others;
            DPNHANDLE handle = 0;
            HRESULT result;
            bool failed;
            {
                FailingGameBlock failing(nth);
                result = sender->SendTo(0, &buffer, 1, 0, nullptr, (c.flags & DPNOP_SYNC) ? nullptr : &handle,
                                        c.flags);
                failed = failing.Failed();
            }
            if (result == DPNERR_OUTOFMEMORY) {
                ++refused;
                EXPECT_EQ(quiet.others, before) << c.name << ", block " << nth;
            } else {
                EXPECT_EQ(result, c.sent) << c.name << ", block " << nth;
                EXPECT_EQ(quiet.others, before + 1) << c.name << ", block " << nth << ": a send the call accepted "
                                                    << "did not reach the sender's own player";
            }
            if (!failed)
                break;
        }
        EXPECT_GT(refused, 0) << c.name;
    }
}

// Connects with the n-th request for memory refused (and, with
// Later::Refused, every one after it), for n = 1, 2, ... until a connect
// is not refused for memory. Stops at the first n whose connect let an
// exception out.
struct ConnectRefusals {
    HRESULT result = E_FAIL; // the last connect's answer
    std::size_t nth = 1; // the n of the last connect
    int refused = 0; // the connects answered DPNERR_OUTOFMEMORY
    bool escaped = false;
};

ConnectRefusals ConnectShortOfMemory(DirectPlay8Peer* peer, const DPN_APPLICATION_DESC& desc,
                                     IDirectPlay8AddressQIN* hostAddress, IDirectPlay8AddressQIN* device, DWORD flags,
                                     FailingRequest::Later later)
{
    ConnectRefusals refusals;
    for (;; ++refusals.nth) {
        DPNHANDLE handle = 0;
        bool failed;
        {
            FailingRequest failing(refusals.nth, later);
            try {
                refusals.result = peer->Connect(&desc, hostAddress, device, nullptr, nullptr, nullptr, 0, nullptr,
                                                nullptr, (flags & DPNOP_SYNC) ? nullptr : &handle, flags);
            } catch (...) {
                refusals.escaped = true;
            }
            failed = failing.Failed();
        }
        if (refusals.escaped || refusals.result != DPNERR_OUTOFMEMORY || !failed)
            return refusals;
        ++refusals.refused;
    }
}

// A connect with a failure at every point where it asks for memory, until
// it goes through: no exception leaves it, each refused one answers
// DPNERR_OUTOFMEMORY with nothing sent (the host's game is asked about one
// joining peer only), and a refused one leaves the peer free to connect.
TEST_F(DPlayMemory, AConnectShortOfMemoryAnywhereIsRefusedBeforeTheHostHearsOfIt)
{
    const struct {
        const char* name;
        DWORD flags;
        HRESULT accepted;
    } cases[] = {
        {"synchronous", DPNOP_SYNC, S_OK},
        {"asynchronous", 0, DPNSUCCESS_PENDING},
    };
    for (const auto& c : cases) {
        TestPeer host;
        ASSERT_EQ(host.Host(), S_OK);
        Quiet quiet;
        PeerPointer peer = QuietPeer(&quiet);
        ASSERT_TRUE(peer);
        DPN_APPLICATION_DESC desc = TestDescription();
        const char16_t password[] = u"open";
        desc.pwszPassword = const_cast<WCHAR*>(password);
        IDirectPlay8AddressQIN* hostAddress = TestAddress(host.Port());
        IDirectPlay8AddressQIN* device = TestAddress(0, false);
        ConnectRefusals refusals =
            ConnectShortOfMemory(peer.get(), desc, hostAddress, device, c.flags, FailingRequest::Later::Served);
        ASSERT_FALSE(refusals.escaped) << c.name << ": an exception left the connect when request " << refusals.nth
                                       << " failed";
        hostAddress->Release();
        device->Release();
        EXPECT_EQ(refusals.result, c.accepted) << c.name << ", request " << refusals.nth << " failing";
        EXPECT_GT(refusals.refused, 1) << c.name;
        ASSERT_TRUE(WaitUntil([&] { return quiet.players == 2; })) << c.name;
        EXPECT_EQ(quiet.connects, 1) << c.name;
        ASSERT_TRUE(host.WaitFor([&] { return host.players.size() == 2; })) << c.name;
        EXPECT_EQ(host.Count(DPN_MSGID_INDICATE_CONNECT), 1u) << c.name << ": a refused connect reached the host";
    }
}

// A connect with memory running out at every point of it and staying out,
// to a host whose endpoint reads longer in a log line than a string holds
// without asking for memory: what the connect does after the failure (its
// log lines included) asks for none either, so each refused one answers
// DPNERR_OUTOFMEMORY with no exception, until one goes out.
TEST_F(DPlayMemory, AConnectOutOfMemoryFromAnyPointOnIsRefusedWithItsLogLines)
{
    Quiet quiet;
    PeerPointer peer = QuietPeer(&quiet);
    ASSERT_TRUE(peer);
    DPN_APPLICATION_DESC desc = TestDescription();
    // A loopback address nobody answers at: the connect that goes out is
    // still pending when the peer closes.
    IDirectPlay8AddressQIN* hostAddress = TestAddressOf(u"127.255.255.254", FreeUdpPort());
    IDirectPlay8AddressQIN* device = TestAddress(0, false);
    ConnectRefusals refusals =
        ConnectShortOfMemory(peer.get(), desc, hostAddress, device, 0, FailingRequest::Later::Refused);
    ASSERT_FALSE(refusals.escaped) << "an exception left the connect when requests from " << refusals.nth
                                   << " on failed";
    hostAddress->Release();
    device->Release();
    EXPECT_EQ(refusals.result, DPNSUCCESS_PENDING) << "requests from " << refusals.nth << " on failing";
    EXPECT_GT(refusals.refused, 1);
}

// The host ends a player with a failure at every point where it asks for
// memory: no exception leaves DestroyPeer, each refused call answers
// DPNERR_OUTOFMEMORY with the player still there and nothing told to
// anyone, and the call that succeeds ends the player's session once.
TEST_F(DPlayMemory, ADestroyPeerShortOfMemoryAnywhereTellsNobody)
{
    User32_Install();
    Quiet quiet;
    std::uint16_t port = 0;
    PeerPointer host = HostQuietly(&quiet, &port);
    ASSERT_TRUE(host);
    TestPeer client;
    ASSERT_EQ(client.Connect(port), S_OK);
    ASSERT_TRUE(WaitUntil([&] { return quiet.players == 2; }));
    const char bye[] = "bye";

    int refused = 0;
    HRESULT result = E_FAIL;
    for (std::size_t nth = 1;; ++nth) {
        bool escaped = false, failed;
        {
            FailingRequest failing(nth);
            try {
                result = host->DestroyPeer(client.localId, bye, sizeof bye, 0);
            } catch (...) {
                escaped = true;
            }
            failed = failing.Failed();
        }
        ASSERT_FALSE(escaped) << "an exception left DestroyPeer when request " << nth << " failed";
        if (result != DPNERR_OUTOFMEMORY)
            break;
        ++refused;
        EXPECT_EQ(quiet.players, 2) << nth;
        // What the host sends next leaves after anything the refused call
        // left queued: once the player has it, it would have had that.
        const BYTE probe[] = {'S'};
        DPN_BUFFER_DESC buffer{1, const_cast<BYTE*>(probe)};
        ASSERT_EQ(host->SendTo(client.localId, &buffer, 1, 0, nullptr, nullptr, DPNSEND_GUARANTEED | DPNOP_SYNC),
                  S_OK);
        ASSERT_TRUE(client.WaitFor([&] { return client.Received().size() == std::size_t(refused); }));
        ASSERT_EQ(client.Count(DPN_MSGID_TERMINATE_SESSION), 0u)
            << "DestroyPeer refused at request " << nth << " ended the player's session";
        if (!failed)
            break;
    }
    EXPECT_EQ(result, S_OK);
    EXPECT_GT(refused, 1);
    EXPECT_EQ(quiet.players, 1);
    ASSERT_TRUE(client.WaitFor([&] { return client.Count(DPN_MSGID_TERMINATE_SESSION) == 1; }));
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
