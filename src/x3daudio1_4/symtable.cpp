// x3daudio1_4.dll's exports.
#include "kernel32/loader/libtable.h"

const Qin_ExportedSyms x3daudio1_4_syms[] = {
    QIN_END_OF_EXPORTS,
};
