// Byte order, address text and name resolution. Resolver results the game
// receives are deep copies in the process heap, below 2 GB like all memory
// the game reads: the hostent and protoent records and inet_ntoa's text in
// storage of the calling thread's own, addrinfo lists in blocks only
// freeaddrinfo releases.
#include "common/fail.h"
#include "common/logging.h"
#include "host/process.h"
#include "kernel32/memory/gameBlock.h"
#include "kernel32/memory/memoryHeap.h"
#include "ws2_32/winsockInternal.h"
#include "ws2_32/ws2_32.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A record and everything it points to, in one block per thread, valid
// until the thread's next call of the same function (as on Windows).
using ThreadRecord = GameBlock;

// Copies a name and its aliases to `cursor` (each terminated), pointing
// *name and aliases[i] at the copies; the position after them.
char* CopyNames(char* cursor, const std::string& name, const std::vector<std::string>& aliasTexts, char** nameOut,
                char** aliases)
{
    *nameOut = cursor;
    // The +1 copies the terminating null along with the text, so each copy ends properly and the
    // next one starts right after it.
    std::memcpy(cursor, name.c_str(), name.size() + 1);
    cursor += name.size() + 1;
    // `aliases` must have room for aliasTexts.size() entries. This loop fills only those and
    // leaves any end slot to the caller.
    for (std::size_t i = 0; i < aliasTexts.size(); ++i) {
        aliases[i] = cursor;
        std::memcpy(cursor, aliasTexts[i].c_str(), aliasTexts[i].size() + 1);
        cursor += aliasTexts[i].size() + 1;
    }
    // Returned so a caller can place more data after the texts; getprotobyname has nothing to add
    // and ignores it.
    return cursor;
}

// Lays out a hostent: the record, the pointer arrays, then the texts and
// addresses. Null when the heap has no room.
HOSTENT_WIN* BuildHostent(ThreadRecord& storage, const host::Names::HostEntry& entry)
{
    // Every address in the entry is taken to have the entry's family length: 16 bytes for IPv6,
    // otherwise 4.
    std::size_t addressLength = entry.family == host::AddressFamily::IPv6 ? 16 : 4;
    // One pointer slot per alias and per address, plus one end slot for each of the two arrays.
    // For 1 alias and 2 addresses that is 5 pointers after the record.
    std::size_t size = sizeof(HOSTENT_WIN) + (entry.aliases.size() + 1 + entry.addresses.size() + 1) * sizeof(char*);
    size += entry.name.size() + 1;
    for (const std::string& alias : entry.aliases)
        size += alias.size() + 1;
    // Then come the texts with their terminators and the raw addresses. Name "host", alias "h" and
    // two IPv4 addresses add 5 + 2 + 8 = 15 bytes.
    size += entry.addresses.size() * addressLength;
    // Allocation uses the thread's own block. If it fails, null is returned with
    // WSA_NOT_ENOUGH_MEMORY.
    if (!storage.Allocate(size))
        return Qin_Fail<HOSTENT_WIN*>(nullptr, WSA_NOT_ENOUGH_MEMORY, QIN_LOG_ERROR,
                                      "SOCKETS: no memory for a host entry of %zu bytes", size);
    char* base = reinterpret_cast<char*>(storage.data());
    auto* record = reinterpret_cast<HOSTENT_WIN*>(base);
    // The alias array starts right after the record, the address array right after the alias
    // array's end slot, and the texts after that, matching the sum above.
    auto** aliases = reinterpret_cast<char**>(base + sizeof(HOSTENT_WIN));
    char** addresses = aliases + entry.aliases.size() + 1;
    char* cursor = reinterpret_cast<char*>(addresses + entry.addresses.size() + 1);
    cursor = CopyNames(cursor, entry.name, entry.aliases, &record->h_name, aliases);
    // Addresses go after the texts with no padding; they are byte copies, so they need no
    // alignment.
    for (std::size_t i = 0; i < entry.addresses.size(); ++i) {
        addresses[i] = cursor;
        std::memcpy(cursor, entry.addresses[i].bytes, addressLength);
        cursor += addressLength;
    }
    record->h_aliases = aliases;
    // The family is converted to its Windows value, and the length written is the per-address size
    // chosen above.
    record->h_addrtype = static_cast<short>(Winsock_WindowsFamily(entry.family));
    record->h_length = static_cast<short>(addressLength);
    record->h_addr_list = addresses;
    return record;
}

// Maps the host resolver's outcome to a Windows error code. None gives 0, and both Failed and
// Other become WSANO_RECOVERY.
DWORD ResolveErrorCode(host::ResolveError error)
{
    switch (error) {
    case host::ResolveError::None: return 0;
    case host::ResolveError::TryAgain: return WSATRY_AGAIN;
    case host::ResolveError::BadFlags: return WSAEINVAL;
    case host::ResolveError::Failed: return WSANO_RECOVERY;
    case host::ResolveError::FamilyNotSupported: return WSAEAFNOSUPPORT;
    case host::ResolveError::NoMemory: return WSA_NOT_ENOUGH_MEMORY;
    case host::ResolveError::NoName: return WSAHOST_NOT_FOUND;
    case host::ResolveError::ServiceNotFound: return WSATYPE_NOT_FOUND;
    case host::ResolveError::SocketTypeNotSupported: return WSAESOCKTNOSUPPORT;
    case host::ResolveError::NoData: return WSANO_DATA;
    case host::ResolveError::Other: return WSANO_RECOVERY;
    }
    // Reached only for a value outside the listed cases, which also gets WSANO_RECOVERY.
    return WSANO_RECOVERY;
}

// Parses one part of an IPv4 address the way inet_addr does: decimal,
// octal with a leading 0, or hexadecimal with 0x.
bool ParsePart(const char*& text, unsigned long* value)
{
    // The base follows the prefix: "0x1A" is hexadecimal 26, "017" is octal 15 and "17" is decimal
    // 17.
    int base = 10;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text += 2;
        // "0x" with no hexadecimal digit after it is rejected, not read as zero.
        if (!std::isxdigit(static_cast<unsigned char>(*text)))
            return false;
    } else if (text[0] == '0') {
        base = 8;
    }
    // A part must start with a digit character, so an empty part, as in "1..2", fails here.
    if (!std::isxdigit(static_cast<unsigned char>(*text)))
        return false;
    unsigned long result = 0;
    // `text` is a reference and moves with the digits, so the caller sees where the part ended.
    for (; *text; ++text) {
        int digit;
        char c = *text;
        // Letters count only in base 16. Any other character ends the part, and the caller decides
        // whether it is a valid separator.
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            break;
        // Catches a digit too large for the base, so "08" and "019" fail instead of being read as
        // decimal.
        if (digit >= base)
            return false;
        result = result * base + digit;
        // Checked after every digit, so a value wider than 32 bits is rejected as soon as it
        // appears.
        if (result > 0xFFFFFFFFul)
            return false;
    }
    *value = result;
    return true;
}

// inet_addr's parse: one to four parts, the last filling the rest.
bool ParseIPv4(const char* text, DWORD* networkOrder)
{
    // `parts` holds up to four values, and `count` is how many have been read.
    unsigned long parts[4];
    int count = 0;
    for (;;) {
        // A fifth part after a fourth dot fails here, as does any part that ParsePart rejects.
        if (count == 4 || !ParsePart(text, &parts[count]))
            return false;
        ++count;
        if (*text == '.') {
            ++text;
            continue;
        }
        // Only the end of the text or a space may follow the last part. A space stops parsing, so
        // anything after it is not examined.
        if (*text != '\0' && *text != ' ')
            return false;
        break;
    }
    unsigned long value;
    switch (count) {
    // A single part is taken as the whole 32-bit address.
    case 1: value = parts[0]; break;
    case 2:
        if (parts[0] > 0xFF || parts[1] > 0xFFFFFF)
            return false;
        value = parts[0] << 24 | parts[1];
        break;
    case 3:
        if (parts[0] > 0xFF || parts[1] > 0xFF || parts[2] > 0xFFFF)
            return false;
        value = parts[0] << 24 | parts[1] << 16 | parts[2];
        break;
    default:
        if (parts[0] > 0xFF || parts[1] > 0xFF || parts[2] > 0xFF || parts[3] > 0xFF)
            return false;
        value = parts[0] << 24 | parts[1] << 16 | parts[2] << 8 | parts[3];
        break;
    }
    *networkOrder = Qin_htonl(static_cast<ULONG>(value));
    return true;
}

// Windows flags and the host's, bit for bit.
struct FlagPair {
    int windows;
    unsigned host;
};

// Only these Windows flag bits reach the host; HostFlags drops any bit that has no entry here.
constexpr FlagPair kResolveFlags[] = {
    {AI_PASSIVE_WIN, host::kResolvePassive},         {AI_CANONNAME_WIN, host::kResolveCanonicalName},
    {AI_NUMERICHOST_WIN, host::kResolveNumericHost}, {AI_NUMERICSERV_WIN, host::kResolveNumericService},
    {AI_ALL_WIN, host::kResolveAll},                 {AI_ADDRCONFIG_WIN, host::kResolveAddressConfig},
    {AI_V4MAPPED_WIN, host::kResolveV4Mapped},
};

constexpr FlagPair kNameFlags[] = {
    {NI_NOFQDN_WIN, host::kNameNoFullyQualified}, {NI_NUMERICHOST_WIN, host::kNameNumericHost},
    {NI_NAMEREQD_WIN, host::kNameRequired},       {NI_NUMERICSERV_WIN, host::kNameNumericService},
    {NI_DGRAM_WIN, host::kNameDatagram},
};

// Ors in the host bit of each table entry whose Windows bit is set. AI_PASSIVE_WIN |
// AI_CANONNAME_WIN becomes host::kResolvePassive | host::kResolveCanonicalName.
template <std::size_t Count>
unsigned HostFlags(int flags, const FlagPair (&table)[Count])
{
    unsigned result = 0;
    for (const FlagPair& pair : table)
        if (flags & pair.windows)
            result |= pair.host;
    return result;
}

} // namespace

ULONG WINAPI Qin_htonl(ULONG value)
{
    // An unconditional byte swap: 0x11223344 becomes 0x44332211.
    return __builtin_bswap32(value);
}

WORD WINAPI Qin_htons(WORD value)
{
    // The shifted halves are combined as int, and the cast keeps the low 16 bits: 0x1234 becomes
    // 0x3412.
    return static_cast<WORD>((value >> 8) | (value << 8));
}

ULONG WINAPI Qin_ntohl(ULONG value)
{
    // The same swap as Qin_htonl, since swapping twice restores the value.
    return __builtin_bswap32(value);
}

WORD WINAPI Qin_ntohs(WORD value)
{
    return static_cast<WORD>((value >> 8) | (value << 8));
}

ULONG WINAPI Qin_inet_addr(const char* text)
{
    DWORD address;
    // A null text and any parse failure both give the same result.
    if (!text || !ParseIPv4(text, &address))
        return 0xFFFFFFFF; // INADDR_NONE
    return address;
}

char* WINAPI Qin_inet_ntoa(DWORD address)
{
    constexpr std::size_t kTextSize = 16;
    static thread_local GameBlock text;
    // The block is allocated once per thread and then reused, so each call overwrites the text the
    // thread's previous call returned.
    if (!text.data() && !text.Allocate(kTextSize))
        return Qin_Fail<char*>(nullptr, WSA_NOT_ENOUGH_MEMORY, QIN_LOG_ERROR, "SOCKETS: no memory for inet_ntoa");
    // The bytes are printed in memory order, which for an address in network order is the dotted
    // order, first octet first.
    const auto* bytes = reinterpret_cast<const BYTE*>(&address);
    auto* out = reinterpret_cast<char*>(text.data());
    std::snprintf(out, kTextSize, "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
    return out;
}

int WINAPI Qin_gethostname(char* name, int length)
{
    if (!name || length <= 0)
        return Winsock_FailWith(WSAEFAULT, "gethostname", "no buffer");
    std::string machine = host::MachineName();
    // The name needs one byte more than its length for the terminator, so "box" needs a length of
    // at least 4.
    if (int(machine.size()) >= length)
        return Winsock_FailWith(WSAEFAULT, "gethostname", "buffer too small for the name");
    std::memcpy(name, machine.c_str(), machine.size() + 1);
    return 0;
}

HOSTENT_WIN* WINAPI Qin_gethostbyname(const char* name)
{
    // Separate from gethostbyaddr's block, so a gethostbyname result survives a later
    // gethostbyaddr on the same thread.
    static thread_local ThreadRecord sStorage;
    host::Names::HostEntry entry;
    host::ResolveError error;
    // A null or empty name resolves the machine's own name instead.
    if (!name || !name[0]) {
        // The local host's own entry, as Windows gives it.
        std::string machine = host::MachineName();
        error = host::Names::HostByName(machine.c_str(), &entry);
    } else {
        error = host::Names::HostByName(name, &entry);
    }
    // Any resolver failure becomes the matching Windows code through ResolveErrorCode, and null is
    // returned.
    if (error != host::ResolveError::None)
        return Qin_Fail<HOSTENT_WIN*>(nullptr, ResolveErrorCode(error), QIN_LOG_WARNING,
                                      "SOCKETS: gethostbyname(%s) found nothing", name ? name : "(null)");
    return BuildHostent(sStorage, entry);
}

HOSTENT_WIN* WINAPI Qin_gethostbyaddr(const char* address, int length, int type)
{
    static thread_local ThreadRecord sStorage;
    if (!address)
        return Qin_Fail<HOSTENT_WIN*>(nullptr, WSAEFAULT, QIN_LOG_WARNING, "SOCKETS: gethostbyaddr without address");
    host::Address hostAddress;
    // Bytes beyond the 4 or 16 used are ignored, so a longer length is accepted.
    if (type == AF_INET_WIN && length >= 4) {
        hostAddress.family = host::AddressFamily::IPv4;
        std::memcpy(hostAddress.bytes, address, 4);
    } else if (type == AF_INET6_WIN && length >= 16) {
        hostAddress.family = host::AddressFamily::IPv6;
        std::memcpy(hostAddress.bytes, address, 16);
    } else {
        // A known family with too short a length fails with WSAEFAULT; any other family fails with
        // WSAEAFNOSUPPORT.
        return Qin_Fail<HOSTENT_WIN*>(nullptr, type == AF_INET_WIN || type == AF_INET6_WIN ? WSAEFAULT
                                                                                           : WSAEAFNOSUPPORT,
                                      QIN_LOG_WARNING, "SOCKETS: gethostbyaddr of type %d, %d bytes", type, length);
    }
    host::Names::HostEntry entry;
    host::ResolveError error = host::Names::HostByAddress(hostAddress, &entry);
    if (error != host::ResolveError::None)
        return Qin_Fail<HOSTENT_WIN*>(nullptr, ResolveErrorCode(error), QIN_LOG_WARNING,
                                      "SOCKETS: gethostbyaddr found nothing");
    return BuildHostent(sStorage, entry);
}

PROTOENT_WIN* WINAPI Qin_getprotobyname(const char* name)
{
    // Its own per-thread block, reused by each call like the host-entry blocks.
    static thread_local ThreadRecord sStorage;
    host::Names::ProtocolEntry entry;
    // A null name and an unknown protocol both fail with WSANO_DATA.
    if (!name || !host::Names::ProtocolByName(name, &entry))
        return Qin_Fail<PROTOENT_WIN*>(nullptr, WSANO_DATA, QIN_LOG_WARNING, "SOCKETS: getprotobyname(%s) found nothing",
                                       name ? name : "(null)");
    // The record, then alias pointers with an end slot, then the name and every alias with
    // terminators. Unlike a host entry, there are no addresses.
    std::size_t size = sizeof(PROTOENT_WIN) + (entry.aliases.size() + 1) * sizeof(char*) + entry.name.size() + 1;
    for (const std::string& alias : entry.aliases)
        size += alias.size() + 1;
    if (!sStorage.Allocate(size))
        return Qin_Fail<PROTOENT_WIN*>(nullptr, WSA_NOT_ENOUGH_MEMORY, QIN_LOG_ERROR,
                                       "SOCKETS: no memory for a protocol entry of %zu bytes", size);
    char* base = reinterpret_cast<char*>(sStorage.data());
    auto* record = reinterpret_cast<PROTOENT_WIN*>(base);
    auto** aliases = reinterpret_cast<char**>(base + sizeof(PROTOENT_WIN));
    char* cursor = reinterpret_cast<char*>(aliases + entry.aliases.size() + 1);
    CopyNames(cursor, entry.name, entry.aliases, &record->p_name, aliases);
    record->p_aliases = aliases;
    // The protocol number is narrowed to the record's short field.
    record->p_proto = static_cast<short>(entry.number);
    return record;
}

void* WINAPI Qin_getservbyname(const char*, const char*)
{
    return nullptr;
}

void* WINAPI Qin_getservbyport(int, const char*)
{
    return nullptr;
}

int WINAPI Qin_getaddrinfo(const char* node, const char* service, const ADDRINFOA_WIN* hints, ADDRINFOA_WIN** result)
{
    // With no place to store the list, there is nothing to return.
    if (!result)
        return Qin_Fail(EAI_FAIL_WIN, WSANO_RECOVERY, QIN_LOG_WARNING, "SOCKETS: getaddrinfo without a result pointer");
    *result = nullptr;
    // At least one of node and service must be given.
    if (!node && !service)
        return Qin_Fail(EAI_NONAME_WIN, WSAHOST_NOT_FOUND, QIN_LOG_WARNING, "SOCKETS: getaddrinfo without node and service");
    host::ResolveHints hostHints;
    if (hints) {
        // The list-output fields of the hints must be empty; only flags, family, socket type and
        // protocol are read from them.
        if (hints->ai_canonname || hints->ai_addr || hints->ai_next || hints->ai_addrlen)
            return Qin_Fail(EAI_FAIL_WIN, WSANO_RECOVERY, QIN_LOG_WARNING,
                            "getaddrinfo problem: hints member not NULL and should be");
        hostHints.flags = HostFlags(hints->ai_flags, kResolveFlags);
        if (!Winsock_HostFamily(hints->ai_family, &hostHints.family))
            return Qin_Fail(EAI_FAMILY_WIN, WSAEAFNOSUPPORT, QIN_LOG_WARNING, "SOCKETS: getaddrinfo family %d",
                            hints->ai_family);
        // A socket type of 0 leaves hasType unset, meaning any type. The three known types map to
        // the host's, and any other value fails.
        if (hints->ai_socktype == SOCK_STREAM_WIN || hints->ai_socktype == SOCK_DGRAM_WIN ||
            hints->ai_socktype == SOCK_RAW_WIN) {
            hostHints.hasType = true;
            hostHints.type = hints->ai_socktype == SOCK_STREAM_WIN  ? host::SocketType::Stream
                             : hints->ai_socktype == SOCK_DGRAM_WIN ? host::SocketType::Datagram
                                                                    : host::SocketType::Raw;
        } else if (hints->ai_socktype != 0) {
            return Qin_Fail(EAI_SOCKTYPE_WIN, WSAESOCKTNOSUPPORT, QIN_LOG_WARNING, "SOCKETS: getaddrinfo type %d",
                            hints->ai_socktype);
        }
        hostHints.protocol = hints->ai_protocol;
    }
    std::vector<host::ResolvedAddress> found;
    int hostCode = 0;
    host::ResolveError error = host::Names::Resolve(node, service, hostHints, &found, &hostCode);
    // A successful lookup that found no addresses is reported as a missing name.
    if (error == host::ResolveError::None && found.empty())
        error = host::ResolveError::NoName;
    if (error != host::ResolveError::None) {
        if (error == host::ResolveError::Other)
            Qin_Log(QIN_LOG_WARNING, "EAI error not mentioned in Windows docs encountered from call of getaddrinfo()");
        DWORD code = ResolveErrorCode(error);
        // The same Windows code is passed as both the return value and the error code.
        return Qin_Fail(static_cast<int>(code), code, QIN_LOG_WARNING, "SOCKETS: getaddrinfo(%s, %s) failed (%d)",
                        node ? node : "(null)", service ? service : "(null)", hostCode);
    }
    // Each node is one block: the node, its address, its canonical name.
    ADDRINFOA_WIN** link = result;
    for (const host::ResolvedAddress& item : found) {
        // An empty canonical name takes no space and leaves ai_canonname null, because the block
        // is zeroed.
        std::size_t nameSize = item.canonicalName.empty() ? 0 : item.canonicalName.size() + 1;
        // Node, then address, then name in one block. The address area is sized for the larger
        // IPv6 form, so either family fits.
        std::size_t size = sizeof(ADDRINFOA_WIN) + sizeof(SOCKADDR_IN6_WIN) + nameSize;
        // HEAP_ZERO_MEMORY also leaves ai_next null, which ends the list at the last node.
        auto* node = static_cast<ADDRINFOA_WIN*>(Qin_HeapAlloc(Qin_GetProcessHeap(), HEAP_ZERO_MEMORY, size));
        if (!node) {
            // Nodes already linked are released, so a failure partway through returns no list and
            // keeps nothing allocated.
            Qin_freeaddrinfo(*result);
            *result = nullptr;
            return Qin_Fail(EAI_MEMORY_WIN, WSA_NOT_ENOUGH_MEMORY, QIN_LOG_ERROR, "SOCKETS: getaddrinfo out of memory");
        }
        char* base = reinterpret_cast<char*>(node);
        // Every node repeats the caller's hint flags unchanged, or 0 when there are no hints.
        node->ai_flags = hints ? hints->ai_flags : 0;
        node->ai_family = Winsock_WindowsFamily(item.address.family);
        // Any resolved type other than datagram or raw is reported as stream.
        node->ai_socktype = item.type == host::SocketType::Datagram ? SOCK_DGRAM_WIN
                            : item.type == host::SocketType::Raw    ? SOCK_RAW_WIN
                                                                    : SOCK_STREAM_WIN;
        node->ai_protocol = item.protocol;
        node->ai_addr = reinterpret_cast<SOCKADDR_WIN*>(base + sizeof(ADDRINFOA_WIN));
        // Starts as the room reserved after the node; its value after the conversion is stored as
        // ai_addrlen.
        int addressLength = sizeof(SOCKADDR_IN6_WIN);
        Winsock_AddressToWindows(item.address, node->ai_addr, &addressLength);
        node->ai_addrlen = static_cast<SIZE_T>(addressLength);
        if (nameSize) {
            node->ai_canonname = base + sizeof(ADDRINFOA_WIN) + sizeof(SOCKADDR_IN6_WIN);
            std::memcpy(node->ai_canonname, item.canonicalName.c_str(), nameSize);
        }
        *link = node;
        link = &node->ai_next;
    }
    return 0;
}

void WINAPI Qin_freeaddrinfo(ADDRINFOA_WIN* list)
{
    // `next` is read before the node is freed, and a null list frees nothing. Each node shares one
    // heap block with its address and name, so one free per node releases everything.
    while (list) {
        ADDRINFOA_WIN* next = list->ai_next;
        Qin_HeapFree(Qin_GetProcessHeap(), 0, list);
        list = next;
    }
}

int WINAPI Qin_getnameinfo(const SOCKADDR_WIN* address, int length, char* hostText, DWORD hostLength,
                           char* serviceText, DWORD serviceLength, int flags)
{
    host::Address hostAddress;
    // A nonzero code from the address conversion is returned as the failure.
    if (DWORD code = Winsock_AddressFromWindows(address, length, &hostAddress))
        return Qin_Fail(static_cast<int>(code), code, QIN_LOG_WARNING, "SOCKETS: getnameinfo of an unusable address");
    // Fails when neither a usable host buffer nor a usable service buffer is given.
    if ((!hostText || !hostLength) && (!serviceText || !serviceLength))
        return Qin_Fail(EAI_NONAME_WIN, WSAHOST_NOT_FOUND, QIN_LOG_WARNING, "SOCKETS: getnameinfo asks for nothing");
    unsigned hostFlags = HostFlags(flags, kNameFlags);
    std::string name, service;
    int hostCode = 0;
    bool wantHost = hostText && hostLength;
    bool wantService = serviceText && serviceLength;
    // Only the wanted halves get a string to fill; the other is passed as null.
    host::ResolveError error = host::Names::NameOf(hostAddress, hostFlags, wantHost ? &name : nullptr,
                                                   wantService ? &service : nullptr, &hostCode);
    if (error != host::ResolveError::None) {
        if (error == host::ResolveError::Other)
            Qin_Log(QIN_LOG_WARNING, "EAI error not mentioned in Windows docs encountered from call of getnameinfo()");
        DWORD code = ResolveErrorCode(error);
        return Qin_Fail(static_cast<int>(code), code, QIN_LOG_WARNING, "SOCKETS: getnameinfo failed (%d)", hostCode);
    }
    // Both results must fit with their terminators before anything is copied. A host name "srv"
    // needs hostLength of at least 4, and if either result is too long, neither buffer is written.
    if ((wantHost && name.size() >= hostLength) || (wantService && service.size() >= serviceLength))
        return Qin_Fail(static_cast<int>(WSAEFAULT), WSAEFAULT, QIN_LOG_WARNING, "SOCKETS: getnameinfo buffer too small");
    if (wantHost)
        std::memcpy(hostText, name.c_str(), name.size() + 1);
    if (wantService)
        std::memcpy(serviceText, service.c_str(), service.size() + 1);
    return 0;
}

int WINAPI Qin_WSAStringToAddressA(char* text, int family, void*, SOCKADDR_WIN* address, int* length)
{
    if (!text || !address || !length)
        return Winsock_FailWith(WSAEFAULT, "WSAStringToAddressA", "missing text, address or length");
    std::string input(text);
    host::Address parsed;
    bool ok = false;
    if (family == AF_INET_WIN) {
        // "a.b.c.d" or "a.b.c.d:port"
        std::size_t colon = input.find(':');
        std::string addressText = input.substr(0, colon);
        ok = host::Names::ParseNumeric(addressText.c_str(), host::AddressFamily::IPv4, &parsed);
        if (ok && colon != std::string::npos) {
            std::string portText = input.substr(colon + 1);
            char* end = nullptr;
            unsigned long port = std::strtoul(portText.c_str(), &end, 10);
            ok = !portText.empty() && *end == '\0' && port <= 0xFFFF;
            parsed.port = static_cast<WORD>(port);
        }
    } else if (family == AF_INET6_WIN) {
        // "addr", or "[addr]" with an optional ":port"
        std::string addressText = input;
        unsigned long port = 0;
        ok = true;
        // A port needs brackets: "[fe80::1%3]:8080" gives address text "fe80::1%3" and port 8080.
        // Without a leading bracket, the whole text is the address.
        if (!input.empty() && input[0] == '[') {
            std::size_t close = input.find(']');
            ok = close != std::string::npos;
            if (ok) {
                addressText = input.substr(1, close - 1);
                std::string rest = input.substr(close + 1);
                if (!rest.empty()) {
                    char* end = nullptr;
                    // Text after the bracket must be ':' followed by digits. Otherwise `port` is
                    // set above 65535 and `end` stays null, so the check below fails.
                    port = rest[0] == ':' && rest.size() > 1 ? std::strtoul(rest.c_str() + 1, &end, 10) : 0x10000;
                    ok = port <= 0xFFFF && end && *end == '\0';
                }
            }
        }
        // A "%n" suffix is the scope id: "fe80::1%3" parses "fe80::1" with scope 3. Any non-digit
        // after the percent sign fails.
        std::size_t percent = addressText.find('%');
        unsigned long scope = 0;
        if (ok && percent != std::string::npos) {
            char* end = nullptr;
            scope = std::strtoul(addressText.c_str() + percent + 1, &end, 10);
            ok = *end == '\0';
            addressText.resize(percent);
        }
        // Earlier failures short-circuit this, so a bad port or scope skips the parse.
        ok = ok && host::Names::ParseNumeric(addressText.c_str(), host::AddressFamily::IPv6, &parsed);
        parsed.port = static_cast<WORD>(port);
        parsed.scopeId = static_cast<DWORD>(scope);
    } else {
        // Only IPv4 and IPv6 are handled.
        return Winsock_FailWith(WSAEINVAL, "WSAStringToAddressA", "address family not supported");
    }
    if (!ok)
        return Winsock_FailWith(WSAEINVAL, "WSAStringToAddressA", "not an address of the family");
    // A nonzero code from writing the address into the caller's buffer is reported as the buffer
    // being too small.
    if (DWORD code = Winsock_AddressToWindows(parsed, address, length))
        return Winsock_FailWith(code, "WSAStringToAddressA", "address buffer too small");
    return 0;
}

HANDLE WINAPI Qin_WSAAsyncGetHostByName(HWND, UINT, const char*, char*, int)
{
    return nullptr;
}

HANDLE WINAPI Qin_WSAAsyncGetHostByAddr(HWND, UINT, const char*, int, int, char*, int)
{
    return nullptr;
}

int WINAPI Qin_WSACancelAsyncRequest(HANDLE)
{
    return 0;
}
