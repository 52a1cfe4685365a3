// xinput1_3.dll's exports.
#include "kernel32/loader/libtable.h"
#include "xinput1_3/xinput.h"

// Each entry point is listed with its ordinal, 2 to 5, and QIN_END_OF_EXPORTS closes the table;
// ordinal 1 is not assigned.
const Qin_ExportedSyms xinput1_3_syms[] = {
    QIN_EXPORT_ORDINAL(XInputGetState, 2),
    QIN_EXPORT_ORDINAL(XInputSetState, 3),
    QIN_EXPORT_ORDINAL(XInputGetCapabilities, 4),
    QIN_EXPORT_ORDINAL(XInputEnable, 5),
    QIN_END_OF_EXPORTS,
};
