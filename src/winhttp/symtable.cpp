// winhttp.dll's exports.
#include "kernel32/loader/libtable.h"
#include "winhttp/winhttp.h"

// Each entry names one of the winhttp calls whose functions winhttp.h declares; the table stops at
// QIN_END_OF_EXPORTS, so new entries must go above that marker.
const Qin_ExportedSyms winhttp_syms[] = {
    QIN_EXPORT(WinHttpOpen),
    QIN_EXPORT(WinHttpConnect),
    QIN_EXPORT(WinHttpOpenRequest),
    QIN_EXPORT(WinHttpReadData),
    QIN_EXPORT(WinHttpReceiveResponse),
    QIN_EXPORT(WinHttpSendRequest),
    QIN_EXPORT(WinHttpQueryDataAvailable),
    QIN_EXPORT(WinHttpCloseHandle),
    QIN_EXPORT(WinHttpGetProxyForUrl),
    QIN_EXPORT(WinHttpAddRequestHeaders),
    QIN_EXPORT(WinHttpGetIEProxyConfigForCurrentUser),
    QIN_EXPORT(WinHttpSetOption),
    QIN_EXPORT(WinHttpWriteData),
    QIN_EXPORT(WinHttpQueryHeaders),
    QIN_EXPORT(WinHttpSetTimeouts),
    QIN_EXPORT(WinHttpCrackUrl),
    QIN_END_OF_EXPORTS,
};
