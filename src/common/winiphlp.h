// The IP helper's tables and records as 32-bit Windows code sees them
// (iphlpapi.dll), with the error numbers its functions answer.
#pragma once

#include "common/wintypes.h"

#include <cstddef>

// The functions answer with a DWORD, which callers compare against these numbers.
constexpr DWORD ERROR_NO_DATA = 232;
constexpr DWORD ERROR_NETWORK_UNREACHABLE_CODE = 1231;
constexpr DWORD ERROR_HOST_UNREACHABLE = 1232;
constexpr DWORD ERROR_NO_SYSTEM_RESOURCES = 1450;
constexpr DWORD ERROR_NO_NETWORK = 1222;

// Five DWORDs (20 bytes) and two WORDs make the 24-byte row, which is the step between rows in a
// table.
struct MIB_IPADDRROW {
    DWORD dwAddr;
    DWORD dwIndex;
    DWORD dwMask;
    DWORD dwBCastAddr;
    DWORD dwReasmSize;
    WORD unused1;
    WORD wType;
};
static_assert(sizeof(MIB_IPADDRROW) == 24);

// The one-element array only marks where the rows begin; a table of n rows needs 4 + 24*n bytes,
// so 3 rows take 76. sizeof gives room for one row.
struct MIB_IPADDRTABLE {
    DWORD dwNumEntries;
    MIB_IPADDRROW table[1];
};
static_assert(sizeof(MIB_IPADDRTABLE) == 28);

constexpr DWORD MIB_IPROUTE_TYPE_DIRECT = 3;
constexpr DWORD MIB_IPROUTE_TYPE_INDIRECT = 4;
constexpr DWORD MIB_IPPROTO_LOCAL = 2;

// Fourteen DWORDs make 56 bytes, with dwForwardIfIndex fifth at offset 16.
struct MIB_IPFORWARDROW {
    DWORD dwForwardDest;
    DWORD dwForwardMask;
    DWORD dwForwardPolicy;
    DWORD dwForwardNextHop;
    DWORD dwForwardIfIndex;
    DWORD dwForwardType;
    DWORD dwForwardProto;
    DWORD dwForwardAge;
    DWORD dwForwardNextHopAS;
    DWORD dwForwardMetric1;
    DWORD dwForwardMetric2;
    DWORD dwForwardMetric3;
    DWORD dwForwardMetric4;
    DWORD dwForwardMetric5;
};
static_assert(sizeof(MIB_IPFORWARDROW) == 56);
static_assert(offsetof(MIB_IPFORWARDROW, dwForwardIfIndex) == 16);

// Same layout as the address table: a table of n rows needs 4 + 56*n bytes, and sizeof (60) covers
// one row.
struct MIB_IPFORWARDTABLE {
    DWORD dwNumEntries;
    MIB_IPFORWARDROW table[1];
};
static_assert(sizeof(MIB_IPFORWARDTABLE) == 60);

// One node of a linked list, reached through Next. The 40-byte size holds only with 4-byte
// pointers (4 + 16 + 16 + 4). Sixteen chars fit the longest dotted address, 15 characters plus its
// terminator.
struct IP_ADDR_STRING {
    IP_ADDR_STRING* Next;
    char IpAddress[16];
    char IpMask[16];
    DWORD Context;
};
static_assert(sizeof(IP_ADDR_STRING) == 40);

// The arrays below add 4 to these lengths: AdapterName spans 260 bytes from 8 to 268, and
// Description 132 bytes from 268 to 400.
constexpr std::size_t MAX_ADAPTER_NAME_LENGTH = 256;
constexpr std::size_t MAX_ADAPTER_DESCRIPTION_LENGTH = 128;
constexpr std::size_t MAX_ADAPTER_ADDRESS_LENGTH = 8;

// The numbers stored in IP_ADAPTER_INFO::Type and MIB_IFROW::dwType.
constexpr UINT MIB_IF_TYPE_OTHER = 1;
constexpr UINT MIB_IF_TYPE_ETHERNET = 6;
constexpr UINT MIB_IF_TYPE_TOKENRING = 9;
constexpr UINT MIB_IF_TYPE_FDDI = 15;
constexpr UINT MIB_IF_TYPE_PPP = 23;
constexpr UINT MIB_IF_TYPE_LOOPBACK = 24;
constexpr UINT MIB_IF_TYPE_SLIP = 28;
constexpr UINT IF_TYPE_IEEE80211 = 71;
constexpr UINT IF_TYPE_TUNNEL = 131;

// The lease times are time_t, 64-bit in every compiler since 2005 (and
// 8-aligned): a record is 648 bytes. Programs built with a 32-bit time_t
// read 640; they reach each record through Next, so both layouts work.
struct IP_ADAPTER_INFO {
    IP_ADAPTER_INFO* Next;
    DWORD ComboIndex;
    char AdapterName[MAX_ADAPTER_NAME_LENGTH + 4];
    char Description[MAX_ADAPTER_DESCRIPTION_LENGTH + 4];
    UINT AddressLength;
    BYTE Address[MAX_ADAPTER_ADDRESS_LENGTH];
    DWORD Index;
    UINT Type;
    UINT DhcpEnabled;
    IP_ADDR_STRING* CurrentIpAddress;
    IP_ADDR_STRING IpAddressList;
    IP_ADDR_STRING GatewayList;
    IP_ADDR_STRING DhcpServer;
    BOOL HaveWins;
    IP_ADDR_STRING PrimaryWinsServer;
    IP_ADDR_STRING SecondaryWinsServer;
    // After Address (404, 8 bytes), Index, Type, DhcpEnabled and CurrentIpAddress sit at 412 to
    // 427, followed by five 40-byte address nodes and HaveWins. SecondaryWinsServer ends at 632,
    // which is already a multiple of 8, so LeaseObtained needs no padding, and LeaseExpires at 640
    // ends the record at 648.
    alignas(8) long long LeaseObtained;
    alignas(8) long long LeaseExpires;
};
static_assert(offsetof(IP_ADAPTER_INFO, AdapterName) == 8);
static_assert(offsetof(IP_ADAPTER_INFO, Description) == 268);
static_assert(offsetof(IP_ADAPTER_INFO, AddressLength) == 400);
static_assert(offsetof(IP_ADAPTER_INFO, Index) == 412);
static_assert(offsetof(IP_ADAPTER_INFO, IpAddressList) == 428);
static_assert(offsetof(IP_ADAPTER_INFO, GatewayList) == 468);
static_assert(offsetof(IP_ADAPTER_INFO, LeaseObtained) == 632);
static_assert(sizeof(IP_ADAPTER_INFO) == 648);

// MIB_IFROW traced: 256 two-byte WCHARs put dwIndex at 512, and five DWORDs bring bPhysAddr to
// 532. After its 8 bytes, three DWORDs reach dwInOctets at 552, and thirteen counters up to
// dwDescrLen reach bDescr at 604. Its 256 bytes give 860.
constexpr std::size_t MAX_INTERFACE_NAME_LEN = 256;
constexpr std::size_t MAXLEN_PHYSADDR = 8;
constexpr std::size_t MAXLEN_IFDESCR = 256;
// Compared against dwAdminStatus and dwOperStatus of a MIB_IFROW.
constexpr DWORD MIB_IF_ADMIN_STATUS_UP = 1;
constexpr DWORD MIB_IF_OPER_STATUS_NON_OPERATIONAL = 0;
constexpr DWORD MIB_IF_OPER_STATUS_OPERATIONAL = 5;

struct MIB_IFROW {
    WCHAR wszName[MAX_INTERFACE_NAME_LEN];
    DWORD dwIndex;
    DWORD dwType;
    DWORD dwMtu;
    DWORD dwSpeed;
    DWORD dwPhysAddrLen;
    BYTE bPhysAddr[MAXLEN_PHYSADDR];
    DWORD dwAdminStatus;
    DWORD dwOperStatus;
    DWORD dwLastChange;
    DWORD dwInOctets;
    DWORD dwInUcastPkts;
    DWORD dwInNUcastPkts;
    DWORD dwInDiscards;
    DWORD dwInErrors;
    DWORD dwInUnknownProtos;
    DWORD dwOutOctets;
    DWORD dwOutUcastPkts;
    DWORD dwOutNUcastPkts;
    DWORD dwOutDiscards;
    DWORD dwOutErrors;
    DWORD dwOutQLen;
    DWORD dwDescrLen;
    BYTE bDescr[MAXLEN_IFDESCR];
};
static_assert(offsetof(MIB_IFROW, dwIndex) == 512);
static_assert(offsetof(MIB_IFROW, bPhysAddr) == 532);
static_assert(offsetof(MIB_IFROW, dwInOctets) == 552);
static_assert(offsetof(MIB_IFROW, bDescr) == 604);
static_assert(sizeof(MIB_IFROW) == 860);

// sensapi.dll
constexpr DWORD NETWORK_ALIVE_LAN = 0x1;
constexpr DWORD ERROR_BAD_NET_RESP = 58;
