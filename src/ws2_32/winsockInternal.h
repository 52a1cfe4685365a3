// What the Winsock files share: the table of the sockets the game made,
// and the one translation between Windows numbers and structures and the
// host's (host/net.h).
#pragma once

#include "common/winsock.h"
#include "host/net.h"

#include <atomic>
#include <memory>

class OverlappedReceiver;

// One socket the game made (socket, WSASocket, accept). Only numbers in
// the table reach the host: any other gets WSAENOTSOCK, so a stale or
// invented number never touches a descriptor of the runtime's own.
struct SocketRecord {
    int descriptor = -1;
    bool stream = false;
    // A non-blocking connect under way: its end is reported as FD_CONNECT.
    std::atomic<bool> connectPending{false};
    // The host hands a socket's pending error out once; when notification
    // took it to report FD_CONNECT, SO_ERROR answers it from here, once.
    std::atomic<long> savedError{-1};
    // Set once by the first overlapped receive; ended by closesocket.
    std::shared_ptr<OverlappedReceiver> receiver;
};
using SocketRef = std::shared_ptr<SocketRecord>;

// The record of a game socket; null with WSAENOTSOCK set (and a log line
// naming `call`) when the number is none of the game's.
SocketRef Sockets_Find(SOCKET socket, const char* call);
SocketRef Sockets_Add(int descriptor, bool stream);
// Takes the socket out of the table: later calls with its number fail.
SocketRef Sockets_Remove(SOCKET socket);
// Starts the overlapped receiver of the socket on first need (null when
// its thread cannot start).
std::shared_ptr<OverlappedReceiver> Sockets_Receiver(const SocketRef& record);

// --- Errors -----------------------------------------------------------------------

// The Winsock code of a host error. An error without a Winsock counterpart
// is logged (with the host's own number) and answers WSASYSCALLFAILURE.
DWORD Winsock_ErrorCode(host::NetError error, int hostCode, const char* call);
// Sets the Winsock code of the error with one log line; SOCKET_ERROR.
int Winsock_Fail(host::NetError error, int hostCode, const char* call);
// Sets `code` with one log line saying why; SOCKET_ERROR.
int Winsock_FailWith(DWORD code, const char* call, const char* why);

// --- Addresses --------------------------------------------------------------------

// The longest address the game may hand in.
constexpr int kMaximumAddressLength = 64;
// A Windows address of `length` bytes as the host's. WSAEFAULT for a null
// address or a length outside what the family needs and 64 bytes;
// WSAEAFNOSUPPORT for a family other than IPv4 and IPv6. 0 on success.
DWORD Winsock_AddressFromWindows(const void* address, int length, host::Address* result);
// Writes the Windows form of `address` into the game's buffer of *length
// bytes and sets *length to the bytes written. WSAEFAULT, writing nothing,
// when the buffer is too small. 0 on success.
DWORD Winsock_AddressToWindows(const host::Address& address, void* buffer, int* length);
// The Windows family value of a host family, and back (false: unknown).
int Winsock_WindowsFamily(host::AddressFamily family);
bool Winsock_HostFamily(int windowsFamily, host::AddressFamily* family);

// Windows send and receive flags as the host's; false for flags it has no
// counterpart for.
bool Winsock_MessageFlags(int windowsFlags, unsigned* hostFlags);

// --- Notification (re-arming and clean-up hooks) ------------------------------------

// A send, receive or accept call re-arms the events it reports.
void Notification_Rearm(SOCKET socket, long events);
// A connect of a non-blocking socket is under way.
void Notification_ConnectStarted(SOCKET socket);
// The socket leaves both notification tables (closesocket).
void Notification_Forget(SOCKET socket);

// --- Overlapped receives --------------------------------------------------------------

// Stops the socket's receive thread, completing a pending receive with
// WSA_OPERATION_ABORTED; returns once the thread has ended.
void Overlapped_StopReceiver(OverlappedReceiver& receiver);
