// The host's interfaces, addresses and routes: getifaddrs for the
// interface list, /proc/net/route for the IPv4 routes and
// /sys/class/net/<name>/ for each interface's link state and counters.
#include "host/net.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ifaddrs.h>
#include <net/if_arp.h>
#include <netpacket/packet.h>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>
#include <string>

namespace host {

namespace {

// Several ARPHRD values from the link-layer address record collapse into one kind: both Ethernet
// codes become Ethernet, every tunnel code and ARPHRD_NONE become Tunnel, and any code not listed
// becomes Other.
LinkType FromArpType(unsigned type)
{
    switch (type) {
    case ARPHRD_ETHER:
    case ARPHRD_EETHER: return LinkType::Ethernet;
    case ARPHRD_IEEE802:
    case ARPHRD_IEEE802_TR: return LinkType::TokenRing;
    case ARPHRD_FDDI: return LinkType::Fddi;
    case ARPHRD_PPP: return LinkType::Ppp;
    case ARPHRD_LOOPBACK: return LinkType::Loopback;
    case ARPHRD_SLIP:
    case ARPHRD_CSLIP: return LinkType::Slip;
    case ARPHRD_TUNNEL:
    case ARPHRD_TUNNEL6:
    case ARPHRD_SIT:
    case ARPHRD_IPGRE:
    case ARPHRD_NONE: return LinkType::Tunnel;
    case ARPHRD_IEEE80211:
    case ARPHRD_IEEE80211_RADIOTAP: return LinkType::Ieee80211;
    default: return LinkType::Other;
    }
}

// One line of a file under /sys/class/net/<name>/, or empty. The name comes
// from the host's own interface list and holds no '/'.
std::string ReadInterfaceFile(const char* name, const char* file)
{
    // Refuses an empty name, any name with a '/' and any name starting with '.', so the path is
    // always a direct entry of /sys/class/net; "..", for instance, would otherwise reach
    // /sys/class itself.
    if (!name[0] || std::strchr(name, '/') || name[0] == '.')
        return {};
    std::string path = std::string("/sys/class/net/") + name + "/" + file;
    // The "e" mode, a glibc extension, opens the file close-on-exec.
    FILE* stream = std::fopen(path.c_str(), "re");
    if (!stream)
        return {};
    // Only the first line is read, at most 255 characters; anything longer is cut there.
    char line[256] = {};
    bool read = std::fgets(line, sizeof line, stream) != nullptr;
    std::fclose(stream);
    if (!read)
        return {};
    std::string text(line);
    // Trailing newlines and spaces are trimmed, so "up\n" compares equal to "up".
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// Gives 0 both for a missing or empty file and for text strtoull cannot parse, so a zero counter
// and an unreadable one look the same.
std::uint64_t ReadCounter(const char* name, const char* file)
{
    std::string text = ReadInterfaceFile(name, file);
    return text.empty() ? 0 : std::strtoull(text.c_str(), nullptr, 10);
}

// getifaddrs gives one record per address of an interface, so records are merged by name here. The
// returned reference lasts only until the next call, since emplace_back may move the vector;
// Interfaces finishes with each entry before asking for another.
NetInterface& InterfaceNamed(std::vector<NetInterface>& list, const char* name)
{
    for (NetInterface& item : list)
        if (item.name == name)
            return item;
    list.emplace_back();
    list.back().name = name;
    return list.back();
}

} // namespace

// On a getifaddrs failure, errno goes to hostCode when one is given and the caller's list is left
// untouched.
bool Net::Interfaces(std::vector<NetInterface>* interfaces, int* hostCode)
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        if (hostCode)
            *hostCode = errno;
        return false;
    }
    std::vector<NetInterface> found;
    for (ifaddrs* item = list; item; item = item->ifa_next) {
        if (!item->ifa_name)
            continue;
        NetInterface& entry = InterfaceNamed(found, item->ifa_name);
        // Every record of an interface carries its flags, so the last record read for a name
        // decides them.
        unsigned flags = item->ifa_flags;
        entry.up = flags & IFF_UP;
        entry.running = flags & IFF_RUNNING;
        entry.broadcast = flags & IFF_BROADCAST;
        entry.loopback = flags & IFF_LOOPBACK;
        entry.pointToPoint = flags & IFF_POINTOPOINT;
        entry.multicast = flags & IFF_MULTICAST;
        // A record without an address still creates the entry and sets its flags.
        if (!item->ifa_addr)
            continue;
        if (item->ifa_addr->sa_family == AF_INET) {
            InterfaceAddress address;
            // s_addr is kept as it is, in network byte order.
            address.address = reinterpret_cast<const sockaddr_in*>(item->ifa_addr)->sin_addr.s_addr;
            if (item->ifa_netmask && item->ifa_netmask->sa_family == AF_INET) {
                address.netmask = reinterpret_cast<const sockaddr_in*>(item->ifa_netmask)->sin_addr.s_addr;
                address.hasNetmask = true;
            }
            // ifu_broadaddr shares a union with the destination address, so on a point-to-point
            // link the broadcast field receives the peer's address.
            const sockaddr* other = item->ifa_ifu.ifu_broadaddr;
            if ((flags & (IFF_BROADCAST | IFF_POINTOPOINT)) && other && other->sa_family == AF_INET) {
                address.broadcast = reinterpret_cast<const sockaddr_in*>(other)->sin_addr.s_addr;
                address.hasBroadcast = true;
            }
            entry.addresses.push_back(address);
        } else if (item->ifa_addr->sa_family == AF_PACKET) {
            const auto* link = reinterpret_cast<const sockaddr_ll*>(item->ifa_addr);
            // sll_halen is capped at the size of sll_addr (8 bytes) so the copy never reaches past
            // the array; Ethernet, with 6, copies 6.
            std::size_t length = link->sll_halen;
            if (length > sizeof link->sll_addr)
                length = sizeof link->sll_addr;
            entry.linkAddress.assign(link->sll_addr, link->sll_addr + length);
            entry.linkType = FromArpType(link->sll_hatype);
        }
    }
    ::freeifaddrs(list);
    // The list is replaced only after getifaddrs succeeded.
    interfaces->clear();
    for (NetInterface& entry : found) {
        // if_nametoindex gives 0 when the interface has gone since getifaddrs listed it.
        entry.index = ::if_nametoindex(entry.name.c_str());
        // An interface without an index cannot be named to the game.
        if (entry.index != 0)
            interfaces->push_back(std::move(entry));
    }
    return true;
}

unsigned Net::InterfaceIndex(const char* name)
{
    return ::if_nametoindex(name);
}

// The result is zeroed first, so a false return leaves zeros; a missing mtu file counts as no such
// interface.
bool Net::Statistics(const char* name, InterfaceStatistics* statistics)
{
    *statistics = InterfaceStatistics{};
    std::string mtu = ReadInterfaceFile(name, "mtu");
    if (mtu.empty())
        return false;
    statistics->mtu = static_cast<unsigned>(std::strtoul(mtu.c_str(), nullptr, 10));
    // Mbit/s; virtual links answer nothing or -1.
    std::string speed = ReadInterfaceFile(name, "speed");
    long megabits = speed.empty() ? 0 : std::strtol(speed.c_str(), nullptr, 10);
    // "1000" becomes 1,000,000,000 bits per second; an empty answer, 0 or -1 becomes 0.
    statistics->speedBitsPerSecond = megabits > 0 ? std::uint64_t(megabits) * 1000000u : 0;
    std::string state = ReadInterfaceFile(name, "operstate");
    // A loopback link reports "unknown" while it carries traffic.
    statistics->operational = state == "up" || (state == "unknown" && ReadCounter(name, "carrier") == 1);
    statistics->receivedBytes = ReadCounter(name, "statistics/rx_bytes");
    statistics->receivedPackets = ReadCounter(name, "statistics/rx_packets");
    statistics->receivedMulticast = ReadCounter(name, "statistics/multicast");
    statistics->receivedDropped = ReadCounter(name, "statistics/rx_dropped");
    statistics->receivedErrors = ReadCounter(name, "statistics/rx_errors");
    statistics->sentBytes = ReadCounter(name, "statistics/tx_bytes");
    statistics->sentPackets = ReadCounter(name, "statistics/tx_packets");
    statistics->sentDropped = ReadCounter(name, "statistics/tx_dropped");
    statistics->sentErrors = ReadCounter(name, "statistics/tx_errors");
    return true;
}

// IPv4 routes only; the list is cleared only once the file has opened, and lines that do not parse
// are skipped.
bool Net::Routes(std::vector<Route>* routes)
{
    FILE* stream = std::fopen("/proc/net/route", "re");
    if (!stream)
        return false;
    routes->clear();
    char line[512];
    bool header = true;
    while (std::fgets(line, sizeof line, stream)) {
        if (header) {
            header = false;
            continue;
        }
        char name[64];
        unsigned destination, gateway, flags, referenceCount, use, metric, mask;
        // The fields are Iface, Destination, Gateway, Flags, RefCnt, Use, Metric and Mask, with
        // the addresses and flags in hex; %63s keeps the name inside its 64 bytes, and the columns
        // after Mask are ignored.
        if (std::sscanf(line, "%63s %x %x %x %u %u %u %x", name, &destination, &gateway, &flags, &referenceCount,
                        &use, &metric, &mask) != 8)
            continue;
        // The kernel writes the addresses as the words they are in memory,
        // so each is already in network order.
        Route route;
        route.interfaceName = name;
        route.destination = destination;
        route.gateway = gateway;
        route.mask = mask;
        route.metric = metric;
        route.up = flags & RTF_UP;
        route.viaGateway = flags & RTF_GATEWAY;
        routes->push_back(std::move(route));
    }
    std::fclose(stream);
    return true;
}

} // namespace host
