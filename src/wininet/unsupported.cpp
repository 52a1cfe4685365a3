// The WinINet calls the runtime does not serve: the UTF-16 forms, FTP,
// status callbacks and most options. Each answers failure (or "not
// connected") and does nothing.
#include "common/fail.h"
#include "common/logging.h"
#include "wininet/wininet.h"

namespace {

// Hands FALSE_, ERROR_CALL_NOT_IMPLEMENTED and a warning naming the call to Qin_Fail and returns
// its result; every BOOL entry point below except InternetGetConnectedState answers this way.
BOOL Unsupported(const char* call)
{
    return Qin_Fail(FALSE_, ERROR_CALL_NOT_IMPLEMENTED, QIN_LOG_WARNING, "WININET: %s is not supported", call);
}

// Same as Unsupported for the entry points that return a handle, so their failure value is a null
// HINTERNET instead of FALSE_.
HINTERNET UnsupportedHandle(const char* call)
{
    return Qin_Fail<HINTERNET>(nullptr, ERROR_CALL_NOT_IMPLEMENTED, QIN_LOG_WARNING, "WININET: %s is not supported",
                               call);
}

} // namespace

// The UTF-16 forms of open, connect, request, header, send, query and option calls all fail, so a
// game must use the char forms declared in wininet.h to reach the HTTP client.
HINTERNET WINAPI Qin_InternetOpenW(const WCHAR*, DWORD, const WCHAR*, const WCHAR*, DWORD)
{
    return UnsupportedHandle("InternetOpenW");
}

HINTERNET WINAPI Qin_InternetOpenUrlW(HINTERNET, const WCHAR*, const WCHAR*, DWORD, DWORD, DWORD_PTR)
{
    return UnsupportedHandle("InternetOpenUrlW");
}

HINTERNET WINAPI Qin_InternetConnectW(HINTERNET, const WCHAR*, INTERNET_PORT, const WCHAR*, const WCHAR*, DWORD,
                                      DWORD, DWORD_PTR)
{
    return UnsupportedHandle("InternetConnectW");
}

HINTERNET WINAPI Qin_HttpOpenRequestW(HINTERNET, const WCHAR*, const WCHAR*, const WCHAR*, const WCHAR*,
                                      const WCHAR**, DWORD, DWORD_PTR)
{
    return UnsupportedHandle("HttpOpenRequestW");
}

BOOL WINAPI Qin_HttpAddRequestHeadersW(HINTERNET, const WCHAR*, DWORD, DWORD)
{
    return Unsupported("HttpAddRequestHeadersW");
}

BOOL WINAPI Qin_HttpSendRequestW(HINTERNET, const WCHAR*, DWORD, void*, DWORD)
{
    return Unsupported("HttpSendRequestW");
}

BOOL WINAPI Qin_HttpQueryInfoW(HINTERNET, DWORD, void*, DWORD*, DWORD*)
{
    return Unsupported("HttpQueryInfoW");
}

BOOL WINAPI Qin_InternetSetOptionW(HINTERNET, DWORD, void*, DWORD)
{
    return Unsupported("InternetSetOptionW");
}

BOOL WINAPI Qin_InternetGetConnectedState(DWORD* flags, DWORD)
{
    // No connection is reported: games then stay off line instead of
    // dialling anything.
    if (flags)
        *flags = 0;
    // Unlike the other entry points, nothing is logged and no error code goes through Qin_Fail; a
    // null flags pointer is accepted and simply left alone.
    return FALSE_;
}

BOOL WINAPI Qin_InternetGetLastResponseInfoA(DWORD*, char*, DWORD*)
{
    return Unsupported("InternetGetLastResponseInfoA");
}

// Neither status-callback setter stores the callback or logs anything; each returns null as the
// previous callback.
void* WINAPI Qin_InternetSetStatusCallbackA(HINTERNET, void*)
{
    return nullptr;
}

void* WINAPI Qin_InternetSetStatusCallbackW(HINTERNET, void*)
{
    return nullptr;
}

// Each FTP upload and directory call, in both char and UTF-16 form, fails through Unsupported
// without touching the connection handle.
BOOL WINAPI Qin_FtpPutFileA(HINTERNET, const char*, const char*, DWORD, DWORD_PTR)
{
    return Unsupported("FtpPutFileA");
}

BOOL WINAPI Qin_FtpPutFileW(HINTERNET, const WCHAR*, const WCHAR*, DWORD, DWORD_PTR)
{
    return Unsupported("FtpPutFileW");
}

BOOL WINAPI Qin_FtpSetCurrentDirectoryA(HINTERNET, const char*)
{
    return Unsupported("FtpSetCurrentDirectoryA");
}

BOOL WINAPI Qin_FtpSetCurrentDirectoryW(HINTERNET, const WCHAR*)
{
    return Unsupported("FtpSetCurrentDirectoryW");
}

BOOL WINAPI Qin_FtpCreateDirectoryA(HINTERNET, const char*)
{
    return Unsupported("FtpCreateDirectoryA");
}

BOOL WINAPI Qin_FtpCreateDirectoryW(HINTERNET, const WCHAR*)
{
    return Unsupported("FtpCreateDirectoryW");
}
