// tapi32.dll's exports.
#include "kernel32/loader/libtable.h"
#include "tapi32/tapi32.h"

// The nine line functions of tapi32.h, each listed once, with QIN_END_OF_EXPORTS closing the list.
const Qin_ExportedSyms tapi32_syms[] = {
    QIN_EXPORT(lineGetID),
    QIN_EXPORT(lineMakeCall),
    QIN_EXPORT(lineClose),
    QIN_EXPORT(lineInitialize),
    QIN_EXPORT(lineShutdown),
    QIN_EXPORT(lineGetDevCaps),
    QIN_EXPORT(lineNegotiateAPIVersion),
    QIN_EXPORT(lineAnswer),
    QIN_EXPORT(lineOpen),
    QIN_END_OF_EXPORTS,
};
