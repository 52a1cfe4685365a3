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
    // FIONBIO or a select notification made it non-blocking.
    std::atomic<bool> nonBlocking{false};
    // listen() succeeded: readiness to read means a connection waits.
    std::atomic<bool> listening{false};
    // Connected once (connect, a finished non-blocking connect, accept):
    // only then do FD_WRITE and FD_CLOSE mean anything for a stream.
    std::atomic<bool> everConnected{false};
    // A non-blocking connect under way: its end is reported as FD_CONNECT.
    std::atomic<bool> connectPending{false};
    // The Winsock code a finished non-blocking connect ended with (-1: none
    // finished). The host hands a pending error out once; whoever finishes
    // the connect keeps it here for the other (notification, SO_ERROR).
    std::atomic<long> connectResult{-1};
    // The connect's error for SO_ERROR to answer, once (-1: none).
    std::atomic<long> unreadError{-1};
    // Set by the first overlapped receive that has to wait; ended by
    // closesocket. Both under the overlapped receives' own lock.
    std::shared_ptr<OverlappedReceiver> receiver;
    bool closing = false;
};
using SocketRef = std::shared_ptr<SocketRecord>;

// The record of a game socket; null with WSAENOTSOCK set (and a log line
// naming `call`) when the number is none of the game's.
SocketRef Sockets_Find(SOCKET socket, const char* call);
// The same for the sends and receives, without a lock or a reference count
// per call: the record stays valid until the calling thread's next use of
// the table. Each thread keeps the record of the socket it last used, and
// every closesocket makes all threads look theirs up again.
SocketRecord* Sockets_Use(SOCKET socket, const char* call);
SocketRef Sockets_Add(int descriptor, bool stream);
// Takes the socket out of the table: later calls with its number fail.
SocketRef Sockets_Remove(SOCKET socket);
// Ends a non-blocking connect that the host reports as finished: takes the
// host's pending error once and keeps its Winsock code in the record.
// Answers the connect's code (also when it had finished before).
long Sockets_FinishConnect(SocketRecord& record);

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

// --- Transfers ------------------------------------------------------------------

// One send of the buffers as a single message, with the game's flags and
// optional destination; re-arms FD_WRITE. 0 or the Winsock code.
DWORD Transfers_Send(SOCKET s, const SocketRecord& record, const host::IoBuffer* buffers, std::size_t count,
                     int flags, const SOCKADDR_WIN* to, int toLength, std::size_t* sent);
// One receive into the buffers (without waiting when dontWait, else as the
// socket's mode says); the sender is written into `from` within
// *fromLength, and nothing is received when that cannot hold an address.
// Re-arms FD_READ. 0 or the Winsock code (WSAEMSGSIZE for a datagram
// longer than the buffers, which are then full).
DWORD Transfers_Receive(SOCKET s, const SocketRecord& record, host::IoBuffer* buffers, std::size_t count,
                        int flags, bool dontWait, SOCKADDR_WIN* from, int* fromLength, std::size_t* received);

// --- Notification (re-arming and clean-up hooks) ------------------------------------

// A send, receive or accept call re-arms the events it reports.
void Notification_Rearm(SOCKET socket, long events);
// The socket's state changed (a connect started, listen): its observation,
// when it has one, looks again.
void Notification_StateChanged(SOCKET socket);
// The socket leaves both notification tables (closesocket).
void Notification_Forget(SOCKET socket);
// A socket accepted from an observed listener is observed the same way,
// as Windows has it.
void Notification_Inherit(SOCKET listener, SOCKET accepted, const SocketRef& record);

// --- Overlapped receives --------------------------------------------------------------

// The socket is being closed: its receive thread (when it has one) is
// stopped, a pending receive completing with WSA_OPERATION_ABORTED, and
// none starts again. Returns once the thread has ended, so no thread
// touches the number after the host closes it.
void Overlapped_SocketClosing(SocketRecord& record);
