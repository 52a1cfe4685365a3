// Winsock start-up, socket life, connections and plain transfers.
#include "common/fail.h"
#include "common/logging.h"
#include "kernel32/threads/threads.h"
#include "ws2_32/winsockInternal.h"
#include "ws2_32/ws2_32.h"

#include <cstring>

namespace {

// Implements Winsock start-up and the socket calls that create, connect, close and transfer on
// sockets, each passed to a host socket. CreateSocket makes a host descriptor and registers it
// with Sockets_Add, and the descriptor number itself is the SOCKET the game receives. Later calls
// look the record up by that number with Sockets_Find or Sockets_Use, then report host failures
// through Winsock_Fail or their own codes through Winsock_FailWith. State changes such as connect,
// listen, accept and close are passed to the Notification_ functions so that observed sockets hear
// about them, and closesocket tears down notification and overlapped work before it closes the
// descriptor.
bool HostType(int windowsType, host::SocketType* type)
{
    switch (windowsType) {
    case SOCK_STREAM_WIN: *type = host::SocketType::Stream; return true;
    case SOCK_DGRAM_WIN: *type = host::SocketType::Datagram; return true;
    case SOCK_RAW_WIN: *type = host::SocketType::Raw; return true;
    case SOCK_RDM_WIN: *type = host::SocketType::ReliableDatagram; return true;
    case SOCK_SEQPACKET_WIN: *type = host::SocketType::SequencedPacket; return true;
    default: return false;
    }
}

// The call name is used only in log and error messages.
SOCKET CreateSocket(int af, int type, int protocol, const char* call)
{
    host::AddressFamily family;
    if (!Winsock_HostFamily(af, &family))
        return static_cast<SOCKET>(Winsock_FailWith(WSAEAFNOSUPPORT, call, "address family not supported"));
    // An unspecified family is created as IPv4.
    if (family == host::AddressFamily::Unspecified)
        family = host::AddressFamily::IPv4;
    host::SocketType hostType;
    if (!HostType(type, &hostType))
        return static_cast<SOCKET>(Winsock_FailWith(WSAESOCKTNOSUPPORT, call, "socket type not supported"));
    // Protocol numbers are the IANA numbers on both sides.
    if (protocol < 0 || protocol > 255)
        return static_cast<SOCKET>(Winsock_FailWith(WSAEPROTONOSUPPORT, call, "protocol not supported"));
    host::NetError error;
    int hostCode = 0;
    // The family, type and protocol are range-checked before the host sees them. A negative
    // descriptor means failure, with error and hostCode filled in.
    int descriptor = host::Socket::Create(family, hostType, protocol, &error, &hostCode);
    if (descriptor < 0)
        return static_cast<SOCKET>(Winsock_Fail(error, hostCode, call));
    // The second argument records whether the socket is a stream.
    Sockets_Add(descriptor, hostType == host::SocketType::Stream);
    Qin_Log(QIN_LOG_DEBUG, "SOCKETS: %s(%d, %d, %d) = %d", call, af, type, protocol, descriptor);
    // The host descriptor is returned unchanged as the game's socket number.
    return static_cast<SOCKET>(descriptor);
}

// Fills the fixed part of WSADATA.
void Describe(WSADATA* data, WORD version)
{
    // wVersion is what the game is granted, and wHighVersion is the highest version offered, 2.2.
    data->wVersion = version;
    data->wHighVersion = 0x0202;
    // Both strings are fixed and short, so they fit the record's character arrays.
    std::strcpy(data->szDescription, "WinSock 2.0");
    std::strcpy(data->szSystemStatus, "Running");
}

} // namespace

// Returns the error code itself instead of setting the last error, and the caller's record is left
// untouched on failure.
int WINAPI Qin_WSAStartup(WORD version, WSADATA* data)
{
    if (!data) {
        Qin_Log(QIN_LOG_WARNING, "SOCKETS: WSAStartup(0x%04x) without a WSADATA", version);
        return static_cast<int>(WSAEFAULT);
    }
    // The low byte is the major version and the high byte the minor, so 0x0101 is 1.1 and 0x0202
    // is 2.2.
    BYTE major = version & 0xFF;
    BYTE minor = version >> 8;
    if (major == 0) {
        Qin_Log(QIN_LOG_WARNING, "SOCKETS: WSAStartup(0x%04x): no such Winsock version", version);
        return static_cast<int>(WSAVERNOTSUPPORTED);
    }
    // Every byte of the record is written: a game reads it whole.
    std::memset(data, 0, sizeof *data);
    // Any 1.x request is granted as asked, with socket and datagram limits filled in. For 2.x
    // these fields keep the zeros from the memset.
    if (major == 1) {
        Describe(data, version);
        data->iMaxSockets = 32767;
        data->iMaxUdpDg = 65467;
        return 0;
    }
    // 2.0 to 2.2 are answered as asked; anything newer gets 2.2, the
    // highest there is.
    Describe(data, major == 2 && minor <= 2 ? version : WORD(0x0202));
    return 0;
}

// No state is kept between start-up and clean-up, so there is nothing to undo.
int WINAPI Qin_WSACleanup()
{
    return 0;
}

int WINAPI Qin_WSACancelBlockingCall()
{
    return 0;
}

// Winsock errors share the thread's last error with the kernel32 calls.
int WINAPI Qin_WSAGetLastError()
{
    return static_cast<int>(Qin_GetLastError());
}

void WINAPI Qin_WSASetLastError(int error)
{
    Qin_SetLastError(static_cast<DWORD>(error));
}

SOCKET WINAPI Qin_socket(int af, int type, int protocol)
{
    return CreateSocket(af, type, protocol, "socket");
}

// info and group are only logged and never passed on. The socket is created exactly as socket()
// would create it.
SOCKET WINAPI Qin_WSASocketA(int af, int type, int protocol, void* info, DWORD group, DWORD flags)
{
    if (info)
        Qin_Log(QIN_LOG_WARNING, "SOCKETS: WSASocketA called with non-zero lpProtocolInfo argument. This is not "
                                 "presently supported in Qin. Handle it.");
    if (group)
        Qin_Log(QIN_LOG_WARNING,
                "SOCKETS: WSASocketA called with non-zero group argument. This is not presently supported in Qin. "
                "Handle it.");
    // WSA_FLAG_OVERLAPPED (1) is how every socket here behaves anyway.
    if (flags >= 2)
        Qin_Log(QIN_LOG_WARNING, "SOCKETS: WSASocketA called with unsupported dwFlags argument. Handle it.");
    // Only the call name differs from Qin_socket.
    return CreateSocket(af, type, protocol, "WSASocketA");
}

// The wide and narrow forms differ only in protocol info, which is not read, so they behave the
// same.
SOCKET WINAPI Qin_WSASocketW(int af, int type, int protocol, void* info, DWORD group, DWORD flags)
{
    return Qin_WSASocketA(af, type, protocol, info, group, flags);
}

int WINAPI Qin_closesocket(SOCKET s)
{
    // Removing the record first means no later lookup finds this socket while it is being torn
    // down.
    SocketRef record = Sockets_Remove(s);
    if (!record)
        return Winsock_FailWith(WSAENOTSOCK, "closesocket", "not a socket the game made");
    // Notifications for the number are dropped before the descriptor goes away.
    Notification_Forget(s);
    // The receive thread must be gone before the number can be reused.
    Overlapped_SocketClosing(*record);
    // A thread of the game's blocked in a receive or an accept on the
    // socket wakes, as on Windows, instead of waiting on a closed socket.
    host::Socket::Shutdown(record->descriptor, 0);
    // Shutdown's result is not checked. Only the close can fail the call.
    int hostCode = 0;
    host::NetError error = host::Socket::Close(record->descriptor, &hostCode);
    // An interrupted close still counts as closed, and the record is already gone.
    if (error != host::NetError::None && error != host::NetError::Interrupted)
        return Winsock_Fail(error, hostCode, "closesocket");
    return 0;
}

int WINAPI Qin_bind(SOCKET s, const SOCKADDR_WIN* name, int length)
{
    SocketRef record = Sockets_Find(s, "bind");
    if (!record)
        return SOCKET_ERROR;
    host::Address address;
    // Winsock_AddressFromWindows returns a Winsock error code, or 0 when the address is usable.
    if (DWORD code = Winsock_AddressFromWindows(name, length, &address))
        return Winsock_FailWith(code, "bind", "unusable address");
    int hostCode = 0;
    host::NetError error = host::Socket::Bind(record->descriptor, address, &hostCode);
    return error == host::NetError::None ? 0 : Winsock_Fail(error, hostCode, "bind");
}

int WINAPI Qin_connect(SOCKET s, const SOCKADDR_WIN* name, int length)
{
    SocketRef record = Sockets_Find(s, "connect");
    if (!record)
        return SOCKET_ERROR;
    host::Address address;
    if (DWORD code = Winsock_AddressFromWindows(name, length, &address))
        return Winsock_FailWith(code, "connect", "unusable address");
    int hostCode = 0;
    // On a non-blocking socket the host may answer InProgress instead of success or failure.
    host::NetError error = host::Socket::Connect(record->descriptor, address, &hostCode);
    if (error == host::NetError::None) {
        // Done at once: an observed socket still hears FD_CONNECT.
        record->everConnected = true;
        record->connectResult = 0;
        Notification_StateChanged(s);
        return 0;
    }
    if (error == host::NetError::InProgress) {
        // The result stays -1 until Sockets_FinishConnect settles it, which a getsockopt SO_ERROR
        // read triggers.
        record->connectResult = -1;
        record->connectPending = true;
        Notification_StateChanged(s);
    }
    // InProgress also ends here, so the game sees a failed call whose error code comes from
    // Winsock_Fail.
    return Winsock_Fail(error, hostCode, "connect");
}

int WINAPI Qin_WSAConnect(SOCKET s, const SOCKADDR_WIN* name, int length, WSABUF* callerData, WSABUF* calleeData,
                          void* sqos, void* gqos)
{
    // These arguments are logged and dropped, and the connect goes ahead with the address alone.
    if (callerData || calleeData || sqos || gqos)
        Qin_Log(QIN_LOG_WARNING, "SOCKETS: WSAConnect: connect data and quality of service are not supported");
    return Qin_connect(s, name, length);
}

int WINAPI Qin_listen(SOCKET s, int backlog)
{
    SocketRef record = Sockets_Find(s, "listen");
    if (!record)
        return SOCKET_ERROR;
    int hostCode = 0;
    // backlog is passed to the host unchanged.
    host::NetError error = host::Socket::Listen(record->descriptor, backlog, &hostCode);
    if (error != host::NetError::None)
        return Winsock_Fail(error, hostCode, "listen");
    // The flag is set only once the host has accepted the listen.
    record->listening = true;
    Notification_StateChanged(s);
    return 0;
}

SOCKET WINAPI Qin_accept(SOCKET s, SOCKADDR_WIN* address, int* length)
{
    SocketRef record = Sockets_Find(s, "accept");
    if (!record)
        return INVALID_SOCKET;
    // The buffer is checked before accepting, so a bad buffer never takes a connection off the
    // queue.
    if (address && (!length || *length < int(sizeof(SOCKADDR_IN_WIN))))
        return static_cast<SOCKET>(Qin_Fail(SOCKET_ERROR, WSAEFAULT, QIN_LOG_WARNING,
                                            "SOCKETS: too small address length given to accept(): %d.",
                                            length ? *length : 0));
    host::Address peer;
    host::NetError error;
    int hostCode = 0;
    int descriptor = host::Socket::Accept(record->descriptor, &peer, &error, &hostCode);
    // Rearmed whatever Accept returned, so an observer can hear FD_ACCEPT again for connections
    // still waiting.
    Notification_Rearm(s, FD_ACCEPT);
    if (descriptor < 0)
        return static_cast<SOCKET>(Winsock_Fail(error, hostCode, "accept"));
    if (address && Winsock_AddressToWindows(peer, address, length) != 0) {
        // The new connection is closed rather than handed out, since the caller could not be told
        // its peer.
        host::Socket::Close(descriptor);
        return static_cast<SOCKET>(Winsock_FailWith(WSAEFAULT, "accept", "address buffer too small"));
    }
    // Accepted sockets are always registered as streams and counted as connected.
    SocketRef accepted = Sockets_Add(descriptor, true);
    accepted->everConnected = true;
    // The new socket has the listener's mode and notification.
    if (record->nonBlocking && host::Socket::SetNonBlocking(descriptor, true) == host::NetError::None)
        accepted->nonBlocking = true;
    // The new socket's number is its host descriptor, as in CreateSocket.
    Notification_Inherit(s, static_cast<SOCKET>(descriptor), accepted);
    return static_cast<SOCKET>(descriptor);
}

int WINAPI Qin_shutdown(SOCKET s, int how)
{
    SocketRef record = Sockets_Find(s, "shutdown");
    if (!record)
        return SOCKET_ERROR;
    // Only directions 0, 1 and 2 reach the host.
    if (how < 0 || how > 2)
        return Winsock_FailWith(WSAEINVAL, "shutdown", "no such direction");
    int hostCode = 0;
    host::NetError error = host::Socket::Shutdown(record->descriptor, how, &hostCode);
    return error == host::NetError::None ? 0 : Winsock_Fail(error, hostCode, "shutdown");
}

int WINAPI Qin_getsockname(SOCKET s, SOCKADDR_WIN* name, int* length)
{
    SocketRef record = Sockets_Find(s, "getsockname");
    if (!record)
        return SOCKET_ERROR;
    if (!name || !length)
        return Winsock_FailWith(WSAEFAULT, "getsockname", "no address buffer");
    host::Address address;
    int hostCode = 0;
    // The host reports the bound address; converting it may still fail if the caller's buffer is
    // too small.
    host::NetError error = host::Socket::LocalAddress(record->descriptor, &address, &hostCode);
    if (error != host::NetError::None)
        return Winsock_Fail(error, hostCode, "getsockname");
    // Winsock_AddressToWindows returns 0 on success or the code to report.
    if (DWORD code = Winsock_AddressToWindows(address, name, length))
        return Winsock_FailWith(code, "getsockname", "address buffer too small");
    return 0;
}

int WINAPI Qin_getpeername(SOCKET s, SOCKADDR_WIN* name, int* length)
{
    SocketRef record = Sockets_Find(s, "getpeername");
    if (!record)
        return SOCKET_ERROR;
    if (!name || !length)
        return Winsock_FailWith(WSAEFAULT, "getpeername", "no address buffer");
    host::Address address;
    int hostCode = 0;
    host::NetError error = host::Socket::PeerAddress(record->descriptor, &address, &hostCode);
    if (error != host::NetError::None)
        return Winsock_Fail(error, hostCode, "getpeername");
    if (DWORD code = Winsock_AddressToWindows(address, name, length))
        return Winsock_FailWith(code, "getpeername", "address buffer too small");
    return 0;
}

int WINAPI Qin_send(SOCKET s, const char* buffer, int length, int flags)
{
    // No destination is given, so the socket's connected peer is used.
    return Qin_sendto(s, buffer, length, flags, nullptr, 0);
}

int WINAPI Qin_sendto(SOCKET s, const char* buffer, int length, int flags, const SOCKADDR_WIN* to, int toLength)
{
    // A null record means the lookup has already set the error.
    SocketRecord* record = Sockets_Use(s, "sendto");
    if (!record)
        return SOCKET_ERROR;
    // A null buffer is allowed only for a zero-length send.
    if (length < 0 || (!buffer && length > 0))
        return Winsock_FailWith(WSAEFAULT, "sendto", "no buffer");
    // The buffer is handed over as a single piece with no copy, and const is cast away only to fit
    // IoBuffer.
    host::IoBuffer piece{const_cast<char*>(buffer), static_cast<std::size_t>(length)};
    std::size_t sent = 0;
    // Transfers_Send returns a Winsock code. On success the host's byte count is returned, which
    // may be less than length.
    if (DWORD code = Transfers_Send(s, *record, &piece, 1, flags, to, toLength, &sent))
        return Winsock_FailWith(code, "sendto", "the send failed");
    return static_cast<int>(sent);
}

int WINAPI Qin_recv(SOCKET s, char* buffer, int length, int flags)
{
    // Both address pointers are null, so no source address is written.
    return Qin_recvfrom(s, buffer, length, flags, nullptr, nullptr);
}

int WINAPI Qin_recvfrom(SOCKET s, char* buffer, int length, int flags, SOCKADDR_WIN* from, int* fromLength)
{
    // A null record means the lookup has already set the error.
    SocketRecord* record = Sockets_Use(s, "recvfrom");
    if (!record)
        return SOCKET_ERROR;
    if (length < 0 || (!buffer && length > 0))
        return Winsock_FailWith(WSAEFAULT, "recvfrom", "no buffer");
    // When an address is wanted, the length must cover at least a SOCKADDR_IN before anything is
    // received.
    if (from && (!fromLength || *fromLength < int(sizeof(SOCKADDR_IN_WIN))))
        return Qin_Fail(SOCKET_ERROR, WSAEFAULT, QIN_LOG_WARNING,
                        "SOCKETS: too small address length given to recvfrom: %d.", fromLength ? *fromLength : 0);
    host::IoBuffer piece{buffer, static_cast<std::size_t>(length)};
    std::size_t received = 0;
    // Transfers_Receive returns a Winsock code, and on success received holds the byte count
    // returned to the caller.
    if (DWORD code = Transfers_Receive(s, *record, &piece, 1, flags, false, from, fromLength, &received))
        return Winsock_FailWith(code, "recvfrom", "the receive failed");
    return static_cast<int>(received);
}
