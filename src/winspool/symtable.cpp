// winspool.drv's exports.
#include "kernel32/loader/libtable.h"

const Qin_ExportedSyms winspool_syms[] = {
    QIN_END_OF_EXPORTS,
};
