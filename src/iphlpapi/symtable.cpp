// iphlpapi.dll's exports.
#include "iphlpapi/ipHelper.h"
#include "kernel32/loader/libtable.h"

// The export table of iphlpapi.dll, one entry for each function declared in ipHelper.h, ended by
// the terminator; GetAdaptersAddresses is exported but always fails.
const Qin_ExportedSyms iphlpapi_syms[] = {
    QIN_EXPORT(GetAdaptersInfo),
    QIN_EXPORT(GetNumberOfInterfaces),
    QIN_EXPORT(GetIfEntry),
    QIN_EXPORT(GetIpForwardTable),
    QIN_EXPORT(GetIpAddrTable),
    QIN_EXPORT(GetBestInterface),
    QIN_EXPORT(GetBestInterfaceEx),
    QIN_EXPORT(GetBestRoute),
    QIN_EXPORT(GetAdaptersAddresses),
    QIN_END_OF_EXPORTS,
};
