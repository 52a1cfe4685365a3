/* What the DirectPlay programs share, 8 and 4 alike: byte helpers without
   a C runtime, their settings ([test] of netdata\ports.ini, packed beside
   each program by run_dplay.py), and the control datagrams they exchange
   with the script on 127.0.0.1 (steps reached go to its "scriptport", its
   go-aheads come to the program's "goport"). */
#ifndef DPTEST_H
#define DPTEST_H

#include <winsock2.h>
#include <initguid.h>
#include <objbase.h>

#include "qintest.h"

/* The hang guard of every wait: a wait that ends there has failed. */
#define HANG_GUARD_MS 50000

/* --- Bytes, text and numbers without a C runtime ----------------------------- */

__attribute__((unused)) static void dp_fill(void *to, BYTE value, DWORD size)
{
    volatile BYTE *out = to;
    for (DWORD i = 0; i < size; ++i)
        out[i] = value;
}

__attribute__((unused)) static int dp_same_bytes(const void *a, const void *b, DWORD size)
{
    const volatile BYTE *x = a, *y = b;
    for (DWORD i = 0; i < size; ++i)
        if (x[i] != y[i])
            return 0;
    return 1;
}

__attribute__((unused)) static int dp_same_wide(const WCHAR *a, const WCHAR *b)
{
    if (!a || !b)
        return a == b;
    while (*a && *a == *b)
        ++a, ++b;
    return *a == *b;
}

__attribute__((unused)) static void dp_write_number(DWORD value)
{
    char digits[12];
    int at = 11;
    digits[at] = 0;
    do {
        digits[--at] = (char)('0' + value % 10);
        value /= 10;
    } while (value);
    qintest_write(digits + at);
}

/* "NAME=VALUE" of the [test] section of the packed settings. */
static int dp_setting(const char *name, int fallback)
{
    return (int)GetPrivateProfileIntA("test", name, fallback, "netdata\\ports.ini");
}

/* --- Control datagrams with the script ---------------------------------------- */

static SOCKET gControl = INVALID_SOCKET;

static struct sockaddr_in dp_loopback(WORD port)
{
    struct sockaddr_in address;
    dp_fill(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

/* The program's control socket, on the port the script named ("goport"). */
__attribute__((unused)) static void dp_control_open(void)
{
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    gControl = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    struct sockaddr_in address = dp_loopback((WORD)dp_setting("goport", 0));
    bind(gControl, (struct sockaddr *)&address, sizeof address);
    DWORD timeout = 200;
    setsockopt(gControl, SOL_SOCKET, SO_RCVTIMEO, (const char *)&timeout, sizeof timeout);
}

/* Tells the script a step is reached: the token to its control port. */
__attribute__((unused)) static void dp_signal(const char *token)
{
    int length = 0;
    while (token[length])
        ++length;
    struct sockaddr_in to = dp_loopback((WORD)dp_setting("scriptport", 0));
    sendto(gControl, token, length, 0, (struct sockaddr *)&to, sizeof to);
}

/* Waits (a hang guard only) for the script's go-ahead token. */
__attribute__((unused)) static int dp_wait_token(const char *token)
{
    DWORD start = GetTickCount();
    char buffer[64];
    while (GetTickCount() - start < HANG_GUARD_MS) {
        int got = recv(gControl, buffer, sizeof buffer - 1, 0);
        if (got <= 0)
            continue;
        buffer[got] = 0;
        if (qintest_same(buffer, token))
            return 1;
    }
    return 0;
}

#endif
