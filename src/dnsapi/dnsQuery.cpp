// DNS record queries fail as a server failure, with no record list for the
// caller to walk or free; names are resolved through ws2_32 instead.
#include "common/logging.h"
#include "dnsapi/dnsapi.h"

namespace {

constexpr LONG DNS_ERROR_RCODE_SERVER_FAILURE = 9002;

LONG Refuse(WORD type, void** results)
{
    if (results)
        *results = nullptr;
    Qin_Log(QIN_LOG_WARNING, "DnsQuery of record type %u: DNS record queries are not supported", type);
    return DNS_ERROR_RCODE_SERVER_FAILURE;
}

} // namespace

LONG WINAPI Qin_DnsQuery_A(const char*, WORD type, DWORD, void*, void** results, void**)
{
    return Refuse(type, results);
}

LONG WINAPI Qin_DnsQuery_W(const WCHAR*, WORD type, DWORD, void*, void** results, void**)
{
    return Refuse(type, results);
}
