// x3daudio1_4.dll's exports.
#include "kernel32/loader/libtable.h"
#include "x3daudio1_4/x3daudio.h"

// Exports X3DAudioCalculate and X3DAudioInitialize by name; the end marker closes the list.
const Qin_ExportedSyms x3daudio1_4_syms[] = {
    QIN_EXPORT(X3DAudioCalculate),
    QIN_EXPORT(X3DAudioInitialize),
    QIN_END_OF_EXPORTS,
};
