// comctl32.dll's exports. The rows with Windows ordinals are here before
// their functions, so that imports by ordinal are named; games import
// this DLL by ordinal.
#include "kernel32/loader/libtable.h"

const Qin_ExportedSyms comctl32_syms[] = {
    QIN_EXPORT_PENDING(CreateUpDownControl, 16),
    QIN_EXPORT_PENDING(InitCommonControls, 17),
    QIN_END_OF_EXPORTS,
};
