/* Winsock sockets through the runtime, both ends in the program: UDP and
   TCP round trips, blocking and non-blocking connects, options with their
   Windows numbers, select beyond the host's 1,024-descriptor set, address
   lengths the game gets wrong, numbers that are no socket of the game's
   (any more), and a peer (a python3 server of the test) that closes mid-stream. */
#include "nettest.h"

/* Numbers the program never got are no sockets: the runtime's own
   descriptors (its log, its archive) must not be closed through them. */
static void NotSockets(void)
{
    int refused = 0;
    for (SOCKET n = 0; n <= 40; ++n)
        if (closesocket(n) == SOCKET_ERROR && WSAGetLastError() == WSAENOTSOCK)
            ++refused;
    CHECK_EQ(refused, 41, "closesocket-of-numbers-never-given");
    char byte = 0;
    CHECK(recv(3, &byte, 1, 0) == SOCKET_ERROR && WSAGetLastError() == WSAENOTSOCK, "recv-of-a-number-never-given");
    CHECK(send(4, "x", 1, 0) == SOCKET_ERROR && WSAGetLastError() == WSAENOTSOCK, "send-of-a-number-never-given");
}

static void UdpRoundTrip(void)
{
    SOCKET a = net_udp_bound(), b = net_udp_bound();
    CHECK(a != INVALID_SOCKET && b != INVALID_SOCKET, "udp-sockets");
    CHECK_EQ(net_send_to(a, "ping", 4, net_local_port(b)), 4, "udp-sendto");
    char buffer[16];
    struct sockaddr_in from;
    int fromLength = sizeof from;
    int got = recvfrom(b, buffer, sizeof buffer, 0, (struct sockaddr *)&from, &fromLength);
    CHECK(got == 4 && qintest_same_bytes(buffer, "ping", 4), "udp-recvfrom-bytes");
    CHECK(fromLength == sizeof from && from.sin_family == AF_INET && ntohs(from.sin_port) == net_local_port(a) &&
              from.sin_addr.s_addr == htonl(INADDR_LOOPBACK),
          "udp-recvfrom-sender");
    CHECK_EQ(net_send_to(b, "pong!", 5, ntohs(from.sin_port)), 5, "udp-reply");
    got = recv(a, buffer, sizeof buffer, 0);
    CHECK(got == 5 && qintest_same_bytes(buffer, "pong!", 5), "udp-reply-received");

    /* A datagram longer than the buffer fills it and says so. */
    net_send_to(a, "0123456789", 10, net_local_port(b));
    CHECK(recv(b, buffer, 4, 0) == SOCKET_ERROR && WSAGetLastError() == WSAEMSGSIZE &&
              qintest_same_bytes(buffer, "0123", 4),
          "udp-truncated-datagram");

    /* fromlen 8 is too small for an address: WSAEFAULT, and the bytes
       after the 8 stay as they were. */
    net_send_to(a, "guard", 5, net_local_port(b));
    BYTE raw[32];
    net_fill(raw, 0xAB, sizeof raw);
    fromLength = 8;
    CHECK(recvfrom(b, buffer, sizeof buffer, 0, (struct sockaddr *)raw, &fromLength) == SOCKET_ERROR &&
              WSAGetLastError() == WSAEFAULT,
          "recvfrom-fromlen-8-refused");
    int untouched = 1;
    for (int i = 0; i < 32; ++i)
        untouched = untouched && raw[i] == 0xAB;
    CHECK(untouched && fromLength == 8, "recvfrom-fromlen-8-writes-nothing");
    fromLength = sizeof from;
    CHECK_EQ(recvfrom(b, buffer, sizeof buffer, 0, (struct sockaddr *)&from, &fromLength), 5,
             "datagram-kept-after-refusal");

    /* Addresses the game gets wrong. */
    struct sockaddr_in to = net_loopback(net_local_port(b));
    CHECK(sendto(a, "x", 1, 0, (struct sockaddr *)&to, 8) == SOCKET_ERROR && WSAGetLastError() == WSAEFAULT,
          "sendto-address-too-short");
    CHECK(sendto(a, "x", 1, 0, (struct sockaddr *)&to, 65) == SOCKET_ERROR && WSAGetLastError() == WSAEFAULT,
          "sendto-address-too-long");
    int nameLength = 15;
    CHECK(getsockname(a, (struct sockaddr *)&from, &nameLength) == SOCKET_ERROR && WSAGetLastError() == WSAEFAULT,
          "getsockname-length-15");
    closesocket(a);
    closesocket(b);
}

static DWORD WINAPI SendSix(LPVOID server)
{
    return send((SOCKET)server, "abcdef", 6, 0) == 6;
}

/* A closed socket's number is no socket any more, right after it was in
   use on this thread; when a new socket gets the same number (a stream in
   place of a datagram socket) the calls act on the new one, also when this
   thread's calls since the close went only to the closed number (the
   stream's data comes from another thread). */
static void ClosedAndReusedNumbers(void)
{
    SOCKET old = net_udp_bound(), peer = net_udp_bound();
    SOCKET listener = net_listener();
    CHECK_EQ(net_send_to(old, "x", 1, net_local_port(peer)), 1, "reuse-old-socket-sends");
    closesocket(old);
    CHECK(net_send_to(old, "x", 1, net_local_port(peer)) == SOCKET_ERROR && WSAGetLastError() == WSAENOTSOCK,
          "sendto-after-closesocket");
    /* The host hands out the lowest free number: the closed one. */
    SOCKET client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    struct sockaddr_in address = net_loopback(net_local_port(listener));
    connect(client, (struct sockaddr *)&address, sizeof address);
    SOCKET server = accept(listener, NULL, NULL);
    HANDLE sender = CreateThread(NULL, 0, SendSix, (LPVOID)server, 0, NULL);
    DWORD sent = 0;
    CHECK(WaitForSingleObject(sender, 60000) == WAIT_OBJECT_0 && GetExitCodeThread(sender, &sent) && sent == 1,
          "reuse-stream-sent");
    CloseHandle(sender);
    char buffer[8];
    int got = net_recv_all(client, buffer, 2);
    got += got == 2 ? net_recv_all(client, buffer + 2, 4) : 0;
    CHECK(got == 6 && qintest_same_bytes(buffer, "abcdef", 6), "reused-number-reads-as-a-stream");
    closesocket(client);
    closesocket(server);
    closesocket(listener);
    closesocket(peer);
}

/* connect, accept and an echo over loopback, blocking. */
static void TcpEcho(void)
{
    SOCKET listener = net_listener();
    struct sockaddr_in address = net_loopback(net_local_port(listener));
    SOCKET client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    CHECK_EQ(connect(client, (struct sockaddr *)&address, sizeof address), 0, "tcp-connect");
    struct sockaddr_in peer;
    int peerLength = sizeof peer;
    SOCKET server = accept(listener, (struct sockaddr *)&peer, &peerLength);
    CHECK(server != INVALID_SOCKET && peerLength == sizeof peer && ntohs(peer.sin_port) == net_local_port(client),
          "tcp-accept-names-the-peer");
    CHECK_EQ(send(client, "hello, server", 13, 0), 13, "tcp-send");
    char buffer[32];
    int got = net_recv_all(server, buffer, 13);
    CHECK(got == 13 && qintest_same_bytes(buffer, "hello, server", 13), "tcp-received");
    /* A stream read into a buffer shorter than what waits takes what fits
       and leaves the rest for the next read. */
    CHECK_EQ(send(client, "0123456789", 10, 0), 10, "tcp-send-ten");
    char ten[16];
    int taken = net_recv_all(server, ten, 4);
    CHECK(taken == 4 && qintest_same_bytes(ten, "0123", 4), "tcp-short-read");
    taken += net_recv_all(server, ten + taken, 10 - taken);
    CHECK(taken == 10 && qintest_same_bytes(ten, "0123456789", 10), "tcp-short-read-keeps-the-rest");
    send(server, buffer, got, 0);
    got = recv(client, buffer, sizeof buffer, MSG_PEEK);
    CHECK(got > 0 && qintest_same_bytes(buffer, "hello", 5), "tcp-echo-peeked");
    u_long waiting = 0;
    CHECK(ioctlsocket(client, FIONREAD, &waiting) == 0 && waiting == 13, "fionread-counts-the-echo");
    shutdown(server, SD_SEND);
    got = 0;
    for (;;) {
        int part = recv(client, buffer + got, sizeof buffer - got, 0);
        if (part <= 0) {
            CHECK_EQ(part, 0, "tcp-end-of-stream");
            break;
        }
        got += part;
    }
    CHECK_EQ(got, 13, "tcp-echo-whole");
    int nameLength = sizeof peer;
    CHECK(getpeername(client, (struct sockaddr *)&peer, &nameLength) == 0 && ntohs(peer.sin_port) == ntohs(address.sin_port),
          "getpeername");
    closesocket(client);
    closesocket(server);

    /* Non-blocking: the connect would block, select says writable, and
       SO_ERROR is 0. */
    client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    u_long on = 1;
    CHECK_EQ(ioctlsocket(client, FIONBIO, &on), 0, "fionbio");
    int result = connect(client, (struct sockaddr *)&address, sizeof address);
    CHECK(result == 0 || WSAGetLastError() == WSAEWOULDBLOCK, "nonblocking-connect-would-block");
    fd_set writable;
    FD_ZERO(&writable);
    FD_SET(client, &writable);
    struct timeval wait = {10, 0};
    CHECK_EQ(select(0, NULL, &writable, NULL, &wait), 1, "select-writable-after-connect");
    CHECK(FD_ISSET(client, &writable), "select-names-the-socket");
    int error = -1, errorLength = sizeof error;
    CHECK(getsockopt(client, SOL_SOCKET, SO_ERROR, (char *)&error, &errorLength) == 0 && error == 0,
          "so-error-0-after-connect");
    server = accept(listener, NULL, NULL);
    ioctlsocket(server, FIONBIO, &on);
    char byte;
    CHECK(recv(server, &byte, 1, 0) == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK &&
              recv(client, &byte, 1, 0) == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK,
          "nonblocking-recv-would-block");
    closesocket(client);
    closesocket(server);
    closesocket(listener);

    /* To a port nothing listens on: SO_ERROR says refused (10061). */
    address = net_loopback(net_closed_port());
    client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ioctlsocket(client, FIONBIO, &on);
    connect(client, (struct sockaddr *)&address, sizeof address);
    fd_set failed;
    FD_ZERO(&writable);
    FD_SET(client, &writable);
    FD_ZERO(&failed);
    FD_SET(client, &failed);
    CHECK_EQ(select(0, NULL, &writable, &failed, &wait), 1, "select-after-refused-connect");
    CHECK(FD_ISSET(client, &failed) && !FD_ISSET(client, &writable), "refused-connect-in-except-set");
    errorLength = sizeof error;
    CHECK(getsockopt(client, SOL_SOCKET, SO_ERROR, (char *)&error, &errorLength) == 0 && error == WSAECONNREFUSED,
          "so-error-10061");
    closesocket(client);

    /* A blocking connect to it fails with the code itself. */
    client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    CHECK(connect(client, (struct sockaddr *)&address, sizeof address) == SOCKET_ERROR &&
              WSAGetLastError() == WSAECONNREFUSED,
          "blocking-connect-refused");
    closesocket(client);
}

/* Option numbers as Windows has them, in and out. */
static void Options(void)
{
    static const struct {
        const char *name;
        int level, option, value, expected;
    } cases[] = {
        {"so-reuseaddr", SOL_SOCKET, SO_REUSEADDR, 1, 1},
        {"so-broadcast", SOL_SOCKET, SO_BROADCAST, 1, 1},
        {"so-rcvtimeo-2500", SOL_SOCKET, SO_RCVTIMEO, 2500, 2500},
        {"so-sndtimeo-1000", SOL_SOCKET, SO_SNDTIMEO, 1000, 1000},
        {"so-rcvbuf", SOL_SOCKET, SO_RCVBUF, 65536, -1},
        {"ip-ttl", IPPROTO_IP, IP_TTL, 17, 17},
    };
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    for (unsigned i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        int value = cases[i].value;
        int ok = setsockopt(s, cases[i].level, cases[i].option, (const char *)&value, sizeof value) == 0;
        int read = -7, length = sizeof read;
        ok = ok && getsockopt(s, cases[i].level, cases[i].option, (char *)&read, &length) == 0 && length == 4;
        ok = ok && (cases[i].expected < 0 ? read > 0 : read == cases[i].expected);
        qintest_check(ok, cases[i].name, "set, then read back", (DWORD)read);
    }
    int type = 0, length = sizeof type;
    CHECK(getsockopt(s, SOL_SOCKET, SO_TYPE, (char *)&type, &length) == 0 && type == SOCK_DGRAM, "so-type");

    SOCKET stream = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    struct linger in = {1, 5}, out = {0, 0};
    length = sizeof out;
    CHECK(setsockopt(stream, SOL_SOCKET, SO_LINGER, (const char *)&in, sizeof in) == 0 &&
              getsockopt(stream, SOL_SOCKET, SO_LINGER, (char *)&out, &length) == 0 && length == 4 &&
              out.l_onoff == 1 && out.l_linger == 5,
          "so-linger-1-5");
    int noDelay = 1, readBack = 0;
    length = sizeof readBack;
    CHECK(setsockopt(stream, IPPROTO_TCP, TCP_NODELAY, (const char *)&noDelay, sizeof noDelay) == 0 &&
              getsockopt(stream, IPPROTO_TCP, TCP_NODELAY, (char *)&readBack, &length) == 0 && readBack != 0,
          "tcp-nodelay");

    /* A 4-byte buffer: nothing is written past it. */
    BYTE guarded[8];
    net_fill(guarded, 0xCD, sizeof guarded);
    length = 4;
    CHECK(getsockopt(s, SOL_SOCKET, SO_RCVTIMEO, (char *)guarded, &length) == 0 && length == 4 &&
              *(DWORD *)guarded == 2500 && guarded[4] == 0xCD && guarded[5] == 0xCD && guarded[6] == 0xCD &&
              guarded[7] == 0xCD,
          "getsockopt-4-bytes-and-guard");
    length = 2;
    CHECK(getsockopt(s, SOL_SOCKET, SO_RCVTIMEO, (char *)guarded, &length) == SOCKET_ERROR &&
              WSAGetLastError() == WSAEFAULT,
          "getsockopt-2-bytes-refused");
    CHECK(setsockopt(s, SOL_SOCKET, 0x7777, (const char *)&noDelay, 4) == SOCKET_ERROR &&
              WSAGetLastError() == WSAENOPROTOOPT,
          "unknown-option");

    /* FIONBIO on and off: a receive with nothing waiting blocks only in
       blocking mode (the time-out ends it). */
    SOCKET b = net_udp_bound();
    u_long on = 1, off = 0;
    char byte;
    CHECK(ioctlsocket(b, FIONBIO, &on) == 0 && recv(b, &byte, 1, 0) == SOCKET_ERROR &&
              WSAGetLastError() == WSAEWOULDBLOCK,
          "fionbio-on-would-block");
    int shortWait = 200;
    setsockopt(b, SOL_SOCKET, SO_RCVTIMEO, (const char *)&shortWait, sizeof shortWait);
    CHECK(ioctlsocket(b, FIONBIO, &off) == 0 && recv(b, &byte, 1, 0) == SOCKET_ERROR &&
              WSAGetLastError() == WSAETIMEDOUT,
          "fionbio-off-waits-for-the-timeout");
    CHECK(ioctlsocket(b, 0x12345678, &on) == SOCKET_ERROR && WSAGetLastError() == WSAEINVAL, "unknown-ioctl");
    closesocket(b);
    closesocket(stream);
    closesocket(s);
}

/* More sockets than the host's select set holds bits for: select runs on
   poll, so the last of 1,030 is reported readable. */
static void ManySockets(void)
{
    enum { COUNT = 1030 };
    static SOCKET sockets[COUNT];
    int made = 0;
    for (; made < COUNT; ++made) {
        sockets[made] = net_udp_bound();
        if (sockets[made] == INVALID_SOCKET)
            break;
    }
    CHECK_EQ(made, COUNT, "1030-udp-sockets");
    SOCKET last = sockets[made - 1];
    CHECK(last >= 1024, "last-socket-number-beyond-1024");
    SOCKET sender = net_udp_bound();
    net_send_to(sender, "late", 4, net_local_port(last));
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(sockets[0], &readable);
    FD_SET(last, &readable);
    struct timeval wait = {10, 0};
    CHECK(select(0, &readable, NULL, NULL, &wait) == 1 && readable.fd_count == 1 && readable.fd_array[0] == last,
          "select-reports-socket-beyond-1024");

    /* The same socket twice is reported once. */
    fd_set twice;
    twice.fd_count = 2;
    twice.fd_array[0] = last;
    twice.fd_array[1] = last;
    CHECK(select(0, &twice, NULL, NULL, &wait) == 1 && twice.fd_count == 1, "select-same-socket-twice");

    /* A set claiming 65 entries is refused. */
    static struct {
        u_int fd_count;
        SOCKET fd_array[65];
    } tooMany;
    tooMany.fd_count = 65;
    for (int i = 0; i < 65; ++i)
        tooMany.fd_array[i] = sockets[i];
    CHECK(select(0, (fd_set *)&tooMany, NULL, NULL, &wait) == SOCKET_ERROR && WSAGetLastError() == WSAEINVAL,
          "select-65-entries-refused");
    for (int i = 0; i < made; ++i)
        closesocket(sockets[i]);
    closesocket(sender);
}

/* A python3 peer reads a little and closes: sending on fails with
   WSAECONNRESET, and the process lives on (no SIGPIPE). */
static void PeerCloses(void)
{
    WORD port = net_server_port("closer");
    CHECK(port != 0, "closer-port");
    struct sockaddr_in address = net_loopback(port);
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    CHECK_EQ(connect(s, (struct sockaddr *)&address, sizeof address), 0, "closer-connect");
    static char block[4096];
    net_fill(block, 'z', sizeof block);
    int result = 0, error = 0;
    for (DWORD start = GetTickCount(); result != SOCKET_ERROR && qintest_within(start, 10000);) {
        result = send(s, block, sizeof block, 0);
        if (result == SOCKET_ERROR)
            error = WSAGetLastError();
        else
            Sleep(5);
    }
    CHECK(result == SOCKET_ERROR && error == WSAECONNRESET, "send-after-peer-close-is-connreset");
    CHECK_EQ(closesocket(s), 0, "closesocket-after-reset");
}

void entry(void)
{
    WSADATA data;
    CHECK_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0, "wsastartup");
    NotSockets();
    UdpRoundTrip();
    ClosedAndReusedNumbers();
    TcpEcho();
    Options();
    ManySockets();
    PeerCloses();
    WSACleanup();
    qintest_write("sockets: the process lives\n");
    qintest_finish();
}
