// rpcrt4.dll's exports.
#include "kernel32/loader/libtable.h"

const Qin_ExportedSyms rpcrt4_syms[] = {
    QIN_END_OF_EXPORTS,
};
