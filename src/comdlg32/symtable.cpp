// comdlg32.dll's exports.
#include "comdlg32/commonDialogs.h"
#include "kernel32/loader/libtable.h"

// One export per row of the common-dialog table, with QIN_END_OF_EXPORTS closing the list.
const Qin_ExportedSyms comdlg32_syms[] = {
    QIN_COMDLG32_FIXED_RESULTS(QIN_USER32_EXPORT_FIXED_RESULT)
    QIN_END_OF_EXPORTS,
};
