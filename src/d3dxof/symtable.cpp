// d3dxof.dll's exports.
#include "kernel32/loader/libtable.h"

const Qin_ExportedSyms d3dxof_syms[] = {
    QIN_END_OF_EXPORTS,
};
