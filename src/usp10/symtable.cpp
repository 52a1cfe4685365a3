// usp10.dll's exports.
#include "kernel32/loader/libtable.h"

const Qin_ExportedSyms usp10_syms[] = {
    QIN_END_OF_EXPORTS,
};
