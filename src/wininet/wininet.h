// wininet.dll: HTTP and HTTPS requests over the host's HTTP client. A
// request is performed whole in HttpSendRequestA (or InternetOpenUrlA);
// the response is then read and queried from memory.
#pragma once

#include "common/wininet.h"
#include "common/wintypes.h"

// First call of the WinINet chain; its handle is the internet argument of InternetConnectA and
// InternetOpenUrlA.
HINTERNET WINAPI Qin_InternetOpenA(const char* agent, DWORD access, const char* proxy, const char* bypass,
                                   DWORD flags);
// Takes the handle from InternetOpenA and names the server and port; the connection handle it
// returns is what HttpOpenRequestA expects.
HINTERNET WINAPI Qin_InternetConnectA(HINTERNET internet, const char* server, INTERNET_PORT port, const char* user,
                                      const char* password, DWORD service, DWORD flags, DWORD_PTR context);
// verb and object give the method and path on the connection's server; as in WinINet, acceptTypes
// is a null-terminated array of strings.
HINTERNET WINAPI Qin_HttpOpenRequestA(HINTERNET connection, const char* verb, const char* object,
                                      const char* version, const char* referrer, const char** acceptTypes,
                                      DWORD flags, DWORD_PTR context);
// Adds headers to a request handle from HttpOpenRequestA; it belongs before HttpSendRequestA,
// since the exchange happens there.
BOOL WINAPI Qin_HttpAddRequestHeadersA(HINTERNET request, const char* headers, DWORD length, DWORD modifiers);
// optional and optionalLength carry the request body; this call must come before HttpQueryInfoA or
// InternetReadFile on the same handle, as they work on the response it produced.
BOOL WINAPI Qin_HttpSendRequestA(HINTERNET request, const char* headers, DWORD length, void* optional,
                                 DWORD optionalLength);
// Opens, connects and sends for a whole URL in one call, giving back a request handle that can be
// queried and read at once.
HINTERNET WINAPI Qin_InternetOpenUrlA(HINTERNET internet, const char* url, const char* headers, DWORD length,
                                      DWORD flags, DWORD_PTR context);
// level picks the header or status line as in WinINet; length is in-out, and index selects among
// repeated headers.
BOOL WINAPI Qin_HttpQueryInfoA(HINTERNET request, DWORD level, void* buffer, DWORD* length, DWORD* index);
// read receives the byte count copied; in WinINet a successful call that reads zero bytes marks
// the end of the response.
BOOL WINAPI Qin_InternetReadFile(HINTERNET request, void* buffer, DWORD count, DWORD* read);
// In WinINet this closes an internet, connection or request handle alike.
BOOL WINAPI Qin_InternetCloseHandle(HINTERNET handle);
BOOL WINAPI Qin_InternetSetOptionA(HINTERNET handle, DWORD option, void* buffer, DWORD length);

// Calls answered with failure (or "not connected") and nothing done.
HINTERNET WINAPI Qin_InternetOpenW(const WCHAR* agent, DWORD access, const WCHAR* proxy, const WCHAR* bypass,
                                   DWORD flags);
// Only the char forms above serve requests; everything from here on is answered in
// src/wininet/unsupported.cpp.
HINTERNET WINAPI Qin_InternetOpenUrlW(HINTERNET internet, const WCHAR* url, const WCHAR* headers, DWORD length,
                                      DWORD flags, DWORD_PTR context);
HINTERNET WINAPI Qin_InternetConnectW(HINTERNET internet, const WCHAR* server, INTERNET_PORT port,
                                      const WCHAR* user, const WCHAR* password, DWORD service, DWORD flags,
                                      DWORD_PTR context);
HINTERNET WINAPI Qin_HttpOpenRequestW(HINTERNET connection, const WCHAR* verb, const WCHAR* object,
                                      const WCHAR* version, const WCHAR* referrer, const WCHAR** acceptTypes,
                                      DWORD flags, DWORD_PTR context);
BOOL WINAPI Qin_HttpAddRequestHeadersW(HINTERNET request, const WCHAR* headers, DWORD length, DWORD modifiers);
BOOL WINAPI Qin_HttpSendRequestW(HINTERNET request, const WCHAR* headers, DWORD length, void* optional,
                                 DWORD optionalLength);
BOOL WINAPI Qin_HttpQueryInfoW(HINTERNET request, DWORD level, void* buffer, DWORD* length, DWORD* index);
BOOL WINAPI Qin_InternetSetOptionW(HINTERNET handle, DWORD option, void* buffer, DWORD length);
BOOL WINAPI Qin_InternetGetConnectedState(DWORD* flags, DWORD reserved);
BOOL WINAPI Qin_InternetGetLastResponseInfoA(DWORD* error, char* buffer, DWORD* length);
// The callback is typed void* here, and the return value is the previous callback in WinINet
// terms.
void* WINAPI Qin_InternetSetStatusCallbackA(HINTERNET handle, void* callback);
void* WINAPI Qin_InternetSetStatusCallbackW(HINTERNET handle, void* callback);
BOOL WINAPI Qin_FtpPutFileA(HINTERNET connection, const char* local, const char* remote, DWORD flags,
                            DWORD_PTR context);
BOOL WINAPI Qin_FtpPutFileW(HINTERNET connection, const WCHAR* local, const WCHAR* remote, DWORD flags,
                            DWORD_PTR context);
BOOL WINAPI Qin_FtpSetCurrentDirectoryA(HINTERNET connection, const char* directory);
BOOL WINAPI Qin_FtpSetCurrentDirectoryW(HINTERNET connection, const WCHAR* directory);
BOOL WINAPI Qin_FtpCreateDirectoryA(HINTERNET connection, const char* directory);
BOOL WINAPI Qin_FtpCreateDirectoryW(HINTERNET connection, const WCHAR* directory);
