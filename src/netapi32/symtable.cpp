// netapi32.dll's exports.
#include "kernel32/loader/libtable.h"
#include "netapi32/netapi32.h"

// Lists netapi32.dll's two exports for the loader, closed by an end marker.
const Qin_ExportedSyms netapi32_syms[] = {
    QIN_EXPORT(NetStatisticsGet),
    QIN_EXPORT(NetApiBufferFree),
    QIN_END_OF_EXPORTS,
};
