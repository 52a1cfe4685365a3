// avrt.dll's exports.
#include "kernel32/libtable.h"

const Qin_ExportedSyms avrt_syms[] = {
    QIN_END_OF_EXPORTS,
};
