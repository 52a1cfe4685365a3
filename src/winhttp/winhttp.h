// winhttp.dll: present so that games importing it load. Sessions open as a
// fixed handle value and every request fails; games use wininet instead.
#pragma once

#include "common/wintypes.h"

using HINTERNET = void*;

// The three opening calls never fail and ignore every argument, including a null or unknown parent
// handle.
HINTERNET WINAPI Qin_WinHttpOpen(const WCHAR* agent, DWORD access, const WCHAR* proxy, const WCHAR* bypass,
                                 DWORD flags);
HINTERNET WINAPI Qin_WinHttpConnect(HINTERNET session, const WCHAR* server, WORD port, DWORD reserved);
HINTERNET WINAPI Qin_WinHttpOpenRequest(HINTERNET connection, const WCHAR* verb, const WCHAR* object,
                                        const WCHAR* version, const WCHAR* referrer, const WCHAR** acceptTypes,
                                        DWORD flags);
// Each call that returns BOOL fails with ERROR_CALL_NOT_IMPLEMENTED whatever its arguments, so
// read counts, lengths and buffers are left as the caller set them.
BOOL WINAPI Qin_WinHttpReadData(HINTERNET request, void* buffer, DWORD size, DWORD* read);
BOOL WINAPI Qin_WinHttpReceiveResponse(HINTERNET request, void* reserved);
// No request is sent: the header and body pointers are never read.
BOOL WINAPI Qin_WinHttpSendRequest(HINTERNET request, const WCHAR* headers, DWORD headersLength, void* optional,
                                   DWORD optionalLength, DWORD totalLength, DWORD_PTR context);
BOOL WINAPI Qin_WinHttpQueryDataAvailable(HINTERNET request, DWORD* available);
// Returns FALSE too, so a game that treats a failed close as an error sees one for every handle.
BOOL WINAPI Qin_WinHttpCloseHandle(HINTERNET handle);
BOOL WINAPI Qin_WinHttpGetProxyForUrl(HINTERNET session, const WCHAR* url, void* options, void* proxyInfo);
BOOL WINAPI Qin_WinHttpAddRequestHeaders(HINTERNET request, const WCHAR* headers, DWORD length, DWORD modifiers);
BOOL WINAPI Qin_WinHttpGetIEProxyConfigForCurrentUser(void* config);
BOOL WINAPI Qin_WinHttpSetOption(HINTERNET handle, DWORD option, void* buffer, DWORD length);
BOOL WINAPI Qin_WinHttpWriteData(HINTERNET request, const void* buffer, DWORD size, DWORD* written);
BOOL WINAPI Qin_WinHttpQueryHeaders(HINTERNET request, DWORD level, const WCHAR* name, void* buffer, DWORD* length,
                                    DWORD* index);
BOOL WINAPI Qin_WinHttpSetTimeouts(HINTERNET handle, int resolve, int connect, int send, int receive);
// Takes no handle but fails like the others; the URLs of wininet requests are parsed by Urls_Parse
// instead.
BOOL WINAPI Qin_WinHttpCrackUrl(const WCHAR* url, DWORD length, DWORD flags, void* components);
