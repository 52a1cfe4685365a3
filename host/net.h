// Host sockets, names and network information, in the runtime's own terms:
// address families, socket types, options, flags and errors are named
// here, and only host/ knows the host's numbers for them. A socket is the
// host descriptor number; the runtime decides which numbers it accepts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

enum class NetError {
    None,
    WouldBlock,
    InProgress,
    Already,
    Interrupted,
    BadDescriptor,
    NotSocket,
    Fault,
    Invalid,
    TooManyOpen,
    NoBuffers,
    NoMemory,
    Access,
    AddressInUse,
    AddressNotAvailable,
    FamilyNotSupported,
    ProtocolNotSupported,
    WrongProtocolType,
    OptionNotSupported,
    TypeNotSupported,
    OperationNotSupported,
    NetworkDown,
    NetworkUnreachable,
    NetworkReset,
    ConnectionAborted,
    // Also a send on a connection the peer has closed (the host's broken pipe).
    ConnectionReset,
    NotConnected,
    IsConnected,
    ShutDown,
    TimedOut,
    ConnectionRefused,
    HostDown,
    HostUnreachable,
    MessageTooLong,
    DestinationRequired,
    NameTooLong,
    // Anything else; `hostCode` of the call says which, for the log.
    Other,
};

enum class AddressFamily { Unspecified, IPv4, IPv6 };
enum class SocketType { Stream, Datagram, Raw, ReliableDatagram, SequencedPacket };

struct Address {
    AddressFamily family = AddressFamily::Unspecified;
    std::uint16_t port = 0;       // host byte order
    std::uint8_t bytes[16] = {};  // network order: 4 bytes for IPv4, 16 for IPv6
    std::uint32_t flowInfo = 0;   // IPv6, as the wire has it
    std::uint32_t scopeId = 0;    // IPv6
};

// Message flags of sends and receives.
constexpr unsigned kMessageOutOfBand = 0x1;
constexpr unsigned kMessagePeek = 0x2;
constexpr unsigned kMessageDontRoute = 0x4;
constexpr unsigned kMessageWaitAll = 0x8;
// This call only, whatever the socket's mode.
constexpr unsigned kMessageDontWait = 0x10;
// Receives only, and only on a socket that keeps message boundaries (not a
// stream): says so, so that a datagram cut to the buffers is told apart.
constexpr unsigned kMessageBoundaries = 0x20;

struct IoBuffer {
    void* data;
    std::size_t size;
};

enum class SocketOption {
    Debug,
    AcceptsConnections,
    ReuseAddress,
    KeepAlive,
    DontRoute,
    Broadcast,
    Linger, // value: {on, seconds}
    OutOfBandInline,
    SendBuffer,
    ReceiveBuffer,
    SendLowWater,
    ReceiveLowWater,
    SendTimeout,    // value: milliseconds, 0 without limit
    ReceiveTimeout, // value: milliseconds, 0 without limit
    Error,          // value: a NetError as int (read only)
    Type,           // value: a SocketType as int (read only)
    TcpNoDelay,
    IpTimeToLive,
    IpTypeOfService,
    IpMulticastTimeToLive,
    IpMulticastLoop,
    IpAddMembership,  // value: {group, interface} as network-order words
    IpDropMembership, // value: {group, interface}
    Ipv6Only,
};

// Readiness bits of a poll.
constexpr unsigned kPollReadable = 0x1;
constexpr unsigned kPollWritable = 0x2;
constexpr unsigned kPollPriority = 0x4;
constexpr unsigned kPollPeerClosed = 0x8; // the peer shut its sending half
constexpr unsigned kPollError = 0x10;
constexpr unsigned kPollHangUp = 0x20;
constexpr unsigned kPollInvalid = 0x40;

struct PollEntry {
    int socket;
    unsigned wanted;
    unsigned ready = 0;
};

class Socket {
public:
    // Each call returns its outcome; `hostCode` (when given) receives the
    // host's own error number of an Other, for log lines.
    static int Create(AddressFamily family, SocketType type, int protocol, NetError* error, int* hostCode = nullptr);
    // Closes the descriptor; NetError::None on success.
    static NetError Close(int socket, int* hostCode = nullptr);
    static NetError Bind(int socket, const Address& address, int* hostCode = nullptr);
    static NetError Connect(int socket, const Address& address, int* hostCode = nullptr);
    static NetError Listen(int socket, int backlog, int* hostCode = nullptr);
    static int Accept(int socket, Address* peer, NetError* error, int* hostCode = nullptr);
    // how: 0 receiving, 1 sending, 2 both.
    static NetError Shutdown(int socket, int how, int* hostCode = nullptr);
    static NetError LocalAddress(int socket, Address* address, int* hostCode = nullptr);
    static NetError PeerAddress(int socket, Address* address, int* hostCode = nullptr);

    // Sends never raise the host's broken-pipe signal. `to` may be null.
    static NetError Send(int socket, const IoBuffer* buffers, std::size_t count, unsigned flags, const Address* to,
                         std::size_t* sent, int* hostCode = nullptr);
    // `from` may be null. A datagram longer than the buffers fills them and
    // sets *truncated.
    static NetError Receive(int socket, IoBuffer* buffers, std::size_t count, unsigned flags, Address* from,
                            std::size_t* received, bool* truncated, int* hostCode = nullptr);

    static NetError SetOption(int socket, SocketOption option, const int* value, std::size_t count,
                              int* hostCode = nullptr);
    // Writes `count` ints (2 for Linger and memberships, else 1).
    static NetError GetOption(int socket, SocketOption option, int* value, std::size_t count,
                              int* hostCode = nullptr);
    static NetError SetNonBlocking(int socket, bool nonBlocking, int* hostCode = nullptr);
    static NetError BytesAvailable(int socket, std::uint32_t* bytes, int* hostCode = nullptr);
    static NetError AtOutOfBandMark(int socket, bool* atMark, int* hostCode = nullptr);

    // Waits for readiness of the entries, at most timeoutMs (negative: no
    // limit); the count of entries with something ready, or -1.
    static int Poll(PollEntry* entries, std::size_t count, int timeoutMs, NetError* error, int* hostCode = nullptr);
    // Whether the number is an open descriptor of a socket.
    static bool IsSocket(int socket);
};

// Wakes a thread that polls its descriptor: one per waiting thread.
class Waker {
public:
    Waker();
    ~Waker();
    Waker(const Waker&) = delete;
    Waker& operator=(const Waker&) = delete;

    bool IsValid() const { return mDescriptor >= 0; }
    // A PollEntry for it (wanted: readable).
    PollEntry Entry() const { return {mDescriptor, kPollReadable}; }
    void Wake();
    // Takes the wake-ups so far.
    void Drain();

private:
    int mDescriptor = -1;
};

// --- Names ---------------------------------------------------------------------

enum class ResolveError { None, TryAgain, BadFlags, Failed, FamilyNotSupported, NoMemory, NoName, ServiceNotFound,
                          SocketTypeNotSupported, NoData, Other };

// Flags of Resolve and NameOf.
constexpr unsigned kResolvePassive = 0x1;
constexpr unsigned kResolveCanonicalName = 0x2;
constexpr unsigned kResolveNumericHost = 0x4;
constexpr unsigned kResolveNumericService = 0x8;
constexpr unsigned kResolveAll = 0x10;
constexpr unsigned kResolveAddressConfig = 0x20;
constexpr unsigned kResolveV4Mapped = 0x40;

constexpr unsigned kNameNoFullyQualified = 0x1;
constexpr unsigned kNameNumericHost = 0x2;
constexpr unsigned kNameRequired = 0x4;
constexpr unsigned kNameNumericService = 0x8;
constexpr unsigned kNameDatagram = 0x10;

struct ResolvedAddress {
    SocketType type = SocketType::Stream;
    int protocol = 0;
    std::string canonicalName;
    Address address;
};

// Hints: family Unspecified for any; type 0 (hintType false) for any.
struct ResolveHints {
    unsigned flags = 0;
    AddressFamily family = AddressFamily::Unspecified;
    bool hasType = false;
    SocketType type = SocketType::Stream;
    int protocol = 0;
};

class Names {
public:
    static ResolveError Resolve(const char* node, const char* service, const ResolveHints& hints,
                                std::vector<ResolvedAddress>* results, int* hostCode = nullptr);
    static ResolveError NameOf(const Address& address, unsigned flags, std::string* host, std::string* service,
                               int* hostCode = nullptr);

    struct HostEntry {
        std::string name;
        std::vector<std::string> aliases;
        AddressFamily family = AddressFamily::IPv4;
        std::vector<Address> addresses;
    };
    // The resolver's host entry by name or by IPv4/IPv6 address (thread-safe).
    static ResolveError HostByName(const char* name, HostEntry* entry);
    static ResolveError HostByAddress(const Address& address, HostEntry* entry);

    struct ProtocolEntry {
        std::string name;
        std::vector<std::string> aliases;
        int number = 0;
    };
    static bool ProtocolByName(const char* name, ProtocolEntry* entry);

    // Numeric text of an address family: IPv4 dotted quads, IPv6 in its
    // text forms. False when the text is no such address.
    static bool ParseNumeric(const char* text, AddressFamily family, Address* address);
};

// --- Network information -----------------------------------------------------

enum class LinkType { Other, Ethernet, TokenRing, Fddi, Ppp, Loopback, Slip, Tunnel, Ieee80211 };

struct InterfaceAddress {
    std::uint32_t address = 0;   // IPv4, network order
    std::uint32_t netmask = 0;   // 0 when the host gives none
    std::uint32_t broadcast = 0; // or the peer of a point-to-point link
    bool hasNetmask = false;
    bool hasBroadcast = false;
};

struct NetInterface {
    std::string name;
    unsigned index = 0;
    bool up = false;
    bool running = false;
    bool broadcast = false;
    bool loopback = false;
    bool pointToPoint = false;
    bool multicast = false;
    std::vector<InterfaceAddress> addresses; // IPv4 only, in the host's order
    std::vector<std::uint8_t> linkAddress;
    LinkType linkType = LinkType::Other;
};

// Counters and state of one interface from the host's own view of it.
struct InterfaceStatistics {
    unsigned mtu = 0;
    std::uint64_t speedBitsPerSecond = 0;
    bool operational = false;
    std::uint64_t receivedBytes = 0, receivedPackets = 0, receivedMulticast = 0, receivedDropped = 0,
                  receivedErrors = 0;
    std::uint64_t sentBytes = 0, sentPackets = 0, sentDropped = 0, sentErrors = 0;
};

struct Route {
    std::string interfaceName;
    std::uint32_t destination = 0; // network order
    std::uint32_t gateway = 0;
    std::uint32_t mask = 0;
    unsigned metric = 0;
    bool up = false;
    bool viaGateway = false;
};

class Net {
public:
    // Every interface with an index, with its IPv4 addresses, flags and
    // link-level address; false when the host list cannot be read.
    static bool Interfaces(std::vector<NetInterface>* interfaces, int* hostCode = nullptr);
    static unsigned InterfaceIndex(const char* name);
    static bool Statistics(const char* interfaceName, InterfaceStatistics* statistics);
    // The IPv4 routing table; false when it cannot be read.
    static bool Routes(std::vector<Route>* routes);
};

} // namespace host
