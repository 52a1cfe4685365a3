// user32.dll's exports.
#include "kernel32/loader/libtable.h"
#include "user32/resources.h"

const Qin_ExportedSyms user32_syms[] = {
    QIN_EXPORT(LoadStringA),
    QIN_EXPORT(LoadStringW),
    QIN_END_OF_EXPORTS,
};
