// Winsock's constants and structures as 32-bit Windows code sees them.
#pragma once

#include "common/winsync.h"
#include "common/wintypes.h"

#include <cstddef>

using SOCKET = UINT_PTR;
// Sockets are unsigned, so failure is all ones of UINT_PTR (0xFFFFFFFF with a 4-byte UINT_PTR),
// and callers compare against it rather than testing for a negative value.
constexpr SOCKET INVALID_SOCKET = ~SOCKET(0);
constexpr int SOCKET_ERROR = -1;

// Address families, socket types and protocols.
constexpr int AF_UNSPEC_WIN = 0;
// The _WIN suffix keeps these separate from the host's own macros, whose numbers need not match;
// for example, AF_INET6 here is 23.
constexpr int AF_INET_WIN = 2;
constexpr int AF_INET6_WIN = 23;
constexpr int SOCK_STREAM_WIN = 1;
constexpr int SOCK_DGRAM_WIN = 2;
constexpr int SOCK_RAW_WIN = 3;
constexpr int SOCK_RDM_WIN = 4;
constexpr int SOCK_SEQPACKET_WIN = 5;
constexpr int IPPROTO_IP_WIN = 0;
constexpr int IPPROTO_TCP_WIN = 6;
constexpr int IPPROTO_UDP_WIN = 17;
constexpr int IPPROTO_IPV6_WIN = 41;

// Option levels and names.
constexpr int SOL_SOCKET_WIN = 0xFFFF;
// The low option names are single bits, and the buffer, timeout and status options take values
// from 0x1001 up.
constexpr int SO_DEBUG_WIN = 0x0001;
constexpr int SO_ACCEPTCONN_WIN = 0x0002;
constexpr int SO_REUSEADDR_WIN = 0x0004;
constexpr int SO_KEEPALIVE_WIN = 0x0008;
constexpr int SO_DONTROUTE_WIN = 0x0010;
constexpr int SO_BROADCAST_WIN = 0x0020;
constexpr int SO_USELOOPBACK_WIN = 0x0040;
constexpr int SO_LINGER_WIN = 0x0080;
constexpr int SO_OOBINLINE_WIN = 0x0100;
// These two are the bitwise complements of SO_LINGER and SO_REUSEADDR, so as ints they are
// negative: ~0x0080 is -129 and ~0x0004 is -5.
constexpr int SO_DONTLINGER_WIN = ~0x0080;
constexpr int SO_EXCLUSIVEADDRUSE_WIN = ~0x0004;
constexpr int SO_SNDBUF_WIN = 0x1001;
constexpr int SO_RCVBUF_WIN = 0x1002;
constexpr int SO_SNDLOWAT_WIN = 0x1003;
constexpr int SO_RCVLOWAT_WIN = 0x1004;
constexpr int SO_SNDTIMEO_WIN = 0x1005;
constexpr int SO_RCVTIMEO_WIN = 0x1006;
constexpr int SO_ERROR_WIN = 0x1007;
constexpr int SO_TYPE_WIN = 0x1008;
// Option numbers repeat across levels (TCP_NODELAY and SO_DEBUG are both 1), so a name only has
// meaning together with its level.
constexpr int TCP_NODELAY_WIN = 0x0001;
constexpr int IP_TOS_WIN = 3;
constexpr int IP_TTL_WIN = 4;
constexpr int IP_MULTICAST_TTL_WIN = 10;
constexpr int IP_MULTICAST_LOOP_WIN = 11;
constexpr int IP_ADD_MEMBERSHIP_WIN = 12;
constexpr int IP_DROP_MEMBERSHIP_WIN = 13;
constexpr int IPV6_V6ONLY_WIN = 27;

// ioctlsocket and WSAIoctl commands.
constexpr DWORD FIONBIO_WIN = 0x8004667E;
constexpr DWORD FIONREAD_WIN = 0x4004667F;
constexpr DWORD SIOCATMARK_WIN = 0x40047307;
constexpr DWORD SIO_GET_INTERFACE_LIST = 0x4004747F;
constexpr DWORD SIO_ROUTING_INTERFACE_QUERY = 0xC8000014;

// Message flags.
constexpr int MSG_OOB_WIN = 0x1;
constexpr int MSG_PEEK_WIN = 0x2;
constexpr int MSG_DONTROUTE_WIN = 0x4;
constexpr int MSG_WAITALL_WIN = 0x8;
constexpr int MSG_PARTIAL_WIN = 0x8000;

// Network events of WSAEventSelect and WSAAsyncSelect.
constexpr long FD_READ = 0x01;
constexpr long FD_WRITE = 0x02;
constexpr long FD_OOB = 0x04;
constexpr long FD_ACCEPT = 0x08;
constexpr long FD_CONNECT = 0x10;
constexpr long FD_CLOSE = 0x20;
constexpr long FD_ALL_EVENTS = 0x3F;
constexpr int FD_READ_BIT = 0;
constexpr int FD_WRITE_BIT = 1;
constexpr int FD_OOB_BIT = 2;
constexpr int FD_ACCEPT_BIT = 3;
constexpr int FD_CONNECT_BIT = 4;
constexpr int FD_CLOSE_BIT = 5;
constexpr int FD_MAX_EVENTS = 10;

// getaddrinfo flags and getnameinfo flags.
constexpr int AI_PASSIVE_WIN = 0x1;
constexpr int AI_CANONNAME_WIN = 0x2;
constexpr int AI_NUMERICHOST_WIN = 0x4;
constexpr int AI_NUMERICSERV_WIN = 0x8;
constexpr int AI_ALL_WIN = 0x100;
constexpr int AI_ADDRCONFIG_WIN = 0x400;
constexpr int AI_V4MAPPED_WIN = 0x800;
constexpr int NI_NOFQDN_WIN = 0x01;
constexpr int NI_NUMERICHOST_WIN = 0x02;
constexpr int NI_NAMEREQD_WIN = 0x04;
constexpr int NI_NUMERICSERV_WIN = 0x08;
constexpr int NI_DGRAM_WIN = 0x10;

// Error codes.
constexpr DWORD WSA_INVALID_HANDLE = 6;
constexpr DWORD WSA_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD WSA_INVALID_PARAMETER = 87;
constexpr DWORD WSA_OPERATION_ABORTED = 995;
constexpr DWORD WSA_IO_INCOMPLETE = 996;
constexpr DWORD WSA_IO_PENDING = 997;
constexpr DWORD WSAEINTR = 10004;
constexpr DWORD WSAEBADF = 10009;
constexpr DWORD WSAEACCES = 10013;
constexpr DWORD WSAEFAULT = 10014;
constexpr DWORD WSAEINVAL = 10022;
constexpr DWORD WSAEMFILE = 10024;
constexpr DWORD WSAEWOULDBLOCK = 10035;
constexpr DWORD WSAEINPROGRESS = 10036;
constexpr DWORD WSAEALREADY = 10037;
constexpr DWORD WSAENOTSOCK = 10038;
constexpr DWORD WSAEDESTADDRREQ = 10039;
constexpr DWORD WSAEMSGSIZE = 10040;
constexpr DWORD WSAEPROTOTYPE = 10041;
constexpr DWORD WSAENOPROTOOPT = 10042;
constexpr DWORD WSAEPROTONOSUPPORT = 10043;
constexpr DWORD WSAESOCKTNOSUPPORT = 10044;
constexpr DWORD WSAEOPNOTSUPP = 10045;
constexpr DWORD WSAEAFNOSUPPORT = 10047;
constexpr DWORD WSAEADDRINUSE = 10048;
constexpr DWORD WSAEADDRNOTAVAIL = 10049;
constexpr DWORD WSAENETDOWN = 10050;
constexpr DWORD WSAENETUNREACH = 10051;
constexpr DWORD WSAENETRESET = 10052;
constexpr DWORD WSAECONNABORTED = 10053;
constexpr DWORD WSAECONNRESET = 10054;
constexpr DWORD WSAENOBUFS = 10055;
constexpr DWORD WSAEISCONN = 10056;
constexpr DWORD WSAENOTCONN = 10057;
constexpr DWORD WSAESHUTDOWN = 10058;
constexpr DWORD WSAETIMEDOUT = 10060;
constexpr DWORD WSAECONNREFUSED = 10061;
constexpr DWORD WSAENAMETOOLONG = 10063;
constexpr DWORD WSAEHOSTDOWN = 10064;
constexpr DWORD WSAEHOSTUNREACH = 10065;
constexpr DWORD WSASYSNOTREADY = 10091;
constexpr DWORD WSAVERNOTSUPPORTED = 10092;
constexpr DWORD WSANOTINITIALISED = 10093;
constexpr DWORD WSASYSCALLFAILURE = 10107;
constexpr DWORD WSATYPE_NOT_FOUND = 10109;
constexpr DWORD WSAHOST_NOT_FOUND = 11001;
constexpr DWORD WSATRY_AGAIN = 11002;
constexpr DWORD WSANO_RECOVERY = 11003;
constexpr DWORD WSANO_DATA = 11004;

// getaddrinfo's answers (the Windows values of EAI_*).
constexpr int EAI_AGAIN_WIN = 11002;
constexpr int EAI_BADFLAGS_WIN = 10022;
constexpr int EAI_FAIL_WIN = 11003;
constexpr int EAI_FAMILY_WIN = 10047;
constexpr int EAI_MEMORY_WIN = 8;
constexpr int EAI_NONAME_WIN = 11001;
constexpr int EAI_SERVICE_WIN = 10109;
constexpr int EAI_SOCKTYPE_WIN = 10044;

// WSAWaitForMultipleEvents.
constexpr DWORD WSA_WAIT_FAILED = 0xFFFFFFFF;
constexpr DWORD WSA_MAXIMUM_WAIT_EVENTS = 64;

// The odd-sized char arrays put szSystemStatus at 4 + 257 = 261 and iMaxSockets at 261 + 129 =
// 390. iMaxUdpDg takes 392, then two bytes of padding align the 4-byte pointer at 396, for 400 in
// all.
struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[257];
    char szSystemStatus[129];
    WORD iMaxSockets;
    WORD iMaxUdpDg;
    char* lpVendorInfo;
};
static_assert(sizeof(WSADATA) == 400);
static_assert(offsetof(WSADATA, szSystemStatus) == 261);
static_assert(offsetof(WSADATA, iMaxSockets) == 390);
static_assert(offsetof(WSADATA, lpVendorInfo) == 396);

// Both this and SOCKADDR_IN_WIN are 16 bytes, so either fits where a 16-byte address is expected.
struct SOCKADDR_WIN {
    WORD sa_family;
    char sa_data[14];
};
static_assert(sizeof(SOCKADDR_WIN) == 16);

struct SOCKADDR_IN_WIN {
    WORD sin_family;
    WORD sin_port; // network order
    DWORD sin_addr;
    // sin_zero pads the IPv4 address out to the 16-byte generic size.
    char sin_zero[8];
};
static_assert(sizeof(SOCKADDR_IN_WIN) == 16);

// 2 + 2 + 4 + 16 put sin6_scope_id at 24, for 28 in all; it does not fit in a 16-byte
// SOCKADDR_WIN.
struct SOCKADDR_IN6_WIN {
    WORD sin6_family;
    WORD sin6_port;
    DWORD sin6_flowinfo;
    BYTE sin6_addr[16];
    DWORD sin6_scope_id;
};
static_assert(sizeof(SOCKADDR_IN6_WIN) == 28);
static_assert(offsetof(SOCKADDR_IN6_WIN, sin6_scope_id) == 24);

// A set is a counted array, not a bit mask: fd_count says how many entries of fd_array are in use,
// at most FD_SETSIZE_WIN. With 4-byte sockets it takes 4 + 64*4 = 260 bytes.
struct FD_SET_WIN {
    UINT fd_count;
    SOCKET fd_array[64];
};
static_assert(sizeof(FD_SET_WIN) == 260);
constexpr UINT FD_SETSIZE_WIN = 64;

struct TIMEVAL_WIN {
    LONG tv_sec;
    LONG tv_usec;
};
static_assert(sizeof(TIMEVAL_WIN) == 8);

// Both fields are 16-bit, so the record is 4 bytes; a nonzero l_onoff enables lingering for
// l_linger seconds.
struct LINGER_WIN {
    WORD l_onoff;
    WORD l_linger;
};
static_assert(sizeof(LINGER_WIN) == 4);

// The two shorts share offsets 8 to 11, which puts h_addr_list at 12. h_aliases and h_addr_list
// are arrays of pointers ending with a null pointer.
struct HOSTENT_WIN {
    char* h_name;
    char** h_aliases;
    short h_addrtype;
    short h_length;
    char** h_addr_list;
};
static_assert(sizeof(HOSTENT_WIN) == 16);
static_assert(offsetof(HOSTENT_WIN, h_addr_list) == 12);

struct PROTOENT_WIN {
    char* p_name;
    char** p_aliases;
    short p_proto;
};
static_assert(sizeof(PROTOENT_WIN) == 12);

// Windows puts the canonical name before the address, unlike the host.
struct ADDRINFOA_WIN {
    int ai_flags;
    int ai_family;
    int ai_socktype;
    int ai_protocol;
    // With a 4-byte SIZE_T, ai_addrlen takes 16 to 19, followed by the canonical name at 20, the
    // address at 24 and ai_next at 28. ai_next links the results into a list.
    SIZE_T ai_addrlen;
    char* ai_canonname;
    SOCKADDR_WIN* ai_addr;
    ADDRINFOA_WIN* ai_next;
};
static_assert(sizeof(ADDRINFOA_WIN) == 32);
static_assert(offsetof(ADDRINFOA_WIN, ai_canonname) == 20);
static_assert(offsetof(ADDRINFOA_WIN, ai_addr) == 24);

// Length first, then the pointer: 8 bytes with 32-bit pointers.
struct WSABUF {
    ULONG len;
    char* buf;
};
static_assert(sizeof(WSABUF) == 8);

// lNetworkEvents holds the FD_ bits that fired, and iErrorCode[FD_X_BIT] holds the error for each
// event X; 4 + 10*4 = 44.
struct WSANETWORKEVENTS {
    LONG lNetworkEvents;
    int iErrorCode[FD_MAX_EVENTS];
};
static_assert(sizeof(WSANETWORKEVENTS) == 44);

// One entry of SIO_GET_INTERFACE_LIST: flags, then address, broadcast
// address and netmask as 24-byte generic addresses.
struct SOCKADDR_GEN_WIN {
    BYTE bytes[24];
};
// iiFlags holds IFF_ bits, followed by three 24-byte addresses: 4 + 3*24 = 76.
struct INTERFACE_INFO_WIN {
    ULONG iiFlags;
    SOCKADDR_GEN_WIN iiAddress;
    SOCKADDR_GEN_WIN iiBroadcastAddress;
    SOCKADDR_GEN_WIN iiNetmask;
};
static_assert(sizeof(INTERFACE_INFO_WIN) == 76);
constexpr ULONG IFF_UP_WIN = 0x1;
constexpr ULONG IFF_BROADCAST_WIN = 0x2;
constexpr ULONG IFF_LOOPBACK_WIN = 0x4;
constexpr ULONG IFF_POINTTOPOINT_WIN = 0x8;
constexpr ULONG IFF_MULTICAST_WIN = 0x10;

using LPWSAOVERLAPPED_COMPLETION_ROUTINE = void(WINAPI*)(DWORD, DWORD, OVERLAPPED*, DWORD);
