// The table of the game's sockets and the translation of errors, addresses
// and flags between Windows and the host.
#include "common/fail.h"
#include "common/logging.h"
#include "ws2_32/winsockInternal.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {

// Guards sSockets. It is held only for lookups and changes, never across a host call or a log
// line.
std::mutex sSocketsLock;
// Keyed by the host descriptor. Sockets_Add stores under the descriptor, and lookups use the
// game's number through ToInt as the key, so a socket's number equals its descriptor.
std::unordered_map<int, SocketRef> sSockets;
// Counts the sockets taken out of the table: a thread's last socket is
// still its socket while the count stays as it was when it looked.
std::atomic<std::uint32_t> sRemovals{0};

// A thread's cached lookup. Holding the SocketRef keeps the record alive after closesocket takes
// it out of the table, which is why the raw pointer from Sockets_Use stays valid until this
// thread's next use.
struct LastSocket {
    SOCKET socket = 0;
    std::uint32_t removals = 0;
    SocketRef record;
};
thread_local LastSocket tLastSocket;

struct ErrorRow {
    host::NetError error;
    DWORD code;
};

// Searched in order by Winsock_ErrorCode. Several host errors share a code: InProgress reports as
// WSAEWOULDBLOCK like WouldBlock, NotSocket and BadDescriptor both as WSAENOTSOCK, and NoMemory as
// WSAENOBUFS. None maps to 0, so success passes through the same lookup.
constexpr ErrorRow kErrorCodes[] = {
    {host::NetError::None, 0},
    {host::NetError::WouldBlock, WSAEWOULDBLOCK},
    {host::NetError::InProgress, WSAEWOULDBLOCK},
    {host::NetError::Already, WSAEALREADY},
    {host::NetError::Interrupted, WSAEINTR},
    {host::NetError::BadDescriptor, WSAENOTSOCK},
    {host::NetError::NotSocket, WSAENOTSOCK},
    {host::NetError::Fault, WSAEFAULT},
    {host::NetError::Invalid, WSAEINVAL},
    {host::NetError::TooManyOpen, WSAEMFILE},
    {host::NetError::NoBuffers, WSAENOBUFS},
    {host::NetError::NoMemory, WSAENOBUFS},
    {host::NetError::Access, WSAEACCES},
    {host::NetError::AddressInUse, WSAEADDRINUSE},
    {host::NetError::AddressNotAvailable, WSAEADDRNOTAVAIL},
    {host::NetError::FamilyNotSupported, WSAEAFNOSUPPORT},
    {host::NetError::ProtocolNotSupported, WSAEPROTONOSUPPORT},
    {host::NetError::WrongProtocolType, WSAEPROTOTYPE},
    {host::NetError::OptionNotSupported, WSAENOPROTOOPT},
    {host::NetError::TypeNotSupported, WSAESOCKTNOSUPPORT},
    {host::NetError::OperationNotSupported, WSAEOPNOTSUPP},
    {host::NetError::NetworkDown, WSAENETDOWN},
    {host::NetError::NetworkUnreachable, WSAENETUNREACH},
    {host::NetError::NetworkReset, WSAENETRESET},
    {host::NetError::ConnectionAborted, WSAECONNABORTED},
    {host::NetError::ConnectionReset, WSAECONNRESET},
    {host::NetError::NotConnected, WSAENOTCONN},
    {host::NetError::IsConnected, WSAEISCONN},
    {host::NetError::ShutDown, WSAESHUTDOWN},
    {host::NetError::TimedOut, WSAETIMEDOUT},
    {host::NetError::ConnectionRefused, WSAECONNREFUSED},
    {host::NetError::HostDown, WSAEHOSTDOWN},
    {host::NetError::HostUnreachable, WSAEHOSTUNREACH},
    {host::NetError::MessageTooLong, WSAEMSGSIZE},
    {host::NetError::DestinationRequired, WSAEDESTADDRREQ},
    {host::NetError::NameTooLong, WSAENAMETOOLONG},
};

// Numbers above 0x7FFFFFFF become -1 instead of being cut to a smaller int. Where SOCKET is 64
// bits wide, 0x100000005 would otherwise look up descriptor 5.
int ToInt(SOCKET socket)
{
    return socket > 0x7FFFFFFF ? -1 : static_cast<int>(socket);
}

} // namespace

// The lock is dropped before the failure is reported, so the log line is never written under it.
SocketRef Sockets_Find(SOCKET socket, const char* call)
{
    {
        std::lock_guard<std::mutex> guard(sSocketsLock);
        auto found = sSockets.find(ToInt(socket));
        if (found != sSockets.end())
            return found->second;
    }
    Qin_Fail(0, WSAENOTSOCK, QIN_LOG_WARNING, "SOCKETS: %s(%u): not a socket the game made", call,
             static_cast<unsigned>(socket));
    return nullptr;
}

// The fast path takes no lock. The cached record is trusted only while no socket at all has been
// removed since it was looked up. For example, a thread caches socket 7 at count 3; removing
// socket 9 moves the count to 4, and the next call for 7 looks it up again. The count is read
// before the lookup, so a removal racing with the lookup also forces a fresh lookup next time.
SocketRecord* Sockets_Use(SOCKET socket, const char* call)
{
    LastSocket& last = tLastSocket;
    std::uint32_t removals = sRemovals.load(std::memory_order_acquire);
    if (last.record && last.socket == socket && last.removals == removals)
        return last.record.get();
    SocketRef record = Sockets_Find(socket, call);
    // A failed lookup leaves the thread's cache as it was.
    if (!record)
        return nullptr;
    last = {socket, removals, std::move(record)};
    return last.record.get();
}

// The record is filled in before it is published under the lock, so no lookup sees it half made.
// An entry already stored under that descriptor is replaced.
SocketRef Sockets_Add(int descriptor, bool stream)
{
    auto record = std::make_shared<SocketRecord>();
    record->descriptor = descriptor;
    record->stream = stream;
    std::lock_guard<std::mutex> guard(sSocketsLock);
    sSockets[descriptor] = record;
    return record;
}

// The count moves after the erase, still under the lock. Its release pairs with the acquire in
// Sockets_Use.
SocketRef Sockets_Remove(SOCKET socket)
{
    std::lock_guard<std::mutex> guard(sSocketsLock);
    auto found = sSockets.find(ToInt(socket));
    if (found == sSockets.end())
        return nullptr;
    SocketRef record = std::move(found->second);
    sSockets.erase(found);
    sRemovals.fetch_add(1, std::memory_order_release);
    return record;
}

// The exchange lets only one caller clear connectPending and read the host's pending error; later
// callers get the kept connectResult. The option's value is read as a host::NetError and mapped
// like any other error, so 0 gives 0 and sets everConnected. unreadError keeps the code for
// SO_ERROR.
long Sockets_FinishConnect(SocketRecord& record)
{
    if (!record.connectPending.exchange(false))
        return record.connectResult.load();
    int value = 0;
    int hostCode = 0;
    host::NetError error = host::Socket::GetOption(record.descriptor, host::SocketOption::Error, &value, 1, &hostCode);
    long code;
    if (error != host::NetError::None)
        code = static_cast<long>(Winsock_ErrorCode(error, hostCode, "connect"));
    else
        code = static_cast<long>(Winsock_ErrorCode(static_cast<host::NetError>(value), hostCode, "connect"));
    if (code == 0)
        record.everConnected = true;
    record.unreadError = code;
    record.connectResult = code;
    return code;
}

// Only an error missing from the table is logged. Its text is chosen by comparing `call` with the
// listed names, so "receive" gets the recv wording, while a name such as "WSARecvFrom" matches no
// row and gets the general line.
DWORD Winsock_ErrorCode(host::NetError error, int hostCode, const char* call)
{
    for (const ErrorRow& row : kErrorCodes)
        if (row.error == error)
            return row.code;
    // The calls' own words for a host error Winsock has no code for; the
    // game gets WSASYSCALLFAILURE, never a stale last error.
    static const struct {
        const char* call;
        const char* text;
    } kUnknown[] = {
        {"bind", "SOCKETS: unhandled error %d in bind()"},
        {"connect", "SOCKETS: unhandled error %d in connect()"},
        {"listen", "SOCKETS: unknown listen() error: %d"},
        {"accept", "SOCKETS: accept() - unknown error - %d."},
        {"send", "SOCKETS: unknown send() error: %d"},
        {"receive", "SOCKETS: unknown recv() error: %d."},
        {"shutdown", "SOCKETS: shutdown() - unknown error - %d"},
        {"getpeername", "SOCKETS: getpeername() - unknown error - %d."},
        {"select", "SOCKETS: Unhandled error %d in select()"},
    };
    const char* text = nullptr;
    for (const auto& row : kUnknown)
        if (std::strcmp(row.call, call) == 0)
            text = row.text;
    if (text)
        Qin_Log(QIN_LOG_ERROR, text, hostCode);
    else
        Qin_Log(QIN_LOG_ERROR, "SOCKETS: %s: host error %d has no Winsock code; answering WSASYSCALLFAILURE", call,
                hostCode);
    return WSASYSCALLFAILURE;
}

int Winsock_Fail(host::NetError error, int hostCode, const char* call)
{
    DWORD code = Winsock_ErrorCode(error, hostCode, call);
    // Would-block answers are the normal life of a non-blocking socket.
    int level = code == WSAEWOULDBLOCK ? QIN_LOG_DEBUG : QIN_LOG_WARNING;
    return Qin_Fail(SOCKET_ERROR, code, level, "SOCKETS: %s failed with %u", call, static_cast<unsigned>(code));
}

int Winsock_FailWith(DWORD code, const char* call, const char* why)
{
    // Would-block and pending answers are the normal life of a
    // non-blocking or overlapped socket.
    int level = code == WSAEWOULDBLOCK || code == WSA_IO_PENDING ? QIN_LOG_DEBUG : QIN_LOG_WARNING;
    return Qin_Fail(SOCKET_ERROR, code, level, "SOCKETS: %s: %s (%u)", call, why, static_cast<unsigned>(code));
}

// Anything but IPv4 and IPv6, including Unspecified, answers AF_UNSPEC_WIN.
int Winsock_WindowsFamily(host::AddressFamily family)
{
    switch (family) {
    case host::AddressFamily::IPv4: return AF_INET_WIN;
    case host::AddressFamily::IPv6: return AF_INET6_WIN;
    default: return AF_UNSPEC_WIN;
    }
}

// AF_UNSPEC_WIN is accepted and maps to Unspecified. Only other values answer false, and they
// leave *family unset.
bool Winsock_HostFamily(int windowsFamily, host::AddressFamily* family)
{
    switch (windowsFamily) {
    case AF_INET_WIN: *family = host::AddressFamily::IPv4; return true;
    case AF_INET6_WIN: *family = host::AddressFamily::IPv6; return true;
    case AF_UNSPEC_WIN: *family = host::AddressFamily::Unspecified; return true;
    default: return false;
    }
}

// The length must cover at least the two-byte family, which is read with memcpy because the game's
// address need not be aligned. The result is reset first, so fields a family does not set, such as
// flow info and scope id for IPv4, are zero. The port arrives in network order: on a little-endian
// host, port 80 reads as 0x5000 and the swap gives 0x0050.
DWORD Winsock_AddressFromWindows(const void* address, int length, host::Address* result)
{
    if (!address || length < 2 || length > kMaximumAddressLength)
        return WSAEFAULT;
    WORD family;
    std::memcpy(&family, address, sizeof family);
    *result = host::Address{};
    if (family == AF_INET_WIN) {
        if (length < int(sizeof(SOCKADDR_IN_WIN)))
            return WSAEFAULT;
        SOCKADDR_IN_WIN in;
        std::memcpy(&in, address, sizeof in);
        result->family = host::AddressFamily::IPv4;
        result->port = static_cast<WORD>((in.sin_port >> 8) | (in.sin_port << 8));
        std::memcpy(result->bytes, &in.sin_addr, 4);
        return 0;
    }
    if (family == AF_INET6_WIN) {
        // The older form of the structure ends before the scope id.
        constexpr int kWithoutScope = offsetof(SOCKADDR_IN6_WIN, sin6_scope_id);
        if (length < kWithoutScope)
            return WSAEFAULT;
        SOCKADDR_IN6_WIN in6{};
        // A length short of the full structure copies only up to the scope id, which keeps the 0
        // from the value-initialised structure. A full length copies everything, the game's scope
        // id included.
        std::memcpy(&in6, address, length < int(sizeof in6) ? kWithoutScope : sizeof in6);
        result->family = host::AddressFamily::IPv6;
        result->port = static_cast<WORD>((in6.sin6_port >> 8) | (in6.sin6_port << 8));
        result->flowInfo = in6.sin6_flowinfo;
        result->scopeId = in6.sin6_scope_id;
        std::memcpy(result->bytes, in6.sin6_addr, 16);
        return 0;
    }
    return WSAEAFNOSUPPORT;
}

// An IPv6 address needs room for the full IPv6 structure. Anything else, an Unspecified address
// included, is written as the IPv4 structure with its first four address bytes, and with family
// AF_UNSPEC_WIN unless it is IPv4. The port is swapped back to network order.
DWORD Winsock_AddressToWindows(const host::Address& address, void* buffer, int* length)
{
    if (!buffer || !length)
        return WSAEFAULT;
    WORD port = static_cast<WORD>((address.port >> 8) | (address.port << 8));
    if (address.family == host::AddressFamily::IPv6) {
        if (*length < int(sizeof(SOCKADDR_IN6_WIN)))
            return WSAEFAULT;
        SOCKADDR_IN6_WIN in6{};
        in6.sin6_family = AF_INET6_WIN;
        in6.sin6_port = port;
        in6.sin6_flowinfo = address.flowInfo;
        in6.sin6_scope_id = address.scopeId;
        std::memcpy(in6.sin6_addr, address.bytes, 16);
        std::memcpy(buffer, &in6, sizeof in6);
        *length = sizeof in6;
        return 0;
    }
    if (*length < int(sizeof(SOCKADDR_IN_WIN)))
        return WSAEFAULT;
    SOCKADDR_IN_WIN in{};
    in.sin_family = address.family == host::AddressFamily::IPv4 ? AF_INET_WIN : AF_UNSPEC_WIN;
    in.sin_port = port;
    std::memcpy(&in.sin_addr, address.bytes, 4);
    std::memcpy(buffer, &in, sizeof in);
    *length = sizeof in;
    return 0;
}

// Each known bit is mapped on its own, and *hostFlags is filled even when the answer is false. Any
// other bit makes the answer false; MSG_PARTIAL_WIN, for one, is refused here, which is why
// Transfers_Receive clears it first.
bool Winsock_MessageFlags(int windowsFlags, unsigned* hostFlags)
{
    *hostFlags = 0;
    if (windowsFlags & MSG_OOB_WIN)
        *hostFlags |= host::kMessageOutOfBand;
    if (windowsFlags & MSG_PEEK_WIN)
        *hostFlags |= host::kMessagePeek;
    if (windowsFlags & MSG_DONTROUTE_WIN)
        *hostFlags |= host::kMessageDontRoute;
    if (windowsFlags & MSG_WAITALL_WIN)
        *hostFlags |= host::kMessageWaitAll;
    return (windowsFlags & ~(MSG_OOB_WIN | MSG_PEEK_WIN | MSG_DONTROUTE_WIN | MSG_WAITALL_WIN)) == 0;
}
