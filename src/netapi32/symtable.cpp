// netapi32.dll's exports.
#include "kernel32/loader/libtable.h"

const Qin_ExportedSyms netapi32_syms[] = {
    QIN_END_OF_EXPORTS,
};
