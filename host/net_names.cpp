// Host name resolution: getaddrinfo, getnameinfo and the reentrant
// resolver and protocol database calls, with their flags and errors in the
// runtime's terms.
#include "host/net.h"

#include "host/net_internal.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace host {

namespace {

// Maps getaddrinfo and getnameinfo error codes; codes not listed, such as EAI_SYSTEM, become
// Other.
ResolveError FromHostResolve(int code)
{
    switch (code) {
    case 0: return ResolveError::None;
    case EAI_AGAIN: return ResolveError::TryAgain;
    case EAI_BADFLAGS: return ResolveError::BadFlags;
    case EAI_FAIL: return ResolveError::Failed;
    case EAI_FAMILY: return ResolveError::FamilyNotSupported;
    case EAI_MEMORY: return ResolveError::NoMemory;
    case EAI_NONAME: return ResolveError::NoName;
    case EAI_SERVICE: return ResolveError::ServiceNotFound;
    case EAI_SOCKTYPE: return ResolveError::SocketTypeNotSupported;
#ifdef EAI_NODATA
    // EAI_NODATA is mapped only where the system header defines it; elsewhere that code falls to
    // Other.
    case EAI_NODATA: return ResolveError::NoData;
#endif
    default: return ResolveError::Other;
    }
}

// Maps the h_errno-style codes the reentrant host lookups report.
ResolveError FromHostLookup(int code)
{
    switch (code) {
    case 0: return ResolveError::None;
    case HOST_NOT_FOUND: return ResolveError::NoName;
    case TRY_AGAIN: return ResolveError::TryAgain;
    case NO_RECOVERY: return ResolveError::Failed;
    case NO_DATA: return ResolveError::NoData;
    default: return ResolveError::Other;
    }
}

// The hostent points into the caller's scratch space, so everything is copied out. Any family
// other than AF_INET6 is read as IPv4, 4 bytes per address, and the aliases and addresses replace
// what the entry held.
void FillHostEntry(const hostent& host, Names::HostEntry* entry)
{
    entry->name = host.h_name ? host.h_name : "";
    entry->aliases.clear();
    for (char** alias = host.h_aliases; alias && *alias; ++alias)
        entry->aliases.emplace_back(*alias);
    entry->family = host.h_addrtype == AF_INET6 ? AddressFamily::IPv6 : AddressFamily::IPv4;
    entry->addresses.clear();
    std::size_t length = entry->family == AddressFamily::IPv6 ? 16 : 4;
    for (char** item = host.h_addr_list; item && *item; ++item) {
        Address address;
        address.family = entry->family;
        std::memcpy(address.bytes, *item, length);
        entry->addresses.push_back(address);
    }
}

} // namespace

// On failure the raw EAI code goes to hostCode when one is given, and results keeps what it held.
ResolveError Names::Resolve(const char* node, const char* service, const ResolveHints& hints,
                            std::vector<ResolvedAddress>* results, int* hostCode)
{
    addrinfo hostHints{};
    if (hints.flags & kResolvePassive)
        hostHints.ai_flags |= AI_PASSIVE;
    if (hints.flags & kResolveCanonicalName)
        hostHints.ai_flags |= AI_CANONNAME;
    if (hints.flags & kResolveNumericHost)
        hostHints.ai_flags |= AI_NUMERICHOST;
    if (hints.flags & kResolveNumericService)
        hostHints.ai_flags |= AI_NUMERICSERV;
    if (hints.flags & kResolveAll)
        hostHints.ai_flags |= AI_ALL;
    if (hints.flags & kResolveAddressConfig)
        hostHints.ai_flags |= AI_ADDRCONFIG;
    if (hints.flags & kResolveV4Mapped)
        hostHints.ai_flags |= AI_V4MAPPED;
    // Any other family asks for AF_UNSPEC, that is, both IPv4 and IPv6 answers.
    hostHints.ai_family = hints.family == AddressFamily::IPv4   ? AF_INET
                          : hints.family == AddressFamily::IPv6 ? AF_INET6
                                                                : AF_UNSPEC;
    // Without hasType, ai_socktype stays 0 and any socket type is answered; a type value not
    // listed leaves it 0 as well.
    if (hints.hasType) {
        switch (hints.type) {
        case SocketType::Stream: hostHints.ai_socktype = SOCK_STREAM; break;
        case SocketType::Datagram: hostHints.ai_socktype = SOCK_DGRAM; break;
        case SocketType::Raw: hostHints.ai_socktype = SOCK_RAW; break;
        case SocketType::ReliableDatagram: hostHints.ai_socktype = SOCK_RDM; break;
        case SocketType::SequencedPacket: hostHints.ai_socktype = SOCK_SEQPACKET; break;
        }
    }
    // The protocol number goes through unchanged; 0 asks for any.
    hostHints.ai_protocol = hints.protocol;
    addrinfo* list = nullptr;
    int code = ::getaddrinfo(node, service, &hostHints, &list);
    if (code != 0) {
        if (hostCode)
            *hostCode = code;
        return FromHostResolve(code);
    }
    results->clear();
    for (addrinfo* item = list; item; item = item->ai_next) {
        // Answers of any family other than IPv4 and IPv6, and those with no address, are dropped.
        if (!item->ai_addr || (item->ai_family != AF_INET && item->ai_family != AF_INET6))
            continue;
        ResolvedAddress result;
        // Every type other than datagram and raw is reported as Stream, SOCK_SEQPACKET included.
        switch (item->ai_socktype) {
        case SOCK_DGRAM: result.type = SocketType::Datagram; break;
        case SOCK_RAW: result.type = SocketType::Raw; break;
        default: result.type = SocketType::Stream; break;
        }
        result.protocol = item->ai_protocol;
        // getaddrinfo sets ai_canonname only on the first answer, and only when AI_CANONNAME was
        // asked for.
        if (item->ai_canonname)
            result.canonicalName = item->ai_canonname;
        FromHostAddress(item->ai_addr, &result.address);
        results->push_back(std::move(result));
    }
    ::freeaddrinfo(list);
    return ResolveError::None;
}

// Either host or service may be null; that part is then not asked for, getnameinfo receiving a
// null buffer of length 0.
ResolveError Names::NameOf(const Address& address, unsigned flags, std::string* host, std::string* service,
                           int* hostCode)
{
    if (address.family != AddressFamily::IPv4 && address.family != AddressFamily::IPv6)
        return ResolveError::FamilyNotSupported;
    sockaddr_storage storage;
    socklen_t length = ToHostAddress(address, &storage);
    int hostFlags = 0;
    if (flags & kNameNoFullyQualified)
        hostFlags |= NI_NOFQDN;
    if (flags & kNameNumericHost)
        hostFlags |= NI_NUMERICHOST;
    if (flags & kNameRequired)
        hostFlags |= NI_NAMEREQD;
    if (flags & kNameNumericService)
        hostFlags |= NI_NUMERICSERV;
    if (flags & kNameDatagram)
        hostFlags |= NI_DGRAM;
    char hostText[NI_MAXHOST] = {};
    char serviceText[NI_MAXSERV] = {};
    int code = ::getnameinfo(reinterpret_cast<sockaddr*>(&storage), length, host ? hostText : nullptr,
                             host ? sizeof hostText : 0, service ? serviceText : nullptr,
                             service ? sizeof serviceText : 0, hostFlags);
    if (code != 0) {
        if (hostCode)
            *hostCode = code;
        return FromHostResolve(code);
    }
    if (host)
        *host = hostText;
    if (service)
        *service = serviceText;
    return ResolveError::None;
}

// Scratch starts at 2048 bytes and doubles on ERANGE up to 1 MiB, ten doublings. The code
// WithScratch returns is ignored: success is judged by found, and no result with no lookup error
// counts as NoName.
ResolveError Names::HostByName(const char* name, HostEntry* entry)
{
    hostent result{};
    hostent* found = nullptr;
    int lookupError = 0;
    std::vector<char> scratch(2048);
    WithScratch(scratch, 1u << 20, [&](char* buffer, std::size_t size) {
        return ::gethostbyname_r(name, &result, buffer, size, &found, &lookupError);
    });
    if (!found)
        return lookupError ? FromHostLookup(lookupError) : ResolveError::NoName;
    FillHostEntry(*found, entry);
    return ResolveError::None;
}

ResolveError Names::HostByAddress(const Address& address, HostEntry* entry)
{
    hostent result{};
    hostent* found = nullptr;
    int lookupError = 0;
    // Any family other than IPv6 is looked up as a 4-byte IPv4 address.
    bool six = address.family == AddressFamily::IPv6;
    std::vector<char> scratch(2048);
    WithScratch(scratch, 1u << 20, [&](char* buffer, std::size_t size) {
        return ::gethostbyaddr_r(address.bytes, six ? 16 : 4, six ? AF_INET6 : AF_INET, &result, buffer, size,
                                 &found, &lookupError);
    });
    if (!found)
        return lookupError ? FromHostLookup(lookupError) : ResolveError::NoName;
    FillHostEntry(*found, entry);
    return ResolveError::None;
}

// Scratch runs from 1024 bytes to 64 KiB; any failure, not found or out of space alike, gives
// false.
bool Names::ProtocolByName(const char* name, ProtocolEntry* entry)
{
    protoent result{};
    protoent* found = nullptr;
    std::vector<char> scratch(1024);
    WithScratch(scratch, 1u << 16, [&](char* buffer, std::size_t size) {
        return ::getprotobyname_r(name, &result, buffer, size, &found);
    });
    if (!found)
        return false;
    entry->name = found->p_name ? found->p_name : "";
    entry->aliases.clear();
    for (char** alias = found->p_aliases; alias && *alias; ++alias)
        entry->aliases.emplace_back(*alias);
    entry->number = found->p_proto;
    return true;
}

// The address is reset first, so a false return leaves a default Address; inet_pton answers 1 only
// for text it parsed, and the bytes stay in network order.
bool Names::ParseNumeric(const char* text, AddressFamily family, Address* address)
{
    *address = Address{};
    if (family == AddressFamily::IPv4) {
        in_addr value;
        if (::inet_pton(AF_INET, text, &value) != 1)
            return false;
        address->family = AddressFamily::IPv4;
        std::memcpy(address->bytes, &value, 4);
        return true;
    }
    if (family == AddressFamily::IPv6) {
        in6_addr value;
        if (::inet_pton(AF_INET6, text, &value) != 1)
            return false;
        address->family = AddressFamily::IPv6;
        std::memcpy(address->bytes, &value, 16);
        return true;
    }
    // Any family other than IPv4 and IPv6 parses nothing.
    return false;
}

} // namespace host
