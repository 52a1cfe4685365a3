// The IP helper over the host's interface list and routing table. Each
// call takes one snapshot and both measures and fills from it, so an
// address that appears between two host readings never makes a table
// longer than the size the call reported.
#include "iphlpapi/ipHelper.h"

#include "common/fail.h"
#include "common/logging.h"
#include "common/winsock.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

namespace {

DWORD ToHostOrder(DWORD value)
{
    return __builtin_bswap32(value);
}

// Maps the host's link kind to the Windows interface type; Other, and any value no case names,
// falls through to MIB_IF_TYPE_OTHER.
UINT WindowsInterfaceType(host::LinkType type)
{
    switch (type) {
    case host::LinkType::Ethernet: return MIB_IF_TYPE_ETHERNET;
    case host::LinkType::TokenRing: return MIB_IF_TYPE_TOKENRING;
    case host::LinkType::Fddi: return MIB_IF_TYPE_FDDI;
    case host::LinkType::Ppp: return MIB_IF_TYPE_PPP;
    case host::LinkType::Loopback: return MIB_IF_TYPE_LOOPBACK;
    case host::LinkType::Slip: return MIB_IF_TYPE_SLIP;
    case host::LinkType::Tunnel: return IF_TYPE_TUNNEL;
    case host::LinkType::Ieee80211: return IF_TYPE_IEEE80211;
    case host::LinkType::Other: break;
    }
    return MIB_IF_TYPE_OTHER;
}

// Linear search of the snapshot's interfaces; the first with a matching index wins and nullptr
// means no such index. The pointer points into the snapshot, so it is valid only while the
// snapshot lives.
const host::NetInterface* InterfaceByIndex(const NetworkSnapshot& snapshot, DWORD index)
{
    for (const host::NetInterface& item : snapshot.interfaces)
        if (item.index == index)
            return &item;
    return nullptr;
}

// One row per address of every interface, loopback and down interfaces included, in the host's
// order. An address without a netmask gets 0xFFFFFFFF, a single-host mask; dwBCastAddr is a 0 or 1
// flag, not an address.
std::vector<MIB_IPADDRROW> AddressRows(const NetworkSnapshot& snapshot)
{
    std::vector<MIB_IPADDRROW> rows;
    for (const host::NetInterface& item : snapshot.interfaces) {
        for (const host::InterfaceAddress& address : item.addresses) {
            MIB_IPADDRROW row{};
            row.dwAddr = address.address;
            row.dwIndex = item.index;
            row.dwMask = address.hasNetmask ? address.netmask : 0xFFFFFFFF;
            row.dwBCastAddr = address.hasBroadcast && (address.broadcast & row.dwMask) ? 1 : 0;
            row.dwReasmSize = 65535;
            rows.push_back(row);
        }
    }
    return rows;
}

void WriteDotted(char* text, DWORD networkOrder)
{
    const auto* bytes = reinterpret_cast<const BYTE*>(&networkOrder);
    std::snprintf(text, 16, "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
}

} // namespace

// Interfaces are read first, then routes are turned into Windows forward rows. Failing to read
// interfaces gives ERROR_NO_SYSTEM_RESOURCES; failing to read routes gives ERROR_NOT_SUPPORTED.
DWORD IpHelper_Read(NetworkSnapshot* snapshot)
{
    if (!host::Net::Interfaces(&snapshot->interfaces))
        return ERROR_NO_SYSTEM_RESOURCES;
    std::vector<host::Route> hostRoutes;
    if (!host::Net::Routes(&hostRoutes))
        return ERROR_NOT_SUPPORTED;
    snapshot->routes.clear();
    for (const host::Route& route : hostRoutes) {
        // Routes marked down are dropped here, so IpHelper_BestRoute can never choose one.
        if (!route.up)
            continue;
        // The host route names its interface. Its index is found by name, and the last matching
        // interface wins. A route whose name matches no interface, or only one with index 0, keeps
        // 0 and is dropped.
        DWORD index = 0;
        for (const host::NetInterface& item : snapshot->interfaces)
            if (item.name == route.interfaceName)
                index = item.index;
        if (!index)
            continue;
        MIB_IPFORWARDROW row{};
        row.dwForwardDest = route.destination;
        row.dwForwardMask = route.mask;
        row.dwForwardNextHop = route.gateway;
        row.dwForwardIfIndex = index;
        // A route through a gateway is INDIRECT; GetAdaptersInfo later reads that route's next hop
        // as the adapter's gateway.
        row.dwForwardType = route.viaGateway ? MIB_IPROUTE_TYPE_INDIRECT : MIB_IPROUTE_TYPE_DIRECT;
        row.dwForwardProto = MIB_IPPROTO_LOCAL;
        row.dwForwardMetric1 = route.metric;
        snapshot->routes.push_back(row);
    }
    // The host keeps its loopback network in a table of its own; Windows
    // lists it with the others, and a route lookup of 127.0.0.1 finds it.
    for (const host::NetInterface& item : snapshot->interfaces) {
        if (!item.loopback || !item.up)
            continue;
        for (const host::InterfaceAddress& address : item.addresses) {
            MIB_IPFORWARDROW row{};
            row.dwForwardMask = address.hasNetmask ? address.netmask : 0xFFFFFFFF;
            row.dwForwardDest = address.address & row.dwForwardMask;
            row.dwForwardIfIndex = item.index;
            row.dwForwardType = MIB_IPROUTE_TYPE_DIRECT;
            row.dwForwardProto = MIB_IPPROTO_LOCAL;
            snapshot->routes.push_back(row);
        }
    }
    return 0;
}

DWORD IpHelper_BestRoute(const NetworkSnapshot& snapshot, DWORD destination, MIB_IPFORWARDROW* route)
{
    // The longest matching prefix, the first of equal length; a default
    // route (mask 0) only when nothing narrower matches, the last one.
    const MIB_IPFORWARDROW* best = nullptr;
    int bestLength = -1;
    const MIB_IPFORWARDROW* fallback = nullptr;
    for (const MIB_IPFORWARDROW& row : snapshot.routes) {
        if ((destination ^ row.dwForwardDest) & row.dwForwardMask)
            continue;
        if (row.dwForwardMask == 0) {
            // Each later default route replaces the earlier one, so the last one wins.
            fallback = &row;
            continue;
        }
        int length = std::popcount(row.dwForwardMask);
        if (length > bestLength) {
            best = &row;
            bestLength = length;
        }
    }
    if (!best)
        best = fallback;
    if (!best)
        return ERROR_HOST_UNREACHABLE;
    *route = *best;
    return 0;
}

DWORD WINAPI Qin_GetNumberOfInterfaces(DWORD* count)
{
    if (!count)
        return Qin_Fail(ERROR_INVALID_PARAMETER, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                        "GetNumberOfInterfaces without a count pointer");
    std::vector<host::NetInterface> interfaces;
    *count = host::Net::Interfaces(&interfaces) ? static_cast<DWORD>(interfaces.size()) : 0;
    return 0;
}

// Reads the host once, then sizes and copies from that one reading, so the size reported and the
// rows written agree. A null table or a small *size returns ERROR_INSUFFICIENT_BUFFER with *size
// set to the bytes needed.
DWORD WINAPI Qin_GetIpAddrTable(MIB_IPADDRTABLE* table, ULONG* size, BOOL order)
{
    if (!size)
        return Qin_Fail(ERROR_INVALID_PARAMETER, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                        "GetIpAddrTable without a size pointer");
    NetworkSnapshot snapshot;
    if (DWORD error = IpHelper_Read(&snapshot))
        return Qin_Fail(error, error, QIN_LOG_ERROR, "GetIpAddrTable: the host's interfaces cannot be read");
    std::vector<MIB_IPADDRROW> rows = AddressRows(snapshot);
    // Never smaller than one row, also when there is none.
    ULONG needed = static_cast<ULONG>(sizeof(DWORD) + std::max<std::size_t>(rows.size(), 1) * sizeof(MIB_IPADDRROW));
    if (!table || *size < needed) {
        *size = needed;
        return Qin_Fail(ERROR_INSUFFICIENT_BUFFER, ERROR_INSUFFICIENT_BUFFER, QIN_LOG_DEBUG,
                        "GetIpAddrTable: %u bytes needed", needed);
    }
    *size = needed;
    if (order)
        std::stable_sort(rows.begin(), rows.end(), [](const MIB_IPADDRROW& a, const MIB_IPADDRROW& b) {
            return ToHostOrder(a.dwAddr) < ToHostOrder(b.dwAddr);
        });
    // Zeroing all `needed` bytes also blanks the one spare row that is counted when there are no
    // addresses.
    std::memset(table, 0, needed);
    table->dwNumEntries = static_cast<DWORD>(rows.size());
    if (!rows.empty())
        std::memcpy(table->table, rows.data(), rows.size() * sizeof(MIB_IPADDRROW));
    return 0;
}

// Same size-then-copy pattern as GetIpAddrTable, but with no minimum row: zero routes need only
// the count field.
DWORD WINAPI Qin_GetIpForwardTable(MIB_IPFORWARDTABLE* table, ULONG* size, BOOL order)
{
    if (!size)
        return Qin_Fail(ERROR_INVALID_PARAMETER, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                        "GetIpForwardTable without a size pointer");
    NetworkSnapshot snapshot;
    if (DWORD error = IpHelper_Read(&snapshot))
        return Qin_Fail(error, error, QIN_LOG_ERROR, "GetIpForwardTable: the host's routes cannot be read");
    // This is a reference, so sorting reorders the local snapshot's rows in place before they are
    // copied.
    std::vector<MIB_IPFORWARDROW>& rows = snapshot.routes;
    ULONG needed = static_cast<ULONG>(sizeof(DWORD) + rows.size() * sizeof(MIB_IPFORWARDROW));
    if (!table || *size < needed) {
        *size = needed;
        return Qin_Fail(ERROR_INSUFFICIENT_BUFFER, ERROR_INSUFFICIENT_BUFFER, QIN_LOG_DEBUG,
                        "GetIpForwardTable: %u bytes needed", needed);
    }
    *size = needed;
    if (order)
        std::stable_sort(rows.begin(), rows.end(), [](const MIB_IPFORWARDROW& a, const MIB_IPFORWARDROW& b) {
            // Sort keys in turn: destination as a number, protocol, policy, then next hop as a
            // number. Every row built here has the same protocol and a zero policy, so in practice
            // destination and next hop decide.
            if (a.dwForwardDest != b.dwForwardDest)
                return ToHostOrder(a.dwForwardDest) < ToHostOrder(b.dwForwardDest);
            if (a.dwForwardProto != b.dwForwardProto)
                return a.dwForwardProto < b.dwForwardProto;
            if (a.dwForwardPolicy != b.dwForwardPolicy)
                return a.dwForwardPolicy < b.dwForwardPolicy;
            return ToHostOrder(a.dwForwardNextHop) < ToHostOrder(b.dwForwardNextHop);
        });
    table->dwNumEntries = static_cast<DWORD>(rows.size());
    if (!rows.empty())
        std::memcpy(table->table, rows.data(), rows.size() * sizeof(MIB_IPFORWARDROW));
    return 0;
}

// The unnamed source address is ignored. The result depends only on the destination, in network
// order, and a freshly read route table.
DWORD WINAPI Qin_GetBestRoute(DWORD destination, DWORD, MIB_IPFORWARDROW* route)
{
    if (!route)
        return Qin_Fail(ERROR_INVALID_PARAMETER, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                        "GetBestRoute without a route record");
    NetworkSnapshot snapshot;
    if (DWORD error = IpHelper_Read(&snapshot))
        return Qin_Fail(error, error, QIN_LOG_ERROR, "GetBestRoute: the host's routes cannot be read");
    if (DWORD error = IpHelper_BestRoute(snapshot, destination, route))
        return Qin_Fail(error, error, QIN_LOG_DEBUG, "GetBestRoute: no route to 0x%08x", ToHostOrder(destination));
    return 0;
}

DWORD WINAPI Qin_GetBestInterface(DWORD destination, DWORD* index)
{
    if (!index)
        return Qin_Fail(ERROR_INVALID_PARAMETER, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                        "GetBestInterface without an index pointer");
    MIB_IPFORWARDROW route;
    // A failure comes straight back from GetBestRoute, which has already passed it through
    // Qin_Fail.
    if (DWORD error = Qin_GetBestRoute(destination, 0, &route))
        return error;
    *index = route.dwForwardIfIndex;
    return 0;
}

DWORD WINAPI Qin_GetBestInterfaceEx(const void* address, DWORD* index)
{
    if (!address || !index)
        return Qin_Fail(ERROR_INVALID_PARAMETER, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                        "GetBestInterfaceEx without an address or an index pointer");
    SOCKADDR_IN_WIN in;
    // Only the family field is copied first, so nothing past it is read until the family is known
    // to be IPv4; then the whole IPv4 sockaddr is copied.
    std::memcpy(&in, address, sizeof in.sin_family);
    if (in.sin_family != AF_INET_WIN)
        return Qin_Fail(ERROR_NOT_SUPPORTED, ERROR_NOT_SUPPORTED, QIN_LOG_WARNING,
                        "GetBestInterfaceEx of address family %u", in.sin_family);
    std::memcpy(&in, address, sizeof in);
    // sin_addr is already in network order, which is what GetBestInterface expects.
    return Qin_GetBestInterface(in.sin_addr, index);
}

DWORD WINAPI Qin_GetAdaptersInfo(IP_ADAPTER_INFO* info, ULONG* size)
{
    if (!size)
        return Qin_Fail(ERROR_INVALID_PARAMETER, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                        "GetAdaptersInfo without a size pointer");
    NetworkSnapshot snapshot;
    if (DWORD error = IpHelper_Read(&snapshot))
        return Qin_Fail(error, error, QIN_LOG_ERROR, "GetAdaptersInfo: the host's interfaces cannot be read");
    // Collects every non-loopback interface and counts its addresses beyond the first. The first
    // address lives inside the adapter record; the others need separate IP_ADDR_STRING slots.
    std::vector<const host::NetInterface*> adapters;
    std::size_t extraAddresses = 0;
    for (const host::NetInterface& item : snapshot.interfaces) {
        if (item.loopback)
            continue;
        adapters.push_back(&item);
        if (item.addresses.size() > 1)
            extraAddresses += item.addresses.size() - 1;
    }
    if (adapters.empty())
        return Qin_Fail(ERROR_NO_DATA, ERROR_NO_DATA, QIN_LOG_DEBUG, "GetAdaptersInfo: no adapter but loopback");
    // Example: two adapters, one of them with three addresses, need two IP_ADAPTER_INFO records
    // plus two extra IP_ADDR_STRING slots.
    ULONG needed =
        static_cast<ULONG>(adapters.size() * sizeof(IP_ADAPTER_INFO) + extraAddresses * sizeof(IP_ADDR_STRING));
    if (!info || *size < needed) {
        *size = needed;
        return Qin_Fail(ERROR_BUFFER_OVERFLOW, ERROR_BUFFER_OVERFLOW, QIN_LOG_DEBUG,
                        "GetAdaptersInfo: %u bytes needed", needed);
    }
    std::memset(info, 0, needed);
    // The extra address slots begin right after the last adapter record, inside the caller's
    // buffer, so every Next pointer written here points into that buffer.
    auto* extra = reinterpret_cast<IP_ADDR_STRING*>(info + adapters.size());
    for (std::size_t i = 0; i < adapters.size(); ++i) {
        const host::NetInterface& item = *adapters[i];
        IP_ADAPTER_INFO& adapter = info[i];
        // Adapters are chained in array order; the last one's Next is null.
        adapter.Next = i + 1 < adapters.size() ? &info[i + 1] : nullptr;
        adapter.ComboIndex = item.index;
        std::snprintf(adapter.AdapterName, sizeof adapter.AdapterName, "%s", item.name.c_str());
        // The host gives no separate description, so the interface name fills both fields, each
        // cut to its field size by snprintf.
        std::snprintf(adapter.Description, sizeof adapter.Description, "%s", item.name.c_str());
        // A link address longer than MAX_ADAPTER_ADDRESS_LENGTH is cut to that many bytes.
        adapter.AddressLength = static_cast<UINT>(std::min(item.linkAddress.size(), MAX_ADAPTER_ADDRESS_LENGTH));
        std::memcpy(adapter.Address, item.linkAddress.data(), adapter.AddressLength);
        adapter.Index = item.index;
        adapter.Type = WindowsInterfaceType(item.linkType);
        IP_ADDR_STRING* slot = &adapter.IpAddressList;
        if (item.addresses.empty()) {
            WriteDotted(slot->IpAddress, 0);
            WriteDotted(slot->IpMask, 0);
        }
        for (std::size_t k = 0; k < item.addresses.size(); ++k) {
            // Each address after the first takes the next free extra slot and is chained to the
            // previous slot.
            if (k > 0) {
                slot->Next = extra;
                slot = extra++;
            }
            const host::InterfaceAddress& address = item.addresses[k];
            WriteDotted(slot->IpAddress, address.address);
            WriteDotted(slot->IpMask, address.hasNetmask ? address.netmask : 0xFFFFFFFF);
        }
        DWORD gateway = 0;
        for (const MIB_IPFORWARDROW& route : snapshot.routes)
            if (route.dwForwardIfIndex == item.index && route.dwForwardType == MIB_IPROUTE_TYPE_INDIRECT)
                gateway = route.dwForwardNextHop;
        WriteDotted(adapter.GatewayList.IpAddress, gateway);
        WriteDotted(adapter.GatewayList.IpMask, gateway ? 0xFFFFFFFF : 0);
    }
    return 0;
}

DWORD WINAPI Qin_GetIfEntry(MIB_IFROW* row)
{
    if (!row)
        return Qin_Fail(ERROR_INVALID_PARAMETER, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "GetIfEntry without a row");
    NetworkSnapshot snapshot;
    // Only the interface list is read, not the routes, so a routing-table failure does not affect
    // this call. Every failure here returns ERROR_INVALID_DATA.
    if (!host::Net::Interfaces(&snapshot.interfaces))
        return Qin_Fail(ERROR_INVALID_DATA, ERROR_INVALID_DATA, QIN_LOG_ERROR,
                        "GetIfEntry: the host's interfaces cannot be read");
    // The caller chooses the interface by setting dwIndex in the row it passes in.
    const host::NetInterface* item = InterfaceByIndex(snapshot, row->dwIndex);
    if (!item)
        return Qin_Fail(ERROR_INVALID_DATA, ERROR_INVALID_DATA, QIN_LOG_WARNING, "GetIfEntry: no interface %u",
                        row->dwIndex);
    host::InterfaceStatistics statistics;
    if (!host::Net::Statistics(item->name.c_str(), &statistics))
        return Qin_Fail(ERROR_INVALID_DATA, ERROR_INVALID_DATA, QIN_LOG_ERROR,
                        "GetIfEntry: no statistics of interface %s", item->name.c_str());
    MIB_IFROW result{};
    std::size_t units = 0;
    // The name is widened byte by byte into wide characters, at most MAX_INTERFACE_NAME_LEN - 1 of
    // them, so the zeroed result keeps a terminator.
    for (char c : item->name) {
        if (units + 1 >= MAX_INTERFACE_NAME_LEN)
            break;
        result.wszName[units++] = static_cast<unsigned char>(c);
    }
    result.dwIndex = item->index;
    result.dwType = WindowsInterfaceType(item->linkType);
    result.dwMtu = statistics.mtu;
    // Speeds above 32 bits are clamped. For example, 10 Gbit/s is 10,000,000,000, which is more
    // than 4,294,967,295, so it reports 0xFFFFFFFF.
    result.dwSpeed = statistics.speedBitsPerSecond > 0xFFFFFFFFu ? 0xFFFFFFFFu
                                                                : static_cast<DWORD>(statistics.speedBitsPerSecond);
    result.dwPhysAddrLen = static_cast<DWORD>(std::min(item->linkAddress.size(), MAXLEN_PHYSADDR));
    std::memcpy(result.bPhysAddr, item->linkAddress.data(), result.dwPhysAddrLen);
    result.dwAdminStatus = MIB_IF_ADMIN_STATUS_UP;
    result.dwOperStatus =
        item->up && statistics.operational ? MIB_IF_OPER_STATUS_OPERATIONAL : MIB_IF_OPER_STATUS_NON_OPERATIONAL;
    // Each counter is cast to DWORD, which keeps only the low 32 bits of a wider host counter.
    result.dwInOctets = static_cast<DWORD>(statistics.receivedBytes);
    result.dwInUcastPkts = static_cast<DWORD>(statistics.receivedPackets);
    result.dwInNUcastPkts = static_cast<DWORD>(statistics.receivedMulticast);
    result.dwInDiscards = static_cast<DWORD>(statistics.receivedDropped);
    result.dwInErrors = static_cast<DWORD>(statistics.receivedErrors);
    result.dwOutOctets = static_cast<DWORD>(statistics.sentBytes);
    result.dwOutUcastPkts = static_cast<DWORD>(statistics.sentPackets);
    result.dwOutDiscards = static_cast<DWORD>(statistics.sentDropped);
    result.dwOutErrors = static_cast<DWORD>(statistics.sentErrors);
    // At most MAXLEN_IFDESCR - 1 name bytes are copied, and dwDescrLen counts one more for the
    // zero byte: eth0 gives 4 bytes and a length of 5.
    std::size_t descriptionLength = std::min(item->name.size(), MAXLEN_IFDESCR - 1);
    std::memcpy(result.bDescr, item->name.data(), descriptionLength);
    result.dwDescrLen = static_cast<DWORD>(descriptionLength + 1);
    *row = result;
    return 0;
}

// Always fails with ERROR_NOT_SUPPORTED; the family is used only in the log line.
ULONG WINAPI Qin_GetAdaptersAddresses(ULONG family, ULONG, void*, void*, ULONG*)
{
    // Its records would need the adapters' IPv6 and DNS state; a caller
    // that gets this falls back to GetAdaptersInfo.
    return Qin_Fail(ERROR_NOT_SUPPORTED, ERROR_NOT_SUPPORTED, QIN_LOG_WARNING,
                    "GetAdaptersAddresses(%u) is not supported", family);
}
