// zlib1.dll's exports.
#include "kernel32/loader/libtable.h"

// Entries go before QIN_END_OF_EXPORTS, which ends the table.
const Qin_ExportedSyms zlib1_syms[] = {
    QIN_END_OF_EXPORTS,
};
