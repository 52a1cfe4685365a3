// d3dx10_43.dll's exports.
#include "kernel32/loader/libtable.h"

const Qin_ExportedSyms d3dx10_43_syms[] = {
    QIN_END_OF_EXPORTS,
};
