/* Network information as the game sees it: GetIpAddrTable,
   GetIpForwardTable, GetBestRoute for 127.0.0.1 and 192.0.2.1 (a route
   lookup; nothing is sent), GetAdaptersInfo, GetIfEntry of every
   interface, SIO_GET_INTERFACE_LIST and IsNetworkAlive, written to
   netinfo.txt for netinfo_check.py to compare with the host's own view.
   The calls' size and argument rules are checked here. */
#include "nettest.h"

#include <iphlpapi.h>

/* The handle Put writes to; entry opens it before any section runs. */
static HANDLE gOut;

/* Writes the text without its terminator, so a line is built from several calls. */
static void Put(const char *text)
{
    DWORD written;
    WriteFile(gOut, text, lstrlenA(text), &written, NULL);
}

/* Writes a space and then the number in decimal. Digits are produced lowest first and then
   reversed: 4096 fills digits with "6904" and is written as "4096". The do-while makes 0 give "0". */
static void PutNumber(DWORD value)
{
    char digits[12];
    int count = 0;
    do {
        digits[count++] = (char)('0' + value % 10);
        value /= 10;
    } while (value);
    char text[12];
    int at = 0;
    while (count)
        text[at++] = digits[--count];
    text[at] = 0;
    Put(" ");
    Put(text);
}

static void PutDotted(DWORD networkOrder)
{
    const BYTE *bytes = (const BYTE *)&networkOrder;
    Put(" ");
    for (int i = 0; i < 4; ++i) {
        char text[5];
        int at = 0;
        BYTE b = bytes[i];
        if (b >= 100)
            text[at++] = (char)('0' + b / 100);
        if (b >= 10)
            text[at++] = (char)('0' + b / 10 % 10);
        text[at++] = (char)('0' + b % 10);
        /* After each of the first three bytes comes a dot. After the last comes a terminator, so
           nothing extra is written. */
        text[at++] = i < 3 ? '.' : 0;
        text[at] = 0;
        Put(text);
    }
}

/* Writes two lowercase hex digits per byte with no separators. "-" stands for an empty address, so
   the field still appears in the line. */
static void PutHex(const BYTE *bytes, DWORD count)
{
    char text[3] = {0};
    Put(" ");
    if (!count)
        Put("-");
    for (DWORD i = 0; i < count; ++i) {
        text[0] = "0123456789abcdef"[bytes[i] >> 4];
        text[1] = "0123456789abcdef"[bytes[i] & 15];
        Put(text);
    }
}

static void PutWord(const char *word)
{
    Put(" ");
    Put(word);
}

static void AddressTable(void)
{
    ULONG size = 0;
    CHECK_EQ(GetIpAddrTable(NULL, &size, FALSE), ERROR_INSUFFICIENT_BUFFER, "ipaddrtable-size");
    /* The table is a 4-byte dwNumEntries followed by rows, so the size minus 4 must be a whole
       number of rows. */
    CHECK(size >= sizeof(MIB_IPADDRTABLE) && (size - 4) % sizeof(MIB_IPADDRROW) == 0, "ipaddrtable-size-rows");
    CHECK_EQ(GetIpAddrTable(NULL, NULL, FALSE), ERROR_INVALID_PARAMETER, "ipaddrtable-no-size");
    /* Ten spare rows keep the second call from failing if addresses are added between the two
       calls. */
    size += 10 * sizeof(MIB_IPADDRROW); /* room for addresses that come meanwhile */
    MIB_IPADDRTABLE *table = HeapAlloc(GetProcessHeap(), 0, size);
    /* TRUE asks for a sorted table. The loop checks ascending order on ntohl values, since
       network-order words do not compare numerically. */
    CHECK_EQ(GetIpAddrTable(table, &size, TRUE), NO_ERROR, "ipaddrtable");
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        Put("addr");
        PutDotted(table->table[i].dwAddr);
        PutNumber(table->table[i].dwIndex);
        PutDotted(table->table[i].dwMask);
        Put("\n");
        if (i > 0)
            CHECK(ntohl(table->table[i - 1].dwAddr) <= ntohl(table->table[i].dwAddr), "ipaddrtable-sorted");
    }
    HeapFree(GetProcessHeap(), 0, table);
}

static void RouteTable(void)
{
    ULONG size = 0;
    CHECK_EQ(GetIpForwardTable(NULL, &size, FALSE), ERROR_INSUFFICIENT_BUFFER, "forwardtable-size");
    size += 10 * sizeof(MIB_IPFORWARDROW);
    MIB_IPFORWARDTABLE *table = HeapAlloc(GetProcessHeap(), 0, size);
    CHECK_EQ(GetIpForwardTable(table, &size, FALSE), NO_ERROR, "forwardtable");
    /* The call must write back the exact size it used, 4 plus the rows, even though the buffer it
       was given is larger. */
    CHECK_EQ(size, 4 + table->dwNumEntries * sizeof(MIB_IPFORWARDROW), "forwardtable-size-written");
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        MIB_IPFORWARDROW *row = &table->table[i];
        Put("route");
        PutDotted(row->dwForwardDest);
        PutDotted(row->dwForwardMask);
        PutDotted(row->dwForwardNextHop);
        PutNumber(row->dwForwardIfIndex);
        PutNumber(row->dwForwardType);
        Put("\n");
    }
    HeapFree(GetProcessHeap(), 0, table);

    static const char *destinations[] = {"127.0.0.1", "192.0.2.1"};
    for (int i = 0; i < 2; ++i) {
        MIB_IPFORWARDROW route;
        /* Source address 0 leaves the source open. The route fields are printed only on success,
           so a failing line holds just the code. */
        DWORD result = GetBestRoute(inet_addr(destinations[i]), 0, &route);
        Put("best");
        PutWord(destinations[i]);
        PutNumber(result);
        if (result == NO_ERROR) {
            PutDotted(route.dwForwardDest);
            PutDotted(route.dwForwardMask);
            PutNumber(route.dwForwardIfIndex);
        }
        Put("\n");
        DWORD index = 0, byInterface = GetBestInterface(inet_addr(destinations[i]), &index);
        /* GetBestInterface must give the same code. The index is compared only when both
           succeeded, since a nonzero result short-circuits. */
        CHECK(byInterface == result && (result || index == route.dwForwardIfIndex), "best-interface-agrees");
    }
    CHECK_EQ(GetBestRoute(0, 0, NULL), ERROR_INVALID_PARAMETER, "best-route-without-record");
}

/* A first call with size 0 gets the needed size. ERROR_NO_DATA means no adapters, and the section
   then stops after its two checks. */
static void Adapters(void)
{
    ULONG size = 0;
    DWORD result = GetAdaptersInfo(NULL, &size);
    Put("adapters");
    PutNumber(result);
    Put("\n");
    CHECK(result == ERROR_BUFFER_OVERFLOW || result == ERROR_NO_DATA, "adapters-size");
    CHECK_EQ(GetAdaptersInfo(NULL, NULL), ERROR_INVALID_PARAMETER, "adapters-no-size");
    if (result != ERROR_BUFFER_OVERFLOW)
        return;
    /* A size one byte short of what the call asked for must still overflow. */
    ULONG small = size - 1;
    /* 4096 spare bytes cover adapters that appear between the size query and the real call. size
       is raised to match before that call. */
    IP_ADAPTER_INFO *info = HeapAlloc(GetProcessHeap(), 0, size + 4096);
    CHECK_EQ(GetAdaptersInfo(info, &small), ERROR_BUFFER_OVERFLOW, "adapters-one-byte-short");
    size += 4096;
    CHECK_EQ(GetAdaptersInfo(info, &size), NO_ERROR, "adapters");
    /* Adapters form a list through Next that ends in NULL. */
    for (IP_ADAPTER_INFO *adapter = info; adapter; adapter = adapter->Next) {
        Put("adapter");
        PutWord(adapter->AdapterName);
        PutNumber(adapter->Index);
        PutNumber(adapter->Type);
        PutHex(adapter->Address, adapter->AddressLength);
        PutWord(adapter->IpAddressList.IpAddress.String);
        PutWord(adapter->IpAddressList.IpMask.String);
        PutWord(adapter->GatewayList.IpAddress.String);
        Put("\n");
    }
    HeapFree(GetProcessHeap(), 0, info);
}

static void Interfaces(void)
{
    DWORD count = 0;
    CHECK_EQ(GetNumberOfInterfaces(&count), NO_ERROR, "number-of-interfaces");
    Put("interfaces");
    PutNumber(count);
    Put("\n");
    /* Every index the host has is below 64 here. */
    for (DWORD index = 1; index < 64; ++index) {
        MIB_IFROW row;
        /* Only dwIndex is input. The rest is zeroed so no stale bytes are printed. */
        net_fill(&row, 0, sizeof row);
        row.dwIndex = index;
        if (GetIfEntry(&row) != NO_ERROR)
            continue;
        char name[257];
        DWORD i = 0;
        /* Each WCHAR is narrowed to its low byte. At most 256 characters are kept, so name has
           room for the terminator. */
        for (; i < 256 && row.wszName[i]; ++i)
            name[i] = (char)row.wszName[i];
        name[i] = 0;
        Put("ifentry");
        PutNumber(row.dwIndex);
        PutWord(name);
        PutNumber(row.dwType);
        PutNumber(row.dwMtu);
        PutNumber(row.dwOperStatus);
        PutHex(row.bPhysAddr, row.dwPhysAddrLen);
        PutNumber(row.dwInOctets);
        PutNumber(row.dwDescrLen);
        Put("\n");
    }
    MIB_IFROW none;
    net_fill(&none, 0, sizeof none);
    /* 100000 lies outside the scanned range and must give ERROR_INVALID_DATA. */
    none.dwIndex = 100000;
    CHECK_EQ(GetIfEntry(&none), ERROR_INVALID_DATA, "ifentry-unknown-index");
    CHECK_EQ(GetIfEntry(NULL), ERROR_INVALID_PARAMETER, "ifentry-null");

    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    INTERFACE_INFO list[32];
    DWORD returned = 0;
    if (WSAIoctl(s, SIO_GET_INTERFACE_LIST, NULL, 0, list, sizeof list, &returned, NULL, NULL) == 0) {
        /* returned is a byte count, so the record count is returned divided by the record size. */
        for (DWORD k = 0; k < returned / sizeof(INTERFACE_INFO); ++k) {
            Put("iflist");
            PutNumber(list[k].iiFlags);
            PutDotted(list[k].iiAddress.AddressIn.sin_addr.s_addr);
            PutDotted(list[k].iiNetmask.AddressIn.sin_addr.s_addr);
            Put("\n");
        }
        CHECK(returned % sizeof(INTERFACE_INFO) == 0, "interface-list-whole-records");
        /* A buffer one byte smaller than one record must fail with WSAEFAULT. */
        CHECK(WSAIoctl(s, SIO_GET_INTERFACE_LIST, NULL, 0, list, sizeof(INTERFACE_INFO) - 1, &returned, NULL, NULL) ==
                      SOCKET_ERROR &&
                  WSAGetLastError() == WSAEFAULT,
              "interface-list-75-bytes");
    } else {
        /* A failing list query is written to the file for the comparison rather than failing a
           check. */
        Put("iflist-error");
        PutNumber(WSAGetLastError());
        Put("\n");
    }
    struct sockaddr_in destination = net_loopback(0), source;
    /* Asks which local address would reach 127.0.0.1. The answer is written only on success. */
    if (WSAIoctl(s, SIO_ROUTING_INTERFACE_QUERY, &destination, sizeof destination, &source, sizeof source, &returned,
                 NULL, NULL) == 0) {
        Put("routing-interface");
        PutDotted(source.sin_addr.s_addr);
        Put("\n");
    }
    /* An ioctl code the check treats as unknown must fail with WSAEINVAL. */
    CHECK(WSAIoctl(s, 0x12345678, NULL, 0, NULL, 0, &returned, NULL, NULL) == SOCKET_ERROR &&
              WSAGetLastError() == WSAEINVAL,
          "wsaioctl-unknown-code");
    closesocket(s);
}

static void Alive(void)
{
    HMODULE sensapi = LoadLibraryA("sensapi.dll");
    /* IsNetworkAlive is looked up at run time, and a missing export fails the check and ends the
       section. */
    BOOL(WINAPI * isNetworkAlive)(LPDWORD) = (void *)GetProcAddress(sensapi, "IsNetworkAlive");
    CHECK(isNetworkAlive != NULL, "isnetworkalive-exported");
    if (!isNetworkAlive)
        return;
    DWORD flags = 0;
    /* Presetting 1234 shows in the output whether the call set the last error. */
    SetLastError(1234);
    BOOL alive = isNetworkAlive(&flags);
    DWORD error = GetLastError();
    Put("alive");
    PutNumber(alive);
    PutNumber(flags);
    PutNumber(error);
    Put("\n");
    /* Clearing the error beforehand means ERROR_INVALID_PARAMETER can only come from the NULL
       call. */
    SetLastError(0);
    CHECK(!isNetworkAlive(NULL) && GetLastError() == ERROR_INVALID_PARAMETER, "isnetworkalive-null");
}

void entry(void)
{
    /* Winsock is started for the socket and WSAIoctl calls in Interfaces. CREATE_ALWAYS empties
       any earlier netinfo.txt. */
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    gOut = CreateFileA("netinfo.txt", GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    CHECK(gOut != INVALID_HANDLE_VALUE, "netinfo-file");
    AddressTable();
    RouteTable();
    Adapters();
    Interfaces();
    Alive();
    CloseHandle(gOut);
    qintest_finish();
}
