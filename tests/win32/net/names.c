/* Winsock start-up and names: WSAStartup's versions, getaddrinfo,
   getnameinfo and gethostbyname on "localhost" and numeric forms (no other
   name is resolved), two threads resolving at once each keeping their own
   result, address text both ways, and protocol entries; every record and
   text handed out lies below 2 GB. */
#include "nettest.h"

/* Each case calls WSAStartup on a record filled with 0xCC beforehand, so any byte the call leaves
   unwritten still holds 0xCC and fails the case. */
static void Startup(void)
{
    /* requested is the version asked for and result the expected return. version is what wVersion
       must hold. MAKEWORD puts the major number in the low byte, so asking 2.5 or 3.0 must give
       2.2, and asking 0.0 must be refused with WSAVERNOTSUPPORTED. */
    static const struct {
        const char *name;
        WORD requested;
        int result;
        WORD version;
    } cases[] = {
        {"startup-2.2", MAKEWORD(2, 2), 0, MAKEWORD(2, 2)},
        {"startup-2.0", MAKEWORD(2, 0), 0, MAKEWORD(2, 0)},
        {"startup-2.1", MAKEWORD(2, 1), 0, MAKEWORD(2, 1)},
        {"startup-1.1", MAKEWORD(1, 1), 0, MAKEWORD(1, 1)},
        {"startup-2.5-gets-2.2", MAKEWORD(2, 5), 0, MAKEWORD(2, 2)},
        {"startup-3.0-gets-2.2", MAKEWORD(3, 0), 0, MAKEWORD(2, 2)},
        {"startup-0.0-refused", MAKEWORD(0, 0), WSAVERNOTSUPPORTED, 0},
    };
    for (unsigned i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        WSADATA data;
        /* 0xCC is the marker for "not written", looked for byte by byte below. */
        net_fill(&data, 0xCC, sizeof data);
        int result = WSAStartup(cases[i].requested, &data);
        /* The record is inspected only when success was both expected and returned. The refused
           case is judged on its return value alone. */
        int ok = result == cases[i].result;
        if (ok && result == 0) {
            /* Every byte is written, whatever the version: a game reads the record whole. */
            const BYTE *bytes = (const BYTE *)&data;
            /* The scan does not know the fields, so any byte that legitimately holds 0xCC would
               also count as unwritten. */
            for (unsigned b = 0; b < sizeof data; ++b)
                ok = ok && bytes[b] != 0xCC;
            /* wHighVersion must be 2.2 for every request, including 1.1 and the lower 2.x
               versions. */
            ok = ok && data.wVersion == cases[i].version && data.wHighVersion == MAKEWORD(2, 2) &&
                 qintest_same(data.szDescription, "WinSock 2.0") && qintest_same(data.szSystemStatus, "Running") &&
                 data.lpVendorInfo == NULL;
            /* The documented check a game makes before it goes on. */
            if (cases[i].requested == MAKEWORD(2, 2))
                ok = ok && LOBYTE(data.wVersion) == 2 && HIBYTE(data.wVersion) == 2;
            /* LOBYTE is the major number, so only the 1.1 request checks iMaxSockets. For 2.x
               requests the field is not looked at. */
            if (LOBYTE(cases[i].requested) == 1)
                ok = ok && data.iMaxSockets == 32767;
        }
        /* The detail carries the return code in the high 16 bits and wVersion in the low 16. A
           granted 2.2 gives 0x00000202, and a record left untouched shows 0xCCCC in the low half. */
        qintest_check(ok, cases[i].name, "WSAStartup", (DWORD)result << 16 | data.wVersion);
    }
    /* A NULL record must give WSAEFAULT. Winsock stays started from the successful calls in the
       loop, which the later sections rely on. */
    CHECK_EQ(WSAStartup(MAKEWORD(2, 2), NULL), WSAEFAULT, "startup-without-data");
}

/* One hints record serves every lookup here, and fields set for one call carry into the next.
   AF_INET holds until the IPv6 lookup, and socktype 0 from that lookup stays for the failure
   cases. */
static void AddressInfo(void)
{
    struct addrinfo hints, *list = NULL;
    /* getaddrinfo reads every hints field, including the protocol, length and pointer fields, so
       these must start at zero. */
    net_fill(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    CHECK_EQ(getaddrinfo("localhost", "80", &hints, &list), 0, "getaddrinfo-localhost");
    /* in stays NULL when the lookup returned nothing, so the check below fails instead of
       dereferencing. */
    struct sockaddr_in *in = list ? (struct sockaddr_in *)list->ai_addr : NULL;
    /* 16 is the size of sockaddr_in. Port and address are compared in network order. */
    CHECK(list && list->ai_family == AF_INET && list->ai_socktype == SOCK_STREAM && list->ai_addrlen == 16 && in &&
              in->sin_family == AF_INET && in->sin_port == htons(80) && in->sin_addr.s_addr == htonl(INADDR_LOOPBACK),
          "getaddrinfo-localhost-node");
    /* The canonical name is present only because AI_CANONNAME was set in hints. */
    CHECK(list && list->ai_canonname && qintest_same(list->ai_canonname, "localhost"), "getaddrinfo-canonical-name");
    freeaddrinfo(list);

    /* Assigning ai_flags replaces AI_CANONNAME, so this lookup asks for no canonical name. */
    hints.ai_flags = AI_NUMERICHOST;
    hints.ai_socktype = SOCK_DGRAM;
    list = NULL;
    CHECK_EQ(getaddrinfo("127.0.0.7", "4242", &hints, &list), 0, "getaddrinfo-numeric");
    in = list ? (struct sockaddr_in *)list->ai_addr : NULL;
    /* in is non-NULL only when list is, so list->ai_next is safe to read here. A numeric host with
       one socket type must yield exactly one node. */
    CHECK(in && in->sin_port == htons(4242) && in->sin_addr.s_addr == htonl(0x7F000007) && !list->ai_next &&
              list->ai_socktype == SOCK_DGRAM,
          "getaddrinfo-numeric-node");
    freeaddrinfo(list);

    /* ai_flags is still AI_NUMERICHOST from above. socktype 0 leaves the socket type open. */
    hints.ai_family = AF_INET6;
    hints.ai_socktype = 0;
    list = NULL;
    CHECK_EQ(getaddrinfo("::1", NULL, &hints, &list), 0, "getaddrinfo-ipv6-numeric");
    struct sockaddr_in6 *in6 = list ? (struct sockaddr_in6 *)list->ai_addr : NULL;
    /* "::1" is fifteen zero bytes followed by 1, so the first and last bytes are enough to
       identify it. */
    CHECK(list && list->ai_family == AF_INET6 && list->ai_addrlen == sizeof(struct sockaddr_in6) && in6 &&
              in6->sin6_family == AF_INET6 && in6->sin6_addr.s6_addr[15] == 1 && in6->sin6_addr.s6_addr[0] == 0,
          "getaddrinfo-ipv6-family-23");
    freeaddrinfo(list);

    /* list is preset to a value getaddrinfo would never return, which proves the failing call
       writes NULL into it. */
    list = (struct addrinfo *)1;
    CHECK(getaddrinfo(NULL, NULL, NULL, &list) == EAI_NONAME && list == NULL, "getaddrinfo-nothing-asked");
    hints.ai_family = AF_INET;
    hints.ai_flags = 0;
    /* socktype is still 0 here. The lookup must fail with WSATYPE_NOT_FOUND on the service name
       even though the host resolves. */
    CHECK_EQ(getaddrinfo("localhost", "no-such-service-here", &hints, &list), WSATYPE_NOT_FOUND,
             "getaddrinfo-unknown-service");
    hints.ai_flags = AI_NUMERICHOST;
    /* AI_NUMERICHOST forbids name lookup, so "localhost" must fail with EAI_NONAME rather than
       resolve. */
    CHECK_EQ(getaddrinfo("localhost", NULL, &hints, &list), EAI_NONAME, "getaddrinfo-numeric-only");

    struct sockaddr_in address = net_loopback(80);
    char host[NI_MAXHOST], service[NI_MAXSERV];
    CHECK(getnameinfo((struct sockaddr *)&address, sizeof address, host, sizeof host, service, sizeof service,
                      NI_NUMERICHOST | NI_NUMERICSERV) == 0 &&
              qintest_same(host, "127.0.0.1") && qintest_same(service, "80"),
          "getnameinfo-numeric");
    /* With NI_NAMEREQD the call must produce a name, and loopback must give "localhost". A NULL
       service buffer with length 0 asks for no service. */
    CHECK(getnameinfo((struct sockaddr *)&address, sizeof address, host, sizeof host, NULL, 0, NI_NAMEREQD) == 0 &&
              qintest_same(host, "localhost"),
          "getnameinfo-localhost");
    /* 8 bytes is shorter than the 16-byte sockaddr_in, so the call must refuse with WSAEFAULT. */
    CHECK_EQ(getnameinfo((struct sockaddr *)&address, 8, host, sizeof host, NULL, 0, 0), WSAEFAULT,
             "getnameinfo-short-address");
    CHECK_EQ(getnameinfo((struct sockaddr *)&address, sizeof address, host, 4, NULL, 0, NI_NUMERICHOST), WSAEFAULT,
             "getnameinfo-short-buffer");
}

static void HostEntries(void)
{
    /* Each result is checked before the next call, because a later call of the same function may
       reuse the record. */
    struct hostent *entry = gethostbyname("localhost");
    /* h_length 4 lets the first address be read as one u_long and compared in network order. */
    CHECK(entry && entry->h_addrtype == AF_INET && entry->h_length == 4 && entry->h_addr_list[0] &&
              *(u_long *)entry->h_addr_list[0] == htonl(INADDR_LOOPBACK),
          "gethostbyname-localhost");
    entry = gethostbyname("127.0.0.9");
    CHECK(entry && *(u_long *)entry->h_addr_list[0] == htonl(0x7F000009), "gethostbyname-numeric");
    u_long loopback = htonl(INADDR_LOOPBACK);
    entry = gethostbyaddr((const char *)&loopback, 4, AF_INET);
    CHECK(entry && qintest_same(entry->h_name, "localhost"), "gethostbyaddr-loopback");
    /* && makes WSAGetLastError run only after the call returned NULL, so it reads the error of
       this call. Family 99 must give WSAEAFNOSUPPORT. */
    CHECK(!gethostbyaddr((const char *)&loopback, 4, 99) && WSAGetLastError() == WSAEAFNOSUPPORT,
          "gethostbyaddr-unknown-family");
    char name[256];
    CHECK(gethostname(name, sizeof name) == 0 && name[0], "gethostname");
    /* A 1-byte buffer holds only a terminator, so any real name must make the call fail with
       WSAEFAULT. */
    CHECK(gethostname(name, 1) == SOCKET_ERROR && WSAGetLastError() == WSAEFAULT, "gethostname-short-buffer");

    struct protoent *protocol = getprotobyname("udp");
    CHECK(protocol && protocol->p_proto == IPPROTO_UDP && qintest_same(protocol->p_name, "udp"), "getprotobyname-udp");
    protocol = getprotobyname("tcp");
    CHECK(protocol && protocol->p_proto == IPPROTO_TCP, "getprotobyname-tcp");
    /* An unknown protocol name must return NULL with WSANO_DATA. */
    CHECK(!getprotobyname("no-such-protocol") && WSAGetLastError() == WSANO_DATA, "getprotobyname-unknown");
}

/* Two threads resolve in turns; each result stays its own while the other
   thread resolves something else. */
static HANDLE gMine, gTheirs;
/* The resolver thread bumps this with InterlockedIncrement, and TwoThreads reads it only after
   that thread has ended. */
static volatile LONG gOtherFailures;

static DWORD WINAPI OtherResolver(LPVOID unused)
{
    (void)unused;
    for (int i = 0; i < 50; ++i) {
        /* If the wait times out, the round still runs, and TwoThreads' kept count then shows the
           lost ordering. */
        WaitForSingleObject(gTheirs, 10000);
        /* The host and protocol differ from those of the main thread, so a record shared between
           the threads would show the other thread's values. */
        struct hostent *entry = gethostbyname("127.0.0.5");
        struct protoent *protocol = getprotobyname("tcp");
        if (!entry || *(u_long *)entry->h_addr_list[0] != htonl(0x7F000005) || !protocol ||
            protocol->p_proto != IPPROTO_TCP)
            InterlockedIncrement(&gOtherFailures);
        SetEvent(gMine);
    }
    return 0;
}

static void TwoThreads(void)
{
    /* Auto-reset events (bManualReset FALSE): each SetEvent releases one wait and clears itself,
       so the turns alternate strictly. */
    gMine = CreateEventA(NULL, FALSE, FALSE, NULL);
    gTheirs = CreateEventA(NULL, FALSE, FALSE, NULL);
    HANDLE other = CreateThread(NULL, 0, OtherResolver, NULL, 0, NULL);
    int kept = 0;
    for (int i = 0; i < 50; ++i) {
        struct hostent *entry = gethostbyname("localhost");
        struct protoent *protocol = getprotobyname("udp");
        SetEvent(gTheirs);
        WaitForSingleObject(gMine, 10000);
        if (entry && qintest_same(entry->h_name, "localhost") &&
            *(u_long *)entry->h_addr_list[0] == htonl(INADDR_LOOPBACK) && protocol &&
            protocol->p_proto == IPPROTO_UDP && qintest_same(protocol->p_name, "udp"))
            ++kept;
    }
    /* Waiting for the thread's end ensures gOtherFailures holds all 50 rounds before it is read. */
    WaitForSingleObject(other, 10000);
    CHECK_EQ(kept, 50, "each-thread-keeps-its-hostent");
    CHECK_EQ(gOtherFailures, 0, "other-thread-resolved-its-own");
}

/* Each case parses its text into a 28-byte buffer prefilled with 0xEE. Successes must give back
   the expected family, port and first and last address bytes. Failures must return SOCKET_ERROR
   with WSAEINVAL. */
static void AddressText(void)
{
    /* length is both the buffer length passed in and the length expected back: 16 for sockaddr_in,
       28 for sockaddr_in6. port is 0 when the text names none. */
    static const struct {
        const char *name;
        const char *text;
        int family;
        int length;
        int ok;
        WORD port;
        BYTE first, last; /* first and last byte of the address */
    } cases[] = {
        {"string-to-ipv4", "192.0.2.33", AF_INET, 16, 1, 0, 192, 33},
        {"string-to-ipv4-port", "192.0.2.33:8080", AF_INET, 16, 1, 8080, 192, 33},
        {"string-to-ipv6", "::1", AF_INET6, 28, 1, 0, 0, 1},
        {"string-to-ipv6-port", "[2001:db8::7]:99", AF_INET6, 28, 1, 99, 0x20, 7},
        {"string-to-ipv4-short", "1.2.3", AF_INET, 16, 0, 0, 0, 0},
        {"string-to-nonsense", "not an address", AF_INET, 16, 0, 0, 0, 0},
        {"string-to-ipv4-bad-port", "1.2.3.4:70000", AF_INET, 16, 0, 0, 0, 0},
        {"string-to-ipv6-as-ipv4", "::1", AF_INET, 16, 0, 0, 0, 0},
    };
    for (unsigned i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        /* 28 bytes holds a sockaddr_in6, the larger of the two results. */
        BYTE address[28];
        net_fill(address, 0xEE, sizeof address);
        int length = cases[i].length;
        char text[64];
        /* The text is copied into a writable buffer because WSAStringToAddressA takes a non-const
           string. */
        net_copy(text, cases[i].text, lstrlenA(cases[i].text) + 1);
        int result = WSAStringToAddressA(text, cases[i].family, NULL, (struct sockaddr *)address, &length);
        int ok;
        if (cases[i].ok) {
            /* The IPv4 address starts at byte 4, after family and port. The IPv6 address starts at
               byte 8, after the 4-byte flow info. For "[2001:db8::7]:99" that means byte 8 is
               0x20, byte 23 is 7 and the port is 99. */
            int offset = cases[i].family == AF_INET ? 4 : 8;
            int size = cases[i].family == AF_INET ? 4 : 16;
            /* The family word is in host order and compared directly. The port is in network
               order, hence ntohs. */
            ok = result == 0 && length == cases[i].length && *(WORD *)address == cases[i].family &&
                 ntohs(*(WORD *)(address + 2)) == cases[i].port && address[offset] == cases[i].first &&
                 address[offset + size - 1] == cases[i].last;
        } else {
            /* "1.2.3" lacks a part, 70000 exceeds 16 bits, and "::1" is not IPv4, so each must
               give WSAEINVAL. */
            ok = result == SOCKET_ERROR && WSAGetLastError() == WSAEINVAL;
        }
        qintest_check(ok, cases[i].name, cases[i].text, WSAGetLastError());
    }
    /* An 8-byte buffer is smaller than the 16-byte sockaddr_in, so the call must give WSAEFAULT. */
    BYTE small[8];
    int length = sizeof small;
    char text[] = "1.2.3.4";
    CHECK(WSAStringToAddressA(text, AF_INET, NULL, (struct sockaddr *)small, &length) == SOCKET_ERROR &&
              WSAGetLastError() == WSAEFAULT,
          "string-to-address-short-buffer");

    static const struct {
        const char *text;
        u_long value;
    } dotted[] = {
        {"127.0.0.1", 0x0100007F}, {"255.255.255.255", 0xFFFFFFFF}, {"1.2.3.256", INADDR_NONE},
        {"0x7f.1", 0x0100007F},    {"10.1", 0x0100000A},           {"1.2.3.4.5", INADDR_NONE},
    };
    int matched = 0;
    /* Every row is evaluated and counted, and the total must equal the 6 rows. */
    for (unsigned i = 0; i < sizeof dotted / sizeof dotted[0]; ++i)
        matched += inet_addr(dotted[i].text) == dotted[i].value;
    CHECK_EQ(matched, sizeof dotted / sizeof dotted[0], "inet-addr-table");
    struct in_addr in;
    in.s_addr = htonl(0xC0000221);
    CHECK(qintest_same(inet_ntoa(in), "192.0.2.33"), "inet-ntoa");
    CHECK(htons(0x1234) == 0x3412 && ntohl(0x12345678) == 0x78563412, "byte-order");

    /* WSASocketW makes a socket as WSASocketA does. */
    SOCKET s = WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, NULL, 0, WSA_FLAG_OVERLAPPED);
    /* Port 0 lets the system choose one. && skips bind and closesocket when no socket was made. */
    struct sockaddr_in any = net_loopback(0);
    CHECK(s != INVALID_SOCKET && bind(s, (struct sockaddr *)&any, sizeof any) == 0 && closesocket(s) == 0,
          "wsasocketw-makes-a-socket");
}

/* Every record the resolver hands out, and everything it points to, lies
   below 2 GB: games treat pointers as signed or keep flags in their top
   bit. */
static int Low(const void *p)
{
    /* NULL counts as not low. Otherwise the top bit of the 32-bit value must be clear. */
    return p && (DWORD)p < 0x80000000u;
}

/* Checks the record, its name, both arrays, and each string the NULL-terminated arrays list. */
static int HostentLow(const struct hostent *entry)
{
    if (!Low(entry) || !Low(entry->h_name) || !Low(entry->h_aliases) || !Low(entry->h_addr_list))
        return 0;
    for (char **alias = entry->h_aliases; *alias; ++alias)
        if (!Low(*alias))
            return 0;
    for (char **address = entry->h_addr_list; *address; ++address)
        if (!Low(*address))
            return 0;
    return 1;
}

static void LowAddresses(void)
{
    CHECK(HostentLow(gethostbyname("localhost")), "low-gethostbyname");
    u_long loopback = htonl(INADDR_LOOPBACK);
    CHECK(HostentLow(gethostbyaddr((const char *)&loopback, 4, AF_INET)), "low-gethostbyaddr");
    struct protoent *protocol = getprotobyname("tcp");
    CHECK(Low(protocol) && Low(protocol->p_name) && Low(protocol->p_aliases), "low-getprotobyname");
    struct in_addr in;
    in.s_addr = htonl(0xC0000221);
    CHECK(Low(inet_ntoa(in)), "low-inet-ntoa");

    struct addrinfo hints, *list = NULL;
    net_fill(&hints, 0, sizeof hints);
    hints.ai_flags = AI_CANONNAME;
    /* low starts as whether the lookup succeeded. hints leaves the family open, so nodes of any
       family are walked. */
    int nodes = 0, low = getaddrinfo("localhost", "80", &hints, &list) == 0;
    for (struct addrinfo *node = list; node; node = node->ai_next, ++nodes)
        low = low && Low(node) && Low(node->ai_addr) && (!node->ai_canonname || Low(node->ai_canonname));
    /* nodes > 0 keeps an empty list from passing. */
    qintest_check(low && nodes > 0, "low-getaddrinfo-every-node", "nodes", (DWORD)nodes);
    freeaddrinfo(list);
}

/* Startup runs first because its successful WSAStartup calls keep Winsock started for every later
   section. */
void entry(void)
{
    Startup();
    AddressInfo();
    HostEntries();
    TwoThreads();
    LowAddresses();
    AddressText();
    qintest_finish();
}
