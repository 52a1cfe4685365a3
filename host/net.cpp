// Host sockets over POSIX: every number the host uses (families, types,
// options, flags, errors) is translated here and nowhere else.
#include "host/net.h"

#include "host/net_internal.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace {

// Maps a host errno value to the runtime's NetError. Host numbers with no case become Other, and
// the caller keeps the raw number through hostCode. Where two host names share one value, the one
// case serves both.
NetError FromErrno(int code)
{
    switch (code) {
    case 0: return NetError::None;
    // Where EWOULDBLOCK has the same value as EAGAIN, it also lands here.
    case EAGAIN: return NetError::WouldBlock;
    case EINPROGRESS: return NetError::InProgress;
    case EALREADY: return NetError::Already;
    case EINTR: return NetError::Interrupted;
    case EBADF: return NetError::BadDescriptor;
    case ENOTSOCK: return NetError::NotSocket;
    case EFAULT: return NetError::Fault;
    case EINVAL: return NetError::Invalid;
    // Both the per-process limit and the system-wide limit on open files report as TooManyOpen.
    case EMFILE:
    case ENFILE: return NetError::TooManyOpen;
    case ENOBUFS: return NetError::NoBuffers;
    case ENOMEM: return NetError::NoMemory;
    case EACCES:
    case EPERM: return NetError::Access;
    case EADDRINUSE: return NetError::AddressInUse;
    case EADDRNOTAVAIL: return NetError::AddressNotAvailable;
    case EAFNOSUPPORT: return NetError::FamilyNotSupported;
    case EPROTONOSUPPORT: return NetError::ProtocolNotSupported;
    case EPROTOTYPE: return NetError::WrongProtocolType;
    case ENOPROTOOPT: return NetError::OptionNotSupported;
    case ESOCKTNOSUPPORT: return NetError::TypeNotSupported;
    case EOPNOTSUPP: return NetError::OperationNotSupported;
    case ENETDOWN: return NetError::NetworkDown;
    case ENETUNREACH: return NetError::NetworkUnreachable;
    case ENETRESET: return NetError::NetworkReset;
    case ECONNABORTED: return NetError::ConnectionAborted;
    // EPIPE, a send after the peer closed, reports as ConnectionReset, as the header's NetError
    // comment says.
    case ECONNRESET:
    case EPIPE: return NetError::ConnectionReset;
    case ENOTCONN: return NetError::NotConnected;
    case EISCONN: return NetError::IsConnected;
    case ESHUTDOWN: return NetError::ShutDown;
    case ETIMEDOUT: return NetError::TimedOut;
    case ECONNREFUSED: return NetError::ConnectionRefused;
    case EHOSTDOWN: return NetError::HostDown;
    case EHOSTUNREACH: return NetError::HostUnreachable;
    case EMSGSIZE: return NetError::MessageTooLong;
    case EDESTADDRREQ: return NetError::DestinationRequired;
    case ENAMETOOLONG: return NetError::NameTooLong;
    default: return NetError::Other;
    }
}

// Must run right after the failing host call. Any call in between may overwrite errno, so errno is
// read first, copied to hostCode when one is given, then translated.
NetError Failed(int* hostCode)
{
    int code = errno;
    if (hostCode)
        *hostCode = code;
    return FromErrno(code);
}

// An unknown family, Unspecified included, goes to the host as AF_UNSPEC.
int ToHostFamily(AddressFamily family)
{
    switch (family) {
    case AddressFamily::IPv4: return AF_INET;
    case AddressFamily::IPv6: return AF_INET6;
    default: return AF_UNSPEC;
    }
}

// Returns -1 only for a value outside the five SocketType cases.
int ToHostType(SocketType type)
{
    switch (type) {
    case SocketType::Stream: return SOCK_STREAM;
    case SocketType::Datagram: return SOCK_DGRAM;
    case SocketType::Raw: return SOCK_RAW;
    case SocketType::ReliableDatagram: return SOCK_RDM;
    case SocketType::SequencedPacket: return SOCK_SEQPACKET;
    }
    return -1;
}

// Reverse of ToHostType, used when reading SO_TYPE. Returns false and leaves *out untouched for
// any host type not in the enum.
bool FromHostType(int type, SocketType* out)
{
    switch (type) {
    case SOCK_STREAM: *out = SocketType::Stream; return true;
    case SOCK_DGRAM: *out = SocketType::Datagram; return true;
    case SOCK_RAW: *out = SocketType::Raw; return true;
    case SOCK_RDM: *out = SocketType::ReliableDatagram; return true;
    case SOCK_SEQPACKET: *out = SocketType::SequencedPacket; return true;
    default: return false;
    }
}

// The runtime's flag bits and the host's, bit for bit.
struct FlagPair {
    // One of the runtime's kMessage or kPoll bits.
    unsigned ours;
    // The host bit that stands for it.
    int host;
};

// kMessageBoundaries has no entry, so it is never passed to the host. Receive handles it itself.
constexpr FlagPair kMessageFlags[] = {
    {kMessageOutOfBand, MSG_OOB},   {kMessagePeek, MSG_PEEK},         {kMessageDontRoute, MSG_DONTROUTE},
    {kMessageWaitAll, MSG_WAITALL}, {kMessageDontWait, MSG_DONTWAIT},
};

// POLLRDHUP is the host's bit for a peer that shut its sending half.
constexpr FlagPair kPollFlags[] = {
    {kPollReadable, POLLIN}, {kPollWritable, POLLOUT}, {kPollPriority, POLLPRI}, {kPollPeerClosed, POLLRDHUP},
    {kPollError, POLLERR},   {kPollHangUp, POLLHUP},   {kPollInvalid, POLLNVAL},
};

// Bits with no table entry are dropped. For example, kMessagePeek | kMessageBoundaries (0x22)
// becomes MSG_PEEK alone.
template <std::size_t Count>
int ToHostFlags(unsigned flags, const FlagPair (&table)[Count])
{
    int host = 0;
    for (const FlagPair& pair : table)
        if (flags & pair.ours)
            host |= pair.host;
    return host;
}

// The inverse walk: host bits that no pair names, such as other revents, do not appear in the
// result.
template <std::size_t Count>
unsigned FromHostFlags(int host, const FlagPair (&table)[Count])
{
    unsigned flags = 0;
    for (const FlagPair& pair : table)
        if (host & pair.host)
            flags |= pair.ours;
    return flags;
}

// Level and name of an option on the host.
bool HostOption(SocketOption option, int* level, int* name)
{
    *level = SOL_SOCKET;
    // Level stays SOL_SOCKET unless a case below sets it. Callers must check the return value
    // before using level or name.
    switch (option) {
    case SocketOption::Debug: *name = SO_DEBUG; return true;
    case SocketOption::AcceptsConnections: *name = SO_ACCEPTCONN; return true;
    case SocketOption::ReuseAddress: *name = SO_REUSEADDR; return true;
    case SocketOption::KeepAlive: *name = SO_KEEPALIVE; return true;
    case SocketOption::DontRoute: *name = SO_DONTROUTE; return true;
    case SocketOption::Broadcast: *name = SO_BROADCAST; return true;
    case SocketOption::Linger: *name = SO_LINGER; return true;
    case SocketOption::OutOfBandInline: *name = SO_OOBINLINE; return true;
    case SocketOption::SendBuffer: *name = SO_SNDBUF; return true;
    case SocketOption::ReceiveBuffer: *name = SO_RCVBUF; return true;
    case SocketOption::SendLowWater: *name = SO_SNDLOWAT; return true;
    case SocketOption::ReceiveLowWater: *name = SO_RCVLOWAT; return true;
    case SocketOption::SendTimeout: *name = SO_SNDTIMEO; return true;
    case SocketOption::ReceiveTimeout: *name = SO_RCVTIMEO; return true;
    case SocketOption::Error: *name = SO_ERROR; return true;
    case SocketOption::Type: *name = SO_TYPE; return true;
    // TCP and IP options sit at their own protocol levels, so the level is overwritten here.
    case SocketOption::TcpNoDelay: *level = IPPROTO_TCP; *name = TCP_NODELAY; return true;
    case SocketOption::IpTimeToLive: *level = IPPROTO_IP; *name = IP_TTL; return true;
    case SocketOption::IpTypeOfService: *level = IPPROTO_IP; *name = IP_TOS; return true;
    case SocketOption::IpMulticastTimeToLive: *level = IPPROTO_IP; *name = IP_MULTICAST_TTL; return true;
    case SocketOption::IpMulticastLoop: *level = IPPROTO_IP; *name = IP_MULTICAST_LOOP; return true;
    case SocketOption::IpAddMembership: *level = IPPROTO_IP; *name = IP_ADD_MEMBERSHIP; return true;
    case SocketOption::IpDropMembership: *level = IPPROTO_IP; *name = IP_DROP_MEMBERSHIP; return true;
    case SocketOption::Ipv6Only: *level = IPPROTO_IPV6; *name = IPV6_V6ONLY; return true;
    }
    // Reached only for a value outside the enum, which SetOption and GetOption report as
    // OptionNotSupported.
    return false;
}

} // namespace

// Builds the host sockaddr in caller-owned storage and returns how many bytes of it the host
// should read. The address bytes are already in network order and are copied as they are. Only the
// port is swapped.
socklen_t ToHostAddress(const Address& address, sockaddr_storage* storage)
{
    // Only the bytes the host reads are cleared: every datagram sent to an
    // address passes here.
    if (address.family == AddressFamily::IPv6) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(storage);
        // Clears only the sockaddr_in6 part of the storage. Zeroed padding and reserved fields
        // keep stray bytes from reaching the host.
        std::memset(in6, 0, sizeof *in6);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(address.port);
        in6->sin6_flowinfo = address.flowInfo;
        in6->sin6_scope_id = address.scopeId;
        std::memcpy(&in6->sin6_addr, address.bytes, 16);
        return sizeof(sockaddr_in6);
    }
    // Both IPv4 and Unspecified take this path. Unspecified gives a sockaddr_in with family
    // AF_UNSPEC and the first four bytes as its address.
    auto* in = reinterpret_cast<sockaddr_in*>(storage);
    std::memset(in, 0, sizeof *in);
    in->sin_family = address.family == AddressFamily::IPv4 ? AF_INET : AF_UNSPEC;
    // Port 8080 (0x1F90) is stored as the bytes 0x1F 0x90 whatever the host's byte order.
    in->sin_port = htons(address.port);
    std::memcpy(&in->sin_addr, address.bytes, 4);
    return sizeof(sockaddr_in);
}

// Reset first, so a null pointer or a family other than IPv4 or IPv6 leaves an Unspecified,
// all-zero Address.
void FromHostAddress(const sockaddr* host, Address* address)
{
    *address = Address{};
    if (!host)
        return;
    if (host->sa_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(host);
        address->family = AddressFamily::IPv4;
        address->port = ntohs(in->sin_port);
        std::memcpy(address->bytes, &in->sin_addr, 4);
    } else if (host->sa_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(host);
        address->family = AddressFamily::IPv6;
        address->port = ntohs(in6->sin6_port);
        address->flowInfo = in6->sin6_flowinfo;
        address->scopeId = in6->sin6_scope_id;
        std::memcpy(address->bytes, &in6->sin6_addr, 16);
    }
}

int Socket::Create(AddressFamily family, SocketType type, int protocol, NetError* error, int* hostCode)
{
    // SOCK_CLOEXEC keeps the descriptor from passing into programs the process executes. On
    // failure the host returns -1, which is handed back alongside the error.
    int descriptor = ::socket(ToHostFamily(family), ToHostType(type) | SOCK_CLOEXEC, protocol);
    *error = descriptor < 0 ? Failed(hostCode) : NetError::None;
    return descriptor;
}

NetError Socket::Close(int socket, int* hostCode)
{
    return ::close(socket) == 0 ? NetError::None : Failed(hostCode);
}

NetError Socket::Bind(int socket, const Address& address, int* hostCode)
{
    sockaddr_storage storage;
    socklen_t length = ToHostAddress(address, &storage);
    // The length from ToHostAddress, not sizeof storage, tells the host which sockaddr form it
    // got.
    return ::bind(socket, reinterpret_cast<sockaddr*>(&storage), length) == 0 ? NetError::None : Failed(hostCode);
}

NetError Socket::Connect(int socket, const Address& address, int* hostCode)
{
    sockaddr_storage storage;
    socklen_t length = ToHostAddress(address, &storage);
    return ::connect(socket, reinterpret_cast<sockaddr*>(&storage), length) == 0 ? NetError::None
                                                                                 : Failed(hostCode);
}

NetError Socket::Listen(int socket, int backlog, int* hostCode)
{
    return ::listen(socket, backlog) == 0 ? NetError::None : Failed(hostCode);
}

int Socket::Accept(int socket, Address* peer, NetError* error, int* hostCode)
{
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    // The host writes the peer into storage and shrinks length to fit. The accepted descriptor is
    // close-on-exec like those from Create.
    int descriptor = ::accept4(socket, reinterpret_cast<sockaddr*>(&storage), &length, SOCK_CLOEXEC);
    if (descriptor < 0) {
        *error = Failed(hostCode);
        return -1;
    }
    *error = NetError::None;
    // The peer is converted only on success and only when asked for.
    if (peer)
        FromHostAddress(reinterpret_cast<sockaddr*>(&storage), peer);
    return descriptor;
}

NetError Socket::Shutdown(int socket, int how, int* hostCode)
{
    // Any how other than 0 or 1 shuts both directions.
    int hostHow = how == 0 ? SHUT_RD : how == 1 ? SHUT_WR : SHUT_RDWR;
    return ::shutdown(socket, hostHow) == 0 ? NetError::None : Failed(hostCode);
}

NetError Socket::LocalAddress(int socket, Address* address, int* hostCode)
{
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    // A failure leaves *address as it was. Only success overwrites it.
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&storage), &length) != 0)
        return Failed(hostCode);
    FromHostAddress(reinterpret_cast<sockaddr*>(&storage), address);
    return NetError::None;
}

NetError Socket::PeerAddress(int socket, Address* address, int* hostCode)
{
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    if (::getpeername(socket, reinterpret_cast<sockaddr*>(&storage), &length) != 0)
        return Failed(hostCode);
    FromHostAddress(reinterpret_cast<sockaddr*>(&storage), address);
    return NetError::None;
}

NetError Socket::Send(int socket, const IoBuffer* buffers, std::size_t count, unsigned flags, const Address* to,
                      std::size_t* sent, int* hostCode)
{
    // Caps the gather list so it fits the fixed iovec array below. Larger counts fail with
    // NoBuffers before any host call.
    constexpr std::size_t kMaximumBuffers = 64;
    if (count > kMaximumBuffers)
        return NetError::NoBuffers;
    // MSG_NOSIGNAL makes a send on a closed connection fail with EPIPE instead of raising the
    // host's broken-pipe signal.
    int hostFlags = ToHostFlags(flags, kMessageFlags) | MSG_NOSIGNAL;
    sockaddr_storage storage;
    // With no destination, name is null and length 0, the form a connected socket takes.
    socklen_t length = to ? ToHostAddress(*to, &storage) : 0;
    sockaddr* name = to ? reinterpret_cast<sockaddr*>(&storage) : nullptr;
    ssize_t result;
    if (count == 1) {
        // One buffer, what games send: the plain call, which the host (and
        // a user-mode emulator) serves with less copying than a message.
        result = ::sendto(socket, buffers[0].data, buffers[0].size, hostFlags, name, length);
    } else {
        // Each IoBuffer becomes one iovec, in order, so the host gathers the data as one message.
        iovec vectors[kMaximumBuffers];
        for (std::size_t i = 0; i < count; ++i)
            vectors[i] = {buffers[i].data, buffers[i].size};
        msghdr message{};
        message.msg_name = name;
        message.msg_namelen = length;
        message.msg_iov = vectors;
        message.msg_iovlen = count;
        result = ::sendmsg(socket, &message, hostFlags);
    }
    // A partial send is a success. *sent may be smaller than the total of the buffers, and callers
    // must resend the rest.
    if (result < 0)
        return Failed(hostCode);
    *sent = static_cast<std::size_t>(result);
    return NetError::None;
}

NetError Socket::Receive(int socket, IoBuffer* buffers, std::size_t count, unsigned flags, Address* from,
                         std::size_t* received, bool* truncated, int* hostCode)
{
    // Same cap and array size as Send.
    constexpr std::size_t kMaximumBuffers = 64;
    if (count > kMaximumBuffers)
        return NetError::NoBuffers;
    int hostFlags = ToHostFlags(flags, kMessageFlags);
    sockaddr_storage storage;
    socklen_t length = sizeof storage;
    ssize_t result;
    if (count == 1) {
        // The plain call, as for sends. It tells a cut datagram by the
        // whole length the host reports for it, which only sockets that
        // keep message boundaries may be asked for (a stream would drop
        // the bytes).
        bool wholeLength = (flags & kMessageBoundaries) != 0;
        // With MSG_TRUNC the host returns the datagram's full length. A 1500-byte datagram into a
        // 512-byte buffer returns 1500, so *truncated becomes true and *received is held to 512.
        // Interrupted calls are retried here rather than reported.
        do
            result = ::recvfrom(socket, buffers[0].data, buffers[0].size, hostFlags | (wholeLength ? MSG_TRUNC : 0),
                                from ? reinterpret_cast<sockaddr*>(&storage) : nullptr, from ? &length : nullptr);
        while (result < 0 && errno == EINTR);
        if (result < 0)
            return Failed(hostCode);
        *truncated = wholeLength && static_cast<std::size_t>(result) > buffers[0].size;
        *received = *truncated ? buffers[0].size : static_cast<std::size_t>(result);
    } else {
        iovec vectors[kMaximumBuffers];
        for (std::size_t i = 0; i < count; ++i)
            vectors[i] = {buffers[i].data, buffers[i].size};
        msghdr message{};
        // The sender address is always requested here, even when from is null; it is then simply
        // not converted.
        message.msg_name = &storage;
        message.msg_namelen = length;
        message.msg_iov = vectors;
        message.msg_iovlen = count;
        do
            result = ::recvmsg(socket, &message, hostFlags);
        while (result < 0 && errno == EINTR);
        if (result < 0)
            return Failed(hostCode);
        // msg_namelen is in and out: the host shrinks it to the size of the address it wrote.
        length = message.msg_namelen;
        *received = static_cast<std::size_t>(result);
        *truncated = (message.msg_flags & MSG_TRUNC) != 0;
    }
    // A zero length means the host wrote no sender address, so from is reset to an empty Address
    // instead of reading stale storage.
    if (from) {
        if (length > 0)
            FromHostAddress(reinterpret_cast<sockaddr*>(&storage), from);
        else
            *from = Address{};
    }
    return NetError::None;
}

NetError Socket::SetOption(int socket, SocketOption option, const int* value, std::size_t count, int* hostCode)
{
    int level, name;
    if (!HostOption(option, &level, &name))
        return NetError::OptionNotSupported;
    switch (option) {
    case SocketOption::Linger: {
        // Linger needs two ints, on and seconds. Fewer fail with Fault before any host call.
        if (count < 2)
            return NetError::Fault;
        // Any non-zero first value turns lingering on.
        linger hostLinger{value[0] != 0, value[1]};
        return ::setsockopt(socket, level, name, &hostLinger, sizeof hostLinger) == 0 ? NetError::None
                                                                                    : Failed(hostCode);
    }
    case SocketOption::SendTimeout:
    case SocketOption::ReceiveTimeout: {
        unsigned ms = static_cast<unsigned>(value[0]);
        // Milliseconds become a timeval: 2500 gives 2 seconds and 500000 microseconds. 0 gives a
        // zero timeval, which the host takes as no limit.
        timeval time{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>((ms % 1000) * 1000)};
        return ::setsockopt(socket, level, name, &time, sizeof time) == 0 ? NetError::None : Failed(hostCode);
    }
    case SocketOption::IpAddMembership:
    case SocketOption::IpDropMembership: {
        if (count < 2)
            return NetError::Fault;
        ip_mreq request{};
        // Both words are already in network order, as the header states, so they go into s_addr
        // unchanged.
        request.imr_multiaddr.s_addr = static_cast<in_addr_t>(value[0]);
        request.imr_interface.s_addr = static_cast<in_addr_t>(value[1]);
        return ::setsockopt(socket, level, name, &request, sizeof request) == 0 ? NetError::None
                                                                                : Failed(hostCode);
    }
    // These three are read-only. They are refused even though HostOption maps them.
    case SocketOption::Error:
    case SocketOption::Type:
    case SocketOption::AcceptsConnections:
        return NetError::OptionNotSupported;
    default: {
        // Every other option takes a single int.
        int hostValue = value[0];
        return ::setsockopt(socket, level, name, &hostValue, sizeof hostValue) == 0 ? NetError::None
                                                                                    : Failed(hostCode);
    }
    }
}

NetError Socket::GetOption(int socket, SocketOption option, int* value, std::size_t count, int* hostCode)
{
    int level, name;
    if (!HostOption(option, &level, &name))
        return NetError::OptionNotSupported;
    switch (option) {
    case SocketOption::Linger: {
        // The host linger is read into value[0] (on) and value[1] (seconds), so two slots are
        // required.
        if (count < 2)
            return NetError::Fault;
        linger hostLinger{};
        socklen_t length = sizeof hostLinger;
        if (::getsockopt(socket, level, name, &hostLinger, &length) != 0)
            return Failed(hostCode);
        value[0] = hostLinger.l_onoff;
        value[1] = hostLinger.l_linger;
        return NetError::None;
    }
    case SocketOption::SendTimeout:
    case SocketOption::ReceiveTimeout: {
        timeval time{};
        socklen_t length = sizeof time;
        if (::getsockopt(socket, level, name, &time, &length) != 0)
            return Failed(hostCode);
        // Inverse of SetOption: 2 seconds and 500000 microseconds read back as 2500 ms.
        value[0] = static_cast<int>(time.tv_sec * 1000 + time.tv_usec / 1000);
        return NetError::None;
    }
    case SocketOption::IpAddMembership:
    case SocketOption::IpDropMembership:
        // Memberships cannot be read back.
        return NetError::OptionNotSupported;
    default: {
        int hostValue = 0;
        socklen_t length = sizeof hostValue;
        if (::getsockopt(socket, level, name, &hostValue, &length) != 0)
            return Failed(hostCode);
        // For SO_ERROR the raw host error goes to hostCode and the value becomes a NetError.
        // Reading SO_ERROR also clears the socket's pending error on the host.
        if (option == SocketOption::Error) {
            if (hostCode)
                *hostCode = hostValue;
            hostValue = static_cast<int>(FromErrno(hostValue));
        } else if (option == SocketOption::Type) {
            SocketType type;
            // A host type with no SocketType fails the call instead of returning an unmapped
            // number.
            if (!FromHostType(hostValue, &type))
                return NetError::TypeNotSupported;
            hostValue = static_cast<int>(type);
        }
        value[0] = hostValue;
        return NetError::None;
    }
    }
}

NetError Socket::SetNonBlocking(int socket, bool nonBlocking, int* hostCode)
{
    // A read-modify-write, so the other file status flags survive. Both fcntl calls report their
    // own failure.
    int flags = ::fcntl(socket, F_GETFL);
    if (flags < 0)
        return Failed(hostCode);
    flags = nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return ::fcntl(socket, F_SETFL, flags) == 0 ? NetError::None : Failed(hostCode);
}

NetError Socket::BytesAvailable(int socket, std::uint32_t* bytes, int* hostCode)
{
    int available = 0;
    // FIONREAD gives the count of bytes that can be read now. The int is stored unsigned.
    if (::ioctl(socket, FIONREAD, &available) != 0)
        return Failed(hostCode);
    *bytes = static_cast<std::uint32_t>(available);
    return NetError::None;
}

NetError Socket::AtOutOfBandMark(int socket, bool* atMark, int* hostCode)
{
    // sockatmark returns 1 at the mark, 0 elsewhere and -1 on error.
    int mark = ::sockatmark(socket);
    if (mark < 0)
        return Failed(hostCode);
    *atMark = mark != 0;
    return NetError::None;
}

int Socket::Poll(PollEntry* entries, std::size_t count, int timeoutMs, NetError* error, int* hostCode)
{
    // A host pollfd array parallel to entries; index i of one matches index i of the other.
    std::vector<pollfd> descriptors(count);
    for (std::size_t i = 0; i < count; ++i)
        descriptors[i] = {entries[i].socket, static_cast<short>(ToHostFlags(entries[i].wanted, kPollFlags)), 0};
    // Any negative timeout becomes -1, no limit. A host error such as an interrupted wait is
    // reported, not retried, and ready fields keep their old values.
    int result = ::poll(descriptors.data(), count, timeoutMs < 0 ? -1 : timeoutMs);
    if (result < 0) {
        *error = Failed(hostCode);
        return -1;
    }
    // Every entry's ready is overwritten, with 0 for one that had nothing. Host results also
    // include error, hang-up and invalid bits that were not in wanted.
    for (std::size_t i = 0; i < count; ++i)
        entries[i].ready = FromHostFlags(descriptors[i].revents, kPollFlags);
    *error = NetError::None;
    return result;
}

bool Socket::IsSocket(int socket)
{
    struct stat status;
    // A closed or invalid number fails fstat and reports false.
    return ::fstat(socket, &status) == 0 && S_ISSOCK(status.st_mode);
}

// An eventfd counter starting at 0, non-blocking and close-on-exec. If creation fails the
// descriptor is -1, which IsValid reports.
Waker::Waker() : mDescriptor(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

Waker::~Waker()
{
    // Closes only a descriptor that was created.
    if (mDescriptor >= 0)
        ::close(mDescriptor);
}

void Waker::Wake()
{
    // Adds 1 to the counter, which makes the descriptor readable for a thread polling Entry()
    // until Drain.
    std::uint64_t one = 1;
    // The result is ignored.
    [[maybe_unused]] ssize_t written = ::write(mDescriptor, &one, sizeof one);
}

void Waker::Drain()
{
    // One read returns the whole count and resets it to zero, so several Wakes are taken at once.
    std::uint64_t count;
    // On an empty counter the non-blocking read fails at once instead of waiting. The result is
    // ignored either way.
    [[maybe_unused]] ssize_t read = ::read(mDescriptor, &count, sizeof count);
}

} // namespace host
