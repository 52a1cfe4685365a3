// UDP round trips over 127.0.0.1 to an echo thread: through the runtime's
// ws2_32 functions and with plain POSIX calls. Both sides run on a fresh
// emulated thread with its environment block, neither bound to a core, so
// that neither wins by where the scheduler puts it; they take turns round
// by round, the first side alternating, so a busy spell of a shared
// machine falls on both alike. A 1 s receive time-out ends a run on a lost
// datagram instead of hanging; such a round does not count. Prints each
// round's ratio with their spread, both sides' median rates, then
// winsock_udp_vs_posix=<median of the rounds' ratios> (Winsock round trips
// per second / POSIX's).
#include "host/clock.h"
#include "kernel32/memory/memoryVirtual.h"
#include "kernel32/process/kernel32.h"
#include "kernel32/threads/synchronisationPrimitives.h"
#include "kernel32/threads/threads.h"
#include "ws2_32/ws2_32.h"

#include "benchTiming.h"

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
#include <vector>

namespace {

constexpr int kDatagramSize = 64;
constexpr int kRoundTrips = 20000;
constexpr int kRounds = 9;

std::atomic<bool> gStop{false};
std::uint16_t gEchoPort = 0;

// Sends every datagram back to its sender until told to stop.
void Echo(int socket)
{
    char buffer[kDatagramSize];
    while (!gStop) {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        ssize_t got = recvfrom(socket, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (got >= 0)
            sendto(socket, buffer, static_cast<size_t>(got), 0, reinterpret_cast<sockaddr*>(&from), length);
    }
}

void SetReceiveTimeout(int socket)
{
    timeval second{1, 0};
    setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &second, sizeof second);
}

// Round trips completed, and the seconds they took.
struct Result {
    int completed = 0;
    double seconds = 0;
};

Result gResult;

DWORD WINAPI PosixLoop(LPVOID)
{
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    SetReceiveTimeout(s);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(gEchoPort);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    char buffer[kDatagramSize] = {};
    Result result;
    std::uint64_t start = host::Clock::MonotonicNanoseconds();
    for (; result.completed < kRoundTrips; ++result.completed) {
        sendto(s, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        sockaddr_in from{};
        socklen_t length = sizeof from;
        if (recvfrom(s, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length) != kDatagramSize)
            break;
    }
    result.seconds = double(host::Clock::MonotonicNanoseconds() - start) / 1e9;
    close(s);
    gResult = result;
    return 0;
}

DWORD WINAPI WinsockLoop(LPVOID)
{
    SOCKET s = Qin_socket(AF_INET_WIN, SOCK_DGRAM_WIN, IPPROTO_UDP_WIN);
    DWORD timeout = 1000;
    Qin_setsockopt(s, SOL_SOCKET_WIN, SO_RCVTIMEO_WIN, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    SOCKADDR_IN_WIN to{};
    to.sin_family = AF_INET_WIN;
    to.sin_port = Qin_htons(gEchoPort);
    to.sin_addr = Qin_htonl(0x7F000001);
    char buffer[kDatagramSize] = {};
    Result result;
    std::uint64_t start = host::Clock::MonotonicNanoseconds();
    for (; result.completed < kRoundTrips; ++result.completed) {
        Qin_sendto(s, buffer, sizeof buffer, 0, reinterpret_cast<const SOCKADDR_WIN*>(&to), sizeof to);
        SOCKADDR_IN_WIN from{};
        int length = sizeof from;
        if (Qin_recvfrom(s, buffer, sizeof buffer, 0, reinterpret_cast<SOCKADDR_WIN*>(&from), &length) !=
            kDatagramSize)
            break;
    }
    result.seconds = double(host::Clock::MonotonicNanoseconds() - start) / 1e9;
    Qin_closesocket(s);
    gResult = result;
    return 0;
}

// Runs one side's loop on a thread of its own.
Result RunOnThread(LPTHREAD_START_ROUTINE loop)
{
    gResult = {};
    HANDLE thread = Qin_CreateThread(nullptr, 0, loop, nullptr, 0, nullptr);
    Qin_WaitForSingleObject(thread, INFINITE);
    Synchronisation_CloseHandle(thread);
    return gResult;
}

double Rate(const Result& result)
{
    return result.seconds > 0 ? result.completed / result.seconds : 0;
}

} // namespace

int main()
{
    VirtualMemoryManager_Initialize();
    Synchronisation_Initialize();
    InitKernel32();

    int echo = socket(AF_INET, SOCK_DGRAM, 0);
    SetReceiveTimeout(echo);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(echo, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(echo, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::printf("udp_bench: no loopback socket\n");
        return 1;
    }
    gEchoPort = ntohs(address.sin_port);
    std::thread echoThread(Echo, echo);

    // A run of each first, not counted.
    RunOnThread(WinsockLoop);
    RunOnThread(PosixLoop);
    std::vector<double> ratios, winsock, posix;
    int lost = 0;
    for (int round = 0; round < kRounds; ++round) {
        Result ours, theirs;
        if (round % 2 == 0) {
            ours = RunOnThread(WinsockLoop);
            theirs = RunOnThread(PosixLoop);
        } else {
            theirs = RunOnThread(PosixLoop);
            ours = RunOnThread(WinsockLoop);
        }
        if (ours.completed < kRoundTrips || theirs.completed < kRoundTrips || Rate(theirs) <= 0) {
            ++lost;
            continue;
        }
        winsock.push_back(Rate(ours));
        posix.push_back(Rate(theirs));
        ratios.push_back(Rate(ours) / Rate(theirs));
    }
    gStop = true;
    echoThread.join();
    close(echo);

    if (lost)
        std::printf("%d of %d rounds ended on a lost datagram and do not count\n", lost, kRounds);
    if (ratios.empty()) {
        std::printf("udp_bench: no round completed\n");
        return 1;
    }
    std::printf("Winsock sendto/recvfrom: %.0f round trips per second (%d of %d bytes a round)\n", Median(winsock),
                kRoundTrips, kDatagramSize);
    std::printf("POSIX sendto/recvfrom: %.0f round trips per second (medians of %zu rounds)\n", Median(posix),
                ratios.size());
    double ratio = PrintRounds("winsock_udp_vs_posix", ratios);
    std::printf("winsock_udp_vs_posix=%.2f\n", ratio);
    return 0;
}
