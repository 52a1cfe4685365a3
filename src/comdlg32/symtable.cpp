// comdlg32.dll's exports.
#include "kernel32/libtable.h"

const Qin_ExportedSyms comdlg32_syms[] = {
    QIN_END_OF_EXPORTS,
};
