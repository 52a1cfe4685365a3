// wmvcore.dll's exports.
#include "kernel32/loader/libtable.h"

const Qin_ExportedSyms wmvcore_syms[] = {
    QIN_END_OF_EXPORTS,
};
