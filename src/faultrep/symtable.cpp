// faultrep.dll's exports.
#include "faultrep/faultrep.h"
#include "kernel32/loader/libtable.h"

// The loader's export table for faultrep.dll holds ReportFault alone and is closed by
// QIN_END_OF_EXPORTS.
const Qin_ExportedSyms faultrep_syms[] = {
    QIN_EXPORT(ReportFault),
    QIN_END_OF_EXPORTS,
};
