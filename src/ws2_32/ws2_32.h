// ws2_32.dll and wsock32.dll: Winsock over host sockets.
#pragma once

#include "common/winsock.h"
#include "common/wintypes.h"

// Start-up and errors.
int WINAPI Qin_WSAStartup(WORD version, WSADATA* data);
// Takes no arguments and returns an int status.
int WINAPI Qin_WSACleanup();
int WINAPI Qin_WSACancelBlockingCall();
// The error code is a plain int, the same type Qin_WSASetLastError takes.
int WINAPI Qin_WSAGetLastError();
void WINAPI Qin_WSASetLastError(int error);

// Sockets.
SOCKET WINAPI Qin_socket(int af, int type, int protocol);
// The A and W variants share one parameter list; the protocol-information argument is an untyped
// pointer in both.
SOCKET WINAPI Qin_WSASocketA(int af, int type, int protocol, void* info, DWORD group, DWORD flags);
SOCKET WINAPI Qin_WSASocketW(int af, int type, int protocol, void* info, DWORD group, DWORD flags);
int WINAPI Qin_closesocket(SOCKET s);
// Every address argument is a SOCKADDR_WIN pointer paired with a byte length, passed by value when
// the address is read and by pointer when it is written.
int WINAPI Qin_bind(SOCKET s, const SOCKADDR_WIN* name, int length);
int WINAPI Qin_connect(SOCKET s, const SOCKADDR_WIN* name, int length);
// Caller and callee data come as WSABUF pointers, and both quality-of-service arguments are
// untyped pointers.
int WINAPI Qin_WSAConnect(SOCKET s, const SOCKADDR_WIN* name, int length, WSABUF* callerData, WSABUF* calleeData,
                          void* sqos, void* gqos);
int WINAPI Qin_listen(SOCKET s, int backlog);
// Returns the new SOCKET; the address and its length are written through the two pointers.
SOCKET WINAPI Qin_accept(SOCKET s, SOCKADDR_WIN* address, int* length);
int WINAPI Qin_shutdown(SOCKET s, int how);
int WINAPI Qin_getsockname(SOCKET s, SOCKADDR_WIN* name, int* length);
int WINAPI Qin_getpeername(SOCKET s, SOCKADDR_WIN* name, int* length);
int WINAPI Qin_send(SOCKET s, const char* buffer, int length, int flags);
int WINAPI Qin_sendto(SOCKET s, const char* buffer, int length, int flags, const SOCKADDR_WIN* to, int toLength);
int WINAPI Qin_recv(SOCKET s, char* buffer, int length, int flags);
int WINAPI Qin_recvfrom(SOCKET s, char* buffer, int length, int flags, SOCKADDR_WIN* from, int* fromLength);
int WINAPI Qin_getsockopt(SOCKET s, int level, int option, char* value, int* length);
int WINAPI Qin_setsockopt(SOCKET s, int level, int option, const char* value, int length);
int WINAPI Qin_ioctlsocket(SOCKET s, LONG command, ULONG* argument);
// The three sets are FD_SET_WIN and the timeout a TIMEVAL_WIN given by const pointer; count comes
// first.
int WINAPI Qin_select(int count, FD_SET_WIN* readSet, FD_SET_WIN* writeSet, FD_SET_WIN* exceptSet,
                      const TIMEVAL_WIN* timeout);
// Tests one SOCKET against one FD_SET_WIN and returns an int.
int WINAPI Qin_WSAFDIsSet(SOCKET s, FD_SET_WIN* set);
// Takes an OVERLAPPED and a completion routine, as the scatter-gather transfers below do.
int WINAPI Qin_WSAIoctl(SOCKET s, DWORD code, void* in, DWORD inLength, void* out, DWORD outLength, DWORD* returned,
                        OVERLAPPED* overlapped, LPWSAOVERLAPPED_COMPLETION_ROUTINE routine);

// Byte order and names.
ULONG WINAPI Qin_htonl(ULONG value);
WORD WINAPI Qin_htons(WORD value);
ULONG WINAPI Qin_ntohl(ULONG value);
WORD WINAPI Qin_ntohs(WORD value);
ULONG WINAPI Qin_inet_addr(const char* text);
char* WINAPI Qin_inet_ntoa(DWORD address);
int WINAPI Qin_gethostname(char* name, int length);
HOSTENT_WIN* WINAPI Qin_gethostbyname(const char* name);
HOSTENT_WIN* WINAPI Qin_gethostbyaddr(const char* address, int length, int type);
PROTOENT_WIN* WINAPI Qin_getprotobyname(const char* name);
// Service lookups return an untyped pointer rather than a typed entry.
void* WINAPI Qin_getservbyname(const char* name, const char* protocol);
void* WINAPI Qin_getservbyport(int port, const char* protocol);
// The list written to *result has the ADDRINFOA_WIN type that Qin_freeaddrinfo takes.
int WINAPI Qin_getaddrinfo(const char* node, const char* service, const ADDRINFOA_WIN* hints, ADDRINFOA_WIN** result);
void WINAPI Qin_freeaddrinfo(ADDRINFOA_WIN* list);
int WINAPI Qin_getnameinfo(const SOCKADDR_WIN* address, int length, char* host, DWORD hostLength, char* service,
                           DWORD serviceLength, int flags);
int WINAPI Qin_WSAStringToAddressA(char* text, int family, void* protocolInfo, SOCKADDR_WIN* address, int* length);
// The window and message name where the result is announced; the returned HANDLE is the kind
// Qin_WSACancelAsyncRequest takes.
HANDLE WINAPI Qin_WSAAsyncGetHostByName(HWND window, UINT message, const char* name, char* buffer, int length);
HANDLE WINAPI Qin_WSAAsyncGetHostByAddr(HWND window, UINT message, const char* address, int length, int type,
                                        char* buffer, int bufferLength);
int WINAPI Qin_WSACancelAsyncRequest(HANDLE request);

// Event and window-message notification.
HANDLE WINAPI Qin_WSACreateEvent();
BOOL WINAPI Qin_WSASetEvent(HANDLE event);
BOOL WINAPI Qin_WSAResetEvent(HANDLE event);
BOOL WINAPI Qin_WSACloseEvent(HANDLE event);
DWORD WINAPI Qin_WSAWaitForMultipleEvents(DWORD count, const HANDLE* events, BOOL waitAll, DWORD timeout,
                                          BOOL alertable);
// Event selection and window-message selection both take a LONG mask of network events.
int WINAPI Qin_WSAEventSelect(SOCKET s, HANDLE event, LONG events);
int WINAPI Qin_WSAEnumNetworkEvents(SOCKET s, HANDLE event, WSANETWORKEVENTS* networkEvents);
int WINAPI Qin_WSAAsyncSelect(SOCKET s, HWND window, UINT message, LONG events);

// Scatter, gather and overlapped transfers.
int WINAPI Qin_WSASend(SOCKET s, WSABUF* buffers, DWORD count, DWORD* sent, DWORD flags, OVERLAPPED* overlapped,
                       LPWSAOVERLAPPED_COMPLETION_ROUTINE routine);
// Each transfer takes an array of count WSABUF entries, an OVERLAPPED and a completion routine.
int WINAPI Qin_WSASendTo(SOCKET s, WSABUF* buffers, DWORD count, DWORD* sent, DWORD flags, const SOCKADDR_WIN* to,
                         int toLength, OVERLAPPED* overlapped, LPWSAOVERLAPPED_COMPLETION_ROUTINE routine);
int WINAPI Qin_WSARecv(SOCKET s, WSABUF* buffers, DWORD count, DWORD* received, DWORD* flags,
                       OVERLAPPED* overlapped, LPWSAOVERLAPPED_COMPLETION_ROUTINE routine);
int WINAPI Qin_WSARecvFrom(SOCKET s, WSABUF* buffers, DWORD count, DWORD* received, DWORD* flags,
                           SOCKADDR_WIN* from, int* fromLength, OVERLAPPED* overlapped,
                           LPWSAOVERLAPPED_COMPLETION_ROUTINE routine);
// Takes the SOCKET and the same OVERLAPPED type the transfers take, and writes the transferred
// byte count and the flags.
BOOL WINAPI Qin_WSAGetOverlappedResult(SOCKET s, OVERLAPPED* overlapped, DWORD* transferred, BOOL wait,
                                       DWORD* flags);
