// dnsapi.dll's exports.
#include "dnsapi/dnsapi.h"
#include "kernel32/loader/libtable.h"

// Lists the two DnsQuery entry points, closed by the end-of-exports marker.
const Qin_ExportedSyms dnsapi_syms[] = {
    QIN_EXPORT(DnsQuery_A),
    QIN_EXPORT(DnsQuery_W),
    QIN_END_OF_EXPORTS,
};
