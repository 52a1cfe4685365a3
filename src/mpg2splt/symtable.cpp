// mpg2splt.dll's exports.
// Empty on purpose: the DLL loads so a game may load it, and its objects
// come from COM creation.
#include "kernel32/loader/libtable.h"

const Qin_ExportedSyms mpg2splt_syms[] = {
    QIN_END_OF_EXPORTS,
};
