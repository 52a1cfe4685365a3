// avrt.dll's exports.
#include "avrt/avrt.h"
#include "kernel32/loader/libtable.h"

// Both character forms are exported by name, and QIN_END_OF_EXPORTS closes the list.
const Qin_ExportedSyms avrt_syms[] = {
    QIN_EXPORT(AvSetMmThreadCharacteristicsA),
    QIN_EXPORT(AvSetMmThreadCharacteristicsW),
    QIN_END_OF_EXPORTS,
};
