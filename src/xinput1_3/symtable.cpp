// xinput1_3.dll's exports.
#include "kernel32/loader/libtable.h"

const Qin_ExportedSyms xinput1_3_syms[] = {
    QIN_END_OF_EXPORTS,
};
