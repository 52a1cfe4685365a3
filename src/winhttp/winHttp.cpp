// The winhttp answers: a session, connection or request opens as the
// handle value 0xDEADDEAD, and everything done with one fails.
#include "common/fail.h"
#include "common/logging.h"
#include "winhttp/winhttp.h"

namespace {

// A fixed, non-null value, so a game that only checks the handles it opens for null goes on to its
// next call, which then fails. Nothing is allocated, so nothing needs closing.
HINTERNET const kPlaceholderHandle = reinterpret_cast<HINTERNET>(0xDEADDEADu);

BOOL Unsupported(const char* call)
{
    // Returns FALSE with ERROR_CALL_NOT_IMPLEMENTED as the last error, and logs the call's name at
    // debug level.
    return Qin_Fail(FALSE_, ERROR_CALL_NOT_IMPLEMENTED, QIN_LOG_DEBUG, "%s: winhttp is not supported", call);
}

} // namespace

// Every argument is ignored. The session, the connection below it and the request below that all
// get the same value, so later calls cannot tell them apart.
HINTERNET WINAPI Qin_WinHttpOpen(const WCHAR*, DWORD, const WCHAR*, const WCHAR*, DWORD)
{
    return kPlaceholderHandle;
}

HINTERNET WINAPI Qin_WinHttpConnect(HINTERNET, const WCHAR*, WORD, DWORD)
{
    return kPlaceholderHandle;
}

HINTERNET WINAPI Qin_WinHttpOpenRequest(HINTERNET, const WCHAR*, const WCHAR*, const WCHAR*, const WCHAR*,
                                        const WCHAR**, DWORD)
{
    return kPlaceholderHandle;
}

// From here on each call fails through Unsupported and leaves every output pointer untouched, so a
// caller must check the result before reading them.
BOOL WINAPI Qin_WinHttpReadData(HINTERNET, void*, DWORD, DWORD*) { return Unsupported("WinHttpReadData"); }
BOOL WINAPI Qin_WinHttpReceiveResponse(HINTERNET, void*) { return Unsupported("WinHttpReceiveResponse"); }
BOOL WINAPI Qin_WinHttpSendRequest(HINTERNET, const WCHAR*, DWORD, void*, DWORD, DWORD, DWORD_PTR)
{
    return Unsupported("WinHttpSendRequest");
}
BOOL WINAPI Qin_WinHttpQueryDataAvailable(HINTERNET, DWORD*) { return Unsupported("WinHttpQueryDataAvailable"); }
// Closing fails as well, even for the placeholder value the opening calls returned.
BOOL WINAPI Qin_WinHttpCloseHandle(HINTERNET) { return Unsupported("WinHttpCloseHandle"); }
BOOL WINAPI Qin_WinHttpGetProxyForUrl(HINTERNET, const WCHAR*, void*, void*)
{
    return Unsupported("WinHttpGetProxyForUrl");
}
BOOL WINAPI Qin_WinHttpAddRequestHeaders(HINTERNET, const WCHAR*, DWORD, DWORD)
{
    return Unsupported("WinHttpAddRequestHeaders");
}
BOOL WINAPI Qin_WinHttpGetIEProxyConfigForCurrentUser(void*)
{
    return Unsupported("WinHttpGetIEProxyConfigForCurrentUser");
}
BOOL WINAPI Qin_WinHttpSetOption(HINTERNET, DWORD, void*, DWORD) { return Unsupported("WinHttpSetOption"); }
BOOL WINAPI Qin_WinHttpWriteData(HINTERNET, const void*, DWORD, DWORD*) { return Unsupported("WinHttpWriteData"); }
BOOL WINAPI Qin_WinHttpQueryHeaders(HINTERNET, DWORD, const WCHAR*, void*, DWORD*, DWORD*)
{
    return Unsupported("WinHttpQueryHeaders");
}
BOOL WINAPI Qin_WinHttpSetTimeouts(HINTERNET, int, int, int, int) { return Unsupported("WinHttpSetTimeouts"); }
BOOL WINAPI Qin_WinHttpCrackUrl(const WCHAR*, DWORD, DWORD, void*) { return Unsupported("WinHttpCrackUrl"); }
