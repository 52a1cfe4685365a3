// mscoree.dll's exports.
#include "kernel32/loader/libtable.h"
#include "mscoree/mscoree.h"

// One entry for each of the three functions in mscoree.h, then the end marker.
const Qin_ExportedSyms mscoree_syms[] = {
    QIN_EXPORT(CorExitProcess),
    QIN_EXPORT(_CorExeMain),
    QIN_EXPORT(_CorDllMain),
    QIN_END_OF_EXPORTS,
};
