// gdi32.dll's exports.
#include "kernel32/loader/libtable.h"

// Only the end marker, so the table lists no exports.
const Qin_ExportedSyms gdi32_syms[] = {
    QIN_END_OF_EXPORTS,
};
