/* Scatter, gather and overlapped transfers: a WSARecvFrom with a datagram
   queued completes at once, one without waits (pending, not completed,
   its event signalled when the datagram comes, empty datagrams too), one
   receive at a time, an idle pending receive costs no processor time, and
   closesocket ends a pending receive with WSA_OPERATION_ABORTED at once.
   WSASendTo gathers its buffers into one datagram; a pending receive of a
   stream takes what fits and leaves the rest. */
#include "nettest.h"

static ULONGLONG ProcessorTime(void)
{
    FILETIME creation, exit, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &creation, &exit, &kernel, &user))
        return 0;
    return ((ULONGLONG)kernel.dwHighDateTime << 32 | kernel.dwLowDateTime) +
           ((ULONGLONG)user.dwHighDateTime << 32 | user.dwLowDateTime);
}

/* Processor time the process uses while this thread sleeps a second. */
static ULONGLONG IdleSecond(void)
{
    ULONGLONG before = ProcessorTime();
    Sleep(1000);
    return ProcessorTime() - before;
}

/* A pending receive costs no processor time: seconds with one pending and
   seconds without, in turns, and the pending ones cost at most 5% of a
   processor more. The process's own idle cost (the main loop polls its
   event queue under a display-less video driver) is in both and varies
   with the machine's load, which the turns even out. */
static void IdleWhilePending(void)
{
    enum { ROUNDS = 3 };
    SOCKET s = net_udp_bound(), sender = net_udp_bound();
    char buffer[16];
    WSABUF piece = {sizeof buffer, buffer};
    DWORD received, flags = 0, transferred;
    WSAOVERLAPPED overlapped;
    net_fill(&overlapped, 0, sizeof overlapped);
    overlapped.hEvent = WSACreateEvent();
    ULONGLONG idle = 0, pending = 0;
    int completed = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        idle += IdleSecond();
        if (WSARecvFrom(s, &piece, 1, &received, &flags, NULL, NULL, &overlapped, NULL) != SOCKET_ERROR ||
            WSAGetLastError() != WSA_IO_PENDING)
            break;
        pending += IdleSecond();
        net_send_to(sender, "wake", 4, net_local_port(s));
        completed += WSAGetOverlappedResult(s, &overlapped, &transferred, TRUE, &flags) && transferred == 4;
    }
    CHECK_EQ(completed, ROUNDS, "pending-rounds-completed");
    /* 100 ns units: 5% of a processor over the pending seconds. */
    qintest_check(pending < idle + ROUNDS * 500000ull, "pending-receive-costs-under-5-percent",
                  "extra processor time while pending, in 100 ns units", (DWORD)(pending - idle));
    closesocket(s);
    closesocket(sender);
    WSACloseEvent(overlapped.hEvent);
}

static void QueuedAndPending(void)
{
    SOCKET s = net_udp_bound(), sender = net_udp_bound();
    char buffer[64];
    WSABUF piece = {sizeof buffer, buffer};
    DWORD received = 0, flags = 0;
    struct sockaddr_in from;
    int fromLength = sizeof from;
    WSAOVERLAPPED overlapped;
    net_fill(&overlapped, 0, sizeof overlapped);
    overlapped.hEvent = WSACreateEvent();

    net_send_to(sender, "queued", 6, net_local_port(s));
    Sleep(50);
    int result = WSARecvFrom(s, &piece, 1, &received, &flags, (struct sockaddr *)&from, &fromLength, &overlapped, NULL);
    CHECK(result == 0 && received == 6 && qintest_same_bytes(buffer, "queued", 6), "queued-datagram-completes-at-once");
    CHECK(HasOverlappedIoCompleted(&overlapped) && overlapped.InternalHigh == 6 &&
              WaitForSingleObject(overlapped.hEvent, 0) == WAIT_OBJECT_0,
          "at-once-completion-signalled");
    CHECK(fromLength == sizeof from && ntohs(from.sin_port) == net_local_port(sender), "at-once-sender");

    /* Nothing queued: pending until a datagram comes. */
    fromLength = sizeof from;
    result = WSARecvFrom(s, &piece, 1, &received, &flags, (struct sockaddr *)&from, &fromLength, &overlapped, NULL);
    CHECK(result == SOCKET_ERROR && WSAGetLastError() == WSA_IO_PENDING, "empty-socket-pending");
    CHECK(!HasOverlappedIoCompleted(&overlapped) && WaitForSingleObject(overlapped.hEvent, 0) == WAIT_TIMEOUT,
          "pending-not-completed");
    DWORD transferred = 99;
    CHECK(!WSAGetOverlappedResult(s, &overlapped, &transferred, FALSE, &flags) &&
              WSAGetLastError() == WSA_IO_INCOMPLETE,
          "result-while-pending-incomplete");
    WSAOVERLAPPED second;
    net_fill(&second, 0, sizeof second);
    CHECK(WSARecvFrom(s, &piece, 1, &received, &flags, NULL, NULL, &second, NULL) == SOCKET_ERROR &&
              WSAGetLastError() == WSAEINPROGRESS,
          "second-receive-in-progress");

    net_send_to(sender, "late", 4, net_local_port(s));
    CHECK_EQ(WaitForSingleObject(overlapped.hEvent, 10000), WAIT_OBJECT_0, "event-signalled-on-arrival");
    CHECK(WSAGetOverlappedResult(s, &overlapped, &transferred, FALSE, &flags) && transferred == 4 && flags == 0 &&
              qintest_same_bytes(buffer, "late", 4),
          "overlapped-result-bytes");
    CHECK(WSAGetOverlappedResult(s, &overlapped, &transferred, TRUE, &flags) && transferred == 4,
          "overlapped-result-again");
    CHECK(fromLength == sizeof from && ntohs(from.sin_port) == net_local_port(sender), "completion-wrote-sender");

    /* An empty datagram completes with 0 bytes, not a failure. */
    WSAResetEvent(overlapped.hEvent);
    result = WSARecvFrom(s, &piece, 1, &received, &flags, NULL, NULL, &overlapped, NULL);
    CHECK(result == SOCKET_ERROR && WSAGetLastError() == WSA_IO_PENDING, "pending-for-empty-datagram");
    net_send_to(sender, "", 0, net_local_port(s));
    transferred = 99;
    CHECK(WSAGetOverlappedResult(s, &overlapped, &transferred, TRUE, &flags) && transferred == 0,
          "empty-datagram-0-bytes");

    /* closesocket with a receive pending: back at once, and the receive
       completes with WSA_OPERATION_ABORTED. */
    WSAResetEvent(overlapped.hEvent);
    result = WSARecvFrom(s, &piece, 1, &received, &flags, NULL, NULL, &overlapped, NULL);
    CHECK(result == SOCKET_ERROR && WSAGetLastError() == WSA_IO_PENDING, "pending-before-close");
    DWORD start = GetTickCount();
    CHECK_EQ(closesocket(s), 0, "closesocket-with-receive-pending");
    DWORD elapsed = GetTickCount() - start;
    qintest_check(elapsed < 1000, "closesocket-returns-at-once", "elapsed ms", elapsed);
    CHECK(overlapped.Internal == WSA_OPERATION_ABORTED && WaitForSingleObject(overlapped.hEvent, 0) == WAIT_OBJECT_0,
          "pending-receive-aborted-995");

    /* Calls outside what is supported or sound. */
    s = net_udp_bound();
    CHECK(WSARecvFrom(s, &piece, 1, &received, &flags, NULL, NULL, &overlapped,
                      (LPWSAOVERLAPPED_COMPLETION_ROUTINE)1) == SOCKET_ERROR &&
              WSAGetLastError() == WSAEOPNOTSUPP,
          "completion-routine-refused");
    fromLength = 8;
    CHECK(WSARecvFrom(s, &piece, 1, &received, &flags, (struct sockaddr *)&from, &fromLength, &overlapped, NULL) ==
                  SOCKET_ERROR &&
              WSAGetLastError() == WSAEFAULT,
          "address-buffer-too-small");
    CHECK(WSARecvFrom(s, &piece, 0, &received, &flags, NULL, NULL, NULL, NULL) == SOCKET_ERROR &&
              WSAGetLastError() == WSAEINVAL,
          "no-buffers");
    CHECK(WSARecvFrom(s, NULL, 1, &received, &flags, NULL, NULL, NULL, NULL) == SOCKET_ERROR &&
              WSAGetLastError() == WSAEFAULT,
          "null-buffers");
    CHECK(WSARecvFrom(s, &piece, 1, NULL, &flags, NULL, NULL, NULL, NULL) == SOCKET_ERROR &&
              WSAGetLastError() == WSAEFAULT,
          "no-byte-count-pointer");
    closesocket(s);
    closesocket(sender);
    WSACloseEvent(overlapped.hEvent);
}

static void GatherAndScatter(void)
{
    SOCKET s = net_udp_bound(), receiver = net_udp_bound();
    char ten[10] = "0123456789", twenty[20] = "abcdefghijklmnopqrst", five[5] = "VWXYZ";
    WSABUF pieces[3] = {{10, ten}, {20, twenty}, {5, five}};
    struct sockaddr_in to = net_loopback(net_local_port(receiver));
    DWORD sent = 0;
    WSAOVERLAPPED overlapped;
    net_fill(&overlapped, 0, sizeof overlapped);
    overlapped.hEvent = WSACreateEvent();
    CHECK(WSASendTo(s, pieces, 3, &sent, 0, (struct sockaddr *)&to, sizeof to, &overlapped, NULL) == 0 && sent == 35,
          "wsasendto-three-buffers");
    CHECK(overlapped.Internal == 0 && overlapped.InternalHigh == 35 &&
              WaitForSingleObject(overlapped.hEvent, 0) == WAIT_OBJECT_0,
          "wsasendto-completes-its-overlapped");
    char whole[64];
    CHECK(recv(receiver, whole, sizeof whole, 0) == 35 && qintest_same_bytes(whole, ten, 10) &&
              qintest_same_bytes(whole + 10, twenty, 20) && qintest_same_bytes(whole + 30, five, 5),
          "one-35-byte-datagram");

    /* WSASend and WSARecv over a stream, several buffers each way. */
    SOCKET listener = net_listener();
    struct sockaddr_in address = net_loopback(net_local_port(listener));
    SOCKET client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    connect(client, (struct sockaddr *)&address, sizeof address);
    SOCKET server = accept(listener, NULL, NULL);
    CHECK(WSASend(client, pieces, 3, &sent, 0, NULL, NULL) == 0 && sent == 35, "wsasend-three-buffers");
    char first[15], rest[20];
    WSABUF into[2] = {{15, first}, {20, rest}};
    DWORD received = 0, total = 0, flags = 0;
    while (total < 35) {
        into[0].buf = total < 15 ? first + total : first + 15;
        into[0].len = total < 15 ? 15 - total : 0;
        into[1].buf = total < 15 ? rest : rest + (total - 15);
        into[1].len = total < 15 ? 20 : 20 - (total - 15);
        if (WSARecv(server, into, 2, &received, &flags, NULL, NULL) != 0 || received == 0)
            break;
        total += received;
    }
    CHECK(total == 35 && qintest_same_bytes(first, "0123456789abcde", 15) &&
              qintest_same_bytes(rest, "fghijklmnopqrstVWXYZ", 20),
          "wsarecv-scatters");

    /* A pending receive of a stream into a buffer shorter than what comes
       takes what fits; the rest stays for the next read. */
    char four[4];
    WSABUF short_piece = {sizeof four, four};
    WSAOVERLAPPED stream;
    net_fill(&stream, 0, sizeof stream);
    stream.hEvent = WSACreateEvent();
    flags = 0;
    CHECK(WSARecv(server, &short_piece, 1, &received, &flags, &stream, NULL) == SOCKET_ERROR &&
              WSAGetLastError() == WSA_IO_PENDING,
          "stream-receive-pending");
    CHECK_EQ(send(client, "0123456789", 10, 0), 10, "stream-send-ten");
    DWORD transferred = 0;
    CHECK(WSAGetOverlappedResult(server, &stream, &transferred, TRUE, &flags) && transferred == 4 &&
              qintest_same_bytes(four, "0123", 4),
          "stream-pending-receive-takes-what-fits");
    CHECK(net_recv_all(server, whole, 6) == 6 && qintest_same_bytes(whole, "456789", 6),
          "stream-rest-kept-for-the-next-read");
    WSACloseEvent(stream.hEvent);
    closesocket(client);
    closesocket(server);
    closesocket(listener);
    closesocket(s);
    closesocket(receiver);
    WSACloseEvent(overlapped.hEvent);
}

void entry(void)
{
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    QueuedAndPending();
    IdleWhilePending();
    GatherAndScatter();
    qintest_finish();
}
