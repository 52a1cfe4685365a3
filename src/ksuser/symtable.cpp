// ksuser.dll's exports.
#include "kernel32/loader/libtable.h"
#include "ksuser/ksuser.h"

// The four ksuser makers; QIN_END_OF_EXPORTS must stay last, as it ends the table.
const Qin_ExportedSyms ksuser_syms[] = {
    QIN_EXPORT(KsCreateAllocator),
    QIN_EXPORT(KsCreateClock),
    QIN_EXPORT(KsCreatePin),
    QIN_EXPORT(KsCreateTopologyNode),
    QIN_END_OF_EXPORTS,
};
