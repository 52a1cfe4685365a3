// ntdll.dll's exports.
#include "kernel32/exceptions_handling.h"
#include "kernel32/libtable.h"

const Qin_ExportedSyms ntdll_syms[] = {
    QIN_EXPORT(RtlRaiseException),
    QIN_EXPORT(RtlUnwind),
    QIN_END_OF_EXPORTS,
};
