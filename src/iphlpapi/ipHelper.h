// iphlpapi.dll: the host's interfaces, IPv4 addresses and routes in the
// Windows table formats. Every call reads the host afresh and measures and
// writes from that one reading.
#pragma once

#include "common/winiphlp.h"
#include "common/wintypes.h"
#include "host/net.h"

#include <vector>

DWORD WINAPI Qin_GetNumberOfInterfaces(DWORD* count);
DWORD WINAPI Qin_GetIpAddrTable(MIB_IPADDRTABLE* table, ULONG* size, BOOL order);
DWORD WINAPI Qin_GetIpForwardTable(MIB_IPFORWARDTABLE* table, ULONG* size, BOOL order);
DWORD WINAPI Qin_GetBestRoute(DWORD destination, DWORD source, MIB_IPFORWARDROW* route);
DWORD WINAPI Qin_GetBestInterface(DWORD destination, DWORD* index);
DWORD WINAPI Qin_GetBestInterfaceEx(const void* address, DWORD* index);
DWORD WINAPI Qin_GetAdaptersInfo(IP_ADAPTER_INFO* info, ULONG* size);
DWORD WINAPI Qin_GetIfEntry(MIB_IFROW* row);
ULONG WINAPI Qin_GetAdaptersAddresses(ULONG family, ULONG flags, void* reserved, void* addresses, ULONG* size);

// One reading of the host's network state.
struct NetworkSnapshot {
    std::vector<host::NetInterface> interfaces;
    std::vector<MIB_IPFORWARDROW> routes;
};
// 0, or the Windows error of what could not be read.
DWORD IpHelper_Read(NetworkSnapshot* snapshot);
// The route the host would take to `destination` (network order); 0 or
// ERROR_HOST_UNREACHABLE.
DWORD IpHelper_BestRoute(const NetworkSnapshot& snapshot, DWORD destination, MIB_IPFORWARDROW* route);
