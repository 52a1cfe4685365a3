// d3d8.dll's exports.
#include "kernel32/loader/libtable.h"

const Qin_ExportedSyms d3d8_syms[] = {
    QIN_END_OF_EXPORTS,
};
