// DirectPlay 8 round trips over 127.0.0.1: a host and a client in this
// process, each with its network thread, play ping-pong with reliable
// sequential 64-byte messages, every reply sent from the receive handler;
// against them, in turns in the same run, the same ping-pong over two plain
// POSIX UDP sockets on two threads. Also the throughput of 10 MB sent as
// 3,000-byte reliable messages. Prints both mean round trips and the
// throughput, then dplay_rtt_vs_udp=<ratio> (ours / plain UDP per round
// trip).
#include "common/guids.h"
#include "dplay_test_support.h"
#include "dpnet/address.h"
#include "dpnet/peer.h"
#include "host/clock.h"
#include "kernel32/memory/heapImplementation.h"
#include "kernel32/memory/memoryVirtual.h"
#include "kernel32/process/kernel32.h"
#include "kernel32/threads/synchronisationPrimitives.h"
#include "kernel32/threads/threads.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kRoundTrips = 20000;
constexpr DWORD kMessageSize = 64;
constexpr int kRuns = 3;
constexpr DWORD kBulkSize = 3000;
constexpr std::uint64_t kBulkBytes = 10u << 20;
// A run that has not ended after this long has lost its way.
constexpr std::uint64_t kRunLimitNs = 120ull * 1000000000ull;

const GUID kBenchApplication = {0x5b3e7a90, 0x1f2d, 0x4c6e, {0x8a, 0x17, 0x90, 0x3c, 0x55, 0x21, 0xe4, 0x0b}};

std::uint64_t Now()
{
    return host::Clock::MonotonicNanoseconds();
}

// One side of the DirectPlay ping-pong, or the bulk receiver.
struct Side {
    DirectPlay8Peer* peer = nullptr;
    std::atomic<DPNID> other{0};
    std::atomic<int> received{0};
    std::atomic<std::uint64_t> bytes{0};
    // The host counts the round trips and stops at the limit; the client
    // only answers.
    bool counts = false;
    std::atomic<int> limit{0};
    std::atomic<bool> playing{false};
    BYTE message[kMessageSize] = {};
};

void Reply(Side& side)
{
    DPN_BUFFER_DESC buffer{kMessageSize, side.message};
    DPNHANDLE handle = 0;
    side.peer->SendTo(side.other, &buffer, 1, 0, nullptr, &handle, DPNSEND_GUARANTEED | DPNSEND_NOLOOPBACK);
}

HRESULT WINAPI Handler(void* context, DWORD id, void* message)
{
    Side& side = *static_cast<Side*>(context);
    if (id == DPN_MSGID_CREATE_PLAYER) {
        DPNID player = static_cast<DPNMSG_CREATE_PLAYER*>(message)->dpnidPlayer;
        if (static_cast<DPNMSG_CREATE_PLAYER*>(message)->pvPlayerContext == nullptr)
            side.other = player;
    }
    if (id != DPN_MSGID_RECEIVE)
        return S_OK;
    auto* receive = static_cast<DPNMSG_RECEIVE*>(message);
    side.bytes += receive->dwReceiveDataSize;
    int count = ++side.received;
    if (!side.playing)
        return S_OK;
    if (!side.counts || count < side.limit)
        Reply(side);
    return S_OK;
}

// A host and a client in session; false when they could not meet.
bool Meet(Side& host, Side& client)
{
    // The local player's context marks it, so the handler can tell the
    // other player from its own.
    void* own = &host;
    host.peer = DirectPlay8Peer_Create();
    client.peer = DirectPlay8Peer_Create();
    host.peer->Initialize(&host, Handler, 0);
    client.peer->Initialize(&client, Handler, 0);
    DPN_APPLICATION_DESC desc{};
    desc.dwSize = sizeof desc;
    desc.guidApplication = kBenchApplication;
    std::uint16_t port = 0;
    HRESULT hosted = DPNERR_INVALIDDEVICEADDRESS;
    for (int attempt = 0; attempt < 20 && hosted == DPNERR_INVALIDDEVICEADDRESS; ++attempt) {
        port = FreeUdpPort();
        IDirectPlay8AddressQIN* device = TestAddress(port, false);
        hosted = host.peer->Host(&desc, &device, 1, nullptr, nullptr, own, 0);
        device->Release();
    }
    if (hosted != S_OK)
        return false;
    IDirectPlay8AddressQIN* target = TestAddress(port, true);
    IDirectPlay8AddressQIN* device = TestAddress(0, false);
    HRESULT connected = client.peer->Connect(&desc, target, device, nullptr, nullptr, nullptr, 0, &client, nullptr,
                                             nullptr, DPNOP_SYNC);
    target->Release();
    device->Release();
    std::uint64_t start = Now();
    while (connected == S_OK && (!host.other || !client.other) && Now() - start < kRunLimitNs)
        usleep(1000);
    return connected == S_OK && host.other && client.other;
}

// Seconds for the DirectPlay ping-pong; negative when it did not finish.
double DirectPlayPingPong(Side& host, Side& client)
{
    host.received = 0;
    client.received = 0;
    host.counts = true;
    host.limit = kRoundTrips;
    host.playing = true;
    client.playing = true;
    std::uint64_t start = Now();
    Reply(host);
    while (host.received < kRoundTrips && Now() - start < kRunLimitNs)
        usleep(200);
    double seconds = double(Now() - start) / 1e9;
    host.playing = false;
    client.playing = false;
    return host.received >= kRoundTrips ? seconds : -1;
}

// Seconds for 10 MB from the client to the host in 3,000-byte messages.
double Throughput(Side& host, Side& client)
{
    static BYTE bulk[kBulkSize];
    host.bytes = 0;
    std::uint64_t total = 0;
    std::uint64_t start = Now();
    while (total < kBulkBytes) {
        DPN_BUFFER_DESC buffer{kBulkSize, bulk};
        DPNHANDLE handle = 0;
        client.peer->SendTo(client.other, &buffer, 1, 0, nullptr, &handle, DPNSEND_GUARANTEED | DPNSEND_NOLOOPBACK);
        total += kBulkSize;
    }
    while (host.bytes < total && Now() - start < kRunLimitNs)
        usleep(200);
    double seconds = double(Now() - start) / 1e9;
    return host.bytes >= total ? seconds : -1;
}

// Seconds for the same ping-pong over plain UDP sockets on two threads.
double PlainPingPong()
{
    int a = socket(AF_INET, SOCK_DGRAM, 0);
    int b = socket(AF_INET, SOCK_DGRAM, 0);
    timeval second{1, 0};
    setsockopt(a, SOL_SOCKET, SO_RCVTIMEO, &second, sizeof second);
    setsockopt(b, SOL_SOCKET, SO_RCVTIMEO, &second, sizeof second);
    sockaddr_in addressA{}, addressB{};
    addressA.sin_family = addressB.sin_family = AF_INET;
    addressA.sin_addr.s_addr = addressB.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addressA;
    bind(a, reinterpret_cast<sockaddr*>(&addressA), sizeof addressA);
    bind(b, reinterpret_cast<sockaddr*>(&addressB), sizeof addressB);
    getsockname(a, reinterpret_cast<sockaddr*>(&addressA), &length);
    getsockname(b, reinterpret_cast<sockaddr*>(&addressB), &length);
    std::thread echo([&] {
        char buffer[kMessageSize];
        for (int i = 0; i < kRoundTrips; ++i) {
            if (recv(b, buffer, sizeof buffer, 0) != kMessageSize)
                return;
            sendto(b, buffer, kMessageSize, 0, reinterpret_cast<sockaddr*>(&addressA), sizeof addressA);
        }
    });
    char buffer[kMessageSize] = {};
    int completed = 0;
    std::uint64_t start = Now();
    for (; completed < kRoundTrips; ++completed) {
        sendto(a, buffer, kMessageSize, 0, reinterpret_cast<sockaddr*>(&addressB), sizeof addressB);
        if (recv(a, buffer, sizeof buffer, 0) != kMessageSize)
            break;
    }
    double seconds = double(Now() - start) / 1e9;
    echo.join();
    close(a);
    close(b);
    return completed == kRoundTrips ? seconds : -1;
}

} // namespace

int main()
{
    if (!VirtualMemoryManager_Initialize() || !Heap_Create(HEAP_GROWABLE, 0, 0)) {
        std::fprintf(stderr, "dplay_bench: no memory managers\n");
        return 1;
    }
    Synchronisation_Initialize();
    InitKernel32();

    Side host, client;
    if (!Meet(host, client)) {
        std::fprintf(stderr, "dplay_bench: the two peers did not meet\n");
        return 1;
    }
    // In turns, so that a busy spell of the machine falls on both alike;
    // the best of each counts.
    double ours = 1e30, plain = 1e30;
    for (int run = 0; run < kRuns; ++run) {
        double dplay = DirectPlayPingPong(host, client);
        double udp = PlainPingPong();
        if (dplay < 0 || udp < 0) {
            std::fprintf(stderr, "dplay_bench: a ping-pong did not finish\n");
            return 1;
        }
        ours = std::min(ours, dplay);
        plain = std::min(plain, udp);
    }
    double bulk = Throughput(host, client);
    host.peer->Close(0);
    client.peer->Close(0);
    host.peer->Release();
    client.peer->Release();

    double oursMicros = ours / kRoundTrips * 1e6;
    double plainMicros = plain / kRoundTrips * 1e6;
    std::printf("DirectPlay 8 ping-pong: %d round trips of %u-byte reliable sequential messages, mean %.1f us\n",
                kRoundTrips, kMessageSize, oursMicros);
    std::printf("plain UDP ping-pong on two threads: mean %.1f us\n", plainMicros);
    if (bulk > 0)
        std::printf("DirectPlay 8 throughput: 10 MB in %u-byte reliable messages in %.3f s, %.1f MB/s\n", kBulkSize,
                    bulk, double(kBulkBytes) / (1 << 20) / bulk);
    else
        std::printf("DirectPlay 8 throughput: 10 MB did not arrive\n");
    std::printf("dplay_rtt_vs_udp=%.2f\n", plainMicros > 0 ? oursMicros / plainMicros : 0.0);
    return 0;
}
