/* What the network programs share: byte helpers without a C runtime, the
   ports of the servers the test started (netdata\ports.ini, packed beside
   the program), and loopback addresses. */
#ifndef NETTEST_H
#define NETTEST_H

#include <winsock2.h>
#include <ws2tcpip.h>

#include "qintest.h"

/* Plain loops, kept as loops (not turned into memset or memcpy calls). */
static void net_fill(void *to, BYTE value, DWORD size)
{
    volatile BYTE *out = to;
    for (DWORD i = 0; i < size; ++i)
        out[i] = value;
}

__attribute__((unused)) static void net_copy(void *to, const void *from, DWORD size)
{
    volatile BYTE *out = to;
    const BYTE *in = from;
    for (DWORD i = 0; i < size; ++i)
        out[i] = in[i];
}

/* The port of a server the test started, by its name; 0 when none. */
__attribute__((unused)) static WORD net_server_port(const char *name)
{
    return (WORD)GetPrivateProfileIntA("ports", name, 0, "netdata\\ports.ini");
}

static struct sockaddr_in net_loopback(WORD port)
{
    struct sockaddr_in address;
    net_fill(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

/* The port a bound socket got. */
__attribute__((unused)) static WORD net_local_port(SOCKET s)
{
    struct sockaddr_in address;
    int length = sizeof address;
    if (getsockname(s, (struct sockaddr *)&address, &length) != 0)
        return 0;
    return ntohs(address.sin_port);
}

/* A UDP socket bound to a free loopback port. */
__attribute__((unused)) static SOCKET net_udp_bound(void)
{
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    struct sockaddr_in address = net_loopback(0);
    if (s != INVALID_SOCKET && bind(s, (struct sockaddr *)&address, sizeof address) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

/* A listening TCP socket on a free loopback port. */
__attribute__((unused)) static SOCKET net_listener(void)
{
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    struct sockaddr_in address = net_loopback(0);
    if (s != INVALID_SOCKET &&
        (bind(s, (struct sockaddr *)&address, sizeof address) != 0 || listen(s, 8) != 0)) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

/* A port nothing listens on: one that was bound and closed again. */
__attribute__((unused)) static WORD net_closed_port(void)
{
    SOCKET s = net_listener();
    WORD port = net_local_port(s);
    closesocket(s);
    return port;
}

__attribute__((unused)) static int net_send_to(SOCKET s, const char *data, int size, WORD port)
{
    struct sockaddr_in to = net_loopback(port);
    return sendto(s, data, size, 0, (struct sockaddr *)&to, sizeof to);
}

/* Reads `wanted` bytes of a stream, in as many receives as it takes; the
   bytes read, fewer when the stream ended or failed first. */
__attribute__((unused)) static int net_recv_all(SOCKET s, char *into, int wanted)
{
    int got = 0;
    while (got < wanted) {
        int part = recv(s, into + got, wanted - got, 0);
        if (part <= 0)
            break;
        got += part;
    }
    return got;
}

#endif
