// msimg32.dll's exports.
#include "kernel32/loader/libtable.h"
#include "msimg32/blending.h"

// The X-list that declares the three functions also generates these entries.
const Qin_ExportedSyms msimg32_syms[] = {
    QIN_MSIMG32_FIXED_RESULTS(QIN_USER32_EXPORT_FIXED_RESULT)
    QIN_END_OF_EXPORTS,
};
