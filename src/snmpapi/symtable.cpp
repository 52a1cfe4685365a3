// snmpapi.dll's exports.
#include "kernel32/loader/libtable.h"
#include "snmpapi/snmpapi.h"

// Entries are listed by name, and QIN_END_OF_EXPORTS ends the list.
const Qin_ExportedSyms snmpapi_syms[] = {
    QIN_EXPORT(SnmpUtilOidCpy),
    QIN_END_OF_EXPORTS,
};
